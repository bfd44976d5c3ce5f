#pragma once
// The "C++Script" language. Its grammar joins the language registry the first
// time the registry is used; the component only names the language.
#include "platform/core/Classes.h"

class TvpCPP : public TComponent {
    QUIRAMOR_CLASS(TvpCPP, TComponent)
public:
    using TComponent::TComponent;
};

void vpRegisterCppScript();
