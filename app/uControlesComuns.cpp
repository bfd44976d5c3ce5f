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

namespace {

class FiltroDeFoco : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return Guarded(false, [&]() -> bool {
            if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
                PintaCampo(static_cast<QWidget *>(watched), event->type() == QEvent::FocusIn);
            return false;
        });
    }
};

// True when the key types a character (as opposed to moving or editing).
bool DigitaCaractere(const QKeyEvent *tecla, QChar &c)
{
    const QString t = tecla->text();
    if (t.size() != 1 || t.at(0).unicode() < 32 || t.at(0).unicode() == 127)
        return false;
    c = t.at(0);
    return true;
}

} // namespace

void PintaFundo(QWidget *campo, const QColor &cor)
{
    QPalette p = campo->palette();
    p.setColor(QPalette::Base, cor);
    campo->setPalette(p);
}

void PintaTexto(QWidget *controle, const QColor &cor)
{
    QPalette p = controle->palette();
    p.setColor(QPalette::Text, cor);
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
        PintaCampo(campo, campo->hasFocus());
        campo->installEventFilter(new FiltroDeFoco(campo));
    }
}

namespace {

bool MudancaEntreCampos(const QEvent *event)
{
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

bool TeclaMoedaRecusada(const QLineEdit *campo, const QKeyEvent *tecla)
{
    if (tecla->key() == Qt::Key_Backspace)
        return false;
    QChar c;
    if (!DigitaCaractere(tecla, c))
        return false;
    if (c.isDigit() && c.unicode() < 128)
        return false;
    if (c == FormatSettings().DecimalSeparator)
        return campo->text().contains(c);
    if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
        // Typing over a selection starts where the selection starts.
        const int inicio = campo->hasSelectedText() ? campo->selectionStart() : campo->cursorPosition();
        return inicio != 0;
    }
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

QString TextoMoeda(double valor)
{
    return QStringLiteral("R$ ") + FormatFloat(QStringLiteral("#,##0.00"), valor);
}

TDBEdit *CampoDados(QWidget *pai, const char *nome, TDataSource *fonte, const char *coluna, bool maiusculas)
{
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
    grade->addWidget(new QLabel(rotulo, grade->parentWidget()), linha, 0);
    grade->addWidget(campo, linha, 1);
    if (extra)
        grade->addWidget(extra, linha, 2);
    ++linha;
}
