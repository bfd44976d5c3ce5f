#pragma once
// The compiler messages shared by the front end and the interpreter. They
// start in English and are replaced from the report's string table by key.
#include <QString>
#include <QStringList>

enum class TvpMsg {
    SLangNotFound,
    SInvalidLanguage,
    SIdRedeclared,
    SUnknownType,
    SIncompatibleTypes,
    SIdUndeclared,
    SClassRequired,
    SIndexRequired,
    SStringError,
    SClassError,
    SArrayRequired,
    SVarRequired,
    SNotEnoughParams,
    STooManyParams,
    SLeftCantAssigned,
    SForError,
    SEventError,
};

constexpr int vpMsgCount = int(TvpMsg::SEventError) + 1;

// The current text of a message.
const QString &vpMsg(TvpMsg id);
// The keys, in the order of TvpMsg ("SLangNotFound" .. "SEventError").
const QStringList &vpMsgKeys();
// Replaces the text of the message with this key; false for an unknown key.
bool vpSetMsg(const QString &key, const QString &text);
// Back to the English texts.
void vpResetMsgs();

// Raised by the grammar interpreter when a text nests deeper than it follows.
inline constexpr const char *vpNestingTooDeep = "Nesting too deep";
