#pragma once
#include "platform/forms/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TDBComboBox;
class TDBEdit;
class TReadOnlyQuery;

// The receipt window: one payment receipt, kept in RECIBOS for good.
class TformModuloRecibo : public TForm {
public:
    explicit TformModuloRecibo(QWidget *parent = nullptr);
    ~TformModuloRecibo() override;

    TDBComboBox *ed_nome;
    TDBEdit *ed_doc_fin, *ed_valor, *DBEdit9, *ed_data, *ed_referente, *ed_numero;
    QLabel *lb_status_doc_fin;
    QComboBox *ed_modelo;
    QCheckBox *ChecaManual;
    QPushButton *bntConfirmar, *bntObterNumero;
    TReadOnlyQuery *qClientesBusca;

    void bntConfirmarClick();
    // The next free number into the row (unless numbered by hand); false,
    // after an error box, when it cannot be read, and false, after a
    // warning that turns on numbering by hand, when the largest number is
    // taken.
    bool ObtemNumero();
    void AtualizaExtenso();

protected:
    void FormShow() override;
    bool FormKeyPress(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int resultado) override;

private:
    // Manual numbering: the number field becomes editable and joins the tab order.
    void NumeroManual(bool manual);
    // The amount typed, or the one in the receipt row once the field is left.
    double ValorDigitado();
    // Reads the amount to the centavo and shows it so; false when the text
    // is no amount.
    bool ArredondaValor();
    // Leaving the amount: false (with a message, the focus coming back)
    // when its text cannot be stored.
    bool SaiValor();
    bool m_mostrando = false;
};
