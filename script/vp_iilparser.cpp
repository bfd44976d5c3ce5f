#include "script/vp_iilparser.h"

#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "script/vp_iconst.h"
#include "script/vp_iparser.h"
#include "script/vp_itools.h"
#include "script/vp_xml.h"

#include <QFile>
#include <QHash>

#include <array>
#include <string_view>
#include <unordered_map>

// ---------------------------------------------------------------- grammar

namespace {

// A set of characters: ASCII one by one, the rest of Unicode as one.
struct CharSet {
    quint64 bits[2] = {0, 0};
    bool above = false; // 128 and up

    void Add(ushort c)
    {
        if (c < 128)
            bits[c >> 6] |= quint64(1) << (c & 63);
        else
            above = true;
    }
    void Join(const CharSet &o)
    {
        bits[0] |= o.bits[0];
        bits[1] |= o.bits[1];
        above = above || o.above;
    }
    bool Has(ushort c) const { return c < 128 ? (bits[c >> 6] >> (c & 63)) & 1 : above; }
};

// One grammar element, read once: the interpreter visits these instead of
// the XML elements, so attributes are not parsed again on every visit.
struct GNode {
    enum Kind : unsigned char {
        Sequence, Switch, OptSwitch, Loop, OptLoop, Optional,
        Char, Keyword, Ident, Number, String, LvString, Eol, RuleRef,
    };
    Kind kind = Sequence;
    bool isRule = false;
    bool hasAdd = false;
    bool hasAddText = false;
    bool hasErr = false;
    bool term = false;
    bool noSkip = false;   // "char" with skip="0"
    bool forgive = false;  // loops with skip="1"
    QString text;          // lower case
    QString node;          // lower case
    QString add;
    QString addText;
    QString errText;       // the message the "err" key names
    QString refName;       // lower case
    const GNode *ref = nullptr;
    std::vector<const GNode *> children;
    // The characters the element may begin with, white space skipped, when
    // known. An element that begins otherwise fails with nothing to take
    // back and no error to record, so it need not be tried.
    bool hasLead = false;
    // An optional element that cannot begin here succeeds at once, having
    // read nothing.
    bool leadOptional = false;
    CharSet lead;
    // A bare reference to a rule (no node, add, error or children of its
    // own): matching it is matching the rule.
    bool plainRef = false;
    // A sequence with no node, add or error of its own: matching it is
    // matching its children in turn.
    bool plainSequence = false;
};

const QHash<QString, GNode::Kind> &KindNames()
{
    static const QHash<QString, GNode::Kind> names = {
        {QStringLiteral("sequence"), GNode::Sequence},
        {QStringLiteral("switch"), GNode::Switch},
        {QStringLiteral("optionalswitch"), GNode::OptSwitch},
        {QStringLiteral("loop"), GNode::Loop},
        {QStringLiteral("optionalloop"), GNode::OptLoop},
        {QStringLiteral("optional"), GNode::Optional},
        {QStringLiteral("char"), GNode::Char},
        {QStringLiteral("keyword"), GNode::Keyword},
        {QStringLiteral("ident"), GNode::Ident},
        {QStringLiteral("number"), GNode::Number},
        {QStringLiteral("string"), GNode::String},
        {QStringLiteral("lvstring"), GNode::LvString},
        {QStringLiteral("eol"), GNode::Eol},
    };
    return names;
}

// Deep nesting in a script fails its compilation instead of overflowing the
// stack: the matcher may use this much stack below where compilation began.
constexpr quintptr kStackBudget = 2 * 1024 * 1024;
struct DepthExceeded {};

// The frame address, not a local's: under the sanitizers a local may live
// on a heap-allocated fake stack.
quintptr StackAddress()
{
    return reinterpret_cast<quintptr>(__builtin_frame_address(0));
}

} // namespace

class TvpGrammar {
public:
    TvpXMLDocument Doc;
    QStringList Keywords;
    QList<QPair<QString, QString>> Settings; // lower-case name, text
    const GNode *Program = nullptr;
    QString TextEndError; // message for unparsed text after the program; empty: ignored
    TvpParser Scanner;    // defaults, then the grammar's settings and keywords
    bool DeclareVars = true;

    // Short texts compile again and again (every expression evaluation wraps
    // its expression in a small program), so their IL is kept per language.
    struct CachedIL {
        std::shared_ptr<const TvpXMLItem> Root;
        QString ErrorPos;
    };
    static constexpr int kCacheableLength = 2048;
    static constexpr int kCacheEntries = 256;
    mutable QHash<QString, CachedIL> Cache;

