/*
 * Parses RTF bytes into a tree of nodes and writes the tree back as RTF. The node kinds are
 * groups, control words, control symbols, hex characters and text runs. Nodes mostly store
 * positions into the document's text rather than copies, and TGmlRtf::Copy resolves them on
 * demand. A stack-based parser fills the root first, and only then are parent links set. After
 * that, the font and colour tables are lifted out of the tree. Serialization walks the tree and
 * adds the separators RTF needs between words and text.
 */
#include "report/export/lvxGmlRtf.h"
#include "platform/core/Streams.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include <new>

namespace {

// 32 letters per word and 10 digits per value. Ten digits stay below 9,999,999,999, so the parsed
// number fits qint64.
constexpr int kMaxLetters = 32;
constexpr int kMaxDigits = 10;

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for any non-hex byte, which HexChar uses to reject a malformed escape.
int HexDigit(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[noreturn]] void Fail(const QString &Message)
{
    throw Exception(Message);
}

} // namespace

// ----- generic nodes

TGmlNode::~TGmlNode() = default;

// The base node returns only explicitly stored data; RTF nodes override this to read their range
// from the document text.
QByteArray TGmlNode::GetHeader() const
{
    return Header.Data;
}

// Marking the string as set makes Copy return this data instead of the text range.
void TGmlNode::SetHeader(const QByteArray &Value)
{
    Header.Data = Value;
    Header.Set = true;
}

void TGmlNode::SetBody(const QByteArray &Value)
{
    Body.Data = Value;
    Body.Set = true;
}

// Recurses through the whole subtree. It is needed after subtrees are moved between owners,
// because moving a unique_ptr leaves Parent unchanged.
void TGmlNode::UpdateParent()
{
    for (auto &n : SubNodes) {
        n->Parent = this;
        n->UpdateParent();
    }
}

// Gives -1 for a node without a parent. It throws when the parent does not list the node, meaning
// the tree's links are inconsistent.
int TGmlNode::SelfSubIndex() const
{
    if (!Parent)
        return -1;
    for (size_t i = 0; i < Parent->SubNodes.size(); ++i)
        if (Parent->SubNodes[i].get() == this)
            return int(i);
    Fail(QStringLiteral("RTF node is not contained in the list of parent's subnodes"));
}

// Unlinks the node from its parent and hands ownership to the caller. With DestroyItself the
// returned pointer is dropped, which destroys the node and its subtree. A parentless node is left
// untouched and nullptr is returned.
std::unique_ptr<TGmlNode> TGmlNode::Remove(bool DestroyItself)
{
    const int i = SelfSubIndex();
    if (i < 0)
        return nullptr;
    TGmlNode *parent = Parent;
    std::unique_ptr<TGmlNode> self = std::move(parent->SubNodes[size_t(i)]);
    parent->SubNodes.erase(parent->SubNodes.begin() + i);
    self->Parent = nullptr;
    if (DestroyItself)
        return nullptr; // self goes out of scope with its tree
    return self;
}

std::vector<TGmlNode *> TGmlNode::Select(int First, int Last) const
{
    const int n = NodesCount();
    // -1 stands for the last subnode: with 5 subnodes, Select(2, -1) yields indices 2 to 4. A node
    // with no subnodes always throws here.
    if (Last == -1)
        Last = n - 1;
    if (First < 0 || Last < First || Last >= n)
        Fail(Format(QStringLiteral("Invalid range of subnodes [%d, %d]"), {First, Last}));
    std::vector<TGmlNode *> out;
    for (int i = First; i <= Last; ++i)
        out.push_back(SubNodes[size_t(i)].get());
    return out;
}

// ----- RTF nodes

QByteArray TGmlRtfNode::GetHeader() const
{
    return Doc->Copy(Header);
}

QByteArray TGmlRtfNode::GetBody() const
{
    return Doc->Copy(Body);
}

void TGmlRtfNode::Serialize(QByteArray &Out) const
{
    SerializeSubNodes(Out, 0, -1);
}

