#include "app/uModuloCalcularTroco.h"
#include "app/uControlesComuns.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// What the user may type into an amount field. The program's own text
// ("R$ 1234567,89") may be longer and must never be cut.
constexpr int kMaxDigitado = 12;

QString SemPrefixo(QString texto)
{
    return texto.remove(QStringLiteral("R$ "));
}

QLineEdit *CampoValor(QWidget *pai, const char *nome, const QString &dica, const QColor &cor)
{
    auto *campo = new QLineEdit(pai);
    campo->setObjectName(QLatin1String(nome));
    campo->setPlaceholderText(dica);
    campo->setToolTip(dica);
    PintaTexto(campo, cor);
    return campo;
}

QGroupBox *Grupo(QWidget *pai, const QString &titulo, QWidget *conteudo)
{
    auto *grupo = new QGroupBox(titulo, pai);
    auto *l = new QVBoxLayout(grupo);
    l->addWidget(conteudo);
    return grupo;
}

} // namespace

TformModuloCalcularTroco::TformModuloCalcularTroco(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formModuloCalcularTroco"));
    setWindowTitle(QStringLiteral(".:: CALCULAR TROCO ::."));
    SetEscCloses(true);
    QFont grande(QStringLiteral("Tahoma"));
    grande.setPixelSize(27);
    setFont(grande);

    lbVendaRecebido = new QLabel(this);
    lbVendaRecebido->setObjectName(QStringLiteral("lbVendaRecebido"));
    lbVendaRecebido->setAlignment(Qt::AlignCenter);
    PintaTexto(lbVendaRecebido, QColor(128, 0, 0));
    edVenda = CampoValor(this, "edVenda", QStringLiteral("VALOR DA VENDA"), QColor(0, 0, 255));
    edRecebido = CampoValor(this, "edRecebido", QStringLiteral("VALOR RECEBIDO"), QColor(0, 128, 0));
    lb_troco = new QLabel(this);
    lb_troco->setObjectName(QStringLiteral("lb_troco"));
    PintaTexto(lb_troco, QColor(255, 0, 0));
    lbAviso = new QLabel(this);
    lbAviso->setObjectName(QStringLiteral("lbAviso"));
    lbAviso->setAlignment(Qt::AlignCenter);
    QFont menor = font();
    menor.setPixelSize(16);
    lbAviso->setFont(menor);
    PintaTexto(lbAviso, QColor(255, 0, 0));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbVendaRecebido);
    layout->addWidget(Grupo(this, QStringLiteral("VALOR DA VENDA"), edVenda));
    layout->addWidget(Grupo(this, QStringLiteral("VALOR RECEBIDO"), edRecebido));
    layout->addWidget(Grupo(this, QStringLiteral("TROCO"), lb_troco));
    layout->addWidget(lbAviso);
    setTabOrder(edVenda, edRecebido);
    ReservaEspaco();

    for (QLineEdit *campo : {edVenda, edRecebido}) {
        FiltraColagemMoeda(campo, kMaxDigitado); // pasted as if typed
        campo->installEventFilter(this);
        connect(campo, &QLineEdit::textChanged, this, GuardSlot([this] { atualizar(); }));
    }
}

void TformModuloCalcularTroco::ReservaEspaco()
{
    // The window is sized once, for the widest texts its amounts can give
    // (twelve typed characters each), and keeps that size while it is used:
    // the change fits on its line, the two lines above and below it wrap
    // into the room kept for them.
    // The widest change, and the widest first line of the amounts above
    // it once wrapped, with its dash.
    const QString maiorValor = QStringLiteral("R$") + FormatFloat(QStringLiteral("#,##0.00"), -999999999999.99);
    lb_troco->setMinimumWidth(QFontMetrics(lb_troco->font()).horizontalAdvance(maiorValor + QStringLiteral(" -")));
    for (QLabel *linha : {lbVendaRecebido, lbAviso}) {
        linha->setWordWrap(true);
        linha->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        linha->setText(QStringLiteral("R$\nR$")); // two lines, as the label lays them out
        linha->setFixedHeight(linha->heightForWidth(QWIDGETSIZE_MAX));
        linha->clear();
    }
    setFixedSize(sizeHint());
}

