#pragma once
// The "BasicScript" language. Its grammar joins the language registry the first
// time the registry is used; the component only names the language.
#include "platform/core/Classes.h"

class TvpBasic : public TComponent {
    QUIRAMOR_CLASS(TvpBasic, TComponent)
public:
    using TComponent::TComponent;
};

void vpRegisterBasicScript();
