/*
 * Builds the window that turns a client record and a sale's total into installment rows in
 * RECEBER, then prints them with the chosen layout. Client fields are bound to the main window's
 * shared client dataset, while the sale fields are plain edits read only on confirmation.
 * Confirming validates every input, posts the client, empties RECEBER and calls GeraParcelas to
 * insert one row per installment. It then optionally opens the edit window and prints. The model
 * index and interval are kept in the configuration under "Carnes" and restored in FormShow.
 */
#include "app/uGeradorCarnes.h"
#include "app/funcaoMoedaExtenso.h"
#include "app/funcaoSoNumeros.h"
#include "app/uClienteTrabalho.h"
#include "app/uControlesComuns.h"
#include "app/uGeradorCarnesEditar.h"
#include "app/uProgramaGerador.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/forms/DateEdit.h"
#include "platform/forms/DBControls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

namespace {

// One generation step. In the table below exactly one of meses or dias is nonzero, and
// GeraParcelas uses meses whenever it is nonzero.
struct PassoIntervalo {
    const char *rotulo;
    int meses;
    int dias;
};
// The index is the button id in Intervalo and the value stored as the "Intervalo" setting; index
// 4, Mensal, is the default the constructor selects.
const PassoIntervalo kIntervalos[7] = {{"Anual", 12, 0},     {"Semestral", 6, 0}, {"Trimestral", 3, 0},
                                  {"Bimestral", 2, 0}, {"Mensal", 1, 0},    {"Quinzenal", 0, 14},
                                  {"Semanal", 0, 7}};

struct Modelo {
    const char *nome;
    const char *arquivo;
};
// The order matches the ed_modelo items. bntConfirmarClick picks the file by the combo's index,
// while AplicaModelo compares the shown name, so a renamed entry must agree in both places.
const Modelo kModelos[] = {{"Modelo 01", "Carne01.lv3"}, {"Promissória", "Promissoria.lv3"}, {"Duplicata", "Duplicata.lv3"}};

// Converts a calendar date to the platform's date value, from which GeraParcelas counts every due
// date.
TDateTime ParaData(const QDate &d) { return EncodeDate(d.year(), d.month(), d.day()); }

// Creates a child widget of type T under pai and gives it the object name nome.
template <typename T>
T *Campo(QWidget *pai, const char *nome)
{
    auto *c = new T(pai);
    c->setObjectName(QLatin1String(nome));
    return c;
}

// An edit bound to one column of the main window's client data source, so it shows and edits the
// current client row.
TDBEdit *CampoCliente(QWidget *pai, const char *nome, const char *coluna)
{
    return CampoDados(pai, nome, formProgramaGerador->dsClientes, coluna);
}

// The client dataset shared with the main window; posting through it is what stores the client.
TQuery *Clientes() { return formProgramaGerador->qClientes; }

} // namespace

