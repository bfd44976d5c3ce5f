#pragma once
// Conversion between 8-bit text in a numbered code page and QString.
// CP1252 (ANSI) and CP850 (OEM) are our own tables; other pages go through
// iconv. A character that has no place in the target becomes "?".
#include <QString>
#include <QByteArray>

// Pseudo code pages with the numbers callers pass around.
constexpr int CP_ACP = 0;        // the system ANSI page (1252 here)
constexpr int CP_OEMCP = 1;      // the system OEM page (850 here)
constexpr int CP_MACCP = 2;      // the Macintosh page (10000)
constexpr int CP_THREAD_ACP = 3; // same as CP_ACP
constexpr int CP_UTF8 = 65001;

// The real page number behind a pseudo page (0..3); others unchanged.
int ResolveCodePage(int codePage);
// True when text in the page can be converted.
bool IsCodePageSupported(int codePage);

// Bytes in the page to text; raises EConvertError for an unknown page.
QString CodePageToUnicode(const QByteArray &bytes, int codePage);
// Text to bytes in the page; raises EConvertError for an unknown page.
QByteArray UnicodeToCodePage(const QString &text, int codePage);

// The code page of a font character set (ANSI_CHARSET 0, DEFAULT_CHARSET 1,
// SYMBOL_CHARSET 2, MAC_CHARSET 77, SHIFTJIS_CHARSET 128 ... OEM_CHARSET 255);
// 0 for a character set it does not know.
int CharsetToCodePage(int charset);

// OEM (850) bytes to ANSI (1252) bytes, same length; "?" where ANSI has no
// such character.
QByteArray OemToAnsi(const QByteArray &text);
