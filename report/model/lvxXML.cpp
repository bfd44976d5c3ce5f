#include "report/model/lvxXML.h"
#include "platform/core/ErrorTexts.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Files.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include <mutex>
#include <unistd.h>
#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QUIRAMOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIRAMOR_ASAN 1
#endif
#endif
#ifndef QUIRAMOR_ASAN
#define QUIRAMOR_ASAN 0
#endif
#if QUIRAMOR_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const QByteArray kHeader = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>");
const QString kUnloadMarker = QStringLiteral("ld=\"0\"");
constexpr int kBufferSize = 4096;
// Real templates nest a few dozen levels; the readers of elements and
// components recurse once per level.
constexpr int kMaxDepth = 1000;

bool isSpecial(QChar c)
{
    switch (c.unicode()) {
    case 0: case '\n': case '\r': case '"': case '&': case '<': case '>':
        return true;
    default:
        return false;
    }
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// True when the attribute text is in the writer's own form: name="value"
// pairs separated by blanks, nothing quoted with apostrophes, no other white
// space between attributes and none beside an equals sign.
bool isWriterForm(const QString &Text)
{
    const QChar *d = Text.constData();
    const qsizetype n = Text.size();
    bool inValue = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (inValue) {
            inValue = c != u'"';
            continue;
        }
        if (c == u'"')
            inValue = true;
        else if (c == u'\'' || c == u'\t' || c == u'\r' || c == u'\n')
            return false;
        else if (c == u'=' && ((i > 0 && d[i - 1] == u' ') || (i + 1 < n && d[i + 1] == u' ')))
            return false;
    }
    return true;
}

// Attributes are looked up in the raw text by name, an equals sign and a
// double quote; ordinary XML may also quote with apostrophes, separate
// attributes by tabs or line ends and put blanks around the equals sign.
// Such text is rewritten to the writer's form, so that no attribute is
// silently missed; an apostrophe value left open is refused.
void normalizeAttributes(QString &Text)
{
    if (isWriterForm(Text))
        return;
    QString out;
    out.reserve(Text.size() + 16);
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text[i];
        if (c == u'"') {
            const qsizetype close = Text.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            out += QStringView(Text).mid(i, end - i);
            i = end;
        } else if (isBlank(c)) {
            while (i < n && isBlank(Text[i]))
                ++i;
            if (!out.isEmpty() && !out.endsWith(u'=') && i < n && Text[i] != u'=')
                out += u' ';
        } else if (c == u'\'' && out.endsWith(u'=')) {
            const qsizetype close = Text.indexOf(u'\'', i + 1);
            if (close < 0)
                throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
            QString value = Text.mid(i + 1, close - i - 1);
            value.replace(u'"', QStringLiteral("&#34;"));
            value.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
            out += u'"' + value + u'"';
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    Text = out;
}

} // namespace

// ---------------------------------------------------------------- item

namespace {

// A prepared report keeps one element per output object for as long as it
// lives: a 10,000-row report holds over 100,000 of them. They come from large
// blocks the kernel may back with huge pages, so that holding them costs a
// handful of page faults instead of one per 4 KiB; a block goes back to the
// system as soon as none of its elements is alive.
class ItemPool {
public:
    void *allocate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Block *b = m_current;
        if (!b || (!b->free && b->used == kSlots)) {
            b = m_partial ? takePartial() : newBlock();
            m_current = b;
        }
        void *p;
        if (b->free) {
            p = b->free;
            b->free = *static_cast<void **>(p);
        } else {
            p = b->slot(b->used++);
        }
        ++b->live;
        unpoison(p);
        return p;
    }

    void release(void *p)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Block *b = blockOf(p);
        const bool wasFull = !b->free && b->used == kSlots;
        *static_cast<void **>(p) = b->free;
        b->free = p;
        poison(p);
        if (--b->live == 0 && b != m_current) {
            if (!wasFull)
                unlinkPartial(b);
            dropBlock(b);
            return;
        }
        if (wasFull && b != m_current)
            linkPartial(b);
    }

