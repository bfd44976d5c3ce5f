#include "app/uModuloRecibo.h"
#include "app/funcaoMoedaExtenso.h"
#include "app/uClienteTrabalho.h"
#include "app/uControlesComuns.h"
#include "app/uProgramaGerador.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/forms/DBControls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

const char *const kModelos[][2] = {{"Modelo 01", "Recibo01.lv3"}, {"Modelo 02", "Recibo02.lv3"}};

TDBEdit *CampoRecibo(QWidget *pai, const char *nome, const char *coluna)
{
    return CampoDados(pai, nome, formProgramaGerador->dsRecibos, coluna);
}

TQuery *Recibos() { return formProgramaGerador->qRecibos; }

} // namespace

TformModuloRecibo::TformModuloRecibo(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formModuloRecibo"));
    setWindowTitle(QStringLiteral(".:: Recibo de Pagamento ::."));
    SetEnterAsTab(true);
    qClientesBusca = new TReadOnlyQuery(nullptr);

    ed_nome = ComboDados(this, "ed_nome", formProgramaGerador->dsClientes, "CLI_NOME");
    ed_doc_fin = CampoDados(this, "ed_doc_fin", formProgramaGerador->dsClientes, "CLI_DOC_FIN");
    lb_status_doc_fin = new QLabel(this);
    lb_status_doc_fin->setObjectName(QStringLiteral("lb_status_doc_fin"));
    PintaTexto(lb_status_doc_fin, QColor(0, 128, 0));
    QFont negrito = lb_status_doc_fin->font();
    negrito.setBold(true);
    lb_status_doc_fin->setFont(negrito);
    ed_valor = CampoRecibo(this, "ed_valor", "RECIBO_VALOR");
    DBEdit9 = CampoRecibo(this, "DBEdit9", "RECIBO_EXTENSO");
    DBEdit9->setFocusPolicy(Qt::ClickFocus);
    PintaFundo(DBEdit9, palette().color(QPalette::Button));
    ed_data = CampoRecibo(this, "ed_data", "RECIBO_DATA");
    ed_referente = CampoRecibo(this, "ed_referente", "RECIBO_REFERENTE");
    ed_numero = CampoRecibo(this, "ed_numero", "RECIBO_NUMERO");
    QFont grande = ed_numero->font();
    grande.setBold(true);
    grande.setPointSize(grande.pointSize() + 8);
    ed_numero->setFont(grande);
    ed_modelo = new QComboBox(this);
    ed_modelo->setObjectName(QStringLiteral("ed_modelo"));
    for (const auto &m : kModelos)
        ed_modelo->addItem(QLatin1String(m[0]));
    ChecaManual = new QCheckBox(QStringLiteral("Número Manual ?"), this);
    ChecaManual->setObjectName(QStringLiteral("ChecaManual"));
    connect(ChecaManual, &QCheckBox::toggled, this, GuardSlot([this](bool on) {
        if (!m_mostrando)
            return;
        NumeroManual(on);
        if (on)
            ed_numero->setFocus();
        else
            ObtemNumero();
    }));
    bntConfirmar = new QPushButton(QStringLiteral("CONFIRMAR E IMPRIMIR RECIBO"), this);
    bntConfirmar->setObjectName(QStringLiteral("bntConfirmar"));
    bntConfirmar->setAutoDefault(false);
    connect(bntConfirmar, &QPushButton::clicked, this, GuardSlot([this] { bntConfirmarClick(); }));
    bntObterNumero = new QPushButton(this);
    bntObterNumero->setObjectName(QStringLiteral("bntObterNumero"));
    bntObterNumero->hide();
    connect(bntObterNumero, &QPushButton::clicked, this, GuardSlot([this] { ObtemNumero(); }));
    NumeroManual(false);

    auto *g = new QGridLayout(this);
    int linha = 0;
    auto poe = [&](const QString &rotulo, QWidget *w, QWidget *extra = nullptr) {
        LinhaRotulada(g, linha, rotulo, w, extra);
    };
    poe(QStringLiteral("Número"), ed_numero, ChecaManual);
    poe(QStringLiteral("Nome do Cliente"), ed_nome);
    poe(QStringLiteral("CPF ou CNPJ"), ed_doc_fin, lb_status_doc_fin);
    poe(QStringLiteral("Valor do Recibo"), ed_valor);
    poe(QStringLiteral("Valor por Extenso (Automático)"), DBEdit9);
    poe(QStringLiteral("Data"), ed_data);
    poe(QStringLiteral("Referente"), ed_referente);
    poe(QStringLiteral("Modelo"), ed_modelo);
    g->addWidget(bntConfirmar, linha, 0, 1, 3);
    setTabOrder(ed_nome, ed_doc_fin);
    setTabOrder(ed_doc_fin, ed_valor);
    setTabOrder(ed_valor, ed_data);
    setTabOrder(ed_data, ed_referente);
    setTabOrder(ed_referente, ed_modelo);

    InstalaCoresDeFoco({ed_nome, ed_doc_fin});
    for (QWidget *w : std::initializer_list<QWidget *>{ed_valor, ed_data, ed_referente})
        PintaCampo(w, false);
    for (QWidget *w : std::initializer_list<QWidget *>{ed_nome, ed_doc_fin, ed_valor})
        w->installEventFilter(this);
    FiltraColagemMoeda(ed_valor);
    connect(ed_valor, &QLineEdit::textChanged, this, GuardSlot([this] { AtualizaExtenso(); }));
    resize(620, 360);
}

