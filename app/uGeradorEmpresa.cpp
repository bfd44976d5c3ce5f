/*
 * Builds the window for editing the company row held by the main window's qEmpresa dataset, with
 * one bound field per column on a single tab. FormShow puts that dataset into edit and loads the
 * stored logo. Saving posts the row and updates what the main window shows, while every close goes
 * through done, which cancels changes still pending. Required fields are painted light red and the
 * others in the unfocused colour.
 */
#include "app/uGeradorEmpresa.h"
#include "app/uClienteTrabalho.h"
#include "app/uControlesComuns.h"
#include "app/uProgramaGerador.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/forms/DBControls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/Pictures.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Background of the required fields.
const QColor kVermelhoClaro(255, 234, 234);

} // namespace

TformGeradorEmpresa::TformGeradorEmpresa(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formGeradorEmpresa"));
    setWindowTitle(QStringLiteral(".:: Dados da Empresa ::."));
    SetEnterAsTab(true);
    auto *abas = new QTabWidget(this);
    auto *principal = new QWidget(abas);
    abas->addTab(principal, QStringLiteral("Principal"));
    auto *g = new QGridLayout(principal);
    int linha = 0;
    QWidget *anterior = nullptr;
    // Each call creates an edit bound to one company column, paints it by whether it is required,
    // adds its label row and chains the tab order after the field before it. anterior and linha
    // are captured by reference, so each call continues from the last.
    auto campo = [&](TDBEdit *&destino, const char *nome, const char *coluna, const QString &rotulo, bool obrigatorio) {
        destino = CampoDados(principal, nome, formProgramaGerador->dsEmpresa, coluna, false);
        PintaFundo(destino, obrigatorio ? kVermelhoClaro : kCorCampoSemFoco);
        LinhaRotulada(g, linha, rotulo, destino);
        if (anterior)
            setTabOrder(anterior, destino);
        anterior = destino;
    };
    campo(ed_razao_social, "ed_razao_social", "EMP_NOME", QStringLiteral("Razão Social / Nome"), true);
    campo(ed_nome_fantasia, "ed_nome_fantasia", "EMP_APELIDO", QStringLiteral("Nome Fantasia / Apelido"), true);
    campo(ed_doc_fin, "ed_doc_fin", "EMP_DOC_FIN", QStringLiteral("CNPJ/CPF"), true);
    campo(DBEdit4, "DBEdit4", "EMP_DOC_ID", QStringLiteral("IE/ID"), false);
    campo(ed_telefone, "ed_telefone", "EMP_TELEFONE", QStringLiteral("Telefone"), true);
    campo(DBEdit6, "DBEdit6", "EMP_FAX", QStringLiteral("Fax"), false);
    campo(DBEdit7, "DBEdit7", "EMP_CELULAR", QStringLiteral("Celular"), false);
    campo(DBEdit8, "DBEdit8", "EMP_EMAIL", QStringLiteral("E-mail"), false);
    campo(ed_logadouro, "ed_logadouro", "EMP_LOGADOURO", QStringLiteral("Logadouro"), true);
    campo(ed_numero, "ed_numero", "EMP_NUMERO", QStringLiteral("Número"), true);
    campo(DBEdit11, "DBEdit11", "EMP_COMPLEMENTO", QStringLiteral("Complemento"), false);
    campo(ed_bairro, "ed_bairro", "EMP_BAIRRO", QStringLiteral("Bairro"), true);
    campo(ed_cep, "ed_cep", "EMP_CEP", QStringLiteral("CEP"), true);
    campo(ed_cidade, "ed_cidade", "EMP_CIDADE", QStringLiteral("Cidade"), true);
    // The state combo is built outside the lambda, so its tab-order link and anterior are set by
    // hand right after it.
    ed_estado = ComboDados(principal, "ed_estado", formProgramaGerador->dsEmpresa, "EMP_ESTADO");
    ed_estado->addItems(SiglasEstados());
    ed_estado->SetDropDownList(); // only the 27 abbreviations
    PintaFundo(ed_estado, kVermelhoClaro);
    LinhaRotulada(g, linha, QStringLiteral("Estado"), ed_estado);
    setTabOrder(anterior, ed_estado);
    anterior = ed_estado;
    // The country follows the state in the tab chain because anterior now points at ed_estado.
    campo(ed_pais, "ed_pais", "EMP_PAIS", QStringLiteral("País"), false);
    // The slogan's long caption stands above its field, across the page.
    ed_slogan = CampoDados(principal, "ed_slogan", formProgramaGerador->dsEmpresa, "EMP_SLOGAN", false);
    PintaFundo(ed_slogan, kCorCampoSemFoco);
    g->addWidget(new QLabel(QStringLiteral("Slogan da Empresa (Essa frase irá aparecer nos relatórios, recibos e "
                                           "demais documentos)"),
                            principal),
                 linha++, 0, 1, 2);
    g->addWidget(ed_slogan, linha++, 0, 1, 2);
    // The slogan ends the tab chain; anterior is not advanced after it.
    setTabOrder(anterior, ed_slogan);
    // Column 1, which holds the fields, takes the spare width.
    g->setColumnStretch(1, 1);
    foto = new QLabel(principal);
    foto->setObjectName(QStringLiteral("foto"));
    foto->hide();
    // The logo label sits in column 2 beside the first six rows; FormShow sets its picture.
    g->addWidget(foto, 0, 2, 6, 1);

    bntSalvarCadastro = new QPushButton(QStringLiteral("Salvar Cadastro"), this);
    bntSalvarCadastro->setObjectName(QStringLiteral("bntSalvarCadastro"));
    bntCancelarEdicao = new QPushButton(QStringLiteral("Cancelar"), this);
    bntCancelarEdicao->setObjectName(QStringLiteral("bntCancelarEdicao"));
    for (QPushButton *b : {bntSalvarCadastro, bntCancelarEdicao})
        b->setAutoDefault(false);
    connect(bntSalvarCadastro, &QPushButton::clicked, this, GuardSlot([this] { bntSalvarCadastroClick(); }));
    connect(bntCancelarEdicao, &QPushButton::clicked, this, GuardSlot([this] { close(); }));
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(bntSalvarCadastro);
    botoes->addWidget(bntCancelarEdicao);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(abas);
    layout->addLayout(botoes);
    resize(640, sizeHint().height());
}

