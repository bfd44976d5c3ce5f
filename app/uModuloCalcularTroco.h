#pragma once
#include "platform/forms/Forms.h"

class QLabel;
class QLineEdit;

// The change calculator: change = received minus sale, shown as typed.
class TformModuloCalcularTroco : public TForm {
public:
    explicit TformModuloCalcularTroco(QWidget *parent = nullptr);
    QLineEdit *edVenda;
    QLineEdit *edRecebido;
    QLabel *lb_troco;
    QLabel *lbAviso; // says when the amount received falls short of the sale
    QLabel *lbVendaRecebido;

    void atualizar();

protected:
    void FormShow() override;
    bool FormKeyPress(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ReservaEspaco();
    void EntraValor(QLineEdit *campo);
    void SaiValor(QLineEdit *campo);
};