TformModuloRecibo::~TformModuloRecibo()
{
    // Freed without being closed: the unsaved receipt must not linger in
    // insert mode and block the next one.
    if (m_mostrando && (Recibos()->State() == dsInsert || Recibos()->State() == dsEdit))
        Recibos()->Cancel();
    delete qClientesBusca;
}

void TformModuloRecibo::FormShow()
{
    PreencheListaNomes(qClientesBusca, ed_nome);
    try {
        EditaRegistroTrabalho();
        int modelo = 0;
        if (LeConfiguracao(QStringLiteral("Recibos"), QStringLiteral("modelo_selecionado"), modelo)
            && modelo >= 0 && modelo < ed_modelo->count())
            ed_modelo->setCurrentIndex(modelo);
        LimpaRegistroTrabalho();
        if (!Recibos()->Active())
            Recibos()->Open();
        Recibos()->Insert();
        Recibos()->FieldByName(QStringLiteral("RECIBO_DATA"))->SetAsDateTime(Date());
        ObtemNumero();
    } catch (const Exception &e) {
        ShowException(e.Message());
    }
    // With no next number, the number is asked for first.
    (ChecaManual->isChecked() ? static_cast<QWidget *>(ed_numero) : ed_nome)->setFocus();
    m_mostrando = true;
}

bool TformModuloRecibo::ObtemNumero()
{
    // Numbered by hand, or no receipt being written (already stored).
    if (ChecaManual->isChecked() || Recibos()->State() == dsBrowse)
        return true;
    try {
        TQuery consulta;
        consulta.SetConnection(formProgramaGerador->Conexao);
        consulta.SetSQL(QStringLiteral("SELECT MAX(RECIBO_NUMERO) AS RESULTADO FROM RECIBOS"));
        consulta.Open();
        TField *resultado = consulta.FieldByName(QStringLiteral("RESULTADO"));
        TField *numero = Recibos()->FieldByName(QStringLiteral("RECIBO_NUMERO"));
        if (resultado->AsString().isEmpty()) {
            numero->SetAsLargeInt(1);
            return true;
        }
        const int64_t maior = resultado->AsLargeInt();
        if (maior == std::numeric_limits<int64_t>::max()) {
            // The column holds no number past the largest one: the user
            // types one by hand rather than be offered one that wrapped round.
            numero->Clear();
            MessageBox(this,
                       QStringLiteral("Não há número de recibo depois de %1, o maior que o programa guarda.\r\r"
                                      "Informe o número do recibo à mão.")
                           .arg(IntToStr(maior)),
                       QStringLiteral("Mensagem"), MB_OK | MB_ICONWARNING);
            const QSignalBlocker semRecalculo(ChecaManual);
            ChecaManual->setChecked(true);
            NumeroManual(true);
            ed_numero->setFocus();
            return false;
        }
        // Numbers below 1 (typed by hand in another version) are never offered.
        numero->SetAsLargeInt(std::max<int64_t>(maior + 1, 1));
        return true;
    } catch (const Exception &e) {
        // The number stays as it was; the user learns why it is missing.
        MostraErroTecnico(this, QStringLiteral("Erro ao obter o número do recibo."), e.Message());
        return false;
    }
}

