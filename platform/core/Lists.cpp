/*
 * Implements the pointer list, the abstract string list with its text forms and file I/O, and the
 * concrete string list that can stay sorted. TList wraps a vector of untyped pointers and throws
 * EListError for bad indexes. TStrings builds Put, Move, Exchange, the name=value, delimited and
 * line forms, and loading and saving purely from the virtual Count, Get, Insert, Delete, GetObject
 * and PutObject. Multi-step edits are wrapped in a TStringsUpdate bracket so that listeners see
 * one change. TStringList stores string/object pairs, inserts by binary search when sorted, and
 * fires OnChanging before and OnChange after each edit only while no bracket is open.
 */
#include "platform/core/Lists.h"
#include "platform/core/CodePages.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <QStringDecoder>
#include <algorithm>
#include <exception>

// --- TList -----------------------------------------------------------------

namespace {

// The %1 in message is replaced by data; being noreturn lets callers such as SetCount carry on as
// if the check had passed.
[[noreturn]] void ListError(const char *message, int data)
{
    throw EListError(QString::fromUtf8(message).arg(data));
}

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TList)
QUIRAMOR_IMPLEMENT_CLASS(TStrings)
QUIRAMOR_IMPLEMENT_CLASS(TStringList)

TList::TList() = default;
TList::~TList() = default;

// Valid indexes run from 0 to Count()-1, so on an empty list every index throws.
void TList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(ListIndexErrorText(index));
}

int TList::Add(void *item)
{
    m_items.push_back(item);
    return Count() - 1;
}

void TList::Insert(int index, void *item)
{
    // Unlike CheckIndex this accepts index == Count(), which appends.
    if (index < 0 || index > Count())
        throw EListError(ListIndexErrorText(index));
    m_items.insert(m_items.begin() + index, item);
}

void TList::Delete(int index)
{
    CheckIndex(index);
    m_items.erase(m_items.begin() + index);
}

// Only the first match goes; later duplicates of the same pointer stay in the list.
int TList::Remove(void *item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void *TList::Extract(void *item)
{
    return Remove(item) >= 0 ? item : nullptr;
}

int TList::IndexOf(void *item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

// Equal indexes return before any check, so Move(5, 5) on a three-item list does nothing. Erase
// then insert: moving 0 to 2 in [a, b, c] gives [b, c, a].
void TList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    void *item = m_items[size_t(curIndex)];
    m_items.erase(m_items.begin() + curIndex);
    m_items.insert(m_items.begin() + newIndex, item);
}

void TList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(m_items[size_t(index1)], m_items[size_t(index2)]);
}

void TList::Clear()
{
    m_items.clear();
    // Also asks the vector to release its storage, so Capacity falls as well as Count.
    m_items.shrink_to_fit();
}

// compare returns a negative number when a belongs before b; the stable sort keeps equal items in
// their old order.
void TList::Sort(CompareFunc compare)
{
    // A merge sort stays inside the list even under a comparison that is not
    // a consistent order.
    std::stable_sort(m_items.begin(), m_items.end(), [compare](void *a, void *b) { return compare(a, b) < 0; });
}

// Growing fills the new slots with nullptr; shrinking drops items from the end.
void TList::SetCount(int count)
{
    if (count < 0)
        ListError("Contagem de lista fora dos limites (%1)", count);
    m_items.resize(size_t(count), nullptr);
}

// A capacity below Count throws. Growing reserves; any other value only asks the vector to shrink
// to fit, so with Count 3 and capacity 10, SetCapacity(5) aims at 3, not 5.
void TList::SetCapacity(int capacity)
{
    if (capacity < Count())
        ListError("Capacidade de lista fora dos limites (%1)", capacity);
    if (size_t(capacity) > m_items.capacity())
        m_items.reserve(size_t(capacity));
    else
        m_items.shrink_to_fit();
}

void *TList::Items(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)];
}

void TList::SetItems(int index, void *item)
{
    CheckIndex(index);
    m_items[size_t(index)] = item;
}

// --- TStrings --------------------------------------------------------------

