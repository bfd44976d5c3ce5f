#pragma once
// The "JScript" language. Its grammar joins the language registry the first
// time the registry is used; the component only names the language.
#include "platform/core/Classes.h"

class TvpJScript : public TComponent {
    QUIRAMOR_CLASS(TvpJScript, TComponent)
public:
    using TComponent::TComponent;
};

void vpRegisterJScript();
