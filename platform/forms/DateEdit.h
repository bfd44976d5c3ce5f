#pragma once
// Dates typed as people type them: "13/04/2027", "13042027" or "130427",
// day first, with or without the separators, typed into an empty field or
// over the one already shown.
#include "platform/core/Types.h"

#include <QDate>
#include <QLineEdit>

// Reads a typed date: the short date format's text, or its day, month and
// year digits run together (ddmmyyyy, ddmmyy). False for anything else or a
// day the calendar lacks (31/02).
bool TryStrToTypedDate(const QString &text, TDateTime &value);
// The date as the short date format shows it, or the text itself when it
// is no date (left for the reader to refuse).
QString NormalizeTypedDate(const QString &text);

// Date typing on a line edit: digits and "/" only (pasted text too); over a
// full field a digit replaces the one under the caret and a "/" typed on a
// "/" steps past it, as in a paper form.
void InstallDateTyping(QLineEdit *edit);
// Back to plain typing (the field became another kind, or took a mask).
void RemoveDateTyping(QLineEdit *edit);

// A line edit holding one date. date() is invalid while its text is no date.
class TDateEdit : public QLineEdit {
public:
    explicit TDateEdit(QWidget *parent = nullptr);
    QDate date() const;
    void setDate(const QDate &d);
};
