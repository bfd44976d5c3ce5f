/*
 * Gathers the report model's free helpers: float comparison and formatting, CRC-32 and hex round
 * trips of streams, splitting of value and page lists, bracket matching, error reporting by silent
 * mode, temporary files and folders, and drawing bitmaps and graphics onto a canvas. The only
 * state kept here is the CRC lookup table, built once on first use. The stream helpers set the
 * position to 0 before working. The drawing helpers restore any canvas stretch mode they change.
 */
#include "report/model/lvxUtils.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxRes.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <charconv>
#include <cstdlib>

bool lvxFloatsDiffer(long double a, long double b)
{
    // Values closer than 0.0001 count as equal, so 1.00005 and 1.0 do not differ.
    return std::fabs(a - b) > 0.0001L;
}

namespace {

const uint32_t *crcTable()
{
    // The 256-entry table for the reflected CRC-32 is built by the lambda on the first call only,
    // and later calls return the same array.
    static const auto table = [] {
        static uint32_t t[256];
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

uint32_t crcUpdate(uint32_t crc, const char *data, qint64 n)
{
    const uint32_t *t = crcTable();
    for (qint64 i = 0; i < n; ++i)
        crc = t[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

[[noreturn]] void notAnInteger(const QString &text)
{
    throw EConvertError(InvalidIntegerText(text));
}

} // namespace

uint32_t lvxCRC32(const QByteArray &bytes)
{
    // Starts from all ones and inverts the result, as lvxStreamCRC32 does, so both give the same
    // value for the same bytes.
    return ~crcUpdate(0xFFFFFFFFu, bytes.constData(), bytes.size());
}

uint32_t lvxStreamCRC32(TStream *stream)
{
    // The whole stream is hashed from position 0, and the caller's position is put back
    // afterwards.
    const qint64 saved = stream->Position();
    stream->SetPosition(0);
    uint32_t crc = 0xFFFFFFFFu;
    char buf[8192];
    qint64 n;
    while ((n = stream->Read(buf, sizeof buf)) > 0)
        crc = crcUpdate(crc, buf, n);
    stream->SetPosition(saved);
    return ~crc;
}

QString lvxStreamToHex(TStream *stream)
{
    // Hexes everything from the start, uppercase, and leaves the position at the end.
    stream->SetPosition(0);
    return QString::fromLatin1(stream->ReadRest().toHex().toUpper());
}

void lvxHexToStream(const QString &text, TStream *stream)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // Reads pairs of digits in either case until the first pair that is not hex. A lone last
    // character is ignored: "0A1" gives one byte, 0x0A.
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes.append(static_cast<char>(hi * 16 + lo));
    }
    stream->SetPosition(0);
    stream->WriteBuffer(bytes);
}

long double lvxStrToFloat(const QString &text)
{
    return StrToFloatEitherSeparator(text);
}

QString lvxFloatToStr(long double value)
{
    // Whole values use the general format. Others get two decimals, so 2.5 gives "2.50".
    if (value == std::trunc(value))
        return FloatToStr(double(value));
    return Format(QStringLiteral("%2.2f"), {value});
}

QString lvxFloatToStrFixed(long double value, int digits, QChar decimalSeparator)
{
    // PDF operands round the decimal value as written (595.275 gives 595.28),
    // not its binary approximation.
    return FloatToStrFixed(double(value), digits, decimalSeparator, 15);
}

QString lvxFloatToXML(long double value)
{
    QString out;
    lvxAppendFloatToXML(out, value);
    return out;
}

void lvxAppendFloatToXML(QString &Out, long double value)
{
    // Whole numbers, most of a prepared page's places and sizes, read the
    // same in the general format (-0 as 0); they skip the digit conversion
    // and go into the text without a string of their own.
    const double v = double(value);
    // Below 1e15 a whole double fits a 64-bit integer exactly, so to_chars gives the same digits.
    // -0.0 converts to 0 and writes "0".
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, qint64(v)).ptr;
        Out += QLatin1String(digits, end - digits);
        return;
    }
    Out += FloatToStr(v);
}

void lvxSplitString(const QString &text, QStringList &list, QChar separator)
{
    list.clear();
    if (text.isEmpty())
        return;
    // Empty parts inside are kept and one trailing separator is dropped, so "a;;b;" gives "a", "",
    // "b".
    list = text.split(separator);
    if (text.endsWith(separator))
        list.removeLast();
}

