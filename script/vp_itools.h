#pragma once
// Small stateless tools of the compiler: value types and their assignability,
// the language registry, positions, and the parser of the declaration texts
// with which host routines are registered.
#include <QString>
#include <QStringList>
#include <QList>
#include <QPoint>
#include <memory>

enum TvpVarType {
    fvtInt,
    fvtBool,
    fvtFloat,
    fvtChar,
    fvtString,
    fvtClass,
    fvtArray,
    fvtVariant,
    fvtEnum,
    fvtConstructor,
    fvtInt64,
};

struct TvpTypeRec {
    TvpVarType Typ = fvtVariant;
    QString TypeName;
};

// Whether a value of type source may be stored where target is expected.
// Two class types are compatible when the target's class is the source's or
// an ancestor of it; only the script's class table knows that, so the caller
// passes descendsFrom(targetClassName, sourceClassName).
template <class DescendsFrom>
bool vpTypesAssignable(const TvpTypeRec &target, const TvpTypeRec &source, DescendsFrom &&descendsFrom)
{
    const TvpVarType s = source.Typ;
    switch (target.Typ) {
    case fvtInt:
        return s == fvtInt || s == fvtFloat || s == fvtVariant || s == fvtEnum || s == fvtInt64;
    case fvtBool:
        return s == fvtBool || s == fvtVariant;
    case fvtFloat:
        return s == fvtInt || s == fvtFloat || s == fvtVariant;
    case fvtChar:
    case fvtString:
        return s == fvtChar || s == fvtString || s == fvtVariant;
    case fvtClass:
        return s == fvtVariant || (s == fvtClass && descendsFrom(target.TypeName, source.TypeName));
    case fvtArray:
        return s == fvtArray || s == fvtVariant;
    case fvtVariant:
        return true;
    case fvtEnum:
        return s == fvtInt || s == fvtVariant || s == fvtInt64
            || (s == fvtEnum && QString::compare(target.TypeName, source.TypeName, Qt::CaseInsensitive) == 0);
    case fvtConstructor:
    case fvtInt64:
        return false;
    }
    return false;
}

// ---------------------------------------------------------------- languages

class TvpGrammar;

// Registers (or replaces, keeping its place) the grammar text of a language.
void vpAddLanguageGrammar(const QString &name, const QString &grammar);
// The grammar text; raises "Language '%s' not found" for an unknown name.
QString vpLanguageGrammar(const QString &name);
// The registered names in registration order.
QStringList vpLanguageNames();

// The grammar of a language prepared for matching, made once per registered
// text by build (the grammar interpreter's) and kept until the language is
// registered again.
std::shared_ptr<const TvpGrammar> vpLanguageCompiledGrammar(
    const QString &name, std::shared_ptr<const TvpGrammar> (*build)(const QString &name, const QString &grammar));

// "line:column" to a point (x the column, y the line); empty text gives (0, 0).
QPoint vpLineColToPoint(const QString &pos);

// ---------------------------------------------------------------- declarations

// One formal parameter of a declaration text.
struct TvpDeclParam {
    enum DefaultKind { NoDefault, DefaultLiteral, DefaultName };
    QString Name;
    QString TypeName;
    bool ByRef = false;
    DefaultKind Default = NoDefault;
    // DefaultLiteral: number or string token as written (a leading "-" kept, hex as
    // "$"); DefaultName: the name whose value the script holds.
    QString DefaultText;
    bool Optional() const { return Default != NoDefault; }
};

struct TvpDeclaration {
    QString Kind;       // "function", "procedure", ... ("macro" removed)
    QString Name;
    bool IsMacro = false;
    QString ResultType; // empty unless the kind is "function"
    QList<TvpDeclParam> Params;
};

// Parses texts like "function Copy(S: String; Index, Count: Integer): String".
// A parameter list that never reaches ")" raises "Declaração inválida: "
// followed by the text.
TvpDeclaration vpParseDeclarationText(const QString &text, bool extendedCharset = false);
