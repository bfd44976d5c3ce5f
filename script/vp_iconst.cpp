/*
 * Keeps the current text of every compiler message in one table indexed by TvpMsg. The table is
 * filled from the English defaults on first use. vpSetMsg replaces one entry found by its key, and
 * vpResetMsgs restores every default. The English list and the key list are both read by the same
 * index, so both must keep the order of TvpMsg.
 */
#include "script/vp_iconst.h"

#include <array>

namespace {

// English defaults; entry i is the text of TvpMsg value i.
const std::array<const char *, vpMsgCount> kEnglish = {
    "Language '%s' not found",
    "Invalid language definition",
    "Identifier redeclared: ",
    "Unknown type: ",
    "Incompatible types",
    "Undeclared identifier: ",
    "Class type required",
    "Index required",
    "Strings doesn't have properties or methods",
    "Class %s does not have a default property",
    "Array type required",
    "Variable required",
    "Not enough actual parameters",
    "Too many actual parameters",
    "Left side cannot be assigned to",
    "For loop variable must be numeric variable",
    "Event handler must be a procedure",
};

std::array<QString, vpMsgCount> &Texts()
{
    // Built once on the first call, so every caller reads and edits this same table.
    static std::array<QString, vpMsgCount> texts = [] {
        std::array<QString, vpMsgCount> t;
        for (int i = 0; i < vpMsgCount; ++i)
            t[i] = QString::fromLatin1(kEnglish[i]);
        return t;
    }();
    return texts;
}

} // namespace

const QString &vpMsg(TvpMsg id)
{
    return Texts()[int(id)];
}

const QStringList &vpMsgKeys()
{
    static const QStringList keys = {
        QStringLiteral("SLangNotFound"), QStringLiteral("SInvalidLanguage"),
        QStringLiteral("SIdRedeclared"), QStringLiteral("SUnknownType"),
        QStringLiteral("SIncompatibleTypes"), QStringLiteral("SIdUndeclared"),
        QStringLiteral("SClassRequired"), QStringLiteral("SIndexRequired"),
        QStringLiteral("SStringError"), QStringLiteral("SClassError"),
        QStringLiteral("SArrayRequired"), QStringLiteral("SVarRequired"),
        QStringLiteral("SNotEnoughParams"), QStringLiteral("STooManyParams"),
        QStringLiteral("SLeftCantAssigned"), QStringLiteral("SForError"),
        QStringLiteral("SEventError"),
    };
    return keys;
}

bool vpSetMsg(const QString &key, const QString &text)
{
    // A key's position in vpMsgKeys is its message's index, and indexOf gives -1 for an unknown
    // key, which leaves the table untouched.
    const int i = int(vpMsgKeys().indexOf(key));
    if (i < 0)
        return false;
    Texts()[i] = text;
    return true;
}

void vpResetMsgs()
{
    for (int i = 0; i < vpMsgCount; ++i)
        Texts()[i] = QString::fromLatin1(kEnglish[i]);
}