void TformModuloCalcularTroco::FormShow()
{
    (edVenda->text().isEmpty() ? edVenda : edRecebido)->setFocus();
    lbVendaRecebido->clear();
    lb_troco->clear();
    lbAviso->clear();
}

namespace {

// An amount as the window reads it: a negative one is no amount of money
// handed over or charged, and its change would be wrong.
bool LeValor(const QString &texto, double &valor)
{
    return TryStrToFloat(SemPrefixo(texto), valor) && valor >= 0;
}

} // namespace

void TformModuloCalcularTroco::atualizar()
{
    const QString venda = edVenda->text();
    const QString recebido = edRecebido->text();
    double v = 0;
    double r = 0;
    lbAviso->clear();
    if (venda.isEmpty() || recebido.isEmpty() || venda == QLatin1String("0")
        || recebido == QLatin1String("0") || !LeValor(venda, v) || !LeValor(recebido, r)) {
        lb_troco->clear();
        return;
    }
    const QString mascara = QStringLiteral("#,##0.00");
    lb_troco->setText(QStringLiteral("R$") + FormatFloat(mascara, r - v));
    if (r < v)
        lbAviso->setText(QStringLiteral("RECEBIDO MENOR QUE A VENDA: FALTAM R$") + FormatFloat(mascara, v - r));
    lbVendaRecebido->setText(QStringLiteral("R$") + FormatFloat(mascara, r) + QStringLiteral(" - R$")
                             + FormatFloat(mascara, v));
}

void TformModuloCalcularTroco::EntraValor(QLineEdit *campo)
{
    campo->setText(SemPrefixo(campo->text()).remove(QLatin1Char('.')));
    // Selecting at once would be undone by the mouse click that gave the focus.
    QTimer::singleShot(0, campo, &QLineEdit::selectAll);
}

void TformModuloCalcularTroco::SaiValor(QLineEdit *campo)
{
    if (campo->text().isEmpty())
        return;
    double valor = 0;
    if (!LeValor(campo->text(), valor)) {
        MessageBox(this, QStringLiteral("ATENÇÃO: Valor parece inválido."), QStringLiteral("Mensagem"),
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The program's own text is no typing: the paste rules stay out of it.
    const QValidator *regras = campo->validator();
    campo->setValidator(nullptr);
    campo->setText(TextoMoeda(valor).remove(QLatin1Char('.')));
    campo->setValidator(regras);
}

bool TformModuloCalcularTroco::eventFilter(QObject *watched, QEvent *event)
{
    return Guarded(false, [&]() -> bool {
        auto *campo = qobject_cast<QLineEdit *>(watched);
        if (campo && (campo == edVenda || campo == edRecebido)) {
            if (EntraNoCampo(event))
                EntraValor(campo);
            else if (SaiDoCampo(event))
                SaiValor(campo);
        }
        return TForm::eventFilter(watched, event);
    });
}

bool TformModuloCalcularTroco::FormKeyPress(QKeyEvent *event)
{
    auto *campo = qobject_cast<QLineEdit *>(focusWidget());
    if (campo != edVenda && campo != edRecebido)
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (campo == edVenda)
            focusNextChild();
        else
            close();
        return true;
    }
    if (TeclaMoedaRecusada(campo, event))
        return true;
    // A character typed over no selection into a full field is dropped.
    const QString t = event->text();
    const bool digita = t.size() == 1 && t.at(0).unicode() >= 32 && t.at(0).unicode() != 127;
    return digita && !campo->hasSelectedText() && campo->text().size() >= kMaxDigitado;
}