    const GNode *Compile(const TvpXMLItem *x, bool isRule, const TvpXMLItem *errors)
    {
        auto n = std::make_unique<GNode>();
        const QString name = x->Name.toLower();
        n->isRule = isRule;
        if (!isRule) {
            n->kind = KindNames().value(name, GNode::RuleRef);
            if (n->kind == GNode::RuleRef)
                n->refName = name;
        }
        n->text = x->Prop(QStringLiteral("text")).toLower();
        n->node = x->Prop(QStringLiteral("node")).toLower();
        n->hasAdd = x->PropExists(QStringLiteral("add"));
        n->add = x->Prop(QStringLiteral("add"));
        n->hasAddText = x->PropExists(QStringLiteral("addtext"));
        n->addText = x->Prop(QStringLiteral("addtext"));
        n->hasErr = x->PropExists(QStringLiteral("err"));
        if (n->hasErr)
            n->errText = ErrorText(errors, x->Prop(QStringLiteral("err")));
        n->term = x->Prop(QStringLiteral("term")) == QLatin1String("1");
        const QString skip = x->Prop(QStringLiteral("skip"));
        n->noSkip = n->kind == GNode::Char && skip == QLatin1String("0");
        n->forgive = skip == QLatin1String("1");
        for (int i = 0; i < x->Count(); ++i)
            n->children.push_back(Compile(x->Items(i), false, errors));
        m_nodes.push_back(std::move(n));
        return m_nodes.back().get();
    }

    // What an element may begin with (see GNode::lead). Nullable: it can
    // succeed without reading anything, so what follows it counts as well.
    struct First {
        bool known = false;
        bool nullable = false;
        CharSet set;
    };

    // The first characters of elements matched one after another.
    First SequenceFirst(const GNode *const *items, size_t count)
    {
        First result{true, true, {}};
        for (size_t i = 0; i < count && result.nullable; ++i) {
            const First f = FirstOf(items[i]);
            if (!f.known)
                return {};
            result.set.Join(f.set);
            result.nullable = f.nullable;
        }
        return result;
    }

    First FirstOf(const GNode *n)
    {
        auto [it, added] = m_first.try_emplace(n);
        if (!added)
            return it->second; // known, or unknown while being worked out
        const First f = WorkOutFirst(n);
        m_first[n] = f;
        return f;
    }

    // What the element's children may begin with: one of them for a switch,
    // the first ones in turn otherwise.
    First BodyFirst(const GNode *n)
    {
        if (n->kind != GNode::Switch && n->kind != GNode::OptSwitch)
            return SequenceFirst(n->children.data(), n->children.size());
        First f{true, false, {}};
        for (const GNode *c : n->children) {
            const First cf = FirstOf(c);
            if (!cf.known)
                return {};
            f.set.Join(cf.set);
            f.nullable = f.nullable || cf.nullable;
        }
        return f;
    }

    First WorkOutFirst(const GNode *n)
    {
        // An element that records an error when it fails must be tried; a
        // rule named "uses" includes units even when it fails.
        if (n->hasErr || (n->isRule && n->node == QLatin1String("uses")))
            return {};
        First f{true, false, {}};
        switch (n->kind) {
        case GNode::Char:
            if (n->noSkip || n->text.size() != 1)
                return {};
            f.set.Add(n->text.at(0).unicode());
            return f;
        case GNode::Keyword: {
            const ushort c = n->text.isEmpty() ? 0 : n->text.at(0).unicode();
            if (c < 'a' || c > 'z')
                return {};
            f.set.Add(c);
            if (!Scanner.CaseSensitive) {
                f.set.Add(c - 32);
                f.set.above = true; // letter case of the rest of Unicode
            }
            return f;
        }
        case GNode::Ident:
            for (ushort c = 0; c < 128; ++c)
                if (Scanner.IsIdentStart(c))
                    f.set.Add(c);
            f.set.above = true;
            return f;
        case GNode::Number:
            for (ushort c = '0'; c <= '9'; ++c)
                f.set.Add(c);
            if (!Scanner.HexSequence.isEmpty())
                f.set.Add(Scanner.HexSequence.at(0).unicode());
            return f;
        case GNode::Eol:
            f.set.Add(10);
            f.set.Add(13);
            return f;
        case GNode::String:
            // A character code after '#' may be an error, but only after it.
            if (!Scanner.StringQuotes.isEmpty())
                f.set.Add(Scanner.StringQuotes.at(0).unicode());
            f.set.Add('#');
            return f;
        case GNode::LvString:
            return {};
        case GNode::Switch:
        case GNode::Sequence:
        case GNode::Loop:
            return BodyFirst(n);
        case GNode::OptSwitch:
        case GNode::Optional:
        case GNode::OptLoop:
            f = BodyFirst(n);
            f.nullable = true;
            return f;
        case GNode::RuleRef: {
            // The rule, then the element's own children.
            if (!n->ref)
                return {};
            std::vector<const GNode *> items{n->ref};
            items.insert(items.end(), n->children.begin(), n->children.end());
            return SequenceFirst(items.data(), items.size());
        }
        }
        return {};
    }

