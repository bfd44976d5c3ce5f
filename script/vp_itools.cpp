/*
 * Keeps a process-wide list of script languages with their grammar texts. The list is filled on
 * first use by the grammar units and searched by name without regard to case. A compiled grammar
 * is built lazily per entry and dropped when that language is registered again. Two stateless
 * helpers sit beside it: one turns "line:column" text into a point, and one parses the declaration
 * texts of host routines into names, types, by-reference flags and defaults.
 */
#include "script/vp_itools.h"

#include "platform/core/Exceptions.h"
#include "script/vp_iconst.h"
#include "script/vp_iparser.h"

#include "script/vp_ibasic.h"
#include "script/vp_icpp.h"
#include "script/vp_ijs.h"
#include "script/vp_ipascal.h"

#include <QList>

namespace {

// Compiled stays empty until vpLanguageCompiledGrammar first asks for it.
struct LanguageEntry {
    QString Name;
    QString Grammar;
    std::shared_ptr<const TvpGrammar> Compiled;
};

// The process-wide language registry. The grammar units register into it the
// first time it is used, so they cannot be dropped by the linker and are
// always in place before a lookup.
QList<LanguageEntry> &Languages()
{
    static QList<LanguageEntry> list;
    static bool started = false;
    // started is set before the register calls. If a register call comes back here through
    // vpAddLanguageGrammar, it finds the list and does not start the registration again.
    if (!started) {
        started = true;
        vpRegisterPascalScript();
        vpRegisterCppScript();
        vpRegisterBasicScript();
        vpRegisterJScript();
    }
    return list;
}

// Linear search; the first entry whose name matches without regard to case wins.
LanguageEntry *FindLanguage(const QString &name)
{
    for (LanguageEntry &e : Languages())
        if (QString::compare(e.Name, name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// The message template's %s is replaced by the name that was asked for.
[[noreturn]] void RaiseNotFound(const QString &name)
{
    throw Exception(QString(vpMsg(TvpMsg::SLangNotFound)).replace(QLatin1String("%s"), name));
}

} // namespace

// Re-registering keeps the entry's place in the list but takes the new spelling of the name.
// Clearing Compiled makes the next compiled lookup rebuild from the new text.
void vpAddLanguageGrammar(const QString &name, const QString &grammar)
{
    if (LanguageEntry *e = FindLanguage(name)) {
        e->Name = name;
        e->Grammar = grammar;
        e->Compiled.reset();
        return;
    }
    Languages().append(LanguageEntry{name, grammar, nullptr});
}

QString vpLanguageGrammar(const QString &name)
{
    const LanguageEntry *e = FindLanguage(name);
    if (!e)
        RaiseNotFound(name);
    return e->Grammar;
}

QStringList vpLanguageNames()
{
    QStringList names;
    for (const LanguageEntry &e : Languages())
        names.append(e.Name);
    return names;
}

std::shared_ptr<const TvpGrammar> vpLanguageCompiledGrammar(
    const QString &name, std::shared_ptr<const TvpGrammar> (*build)(const QString &name, const QString &grammar))
{
    LanguageEntry *e = FindLanguage(name);
    if (!e)
        RaiseNotFound(name);
    // The grammar is built at most once per registered text. Callers that still hold the shared
    // pointer keep the old grammar after a re-registration.
    if (!e->Compiled)
        e->Compiled = build(e->Name, e->Grammar);
    return e->Compiled;
}

QPoint vpLineColToPoint(const QString &pos)
{
    if (pos.isEmpty())
        return QPoint(0, 0);
    const int colon = int(pos.indexOf(QLatin1Char(':')));
    const QString line = colon < 0 ? pos : pos.left(colon);
    const QString column = colon < 0 ? QString() : pos.mid(colon + 1);
    // Both parts go through toInt, so a missing or non-numeric part gives 0. For example, "12:5"
    // gives (5, 12) and "12" gives (0, 12).
    return QPoint(column.toInt(), line.toInt());
}

TvpDeclaration vpParseDeclarationText(const QString &text, bool extendedCharset)
{
    TvpParser p;
    // The extended charset adds codes 128 to 255 to the identifier characters, so such names read
    // as one word.
    if (extendedCharset) {
        QString chars = QStringLiteral("_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        for (int c = 128; c < 256; ++c)
            chars += QChar(c);
        p.ConstructCharset(chars);
    }
    p.SetText(text);

    TvpDeclaration d;
    d.Kind = p.GetWord();
    // A "macro" prefix is removed from the kind. For example, "macroprocedure" gives the kind
    // "procedure" and sets IsMacro.
    if (d.Kind.startsWith(QLatin1String("macro"), Qt::CaseInsensitive)) {
        d.IsMacro = true;
        d.Kind = d.Kind.mid(5);
    }
    d.Name = p.GetWord();
    if (QString::compare(d.Kind, QLatin1String("function"), Qt::CaseInsensitive) == 0) {
        // The result type is the word after the last colon of the whole text. In "function Copy(S:
        // String; Index, Count: Integer): String", that word is String.
        const int colon = int(text.lastIndexOf(QLatin1Char(':')));
        if (colon >= 0) {
            TvpParser r;
            r.SetText(text.mid(colon + 1));
            d.ResultType = r.GetWord();
        }
    }

    p.SkipSpaces();
    if (p.GetChar() != QLatin1String("("))
        return d;

    QStringList names;
    bool byRef = false;
    for (;;) {
        p.SkipSpaces();
        // Running past the end without reaching ")" means the list is unfinished.
        if (p.Position() > p.Size())
            throw Exception(QStringLiteral("Declaração inválida: ") + text);
        const QString word = p.GetWord();
        if (!word.isEmpty()) {
            // "var" marks every name of the current group as by-reference until the next type.
            // "const" is skipped.
            if (QString::compare(word, QLatin1String("var"), Qt::CaseInsensitive) == 0)
                byRef = true;
            else if (QString::compare(word, QLatin1String("const"), Qt::CaseInsensitive) != 0)
                names.append(word);
            continue;
        }
        const QString c = p.GetChar();
        if (c == QLatin1String(")"))
            break; // names without a type are dropped
        if (c == QLatin1String(":")) {
            TvpDeclParam param;
            param.TypeName = p.GetWord();
            param.ByRef = byRef;
            QString defaultText;
            TvpDeclParam::DefaultKind defaultKind = TvpDeclParam::NoDefault;
            p.SkipSpaces();
            // A default may be a signed number, a string or a name. For example, "incr: Integer =
            // 1" gives DefaultLiteral "1".
            if (p.GetChar() == QLatin1String("=")) {
                p.SkipSpaces();
                const int save = p.Position();
                const bool minus = p.GetChar() == QLatin1String("-");
                if (!minus)
                    p.SetPosition(save);
                QString v = p.GetNumber();
                if (!v.isEmpty()) {
                    defaultKind = TvpDeclParam::DefaultLiteral;
                    defaultText = minus ? QLatin1Char('-') + v : v;
                } else if (!minus && !(v = p.GetString()).isEmpty()) {
                    defaultKind = TvpDeclParam::DefaultLiteral;
                    defaultText = v;
                } else if (!minus && !(v = p.GetWord()).isEmpty()) {
                    defaultKind = TvpDeclParam::DefaultName;
                    defaultText = v;
                }
            } else {
                // Without "=", the character just read is stepped back over, so the loop reads the
                // separator or ")" again.
                p.SetPosition(p.LastPosition());
            }
            // Every name of the group gets the type, but only the last one gets the default. For
            // example, "a, b: Integer = 1" gives b a default of 1, and a gets none.
            for (int i = 0; i < int(names.size()); ++i) {
                param.Name = names.at(i);
                const bool last = i == int(names.size()) - 1;
                param.Default = last ? defaultKind : TvpDeclParam::NoDefault;
                param.DefaultText = last ? defaultText : QString();
                d.Params.append(param);
            }
            names.clear();
            byRef = false;
            continue;
        }
        // An empty character means the parser gave nothing more.
        if (c.isEmpty()) // anything else ends the list
            throw Exception(QStringLiteral("Declaração inválida: ") + text);
        // "," and ";" separate names and groups
    }
    return d;
}