namespace {

// Code units 1 to 32 are the control characters and space; NUL is left out because delimited
// parsing stops at it.
inline bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Text always ends lines with CR LF, whatever the platform.
const QString kLineBreak = QStringLiteral("\r\n");

} // namespace

TStrings::TStrings() = default;
TStrings::~TStrings() = default;

void TStrings::Error(const char *message, int data)
{
    throw EStringListError(QString::fromUtf8(message).arg(data));
}

// Replaces by deleting and reinserting, carrying the old object across; the bracket makes the two
// steps one notification.
void TStrings::Put(int index, const QString &s)
{
    TObject *object = GetObject(index);
    TStringsUpdate update(*this);
    Delete(index);
    InsertObject(index, s, object);
}

// Without object storage a descendant returns nullptr here and PutObject drops what it is given.
TObject *TStrings::GetObject(int) const
{
    return nullptr;
}

void TStrings::PutObject(int, TObject *) {}

int TStrings::Add(const QString &s)
{
    const int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const QString &s, TObject *object)
{
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

// Copies the object pointers as they are; neither list owns them.
void TStrings::AddStrings(const TStrings &strings)
{
    TStringsUpdate update(*this);
    const int n = strings.Count();
    for (int i = 0; i < n; ++i)
        AddObject(strings.Get(i), strings.GetObject(i));
}

void TStrings::AddStrings(const QStringList &strings)
{
    TStringsUpdate update(*this);
    for (const QString &s : strings)
        Add(s);
}

void TStrings::SetList(const QStringList &strings)
{
    TStringsUpdate update(*this);
    Clear();
    AddStrings(strings);
}

void TStrings::InsertObject(int index, const QString &s, TObject *object)
{
    Insert(index, s);
    PutObject(index, object);
}

void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    // Both positions are checked first so that a bad target loses nothing.
    const QString s = Get(curIndex);
    if (newIndex < 0 || newIndex >= Count())
        throw EStringListError(ListIndexErrorText(newIndex));
    TObject *object = GetObject(curIndex);
    TStringsUpdate update(*this);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

// All four values are read before any write, since each Put changes what Get and GetObject return.
// Put keeps the old object, so PutObject is needed after it.
void TStrings::Exchange(int index1, int index2)
{
    const QString s1 = Get(index1);
    const QString s2 = Get(index2);
    TObject *o1 = GetObject(index1);
    TObject *o2 = GetObject(index2);
    TStringsUpdate update(*this);
    Put(index1, s2);
    PutObject(index1, o2);
    Put(index2, s1);
    PutObject(index2, o1);
}

int TStrings::IndexOf(const QString &s) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

// The name is the text before the first separator, compared with CompareStrings; lines without a
// separator never match.
int TStrings::IndexOfName(const QString &name) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        const QString s = Get(i);
        const qsizetype p = s.indexOf(m_nameValueSeparator);
        if (p >= 0 && CompareStrings(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject *object) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

QString TStrings::Names(int index) const
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

// Everything after the first separator: "a=b=c" gives "b=c". A line without a separator gives an
// empty value.
QString TStrings::ValueFromIndex(int index) const
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

// An empty value deletes the line, as SetValues does.
void TStrings::SetValueFromIndex(int index, const QString &value)
{
    if (value.isEmpty()) {
        Delete(index);
        return;
    }
    Put(index, Names(index) + m_nameValueSeparator + value);
}

QString TStrings::Values(const QString &name) const
{
    const int index = IndexOfName(name);
    return index >= 0 ? ValueFromIndex(index) : QString();
}

void TStrings::SetValues(const QString &name, const QString &value)
{
    const int index = IndexOfName(name);
    if (value.isEmpty()) {
        if (index >= 0)
            Delete(index);
    } else if (index >= 0) {
        Put(index, name + m_nameValueSeparator + value);
    } else {
        // Added whole (not as an empty line then set), so a sorted list puts
        // it in its place.
        Add(name + m_nameValueSeparator + value);
    }
}

// Pre-sizes by adding 2 per line for CR LF. Every line, the last included, ends with a break; an
// empty list gives an empty string.
QString TStrings::Text() const
{
    const int n = Count();
    qsizetype size = 0;
    for (int i = 0; i < n; ++i)
        size += Get(i).size() + 2;
    QString result;
    result.reserve(size);
    for (int i = 0; i < n; ++i) {
        result += Get(i);
        result += kLineBreak;
    }
    return result;
}

// "a\r\n\r\nb" gives "a", "", "b"; a final break adds no empty line, so "a\n" gives just "a". LF
// followed by CR counts as two breaks.
void TStrings::SetText(const QString &text)
{
    TStringsUpdate update(*this);
    Clear();
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    while (p < end) {
        const QChar *start = p;
        while (p < end && *p != QLatin1Char('\r') && *p != QLatin1Char('\n'))
            ++p;
        Add(QString(start, p - start));
        if (p < end && *p == QLatin1Char('\r'))
            ++p;
        if (p < end && *p == QLatin1Char('\n'))
            ++p;
    }
}

// A single empty string becomes two quotes; left bare it would read back as no lines at all. A
// string with a control character, space, quote or delimiter is quoted with its quotes doubled:
// a"b gives "a""b". An empty string among others stays bare, as in a,,b.
QString TStrings::GetDelimitedText(QChar delimiter, QChar quote) const
{
    const int n = Count();
    if (n == 1 && Get(0).isEmpty())
        return QString(2, quote);
    QString result;
    for (int i = 0; i < n; ++i) {
        QString s = Get(i);
        const bool needsQuotes = std::any_of(s.cbegin(), s.cend(), [&](QChar c) {
            return c.unicode() <= 32 || c == quote || c == delimiter;
        });
        if (needsQuotes) {
            s.replace(quote, QString(2, quote));
            s = quote + s + quote;
        }
        if (i > 0)
            result += delimiter;
        result += s;
    }
    return result;
}

// Blanks around fields are skipped and also end unquoted fields, so "a b" gives two strings. A
// quoted field ends at a lone quote, takes a doubled one as one quote, and runs to the end when
// unclosed. Example: a, "b c", gives "a", "b c" and "". The empty last field is added only when
// the delimiter is the very last character, so "a, " gives only "a".
void TStrings::SetDelimitedTextWith(const QString &text, QChar delimiter, QChar quote)
{
    TStringsUpdate update(*this);
    Clear();
    // A NUL ends the text, as in the files and forms this reads.
    const qsizetype nul = text.indexOf(QChar(0));
    const QChar *p = text.constData();
    const QChar *end = p + (nul >= 0 ? nul : text.size());
    auto skipBlanks = [&] {
        while (p < end && IsBlank(*p))
            ++p;
    };
    skipBlanks();
    while (p < end) {
        QString s;
        if (*p == quote) {
            ++p;
            while (p < end) {
                if (*p == quote) {
                    if (p + 1 < end && p[1] == quote) {
                        s += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += *p++;
            }
        } else {
            const QChar *start = p;
            while (p < end && p->unicode() > 32 && *p != delimiter)
                ++p;
            s = QString(start, p - start);
        }
        Add(s);
        skipBlanks();
        if (p < end && *p == delimiter) {
            if (p + 1 == end)
                Add(QString());
            ++p;
            skipBlanks();
        }
    }
}

QString TStrings::CommaText() const
{
    return GetDelimitedText(QLatin1Char(','), QLatin1Char('"'));
}

void TStrings::SetCommaText(const QString &text)
{
    SetDelimitedTextWith(text, QLatin1Char(','), QLatin1Char('"'));
}

QString TStrings::DelimitedText() const
{
    return GetDelimitedText(m_delimiter, m_quoteChar);
}

void TStrings::SetDelimitedText(const QString &text)
{
    SetDelimitedTextWith(text, m_delimiter, m_quoteChar);
}

// SetUpdateState runs before the count rises, so TStringList's Changing still sees a count of 0
// and fires.
void TStrings::BeginUpdate()
{
    if (m_updateCount == 0)
        SetUpdateState(true);
    ++m_updateCount;
}

// An unmatched call at 0 is ignored, so the count never goes negative; the decrement comes before
// SetUpdateState so that Changed sees 0.
void TStrings::EndUpdate()
{
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// Always case-insensitive here; TStringList follows its CaseSensitive setting.
int TStrings::CompareStrings(const QString &s1, const QString &s2) const
{
    return QString::compare(s1, s2, Qt::CaseInsensitive);
}

void TStrings::Assign(TPersistent *Source)
{
    auto *source = dynamic_cast<TStrings *>(Source);
    if (!source) {
        inherited::Assign(Source);
        return;
    }
    // Without this early return Clear would empty the source before AddStrings copied it.
    if (source == this)
        return;
    TStringsUpdate update(*this);
    m_delimiter = source->m_delimiter;
    m_quoteChar = source->m_quoteChar;
    m_nameValueSeparator = source->m_nameValueSeparator;
    Clear();
    AddStrings(*source);
}

// Records how many exceptions are already in flight, so the destructor can tell normal exit from
// unwinding.
TStringsUpdate::TStringsUpdate(TStrings &strings) : m_strings(strings), m_exceptions(std::uncaught_exceptions())
{
    m_strings.BeginUpdate();
}

// noexcept(false) lets an exception from EndUpdate, such as one thrown by a change handler, leave
// a normal exit.
TStringsUpdate::~TStringsUpdate() noexcept(false)
{
    if (std::uncaught_exceptions() == m_exceptions) {
        m_strings.EndUpdate();
        return;
    }
    // Leaving because of an exception: that one is the one to report; a
    // second one from a change handler must not end the program.
    try {
        m_strings.EndUpdate();
    } catch (...) {
    }
}

// Exact, case-sensitive comparison of the strings only; objects and the delimiter settings are
// ignored, unlike IndexOf's comparison.
bool TStrings::Equals(const TStrings &other) const
{
    const int n = Count();
    if (n != other.Count())
        return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != other.Get(i))
            return false;
    return true;
}

// Byte-order marks are checked first and stripped. Bytes without one are decoded as strict UTF-8;
// any decoding error sends all the bytes through code page 1252 instead. Empty input decodes to an
// empty string without error.
QString DecodeTextFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return CodePageToUnicode(bytes, 1252);
}

// The whole file is replaced; SetText clears the list first.
void TStrings::LoadFromFile(const QString &fileName)
{
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TStrings::LoadFromStream(TStream *stream)
{
    SetText(DecodeTextFile(stream->ReadRest()));
}

void TStrings::SaveToFile(const QString &fileName) const
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

// UTF-8 without byte-order mark, each line ending in CR LF as Text makes it.
void TStrings::SaveToStream(TStream *stream) const
{
    stream->WriteBuffer(Text().toUtf8());
}

// --- TStringList -----------------------------------------------------------

TStringList::TStringList() = default;

TStringList::~TStringList()
{
    // No notifications while dying.
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError(ListIndexErrorText(index));
}

// Positional edits would break the order that Find's binary search relies on.
void TStringList::CheckNotSorted() const
{
    if (m_sorted)
        throw EStringListError(QStringLiteral("Operação não permitida em lista ordenada"));
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].string;
}

// Changing fires before the edit and Changed after, both only outside an update bracket.
void TStringList::Put(int index, const QString &s)
{
    CheckNotSorted();
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].string = s;
    Changed();
}

TObject *TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].object;
}

