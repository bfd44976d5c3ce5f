#pragma once
// Routines the mail delivery shares: mail dates, Base64, the MIME type of a
// file, the texts of socket error codes and a message pump.
#include <QByteArray>
#include <QString>

// "Sun, 06 Nov 1994 08:49:37 GMT" with English names; the value is written
// as given, without any time-zone conversion.
QString FormatRfc822Date(double x);
// Minutes to add to local time to get UTC (daylight saving included).
int GetUtcBiasMinutes();
// A local date-time as the matching GMT date.
QString FormatRfc822DateUtc(double x);

// Standard alphabet with "=" padding, on one line.
QByteArray Base64Encode(const QByteArray &s);
// Lenient: trailing "=" are dropped and characters outside the alphabet
// count as 0. An unpadded input whose last incomplete group leaves non-zero
// bits gets one more byte: the next byte of the group, holding those bits.
QByteArray Base64Decode(const QByteArray &s);

// Quoted-printable (RFC 2045) of text whose lines end in CR LF: those line
// ends stay, every line is at most 76 characters (longer ones are cut by
// soft line breaks), "=", control and 8-bit bytes and a blank or tab at a
// line's end are written as "=XX".
QByteArray QuotedPrintableEncode(const QByteArray &s);

// The type the desktop's MIME database records for the file's extension;
// "application/octet-stream" when it has none. The file is not read.
QString GetFileMimeType(const QString &FileName);

// The description of a socket error code followed by the code in
// parentheses, e.g. "Connection refused.(10061)"; "Unknown error(n)" for
// codes without one.
QString GetSocketErrorText(int code);

// Handles every waiting event of the thread, then sleeps 1 ms.
void PumpMessages();