    static QString ErrorText(const TvpXMLItem *errors, const QString &key)
    {
        const int i = errors ? errors->Find(key) : -1;
        return i < 0 ? QString() : errors->Items(i)->Prop(QStringLiteral("text"));
    }

    void Build()
    {
        const TvpXMLItem *root = Doc.Root();
        const TvpXMLItem *errors = nullptr;
        const int parserIndex = root->Find(QStringLiteral("parser"));
        if (parserIndex >= 0) {
            const TvpXMLItem *parser = root->Items(parserIndex);
            for (int i = 0; i < parser->Count(); ++i) {
                const TvpXMLItem *s = parser->Items(i);
                const QString name = s->Name.toLower();
                if (name == QLatin1String("keywords")) {
                    for (int k = 0; k < s->Count(); ++k)
                        Keywords.append(s->Items(k)->Name);
                } else if (name == QLatin1String("errors")) {
                    errors = s;
                } else {
                    Settings.append({name, s->Prop(QStringLiteral("text"))});
                }
            }
        }
        QHash<QString, const GNode *> rules;
        for (int i = 0; i < root->Count(); ++i) {
            const TvpXMLItem *x = root->Items(i);
            const QString name = x->Name.toLower();
            if (name == QLatin1String("parser") || name == QLatin1String("types") || rules.contains(name))
                continue;
            rules.insert(name, Compile(x, true, errors));
        }
        for (const auto &n : m_nodes)
            if (n->kind == GNode::RuleRef)
                n->ref = rules.value(n->refName, nullptr);
        Program = rules.value(QStringLiteral("program"), nullptr);
        for (const auto &s : Settings)
            if (s.first == QLatin1String("textend"))
                TextEndError = ErrorText(errors, s.second);
        PrepareScanner();
        // The scanner's settings say what a word or a number begins with.
        for (const auto &n : m_nodes) {
            First f = FirstOf(n.get());
            const bool optional = n->kind == GNode::Optional || n->kind == GNode::OptLoop || n->kind == GNode::OptSwitch;
            if (optional && f.known) {
                f = BodyFirst(n.get());
                n->leadOptional = true;
            }
            n->hasLead = f.known && !f.nullable;
            n->lead = f.set;
            n->plainRef = n->kind == GNode::RuleRef && n->ref && !n->hasErr && !n->hasAdd && n->node.isEmpty()
                && n->children.empty();
            n->plainSequence = n->kind == GNode::Sequence && !n->hasErr && !n->hasAdd && n->node.isEmpty();
        }
        m_first.clear();
    }

    void PrepareScanner()
    {
        Scanner.Clear();
        for (const QString &k : Keywords)
            Scanner.AddKeyword(k);
        for (const auto &s : Settings) {
            const QString &name = s.first;
            const QString &text = s.second;
            if (name == QLatin1String("identchars"))
                Scanner.ConstructCharset(text);
            else if (name == QLatin1String("commentline1"))
                Scanner.CommentLine1 = text;
            else if (name == QLatin1String("commentline2"))
                Scanner.CommentLine2 = text;
            else if (name == QLatin1String("commentblock1"))
                Scanner.SetCommentBlock1(text);
            else if (name == QLatin1String("commentblock2"))
                Scanner.SetCommentBlock2(text);
            else if (name == QLatin1String("stringquotes"))
                Scanner.StringQuotes = text;
            else if (name == QLatin1String("hexsequence"))
                Scanner.HexSequence = text;
            else if (name == QLatin1String("specstrchar"))
                Scanner.SpecStrChar = text == QLatin1String("1");
            else if (name == QLatin1String("casesensitive"))
                Scanner.CaseSensitive = text == QLatin1String("1");
            else if (name == QLatin1String("skipeol"))
                Scanner.SkipEOL = text != QLatin1String("0");
            else if (name == QLatin1String("skipchar"))
                Scanner.SkipChar = text;
            else if (name == QLatin1String("declarevars"))
                DeclareVars = text != QLatin1String("0");
        }
    }

private:
    std::vector<std::unique_ptr<GNode>> m_nodes;
    std::unordered_map<const GNode *, First> m_first; // while building
};

