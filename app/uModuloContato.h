#pragma once
#include "platform/forms/Forms.h"

class QLabel;
class TWebBrowser;

// The contact window: the maker's online contact form.
class TformModuloContato : public TForm {
public:
    explicit TformModuloContato(QWidget *parent = nullptr);
    QLabel *lb_link;
    TWebBrowser *NavegaAjuda;
    QString endereco_html;

protected:
    void FormShow() override;
};
