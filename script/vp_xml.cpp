/*
 * Reads, holds and writes the engine's small XML trees. TvpXMLItem elements own their children and
 * keep all attributes as one raw string, which Prop and SetProp search and edit, escaping values
 * with vpStrToXML and vpXMLToStr. TvpXMLDocument owns the root: loading clears it, then
 * TvpXMLReader checks the header and builds the tree from the stream through a fixed buffer.
 * Saving runs TvpXMLWriter over the tree, header first, and flushes at the end. Deep trees are
 * freed, copied, read and written with explicit work lists rather than recursion.
 */
#include "script/vp_xml.h"

#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

QUIRAMOR_IMPLEMENT_CLASS(TvpXMLItem)
QUIRAMOR_IMPLEMENT_CLASS(TvpXMLDocument)

namespace {

// One size serves three uses: the chunk the reader fills from the stream, the room reserved for
// one tag, and the size above which the writer flushes.
constexpr int kBufferSize = 4096;
// The same nesting the report engine's XML reader accepts: grammars and
// intermediate programs stay far below it, and a deeper document is refused
// as malformed rather than built into a tree nobody else can read.
constexpr int kMaxDepth = 1000;

// Where `name="` starts in text: at its start or after a blank, name without
// regard to case. -1 when absent.
int FindAttribute(const QString &text, const QString &name)
{
    const int nameLen = int(name.size());
    // last is the final start that leaves room for the name, "=" and the quote; with text `id="3"`
    // and name "id", last is 6-2-2=2.
    const int last = int(text.size()) - nameLen - 2;
    for (int p = 0; p <= last; ++p) {
        // A match must begin the text or follow a blank, so name "id" is not found inside
        // `xid="1"`.
        if (p > 0 && text.at(p - 1) != QLatin1Char(' '))
            continue;
        if (text.at(p + nameLen) != QLatin1Char('=') || text.at(p + nameLen + 1) != QLatin1Char('"'))
            continue;
        bool same = true;
        for (int i = 0; i < nameLen && same; ++i) {
            const QChar a = text.at(p + i), b = name.at(i);
            // Characters are also compared upper-cased, so "ID" finds `id="3"`; the first match in
            // the text wins.
            same = a == b || a.toUpper() == b.toUpper();
        }
        if (same)
            return p;
    }
    return -1;
}

[[noreturn]] void RaiseInvalidInteger(const QString &text)
{
    // Raised by vpXMLToStr for a numeric reference whose digits are empty, not decimal, or above
    // the largest code point.
    throw EConvertError(InvalidIntegerText(text));
}

} // namespace

// ---------------------------------------------------------------- escaping

