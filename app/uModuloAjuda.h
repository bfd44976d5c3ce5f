#pragma once
#include "platform/forms/Forms.h"

class TWebBrowser;

// The help window: the local page "ajuda.html" of the program's folder.
class TformModuloAjuda : public TForm {
public:
    explicit TformModuloAjuda(QWidget *parent = nullptr);
    TWebBrowser *NavegaAjuda;

protected:
    void FormShow() override;
};