private:
    static constexpr size_t kBlockSize = size_t(2) << 20; // one huge page
    static constexpr size_t kSlotSize = (sizeof(TlvxXMLItem) + alignof(TlvxXMLItem) - 1) & ~(alignof(TlvxXMLItem) - 1);

    struct Block {
        Block *prev = nullptr, *next = nullptr; // in the list of blocks with room
        void *free = nullptr; // released slots, each holding the next one
        size_t used = 0; // slots ever handed out, in order
        size_t live = 0;
        void *slot(size_t i) { return reinterpret_cast<char *>(this) + kHeader + i * kSlotSize; }
    };
    static constexpr size_t kHeader = (sizeof(Block) + kSlotSize - 1) / kSlotSize * kSlotSize;
    static constexpr size_t kSlots = (kBlockSize - kHeader) / kSlotSize;

    static Block *blockOf(void *p) { return reinterpret_cast<Block *>(reinterpret_cast<uintptr_t>(p) & ~(kBlockSize - 1)); }

    // The block is aligned on its size, so that an element finds its block
    // from its own address and the block is one huge page.
    static Block *newBlock()
    {
        void *raw = mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (const uintptr_t end = start + 2 * kBlockSize; end > aligned + kBlockSize)
            munmap(reinterpret_cast<void *>(aligned + kBlockSize), end - aligned - kBlockSize);
#ifdef MADV_HUGEPAGE
        madvise(reinterpret_cast<void *>(aligned), kBlockSize, MADV_HUGEPAGE);
#endif
        auto *b = new (reinterpret_cast<void *>(aligned)) Block;
#if QUIRAMOR_ASAN
        // The leak checker looks for live strings inside the elements too.
        __lsan_register_root_region(b, kBlockSize);
        ASAN_POISON_MEMORY_REGION(b->slot(0), kSlots * kSlotSize);
#endif
        return b;
    }
    static void dropBlock(Block *b)
    {
#if QUIRAMOR_ASAN
        ASAN_UNPOISON_MEMORY_REGION(b, kBlockSize);
        __lsan_unregister_root_region(b, kBlockSize);
#endif
        munmap(b, kBlockSize);
    }

    Block *takePartial()
    {
        Block *b = m_partial;
        unlinkPartial(b);
        // The block left as current goes among those with room, if it has any.
        if (m_current && (m_current->free || m_current->used < kSlots))
            linkPartial(m_current);
        return b;
    }
    void linkPartial(Block *b)
    {
        b->prev = nullptr;
        b->next = m_partial;
        if (m_partial)
            m_partial->prev = b;
        m_partial = b;
    }
    void unlinkPartial(Block *b)
    {
        (b->prev ? b->prev->next : m_partial) = b->next;
        if (b->next)
            b->next->prev = b->prev;
        b->prev = b->next = nullptr;
    }

    // Under the address sanitizer a released element stays unreadable until
    // it is handed out again (all but the link to the next free one).
    static void poison([[maybe_unused]] void *p)
    {
#if QUIRAMOR_ASAN
        ASAN_POISON_MEMORY_REGION(static_cast<char *>(p) + sizeof(void *), kSlotSize - sizeof(void *));
#endif
    }
    static void unpoison([[maybe_unused]] void *p)
    {
#if QUIRAMOR_ASAN
        ASAN_UNPOISON_MEMORY_REGION(p, kSlotSize);
#endif
    }

    std::mutex m_mutex;
    Block *m_current = nullptr;
    Block *m_partial = nullptr;
};

ItemPool &itemPool()
{
    // Never destroyed: elements of static documents may outlive it.
    static ItemPool *pool = new ItemPool;
    return *pool;
}

} // namespace

void *TlvxXMLItem::operator new(size_t size)
{
    if (size != sizeof(TlvxXMLItem))
        return ::operator new(size);
    return itemPool().allocate();
}

void TlvxXMLItem::operator delete(void *p, size_t size) noexcept
{
    if (!p)
        return;
    if (size != sizeof(TlvxXMLItem))
        ::operator delete(p);
    else
        itemPool().release(p);
}

TlvxXMLItem::TlvxXMLItem() = default;

TlvxXMLItem::~TlvxXMLItem()
{
    Clear();
    detach();
    delete m_rare;
}

TlvxXMLItem::Rare &TlvxXMLItem::rare()
{
    if (!m_rare)
        m_rare = new Rare;
    return *m_rare;
}

const QString &TlvxXMLItem::Value() const
{
    static const QString none;
    return m_rare ? m_rare->value : none;
}

namespace {

// Shared by every element of every document (and thread), so that a
// generation is never handed out twice.
std::atomic<quint64> lastGeneration{0};

} // namespace