// Runs on each show: sets the short date format, focuses the name and opens the company row for
// editing unless it is already being edited or inserted.
void TformGeradorEmpresa::FormShow()
{
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    ed_razao_social->setFocus();
    TQuery *empresa = formProgramaGerador->qEmpresa;
    try {
        if (empresa->State() != dsEdit && empresa->State() != dsInsert)
            empresa->Edit();
    } catch (const Exception &e) {
        ShowException(e.Message());
        // When editing cannot start, the logo is not loaded either.
        return;
    }
    try {
        // dynamic_cast gives null when the column is not a blob field; that case, like an empty
        // blob, shows no logo.
        auto *imagem = dynamic_cast<TBlobField *>(empresa->FieldByName(QStringLiteral("EMP_IMAGEM")));
        if (imagem && !imagem->IsNull()) {
            TJPEGImage logo;
            logo.LoadFromData(imagem->AsBytes());
            foto->setPixmap(QPixmap::fromImage(logo.ToImage()));
        }
    } catch (const Exception &) {
        // A logo that cannot be read is simply not shown.
    }
}

void TformGeradorEmpresa::bntSalvarCadastroClick()
{
    // UpdateRecord copies the bound edits into the row before Post; on failure the error is shown
    // and the window stays open.
    try {
        TQuery *empresa = formProgramaGerador->qEmpresa;
        empresa->UpdateRecord();
        empresa->Post();
    } catch (const Exception &e) {
        MostraErroTecnico(this, QStringLiteral("Erro ao salvar cadastro."), e.Message());
        return;
    }
    // The main window shows what was saved, not what it read at start-up.
    formProgramaGerador->MostraApelidoEmpresa();
    MessageBox(this, QStringLiteral("Parabéns! Seus dados foram atualizado com sucesso!"), QStringLiteral("Mensagem"),
               MB_OK | MB_ICONINFORMATION);
    // After a successful Post the row is no longer being edited, so the Cancel in done finds
    // nothing to drop.
    close();
}

// Every close runs here, including the Cancelar button and the close after saving.
void TformGeradorEmpresa::done(int resultado)
{
    Guarded([&] {
        // Closing without saving drops the changes: left pending in the dataset
        // they would reach the printed documents, and the next refresh would
        // store them after all.
        TQuery *empresa = formProgramaGerador->qEmpresa;
        if (empresa->State() == dsEdit || empresa->State() == dsInsert)
            empresa->Cancel();
        TForm::done(resultado);
    });
}
