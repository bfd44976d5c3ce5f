/*
 * Tests the network helpers: RFC 822 date text in local time and in UTC under set time zones,
 * Base64 against RFC 4648 vectors, Qt's own encoder and malformed input, MIME types by file
 * extension, socket error texts and event pumping. The time-zone test changes TZ for the whole
 * process and restores it at the end, so later tests see the original zone.
 */
#include "report/export/lvxNetUtils.h"

#include "platform/core/DateUtils.h"
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <ctime>

// Milliseconds are dropped (the 400 ms case prints :09). Years outside four digits are not padded,
// so year 999 prints as "999", and the weekday comes out right at both ends of the range.
TEST(LvxNetUtils, Rfc822Dates)
{
    struct Case {
        TDateTime when;
        const char *text;
    } cases[] = {
        {EncodeDateTime(1994, 11, 6, 8, 49, 37, 0), "Sun, 06 Nov 1994 08:49:37 GMT"},
        {EncodeDateTime(2026, 12, 12, 23, 5, 9, 400), "Sat, 12 Dec 2026 23:05:09 GMT"},
        {EncodeDateTime(999, 1, 1, 0, 0, 0, 0), "Tue, 01 Jan 999 00:00:00 GMT"},
        {EncodeDateTime(9999, 12, 31, 12, 0, 0, 0), "Fri, 31 Dec 9999 12:00:00 GMT"},
    };
    // English names whatever the process's (Brazilian) settings say.
    for (const Case &c : cases)
        EXPECT_EQ(FormatRfc822Date(c.when), QLatin1String(c.text));
}

TEST(LvxNetUtils, UtcDatesFollowTheTimeZone)
{
    // Both the value and whether it was set are saved, so an unset TZ can be restored as unset
    // rather than as an empty string.
    const QByteArray saved = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    // In a POSIX TZ string the number is hours west of UTC, so "<-03>3" is three hours behind, a
    // bias of 180 minutes. tzset() makes the C library reread the variable.
    qputenv("TZ", "<-03>3");
    tzset();
    EXPECT_EQ(GetUtcBiasMinutes(), 180);
    // 22:30 local plus three hours is 01:30 the next day, so day, month and year all roll over
    // together, to Friday 1 January 2027.
    EXPECT_EQ(FormatRfc822DateUtc(EncodeDateTime(2026, 12, 31, 22, 30, 0, 0)), "Fri, 01 Jan 2027 01:30:00 GMT");
    // A negative offset is east of UTC, so five and a half hours ahead gives a bias of minus 330
    // minutes.
    qputenv("TZ", "<+0530>-5:30");
    tzset();
    EXPECT_EQ(GetUtcBiasMinutes(), -330);
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    // tzset() runs again after the restore, so the library drops the zone this test set.
    tzset();
}

TEST(LvxNetUtils, Base64Rfc4648Vectors)
{
    const char *const vectors[][2] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    // Each vector is checked both ways, so encoding and decoding must invert each other on every
    // padding case.
    for (const auto &v : vectors) {
        EXPECT_EQ(Base64Encode(v[0]), v[1]);
        EXPECT_EQ(Base64Decode(v[1]), v[0]);
    }
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The lengths are 0, 37, 74, 111, 148, 185 and 222, which leave remainders 0, 1 and 2 modulo
    // 3. Qt's toBase64 serves as an independent reference over every byte value.
    for (int len = 0; len <= 256; len += 37) {
        const QByteArray enc = Base64Encode(all.left(len));
        EXPECT_EQ(enc, all.left(len).toBase64());
        EXPECT_EQ(Base64Decode(enc), all.left(len));
    }
    // One line however long.
    EXPECT_FALSE(Base64Encode(QByteArray(1000, 'x')).contains('\n'));
}

// Padded input discards leftover bits, while unpadded input keeps them as a final byte. For
// example, "QR" is 010000 010001, which gives 'A' and then the four bits 0001 padded out to 0x10.
TEST(LvxNetUtils, Base64DecodeIsLenient)
{
    const struct {
        const char *in;
        QByteArray out;
    } cases[] = {
        {"=", ""},
        {"====", ""},
        {"Zm9vYg", "foob"},                 // unpadded, spare bits zero
        {"QR==", "A"},                      // padded: spare bits ignored
        {"QR", QByteArray("A\x10", 2)},     // unpadded: spare bits kept
        {"Q", QByteArray("\x40", 1)},
        {"A", ""},
        {"Zm9v!A==", QByteArray("foo\x00", 4)}, // '!' counts as 0
    };
    for (const auto &c : cases)
        EXPECT_EQ(Base64Decode(c.in).toHex(), c.out.toHex()) << c.in;
}

// Matching ignores case ("HTML"), accepts backslash paths, and ignores a dot in a directory name
// or a trailing dot. Any unlisted or missing extension gives application/octet-stream.
TEST(LvxNetUtils, MimeTypeByExtension)
{
    const char *const cases[][2] = {
        {"/tmp/relatorio.pdf", "application/pdf"},
        {"C:\\temp\\pagina.HTML", "text/html"},
        {"dados.csv", "text/csv"},
        {"figura.png", "image/png"},
        {"relatorio.lp3", "application/octet-stream"},
        {"Makefile", "application/octet-stream"},
        {"pasta.d/semextensao", "application/octet-stream"},
        {"ponto.", "application/octet-stream"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetFileMimeType(c[0]), QLatin1String(c[1])) << c[0];
}

// Known codes give their text followed by the code in parentheses. Unknown codes, including 0 and
// negatives, give "Unknown error" followed by the code.
TEST(LvxNetUtils, SocketErrorTexts)
{
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {10061, "Connection refused.(10061)"},
        {10060, "Connection timed out.(10060)"},
        {10054, "Connection reset by peer.(10054)"},
        {11001, "Host not found.(11001)"},
        {500, "Exception occured with astadataset(500)"},
        {10035, "Operation would block. Check also the DataToSend property of the component (if any).(10035)"},
        {11004, "Valid name, no data record (check DNSsetup).(11004)"},
        {10072, "Unknown error(10072)"},
        {0, "Unknown error(0)"},
        {-1, "Unknown error(-1)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetSocketErrorText(c.code), QLatin1String(c.text));
    for (int code : {10004, 10009, 10013, 10014, 10022, 10024, 10091, 10092, 10093, 11002, 11003})
        EXPECT_FALSE(GetSocketErrorText(code).startsWith("Unknown")) << code;
    // Every code from 10035 to 10071 has a text ending in a period before the code, while 10072
    // just past that range is unknown.
    for (int code = 10035; code <= 10071; ++code)
        EXPECT_TRUE(GetSocketErrorText(code).contains(".(")) << code;
}

TEST(LvxNetUtils, PumpMessagesRunsWaitingEvents)
{
    int ran = 0;
    // A zero-delay timer only fires when queued events are processed, so the count rises to 1 only
    // if PumpMessages runs them.
    QTimer::singleShot(0, [&] { ++ran; });
    PumpMessages();
    EXPECT_EQ(ran, 1);
}