void TStringList::PutObject(int index, TObject *object)
{
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].object = object;
    Changed();
}

int TStringList::Add(const QString &s)
{
    return AddObject(s, nullptr);
}

// An unsorted list appends and never looks for duplicates. A sorted one inserts where Find points;
// dupIgnore returns the existing index without adding, dupError throws, dupAccept inserts.
int TStringList::AddObject(const QString &s, TObject *object)
{
    int index = Count();
    if (m_sorted && Find(s, index)) {
        if (m_duplicates == dupIgnore)
            return index;
        if (m_duplicates == dupError)
            throw EStringListError(QStringLiteral("A lista de textos não permite duplicatas"));
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Insert(int index, const QString &s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const QString &s, TObject *object)
{
    CheckNotSorted();
    if (index < 0 || index > Count())
        throw EStringListError(ListIndexErrorText(index));
    InsertItem(index, s, object);
}

// No checks here: callers validate the index and the sorting rules first.
void TStringList::InsertItem(int index, const QString &s, TObject *object)
{
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    m_items.erase(m_items.begin() + index);
    Changed();
}

// An empty list returns without firing either notification.
void TStringList::Clear()
{
    if (m_items.empty())
        return;
    Changing();
    m_items.clear();
    m_items.shrink_to_fit();
    Changed();
}

void TStringList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    // Checked before anything moves: a sorted list would refuse the
    // re-insertion after the line was already gone.
    CheckNotSorted();
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    Changing();
    Item item = std::move(m_items[size_t(curIndex)]);
    m_items.erase(m_items.begin() + curIndex);
    m_items.insert(m_items.begin() + newIndex, std::move(item));
    Changed();
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(m_items[size_t(index1)], m_items[size_t(index2)]);
    Changed();
}

// A sorted list is searched by Find, an unsorted one from the start; both use CompareStrings.
int TStringList::IndexOf(const QString &s) const
{
    if (m_sorted) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(m_items[size_t(i)].string, s) == 0)
            return i;
    return -1;
}