void lvxSplitValues(QStringList &list, const QString &text, QChar separator)
{
    list.clear();
    const int n = text.size();
    if (n == 0 || (n == 1 && text[0] == separator))
        return;
    int p = 0;
    // For "a,b,c" a part is cut at each separator and the last character takes the rest ("a", "b",
    // "c"). For "a,b," the last part is "b,".
    for (int i = 0; i < n; ++i) {
        if (i == n - 1 && !list.isEmpty()) {
            list.append(text.mid(p)); // a trailing separator stays with the last part
        } else if (text[i] == separator && i > p) {
            list.append(text.mid(p, i - p));
            p = i + 1;
        }
    }
}

bool lvxGetBracketedText(const QString &text, const QString &openDelim, const QString &closeDelim,
                         int &startPos, int &endPos, QString &result)
{
    result.clear();
    endPos = startPos;
    const int n = text.size();
    // Positions are 1-based. startPos must point at the opening delimiter, because the scan stops
    // at the first character where the depth is 0.
    if (n == 0 || startPos > n || startPos < 1)
        return false;
    int depth = 0;
    bool inDouble = false, inSingle = false;
    int p = startPos;
    // Most characters start neither delimiter: their first character rules
    // them out before a whole comparison.
    const QChar open0 = openDelim.isEmpty() ? QChar() : openDelim[0];
    const QChar close0 = closeDelim.isEmpty() ? QChar() : closeDelim[0];
    auto startsAt = [&](QStringView at, const QString &delim, QChar first) {
        return delim.isEmpty() || (at[0] == first && at.startsWith(delim));
    };
    while (true) {
        const QStringView at = QStringView(text).mid(p - 1);
        // Delimiters inside double or single quotes are not counted. A quote toggles its state
        // after the delimiter check on the same character.
        if (!inDouble && !inSingle) {
            if (startsAt(at, openDelim, open0)) {
                if (depth == 0)
                    startPos = p;
                ++depth;
            } else if (startsAt(at, closeDelim, close0)) {
                --depth;
            }
        }
        const QChar c = text[p - 1];
        if (c == QLatin1Char('"') && !inSingle)
            inDouble = !inDouble;
        else if (c == QLatin1Char('\'') && !inDouble)
            inSingle = !inSingle;
        if (depth == 0 || p >= n)
            break;
        ++p;
    }
    // For "f(a(b)c)" with "(" and ")" and startPos 2, the scan ends at p 8 with depth 0. The
    // result is "a(b)c", endPos is 8 and the return value is true.
    const int from = startPos + openDelim.size();
    result = from <= p ? text.mid(from - 1, p - from) : QString();
    endPos = startPos == p ? p : p + closeDelim.size() - 1;
    // False when the text ends before the depth returns to 0.
    return depth == 0;
}

void lvxParsePageList(const QString &text, QStringList &list, int pageCount)
{
    list.clear();
    QString s = text;
    // Spaces are removed. An open end such as "8-" becomes "8-pageCount", and a final comma closes
    // the last part.
    s.remove(QLatin1Char(' '));
    if (s.isEmpty())
        return;
    if (s.endsWith(QLatin1Char('-')))
        s += QString::number(pageCount);
    s += QLatin1Char(',');
    auto toInt = [](const QString &part) {
        bool ok = false;
        const int v = part.toInt(&ok);
        if (!ok)
            notAnInteger(part);
        return v;
    };
    int cut = 0;
    bool haveStart = false;
    int rangeStart = 0;
    // With 10 pages, "1,3-5" gives 1, 3, 4, 5 and "8-" gives 8, 9, 10. An empty or non-numeric
    // part such as in "1,,2" raises EConvertError.
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('-')) {
            rangeStart = toInt(s.mid(cut, i - cut));
            haveStart = true;
            cut = i + 1;
        } else if (s[i] == QLatin1Char(',')) {
            const int n = toInt(s.mid(cut, i - cut));
            cut = i + 1;
            if (haveStart) {
                // A range never reaches past the document, however wide it is written.
                const int last = std::min(n, std::max(pageCount, 0));
                for (int k = rangeStart; k <= last; ++k)
                    list.append(QString::number(k));
                haveStart = false;
            } else {
                list.append(QString::number(n));
            }
        }
    }
}