// Creates every control, binds the client fields, wires the signals and lays everything out in one
// grid of label and field rows; the data itself is loaded in FormShow.
TformGeradorCarnes::TformGeradorCarnes(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formGeradorCarnes"));
    setWindowTitle(QStringLiteral(".:: Carnês, Promissórias e Duplicatas ::."));
    SetEnterAsTab(true);
    // Created without a parent, so the destructor deletes it; it feeds the name list and the
    // lookup done when leaving the name or document field.
    qClientesBusca = new TReadOnlyQuery(nullptr);

    ed_nome = ComboDados(this, "ed_nome", formProgramaGerador->dsClientes, "CLI_NOME");
    ed_doc_fin = CampoCliente(this, "ed_doc_fin", "CLI_DOC_FIN");
    lb_status_doc_fin = new QLabel(this);
    lb_status_doc_fin->setObjectName(QStringLiteral("lb_status_doc_fin"));
    PintaTexto(lb_status_doc_fin, QColor(0, 128, 0));
    QFont negrito = lb_status_doc_fin->font();
    negrito.setBold(true);
    lb_status_doc_fin->setFont(negrito);
    ed_logradouro = CampoCliente(this, "ed_logradouro", "CLI_LOGADOURO");
    ed_numero = CampoCliente(this, "ed_numero", "CLI_NUMERO");
    ed_complemento = CampoCliente(this, "ed_complemento", "CLI_COMPLEMENTO");
    ed_bairro = CampoCliente(this, "ed_bairro", "CLI_BAIRRO");
    ed_cidade = CampoCliente(this, "ed_cidade", "CLI_CIDADE");
    ed_cep = CampoCliente(this, "ed_cep", "CLI_CEP");
    ed_cep->setMaxLength(9);
    ed_estado = ComboDados(this, "ed_estado", formProgramaGerador->dsClientes, "CLI_ESTADO");
    ed_estado->addItems(SiglasEstados());
    ed_av1 = CampoCliente(this, "ed_av1", "CLI_AV1");
    ed_av2 = CampoCliente(this, "ed_av2", "CLI_AV2");
    ed_id = CampoDados(this, "ed_id", formProgramaGerador->dsClientes, "CLI_DOC_ID", false);
    lb_av1 = new QLabel(QStringLiteral("Primeiro: Avaslista 01 e CPF"), this);
    lb_av1->setObjectName(QStringLiteral("lb_av1"));
    lb_av2 = new QLabel(QStringLiteral("Segundo: Avaslista 02 e CPF"), this);
    lb_av2->setObjectName(QStringLiteral("lb_av2"));
    lb_id = new QLabel(QStringLiteral("Documentação Indentificação: IE"), this);
    lb_id->setObjectName(QStringLiteral("lb_id"));
    lb_estado = new QLabel(QStringLiteral("Estado"), this);
    // Filtered so that a click on the caption lists the states by name (see eventFilter).
    lb_estado->installEventFilter(this);

    ed_documento = Campo<QLineEdit>(this, "ed_documento");
    ed_parcelas = Campo<QLineEdit>(this, "ed_parcelas");
    ed_valor_total = Campo<QLineEdit>(this, "ed_valor_total");
    ed_valor_parcela = Campo<QLineEdit>(this, "ed_valor_parcela");
    // Read-only: its text comes only from AtualizaValorParcela when the count or the total
    // changes.
    ed_valor_parcela->setReadOnly(true);
    vencimento = Campo<TDateEdit>(this, "vencimento");

    auto *grupoIntervalo = new QGroupBox(QStringLiteral("Intervalo de Geração:"), this);
    auto *gradeIntervalo = new QGridLayout(grupoIntervalo);
    Intervalo = new QButtonGroup(this);
    for (int i = 0; i < 7; ++i) {
        m_intervalos[i] = new QRadioButton(QLatin1String(kIntervalos[i].rotulo), grupoIntervalo);
        Intervalo->addButton(m_intervalos[i], i);
        // Four columns filled top to bottom, as a radio group lays out its items.
        gradeIntervalo->addWidget(m_intervalos[i], i % 2, i / 2);
    }
    // Selecting from code does not emit idClicked, so this default is not written to the
    // configuration.
    SetIntervaloIndex(4);
    // Only a user's click stores the interval, with the button id as the value.
    connect(Intervalo, &QButtonGroup::idClicked, this,
            GuardSlot([](int id) { GravaConfiguracao(QStringLiteral("Carnes"), QStringLiteral("Intervalo"), id); }));

    ed_modelo = Campo<QComboBox>(this, "ed_modelo");
    for (const Modelo &m : kModelos)
        ed_modelo->addItem(QString::fromUtf8(m.nome));
    // A model change shows or hides the guarantor and IE fields at once; the index itself is
    // stored only when the window closes.
    connect(ed_modelo, &QComboBox::currentIndexChanged, this, GuardSlot([this] { AplicaModelo(); }));
    checkEditar = new QCheckBox(QStringLiteral("Editar Antes de Imprimir?"), this);
    checkEditar->setObjectName(QStringLiteral("checkEditar"));
    bntConfirmar = Campo<QPushButton>(this, "bntConfirmar");
    bntConfirmar->setText(QStringLiteral("CONFIRMAR E IMPRIMIR"));
    bntConfirmar->setAutoDefault(false);
    connect(bntConfirmar, &QPushButton::clicked, this, GuardSlot([this] { bntConfirmarClick(); }));
    bntGerarParcelas = Campo<QPushButton>(this, "bntGerarParcelas");
    // Kept hidden; its handler reports an exception from GeraParcelas instead of letting it leave
    // the slot.
    bntGerarParcelas->hide();
    connect(bntGerarParcelas, &QPushButton::clicked, this, GuardSlot([this] {
        try {
            GeraParcelas();
        } catch (const Exception &e) {
            ShowException(e.Message());
        }
    }));

    auto *g = new QGridLayout(this);
    int linha = 0;
    // linha is captured by reference, so the rows added by hand below continue from where the last
    // poe call left it.
    auto poe = [&](const QString &rotulo, QWidget *w, QWidget *extra = nullptr) {
        LinhaRotulada(g, linha, rotulo, w, extra);
    };
    poe(QStringLiteral("Nome do Cliente"), ed_nome);
    poe(QStringLiteral("CPF ou CNPJ"), ed_doc_fin, lb_status_doc_fin);
    poe(QStringLiteral("Logradouro"), ed_logradouro);
    poe(QStringLiteral("Número"), ed_numero);
    poe(QStringLiteral("Complemento"), ed_complemento);
    poe(QStringLiteral("Bairro"), ed_bairro);
    poe(QStringLiteral("Cidade"), ed_cidade);
    poe(QStringLiteral("CEP"), ed_cep);
    // These rows are placed by hand because their labels are members reached later: lb_estado for
    // its click, the others hidden by AplicaModelo.
    g->addWidget(lb_estado, linha, 0);
    g->addWidget(ed_estado, linha++, 1);
    g->addWidget(lb_av1, linha, 0);
    g->addWidget(ed_av1, linha++, 1);
    g->addWidget(lb_av2, linha, 0);
    g->addWidget(ed_av2, linha++, 1);
    g->addWidget(lb_id, linha, 0);
    g->addWidget(ed_id, linha++, 1);
    poe(QStringLiteral("Documento (NF)"), ed_documento);
    poe(QStringLiteral("Qtd. de Parcelas"), ed_parcelas);
    poe(QStringLiteral("Valor Total"), ed_valor_total);
    poe(QStringLiteral("Valor da Parcela"), ed_valor_parcela);
    poe(QStringLiteral("1° Vencimento"), vencimento);
    // The interval group and the confirm button span all three columns.
    g->addWidget(grupoIntervalo, linha++, 0, 1, 3);
    poe(QStringLiteral("Modelo"), ed_modelo, checkEditar);
    g->addWidget(bntConfirmar, linha++, 0, 1, 3);

    // Pasted text is filtered as digits for the count and as money for the total; every text
    // change recomputes the installment shown.
    FiltraColagemDigitos(ed_parcelas);
    FiltraColagemMoeda(ed_valor_total);
    for (QLineEdit *e : {ed_parcelas, ed_valor_total})
        connect(e, &QLineEdit::textChanged, this, GuardSlot([this] { AtualizaValorParcela(); }));
    InstalaCoresDeFoco({ed_nome, ed_doc_fin, ed_logradouro, ed_numero, ed_complemento, ed_bairro, ed_cidade,
                        ed_cep, ed_estado, ed_av1, ed_av2, ed_id, ed_documento, ed_parcelas, ed_valor_total,
                        ed_valor_parcela, vencimento});
    // Leaving any of these three is handled in eventFilter: the date is reread and the two client
    // fields go through SaiCampoCliente.
    for (QWidget *w : std::initializer_list<QWidget *>{ed_nome, ed_doc_fin, vencimento})
        w->installEventFilter(this);
}