void TGmlRtfNode::SerializeSubNodes(QByteArray &Out, int First, int Last) const
{
    const int n = NodesCount();
    // A childless node asked for its whole range writes nothing instead of failing the range
    // check.
    if (n == 0 && First == 0 && Last == -1)
        return;
    if (Last == -1)
        Last = n - 1;
    if (First < 0 || Last < First || Last >= n)
        Fail(Format(QStringLiteral("Invalid range [%d, %d] for serialization"), {First, Last}));
    for (int i = First; i <= Last; ++i) {
        const TGmlRtfNode *node = Node(i);
        // Groups on lines of their own keep long documents readable.
        if (i > First && dynamic_cast<const TGmlRtfGroup *>(node))
            Out += '\n';
        node->Serialize(Out);
        // Without the blank the text would read as part of the word.
        if (dynamic_cast<const TGmlRtfControl *>(node) && dynamic_cast<const TGmlRtfText *>(Node(i + 1)))
            Out += ' ';
    }
}

TGmlRtfNode *TGmlRtfNode::Node(int Index) const
{
    if (Index < 0 || Index >= NodesCount())
        return nullptr;
    return static_cast<TGmlRtfNode *>(SubNodes[size_t(Index)].get());
}

// Searches depth-first in document order and returns the first node whose header matches, or
// nullptr.
TGmlRtfNode *TGmlRtfNode::Find(const QByteArray &Hdr) const
{
    for (int i = 0; i < NodesCount(); ++i) {
        TGmlRtfNode *child = Node(i);
        if (child->GetHeader() == Hdr)
            return child;
        if (TGmlRtfNode *found = child->Find(Hdr))
            return found;
    }
    return nullptr;
}

std::vector<TGmlRtfNode *> TGmlRtfNode::FindAll(const QByteArray &Hdr, int MaxCount) const
{
    std::vector<TGmlRtfNode *> found;
    Collect(Hdr, MaxCount, found);
    return found;
}

void TGmlRtfNode::Collect(const QByteArray &Hdr, int MaxCount, std::vector<TGmlRtfNode *> &Found) const
{
    // A MaxCount below 1 means no limit. The check runs before every push, so the result never
    // grows past MaxCount.
    if (MaxCount >= 1 && int(Found.size()) >= MaxCount)
        return;
    // An empty Hdr collects every node, this one included.
    if (Hdr.isEmpty() || GetHeader() == Hdr)
        Found.push_back(const_cast<TGmlRtfNode *>(this));
    for (int i = 0; i < NodesCount(); ++i)
        Node(i)->Collect(Hdr, MaxCount, Found);
}

void TGmlRtfGroup::Serialize(QByteArray &Out) const
{
    Out += '{';
    SerializeSubNodes(Out, 0, -1);
    Out += '}';
}

void TGmlRtfText::Serialize(QByteArray &Out) const
{
    // Drops CR and LF, which RTF does not treat as text.
    for (const char c : GetBody())
        if (c != '\r' && c != '\n')
            Out += c;
}

qint64 TGmlRtfControl::Value() const
{
    if (!FHasValue)
        Fail(QStringLiteral("RTF control word doesn't have a value"));
    return FValue;
}

void TGmlRtfControl::SetValue(qint64 AValue)
{
    FValue = AValue;
    FHasValue = true;
}

void TGmlRtfControl::Serialize(QByteArray &Out) const
{
    const QByteArray word = GetHeader();
    // The line break before paragraph words goes outside the word, so it does not change its
    // meaning.
    if (word == "par" || word == "pard")
        Out += '\n';
    Out += '\\' + word;
    if (FHasValue)
        Out += QByteArray::number(FValue);
}

void TGmlRtfNumber::Serialize(QByteArray &Out) const
{
    // Writes the byte as two hex digits, padding single digits: 233 gives \'e9, 10 gives \'0a.
    Out += "\\'" + QByteArray::number(Value, 16).rightJustified(2, '0');
}

void TGmlRtfSymbol::Serialize(QByteArray &Out) const
{
    Out += '\\';
    Out += Symbol;
}

namespace {

// The first child of a kind whose header is Word.
const TGmlRtfControl *FirstWord(const TGmlRtfNode *Node, const char *Word)
{
    for (int i = 0; i < Node->NodesCount(); ++i)
        if (auto *c = dynamic_cast<const TGmlRtfControl *>(Node->Node(i)); c && c->GetHeader() == Word)
            return c;
    return nullptr;
}

} // namespace

