/*
 * Declares a form with public data-bound edits, a state combo box, a picture label and save and
 * cancel buttons. Saving goes through bntSalvarCadastroClick, and showing and closing override
 * TForm's FormShow and done.
 */
#pragma once
#include "platform/forms/Forms.h"

class QLabel;
class QPushButton;
class TDBComboBox;
class TDBEdit;

// The company profile: the single row of EMPRESA, printed on every document.
class TformGeradorEmpresa : public TForm {
public:
    explicit TformGeradorEmpresa(QWidget *parent = nullptr);

    TDBEdit *ed_razao_social, *ed_nome_fantasia, *ed_doc_fin, *DBEdit4, *ed_telefone, *DBEdit6, *DBEdit7,
        *DBEdit8, *ed_logadouro, *ed_numero, *DBEdit11, *ed_bairro, *ed_cep, *ed_cidade;
    TDBComboBox *ed_estado;
    TDBEdit *ed_pais, *ed_slogan;
    QLabel *foto;
    QPushButton *bntSalvarCadastro, *bntCancelarEdicao;

    void bntSalvarCadastroClick();

protected:
    void FormShow() override;
    void done(int resultado) override;
};