TformGeradorCarnes::~TformGeradorCarnes()
{
    delete qClientesBusca;
}

// The checked button's id, 0 to 6, or -1 when none is checked.
int TformGeradorCarnes::IntervaloIndex() const
{
    return Intervalo->checkedId();
}

// Values above 6 select Semanal and anything below 0 clears the group, so an out-of-range stored
// setting never indexes past m_intervalos. An exclusive group will not uncheck its checked button,
// hence exclusivity is dropped while clearing.
void TformGeradorCarnes::SetIntervaloIndex(int index)
{
    index = std::clamp(index, -1, 6);
    if (index < 0) {
        Intervalo->setExclusive(false);
        for (QRadioButton *b : m_intervalos)
            b->setChecked(false);
        Intervalo->setExclusive(true);
    } else {
        m_intervalos[index]->setChecked(true);
    }
}

// Runs on each show: loads the client names, sets the first due date to one month from today,
// resets the sale fields and restores the saved model and interval.
void TformGeradorCarnes::FormShow()
{
    PreencheListaNomes(qClientesBusca, ed_nome);
    ed_nome->setFocus();
    uint16_t ano, mes, dia;
    DecodeDate(IncMonth(Date(), 1), ano, mes, dia);
    vencimento->setDate(QDate(ano, mes, dia));
    try {
        EditaRegistroTrabalho();
        ed_documento->clear();
        ed_parcelas->setText(QStringLiteral("0"));
        ed_valor_total->setText(QStringLiteral("0"));
        ed_valor_parcela->setText(QStringLiteral("0"));
        int valor = 0;
        // The interval is restored only when a model was saved; otherwise the constructor's Mensal
        // stays.
        if (LeConfiguracao(QStringLiteral("Carnes"), QStringLiteral("modelo_selecionado"), valor)) {
            ed_modelo->setCurrentIndex(valor);
            if (LeConfiguracao(QStringLiteral("Carnes"), QStringLiteral("Intervalo"), valor)) {
                SetIntervaloIndex(valor);
                // A change of the interval is written back as a click would.
                GravaConfiguracao(QStringLiteral("Carnes"), QStringLiteral("Intervalo"), IntervaloIndex());
            }
        }
        // Called explicitly because setCurrentIndex emits no change when the saved index equals
        // the current one, for example 0, the first item.
        AplicaModelo();
        LimpaRegistroTrabalho();
    } catch (const Exception &e) {
        ShowException(e.Message());
    }
}