void TlvxXMLItem::childrenChanged()
{
    if (m_children)
        m_children->generation = lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TlvxXMLItem::appendChild(TlvxXMLItem *item)
{
    const quint32 count = m_children ? m_children->count : 0;
    if (!m_children || count == m_children->capacity) {
        const quint32 capacity = count ? count * 2 : 4;
        void *grown = std::realloc(m_children, sizeof(Children) + capacity * sizeof(TlvxXMLItem *));
        if (!grown)
            throw std::bad_alloc();
        m_children = static_cast<Children *>(grown);
        m_children->count = count;
        m_children->capacity = capacity;
    }
    m_children->items()[m_children->count++] = item;
    childrenChanged();
}

void TlvxXMLItem::removeChild(int index)
{
    TlvxXMLItem **items = m_children->items();
    std::memmove(items + index, items + index + 1, (m_children->count - quint32(index) - 1) * sizeof(TlvxXMLItem *));
    --m_children->count;
    childrenChanged();
}

void TlvxXMLItem::detach()
{
    if (m_parent) {
        // Elements mostly leave from the end: the reader drops its spare
        // last child, pages are cut back from a position to the end.
        TlvxXMLItem **siblings = m_parent->kids();
        for (int i = m_parent->Count() - 1; i >= 0; --i)
            if (siblings[i] == this) {
                m_parent->removeChild(i);
                break;
            }
        m_parent->touch();
        m_parent = nullptr;
    }
}

void TlvxXMLItem::Clear()
{
    // Freed from a work list, not recursively: a deep tree would need one
    // stack frame per level. Each item is cut from its parent and children
    // first, so that its destructor finds nothing left to do.
    if (Count() > 0) {
        std::vector<TlvxXMLItem *> pending(kids(), kids() + Count());
        while (!pending.empty()) {
            TlvxXMLItem *item = pending.back();
            pending.pop_back();
            pending.insert(pending.end(), item->kids(), item->kids() + item->Count());
            std::free(item->m_children);
            item->m_children = nullptr;
            item->m_parent = nullptr;
            delete item;
        }
    }
    std::free(m_children);
    m_children = nullptr;
    touch();
    if (m_rare && m_rare->unloadable)
        m_rare->loaded = false;
}

TlvxXMLItem *TlvxXMLItem::Add()
{
    auto *item = new TlvxXMLItem;
    AddItem(item);
    return item;
}

TlvxXMLItem *TlvxXMLItem::Add(const QString &name)
{
    TlvxXMLItem *item = Add();
    item->m_name = name;
    return item;
}

void TlvxXMLItem::AddItem(TlvxXMLItem *item)
{
    item->detach();
    appendChild(item);
    item->m_parent = this;
    touch();
}

void TlvxXMLItem::InsertItem(int index, TlvxXMLItem *item)
{
    AddItem(item);
    TlvxXMLItem **items = kids();
    const int last = Count() - 1;
    const int to = qBound(0, index, last);
    std::memmove(items + to + 1, items + to, size_t(last - to) * sizeof(TlvxXMLItem *));
    items[to] = item;
    childrenChanged();
}

int TlvxXMLItem::Find(const QString &name) const
{
    TlvxXMLItem **items = kids();
    for (int i = 0; i < Count(); ++i)
        if (items[i]->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TlvxXMLItem *TlvxXMLItem::FindItem(const QString &name)
{
    const int i = Find(name);
    return i >= 0 ? kids()[i] : Add(name);
}

int TlvxXMLItem::IndexOf(const TlvxXMLItem *item) const
{
    // From both ends at once: the elements asked for are mostly the last
    // ones (the outline's current position among thousands of rows).
    TlvxXMLItem **items = kids();
    for (int i = 0, j = Count() - 1; i <= j; ++i, --j) {
        if (items[j] == item)
            return j;
        if (items[i] == item)
            return i;
    }
    return -1;
}

TlvxXMLItem *TlvxXMLItem::Root()
{
    TlvxXMLItem *r = this;
    while (r->m_parent)
        r = r->m_parent;
    return r;
}

TlvxXMLItem *TlvxXMLItem::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(ListIndexErrorText(index));
    return kids()[index];
}

int TlvxXMLItem::findProp(const QString &name) const
{
    // The name must start the text or follow a blank, and be followed by ="
    const int n = name.size();
    int from = 0;
    while (true) {
        const int p = m_text.indexOf(name, from, Qt::CaseInsensitive);
        if (p < 0)
            return -1;
        if ((p == 0 || m_text[p - 1] == QLatin1Char(' ')) && p + n + 1 < m_text.size()
            && m_text[p + n] == QLatin1Char('=') && m_text[p + n + 1] == QLatin1Char('"'))
            return p;
        from = p + 1;
    }
}

QString TlvxXMLItem::Prop(const QString &name) const
{
    const int p = findProp(name);
    if (p < 0)
        return QString();
    const int start = p + name.size() + 2;
    int end = m_text.indexOf(QLatin1Char('"'), start);
    if (end < 0)
        end = m_text.size();
    return lvxXMLUnescape(m_text.mid(start, end - start));
}

bool TlvxXMLItem::PropExists(const QString &name) const
{
    return findProp(name) >= 0;
}

void TlvxXMLItem::SetProp(const QString &name, const QString &value)
{
    const QString attr = name + QStringLiteral("=\"") + lvxXMLEscape(value) + QLatin1Char('"');
    const int p = findProp(name);
    if (p >= 0) {
        int end = m_text.indexOf(QLatin1Char('"'), p + name.size() + 2);
        end = end < 0 ? m_text.size() : end + 1;
        m_text.replace(p, end - p, attr);
    } else {
        if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char(' ')))
            m_text += QLatin1Char(' ');
        m_text += attr;
    }
    touch();
}