QString vpStrToXML(const QString &s)
{
    QString result;
    result.reserve(s.size() + 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        // Line feed, carriage return, double quote and the angle brackets become decimal
        // references, e.g. "<" is written "&#60;"; every other character is copied as it is.
        case 10: case 13: case 34: case 60: case 62:
        // "&" is written as a reference too, so that a value holding "&#65;"
        // or "&quot;" reads back as written.
        case 38:
            result += QLatin1String("&#") + QString::number(c.unicode()) + QLatin1Char(';');
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString vpXMLToStr(const QString &s)
{
    QString result = s;
    int i = 0;
    // The scan stops one short of the end, so a lone "&" as the last character cannot start a
    // reference and stays.
    while (i < int(result.size()) - 1) {
        if (result.at(i) != QLatin1Char('&')) {
            ++i;
            continue;
        }
        // A numeric reference needs at least four characters from "&", as in "&#9;", so the
        // terminator is searched from the first digit on.
        if (int(result.size()) - i > 3 && result.at(i + 1) == QLatin1Char('#')) {
            const int semi = int(result.indexOf(QLatin1Char(';'), i + 3));
            if (semi < 0) { // no terminator: leave the rest as it is
                ++i;
                continue;
            }
            const QString digits = result.mid(i + 2, semi - i - 2);
            bool ok = !digits.isEmpty();
            for (const QChar d : digits)
                ok = ok && d >= QLatin1Char('0') && d <= QLatin1Char('9');
            const uint code = ok ? digits.toUInt(&ok) : 0;
            // Empty digits, anything but 0-9 (hexadecimal "&#x41;" included), or a value above
            // 0x10FFFF throws EConvertError instead of staying as text.
            if (!ok || code > 0x10FFFF)
                RaiseInvalidInteger(digits);
            const char32_t ucs = code;
            const QString ch = QString::fromUcs4(&ucs, 1);
            result.replace(i, semi - i + 1, ch);
            // The scan resumes after the decoded character, so "&#38;#65;" becomes "&#65;" and not
            // "A", undoing exactly one vpStrToXML.
            i += int(ch.size());
        } else if (result.mid(i, 6) == QLatin1String("&quot;")) {
            result.replace(i, 6, QLatin1Char('"'));
            ++i;
        } else {
            ++i;
        }
    }
    return result;
}

// ---------------------------------------------------------------- item

TvpXMLItem::~TvpXMLItem()
{
    // Children go first; then the item leaves its parent's list, so the parent keeps no pointer to
    // freed memory.
    Clear();
    DetachFromParent();
}

void TvpXMLItem::DetachFromParent()
{
    if (m_parent) {
        m_parent->m_items.removeOne(this);
        m_parent = nullptr;
    }
}

void TvpXMLItem::Clear()
{
    // Descendants are taken apart before they are freed, so that a deep
    // document does not recurse once per level.
    std::vector<TvpXMLItem *> pending(m_items.cbegin(), m_items.cend());
    m_items.clear();
    while (!pending.empty()) {
        TvpXMLItem *item = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), item->m_items.cbegin(), item->m_items.cend());
        item->m_items.clear();
        // Each item is unlinked and emptied before delete, so its destructor neither edits a
        // parent's list nor walks its children a second time.
        item->m_parent = nullptr;
        delete item;
    }
}

TvpXMLItem *TvpXMLItem::Add()
{
    // The new child is owned by this item and freed by Clear or the destructor.
    auto *item = new TvpXMLItem;
    item->m_parent = this;
    m_items.append(item);
    return item;
}

void TvpXMLItem::AddItem(TvpXMLItem *item)
{
    // Appending before removing from the old parent means an item already listed here moves to the
    // end, since removeOne drops its earlier entry.
    m_items.append(item);
    if (item->m_parent)
        item->m_parent->m_items.removeOne(item); // first occurrence
    item->m_parent = this;
}

void TvpXMLItem::InsertItem(int index, TvpXMLItem *item)
{
    AddItem(item);
    // AddItem leaves the item last, and from there it moves to index; the index counts the list
    // after the item has left its old place.
    m_items.move(m_items.size() - 1, index);
}