QString lvxColorToHTMLRGB(uint32_t rgb)
{
    // The low byte is red, so 0x0000FF gives "#ff0000". Digits are lowercase.
    return QString::asprintf("#%.2x%.2x%.2x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QString lvxColorToHTML(qint32 color)
{
    return lvxColorToHTMLRGB(uint32_t(ColorToRGB(color)));
}

void lvxErrorBox(const QString &text)
{
    TlvxProgress::HideAll();
    MessageBox(nullptr, text, lvxResources()->Get(QStringLiteral("mbError")), MB_OK | MB_ICONERROR);
}

void lvxReportError(TlvxComponent *report, const QString &text, TlvxErrorSource source)
{
    // Without a report, errors show as a message box.
    switch (report ? TlvxSilentMode(report->NewSilentMode()) : simMessageBoxes) {
    case simMessageBoxes:
        lvxErrorBox(text);
        break;
    case simSilent:
        // In silent mode only export errors are kept, and only when the report has an error list.
        if (source == TlvxErrorSource::Export)
            if (QStringList *errors = report->ReportErrors())
                errors->append(text);
        break;
    case simReThrow:
        throw Exception(text);
    }
}

void lvxDrawCheckerOverlay(TCanvas *canvas, int left, int top, int right, int bottom, qint32 color)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left + ((left + y + 1) & 1); x < right; x += 2)
            canvas->SetPixel(x, y, color);
}

TlvxRectArea::TlvxRectArea(const TlvxComponent *c)
    : X(c->AbsLeft()), Y(c->AbsTop()), X1(c->AbsLeft() + c->Width()), Y1(c->AbsTop() + c->Height())
{
}

bool TlvxRectArea::InterceptsX(const TlvxRectArea &a) const
{
    // Overlap needs more than 0.0001, so spans that only touch do not intercept: [0,10] and
    // [10,20] give false.
    if (a.X >= X1 - 0.0001L)
        return false;
    return a.X1 > X + 0.0001L;
}

bool TlvxRectArea::InterceptsY(const TlvxRectArea &a) const
{
    if (a.Y >= Y1 - 0.0001L)
        return false;
    return a.Y1 > Y + 0.0001L;
}

TlvxRectArea *TlvxRectArea::InterceptX(const TlvxRectArea &a) const
{
    if (!InterceptsX(a))
        return nullptr;
    // The overlap on X only, with Y left at 0. The caller owns the new object, and it is null when
    // there is no overlap.
    return new TlvxRectArea(std::max(X, a.X), 0, std::min(X1, a.X1), 0);
}

TlvxRectArea *TlvxRectArea::InterceptY(const TlvxRectArea &a) const
{
    if (!InterceptsY(a))
        return nullptr;
    // The overlap on Y only, with X left at 0. The caller owns the new object, and it is null when
    // there is no overlap.
    return new TlvxRectArea(0, std::max(Y, a.Y), 0, std::min(Y1, a.Y1));
}

QString lvxReplaceChar(const QString &text, QChar find, QChar replace)
{
    QString s = text;
    return s.replace(find, replace);
}

QString lvxSlashToBackslash(const QString &path)
{
    return lvxReplaceChar(path, QLatin1Char('/'), QLatin1Char('\\'));
}

