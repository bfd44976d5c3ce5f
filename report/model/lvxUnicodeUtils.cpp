/*
 * Implements the engine's list of wide lines and the conversions between font character sets, code
 * pages and text. A list holds either entries (a text and an object pointer it does not own) or
 * one joined text. Every reader goes through lines() or items(), which split a joined text into
 * entries the first time they are needed, so the two forms are never kept at once. Streaming
 * writes the lines as UTF8W and still reads the older names. Files load as UTF-16LE with a
 * byte-order mark or as ANSI text, and save as UTF-16LE. The charset helpers pick a code page or
 * locale for a font character set and convert 8-bit text through it.
 */
#include "report/model/lvxUnicodeUtils.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"

#include "platform/core/CodePages.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"

QUIRAMOR_IMPLEMENT_CLASS(TWideStrings)
QUIRAMOR_IMPLEMENT_CLASS(TlvxWideStrings)

void TlvxWideStrings::Assign(TPersistent *Source)
{
    // Copying the three fields as they are keeps a joined text joined, with no split. Objects are
    // copied as pointers and stay owned elsewhere. Self-assignment returns early.
    if (auto *other = dynamic_cast<TlvxWideStrings *>(Source)) {
        if (other == this)
            return;
        m_lines = other->m_lines;
        m_joined = other->m_joined;
        m_joinedText = other->m_joinedText;
        return;
    }
    // A framework list is copied line by line with each line's object. Anything else goes to the
    // base class.
    if (auto *list = dynamic_cast<TStrings *>(Source)) {
        Clear();
        for (int i = 0; i < list->Count(); ++i)
            AddObject(list->Get(i), list->GetObject(i));
        return;
    }
    TPersistent::Assign(Source);
}

void TlvxWideStrings::AssignTo(TPersistent *Dest)
{
    if (auto *other = dynamic_cast<TlvxWideStrings *>(Dest)) {
        other->Assign(this);
        return;
    }
    if (auto *list = dynamic_cast<TStrings *>(Dest)) {
        TStringsUpdate update(*list);
        list->Clear();
        for (const Entry &e : lines())
            list->AddObject(e.text, e.object);
        return;
    }
    TPersistent::AssignTo(Dest);
}

// Expects a list marker, then strings up to the null marker. With Utf8 set, each string read is
// turned back into 8-bit bytes through the default character set, and those bytes are decoded as
// UTF-8.
void TlvxWideStrings::readLines(TReader *Reader, bool Utf8)
{
    if (Reader->ReadValue() != vaList)
        throw EReadError(InvalidPropertyValueText());
    Clear();
    while (Reader->NextValue() != vaNull) {
        QString s = Reader->ReadString();
        if (Utf8)
            s = QString::fromUtf8(lvxUnicodeToAnsi(s));
        Add(s);
    }
    // Consumes the closing null marker so the reader ends past the list.
    Reader->ReadValue();
}

void TlvxWideStrings::writeLines(TWriter *Writer) const
{
    Writer->WriteValue(vaList);
    for (const Entry &e : lines())
        Writer->WriteString(e.text);
    Writer->WriteValue(vaNull);
}

void TlvxWideStrings::DefineProperties(TFiler *Filer)
{
    // Data is written when the ancestor is not a wide-string list or holds different lines. With
    // no ancestor, it is written when there is at least one line.
    bool hasData;
    if (TPersistent *ancestor = Filer->Ancestor()) {
        auto *lines = dynamic_cast<TlvxWideStrings *>(ancestor);
        hasData = !lines || !(*lines == *this);
    } else {
        hasData = !lines().isEmpty();
    }
    // The older names have only a reader, so they are read when found and never written.
    Filer->DefineProperty(QStringLiteral("Strings"), [this](TReader *r) { readLines(r, false); }, nullptr, false);
    Filer->DefineProperty(QStringLiteral("UTF8"), [this](TReader *r) { readLines(r, true); }, nullptr, false);
    Filer->DefineProperty(
        QStringLiteral("UTF8W"), [this](TReader *r) { readLines(r, false); },
        [this](TWriter *w) { writeLines(w); }, hasData);
}