void TlvxXMLItem::DeleteProp(const QString &name)
{
    const int p = findProp(name);
    if (p < 0)
        return;
    SetProp(name, QString());
    // name, =, two quotes and the separating blank that follows
    m_text.remove(p, name.size() + 4);
}

// ---------------------------------------------------------------- escapes

namespace {
// The position of the first character from From on that must be escaped,
// or the size. Every memo's text of every row is scanned here, mostly
// without one: eight characters are tested at a time.
qsizetype firstSpecial(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    const char16_t *p = text.utf16();
    const __m128i zero = _mm_setzero_si128();
    const __m128i lf = _mm_set1_epi16(u'\n'), cr = _mm_set1_epi16(u'\r'), quote = _mm_set1_epi16(u'"');
    const __m128i amp = _mm_set1_epi16(u'&'), lt = _mm_set1_epi16(u'<'), gt = _mm_set1_epi16(u'>');
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, zero), _mm_cmpeq_epi16(v, lf));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, quote)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, lt)));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, gt));
        if (_mm_movemask_epi8(hit))
            break;
    }
#endif
    while (i < n && !isSpecial(text[i]))
        ++i;
    return i;
}
} // namespace

namespace {
// A name the writer puts out and the reader takes back unchanged.
bool nameKept(const QString &Name)
{
    if (Name.isEmpty())
        return false;
    for (const QChar c : Name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_' && c != u'-' && c != u'.' && c != u':')
            return false;
    return true;
}

bool textKept(const QString &Text)
{
    if (Text.isEmpty())
        return true;
    for (const QChar c : Text)
        if (c.isSurrogate() || c == u'<' || c == u'>' || c.unicode() == 0)
            return false;
    // The reader drops a trailing blank or slash and takes the unload
    // marker out of an element's text.
    const QChar last = Text.back();
    return last != u' ' && last != u'/' && isWriterForm(Text) && !Text.contains(kUnloadMarker, Qt::CaseInsensitive);
}
} // namespace

namespace {
bool itemKept(const TlvxXMLItem *item, int depth)
{
    // The reader refuses a document nested deeper than this.
    if (depth > kMaxDepth || !nameKept(item->Name()) || !textKept(item->Text()) || !item->Value().isEmpty()
        || item->Unloadable())
        return false;
    for (int i = 0; i < item->Count(); ++i)
        if (!itemKept(item->Items(i), depth + 1))
            return false;
    return true;
}
} // namespace

bool lvxXMLItemKept(const TlvxXMLItem *item)
{
    return itemKept(item, 0);
}

void lvxXMLEscapeTo(QString &out, QStringView text)
{
    const qsizetype n = text.size();
    qsizetype run = 0; // start of the characters that are copied as they are
    for (qsizetype i = firstSpecial(text, 0); i < n; i = firstSpecial(text, i + 1)) {
        const QChar c = text[i];
        out.append(text.mid(run, i - run));
        if (c == QLatin1Char('&') && text.mid(i + 1, 5) == QLatin1String("quot;")) {
            out.append(QLatin1String("&#34;"));
            i += 5;
        } else {
            out.append(QLatin1String("&#"));
            out.append(QString::number(c.unicode()));
            out.append(QLatin1Char(';'));
        }
        run = i + 1;
    }
    out.append(text.mid(run));
}

QString lvxXMLEscape(const QString &text)
{
    const qsizetype n = text.size();
    if (firstSpecial(text, 0) == n)
        return text;
    QString out;
    out.reserve(n + 16);
    lvxXMLEscapeTo(out, text);
    return out;
}

QString lvxXMLUnescape(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    int i = 0;
    // The last character cannot start a reference and is copied as it is.
    while (i < n - 1) {
        const QChar c = text[i];
        if (c != QLatin1Char('&')) {
            out.append(c);
            ++i;
            continue;
        }
        if (n - i - 1 >= 3 && text[i + 1] == QLatin1Char('#')) {
            int semi = text.indexOf(QLatin1Char(';'), i + 3);
            const int end = semi < 0 ? n : semi; // an unterminated reference ends with the text
            const int code = StrToInt(text.mid(i + 2, end - i - 2));
            // A code no character has becomes the replacement character.
            const char32_t ucs = code >= 0 && code <= 0x10FFFF ? static_cast<char32_t>(code) : 0xFFFD;
            out.append(QString::fromUcs4(&ucs, 1));
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i + 1);
        if (rest.startsWith(QLatin1String("quot;"))) {
            out.append(QLatin1Char('"'));
            i += 6;
        } else if (rest.startsWith(QLatin1String("amp;"))) {
            out.append(QLatin1Char('&'));
            i += 5;
        } else if (rest.startsWith(QLatin1String("lt;"))) {
            out.append(QLatin1Char('<'));
            i += 4;
        } else if (rest.startsWith(QLatin1String("gt;"))) {
            out.append(QLatin1Char('>'));
            i += 4;
        } else {
            out.append(c);
            ++i;
        }
    }
    if (i == n - 1)
        out.append(text[i]);
    return out;
}

QString lvxValueToXML(const Variant &value)
{
    switch (value.VarType()) {
    case varSmallint:
    case varInteger:
    case varByte:
        return QString::number(value.RawInt64());
    case varSingle:
    case varDouble:
    case varCurrency:
        return FloatToStr(value.ToDouble());
    case varDate:
        return DateToStr(value.RawDouble());
    case varOleStr:
    case varString:
    case varUString:
        return lvxXMLEscape(value.RawString());
    case varBoolean:
        return value.RawBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

// ---------------------------------------------------------------- reader

TlvxXMLReader::TlvxXMLReader(TStream *stream)
    : m_buffer(kBufferSize, Qt::Uninitialized), m_stream(stream)
{
    m_tag.reserve(kBufferSize);
    m_size = stream->Size();
    m_position = stream->Position();
}

TlvxXMLReader::~TlvxXMLReader()
{
    // Leave the stream just after the last byte consumed.
    m_stream->SetPosition(m_position);
}

void TlvxXMLReader::SetPosition(qint64 value)
{
    m_position = value;
    m_stream->SetPosition(value);
    m_bufPos = m_bufEnd = 0;
}

void TlvxXMLReader::ReadBuffer()
{
    if (m_stream->Position() != m_position)
        m_stream->SetPosition(m_position);
    const qint64 got = m_stream->Read(m_buffer.data(), kBufferSize);
    m_bufPos = 0;
    m_bufEnd = got > 0 ? static_cast<int>(got) : 0;
}

inline bool TlvxXMLReader::nextByte(char &c)
{
    if (m_bufPos >= m_bufEnd) {
        ReadBuffer();
        if (m_bufEnd == 0)
            return false;
    }
    c = m_buffer[m_bufPos++];
    ++m_position;
    return true;
}

bool TlvxXMLReader::readTag(QByteArray &tag)
{
    tag.clear();
    char c;
    while (true) {
        // Everything outside a tag is skipped.
        while (true) {
            if (m_bufPos >= m_bufEnd) {
                ReadBuffer();
                if (m_bufEnd == 0)
                    return false;
            }
            const char *from = m_buffer.constData() + m_bufPos;
            const int avail = m_bufEnd - m_bufPos;
            const auto *lt = static_cast<const char *>(std::memchr(from, '<', size_t(avail)));
            const int taken = lt ? int(lt - from) + 1 : avail;
            m_bufPos += taken;
            m_position += taken;
            if (lt)
                break;
        }
        // The first three bytes tell a comment from a tag.
        while (tag.size() < 3) {
            if (!nextByte(c))
                RaiseException();
            if (c == '>')
                return true;
            if (c == '<')
                RaiseException();
            tag.append(c);
        }
        if (tag != "!--") {
            // The rest of the tag, a buffer's span at a time.
            while (true) {
                if (m_bufPos >= m_bufEnd) {
                    ReadBuffer();
                    if (m_bufEnd == 0)
                        RaiseException();
                }
                const char *from = m_buffer.constData() + m_bufPos;
                const int avail = m_bufEnd - m_bufPos;
                int i = 0;
                while (i < avail && from[i] != '>' && from[i] != '<')
                    ++i;
                tag.append(from, i);
                if (i == avail) {
                    m_bufPos += i;
                    m_position += i;
                    continue;
                }
                m_bufPos += i + 1;
                m_position += i + 1;
                if (from[i] == '<')
                    RaiseException();
                return true;
            }
        }
        int dashes = 0;
        while (nextByte(c)) {
            if (dashes == 2) {
                if (c == '>')
                    break;
                dashes = 0;
            } else {
                dashes = c == '-' ? dashes + 1 : 0;
            }
        }
        tag.clear();
    }
}

void TlvxXMLReader::ReadItem(QString &name, QString &text)
{
    // One tag buffer for the whole read: it starts at 4096 bytes and only
    // grows, so reading a tag allocates nothing but the name and the text.
    QByteArray &tag = m_tag;
    name.clear();
    text.clear();
    if (!readTag(tag))
        return;
    if (tag.endsWith(' '))
        tag.chop(1);
    // The name ends at the first white space of any kind.
    qsizetype blank = 0;
    while (blank < tag.size() && !isBlank(QLatin1Char(tag[blank])))
        ++blank;
    if (blank == tag.size()) {
        name = QString::fromLatin1(tag);
        return;
    }
    name = QString::fromLatin1(tag.constData(), blank);
    const char *attrs = tag.constData() + blank + 1;
    const qsizetype size = tag.size() - blank - 1;
    text = m_oldFormat ? lvxAnsiToUnicode(QByteArray(attrs, size)) : QString::fromUtf8(attrs, size);
    normalizeAttributes(text);
}

void TlvxXMLReader::RaiseException()
{
    throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
}

void TlvxXMLReader::ReadHeader()
{
    QByteArray tag;
    if (!readTag(tag) || !tag.startsWith("?xml"))
        RaiseException();
    const int v = tag.indexOf("version=");
    m_oldFormat = v >= 0 && tag.mid(v + 9, 3) == "1.0" && !tag.contains("standalone=");
}

void TlvxXMLReader::ReadRootItem(TlvxXMLItem *item, bool readChildren)
{
    QString endTag;
    readElement(item, readChildren, endTag, 0);
}

TlvxXMLReader::ReadResult TlvxXMLReader::readElement(TlvxXMLItem *item, bool readChildren, QString &endTag, int depth)
{
    // Elements are read recursively; a document nested deeper than any
    // report is refused before it can exhaust the stack.
    if (depth > kMaxDepth)
        RaiseException();
    const qint64 offset = m_position;
    QString name, text;
    ReadItem(name, text);
    if (name.isEmpty())
        return ReadResult::EndOfData;
    if (name.startsWith(QLatin1Char('/'))) {
        endTag = name;
        return ReadResult::EndTag;
    }
    // An element reloaded from its offset keeps what it already holds.
    const bool reloading = !item->m_name.isEmpty() && !item->Loaded();
    bool selfClosing = false;
    if (name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
        selfClosing = true;
    }
    if (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
        selfClosing = true;
    }
    if (!reloading) {
        item->m_name = name;
        item->m_text = text;
    }
    if (selfClosing)
        return ReadResult::Element;

    while (true) {
        TlvxXMLItem *child = item->Add();
        QString childEnd;
        const ReadResult r = readElement(child, readChildren, childEnd, depth + 1);
        if (r == ReadResult::Element)
            continue;
        delete child;
        if (r == ReadResult::EndTag
            && childEnd.mid(1).compare(item->m_name, Qt::CaseInsensitive) != 0)
            RaiseException();
        break;
    }

    // The unload marker; it must be an attribute of its own, not the tail
    // of a longer attribute name such as Fld="0".
    int p = -1;
    for (int from = 0;;) {
        p = item->m_text.indexOf(kUnloadMarker, from, Qt::CaseInsensitive);
        if (p <= 0 || item->m_text[p - 1] == QLatin1Char(' '))
            break;
        from = p + 1;
    }
    if (p >= 0) {
        QString &t = item->m_text;
        if (p > 0)
            t.remove(p - 1, kUnloadMarker.size() + 1);
        else if (t.size() > kUnloadMarker.size() && t[kUnloadMarker.size()] == QLatin1Char(' '))
            t.remove(0, kUnloadMarker.size() + 1);
        else
            t.remove(0, kUnloadMarker.size());
        if (!readChildren) {
            TlvxXMLItem::Rare &rare = item->rare();
            rare.unloadable = true;
            item->Clear();
            rare.offset = offset;
            rare.loaded = false;
            rare.inTempFile = false;
        }
    }
    return ReadResult::Element;
}

// ---------------------------------------------------------------- writer

TlvxXMLWriter::TlvxXMLWriter(TStream *stream) : m_stream(stream), m_writePos(stream->Position())
{
    m_buffer.reserve(kBufferSize * 2);
}

TlvxXMLWriter::~TlvxXMLWriter() = default;

void TlvxXMLWriter::FlushBuffer()
{
    if (m_buffer.isEmpty())
        return;
    if (m_stream->Position() != m_writePos)
        m_stream->SetPosition(m_writePos);
    m_stream->WriteBuffer(m_buffer);
    m_writePos += m_buffer.size();
    m_buffer.resize(0); // keeps its room for the next lines
}

void TlvxXMLWriter::WriteLn(const QByteArray &text)
{
    m_buffer.append(text);
    endLine();
}

void TlvxXMLWriter::endLine()
{
    if (m_autoIndent)
        m_buffer.append("\r\n", 2);
    if (m_buffer.size() > kBufferSize)
        FlushBuffer();
}

void TlvxXMLWriter::WriteHeader()
{
    WriteLn(kHeader);
}

namespace {

// Appends an ASCII text byte for byte; false, with nothing appended, when
// the text holds anything else (the caller then converts it as a whole).
bool appendAscii(QByteArray &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= p[i];
    if (any >= 0x80)
        return false;
    const qsizetype at = out.size();
    out.resize(at + n);
    char *d = out.data() + at;
    for (qsizetype i = 0; i < n; ++i)
        d[i] = char(p[i]);
    return true;
}

} // namespace

void TlvxXMLWriter::WriteItem(TlvxXMLItem *item, int level)
{
    const bool parked = item->Unloadable() && !item->Loaded();
    if (parked) {
        TStream *from = item->m_rare->inTempFile ? m_tempStream : m_sourceStream;
        if (from) {
            TlvxXMLReader reader(from);
            reader.SetPosition(item->Offset());
            reader.ReadRootItem(item, true);
        }
    }
    // Every element of a saved or parked report passes here: its line is
    // written straight into the buffer, without strings of its own.
    auto appendName = [this, item] {
        if (!appendAscii(m_buffer, item->m_name))
            m_buffer.append(item->m_name.toLatin1());
    };
    if (m_autoIndent)
        m_buffer.append(level * 2, ' ');
    m_buffer.append('<');
    appendName();
    const QString &text = item->m_text;
    if (!text.isEmpty()) {
        if (text[0] != QLatin1Char(' '))
            m_buffer.append(' ');
        if (!appendAscii(m_buffer, text))
            m_buffer.append(text.toUtf8());
    }
    if (item->Unloadable())
        m_buffer.append(" ld=\"0\"");
    const bool hasChildren = item->Count() > 0;
    if (hasChildren) {
        m_buffer.append('>');
    } else if (!item->Value().isEmpty()) {
        m_buffer.append('>').append(item->Value().toUtf8()).append("</");
        appendName();
        m_buffer.append('>');
    } else {
        m_buffer.append("/>");
    }
    endLine();
    if (hasChildren) {
        for (int i = 0; i < item->Count(); ++i)
            WriteItem(item->kids()[i], level + 1);
        if (m_autoIndent)
            m_buffer.append(level * 2, ' ');
        m_buffer.append("</");
        appendName();
        m_buffer.append('>');
        endLine();
    }
    if (parked) {
        item->Clear();
        item->m_rare->loaded = false;
    }
}

void TlvxXMLWriter::WriteRootItem(TlvxXMLItem *rootItem)
{
    WriteItem(rootItem, 0);
    FlushBuffer();
}

// ---------------------------------------------------------------- document

TlvxXMLDocument::TlvxXMLDocument() : m_root(new TlvxXMLItem) {}

TlvxXMLDocument::~TlvxXMLDocument()
{
    DeleteTempFile();
    delete m_root;
}

void TlvxXMLDocument::Clear()
{
    m_root->Clear();
    DeleteTempFile();
}

void TlvxXMLDocument::CreateTempFile()
{
    if (m_tempStream)
        return;
    QString dir = m_tempDir;
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = lvxGetTempPath();
    m_tempFileName = lvxGetTempFileNameIn(dir);
    m_tempStream = new TFileStream(m_tempFileName, fmOpenReadWrite);
    m_tempFileIsOwn = true;
}

void TlvxXMLDocument::DeleteTempFile()
{
    if (m_tempStream) {
        delete m_tempStream;
        m_tempStream = nullptr;
        if (m_tempFileIsOwn)
            QFile::remove(m_tempFileName);
    }
    m_tempFileIsOwn = false;
    m_tempFileName.clear();
    delete m_sourceStream;
    m_sourceStream = nullptr;
}

void TlvxXMLDocument::LoadFromStream(TStream *stream, bool allowPartialLoading)
{
    // Reading again from the stream a partial load left with the document:
    // it must live through the read, and the document stays its owner.
    const bool ownStream = stream == m_sourceStream;
    if (ownStream)
        m_sourceStream = nullptr;
    DeleteTempFile();
    m_root->Clear();
    if (m_root->m_rare)
        m_root->m_rare->offset = 0;
    try {
        TlvxXMLReader reader(stream);
        reader.ReadHeader();
        m_oldVersion = reader.OldFormat();
        reader.ReadRootItem(m_root, !allowPartialLoading);
    } catch (...) {
        if (allowPartialLoading || ownStream)
            delete stream;
        throw;
    }
    if (allowPartialLoading)
        m_sourceStream = stream;
    else if (ownStream)
        delete stream;
}

void TlvxXMLDocument::SaveToStream(TStream *stream)
{
    TlvxXMLWriter writer(stream);
    writer.SetAutoIndent(m_autoIndent);
    writer.SetTempStream(m_tempStream);
    writer.SetSourceStream(m_sourceStream);
    writer.WriteHeader();
    writer.WriteRootItem(m_root);
}

void TlvxXMLDocument::LoadFromFile(const QString &fileName)
{
    LoadFromStream(new TFileStream(fileName, fmOpenRead | fmShareDenyWrite), true);
}

void TlvxXMLDocument::SaveToFile(const QString &fileName)
{
    const QString target = NormalizePath(fileName);
    const QString tmpName = target + QStringLiteral(".tmp");
    {
        TFileStream tmp(tmpName, fmCreate);
        SaveToStream(&tmp);
        // The new content must be on disk before it replaces the old file.
        if (::fsync(tmp.Handle()) != 0)
            throw EWriteError(QStringLiteral("Não foi possível gravar o arquivo \"%1\". %2").arg(tmpName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    DeleteTempFile();
    // rename() replaces the old file atomically, so a crash leaves either
    // the old or the new document, never none.
    if (std::rename(QFile::encodeName(tmpName).constData(), QFile::encodeName(target).constData()) != 0)
        throw EInOutError(QStringLiteral("Não foi possível renomear \"%1\" para \"%2\"").arg(tmpName, target));
    LoadFromFile(target);
}

void TlvxXMLDocument::LoadItem(TlvxXMLItem *item)
{
    if (!item->Unloadable() || item->Loaded())
        return;
    TlvxXMLItem::Rare &rare = *item->m_rare;
    TStream *from = rare.inTempFile ? static_cast<TStream *>(m_tempStream) : m_sourceStream;
    if (!from)
        return;
    {
        TlvxXMLReader reader(from);
        reader.SetPosition(item->Offset());
        reader.ReadRootItem(item, true);
    }
    rare.loaded = true;
    rare.stored = true;
}

void TlvxXMLDocument::UnloadItem(TlvxXMLItem *item)
{
    if (!item->Loaded() || !item->Unloadable())
        return;
    TlvxXMLItem::Rare &rare = *item->m_rare;
    // Read back and left as it was: its parked copy still holds it (a page
    // the preview or an export only looked at).
    const bool parked = rare.inTempFile ? m_tempStream != nullptr : m_sourceStream != nullptr;
    if (rare.stored && parked) {
        item->Clear();
        return;
    }
    CreateTempFile();
    const qint64 end = m_tempStream->Size();
    m_tempStream->SetPosition(end);
    item->SetOffset(end);
    {
        TlvxXMLWriter writer(m_tempStream);
        writer.SetTempStream(m_tempStream);
        writer.SetSourceStream(m_sourceStream);
        writer.WriteRootItem(item);
    }
    item->Clear();
    rare.inTempFile = true;
}
