#pragma once
// The compiler of one script text: the selected language's grammar turns the
// source into the intermediate program (IL, an XML document), from which the
// program builder makes the executable tree.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TvpXMLDocument;
class TvpXMLItem;
class TvpParser;
class TvpGrammar;
class TvpScript;
class TvpCustomVariable;
class TvpWithStmt;
class TvpDesignator;
class TvpILBuilder;

enum TvpEmitOp { emNone, emCreate, emFree };

// Supplies the source text of a used unit (by its name as written).
using TvpGetUnitTextEvent = std::function<void(const QString &unitName, QString &unitText)>;

class TvpILParser {
public:
    explicit TvpILParser(TvpScript *program = nullptr);
    ~TvpILParser();
    TvpILParser(const TvpILParser &) = delete;
    TvpILParser &operator=(const TvpILParser &) = delete;

    // Resets the scanner and loads the grammar registered under the name;
    // raises "Language '%s' not found" or "Invalid file format".
    void SelectLanguage(const QString &langName);
    // Source to IL. False on a syntax error, with ErrorMsg and ErrorPos set
    // (and ErrorUnit when it lies in a used unit); ErrorMsg may stay empty
    // when the grammar failed without a message. A grammar naming an
    // undefined rule and an unreadable unit file raise.
    bool MakeILScript(const QString &text);

    // Program builder: IL to the script's program tree. Defined with the
    // builder (TvpILBuilder), not here.
    bool ParseILScript();
    TvpDesignator *DoDesignator(TvpXMLItem *xi, TvpScript *prog, TvpEmitOp emitOp);

    // The IL of the last successful MakeILScript; SetILCode loads it here.
    TvpXMLDocument *ILScript() const { return m_ilScript.get(); }
    // The grammar document's root ("language"); null before SelectLanguage.
    TvpXMLItem *Root() const;
    TvpParser *Parser() const { return m_parser.get(); }
    const QString &LangName() const { return m_langName; }

    // Compile settings, copied from the script by the caller.
    bool ExtendedCharset = false;
    QStringList IncludePath{QString()};
    TvpGetUnitTextEvent OnGetUnit;

    // Error of the last MakeILScript; the builder keeps the position of the
    // element it builds in ErrorPos.
    QString ErrorMsg;
    QString ErrorPos;
    QString ErrorUnit;

    bool NeedDeclareVars = true;
    TvpScript *Program = nullptr;
    TvpXMLItem *ProgRoot = nullptr;
    QString UnitName;
    QStringList UsesList;
    struct WithEntry {
        TvpCustomVariable *Variable = nullptr;
        TvpWithStmt *Stmt = nullptr;
    };
    std::vector<WithEntry> WithList;

    // Deep nesting fails a compilation instead of overflowing the stack: the
    // recursive steps (matching, building) ask whether they went too far
    // below where the outermost step began. A mark records that place for
    // as long as it lives; marks inside it (units, nested steps) keep it.
    class StackMark {
    public:
        explicit StackMark(TvpILParser &Parser);
        ~StackMark();
        StackMark(const StackMark &) = delete;
        StackMark &operator=(const StackMark &) = delete;

    private:
        quintptr &m_base;
        bool m_outermost;
    };
    bool NestingTooDeep() const;

private:
    friend class TvpILBuilder;
    struct Matcher;

    std::shared_ptr<const TvpGrammar> m_grammar;
    quintptr m_stackBase = 0; // where the outermost compilation started
    std::unique_ptr<TvpXMLDocument> m_ilScript;
    std::unique_ptr<TvpParser> m_parser;
    QString m_langName;
};

// The pieces of a grammar document, prepared once per registered text.
// Defined in the interpreter; exposed for the registry's cache.
std::shared_ptr<const TvpGrammar> vpCompileGrammar(const QString &name, const QString &grammar);
