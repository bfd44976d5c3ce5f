/*
 * Gives the data-entry windows their shared behaviour: focus colours painted by an event filter on
 * each field, key and paste filters for money and digit fields, and the reading and rounding of
 * amounts to whole centavos. It also builds data-bound controls and labelled grid rows.
 * LeituraMoeda is the one parser: LeMoeda, the warning text and the paste validator all ask it. It
 * and ArredondaCentavos both hand digit strings to CentavosDosDigitos for the half-to-even
 * rounding.
 */
#include "app/uControlesComuns.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/DBControls.h"
#include "platform/forms/EventGuard.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <cmath>

namespace {

// Installed once per field with the field as its parent, so Qt deletes it together with the field.
class FiltroDeFoco : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return Guarded(false, [&]() -> bool {
            if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
                PintaCampo(static_cast<QWidget *>(watched), event->type() == QEvent::FocusIn);
            // Returning false lets the focus event carry on to the field itself.
            return false;
        });
    }
};

// True when the key types a character (as opposed to moving, editing or a
// shortcut such as Ctrl+V, whose text is what it pastes).
bool DigitaCaractere(const QKeyEvent *tecla, QChar &c)
{
    // Shift is not in this mask, so capitals and shifted symbols still count as typed characters.
    if (tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = tecla->text();
    // Control characters (below 32), DEL and text of several characters at once are not typed
    // characters.
    if (t.size() != 1 || t.at(0).unicode() < 32 || t.at(0).unicode() == 127)
        return false;
    c = t.at(0);
    return true;
}

} // namespace

void PintaFundo(QWidget *campo, const QColor &cor)
{
    QPalette p = campo->palette();
    // Base is the role edit controls fill their background with.
    p.setColor(QPalette::Base, cor);
    campo->setPalette(p);
}

void PintaTexto(QWidget *controle, const QColor &cor)
{
    QPalette p = controle->palette();
    p.setColor(QPalette::Text, cor);
    // Text colours edit controls and WindowText colours labels, so one call serves both.
    p.setColor(QPalette::WindowText, cor);
    controle->setPalette(p);
}

void PintaCampo(QWidget *campo, bool comFoco)
{
    PintaFundo(campo, comFoco ? kCorCampoComFoco : kCorCampoSemFoco);
}

void InstalaCoresDeFoco(const std::initializer_list<QWidget *> &campos)
{
    for (QWidget *campo : campos) {
        // The current focus sets the first colour, since no focus event arrives for a field that
        // already holds the focus.
        PintaCampo(campo, campo->hasFocus());
        campo->installEventFilter(new FiltroDeFoco(campo));
    }
}

namespace {

bool MudancaEntreCampos(const QEvent *event)
{
    // Both callers test the event type first with a short-circuiting &&, so this cast only ever
    // sees a focus event.
    const Qt::FocusReason motivo = static_cast<const QFocusEvent *>(event)->reason();
    return motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason;
}

} // namespace

bool EntraNoCampo(const QEvent *event)
{
    return event->type() == QEvent::FocusIn && MudancaEntreCampos(event);
}

bool SaiDoCampo(const QEvent *event)
{
    return event->type() == QEvent::FocusOut && MudancaEntreCampos(event);
}

QString TextoComTecla(const QLineEdit *campo, const QString &digitado)
{
    QString texto = campo->text();
    if (campo->hasSelectedText())
        return texto.replace(campo->selectionStart(), campo->selectedText().size(), digitado);
    return texto.insert(campo->cursorPosition(), digitado);
}

bool TeclaMoedaRecusada(const QLineEdit *campo, const QKeyEvent *tecla)
{
    if (tecla->key() == Qt::Key_Backspace)
        return false;
    QChar c;
    if (!DigitaCaractere(tecla, c))
        return false;
    // isDigit is also true for digits of other scripts; the code-point test keeps ASCII digits
    // only.
    if (c.isDigit() && c.unicode() < 128)
        return false;
    // Judged by the text the key leaves: typed over a selection, the
    // selected comma or sign is gone.
    const QString resultado = TextoComTecla(campo, QString(c));
    // The separator is the one in the format settings. A second one anywhere in the resulting text
    // is refused.
    if (c == FormatSettings().DecimalSeparator)
        return resultado.count(c) > 1;
    if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
        static const QRegularExpression sinalForaDoInicio(QStringLiteral(".[+-]"));
        // Kept only when the result begins with this sign and has no sign after its first
        // character. With "5" and the caret at 0, "-" gives "-5" and is kept; with the caret at
        // the end it gives "5-" and is dropped.
        return !(resultado.startsWith(c) && !resultado.contains(sinalForaDoInicio));
    }
    // Any other printable character, letters included, is refused.
    return true;
}

