#pragma once
// The "PascalScript" language. Its grammar joins the language registry the first
// time the registry is used; the component only names the language.
#include "platform/core/Classes.h"

class TvpPascal : public TComponent {
    QUIRAMOR_CLASS(TvpPascal, TComponent)
public:
    using TComponent::TComponent;
};

void vpRegisterPascalScript();