void TformModuloRecibo::NumeroManual(bool manual)
{
    ed_numero->setReadOnly(!manual);
    ed_numero->setFocusPolicy(manual ? Qt::StrongFocus : Qt::NoFocus);
    PintaFundo(ed_numero, manual ? kCorCampoSemFoco : palette().color(QPalette::Button));
}

void TformModuloRecibo::AtualizaExtenso()
{
    if (!m_mostrando)
        return;
    try {
        TQuery *r = Recibos();
        if (r->State() != dsEdit && r->State() != dsInsert)
            return;
        // While typing, the words follow the text; pushing each keystroke
        // into the amount field would rewrite the text under the caret.
        double valor = 0;
        if (ed_valor->hasFocus()) {
            if (!LeMoeda(ed_valor->text(), valor))
                return;
        } else {
            valor = r->FieldByName(QStringLiteral("RECIBO_VALOR"))->AsFloat();
        }
        r->FieldByName(QStringLiteral("RECIBO_EXTENSO"))->SetAsString(MoedaExtenso(valor));
    } catch (const Exception &) {
        // An amount that cannot be read leaves the words as they were.
    }
}

bool TformModuloRecibo::FormKeyPress(QKeyEvent *event)
{
    return focusWidget() == ed_valor && TeclaMoedaRecusada(ed_valor, event);
}

bool TformModuloRecibo::eventFilter(QObject *watched, QEvent *event)
{
    return Guarded(false, [&]() -> bool {
        const bool entra = EntraNoCampo(event);
        const bool sai = SaiDoCampo(event);
        // An amount that cannot be stored keeps the event from the edit, which
        // would push the text into the row and report it a second time.
        if (watched == ed_valor && sai && !SaiValor())
            return true;
        if (watched == ed_valor && (entra || sai))
            AtualizaExtenso();
        else if (sai)
            SaiCampoCliente(watched, ed_nome, ed_doc_fin, lb_status_doc_fin, qClientesBusca);
        return TForm::eventFilter(watched, event);
    });
}

bool TformModuloRecibo::SaiValor()
{
    // Typed or pasted text that is no amount ("-", ",", "R$ 50") stays in
    // the field for the user to mend; it never reaches the receipt row.
    const QString texto = ed_valor->text();
    bool lido = texto.isEmpty() || ArredondaValor();
    if (lido) {
        try {
            if (Recibos()->State() != dsBrowse)
                Recibos()->UpdateRecord(); // the amount as typed, before its words
        } catch (const Exception &e) {
            ShowException(e.Message());
            lido = false;
        }
    } else {
        MessageBox(this, MensagemValorInvalido(QStringLiteral("Valor do recibo"), texto), QStringLiteral("Mensagem"),
                   MB_OK | MB_ICONWARNING);
    }
    if (!lido)
        QTimer::singleShot(0, ed_valor, GuardSlot([this] { ed_valor->setFocus(); }));
    return lido;
}

bool TformModuloRecibo::ArredondaValor()
{
    // The amount is read once, to the centavo, and the field then shows
    // what the receipt stores, prints and writes in words.
    double valor = 0;
    if (!LeMoeda(ed_valor->text(), valor))
        return false;
    const QString lido = FormatFloat(QStringLiteral("0.00"), valor);
    TField *campo = Recibos()->FieldByName(QStringLiteral("RECIBO_VALOR"));
    const bool mostraCampo = !campo->IsNull() && (ed_valor->text() == campo->DisplayText() || ed_valor->text() == campo->Text());
    if (ed_valor->text() != lido && !mostraCampo)
        ed_valor->setText(lido);
    return true;
}