std::shared_ptr<const TvpGrammar> vpCompileGrammar(const QString &name, const QString &grammar)
{
    Q_UNUSED(name);
    auto g = std::make_shared<TvpGrammar>();
    g->Doc.LoadFromBytes(grammar.toUtf8());
    g->Build();
    return g;
}

// ---------------------------------------------------------------- matching

namespace {

// One line of the IL being made. Its attributes stay values and scanner
// positions until the document is built: most tokens read are taken back
// again, and line and column are worth working out only for those kept.
struct OutLine {
    enum Kind : unsigned char { Open, Close, Leaf, Unit };
    OutLine(Kind k, const QString &n, const QString &v = QString(), int p = 0, int p1 = 0)
        : kind(k), name(n), value(v), pos(p), pos1(p1)
    {
    }
    explicit OutLine(std::unique_ptr<TvpXMLItem> u) : kind(Unit), unit(std::move(u)) {}

    Kind kind;
    QString name;
    // Leaf: its "text"; an open "uses" (pos 0): its "unit". Not escaped.
    QString value;
    int pos = 0;  // "pos"; 0: none
    int pos1 = 0; // "pos1"; 0: none
    std::unique_ptr<TvpXMLItem> unit;
};

// The attribute text of a line, as the XML model keeps it, written in place
// into a text of its final size or a little more: one allocation per line,
// for the lines kept.
class LineAttributes {
public:
    static QString Text(const OutLine &line, const TvpParser &p)
    {
        using namespace std::string_view_literals;
        QString escaped;
        QStringView value;
        if (line.kind == OutLine::Leaf || line.pos == 0) {
            value = line.value;
            if (NeedsEscaping(value)) { // rare: the model's own escaping
                escaped = vpStrToXML(line.value);
                value = escaped;
            }
        }
        QString text(value.size() + kFixedMax, Qt::Uninitialized);
        LineAttributes w(text);
        if (line.kind == OutLine::Leaf) {
            w.Add(u"text=\""sv);
            w.Add(value);
            w.Add(u"\" "sv);
        } else if (line.pos == 0) {
            w.Add(u"unit=\""sv);
            w.Add(value);
            w.Add(u"\""sv);
        }
        if (line.pos > 0)
            w.AddPosition(u"pos=\""sv, p.XYAt(line.pos));
        if (line.pos1 > 0)
            w.AddPosition(u" pos1=\""sv, p.XYAt(line.pos1));
        text.resize(w.m_out - w.m_begin);
        return text;
    }

private:
    // What a line adds to its value at most: "text" or "unit" with its
    // quotes, and two positions of two numbers each.
    static constexpr qsizetype kFixedMax = 8 + 2 * (7 + 11 + 1 + 11 + 1);

    explicit LineAttributes(QString &text)
        : m_begin(reinterpret_cast<char16_t *>(text.data())), m_out(m_begin)
    {
    }
    static bool NeedsEscaping(QStringView value)
    {
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u == 10 || u == 13 || u == 34 || u == 60 || u == 62 || u == 38)
                return true;
        }
        return false;
    }
    void Add(std::u16string_view s)
    {
        std::copy(s.begin(), s.end(), m_out);
        m_out += s.size();
    }
    void Add(QStringView s) { Add(std::u16string_view(s.utf16(), size_t(s.size()))); }
    void AddNumber(int n)
    {
        char16_t digits[12];
        int i = 12;
        unsigned u = n < 0 ? 0u - unsigned(n) : unsigned(n);
        do {
            digits[--i] = char16_t(u'0' + u % 10);
            u /= 10;
        } while (u);
        if (n < 0)
            *m_out++ = u'-';
        Add(std::u16string_view(digits + i, size_t(12 - i)));
    }
    void AddPosition(std::u16string_view opening, QPoint xy)
    {
        Add(opening);
        AddNumber(xy.y());
        *m_out++ = u':';
        AddNumber(xy.x());
        *m_out++ = u'"';
    }

    char16_t *const m_begin;
    char16_t *m_out;
};

