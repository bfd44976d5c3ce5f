/*
 * Helpers the mail client builds its messages and reports with: mail-header dates, Base64 both
 * ways, quoted-printable, the MIME type of an extension, socket error texts and a pump of the
 * thread's events. Each routine works only on its arguments, except that GetUtcBiasMinutes and
 * FormatRfc822DateUtc read the clock and PumpMessages runs the thread's event queue.
 */
#include "report/export/lvxNetUtils.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Files.h"
#include "platform/core/SysUtils.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QMimeDatabase>
#include <QThread>

namespace {

// Indexed from 0 for Sunday and from 0 for January; FormatRfc822Date shifts its day and month
// numbers onto these indexes.
const char *const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The Base64 alphabet, where a 6-bit value 0..63 is its index: 0 is 'A', 26 'a', 52 '0', 62 '+'
// and 63 '/'.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two digits for 0..99: 7 gives "07", while 12 stays "12".
QString Two(int v)
{
    return v < 10 ? QStringLiteral("0") + IntToStr(v) : IntToStr(v);
}

// The inverse of kAlphabet; any other character, '=' included, counts as 0, which keeps the
// decoder lenient.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

struct SocketError {
    int code;
    const char *text;
};

// Searched by GetSocketErrorText; a code that is not here gets the generic text.
const SocketError kSocketErrors[] = {
    {500, "Exception occured with astadataset"},
    {501, "Unauthorized remote control attempted"},
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. Check also the DataToSend property of the component (if any)."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Protocol not available."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Address not available."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty."},
    {10067, "Too many processes."},
    {10068, "Too many users."},
    {10069, "Disc Quota Exceeded."},
    {10070, "Stale NFS file handle."},
    {10071, "Too many levels of remote in path."},
    {10091, "Network subsystem is unavailable."},
    {10092, "WINSOCK DLL Version out of range."},
    {10093, "Winsock not loaded yet."},
    {11001, "Host not found."},
    {11002, "Non-authoritative 'Host not found' (try again or check DNS setup)."},
    {11003, "Non-recoverable errors: FORMERR, REFUSED, NOTIMP."},
    {11004, "Valid name, no data record (check DNSsetup)."},
};

} // namespace

QString FormatRfc822Date(double x)
{
    uint16_t y, m, d, h, n, s, ms;
    // x is a date-time in days; its parts are written as they are, so the caller chooses the time
    // zone.
    DecodeDateTime(x, y, m, d, h, n, s, ms);
    const int dow = DayOfWeek(x);
    // (dow + 6) % 7 maps 1..7 onto 0..6, so 1 picks "Sun" and 7 "Sat"; likewise (1 + 11) % 12 = 0
    // picks "Jan" for month 1 and 11 picks "Dec" for month 12.
    return QLatin1String(kDayNames[(dow + 6) % 7]) + QStringLiteral(", ") + Two(d) + QLatin1Char(' ')
        + QLatin1String(kMonthNames[(m + 11) % 12]) + QLatin1Char(' ') + IntToStr(y) + QLatin1Char(' ') + Two(h)
        + QLatin1Char(':') + Two(n) + QLatin1Char(':') + Two(s) + QStringLiteral(" GMT");
}

// offsetFromUtc is in seconds east of UTC: at UTC+2 it is 7200, which gives -120 minutes.
int GetUtcBiasMinutes()
{
    // offsetFromUtc already counts daylight saving when it is in force.
    return -QDateTime::currentDateTime().offsetFromUtc() / 60;
}

QString FormatRfc822DateUtc(double x)
{
    // Dividing by 1440 turns minutes into days: a bias of -120 subtracts 2/24 of a day, that is
    // two hours.
    return FormatRfc822Date(x + GetUtcBiasMinutes() / 1440.0);
}

