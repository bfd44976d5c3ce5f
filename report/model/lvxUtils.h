#pragma once
// Small routines the report engine shares: float comparison and text,
// CRC-32 and hex coding of streams, splitting of texts and page ranges,
// extraction of bracketed expressions, HTML colours, temporary files.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>

class TStream;
class TlvxComponent;
class TCanvas;
class TBitmap;
class TGraphic;
class TPngImage;
struct TRect;

// The longest side a page holds, in report pixels: 200 inches, the largest
// page a PDF file can carry. A coordinate, size, count or font height read
// from a file is taken within it before a loop, an allocation or an
// integer conversion depends on it, so that a template with a memo 1e95
// high still draws and exports quickly; the layout keeps the values read.
inline constexpr long double lvxPageLimit = 19200;
// Within -lvxPageLimit .. lvxPageLimit; not a number is 0.
inline long double lvxClampToPage(long double v)
{
    return std::isnan(v) ? 0 : std::clamp(v, -lvxPageLimit, lvxPageLimit);
}

// A font size in points within a page's height.
inline int lvxClampFontSize(int size)
{
    constexpr int most = int(lvxPageLimit * 72 / 96);
    return std::clamp(size, -most, most);
}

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
// The same appended to Out.
void lvxAppendFloatToXML(QString &Out, long double value);

void lvxSplitString(const QString &text, QStringList &list, QChar separator);
void lvxSplitValues(QStringList &list, const QString &text, QChar separator);
// From the opening delimiter at startPos (1-based) to its matching closing
// delimiter; quotes hide delimiters and nested pairs stay in result.
// Nothing was found when endPos equals startPos; the result is false when
// the text ended before the matching closing delimiter.
bool lvxGetBracketedText(const QString &text, const QString &openDelim, const QString &closeDelim,
                         int &startPos, int &endPos, QString &result);
// "1,3,5-12" into page numbers as decimal texts; ranges are clamped to
// pageCount. Raises EConvertError for a part that is no number.
void lvxParsePageList(const QString &text, QStringList &list, int pageCount);
// "#rrggbb" of an RGB colour value (red in the low byte).
QString lvxColorToHTMLRGB(uint32_t rgb);
// The same for any colour, system colours resolved first.
QString lvxColorToHTML(qint32 color);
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
// A new folder "lv…" of this user only (mode 0700), made in one step in
// folder (the temporary folder when empty), so no other process can take
// its name between choosing and creating it. EFCreateError on failure.
QString lvxCreateTempFolder(const QString &folder = QString());
// Removes Folder with everything in it: files are deleted, subfolders
// removed the same way; failures are ignored. A missing folder is left alone.
void DeleteFolderTree(const QString &Folder);
QString lvxGetModuleFileName();

// Paints every other pixel of the rectangle (those whose coordinates add up
// to an odd number) in color and leaves the others as they are.
void lvxDrawCheckerOverlay(TCanvas *canvas, int left, int top, int right, int bottom, qint32 color);

enum TlvxSilentMode { simMessageBoxes, simSilent, simReThrow };
// A modal error box captioned with the "mbError" text.
void lvxErrorBox(const QString &text);
// Where a reported error comes from: the silent mode keeps an export's
// failure in the report's errors, where the caller can still see it.
enum class TlvxErrorSource { Report, Export };
// One error reported by the report's silent mode: a box, nothing (a line
// appended to the report's errors for an export's failure), or an exception
// carrying the text.
void lvxReportError(TlvxComponent *report, const QString &text, TlvxErrorSource source = TlvxErrorSource::Report);

// An area in report pixels with overlap tests (tolerance 0.0001 pixel).
class TlvxRectArea {
public:
    TlvxRectArea(long double Left, long double Top, long double Right, long double Bottom)
        : X(Left), Y(Top), X1(Right), Y1(Bottom)
    {
    }
    // The area of an element: its absolute position and its size.
    explicit TlvxRectArea(const TlvxComponent *c);

    bool InterceptsX(const TlvxRectArea &a) const;
    bool InterceptsY(const TlvxRectArea &a) const;
    // The overlap (top and bottom, or left and right, 0), or nullptr; the
    // caller owns it.
    TlvxRectArea *InterceptX(const TlvxRectArea &a) const;
    TlvxRectArea *InterceptY(const TlvxRectArea &a) const;
    long double Max() const { return std::max(X1, Y1); }
    long double Min() const { return std::min(X, Y); }

    long double X, Y, X1, Y1;
};
// The program's folder, with its trailing "/".
QString lvxGetAppPath();

// Bitmaps stretched into DestRect with smoothing (halftone); the canvas's
// stretch mode is restored afterwards.
void lvxStretchDIB(TCanvas *Canvas, const TRect &DestRect, TBitmap *Bitmap);
void lvxStretchBitmap(TCanvas *Canvas, const TRect &DestRect, TBitmap *Bitmap);
// Pixels of TransparentColor leave the canvas as it was; the others show the
// bitmap. Edges stay hard: the mask is stretched without smoothing.
void lvxStretchTransparentBitmap(TCanvas *Canvas, const TRect &DestRect, TBitmap *Bitmap, bool UseDIB,
                                 qint32 TransparentColor);
// At the bitmap's own size with its own transparent colour; nothing for nil.
void lvxDrawTransparentBitmap(TCanvas *Canvas, int X, int Y, TBitmap *Bitmap);
// How a picture object draws its graphic.
void lvxDrawGraphic(TCanvas *Canvas, const TRect &DestRect, TGraphic *Graphic, qint32 TransparentColor,
                    bool Transparent, bool HighQuality, bool UseDIB);
// The canvas's pixels per inch against 96; on a plain 96-dpi canvas, the
// ratio of the desktop's logical size to its size in device pixels.
void lvxGetDisplayScale(TCanvas *Canvas, bool NoModeCheck, double &ScaleX, double &ScaleY);
// A new PNG picture of the same size in 8-bit RGBA (see the .cpp for the
// rules per colour type); "Unknown PNG BitDepth" for a palette picture of
// another depth than 1, 2, 4 or 8.
TPngImage *lvxPngToRGBA(TPngImage *Png);