int TGmlRtfFont::Index() const
{
    const TGmlRtfControl *f = FirstWord(this, "f");
    // -1 when the entry has no \f word carrying a number; Charset falls back to 0 the same way.
    return f && f->HasValue() ? int(f->Value()) : -1;
}

int TGmlRtfFont::Charset() const
{
    const TGmlRtfControl *c = FirstWord(this, "fcharset");
    return c && c->HasValue() ? int(c->Value()) : 0;
}

QByteArray TGmlRtfFont::Name() const
{
    for (int i = 0; i < NodesCount(); ++i)
        if (auto *t = dynamic_cast<const TGmlRtfText *>(Node(i))) {
            QByteArray name = t->GetBody();
            // Font names in the table end with ';', which is not part of the name.
            if (name.endsWith(';'))
                name.chop(1);
            return name;
        }
    return QByteArray();
}

QByteArray TGmlRtfColor::Serialize() const
{
    // Reads all three components; BuildColors only stores triples in which each one is set.
    return "\\red" + QByteArray::number(R->Value()) + "\\green" + QByteArray::number(G->Value()) + "\\blue"
        + QByteArray::number(B->Value());
}

// ----- the parser

// Recursive descent over positions, without recursion: an open group is a
// frame on a stack, so deep nesting costs heap, not call stack.
class TGmlRtf::Parser {
public:
    Parser(TGmlRtf *ADoc, int A, int B) : Doc(ADoc), T(ADoc->FText), Last(B)
    {
        // B is the inclusive last index, but the message shows the range half-open as [A, B + 1).
        // The range must hold at least two bytes.
        if (A < 0 || A >= B || B >= T.size())
            Fail(Format(QStringLiteral("Range for parsing [%d, %d) is out of bounds [%d, %d)"),
                        {A, B + 1, 0, int(T.size())}));
        Pos = A;
    }

    // The order of tries matters. ControlSymbol accepts any non-letter after a backslash, so
    // HexChar must run before it, or \' would become a symbol.
    void ParseInto(TGmlRtfNode *Root)
    {
        struct Frame {
            std::unique_ptr<TGmlRtfGroup> Group;
            int Opener;
        };
        std::vector<Frame> open;
        // Parsed nodes go into the innermost open group, or into Root when no group is open.
        auto container = [&]() -> TGmlRtfNode * { return open.empty() ? Root : open.back().Group.get(); };
        for (;;) {
            if (std::unique_ptr<TGmlRtfNode> n = ControlWord()) {
                container()->SubNodes.push_back(std::move(n));
                continue;
            }
            if (At(Pos) == '{') {
                // The depth cap turns pathological nesting into an exception instead of unbounded
                // memory use.
                if (int(open.size()) >= kMaxDepth)
                    Fail(Format(QStringLiteral("RTF groups are nested deeper than %d levels"), {kMaxDepth}));
                // The opener's position is kept so an unclosed group can roll the position back to
                // it.
                open.push_back({std::make_unique<TGmlRtfGroup>(Doc), Pos});
                ++Pos;
                continue;
            }
            std::unique_ptr<TGmlRtfNode> n = HexChar();
            if (!n)
                n = ControlSymbol();
            if (!n)
                n = TextRun();
            if (n) {
                container()->SubNodes.push_back(std::move(n));
                continue;
            }
            // A closing brace ends a group only if the group has content, so {} falls through to
            // the rollback below.
            if (!open.empty() && At(Pos) == '}' && !open.back().Group->Empty()) {
                ++Pos;
                std::unique_ptr<TGmlRtfGroup> done = std::move(open.back().Group);
                open.pop_back();
                container()->SubNodes.push_back(std::move(done));
                continue;
            }
            // A group that is empty or never closed is no group, and the
            // list around it stops there; that failure reaches every open
            // group, so the document's list ends at the outermost opener.
            if (!open.empty())
                Pos = open.front().Opener;
            return;
        }
    }

private:
    // The byte at P, or 0 past the range (a byte 0 ends reading as well).
    char At(int P) const { return P <= Last ? T[P] : '\0'; }
    // A backslash that introduces a word or symbol, not "\\", "\{" or "\}".
    bool Introducer(int P) const
    {
        const char n = At(P + 1);
        // Escaped backslashes and braces are left for ControlSymbol.
        return At(P) == '\\' && n != '\\' && n != '{' && n != '}';
    }

