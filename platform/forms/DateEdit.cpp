/*
 * Makes a line edit take dates the way a paper form is filled in, and reads back what was typed.
 * InstallDateTyping adds a validator that accepts only digits and the date separator, caps the
 * length, and adds a DateTyping key filter. The filter lets a full field be overtyped in place.
 * The dynamic property named by kInstalled is the shared switch: the filter reads it on every key
 * press, so RemoveDateTyping only clears it and leaves the filter in place. TryStrToTypedDate
 * accepts the separated form or six or eight bare digits, and TDateEdit uses it to turn its text
 * into a QDate.
 */
#include "platform/forms/DateEdit.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"

#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {

constexpr int kDateLength = 10; // dd/mm/yyyy
// Name of the dynamic property that marks date typing as active. Once it has been set at all, it
// also shows that a DateTyping filter has been added.
const char *const kInstalled = "quiramorDateTyping";

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

class DateTyping : public QObject {
public:
    explicit DateTyping(QLineEdit *edit) : QObject(edit), m_edit(edit) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter left behind by RemoveDateTyping sees the property false and passes every event
        // through.
        if (event->type() != QEvent::KeyPress || !m_edit->property(kInstalled).toBool())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false; // shortcuts: pasting goes through the validator
        const QString typed = key->text();
        if (typed.size() != 1 || typed[0].unicode() < 32 || typed[0].unicode() == 127)
            return false; // arrows, backspace, Tab, Enter
        const QChar c = typed[0];
        const QChar sep = FormatSettings().DateSeparator;
        // Any other printable character is swallowed here, before the line edit sees it.
        if (!IsDigit(c) && c != sep)
            return true;
        if (m_edit->hasSelectedText() || m_edit->isReadOnly())
            return false; // the selection is replaced as usual
        QString text = m_edit->text();
        int pos = m_edit->cursorPosition();
        // On a separator, "13|/04" (caret before "/") moves the caret past it. Elsewhere it is
        // inserted normally while there is room, and dropped once the text has reached maxLength.
        if (c == sep) {
            if (pos < text.size() && text[pos] == sep) {
                m_edit->setCursorPosition(pos + 1);
                return true;
            }
            return text.size() >= m_edit->maxLength();
        }
        // Below maxLength, digits are inserted normally and the validator still checks them.
        if (text.size() < m_edit->maxLength())
            return false;
        // A full field: the digit takes the place under the caret.
        if (pos < text.size() && text[pos] == sep)
            ++pos;
        // A full field with the caret at its end takes no more digits.
        if (pos >= text.size())
            return true;
        text[pos] = c;
        m_edit->setText(text);
        m_edit->setCursorPosition(pos + 1);
        // setText does not emit textEdited, so the overwrite is announced by hand. Listeners that
        // only follow user edits still see it.
        Q_EMIT m_edit->textEdited(text);
        return true;
    }

private:
    QLineEdit *m_edit;
};

} // namespace

// "130427" is all digits with length 6, so it becomes "13/04/27" with "/" as separator before
// TryStrToDate parses it. "1304" has only 4 digits and fails. Text with a separator goes to
// TryStrToDate unchanged.
bool TryStrToTypedDate(const QString &text, TDateTime &value)
{
    const QString t = text.trimmed();
    const QChar sep = FormatSettings().DateSeparator;
    QString withSeparators = t;
    bool digitsOnly = !t.isEmpty();
    for (QChar c : t)
        digitsOnly = digitsOnly && IsDigit(c);
    if (digitsOnly) {
        if (t.size() != 8 && t.size() != 6)
            return false;
        withSeparators = t.left(2) + sep + t.mid(2, 2) + sep + t.mid(4);
    }
    // value is written only on success, so a failed read leaves the caller's date as it was.
    TDateTime d = 0;
    if (!TryStrToDate(withSeparators, d))
        return false;
    value = d;
    return true;
}

QString NormalizeTypedDate(const QString &text)
{
    TDateTime d = 0;
    // "13042027" comes back in the short date format. Text that is not a date comes back
    // untouched.
    return TryStrToTypedDate(text, d) ? DateToStr(d) : text;
}

void InstallDateTyping(QLineEdit *edit)
{
    // Calling it twice while active changes nothing.
    if (edit->property(kInstalled).toBool())
        return;
    // A valid but false property means an earlier install was removed while its filter stayed.
    // Adding a second filter would run the key logic twice.
    const bool filtered = edit->property(kInstalled).isValid();
    edit->setProperty(kInstalled, true);
    edit->setMaxLength(kDateLength);
    const QString sep = QRegularExpression::escape(QString(FormatSettings().DateSeparator));
    // The separator is escaped because it is placed inside a regex character class. The pattern
    // accepts any mix of digits and separators, and the length cap bounds it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9%1]*").arg(sep)), edit));
    if (!filtered)
        edit->installEventFilter(new DateTyping(edit));
}

void RemoveDateTyping(QLineEdit *edit)
{
    if (!edit->property(kInstalled).toBool())
        return;
    edit->setProperty(kInstalled, false); // the key filter stays, idle
    edit->setValidator(nullptr);
    // 32767 is QLineEdit's own default maximum length.
    edit->setMaxLength(32767);
}

TDateEdit::TDateEdit(QWidget *parent) : QLineEdit(parent)
{
    InstallDateTyping(this);
}

// Returns an invalid QDate whenever TryStrToTypedDate rejects the text, including empty text.
QDate TDateEdit::date() const
{
    TDateTime d = 0;
    if (!TryStrToTypedDate(text(), d))
        return QDate();
    uint16_t y, m, dd;
    DecodeDate(d, y, m, dd);
    return QDate(y, m, dd);
}

void TDateEdit::setDate(const QDate &d)
{
    // An invalid date clears the text rather than showing one.
    setText(d.isValid() ? DateToStr(EncodeDate(d.year(), d.month(), d.day())) : QString());
}
