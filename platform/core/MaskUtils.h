#pragma once
// The edit-mask language: "mask;save-literals;blank". In the mask, 0 is a
// required digit, 9 an optional one, # an optional digit or sign, L/l a
// letter, A/a a letter or digit, C/c any character (capitals required),
// ":" and "/" the settings' time and date separators, \ makes the next
// character literal, ! fills optional places from the right, > and <
// switch case; any other character is a literal.
#include <QChar>
#include <QString>

struct TEditMask {
    QString Mask;             // the first field, as written
    bool SaveLiterals = true; // second field "0" turns it off
    QChar Blank = QLatin1Char('_');

    static TEditMask Parse(const QString &editMask);
};

enum class TMaskCharType { Literal, IntlLiteral, Directive, Mask, MaskOpt };

// Kind of the mask character at index (0-based) of the mask field.
TMaskCharType MaskCharType(const QString &mask, int index);

// Value laid out by the mask: without saved literals the value holds only
// the characters of the places and the literals are inserted; with them
// the value's own literals split it into the places. Places without a
// character become blanks.
QString FormatMaskText(const QString &editMask, const QString &value);
