/*
 * Converts between byte strings in numbered code pages and QString, with "?" standing in for
 * anything the target cannot hold. Each public call first resolves pseudo page numbers. It then
 * tries, in order, the built-in 128-entry tables for 1252 and 850, the symbol page 42, UTF-8
 * through Qt, and finally iconv with UTF-16LE as the Unicode side. RunIconv drives iconv over the
 * whole input, growing its buffer, writing a replacement for each unit it cannot convert and
 * resetting the converter after each one. An unknown page raises EConvertError before any input is
 * looked at.
 */
#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Upper halves (0x80..0xFF); the lower halves are ASCII. The five bytes
// CP1252 leaves undefined map to the C1 controls of the same value, so every
// byte survives a round trip, as it does on the system the files come from.
constexpr std::array<char16_t, 128> kCp1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Upper half of page 850, indexed by byte minus 0x80 in the same layout as kCp1252.
constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// A null result tells the callers to fall through to the symbol page, UTF-8 or iconv, so these two
// pages never reach iconv.
const std::array<char16_t, 128> *OwnTable(int codePage)
{
    if (codePage == 1252)
        return &kCp1252;
    if (codePage == 850)
        return &kCp850;
    return nullptr;
}

// Each byte becomes exactly one UTF-16 unit, so the result can be sized up front and left
// uninitialized: every slot is written below.
QString DecodeWithTable(const QByteArray &bytes, const std::array<char16_t, 128> &table)
{
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b < 0x80 ? char16_t(b) : table[b - 0x80]);
    }
    return result;
}

// The reverse lookup is a linear search of the 128 entries, and the first match wins. A match at
// index k yields byte 0x80 + k, so k = 5 gives 0x85; with no match the byte is "?".
QByteArray EncodeWithTable(const QString &text, const std::array<char16_t, 128> &table)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            result.append(char(u));
            continue;
        }
        char found = '?';
        for (int k = 0; k < 128; ++k) {
            if (table[k] == u) {
                found = char(0x80 + k);
                break;
            }
        }
        // A surrogate pair is one character: one "?" for both halves.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        result.append(found);
    }
    return result;
}

// The symbol page (fonts such as Symbol and Wingdings): bytes 0x20..0xFF
// live in the private-use block U+F020..U+F0FF; controls stay themselves.
constexpr int kSymbolPage = 42;

// Example: byte 0x41 becomes U+F041, while byte 0x09 stays U+0009.
QString DecodeSymbol(const QByteArray &bytes)
{
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b < 0x20 ? char16_t(b) : char16_t(0xF000 + b));
    }
    return result;
}

// This inverts DecodeSymbol. Plain characters from U+0020 up, including ASCII letters, become "?".
// A low surrogate is dropped, so a surrogate pair yields only the "?" of its high half.
QByteArray EncodeSymbol(const QString &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            result.append(char(u));
        else if (u >= 0xF020 && u <= 0xF0FF)
            result.append(char(u - 0xF000));
        else if (!c.isLowSurrogate())
            result.append('?');
    }
    return result;
}

// Pages without a listed name become "CP" plus the number, so 1251 gives "CP1251". Whether iconv
// knows the name is only found out by iconv_open.
QByteArray IconvName(int codePage)
{
    switch (codePage) {
    case 10000:
        return "MACINTOSH";
    case 1361:
        return "JOHAB";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

// Owns one iconv descriptor. iconv_open reports failure as (iconv_t)-1, which valid() tests and
// the destructor skips. Copying is deleted so a descriptor is closed only once.
class Iconv {
public:
    Iconv(const QByteArray &to, const QByteArray &from) : m_cd(iconv_open(to.constData(), from.constData())) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Marked noreturn so callers need no return statement after the call.
[[noreturn]] void UnknownCodePage(int codePage)
{
    throw EConvertError(QStringLiteral("Página de código %1 não suportada").arg(codePage));
}

// Runs iconv over the whole input; an input unit it cannot convert is
// replaced by `replacement` (in the target encoding) and skipped.
// `unit` is the size of one input character unit in bytes.
QByteArray RunIconv(const Iconv &cd, const char *data, size_t size, int unit, const QByteArray &replacement)
{
    QByteArray out;
    // First guess of twice the input plus 16 bytes; E2BIG doubles it as often as needed.
    out.resize(qsizetype(size) * 2 + 16);
    // iconv takes a non-const pointer, but it only reads the input.
    char *in = const_cast<char *>(data);
    size_t inLeft = size;
    size_t used = 0;
    while (inLeft > 0) {
        // This is derived afresh on each pass because a resize may move the buffer.
        char *dst = out.data() + used;
        size_t outLeft = size_t(out.size()) - used;
        const size_t rc = iconv(cd.get(), &in, &inLeft, &dst, &outLeft);
        used = size_t(dst - out.data());
        // Any result other than (size_t)-1 means every input byte was consumed.
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (no such character) or EINVAL (cut sequence at the end).
        if (size_t(out.size()) - used < size_t(replacement.size()))
            out.resize(out.size() * 2);
        memcpy(out.data() + used, replacement.constData(), size_t(replacement.size()));
        used += size_t(replacement.size());
        size_t skip = size_t(unit);
        // A surrogate pair in UTF-16 input is one character.
        if (unit == 2 && inLeft >= 4) {
            const char16_t u = char16_t(uchar(in[0]) | (uchar(in[1]) << 8));
            const char16_t next = char16_t(uchar(in[2]) | (uchar(in[3]) << 8));
            if (QChar::isHighSurrogate(u) && QChar::isLowSurrogate(next))
                skip = 4;
        }
        // This keeps a unit that was cut off at the end from moving the pointer past the input.
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr); // reset shift state
    }
    // Flush any shift state back to the initial one (stateful pages).
    char *dst = out.data() + used;
    size_t outLeft = size_t(out.size()) - used;
    // This leaves room for the bytes a stateful page writes to return to its initial shift state.
    if (outLeft < 16) {
        out.resize(out.size() + 16);
        dst = out.data() + used;
        outLeft = size_t(out.size()) - used;
    }
    iconv(cd.get(), nullptr, nullptr, &dst, &outLeft);
    used = size_t(dst - out.data());
    // The buffer is trimmed to the bytes actually written.
    out.resize(qsizetype(used));
    return out;
}

} // namespace

// Only the four pseudo numbers are mapped; every other value, including an unknown one, passes
// through unchanged.
int ResolveCodePage(int codePage)
{
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return 1252;
    case CP_OEMCP:
        return 850;
    case CP_MACCP:
        return 10000;
    default:
        return codePage;
    }
}