bool TeclaDigitoRecusada(const QKeyEvent *tecla)
{
    if (tecla->key() == Qt::Key_Backspace)
        return false;
    QChar c;
    if (!DigitaCaractere(tecla, c))
        return false;
    return !(c.isDigit() && c.unicode() < 128);
}

namespace {

// Integer and fraction digits rounded to whole centavos, half to even.
bool CentavosDosDigitos(const QString &inteiro, const QString &fracao, bool negativo, double &valor)
{
    QString digitos = inteiro;
    digitos.remove(QLatin1Char('.'));
    // Leading zeros are stripped down to one, so "0001" counts as one digit against the limit.
    while (digitos.size() > 1 && digitos.startsWith(QLatin1Char('0')))
        digitos.remove(0, 1);
    if (digitos.size() > kDigitosDoMaiorValor)
        return false; // beyond what a double holds to the centavo
    // Thirteen digits times 100 still fits an int64. The first two fraction digits are padded to
    // two, so a fraction "5" is 50 centavos.
    int64_t centavos = digitos.toLongLong() * 100 + fracao.left(2).leftJustified(2, QLatin1Char('0')).toInt();
    const QString resto = fracao.mid(2);
    if (!resto.isEmpty()) {
        const int primeiro = resto[0].digitValue();
        const bool maisQueMeio = resto.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        // Beyond the second fraction digit, over half rounds up, under half rounds down, and
        // exactly half goes to the even centavo. "2,345" stays 2.34 (234 is even), "2,355" becomes
        // 2.36 and "2,3451" becomes 2.35.
        if (primeiro > 5 || (primeiro == 5 && (maisQueMeio || centavos % 2 == 1)))
            ++centavos;
    }
    valor = static_cast<double>(negativo ? -centavos : centavos) / 100;
    return true;
}

enum class TLeituraMoeda { Lida, NaoEValor, GrandeDemais };

TLeituraMoeda LeituraMoeda(const QString &texto, double &valor)
{
    static const QRegularExpression forma(QStringLiteral(
        "^\\s*([+-]?)\\s*(?:R\\$)?\\s*([+-]?)\\s*(\\d{1,3}(?:\\.\\d{3})+|\\d*)(?:,(\\d*))?\\s*$"));
    const QRegularExpressionMatch m = forma.match(texto);
    // Text with no digits on either side of the comma, such as "", "," or "R$", is no value.
    if (!m.hasMatch() || (m.captured(3).isEmpty() && m.captured(4).isEmpty()))
        return TLeituraMoeda::NaoEValor;
    if (!m.captured(1).isEmpty() && !m.captured(2).isEmpty())
        return TLeituraMoeda::NaoEValor; // two signs
    // "R$ -1.500,00" and "-R$ 1.500,00" both read as -1500.00.
    const bool negativo = m.captured(1) == QLatin1String("-") || m.captured(2) == QLatin1String("-");
    return CentavosDosDigitos(m.captured(3), m.captured(4), negativo, valor) ? TLeituraMoeda::Lida
                                                                             : TLeituraMoeda::GrandeDemais;
}

} // namespace

bool LeMoeda(const QString &texto, double &valor)
{
    return LeituraMoeda(texto, valor) == TLeituraMoeda::Lida;
}

QString MensagemValorInvalido(const QString &campo, const QString &texto)
{
    double valor = 0;
    if (LeituraMoeda(texto, valor) == TLeituraMoeda::GrandeDemais)
        return campo + QStringLiteral(" grande demais: \"") + texto + QStringLiteral("\". O maior valor aceito é ")
               + TextoMoeda(kMaiorValor) + QLatin1Char('.');
    return campo + QStringLiteral(" inválido: \"") + texto
           + QStringLiteral("\". Digite o valor em reais, com vírgula nos centavos.");
}

double ArredondaCentavos(double valor)
{
    // Non-finite values and magnitudes of 10^13 or more come back unchanged.
    if (!std::isfinite(valor) || std::fabs(valor) >= 1e13)
        return valor;
    // 15 significant digits: the decimal the user meant, not the binary
    // neighbour below it. The digits of reais are counted from their text:
    // log10 of 9999999999999.99 is 13.0 in a double, one digit too many.
    const double modulo = std::fabs(valor);
    const int inteiros = int(QString::number(std::floor(modulo), 'f', 0).size());
    // For 0.995, one integer digit gives fourteen decimals: "0.99500000000000". The fraction then
    // rounds half to even from 99 to 100 centavos, giving 1.00.
    const QString texto = QString::number(modulo, 'f', std::max(0, 15 - inteiros));
    double arredondado = 0;
    // QString::number always writes "." as its decimal point, whatever the locale, so splitting on
    // "." separates reais from fraction.
    if (CentavosDosDigitos(texto.section(QLatin1Char('.'), 0, 0), texto.section(QLatin1Char('.'), 1), valor < 0,
                           arredondado))
        return arredondado;
    // Only a value a hair below 10^13 gets here, its text carried up to
    // fourteen digits of reais: that whole amount is the rounding.
    return std::copysign(std::nearbyint(modulo), valor);
}

