#pragma once
#include "platform/forms/Forms.h"

class QCheckBox;
class QComboBox;
class TDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class TDBComboBox;
class TDBEdit;
class TReadOnlyQuery;

// The booklet window: one booklet, promissory note or trade bill per client.
class TformGeradorCarnes : public TForm {
public:
    explicit TformGeradorCarnes(QWidget *parent = nullptr);
    ~TformGeradorCarnes() override;

    TDBComboBox *ed_nome;
    TDBEdit *ed_doc_fin, *ed_logradouro, *ed_numero, *ed_complemento, *ed_bairro, *ed_cidade, *ed_cep;
    TDBComboBox *ed_estado;
    TDBEdit *ed_av1, *ed_av2, *ed_id;
    QLabel *lb_status_doc_fin, *lb_av1, *lb_av2, *lb_id, *lb_estado;
    QLineEdit *ed_documento, *ed_parcelas, *ed_valor_total, *ed_valor_parcela;
    TDateEdit *vencimento;
    QButtonGroup *Intervalo;
    QComboBox *ed_modelo;
    QCheckBox *checkEditar;
    QPushButton *bntConfirmar, *bntGerarParcelas;
    TReadOnlyQuery *qClientesBusca;

    void bntConfirmarClick();
    // Fills RECEBER; false when the interval is invalid and nothing was stored.
    bool GeraParcelas();
    void AplicaModelo();
    void AtualizaValorParcela();
    int IntervaloIndex() const;
    void SetIntervaloIndex(int index);

protected:
    void FormShow() override;
    bool FormKeyPress(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int resultado) override;

private:
    // False, after the warning, when no interval is chosen.
    bool IntervaloValido();
    // False, after the warning, when the first due date is no date.
    bool VencimentoValido();
    void SaiVencimento();
    QRadioButton *m_intervalos[7];
};
