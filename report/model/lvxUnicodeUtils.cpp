#include "report/model/lvxUnicodeUtils.h"
#include "platform/core/Exceptions.h"

#include <QFile>
#include <QIODevice>

QString TlvxWideStrings::Get(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index].text : QString();
}

TObject *TlvxWideStrings::GetObject(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index].object : nullptr;
}

void TlvxWideStrings::PutObject(int index, TObject *object)
{
    if (index >= 0 && index < m_items.size())
        m_items[index].object = object;
}

int TlvxWideStrings::Add(const QString &s)
{
    m_items.append({s, nullptr});
    return m_items.size() - 1;
}

int TlvxWideStrings::AddObject(const QString &s, TObject *object)
{
    const int i = Add(s);
    m_items[i].object = object;
    return i;
}

void TlvxWideStrings::AddStrings(const TlvxWideStrings &strings)
{
    m_items.append(strings.m_items);
}

void TlvxWideStrings::Insert(int index, const QString &s)
{
    if (index >= 0 && index < m_items.size())
        m_items[index].text = s;
    else if (index == m_items.size())
        Add(s);
    else
        throw EListError(QStringLiteral("Wide String Out of Bounds"));
}

void TlvxWideStrings::Delete(int index)
{
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_items.removeAt(index);
}

int TlvxWideStrings::IndexOf(const QString &s) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].text == s)
            return i;
    return -1;
}

void TlvxWideStrings::Clear()
{
    m_items.clear();
}

QString TlvxWideStrings::Text() const
{
    qsizetype size = 0;
    for (const Entry &e : m_items)
        size += e.text.size() + 2;
    QString out;
    out.reserve(size);
    for (const Entry &e : m_items) {
        out += e.text;
        out += QLatin1String("\r\n");
    }
    return out;
}

void TlvxWideStrings::SetText(const QString &text)
{
    Clear();
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    const QChar *nul = std::find(p, end, QChar(0));
    end = nul;
    while (p < end) {
        const QChar *start = p;
        while (p < end && *p != QLatin1Char('\r') && *p != QLatin1Char('\n') && p->unicode() != 0x2028)
            ++p;
        Add(QString(start, p - start));
        if (p < end && *p == QLatin1Char('\r'))
            ++p;
        if (p < end && *p == QLatin1Char('\n'))
            ++p;
        if (p < end && p->unicode() == 0x2028)
            ++p;
    }
}

namespace {

QString fromUtf16Le(const QByteArray &bytes)
{
    QString s(bytes.size() / 2, Qt::Uninitialized);
    for (int i = 0; i < s.size(); ++i)
        s[i] = QChar(static_cast<uchar>(bytes[2 * i]) | (static_cast<uchar>(bytes[2 * i + 1]) << 8));
    return s;
}

} // namespace

void TlvxWideStrings::LoadFromStream(QIODevice *stream)
{
    const QByteArray bytes = stream->readAll();
    if (bytes.size() > 2 && static_cast<uchar>(bytes[0]) == 0xFF && static_cast<uchar>(bytes[1]) == 0xFE)
        SetText(fromUtf16Le(bytes.mid(2)));
    else
        SetText(lvxAnsiToUnicode(bytes));
}

void TlvxWideStrings::LoadFromWStream(QIODevice *stream)
{
    SetText(fromUtf16Le(stream->readAll()));
}

void TlvxWideStrings::SaveToStream(QIODevice *stream) const
{
    const QString t = Text();
    QByteArray bytes(t.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < t.size(); ++i) {
        bytes[2 * i] = static_cast<char>(t[i].unicode() & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(t[i].unicode() >> 8);
    }
    if (stream->write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TlvxWideStrings::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    LoadFromStream(&f);
}

void TlvxWideStrings::SaveToFile(const QString &fileName) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    SaveToStream(&f);
}

bool TlvxWideStrings::operator==(const TlvxWideStrings &other) const
{
    return m_items == other.m_items;
}

uint32_t lvxCharsetToCodePage(int charset)
{
    switch (charset) {
    case 1: return 1252;  // the system's ANSI page
    case 77: return 2;    // the Macintosh page
    case 255: return 1;   // the OEM page
    case 0: return 1252;
    case 2: return 42;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default:
        throw EConvertError(QStringLiteral("Unknown character set %1").arg(charset));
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
    default: return 0;
    }
}

namespace {

const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString lvxAnsiToUnicode(const QByteArray &text, int charset, uint32_t codePage)
{
    if (codePage == 0)
        codePage = lvxCharsetToCodePage(charset);
    QString out(text.size(), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uchar>(text[i]);
        out[i] = (codePage == 1252 && b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray lvxUnicodeToAnsi(const QString &text, int charset, uint32_t codePage)
{
    if (codePage == 0)
        codePage = lvxCharsetToCodePage(charset);
    QByteArray out(text.size(), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u < 0x100))
            b = static_cast<char>(u);
        else if (codePage == 1252)
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == u)
                    b = static_cast<char>(0x80 + k);
        out[i] = b;
    }
    return out;
}