QString TlvxWideStrings::Get(int index) const
{
    const QList<Entry> &all = lines();
    return index >= 0 && index < all.size() ? all[index].text : QString();
}

TObject *TlvxWideStrings::GetObject(int index) const
{
    const QList<Entry> &all = lines();
    return index >= 0 && index < all.size() ? all[index].object : nullptr;
}

void TlvxWideStrings::PutObject(int index, TObject *object)
{
    // An index outside the list is ignored without an error.
    if (index >= 0 && index < items().size())
        items()[index].object = object;
}

int TlvxWideStrings::Add(const QString &s)
{
    // Going through items() splits any joined text first, so the new line follows the joined
    // lines.
    items().append({s, nullptr});
    return items().size() - 1;
}

int TlvxWideStrings::AddObject(const QString &s, TObject *object)
{
    const int i = Add(s);
    items()[i].object = object;
    return i;
}

void TlvxWideStrings::AddStrings(const TlvxWideStrings &strings)
{
    // Objects come across as the same pointers.
    items().append(strings.lines());
}

void TlvxWideStrings::Insert(int index, const QString &s)
{
    if (index >= 0 && index < items().size())
        items()[index].text = s;
    else if (index == items().size())
        Add(s);
    else
        throw EListError(QStringLiteral("Wide String Out of Bounds"));
}

void TlvxWideStrings::Delete(int index)
{
    if (index < 0 || index >= items().size())
        throw EListError(ListIndexErrorText(index));
    items().removeAt(index);
}

int TlvxWideStrings::IndexOf(const QString &s) const
{
    const QList<Entry> &all = lines();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].text == s)
            return i;
    return -1;
}

void TlvxWideStrings::Clear()
{
    // Clearing also drops a joined text, and the entries' objects are not freed.
    m_lines.clear();
    m_joined = QString();
    m_joinedText = false;
}

void TlvxWideStrings::SetJoinedText(QString Text)
{
    m_lines.clear();
    m_joined = std::move(Text);
    m_joinedText = true;
}

void TlvxWideStrings::splitJoined() const
{
    // The joined text is taken out and the flag reset before splitting, so a later lines() call
    // does not split it again. Every joined line ends in CR LF, so no empty last line appears:
    // "a\r\nb\r\n" gives "a" and "b".
    const QString text = std::exchange(m_joined, QString());
    m_joinedText = false;
    m_lines.clear();
    ForEachLine(text, [&](qsizetype Start, qsizetype Length) {
        m_lines.append({QString(text.constData() + Start, Length), nullptr});
    });
}

QString TlvxWideStrings::Text() const
{
    // A joined text is already in the form the loop below builds.
    if (m_joinedText)
        return m_joined;
    // Each line adds two characters for CR LF, so one allocation is enough.
    qsizetype size = 0;
    for (const Entry &e : lines())
        size += e.text.size() + 2;
    QString out;
    out.reserve(size);
    for (const Entry &e : lines()) {
        out += e.text;
        out += QLatin1String("\r\n");
    }
    return out;
}

bool TlvxWideStrings::IsOneLine(QStringView Text)
{
    // The library's searches, not a loop over the characters: a flow of
    // memos asks this of the long text each one hands on.
    for (const char16_t c : {u'\r', u'\n', u'\x2028', u'\0'})
        if (Text.indexOf(QChar(c)) >= 0)
            return false;
    return true;
}

void TlvxWideStrings::SetText(const QString &text)
{
    // A line over 64 characters with no line end is stored as the same string, not a copy.
    Clear();
    // A text of one line is shared, not copied.
    if (text.size() > 64 && IsOneLine(text)) {
        Add(text);
        return;
    }
    ForEachLine(text, [&](qsizetype Start, qsizetype Length) {
        // A length equal to the whole text means the text is a single line, and it is shared as
        // well. "ab\ncd" gives "ab" and "cd"; "ab\r\n" gives only "ab".
        if (Length == text.size())
            Add(text);
        else
            Add(QString(text.constData() + Start, Length));
    });
}

