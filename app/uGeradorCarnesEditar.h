#pragma once
#include "platform/forms/Forms.h"

class QPushButton;
class TDBEdit;
class TDBGrid;
class TDBNavigator;

// Shows the installments just generated so a due date or amount can change.
class TformGeradorCarnesEditar : public TForm {
public:
    explicit TformGeradorCarnesEditar(QWidget *parent = nullptr);
    TDBGrid *Grade;
    TDBEdit *ed_vencimento, *ed_valor;
    TDBNavigator *Navegador;
    QPushButton *bntConfirmar;

    // Closes the window, which rewrites every installment's amount in words.
    void bntConfirmarClick();

protected:
    void done(int resultado) override;
    bool FormKeyPress(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
