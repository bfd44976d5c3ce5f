#pragma once
// Small routines the report engine shares: float comparison and text,
// CRC-32 and hex coding of streams, splitting of texts and page ranges,
// extraction of bracketed expressions, HTML colours, temporary files.
#include <QString>
#include <QStringList>
#include <cstdint>

class TStream;

// True when the values differ by more than 0.0001.
bool lvxFloatsDiffer(long double a, long double b);

// CRC-32 (IEEE 802.3) of the whole stream; its position is kept.
uint32_t lvxStreamCRC32(TStream *stream);
uint32_t lvxCRC32(const QByteArray &bytes);
QString lvxStreamToHex(TStream *stream);
// Decodes pairs of hex digits up to the first non-digit and writes the
// bytes at the stream's start.
void lvxHexToStream(const QString &text, TStream *stream);

// Accepts "," or "." as the decimal separator and ignores blanks; raises
// EConvertError for text that is no number.
long double lvxStrToFloat(const QString &text);

// Whole numbers as the general float text ("3"), others with two decimals
// and the process's decimal separator.
QString lvxFloatToStr(long double value);
// Exactly digits decimals, the given separator, no thousands separator.
QString lvxFloatToStrFixed(long double value, int digits, QChar decimalSeparator);
// The general float text (15 significant digits, the process's separator)
// with which templates store floats.
QString lvxFloatToXML(long double value);

void lvxSplitString(const QString &text, QStringList &list, QChar separator);
void lvxSplitValues(QStringList &list, const QString &text, QChar separator);
// From the opening delimiter at startPos (1-based) to its matching closing
// delimiter; quotes hide delimiters and nested pairs stay in result.
void lvxGetBracketedText(const QString &text, const QString &openDelim, const QString &closeDelim,
                         int &startPos, int &endPos, QString &result);
// "1,3,5-12" into page numbers as decimal texts; ranges are clamped to
// pageCount. Raises EConvertError for a part that is no number.
void lvxParsePageList(const QString &text, QStringList &list, int pageCount);
// "#rrggbb" of an RGB colour value (red in the low byte).
QString lvxColorToHTMLRGB(uint32_t rgb);
QString lvxReplaceChar(const QString &text, QChar find, QChar replace);
QString lvxSlashToBackslash(const QString &path);

template <class T> inline T lvxIfThen(bool flag, const T &trueValue, const T &falseValue)
{
    return flag ? trueValue : falseValue;
}
inline QString lvxIfThenStr(bool flag, const QString &t, const QString &f) { return flag ? t : f; }
inline int lvxIfThenInt(bool flag, int t, int f) { return flag ? t : f; }
inline long double lvxIfThenFloat(bool flag, long double t, long double f) { return flag ? t : f; }
inline uint32_t lvxIfThenColor(bool flag, uint32_t t, uint32_t f) { return flag ? t : f; }

// The system temporary folder, with its trailing "/".
QString lvxGetTempPath();
// A new empty file with the prefix "lv" in the temporary folder.
QString lvxGetTempFileName();
// The same in folder (the temporary folder when folder is empty).
QString lvxGetTempFileNameIn(const QString &folder);
QString lvxGetModuleFileName();
// The program's folder, with its trailing "/".
QString lvxGetAppPath();