namespace {

QString fromUtf16Le(const QByteArray &bytes)
{
    // Each character is a low byte then a high byte. An odd byte at the end is dropped.
    QString s(bytes.size() / 2, Qt::Uninitialized);
    for (int i = 0; i < s.size(); ++i)
        s[i] = QChar(static_cast<uchar>(bytes[2 * i]) | (static_cast<uchar>(bytes[2 * i + 1]) << 8));
    return s;
}

} // namespace

void TlvxWideStrings::LoadFromStream(TStream *stream)
{
    const QByteArray bytes = stream->ReadRest();
    // The FF FE mark is skipped before decoding. Other bytes are read through the code page of the
    // default character set.
    if (bytes.size() > 2 && static_cast<uchar>(bytes[0]) == 0xFF && static_cast<uchar>(bytes[1]) == 0xFE)
        SetText(fromUtf16Le(bytes.mid(2)));
    else
        SetText(lvxAnsiToUnicode(bytes));
}

void TlvxWideStrings::LoadFromWStream(TStream *stream)
{
    SetText(fromUtf16Le(stream->ReadRest()));
}

void TlvxWideStrings::SaveToStream(TStream *stream) const
{
    // Written as UTF-16LE with CR LF line ends and no byte-order mark. LoadFromWStream reads this
    // form back.
    const QString t = Text();
    QByteArray bytes(t.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < t.size(); ++i) {
        bytes[2 * i] = static_cast<char>(t[i].unicode() & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(t[i].unicode() >> 8);
    }
    stream->WriteBuffer(bytes);
}

void TlvxWideStrings::LoadFromFile(const QString &fileName)
{
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

void TlvxWideStrings::SaveToFile(const QString &fileName) const
{
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

bool TlvxWideStrings::operator==(const TlvxWideStrings &other) const
{
    // Equal when each line's text and object pointer match in order. Both sides are split first if
    // joined.
    return lines() == other.lines();
}

uint32_t lvxCharsetToCodePage(int charset)
{
    // Three special sets map to the system's ANSI, Mac and OEM pages. Any other set goes through
    // the platform lookup, where 0 means unknown and raises EConvertError.
    switch (charset) {
    case 1: return uint32_t(ResolveCodePage(CP_ACP));
    case 77: return CP_MACCP;
    case 255: return CP_OEMCP;
    default:
        if (const int cp = CharsetToCodePage(charset))
            return uint32_t(cp);
        throw EConvertError(QStringLiteral("Conjunto de caracteres desconhecido: %1").arg(charset));
    }
}

uint32_t lvxCharsetToLocale(int charset)
{
    switch (charset) {
    case 128: return 1041;
    case 129: return 1042;
    case 130: return 2066;
    case 134: return 2052;
    case 136: return 3076;
    case 161: return 1032;
    case 162: return 1055;
    case 163: return 1066;
    case 177: return 1037;
    case 178: return 13313;
    case 186: return 1061;
    case 204: return 1049;
    case 222: return 1054;
    case 238: return 1029;
    // The program runs in Brazilian Portuguese only.
    default: return 1046;
    }
}

QString lvxAnsiToUnicode(const QByteArray &text, int charset, uint32_t codePage)
{
    // A codePage of 0 means the page comes from charset, so an unknown charset raises here.
    if (codePage == 0)
        codePage = lvxCharsetToCodePage(charset);
    return CodePageToUnicode(text, int(codePage));
}

QByteArray lvxUnicodeToAnsi(const QString &text, int charset, uint32_t codePage)
{
    if (codePage == 0)
        codePage = lvxCharsetToCodePage(charset);
    return UnicodeToCodePage(text, int(codePage));
}

QByteArray lvxOemToAnsi(const QByteArray &text)
{
    return OemToAnsi(text);
}