QByteArray Base64Encode(const QByteArray &s)
{
    QByteArray out;
    // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((s.size() + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const uchar *>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes make 24 bits, read from the top as four 6-bit indexes.
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out.append(kAlphabet[v >> 18]);
        out.append(kAlphabet[(v >> 12) & 63]);
        out.append(kAlphabet[(v >> 6) & 63]);
        out.append(kAlphabet[v & 63]);
    }
    // One byte left gives 12 bits, written as two characters and "=="; two bytes give 18 bits,
    // written as three characters and "=".
    if (n - i == 1) {
        const uint32_t v = uint32_t(p[i]) << 16;
        out.append(kAlphabet[v >> 18]);
        out.append(kAlphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (n - i == 2) {
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
        out.append(kAlphabet[v >> 18]);
        out.append(kAlphabet[(v >> 12) & 63]);
        out.append(kAlphabet[(v >> 6) & 63]);
        out.append('=');
    }
    return out;
}

QByteArray QuotedPrintableEncode(const QByteArray &s)
{
    constexpr int kMaxLine = 76;
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(s.size() + s.size() / 8);
    int column = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(s[i]);
        // An input CR LF is a hard line break: it is copied as it is and starts a new output line.
        if (c == '\r' && i + 1 < n && s[i + 1] == '\n') {
            out += "\r\n";
            ++i;
            column = 0;
            continue;
        }
        // A byte ends its line when it is the input's last byte or a CR LF follows it; a blank or
        // tab there is written encoded, not literally.
        const bool lineEnd = i + 1 == n || (s[i + 1] == '\r' && i + 2 < n && s[i + 2] == '\n');
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
        const int width = literal ? 1 : 3;
        // Room for the soft break's "=" unless this is the line's last piece.
        if (column + width > kMaxLine - (lineEnd ? 0 : 1)) {
            // With 75 characters on the line, a literal that does not end the line would reach 76
            // plus the "=", so a soft break comes first; at the line's end, 76 still fits.
            out += "=\r\n";
            column = 0;
        }
        if (literal) {
            out += char(c);
        } else {
            // An encoded byte is "=" followed by two uppercase hex digits; '=' itself becomes
            // "=3D".
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        column += width;
    }
    return out;
}

QByteArray Base64Decode(const QByteArray &s)
{
    qsizetype n = s.size();
    // Trailing "=" only mark padding; n is left as the count of data characters.
    while (n > 0 && s[n - 1] == '=')
        --n;
    const bool padded = n < s.size();
    // Each character carries 6 bits, so n characters hold n * 3 / 4 whole bytes: "TQ==" leaves n =
    // 2 and a length of 1.
    qsizetype length = n * 3 / 4;
    const int rest = int(n % 4);
    if (!padded && rest != 0) {
        // The bits of the last character that no whole byte took.
        const int last = Base64Value(s[n - 1]);
        // Example: "TWF" (n = 3, rest 3) ends in 'F', value 5, and 5 & 3 = 1 is non-zero, so the
        // length grows from 2 to 3.
        const int spare = rest == 1 ? last : rest == 2 ? last & 0x0F : last & 0x03;
        if (spare != 0)
            ++length;
    }
    QByteArray out;
    out.reserve(length);
    // Each group of four characters, a short group filled with zeros, gives up to three bytes;
    // output stops at length, so fill bits past it are dropped.
    for (qsizetype i = 0; i < n; i += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 6 | uint32_t(i + k < n ? Base64Value(s[i + k]) : 0);
        for (int k = 0; k < 3 && out.size() < length; ++k)
            out.append(char(v >> (16 - 8 * k)));
    }
    return out;
}

QString GetFileMimeType(const QString &FileName)
{
    const QString ext = ExtractFileExt(FileName);
    // The extension needs more than one character; it is put after a fixed base name so that only
    // the extension is matched.
    if (ext.size() > 1) {
        // Only the extension decides, as the name's other parts or the
        // file's contents might suggest a different type.
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file") + ext);
        // The database's default type means no match, so the generic type below is returned.
        if (!types.isEmpty() && !types.first().isDefault())
            return types.first().name();
    }
    return QStringLiteral("application/octet-stream");
}

QString GetSocketErrorText(int code)
{
    QString text = QStringLiteral("Unknown error");
    // Linear search in which the first entry with the code wins; an unknown code such as 99 gives
    // "Unknown error(99)".
    for (const SocketError &e : kSocketErrors)
        if (e.code == code) {
            text = QLatin1String(e.text);
            break;
        }
    return text + QLatin1Char('(') + IntToStr(code) + QLatin1Char(')');
}

void PumpMessages()
{
    // A quit request ends the event loop that is running, not this pump.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The sleep keeps a loop that calls this pump from spinning at full speed while no events are
    // waiting.
    QThread::msleep(1);
}