// With dupAccept a match keeps narrowing to the lowest equal entry: in [a, b, b, c] looking for b,
// i=1 matches, h becomes 0, i=0 is smaller, l becomes 1, so index is 1. Otherwise l=i ends the
// loop at the first match hit.
bool TStringList::Find(const QString &s, int &index) const
{
    bool found = false;
    int l = 0;
    int h = Count() - 1;
    while (l <= h) {
        const int i = (l + h) >> 1;
        const int c = CompareStrings(m_items[size_t(i)].string, s);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                if (m_duplicates != dupAccept)
                    l = i;
            }
        }
    }
    index = l;
    return found;
}

// Hoare-style partition around the item at index p, taken from the middle. The left part recurses
// and the right part loops, which keeps recursion shallower.
void TStringList::QuickSort(int l, int r, const CompareFunc &compare)
{
    // The guards on i and j keep a comparison that is not a consistent
    // order (one supplied by a script, say) inside the list.
    int i;
    do {
        i = l;
        int j = r;
        int p = (l + r) >> 1;
        do {
            while (i < r && compare(this, i, p) < 0)
                ++i;
            while (j > l && compare(this, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(m_items[size_t(i)], m_items[size_t(j)]);
                // A swap moves the pivot item, so p follows it: from i to j, or from j to i.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            QuickSort(l, j, compare);
        l = i;
    } while (i < r);
}

// A sorted list or one with fewer than two items is left alone and fires nothing.
void TStringList::CustomSort(const CompareFunc &compare)
{
    if (m_sorted || Count() < 2)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

void TStringList::Sort()
{
    CustomSort([](TStringList *list, int a, int b) {
        return list->CompareStrings(list->m_items[size_t(a)].string, list->m_items[size_t(b)].string);
    });
}

// Sorts before setting the flag because CustomSort refuses a list already marked sorted.
void TStringList::SetSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    if (sorted)
        Sort();
    m_sorted = sorted;
}

// The order changes with the comparison: case-sensitive, "B" comes before "a". The flag is dropped
// around Sort so that CustomSort will run.
void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (m_caseSensitive == caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    if (m_sorted) {
        m_sorted = false;
        Sort();
        m_sorted = true;
    }
}

// Too small a capacity raises EStringListError; unlike TList's version this never shrinks.
void TStringList::SetCapacity(int capacity)
{
    if (capacity < Count())
        Error("Capacidade de lista fora dos limites (%1)", capacity);
    if (size_t(capacity) > m_items.capacity())
        m_items.reserve(size_t(capacity));
}

// This turns the outermost bracket into one Changing when it opens and one Changed when it closes.
void TStringList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

int TStringList::CompareStrings(const QString &s1, const QString &s2) const
{
    return QString::compare(s1, s2, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Suppressed while a bracket is open; the bracket's closing call delivers the one notification.
void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}