// Shows the fields each model prints: guarantors are hidden for Promissória and the IE for
// Duplicata, while Modelo 01 shows all of them. Of the two focus calls, the second decides where
// the focus ends.
void TformGeradorCarnes::AplicaModelo()
{
    const QString modelo = ed_modelo->currentText();
    const bool promissoria = modelo == QStringLiteral("Promissória");
    for (QWidget *w : std::initializer_list<QWidget *>{ed_av1, ed_av2, lb_av1, lb_av2})
        w->setVisible(!promissoria);
    (promissoria ? static_cast<QWidget *>(ed_nome) : ed_av1)->setFocus();
    const bool duplicata = modelo == QStringLiteral("Duplicata");
    lb_id->setVisible(!duplicata);
    ed_id->setVisible(!duplicata);
    (duplicata ? static_cast<QWidget *>(ed_nome) : ed_id)->setFocus();
}

// Recomputes the shown installment as the count or the total changes. Empty text or an exact "0"
// leaves the previous value on screen. Example: count "4" and total "100" show TextoMoeda of
// Round_05(25).
void TformGeradorCarnes::AtualizaValorParcela()
{
    const QString parcelas = ed_parcelas->text();
    const QString total = ed_valor_total->text();
    if (parcelas.isEmpty() || total.isEmpty() || parcelas == QLatin1String("0") || total == QLatin1String("0"))
        return;
    int n = 0;
    double t = 0;
    // n <= 0 also keeps the division from running on a zero or negative count.
    if (!TryStrToInt(parcelas, n) || !LeMoeda(total, t) || n <= 0) {
        // A refused total or count has no installment: the last one shown
        // belongs to other figures.
        ed_valor_parcela->setText(QStringLiteral("0"));
        return;
    }
    ed_valor_parcela->setText(TextoMoeda(TformProgramaGerador::Round_05(t / n)));
}

// The result, taken from the key helpers, decides whether the key is refused; keys in any other
// field pass through.
bool TformGeradorCarnes::FormKeyPress(QKeyEvent *event)
{
    QWidget *foco = focusWidget();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return false; // Enter as Tab
    // The total and the installment value take money keys, the count only digits.
    if (foco == ed_valor_total || foco == ed_valor_parcela)
        return TeclaMoedaRecusada(static_cast<QLineEdit *>(foco), event);
    if (foco == ed_parcelas)
        return TeclaDigitoRecusada(event);
    return false;
}

bool TformGeradorCarnes::eventFilter(QObject *watched, QEvent *event)
{
    return Guarded(false, [&]() -> bool {
        // A click on the Estado caption lists the states by name and is consumed here.
        if (watched == lb_estado && event->type() == QEvent::MouseButtonRelease) {
            ShowMessage(EstadosPorExtenso());
            return true;
        }
        // A focus leave from vencimento rereads the date; one from the other filtered fields goes
        // to the client lookup. These events still reach TForm's own filter afterwards.
        if (watched == vencimento && SaiDoCampo(event))
            SaiVencimento();
        else if (SaiDoCampo(event))
            SaiCampoCliente(watched, ed_nome, ed_doc_fin, lb_status_doc_fin, qClientesBusca);
        return TForm::eventFilter(watched, event);
    });
}