    // Save and Restore form a backtracking mark, and Commit drops the mark once the match is kept.
    void Save() { Stack.push_back(Pos); }
    void Commit() { Pop(); }
    void Restore() { Pos = Pop(); }
    int Pop()
    {
        if (Stack.empty())
            Fail(QStringLiteral("Parser stack is empty"));
        const int p = Stack.back();
        Stack.pop_back();
        return p;
    }

    std::unique_ptr<TGmlRtfNode> ControlWord()
    {
        if (!Introducer(Pos))
            return nullptr;
        Save();
        ++Pos;
        const int start = Pos;
        // A longer run of letters is cut at 32, and the remaining letters are then read as a text
        // run.
        while (Pos - start < kMaxLetters && IsLetter(At(Pos)))
            ++Pos;
        if (Pos == start) {
            Restore();
            return nullptr;
        }
        auto word = std::make_unique<TGmlRtfControl>(Doc);
        word->Header.Pos = start;
        word->Header.Len = Pos - start;
        const int signPos = Pos;
        const bool negative = At(Pos) == '-';
        if (negative || At(Pos) == '+')
            ++Pos;
        const int digits = Pos;
        qint64 value = 0;
        // Digits beyond the tenth stay unread: "\x12345678901" gets the value 1234567890, and "1"
        // becomes text.
        while (Pos - digits < kMaxDigits && IsDigit(At(Pos)))
            value = value * 10 + (At(Pos++) - '0');
        // A sign without digits is given back: in "\li-" the word li gets no value and "-" is
        // parsed as text.
        if (Pos > digits)
            word->SetValue(negative ? -value : value);
        else
            Pos = signPos;
        // One space is the word's delimiter. It belongs to the word's body, not to the following
        // text.
        if (At(Pos) == ' ')
            ++Pos;
        // Body spans from the backslash to past the delimiter. For "\fs24 " at offset 0, Header is
        // Pos 1 Len 2 and Body is Pos 0 Len 6.
        word->Body.Pos = start - 1;
        word->Body.Len = Pos - start + 1;
        Commit();
        return word;
    }

    std::unique_ptr<TGmlRtfNode> HexChar()
    {
        if (At(Pos) != '\\' || At(Pos + 1) != '\'')
            return nullptr;
        // The low digit is only read when the high one is valid. A malformed escape such as "\'4z"
        // then becomes the symbol \'.
        const int hi = HexDigit(At(Pos + 2)), lo = hi < 0 ? -1 : HexDigit(At(Pos + 3));
        if (lo < 0)
            return nullptr;
        auto n = std::make_unique<TGmlRtfNumber>(Doc);
        n->Value = hi * 16 + lo;
        n->Body.Pos = Pos;
        n->Body.Len = 4;
        Pos += 4;
        return n;
    }

    std::unique_ptr<TGmlRtfNode> ControlSymbol()
    {
        const char c = At(Pos + 1);
        // A backslash at the very end is neither a symbol nor text, so parsing stops there.
        if (At(Pos) != '\\' || c == '\0' || IsLetter(c))
            return nullptr;
        auto n = std::make_unique<TGmlRtfSymbol>(Doc);
        n->Symbol = c;
        n->Body.Pos = Pos;
        n->Body.Len = 2;
        Pos += 2;
        return n;
    }

    std::unique_ptr<TGmlRtfNode> TextRun()
    {
        const int start = Pos;
        for (char c = At(Pos); c != '\0' && c != '\\' && c != '{' && c != '}'; c = At(Pos))
            ++Pos;
        if (Pos == start)
            return nullptr;
        auto n = std::make_unique<TGmlRtfText>(Doc);
        n->Body.Pos = start;
        n->Body.Len = Pos - start;
        return n;
    }

    TGmlRtf *Doc;
    const QByteArray &T;
    int Last;
    int Pos = 0;
    std::vector<int> Stack;
};

// ----- the document

TGmlRtf::TGmlRtf(const QByteArray &Text) : FText(Text), FRoot(std::make_unique<TGmlRtfNode>(this))
{
    // The root's body covers the whole text.
    FRoot->Body.Pos = 0;
    FRoot->Body.Len = int(FText.size());
    Parser(this, 0, int(FText.size()) - 1).ParseInto(FRoot.get());
    // Parent links are set only now, because the parser moves finished groups from stack frames
    // into their containers.
    FRoot->UpdateParent();
    if (!FRoot->Empty()) {
        BuildFonts();
        BuildColors();
    }
}

