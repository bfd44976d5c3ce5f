#pragma once
// An RTF text (single bytes) as a tree of nodes that can be searched, edited
// and written back. Nodes do not copy the source: each keeps a position and
// a length into the document's text, or a replacement string of its own.
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TGmlRtf;
class TStream;

// A piece of the document's text, or a value of its own when Set.
struct TGmlStr {
    int Pos = 0;
    int Len = 0;
    QByteArray Data;
    // A replacement given by a setter; an empty one is a value too.
    bool Set = false;
};

class TGmlNode {
public:
    TGmlNode() = default;
    virtual ~TGmlNode();
    TGmlNode(const TGmlNode &) = delete;
    TGmlNode &operator=(const TGmlNode &) = delete;

    virtual QByteArray GetHeader() const;
    virtual QByteArray GetBody() const = 0;
    void SetHeader(const QByteArray &Value);
    void SetBody(const QByteArray &Value);

    // Frees all descendants.
    void DestroyTree() { SubNodes.clear(); }
    bool Empty() const { return SubNodes.empty(); }
    // Sets Parent of all descendants.
    void UpdateParent();
    // Takes the node out of its parent's list. With DestroyItself it is freed
    // (with its tree) and nothing is returned; otherwise the caller owns it.
    std::unique_ptr<TGmlNode> Remove(bool DestroyItself);
    // Position in the parent's list, -1 without parent.
    int SelfSubIndex() const;
    // The children First .. Last (Last -1: to the end); not owned.
    std::vector<TGmlNode *> Select(int First, int Last) const;
    int NodesCount() const { return int(SubNodes.size()); }

    TGmlStr Header, Body;
    TGmlNode *Parent = nullptr;
    std::vector<std::unique_ptr<TGmlNode>> SubNodes;
};

class TGmlRtfNode : public TGmlNode {
public:
    explicit TGmlRtfNode(TGmlRtf *ADoc) : Doc(ADoc) {}
    QByteArray GetHeader() const override;
    QByteArray GetBody() const override;
    virtual void Serialize(QByteArray &Out) const;
    // Children First .. Last (Last -1: to the end).
    void SerializeSubNodes(QByteArray &Out, int First, int Last) const;
    // The child at Index, nullptr outside the range.
    TGmlRtfNode *Node(int Index) const;
    // Depth-first over the children: the first whose header is Hdr.
    TGmlRtfNode *Find(const QByteArray &Hdr) const;
    // Pre-order from this node: every node whose header is Hdr (every node
    // when Hdr is empty), at most MaxCount when MaxCount is 1 or more.
    std::vector<TGmlRtfNode *> FindAll(const QByteArray &Hdr, int MaxCount) const;

    TGmlRtf *Doc;

private:
    void Collect(const QByteArray &Hdr, int MaxCount, std::vector<TGmlRtfNode *> &Found) const;
};

class TGmlRtfGroup : public TGmlRtfNode {
public:
    using TGmlRtfNode::TGmlRtfNode;
    void Serialize(QByteArray &Out) const override;
};

class TGmlRtfText : public TGmlRtfNode {
public:
    using TGmlRtfNode::TGmlRtfNode;
    void Serialize(QByteArray &Out) const override;
};

class TGmlRtfControl : public TGmlRtfNode {
public:
    using TGmlRtfNode::TGmlRtfNode;
    void Serialize(QByteArray &Out) const override;
    bool HasValue() const { return FHasValue; }
    // Raises when the word has no argument.
    qint64 Value() const;
    void SetValue(qint64 AValue);

private:
    qint64 FValue = 0;
    bool FHasValue = false;
};

// A character given as "\'" and two hexadecimal digits.
class TGmlRtfNumber : public TGmlRtfNode {
public:
    using TGmlRtfNode::TGmlRtfNode;
    void Serialize(QByteArray &Out) const override;
    int Value = 0;
};

class TGmlRtfSymbol : public TGmlRtfNode {
public:
    using TGmlRtfNode::TGmlRtfNode;
    void Serialize(QByteArray &Out) const override;
    char Symbol = 0;
};

// One entry group of the font table.
class TGmlRtfFont : public TGmlRtfGroup {
public:
    using TGmlRtfGroup::TGmlRtfGroup;
    int Index() const;
    int Charset() const;
    QByteArray Name() const;
};

struct TGmlRtfColor {
    TGmlRtfControl *R = nullptr, *G = nullptr, *B = nullptr;
    QByteArray Serialize() const;
};

class TGmlRtf {
public:
    explicit TGmlRtf(const QByteArray &Text);
    ~TGmlRtf();
    TGmlRtf(const TGmlRtf &) = delete;
    TGmlRtf &operator=(const TGmlRtf &) = delete;

    TGmlRtfNode *Root() const { return FRoot.get(); }
    const QByteArray &Text() const { return FText; }
    TGmlRtfFont *Font(int i) const;
    int FontsCount() const { return int(FFonts.size()); }
    const TGmlRtfColor *Color(int i) const;
    int ColorsCount() const { return int(FColors.size()); }
    void Serialize(QByteArray &Out) const { FRoot->Serialize(Out); }
    void Serialize(TStream *Stream) const;
    char Char(int Pos) const;
    QByteArray Copy(const TGmlStr &Str) const;

    // Deeper nesting is refused rather than walked recursively.
    static constexpr int kMaxDepth = 256;

private:
    class Parser;
    void BuildFonts();
    void BuildColors();

    QByteArray FText;
    std::unique_ptr<TGmlRtfNode> FRoot;
    std::vector<TGmlRtfFont *> FFonts;
    std::vector<TGmlRtfColor> FColors;
};