double TformModuloRecibo::ValorDigitado()
{
    // Only the amount is read here: another field's bad text must not be
    // reported as a missing amount. The field shows either the row's value
    // (as display or edit text) or what the user typed, which may be no
    // amount at all.
    try {
        TField *campo = Recibos()->FieldByName(QStringLiteral("RECIBO_VALOR"));
        const QString texto = ed_valor->text();
        if (!campo->IsNull() && (texto == campo->DisplayText() || texto == campo->Text()))
            return campo->AsFloat();
        double valor = 0;
        return LeMoeda(texto, valor) ? valor : 0;
    } catch (const Exception &) {
        return 0; // unreadable: refused like a zero amount
    }
}

void TformModuloRecibo::bntConfirmarClick()
{
    if (ed_nome->currentText().isEmpty())
        return Avisa(ed_nome, QStringLiteral("Informe o nome."));
    double lido = 0;
    if (!ed_valor->text().trimmed().isEmpty() && !LeMoeda(ed_valor->text(), lido))
        return Avisa(ed_valor, MensagemValorInvalido(QStringLiteral("Valor do recibo"), ed_valor->text()));
    if (lido < 0)
        return Avisa(ed_valor, QStringLiteral("O valor do recibo não pode ser negativo."));
    if (ed_valor->text().isEmpty() || ed_valor->text() == QLatin1String("0") || !(ValorDigitado() > 0))
        return Avisa(ed_valor, QStringLiteral("Informe o valor do recibo"));
    if (!ArredondaValor())
        return;
    if (ed_data->text().isEmpty() || ed_data->text() == QLatin1String("  /  /    "))
        return Avisa(ed_data, QStringLiteral("Informe a data."));
    if (ed_referente->text().isEmpty())
        return Avisa(ed_referente, QStringLiteral("Informe o campo Referente."));
    // A receipt is never stored without its number: a look-up that failed
    // when the window opened is tried again, and a second failure stores
    // nothing (the window keeps what the user typed).
    try {
        TQuery *r = Recibos();
        if (r->State() == dsInsert || r->State() == dsEdit)
            r->UpdateRecord(); // a number typed by hand
        TField *numero = r->FieldByName(QStringLiteral("RECIBO_NUMERO"));
        if (numero->IsNull() && ChecaManual->isChecked())
            return Avisa(ed_numero, QStringLiteral("Informe o número do recibo."));
        if (numero->IsNull() && !ObtemNumero())
            return;
        if (numero->AsLargeInt() < 1)
            return Avisa(ed_numero, QStringLiteral("O número do recibo deve ser maior que zero."));
    } catch (const Exception &e) {
        ShowException(e.Message());
        return;
    }
    try {
        TQuery *clientes = formProgramaGerador->qClientes;
        EditaRegistroTrabalho();
        clientes->UpdateRecord();
        clientes->Post();
        TQuery *r = Recibos();
        if (r->State() != dsInsert && r->State() != dsEdit)
            r->Edit(); // a second confirmation stores the same row's changes
        r->UpdateRecord();
        r->FieldByName(QStringLiteral("RECIBO_CLIENTE"))->SetValue(clientes->FieldByName(QStringLiteral("CLI_CODIGO"))->Value());
        r->Post();
    } catch (const Exception &e) {
        ShowException(e.Message());
        return;
    }
    formProgramaGerador->Imprime(QLatin1String(kModelos[std::max(0, ed_modelo->currentIndex())][1]));
}

void TformModuloRecibo::done(int resultado)
{
    Guarded([&] {
        GravaConfiguracao(QStringLiteral("Recibos"), QStringLiteral("modelo_selecionado"), ed_modelo->currentIndex());
        TQuery *r = Recibos();
        if (r->State() == dsInsert || r->State() == dsEdit)
            r->Cancel();
        m_mostrando = false;
        TForm::done(resultado);
    });
}