int TvpXMLItem::Find(const QString &name) const
{
    // Names compare without regard to case, and the first match is returned.
    for (int i = 0; i < int(m_items.size()); ++i)
        if (QString::compare(m_items.at(i)->Name, name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TvpXMLItem *TvpXMLItem::FindItem(const QString &name)
{
    const int i = Find(name);
    if (i >= 0)
        return m_items.at(i);
    TvpXMLItem *item = Add();
    item->Name = name;
    return item;
}

int TvpXMLItem::IndexOf(const TvpXMLItem *item) const
{
    // QList::indexOf takes the element type, a non-const pointer; the list is only read.
    return int(m_items.indexOf(const_cast<TvpXMLItem *>(item)));
}

TvpXMLItem *TvpXMLItem::Root()
{
    TvpXMLItem *item = this;
    // Follows parent links upward, so an item given a parent with SetParent reaches that parent
    // even though the parent does not list it.
    while (item->m_parent)
        item = item->m_parent;
    return item;
}

TvpXMLItem *TvpXMLItem::Items(int index) const
{
    // An index out of range throws EListError instead of reading past the list.
    if (index < 0 || index >= int(m_items.size()))
        throw EListError(ListIndexErrorText(index));
    return m_items.at(index);
}

QString TvpXMLItem::Prop(const QString &name) const
{
    const int p = FindAttribute(Text, name);
    if (p < 0)
        return QString();
    // The value starts after the name, "=" and the opening quote, and ends at the next quote, or
    // at the end of Text if unclosed; e.g. in `id="3" t="a&#34;b"`, "t" gives a"b.
    const int start = p + int(name.size()) + 2;
    int end = int(Text.indexOf(QLatin1Char('"'), start));
    if (end < 0)
        end = int(Text.size());
    return vpXMLToStr(Text.mid(start, end - start));
}

bool TvpXMLItem::PropExists(const QString &name) const
{
    return FindAttribute(Text, name) >= 0;
}

void TvpXMLItem::SetProp(const QString &name, const QString &value)
{
    int at = FindAttribute(Text, name);
    if (at >= 0) {
        const int start = at + int(name.size()) + 2;
        int end = int(Text.indexOf(QLatin1Char('"'), start));
        end = end < 0 ? int(Text.size()) : end + 1;
        // An existing attribute is cut from its name through its closing quote, and the new one
        // goes into the same place, so attribute order is kept.
        Text.remove(at, end - at);
    } else {
        // A new attribute is appended: with Text `a="1"`, SetProp("b", "x") gives `a="1" b="x"`.
        at = int(Text.size());
    }
    QString attr = name + QLatin1String("=\"") + vpStrToXML(value) + QLatin1Char('"');
    // No character before the insertion point is no blank either: a first
    // attribute stands after one, as a writer puts it after the name.
    if (at == 0 || Text.at(at - 1) != QLatin1Char(' '))
        attr.prepend(QLatin1Char(' '));
    Text.insert(at, attr);
}

void TvpXMLItem::SetParent(TvpXMLItem *parent)
{
    // The new parent's list is untouched, so that parent's Clear and destructor never free this
    // item.
    DetachFromParent();
    m_parent = parent;
}

void TvpXMLItem::Assign(const TvpXMLItem *item)
{
    // A null item leaves this item with no children but its own Name, Text and Data; otherwise
    // Data is copied as a pointer, sharing what it points to.
    Clear();
    if (!item)
        return;
    // Copied with a work list of (source, copy) pairs: no recursion per level.
    std::vector<std::pair<const TvpXMLItem *, TvpXMLItem *>> pending{{item, this}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->Name = from->Name;
        to->Text = from->Text;
        to->Data = from->Data;
        const qsizetype first = qsizetype(pending.size());
        for (const TvpXMLItem *child : from->m_items)
            pending.emplace_back(child, to->Add());
        // Children are taken from the back: keep them in document order.
        std::reverse(pending.begin() + first, pending.end());
    }
}

// ---------------------------------------------------------------- reader

TvpXMLReader::TvpXMLReader(QIODevice &stream)
    : m_buffer(kBufferSize, '\0'), m_position(stream.pos()), m_size(stream.size()), m_stream(stream)
{
    // Reading starts where the stream stands, not at its start; m_position counts bytes consumed,
    // not bytes buffered.
    m_tag.reserve(kBufferSize);
}

TvpXMLReader::~TvpXMLReader()
{
    // The device may have been read up to a buffer ahead; seeking back to m_position hands the
    // unconsumed bytes back to the stream.
    m_stream.seek(m_position);
}

void TvpXMLReader::SetPosition(qint64 value)
{
    m_position = value;
    m_stream.seek(value);
    // Dropping the buffer makes the next ReadByte refill from the new place.
    m_bufPos = m_bufEnd = 0;
}

void TvpXMLReader::RaiseException()
{
    throw Exception(QStringLiteral("Invalid file format"));
}

bool TvpXMLReader::ReadByte(char &c)
{
    if (m_bufPos >= m_bufEnd) {
        // The end is the size taken at construction, so bytes a stream gains later are not read.
        if (m_position >= m_size)
            return false;
        const qint64 got = m_stream.read(m_buffer.data(), kBufferSize);
        if (got <= 0)
            return false;
        m_bufPos = 0;
        m_bufEnd = int(got);
    }
    c = m_buffer.at(m_bufPos++);
    ++m_position;
    return true;
}

void TvpXMLReader::ReadItem(QString &name, QString &text)
{
    name.clear();
    text.clear();
    char c = 0;
    for (;;) {
        do { // skip what stands between tags
            // At the end of the stream name and text are left empty, which the callers take as the
            // end of the document.
            if (!ReadByte(c))
                return;
        } while (c != '<');

        QByteArray &tag = m_tag; // one buffer for every tag; it keeps its room
        tag.resize(0);
        bool comment = false;
        for (;;) {
            if (!ReadByte(c))
                RaiseException();
            if (c == '>')
                break;
            if (c == '<')
                RaiseException();
            tag.append(c);
            // A tag beginning "!--" is a comment and is skipped up to "-->", whatever it holds,
            // "<" included.
            if (tag.size() == 3 && tag == "!--") {
                comment = true;
                break;
            }
        }
        if (comment) {
            int dashes = 0;
            for (;;) {
                if (!ReadByte(c))
                    RaiseException();
                if (dashes == 2 && c == '>')
                    break;
                dashes = (c == '-' && dashes < 2) ? dashes + 1 : 0;
            }
            continue;
        }

        // One trailing blank is dropped and the name ends at the first blank: `<item id="3" >`
        // gives name "item" and text `id="3"`. A closing tag keeps its slash in the name, as
        // "/item".
        if (tag.endsWith(' '))
            tag.chop(1);
        const int blank = int(tag.indexOf(' '));
        if (blank < 0) {
            name = QString::fromUtf8(tag);
        } else {
            name = QString::fromUtf8(tag.left(blank));
            text = QString::fromUtf8(tag.mid(blank + 1));
        }
        return;
    }
}

void TvpXMLReader::ReadHeader()
{
    QString name, text;
    ReadItem(name, text);
    // The header is the first tag: `<?xml version="1.0"?>` gives the name "?xml". Comments before
    // it are skipped; any other tag fails.
    if (!name.startsWith(QLatin1String("?xml")))
        RaiseException();
}

void TvpXMLReader::ReadRootItem(TvpXMLItem *item)
{
    QString name, text;
    ReadItem(name, text);
    // A self-closed root has no children: "/" ends the name in `<a/>`, or ends the text in `<a
    // b="1"/>` and `<a />`.
    if (name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
        item->Name = name;
        item->Text = text;
        return;
    }
    if (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
        item->Name = name;
        item->Text = text;
        return;
    }
    item->Name = name;
    item->Text = text;
    // A stream holding nothing after the header leaves an unnamed root with no children.
    if (name.isEmpty())
        return;

    // Children are read with an explicit stack, so a deep document cannot
    // exhaust the call stack.
    QList<TvpXMLItem *> open{item};
    while (!open.isEmpty()) {
        ReadItem(name, text);
        if (name.isEmpty())
            return; // the end of the stream closes every open element
        if (name.startsWith(QLatin1Char('/'))) {
            // A closing tag must match the innermost open element, case aside; any text it carries
            // is ignored.
            if (QString::compare(name.mid(1), open.last()->Name, Qt::CaseInsensitive) != 0)
                RaiseException();
            open.removeLast();
            continue;
        }
        // open counts the root, so with kMaxDepth at 1000 a new element is refused once 1001
        // elements are open.
        if (open.size() > kMaxDepth)
            RaiseException();
        TvpXMLItem *child = open.last()->Add();
        bool leaf = false;
        if (name.endsWith(QLatin1Char('/'))) {
            name.chop(1);
            leaf = true;
        } else if (text.endsWith(QLatin1Char('/'))) {
            text.chop(1);
            leaf = true;
        }
        child->Name = name;
        child->Text = text;
        // Only elements that can have children are pushed; a self-closed one is already complete.
        if (!leaf)
            open.append(child);
    }
}

// ---------------------------------------------------------------- writer

void TvpXMLWriter::WriteLine(const QByteArray &line, int level)
{
    // Without AutoIndent the whole document is one unbroken line; with it, each tag gets two
    // blanks per level and a CRLF.
    if (AutoIndent)
        m_buffer.append(QByteArray(level * 2, ' '));
    m_buffer.append(line);
    if (AutoIndent)
        m_buffer.append("\r\n");
    // Writes happen in batches larger than kBufferSize, so Flush is still needed after the last
    // line.
    if (m_buffer.size() > kBufferSize)
        Flush();
}

void TvpXMLWriter::Flush()
{
    if (!m_buffer.isEmpty()) {
        m_stream.write(m_buffer);
        m_buffer.clear();
    }
}

void TvpXMLWriter::WriteHeader()
{
    WriteLine(QByteArrayLiteral("<?xml version=\"1.0\"?>"), 0);
}

QByteArray TvpXMLWriter::StartTag(const TvpXMLItem *item)
{
    QByteArray tag = '<' + item->Name.toUtf8();
    if (!item->Text.isEmpty()) {
        if (!item->Text.startsWith(QLatin1Char(' ')))
            tag += ' ';
        tag += item->Text.toUtf8();
    }
    // An item without children is written self-closed, so Name "rule" with Text `id="3"` gives
    // `<rule id="3"/>`, which ReadRootItem reads back as a leaf.
    tag += item->Count() == 0 ? "/>" : ">";
    return tag;
}

void TvpXMLWriter::WriteRootItem(const TvpXMLItem *rootItem)
{
    // Written with a stack of open elements and the next child of each, so
    // that a tree built deeper than any document read is still written.
    struct Open {
        const TvpXMLItem *Item;
        int Next;
    };
    std::vector<Open> open;
    WriteLine(StartTag(rootItem), 0);
    if (rootItem->Count() > 0)
        open.push_back({rootItem, 0});
    while (!open.empty()) {
        Open &top = open.back();
        // A child's start tag is indented by the stack depth and its end tag by one less, so each
        // end tag lines up with its start tag and the root's children sit at level 1.
        const int level = int(open.size());
        if (top.Next >= top.Item->Count()) {
            WriteLine("</" + top.Item->Name.toUtf8() + '>', level - 1);
            open.pop_back();
            continue;
        }
        const TvpXMLItem *child = top.Item->Items(top.Next++);
        WriteLine(StartTag(child), level);
        if (child->Count() > 0)
            open.push_back({child, 0}); // top is not used after this
    }
}

// ---------------------------------------------------------------- document

TvpXMLDocument::TvpXMLDocument() : m_root(new TvpXMLItem) {}

TvpXMLDocument::~TvpXMLDocument()
{
    // The root is owned here, and deleting it frees the whole tree.
    delete m_root;
}

void TvpXMLDocument::LoadFromStream(QIODevice &stream)
{
    // If reading throws, the root keeps whatever was added before the failure.
    Clear();
    TvpXMLReader reader(stream);
    reader.ReadHeader();
    reader.ReadRootItem(m_root);
}

void TvpXMLDocument::SaveToStream(QIODevice &stream) const
{
    TvpXMLWriter writer(stream);
    writer.AutoIndent = AutoIndent;
    writer.WriteHeader();
    writer.WriteRootItem(m_root);
    writer.Flush();
}

void TvpXMLDocument::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(OpenFileErrorText(fileName, file.errorString()));
    LoadFromStream(file);
}

void TvpXMLDocument::SaveToFile(const QString &fileName) const
{
    QFile file(fileName);
    // Truncate leaves no tail of a longer old file behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(CreateFileErrorText(fileName, file.errorString()));
    SaveToStream(file);
}

void TvpXMLDocument::LoadFromBytes(const QByteArray &bytes)
{
    // QBuffer takes a non-const array, so the bytes are copied first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

QByteArray TvpXMLDocument::SaveToBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer);
    return bytes;
}