// Built-in pages answer without iconv. Any other page is probed by opening a converter from that
// page to UTF-16LE, so only that direction is checked.
bool IsCodePageSupported(int codePage)
{
    codePage = ResolveCodePage(codePage);
    if (OwnTable(codePage) || codePage == CP_UTF8 || codePage == kSymbolPage)
        return true;
    const Iconv cd("UTF-16LE", IconvName(codePage));
    return cd.valid();
}

// The page is checked before the input, so an unknown page throws even for empty bytes.
QString CodePageToUnicode(const QByteArray &bytes, int codePage)
{
    codePage = ResolveCodePage(codePage);
    if (const auto *table = OwnTable(codePage))
        return DecodeWithTable(bytes, *table);
    if (codePage == kSymbolPage)
        return DecodeSymbol(bytes);
    if (codePage == CP_UTF8) {
        QString s = QString::fromUtf8(bytes);
        // Qt turns invalid UTF-8 into U+FFFD, and this makes those, and any U+FFFD already in the
        // input, read as "?" like the other pages.
        s.replace(QChar(QChar::ReplacementCharacter), QLatin1Char('?'));
        return s;
    }
    const Iconv cd("UTF-16LE", IconvName(codePage));
    if (!cd.valid())
        UnknownCodePage(codePage);
    if (bytes.isEmpty())
        return QString();
    // The replacement is "?" written as one UTF-16LE unit, two bytes long.
    const QByteArray utf16 = RunIconv(cd, bytes.constData(), size_t(bytes.size()), 1, QByteArray("?\0", 2));
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QByteArray UnicodeToCodePage(const QString &text, int codePage)
{
    codePage = ResolveCodePage(codePage);
    if (const auto *table = OwnTable(codePage))
        return EncodeWithTable(text, *table);
    if (codePage == kSymbolPage)
        return EncodeSymbol(text);
    if (codePage == CP_UTF8)
        return text.toUtf8();
    const Iconv cd(IconvName(codePage), "UTF-16LE");
    if (!cd.valid())
        UnknownCodePage(codePage);
    if (text.isEmpty())
        return QByteArray();
    // The input is the string's UTF-16 units, 2 bytes each, and the unit of 2 lets RunIconv skip a
    // whole surrogate pair.
    return RunIconv(cd, reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, 2, "?");
}

// An unknown character set gives 0, which equals CP_ACP, so passing the result on to a conversion
// reads it as 1252.
int CharsetToCodePage(int charset)
{
    switch (charset) {
    case 0: // ANSI
    case 1: // DEFAULT: the system ANSI page
        return 1252;
    case 2: // SYMBOL
        return 42;
    case 77: // MAC
        return 10000;
    case 128: // SHIFTJIS
        return 932;
    case 129: // HANGUL
        return 949;
    case 130: // JOHAB
        return 1361;
    case 134: // GB2312
        return 936;
    case 136: // CHINESEBIG5
        return 950;
    case 161: // GREEK
        return 1253;
    case 162: // TURKISH
        return 1254;
    case 163: // VIETNAMESE
        return 1258;
    case 177: // HEBREW
        return 1255;
    case 178: // ARABIC
        return 1256;
    case 186: // BALTIC
        return 1257;
    case 204: // RUSSIAN
        return 1251;
    case 222: // THAI
        return 874;
    case 238: // EASTEUROPE
        return 1250;
    case 255: // OEM
        return 850;
    default:
        return 0;
    }
}

// Each 850 byte decodes to one UTF-16 unit and each unit encodes back to one byte, so the output
// always has the input's length.
QByteArray OemToAnsi(const QByteArray &text)
{
    return EncodeWithTable(DecodeWithTable(text, kCp850), kCp1252);
}