TGmlRtf::~TGmlRtf() = default;

// The font entries are the group siblings that follow the fonttbl word in its container. Each one
// is replaced in place by a font node, and FFonts keeps raw pointers to nodes the tree still owns.
void TGmlRtf::BuildFonts()
{
    TGmlRtfNode *table = FRoot->Find("fonttbl");
    if (!table || !table->Parent)
        return;
    TGmlNode *parent = table->Parent;
    for (size_t i = size_t(table->SelfSubIndex()) + 1; i < parent->SubNodes.size(); ++i) {
        auto *group = dynamic_cast<TGmlRtfGroup *>(parent->SubNodes[i].get());
        if (!group)
            continue;
        // The entry becomes a font node in place, keeping its children.
        auto font = std::make_unique<TGmlRtfFont>(this);
        font->Header = group->Header;
        font->Body = group->Body;
        font->SubNodes = std::move(group->SubNodes);
        font->Parent = parent;
        font->UpdateParent();
        FFonts.push_back(font.get());
        // Replacing the pointer destroys the old group, now emptied of its children.
        parent->SubNodes[i] = std::move(font);
    }
}

// Reads the control words after colortbl in the same container. Any red, green and blue trio, in
// any order, completes one colour, so "\red255\green0\blue0;" gives one entry. A repeated
// component, a component without a value or a trio left unfinished throws.
void TGmlRtf::BuildColors()
{
    TGmlRtfNode *table = FRoot->Find("colortbl");
    if (!table || !table->Parent)
        return;
    auto *parent = static_cast<TGmlRtfNode *>(table->Parent);
    TGmlRtfColor c;
    for (int i = table->SelfSubIndex() + 1; i < parent->NodesCount(); ++i) {
        auto *word = dynamic_cast<TGmlRtfControl *>(parent->Node(i));
        if (!word)
            continue;
        const QByteArray h = word->GetHeader();
        TGmlRtfControl **slot = h == "red" ? &c.R : h == "green" ? &c.G : h == "blue" ? &c.B : nullptr;
        if (!slot)
            continue;
        if (*slot || !word->HasValue())
            Fail(QStringLiteral("Invalid RTF color table"));
        *slot = word;
        if (c.R && c.G && c.B) {
            FColors.push_back(c);
            c = TGmlRtfColor();
        }
    }
    if (c.R || c.G || c.B)
        Fail(QStringLiteral("Invalid RTF color table"));
}

// Out-of-range indices give nullptr rather than failing.
TGmlRtfFont *TGmlRtf::Font(int i) const
{
    return i >= 0 && i < FontsCount() ? FFonts[size_t(i)] : nullptr;
}

const TGmlRtfColor *TGmlRtf::Color(int i) const
{
    return i >= 0 && i < ColorsCount() ? &FColors[size_t(i)] : nullptr;
}

void TGmlRtf::Serialize(TStream *Stream) const
{
    // Builds the whole output in memory and writes it with a single call.
    QByteArray out;
    Serialize(out);
    Stream->WriteBuffer(out.constData(), out.size());
}

// Unlike Copy, which clamps, this throws on any position outside the text.
char TGmlRtf::Char(int Pos) const
{
    if (Pos < 0 || Pos >= FText.size())
        Fail(Format(QStringLiteral("The specified index %d is out of bounds [%d, %d]"), {Pos, 0, int(FText.size()) - 1}));
    return FText[Pos];
}

// Explicitly set data takes precedence. Otherwise the range is clamped to the text: in 10 bytes,
// Pos 8 Len 5 yields bytes 8 and 9. An allocation failure is rethrown as Exception.
QByteArray TGmlRtf::Copy(const TGmlStr &Str) const
{
    if (Str.Set)
        return Str.Data;
    const int from = qBound(0, Str.Pos, int(FText.size()));
    const int len = qBound(0, Str.Len, int(FText.size()) - from);
    try {
        return FText.mid(from, len);
    } catch (const std::bad_alloc &) {
        Fail(Format(QStringLiteral("Failed to allocate %d bytes"), {len}));
    }
}