// The text of a punctuation character read as a token, made once: an
// operator in every line of a long expression then costs no allocation.
// The scanner reads only ASCII punctuation as a character token.
const QString &PunctuationText(ushort c)
{
    static const std::array<QString, 128> texts = [] {
        std::array<QString, 128> t;
        for (ushort i = 1; i < 128; ++i)
            t[i] = QString(QChar(i));
        return t;
    }();
    Q_ASSERT(c < 128);
    return texts[c];
}

// Line ends are matched on carriage return, as the grammars expect; a bare
// line feed gets one (line and column positions stay the same). The last
// line ends with a line break too, as in a text made of lines.
QString NormalizeLineEnds(const QString &text)
{
    QString out;
    bool changed = false;
    for (int i = 0; i < int(text.size()); ++i) {
        if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r'))) {
            if (!changed) {
                out = text.left(i);
                changed = true;
            }
            out += QLatin1Char('\r');
        }
        if (changed)
            out += text.at(i);
    }
    if (!changed)
        out = text;
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')) && !out.endsWith(QLatin1Char('\r')))
        out += QLatin1String("\r\n");
    return out;
}

QString ReadUnitFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(OpenFileErrorText(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

} // namespace

struct TvpILParser::Matcher {
    TvpILParser &owner;
    TvpParser &p;
    const bool caseSensitive;
    std::vector<OutLine> out;
    QString errorText;
    QString errorPos;
    bool term = false;
    bool usedUnits = false;
    // The first character after the white space at peekFrom (0: none yet).
    int peekFrom = 0;
    ushort peekChar = 0;

    Matcher(TvpILParser &o) : owner(o), p(*o.m_parser), caseSensitive(o.m_parser->CaseSensitive) {}

    void RecordError(const GNode *e, int p0)
    {
        if (!e->hasErr || !errorText.isEmpty())
            return;
        errorText = e->errText;
        p.SetPosition(p0);
        p.SkipSpaces();
        errorPos = p.GetXYPosition();
        term = e->term;
    }

    void CloseNode(const QString &name, bool success, int p0, size_t l0)
    {
        if (name.isEmpty())
            return;
        if (name == QLatin1String("uses")) {
            IncludeUnits(l0);
            return;
        }
        if (!success) {
            TakeBack(l0);
            return;
        }
        const int save = p.Position();
        p.SetPosition(p0);
        p.SkipSpaces();
        const int start = p.Position();
        p.SetPosition(save);
        const int end = name == QLatin1String("expr") ? save : 0;
        out.insert(out.begin() + l0, OutLine(OutLine::Open, name, QString(), start, end));
        out.push_back(OutLine(OutLine::Close, name));
    }

    void IncludeUnits(size_t l0)
    {
        if (out.size() > l0)
            usedUnits = true;
        QStringList names; // last to first
        for (size_t i = out.size(); i > l0; --i) {
            TvpXMLItem line;
            line.Text = LineAttributes::Text(out[i - 1], p);
            const QString quoted = line.Prop(QStringLiteral("text"));
            names.append(quoted.mid(1, quoted.size() - 2));
        }
        TakeBack(l0);
        for (const QString &name : names)
            IncludeUnit(name);
    }

    void IncludeUnit(const QString &name)
    {
        std::unique_ptr<TvpXMLItem> unitIL;
        if (!owner.UsesList.contains(name, Qt::CaseInsensitive)) {
            owner.UsesList.append(name);
            QString text;
            if (owner.OnGetUnit) {
                owner.OnGetUnit(name, text);
            } else {
                QString path;
                for (const QString &folder : owner.IncludePath) {
                    path = folder;
                    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
                        path += QLatin1Char('/');
                    path += name;
                    if (QFile::exists(path))
                        break;
                }
                text = ReadUnitFile(path);
            }
            if (!text.isEmpty()) {
                TvpILParser unit(owner.Program);
                unit.ExtendedCharset = owner.ExtendedCharset;
                unit.IncludePath = owner.IncludePath;
                unit.OnGetUnit = owner.OnGetUnit;
                unit.UnitName = name;
                unit.SelectLanguage(owner.m_langName);
                unit.UsesList = owner.UsesList;
                unit.m_stackBase = owner.m_stackBase;
                if (unit.MakeILScript(text)) {
                    owner.UsesList = unit.UsesList;
                    unitIL = std::make_unique<TvpXMLItem>();
                    unitIL->Assign(unit.ILScript()->Root());
                } else {
                    errorText = unit.ErrorMsg;
                    errorPos = unit.ErrorPos;
                    if (owner.ErrorUnit.isEmpty())
                        owner.ErrorUnit = unit.ErrorUnit.isEmpty() ? name : unit.ErrorUnit;
                }
            }
        }
        out.push_back(OutLine(OutLine::Open, QStringLiteral("uses"), name));
        if (unitIL)
            out.emplace_back(std::move(unitIL));
        out.push_back(OutLine(OutLine::Close, QStringLiteral("uses")));
    }

    // Drops the lines emitted from index l0 on.
    void TakeBack(size_t l0)
    {
        if (out.size() > l0)
            out.erase(out.begin() + qsizetype(l0), out.end());
    }

    // False when the element cannot match here (see GNode::lead).
    bool MayStart(const GNode *e)
    {
        if (!e->hasLead)
            return true;
        const int p0 = p.Position();
        if (p0 != peekFrom) {
            p.SkipSpaces();
            peekChar = p.CurrentChar();
            peekFrom = p0;
            p.SetPosition(p0);
        }
        const bool may = e->lead.Has(peekChar);
        if (!may)
            p.SetPosition(p0); // as a failed match leaves it
        return may;
    }

    bool Try(const GNode *e)
    {
        while (e->plainRef)
            e = e->ref;
        if (!MayStart(e))
            return e->leadOptional;
        if (e->plainSequence)
            return MatchChildren(e);
        return Match(e);
    }

    // A plain sequence, as Match would match it.
    bool MatchChildren(const GNode *e)
    {
        if (owner.NestingTooDeep())
            throw DepthExceeded();
        const int p0 = p.Position();
        for (const GNode *c : e->children) {
            if (!Try(c)) {
                p.SetPosition(p0);
                return false;
            }
        }
        return true;
    }

    static bool IsChar(const QString &text, ushort c)
    {
        return c != 0 && text.size() == 1 && text.at(0).unicode() == c;
    }

    bool TokenMatches(const GNode *e, const QString &token) const
    {
        if (token.isEmpty())
            return false;
        if (e->text.isEmpty())
            return true;
        return caseSensitive ? token == e->text : QString::compare(token, e->text, Qt::CaseInsensitive) == 0;
    }

    bool MatchLoop(const GNode *e, int p0)
    {
        int passes = 0;
        int after = p.Position();
        bool passOk = false;
        for (;;) {
            const int start = p.Position();
            ++passes;
            passOk = true;
            for (const GNode *c : e->children) {
                if (!Try(c)) {
                    passOk = false;
                    break;
                }
            }
            after = p.Position();
            if (!passOk)
                break;
            if (!e->text.isEmpty()) {
                p.SkipSpaces();
                if (!IsChar(e->text, p.GetCharCode())) {
                    p.SetPosition(after);
                    break;
                }
            }
            if (p.Position() == start)
                break;
        }
        bool result = passOk;
        if (passes >= 2) {
            if (e->forgive || term)
                errorText.clear();
            p.SetPosition(after);
            result = true;
        }
        if (!result && e->kind == GNode::OptLoop) {
            p.SetPosition(p0);
            result = true;
        }
        return result;
    }

    // A string token; a character code out of range is an error of the text.
    Q_NEVER_INLINE bool ReadString(int p0, QString &token)
    {
        try {
            token = p.GetString();
            return true;
        } catch (const EConvertError &ex) {
            if (errorText.isEmpty()) {
                errorText = ex.Message();
                p.SetPosition(p0);
                p.SkipSpaces();
                errorPos = p.GetXYPosition();
                term = false;
            }
            p.SetPosition(p0);
            return false;
        }
    }

    // A report string becomes a call of Get with the text as its argument.
    Q_NEVER_INLINE void ReadReportString()
    {
        const QString token = p.GetFRString();
        const int pos = p.Position();
        out.push_back(OutLine(OutLine::Open, QStringLiteral("dsgn"), QString(), pos));
        out.push_back(OutLine(OutLine::Leaf, QStringLiteral("node"), QStringLiteral("Get"), pos));
        out.push_back(OutLine(OutLine::Open, QStringLiteral("expr"), QString(), pos));
        out.push_back(OutLine(OutLine::Leaf, QStringLiteral("string"), QLatin1Char('\'') + token + QLatin1Char('\''), pos));
        out.push_back(OutLine(OutLine::Close, QStringLiteral("expr")));
        out.push_back(OutLine(OutLine::Close, QStringLiteral("dsgn")));
    }

    void EmitAdd(const GNode *e, const QString &token)
    {
        out.push_back(OutLine(OutLine::Leaf, e->add, e->hasAddText ? e->addText : token, p.Position()));
    }

    bool Match(const GNode *e)
    {
        if (owner.NestingTooDeep())
            throw DepthExceeded();

        const int p0 = p.Position();
        const size_t l0 = out.size();
        bool result = false;
        bool isToken = false;
        QString token;

        switch (e->kind) {
        case GNode::Char: {
            // Punctuation only: letter case plays no part, and the text is
            // made only when the line emitted needs it.
            if (!e->noSkip)
                p.SkipSpaces();
            const ushort c = p.GetCharCode();
            result = c != 0 && (e->text.isEmpty() || IsChar(e->text, c));
            if (result && e->hasAdd && !e->hasAddText)
                token = PunctuationText(c);
            break;
        }
        case GNode::Keyword:
            token = p.GetWord();
            isToken = true;
            break;
        case GNode::Ident:
            token = p.GetIdent();
            isToken = true;
            break;
        case GNode::Number:
            token = p.GetNumber();
            isToken = true;
            break;
        case GNode::String:
            if (!ReadString(p0, token))
                return false;
            isToken = true;
            break;
        case GNode::LvString:
            ReadReportString();
            result = true;
            break;
        case GNode::Eol:
            result = p.GetEOL();
            break;
        case GNode::Sequence:
            result = true;
            break;
        case GNode::Switch:
        case GNode::OptSwitch:
            // An alternative that fails takes back what it emitted before it
            // failed (in "expression .. expression | expression" the first
            // one has read an expression when the dots are missing).
            for (const GNode *c : e->children) {
                if (Try(c))
                    return true;
                TakeBack(l0);
            }
            if (e->kind == GNode::OptSwitch)
                return true;
            RecordError(e, p0);
            return false;
        case GNode::Loop:
        case GNode::OptLoop:
            return MatchLoop(e, p0);
        case GNode::Optional:
            for (const GNode *c : e->children) {
                if (!Try(c)) {
                    p.SetPosition(p0);
                    TakeBack(l0);
                    break;
                }
            }
            return true;
        case GNode::RuleRef:
            if (!e->ref)
                throw Exception(vpMsg(TvpMsg::SInvalidLanguage));
            result = Match(e->ref);
            break;
        }

        if (isToken)
            result = TokenMatches(e, token);

        if (result) {
            if (!e->isRule)
                CloseNode(e->node, true, p0, l0);
            if (e->hasAdd)
                EmitAdd(e, token);
            for (const GNode *c : e->children) {
                if (!Try(c)) {
                    result = false;
                    break;
                }
            }
        }
        if (!result) {
            RecordError(e, p0);
            p.SetPosition(p0);
        }
        if (e->isRule)
            CloseNode(e->node, result, p0, l0);
        return result;
    }

    std::unique_ptr<TvpXMLDocument> BuildDocument(const TvpXMLItem *types)
    {
        auto doc = std::make_unique<TvpXMLDocument>();
        TvpXMLItem *root = doc->Root();
        root->Name = QStringLiteral("program");
        std::vector<TvpXMLItem *> open{root};
        for (OutLine &line : out) {
            switch (line.kind) {
            case OutLine::Open: {
                TvpXMLItem *item = open.back()->Add();
                item->Name = line.name;
                item->Text = LineAttributes::Text(line, p);
                open.push_back(item);
                break;
            }
            case OutLine::Close:
                if (open.size() > 1)
                    open.pop_back();
                break;
            case OutLine::Leaf: {
                TvpXMLItem *item = open.back()->Add();
                item->Name = line.name;
                item->Text = LineAttributes::Text(line, p);
                break;
            }
            case OutLine::Unit:
                open.back()->AddItem(line.unit.release());
                break;
            }
        }
        TvpXMLItem *copy = root->Add();
        if (types)
            copy->Assign(types);
        else
            copy->Name = QStringLiteral("types");
        return doc;
    }
};

// ---------------------------------------------------------------- parser

TvpILParser::TvpILParser(TvpScript *program)
    : m_ilScript(std::make_unique<TvpXMLDocument>()), m_parser(std::make_unique<TvpParser>())
{
    Program = program;
}

TvpILParser::~TvpILParser() = default;

TvpILParser::StackMark::StackMark(TvpILParser &Parser) : m_base(Parser.m_stackBase), m_outermost(Parser.m_stackBase == 0)
{
    if (m_outermost)
        m_base = StackAddress();
}

TvpILParser::StackMark::~StackMark()
{
    if (m_outermost)
        m_base = 0;
}

bool TvpILParser::NestingTooDeep() const
{
    if (m_stackBase == 0)
        return false;
    const quintptr here = StackAddress();
    return (here > m_stackBase ? here - m_stackBase : m_stackBase - here) > kStackBudget;
}

TvpXMLItem *TvpILParser::Root() const
{
    return m_grammar ? m_grammar->Doc.Root() : nullptr;
}

void TvpILParser::SelectLanguage(const QString &langName)
{
    m_grammar = vpLanguageCompiledGrammar(langName, &vpCompileGrammar);
    *m_parser = m_grammar->Scanner;
    NeedDeclareVars = m_grammar->DeclareVars;
    m_langName = langName;
}

bool TvpILParser::MakeILScript(const QString &text)
{
    if (!m_grammar)
        throw Exception(QStringLiteral("Nenhuma linguagem de script selecionada"));
    ErrorMsg.clear();
    ErrorPos.clear();

    const QString source = NormalizeLineEnds(text);
    m_parser->SetText(source);
    int start = 1;
    if (source.startsWith(QLatin1Char('#'))) {
        int i = 1;
        while (i < int(source.size()) && (source.at(i) == QLatin1Char(' ') || source.at(i) == QLatin1Char('\t')))
            ++i;
        if (QStringView(source).mid(i, 8).compare(QLatin1String("language"), Qt::CaseInsensitive) == 0) {
            int cr = int(source.indexOf(QLatin1Char('\r'), i + 8));
            if (cr < 0)
                cr = int(source.size());
            const QString name = source.mid(i + 8, cr - i - 8).trimmed();
            SelectLanguage(name);
            m_parser->SetText(source);
            start = cr + 3;
        }
    }
    m_parser->SetPosition(std::min(start, m_parser->Size() + 1));

    const bool cacheable = start == 1 && source.size() <= TvpGrammar::kCacheableLength;
    if (cacheable) {
        const auto hit = m_grammar->Cache.constFind(source);
        if (hit != m_grammar->Cache.cend()) {
            m_ilScript = std::make_unique<TvpXMLDocument>();
            m_ilScript->Root()->Assign(hit->Root.get());
            ErrorPos = hit->ErrorPos;
            return true;
        }
    }

    if (!m_grammar->Program)
        throw Exception(vpMsg(TvpMsg::SInvalidLanguage));

    const StackMark mark(*this);
    Matcher m(*this);
    bool ok = false;
    try {
        ok = m.Match(m_grammar->Program);
    } catch (const DepthExceeded &) {
        m.errorText = QString::fromLatin1(vpNestingTooDeep);
        m.errorPos = m_parser->GetXYPosition();
        ok = false;
    }

    if (m.errorText.isEmpty() && !m_grammar->TextEndError.isEmpty()) {
        // A statement that cannot be read must not end the program quietly
        // (a failed program has left the scanner where it started).
        while (m_parser->GetEOL()) {
        }
        if (m_parser->Position() <= m_parser->Size()) {
            m.errorText = m_grammar->TextEndError;
            m.errorPos = m_parser->GetXYPosition();
        }
    }

    const bool result = ok && m.errorText.isEmpty();
    if (result) {
        const TvpXMLItem *root = m_grammar->Doc.Root();
        const int types = root->Find(QStringLiteral("types"));
        m_ilScript = m.BuildDocument(types < 0 ? nullptr : root->Items(types));
        // A text with units depends on the units' texts too: not kept.
        if (cacheable && !m.usedUnits) {
            if (m_grammar->Cache.size() >= TvpGrammar::kCacheEntries)
                m_grammar->Cache.clear();
            auto copy = std::make_shared<TvpXMLItem>();
            copy->Assign(m_ilScript->Root());
            m_grammar->Cache.insert(source, TvpGrammar::CachedIL{std::move(copy), m.errorPos});
        }
    }
    ErrorPos = m.errorPos;
    ErrorMsg = m.errorText;
    return result;
}