// Validates the input, stores the client, replaces every RECEBER row with the new installments,
// optionally lets them be edited, then prints.
void TformGeradorCarnes::bntConfirmarClick()
{
    if (ed_nome->currentText().isEmpty())
        return Avisa(ed_nome, QStringLiteral("Informe o nome."));
    // Everything the generation reads is checked before anything is written:
    // the client and the previous installments stay as they were otherwise.
    // Each message says what is wrong with what the field holds.
    int quantidade = 0;
    // Trimmed here; empty text leaves quantidade at 0, which ends at the "Informe" warning.
    const QString parcelas = ed_parcelas->text().trimmed();
    if (!parcelas.isEmpty() && !TryStrToInt(parcelas, quantidade)) {
        if (SoNumeros(parcelas) != parcelas)
            return Avisa(ed_parcelas, QStringLiteral("Quantidade de parcelas inválida: \"") + parcelas
                                          + QStringLiteral("\". Digite só números."));
        // Digits beyond any whole number the program counts: far more than 120.
        quantidade = std::numeric_limits<int>::max();
    }
    if (quantidade < 1)
        return Avisa(ed_parcelas, QStringLiteral("Informe a quantidade de parcelas!"));
    double total = 0;
    const QString textoTotal = ed_valor_total->text().trimmed();
    // An empty total stays 0 and is reported as missing; unreadable text is reported with the
    // reason from MensagemValorInvalido.
    if (!textoTotal.isEmpty() && !LeMoeda(textoTotal, total))
        return Avisa(ed_valor_total, MensagemValorInvalido(QStringLiteral("Valor total"), textoTotal));
    if (total == 0)
        return Avisa(ed_valor_total, QStringLiteral("Informe o valor total!"));
    if (total < 0)
        return Avisa(ed_valor_total, QStringLiteral("O valor total não pode ser negativo."));
    // Checked after the total, so a count too large for an int still reports a missing or bad
    // total first. Example: "999999999999" passes SoNumeros, becomes the int maximum and is
    // refused here.
    if (quantidade > 120)
        return Avisa(ed_parcelas, QStringLiteral("Desculpe, mas 120 parcelas já dá 10 anos.\r\rTenho certeza que "
                                                 "você não precisa mais que isso!"));
    // Both helpers show their own warning, so nothing more is said here.
    if (!VencimentoValido() || !IntervaloValido())
        return;

    // The caption is kept so it can be restored on every exit below, errors included.
    const QString legenda = bntConfirmar->text();
    bntConfirmar->setText(QStringLiteral("AGUARDE SÓ UM MOMENTINHO..."));
    try {
        ed_nome->clearFocus(); // pushes what is being typed into the record
        EditaRegistroTrabalho();
        // UpdateRecord copies the bound controls into the current client row before the hidden
        // fields are cleared and the row is posted.
        Clientes()->UpdateRecord();
        // A field the model hides is neither printed nor kept, whatever it
        // held before the model changed (guarantors on a Promissória, the
        // IE on a Duplicata).
        for (TDBEdit *oculto : {ed_av1, ed_av2, ed_id})
            if (TField *campo = oculto->Field(); campo && oculto->isHidden())
                campo->Clear();
        Clientes()->Post();
        TQuery *executa = formProgramaGerador->qExecuta;
        executa->Close();
        // There is no WHERE clause, so every RECEBER row is removed and the table holds only this
        // sale's installments for the edit window and the print.
        executa->SetSQL(QStringLiteral("DELETE FROM RECEBER"));
        executa->ExecSQL();
        TQuery *receber = formProgramaGerador->qReceber;
        // Reopened and refreshed so that the dataset GeraParcelas inserts into no longer shows the
        // deleted rows.
        receber->Close();
        receber->Open();
        receber->Refresh();
        if (!GeraParcelas()) {
            // Nothing was stored; the button must not promise a wait forever.
            bntConfirmar->setText(legenda);
            return;
        }
        // Refreshed again so the edit window and the print read the rows as stored.
        receber->Refresh();
    } catch (const Exception &e) {
        bntConfirmar->setText(legenda);
        ShowException(e.Message());
        return;
    }
    if (checkEditar->isChecked()) {
        // Modal: printing waits until the edit window closes, and its done rewrites each amount in
        // words.
        TformGeradorCarnesEditar editar(this);
        editar.ShowModal();
    }
    // currentIndex is -1 when nothing is selected; max makes the table index 0 then.
    const int modelo = std::max(0, ed_modelo->currentIndex());
    bntConfirmar->setText(legenda);
    formProgramaGerador->Imprime(QLatin1String(kModelos[modelo].arquivo));
}

bool TformGeradorCarnes::VencimentoValido()
{
    if (vencimento->date().isValid())
        return true;
    Avisa(vencimento, MensagemDataInvalida(vencimento->text()));
    return false;
}