namespace {

class ValidadorMoeda : public QValidator {
public:
    ValidadorMoeda(QObject *pai, int limite) : QValidator(pai), m_limite(limite) {}
    State validate(QString &texto, int &pos) const override
    {
        // What typing gives, and, without a limit, amounts being mended by
        // hand ("1.500,00").
        static const QRegularExpression digitado(QStringLiteral("^[+-]?[0-9.]*(,[0-9]*)?$"));
        static const QRegularExpression soDigitado(QStringLiteral("^[+-]?[0-9]*(,[0-9]*)?$"));
        // Text that typing could give passes as it stands, including empty or half-typed text such
        // as "-" or "1,". With a limit it must also fit within it.
        if ((m_limite > 0 ? soDigitado : digitado).match(texto).hasMatch())
            return m_limite > 0 && texto.size() > m_limite ? Invalid : Acceptable;
        double valor = 0;
        QString lido;
        switch (LeituraMoeda(texto, valor)) {
        case TLeituraMoeda::NaoEValor: return Invalid;
        // A readable paste is rewritten with the format "0.00", so it has no thousands points and
        // no "R$".
        case TLeituraMoeda::Lida: lido = FormatFloat(QStringLiteral("0.00"), valor); break;
        case TLeituraMoeda::GrandeDemais: {
            // Kept as typing would give it, for the field's check to say
            // that it is too large.
            static const QRegularExpression enfeites(QStringLiteral("R\\$|\\.|\\s"));
            lido = QString(texto).remove(enfeites);
            break;
        }
        }
        // With a limit, the rewritten text must fit too, or the paste is refused.
        if (m_limite > 0 && lido.size() > m_limite)
            return Invalid;
        texto = lido;
        // After the text is replaced, the caret goes to its end.
        pos = int(texto.size());
        return Acceptable;
    }

private:
    int m_limite;
};

} // namespace

void FiltraColagemMoeda(QLineEdit *campo, int limite)
{
    campo->setValidator(new ValidadorMoeda(campo, limite));
}

void FiltraColagemDigitos(QLineEdit *campo)
{
    // QRegularExpressionValidator matches the whole text, so only digits, or nothing, are kept.
    campo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), campo));
}

QString MensagemDataInvalida(const QString &texto)
{
    if (texto.trimmed().isEmpty())
        return QStringLiteral("Informe a data (dd/mm/aaaa).");
    return QStringLiteral("Data inválida: \"") + texto + QStringLiteral("\". Digite dia, mês e ano: dd/mm/aaaa.");
}

QString TextoMoeda(double valor)
{
    return QStringLiteral("R$ ") + FormatFloat(QStringLiteral("#,##0.00"), valor);
}

TDBEdit *CampoDados(QWidget *pai, const char *nome, TDataSource *fonte, const char *coluna, bool maiusculas)
{
    // Parented to pai, which owns it from here on.
    auto *c = new TDBEdit(pai);
    c->setObjectName(QLatin1String(nome));
    c->SetDataSource(fonte);
    c->SetDataField(QLatin1String(coluna));
    if (maiusculas)
        c->SetCharCase(TEditCharCase::ecUpperCase);
    return c;
}

TDBComboBox *ComboDados(QWidget *pai, const char *nome, TDataSource *fonte, const char *coluna)
{
    auto *c = new TDBComboBox(pai);
    c->setObjectName(QLatin1String(nome));
    c->SetDataSource(fonte);
    c->SetDataField(QLatin1String(coluna));
    c->SetCharCase(TEditCharCase::ecUpperCase);
    return c;
}

void LinhaRotulada(QGridLayout *grade, int &linha, const QString &rotulo, QWidget *campo, QWidget *extra)
{
    // The label is parented to the grid's widget and goes in column 0, the control in column 1 and
    // the companion in column 2. linha is then advanced, so consecutive calls stack rows.
    grade->addWidget(new QLabel(rotulo, grade->parentWidget()), linha, 0);
    grade->addWidget(campo, linha, 1);
    if (extra)
        grade->addWidget(extra, linha, 2);
    ++linha;
}
