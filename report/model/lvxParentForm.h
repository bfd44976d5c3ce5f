#pragma once
// The hidden form that hosts dialog controls outside a dialog page.
#include "platform/forms/Forms.h"

// ----- the hidden parent form of dialog controls

// Hosts the controls of dialog controls that have no dialog page form or
// enclosing control; made at start-up, never shown.
class TParentForm : public TForm {
public:
    TParentForm() : TForm(static_cast<TComponent *>(nullptr)) {}
};

// The hidden form, made with its window on first use.
TParentForm *lvxParentForm();
// Takes every control off the hidden form, so none is freed with it.
void lvxDetachParentFormControls();
// Detaches the controls and frees the form (shutdown).
void lvxFreeParentForm();