QString lvxGetTempPath()
{
    QString p = QDir::tempPath();
    // Ends with a slash so that a file name can be appended directly.
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString lvxGetTempFileName()
{
    return lvxGetTempFileNameIn(QString());
}

QString lvxGetTempFileNameIn(const QString &folder)
{
    QString dir = folder.isEmpty() ? lvxGetTempPath() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QTemporaryFile f(dir + QStringLiteral("lvXXXXXX.tmp"));
    // The file is created and kept on disk so that its name stays reserved. The caller must delete
    // it.
    f.setAutoRemove(false);
    if (!f.open())
        throw EFCreateError(QStringLiteral("Não foi possível criar um arquivo temporário em \"%1\". %2").arg(dir, f.errorString()));
    return f.fileName();
}

QString lvxCreateTempFolder(const QString &folder)
{
    QString dir = folder.isEmpty() ? lvxGetTempPath() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QByteArray pattern = QFile::encodeName(dir + QStringLiteral("lvXXXXXX"));
    // mkdtemp replaces the XXXXXX in the buffer in place and creates the folder. errno is read at
    // once, before other calls can change it.
    if (!mkdtemp(pattern.data())) {
        const int error = errno;
        throw EFCreateError(QStringLiteral("Não foi possível criar a pasta \"%1\". %2")
                                .arg(dir, QString::fromLocal8Bit(strerror(error))));
    }
    return QFile::decodeName(pattern);
}

void DeleteFolderTree(const QString &Folder)
{
    const QString folder = NormalizePath(Folder);
    if (!DirectoryExists(folder))
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a link; what it points at stays.
        if (entry.isDir() && !entry.isSymLink())
            DeleteFolderTree(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    QDir().rmdir(folder);
}

QString lvxGetModuleFileName()
{
    return QCoreApplication::applicationFilePath();
}

QString lvxGetAppPath()
{
    QString p = QCoreApplication::applicationDirPath();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// ---------------------------------------------------------------- bitmaps and graphics

namespace {

// The image drawn into DestRect under the given stretch mode, the canvas's
// own mode restored afterwards.
void stretchWithMode(TCanvas *Canvas, const TRect &DestRect, const QImage &Image, int Mode)
{
    const int previous = Canvas->StretchMode();
    Canvas->SetStretchMode(Mode);
    Canvas->StretchImage(DestRect, Image);
    Canvas->SetStretchMode(previous);
}

} // namespace

void lvxStretchDIB(TCanvas *Canvas, const TRect &DestRect, TBitmap *Bitmap)
{
    // Device-independent bits and a memory copy give the same pixels here.
    lvxStretchBitmap(Canvas, DestRect, Bitmap);
}

void lvxStretchBitmap(TCanvas *Canvas, const TRect &DestRect, TBitmap *Bitmap)
{
    stretchWithMode(Canvas, DestRect, Bitmap->ToImage(), HALFTONE);
}

void lvxStretchTransparentBitmap(TCanvas *Canvas, const TRect &DestRect, TBitmap *Bitmap, bool UseDIB,
                                 qint32 TransparentColor)
{
    (void)UseDIB; // both paths give the same pixels here
    const QImage source = Bitmap->ToImage();
    // Absolute sizes let a mirrored rectangle still scale the picture.
    const int w = std::abs(DestRect.Width());
    const int h = std::abs(DestRect.Height());
    if (source.isNull() || w == 0 || h == 0)
        return;
    // Monochrome pictures are stretched by picking pixels, the others smoothed;
    // the transparency mask always picks, so that a pixel is either the
    // bitmap's or the background's.
    const bool mono = source.depth() == 1;
    QImage colours = source.convertToFormat(QImage::Format_ARGB32)
                         .scaled(w, h, Qt::IgnoreAspectRatio, mono ? Qt::FastTransformation : Qt::SmoothTransformation);
    const QImage mask = TBitmap::MaskColor(source, TransparentColor).scaled(w, h, Qt::IgnoreAspectRatio,
                                                                               Qt::FastTransformation);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(colours.scanLine(y));
        const auto *m = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        // Where the scaled mask has any alpha, the colour is made fully opaque. Elsewhere the
        // pixel becomes 0, fully transparent.
        for (int x = 0; x < w; ++x)
            line[x] = qAlpha(m[x]) ? (line[x] | 0xFF000000u) : 0;
    }
    stretchWithMode(Canvas, DestRect, colours, COLORONCOLOR);
}

void lvxDrawTransparentBitmap(TCanvas *Canvas, int X, int Y, TBitmap *Bitmap)
{
    if (!Bitmap || Bitmap->Empty())
        return;
    const QImage masked = TBitmap::MaskColor(Bitmap->ToImage(), Bitmap->TransparentColor());
    stretchWithMode(Canvas, TRect(X, Y, X + Bitmap->Width(), Y + Bitmap->Height()), masked, COLORONCOLOR);
}

void lvxDrawGraphic(TCanvas *Canvas, const TRect &DestRect, TGraphic *Graphic, qint32 TransparentColor,
                    bool Transparent, bool HighQuality, bool UseDIB)
{
    Canvas->Brush()->SetColor(clWhite);
    const bool metafile = dynamic_cast<TMetafile *>(Graphic) != nullptr;
    auto *bitmap = dynamic_cast<TBitmap *>(Graphic);
    // Metafiles are never flattened. Other graphics are drawn onto a bitmap of their own size
    // first when UseDIB or HighQuality is set, or when they are transparent but not bitmaps.
    if (!metafile && (UseDIB || (Transparent && !bitmap) || HighQuality)) {
        // Drawn onto a bitmap first (filled with the transparent colour, so
        // that a picture's own transparency turns into that colour).
        TBitmap flat;
        flat.SetSize(Graphic->Width(), Graphic->Height());
        // A graphic with no width or height draws nothing.
        if (flat.Empty())
            return;
        if (TransparentColor != clNone) {
            flat.Canvas()->Brush()->SetColor(TransparentColor);
            flat.Canvas()->FillRect(TRect(0, 0, flat.Width(), flat.Height()));
        }
        Graphic->Draw(flat.Canvas(), TRect(0, 0, flat.Width(), flat.Height()));
        // Transparency needs a colour here; without one the flattened bitmap is drawn opaque.
        if (Transparent && TransparentColor != clNone)
            lvxStretchTransparentBitmap(Canvas, DestRect, &flat, UseDIB, TransparentColor);
        else if (UseDIB)
            lvxStretchDIB(Canvas, DestRect, &flat);
        else
            lvxStretchBitmap(Canvas, DestRect, &flat);
        return;
    }
    Graphic->SetTransparent(Transparent);
    // A transparent bitmap uses TransparentColor, or its own transparent colour when that is
    // clNone.
    if (bitmap && Transparent)
        lvxStretchTransparentBitmap(Canvas, DestRect, bitmap, false,
                                    TransparentColor != clNone ? TransparentColor : bitmap->TransparentColor());
    else
        Canvas->StretchDraw(DestRect, Graphic);
}

void lvxGetDisplayScale(TCanvas *Canvas, bool NoModeCheck, double &ScaleX, double &ScaleY)
{
    // 96 pixels per inch is scale 1, so 144 gives 1.5.
    ScaleX = ScaleY = Canvas->PixelsPerInch() / 96.0;
    // At a scale other than 1, or with NoModeCheck, the canvas value stands. At 1 the primary
    // screen's logical size over its device size is used instead: 1280 logical pixels at ratio 1.5
    // give 1920 device pixels and a scale of 0.667.
    if ((std::fabs(ScaleX - 1) > 0.0001 && std::fabs(ScaleY - 1) > 0.0001) || NoModeCheck)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect logical = screen->geometry();
    const int deviceWidth = qRound(logical.width() * screen->devicePixelRatio());
    const int deviceHeight = qRound(logical.height() * screen->devicePixelRatio());
    if (deviceWidth <= 0 || deviceHeight <= 0)
        return;
    ScaleX = double(logical.width()) / deviceWidth;
    ScaleY = double(logical.height()) / deviceHeight;
}

TPngImage *lvxPngToRGBA(TPngImage *Png)
{
    // Colour type and bit depth from the file's header chunk.
    const QByteArray data = Png->SaveToData();
    int bitDepth = 8;
    int colourType = 6;
    // The 8-byte signature and the chunk length put the IHDR type at byte 12 and its data at byte
    // 16, with bit depth at 24 and colour type at 25. An unreadable header keeps type 6 and falls
    // to the plain copy below.
    if (data.size() >= 8 + 8 + 13 && data.mid(12, 4) == "IHDR") {
        bitDepth = uchar(data.at(24));
        colourType = uchar(data.at(25));
    }
    // unique_ptr frees the result if an exception is thrown. The caller owns what is released.
    auto result = std::make_unique<TPngImage>();
    QImage rgba;
    switch (colourType) {
    case 0: // grey
    case 2: // RGB: every alpha 255, also with a transparency chunk
        rgba = Png->ToImage().convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_RGBA8888);
        break;
    case 3: // palette: colours from PLTE, alpha from tRNS
        if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8)
            throw Exception(QStringLiteral("Unknown PNG BitDepth"));
        rgba = Png->ToImage().convertToFormat(QImage::Format_RGBA8888);
        break;
    case 4: // grey with alpha
        rgba = Png->ToImage().convertToFormat(QImage::Format_RGBA8888);
        break;
    default:
        // Colour type 6 and any other type not handled above are returned as an unchanged copy.
        result->Assign(Png);
        return result.release();
    }
    result->SetImage(rgba);
    return result.release();
}