void TformGeradorCarnes::SaiVencimento()
{
    // What was typed stays on screen as the date it was read as; a text
    // that is no date is refused at once rather than kept as another day.
    if (vencimento->date().isValid())
        vencimento->setDate(vencimento->date());
    else
        VencimentoValido();
}

// Any id from 0 to 6 passes; -1 means no button is checked.
bool TformGeradorCarnes::IntervaloValido()
{
    const int indice = IntervaloIndex();
    if (indice >= 0 && indice <= 6)
        return true;
    MessageBox(this, QStringLiteral("Selecione um intervalo de geração das parcelas."), QStringLiteral("Mensagem"),
               MB_OK | MB_ICONWARNING);
    return false;
}

// Parses the total and count again from the edits and throws EConvertError when either is
// unreadable, the count is below 1 or the total is negative. That check runs before the interval
// and date checks, so a bad figure throws rather than returning false. Every installment gets the
// same amount, Round_05 of total / n.
bool TformGeradorCarnes::GeraParcelas()
{
    TQuery *receber = formProgramaGerador->qReceber;
    double total = 0;
    int n = 0;
    if (!LeMoeda(ed_valor_total->text(), total) || !TryStrToInt(ed_parcelas->text(), n) || n < 1 || total < 0)
        throw EConvertError(QStringLiteral("Total ou quantidade de parcelas inválidos"));
    const double valor = TformProgramaGerador::Round_05(total / n);
    if (!IntervaloValido() || !VencimentoValido())
        return false;
    const int indice = IntervaloIndex();
    // Installment i falls due i-1 steps after the first due date the user
    // chose; month steps count from that date, keeping its day.
    const TDateTime primeiro = ParaData(vencimento->date());
    // indice is 0 to 6 here, since IntervaloValido passed.
    const PassoIntervalo &passo = kIntervalos[indice];
    // Example, Mensal with the first due date on 10 March: installment 3 falls due at
    // IncMonth(primeiro, 2). Quinzenal gives primeiro + 28 days for the same installment.
    for (int i = 1; i <= n; ++i) {
        // Each row is inserted and posted on its own. A failure cancels only that insert, shows
        // the error and moves on to the next installment, and the function still returns true.
        try {
            receber->Insert();
            auto poe = [receber](const char *campo) { return receber->FieldByName(QLatin1String(campo)); };
            poe("REC_CONTA")->SetAsString(QStringLiteral("COMPRA PARCELADA"));
            // Reads like "2/6": the row's number over the count as typed.
            poe("REC_PARCELA")->SetAsString(IntToStr(i) + u'/' + ed_parcelas->text());
            poe("REC_DOCUMENTO")->SetAsString(ed_documento->text());
            poe("REC_CLIENTE")->SetValue(Clientes()->FieldByName(QStringLiteral("CLI_CODIGO"))->Value());
            // Now is read for each row, so every row carries the time at which it was filled.
            const TDateTime agora = Now();
            poe("REC_DT_EMISSAO")->SetAsDateTime(DateOf(agora));
            poe("REC_HR_EMISSAO")->SetAsDateTime(TimeOf(agora));
            poe("REC_DT_VENCIMENTO")->SetAsDateTime(passo.meses ? IncMonth(primeiro, (i - 1) * passo.meses)
                                                                : primeiro + (i - 1) * passo.dias);
            // On every row, cost, received amount and commission start at 0 and the employee at 1.
            poe("REC_VR_CUSTO")->SetAsFloat(0);
            poe("REC_VR_TOTAL")->SetAsFloat(TformProgramaGerador::Round_05(valor));
            poe("REC_VR_RECEBIDO")->SetAsFloat(0);
            poe("REC_FUNCIONARIO")->SetAsInteger(1);
            poe("REC_COMISSAO")->SetAsFloat(0);
            // The words come from the same rounded amount stored in REC_VR_TOTAL.
            poe("REC_OBS")->SetAsString(MoedaExtenso(TformProgramaGerador::Round_05(valor)));
            receber->Post();
        } catch (const Exception &e) {
            if (receber->State() == dsInsert)
                receber->Cancel();
            MostraErroTecnico(this, QStringLiteral("Erro ao gerar parcelas, verifique suas informações."), e.Message());
        }
    }
    return true;
}

// Stores the model index on every close, then lets TForm close the window; the interval was
// already stored when it was clicked.
void TformGeradorCarnes::done(int resultado)
{
    Guarded([&] {
        GravaConfiguracao(QStringLiteral("Carnes"), QStringLiteral("modelo_selecionado"), ed_modelo->currentIndex());
        TForm::done(resultado);
    });
}
