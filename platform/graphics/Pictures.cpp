/*
 * Decodes, encodes and holds raster pictures, and lets TPicture choose and own a graphic class for
 * any given bytes. DIB and BMP data are decoded by hand into 32-bit QImages after size and bounds
 * checks, and written back as 24- or 32-bit or 1-bit BMP; JPEG goes through libjpeg with
 * setjmp-based error handling, while PNG and icons go through Qt's image readers. TGraphic sends
 * all file and stream input and output through each subclass's LoadFromData and SaveToData, and
 * every change ends in Changed, which fires OnChange. TPicture keeps its own copy of any graphic
 * it is given and forwards that graphic's change events as its own. Before loading, it detects the
 * format by signature, by a database-blob header or by a stored class name.
 */
#include "platform/graphics/Pictures.h"
#include "platform/core/ErrorTexts.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/core/Streams.h"
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

QUIRAMOR_IMPLEMENT_CLASS(TGraphic)
QUIRAMOR_IMPLEMENT_CLASS(TBitmap)
QUIRAMOR_IMPLEMENT_CLASS(TRasterFileGraphic)
QUIRAMOR_IMPLEMENT_CLASS(TJPEGImage)
QUIRAMOR_IMPLEMENT_CLASS(TPngImage)
QUIRAMOR_IMPLEMENT_CLASS(TIcon)
QUIRAMOR_IMPLEMENT_CLASS(TPicture)

namespace {

// Every decoder refuses input through this, so callers see one exception type, EInvalidGraphic,
// for any format; the message names the kind of image.
[[noreturn]] void InvalidImage(const QString &kind)
{
    throw EInvalidGraphic(QStringLiteral("Imagem %1 inválida").arg(kind));
}

// Pixel limit of 2^28 (268,435,456), checked before any buffer is sized. 20000 × 20000 =
// 400,000,000 is refused, while 16384 × 16384 equals the limit and passes, because the checks use
// >.
constexpr qint64 kMaxPixels = qint64(1) << 28;

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile file(fileName);
    // An open failure becomes EFOpenError carrying the system's error text.
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(OpenFileErrorText(fileName, file.errorString()));
    return file.readAll();
}

void WriteWholeFile(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    // A short write is treated like an open failure, so a partly written file also raises
    // EFCreateError.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw EFCreateError(CreateFileErrorText(fileName, file.errorString()));
}

// All fields here are little-endian and may be unaligned. Callers must first check that 4 or 2
// bytes are available at p.
quint32 U32(const char *p) { return qFromLittleEndian<quint32>(p); }
quint16 U16(const char *p) { return qFromLittleEndian<quint16>(p); }

// One channel of a bit-field pixel scaled to 8 bits.
struct TMask {
    quint32 Mask = 0;
    int Shift = 0;
    quint32 Max = 0;
    // Shift is the position of the lowest set bit and Max the largest value the field holds;
    // 0x7C00 gives Shift 10 and Max 31. A zero mask leaves Max at 0.
    explicit TMask(quint32 m = 0) : Mask(m)
    {
        if (m) {
            Shift = std::countr_zero(m);
            Max = m >> Shift;
        }
    }
    // Scales the field to 0..255. With mask 0x7C00, v = 0x7C00 gives 31*255/31 = 255 and v =
    // 0x4000 gives 16*255/31 = 131; a zero mask always yields 0.
    int Get(quint32 v) const { return Max ? int(((v & Mask) >> Shift) * 255 / Max) : 0; }
};

// Gives a null QImage when Qt cannot decode the data; every caller tests isNull.
QImage ImageFromData(const QByteArray &data, const char *format)
{
    QImage image;
    image.loadFromData(data, format);
    return image;
}

} // namespace

// --- DIB and BMP -----------------------------------------------------------

QImage DecodeDib(const char *Info, qsizetype InfoSize, const char *Bits, qsizetype BitsSize, bool KeepAlpha)
{
    // The smallest info header is 12 bytes, and it must be present before any field is read.
    if (InfoSize < 12)
        InvalidImage(QStringLiteral("Bitmap"));
    const quint32 headerSize = U32(Info);
    qint64 w, h;
    int bpp;
    quint32 compression = 0, clrUsed = 0;
    int entrySize = 4;
    // The 12-byte core header has a 16-bit unsigned width, a signed 16-bit height and 3-byte
    // palette entries (blue, green, red with no spare byte).
    if (headerSize == 12) {
        w = U16(Info + 4);
        h = qint16(U16(Info + 6));
        bpp = U16(Info + 10);
        entrySize = 3;
    } else if (headerSize >= 40 && headerSize <= quint64(InfoSize)) {
        w = qint32(U32(Info + 4));
        h = qint32(U32(Info + 8));
        bpp = U16(Info + 14);
        compression = U32(Info + 16);
        clrUsed = U32(Info + 32);
    } else {
        InvalidImage(QStringLiteral("Bitmap"));
    }
    // A negative height marks rows stored top to bottom; otherwise the first row in Bits is the
    // bottom one.
    const bool topDown = h < 0;
    if (topDown)
        h = -h;
    // After the sign is removed, both sides must lie in 1..65535 and the area must stay within
    // kMaxPixels before any image is allocated.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || w * h > kMaxPixels)
        InvalidImage(QStringLiteral("Bitmap"));

    if (compression == 1 || compression == 2) {
        // Run-length coded: a file for the framework-compatible reader.
        QByteArray file("BM");
        // Pixel data starts after the 14-byte file header and the whole info block, palette
        // included; InfoSize 40 + 1024 gives offset 1078. After "BM", head's bytes 0..3 land at
        // file bytes 2..5 (total size) and bytes 8..11 at 10..13 (data offset).
        const quint32 off = 14 + quint32(InfoSize);
        QByteArray head(12, '\0');
        qToLittleEndian<quint32>(off + quint32(BitsSize), head.data());
        qToLittleEndian<quint32>(off, head.data() + 8);
        file += head + QByteArray(Info, InfoSize) + QByteArray(Bits, BitsSize);
        const QImage image = ImageFromData(file, "BMP");
        if (image.isNull())
            InvalidImage(QStringLiteral("Bitmap"));
        return image;
    }
    if (compression == 4 || compression == 5) {
        // Compressions 4 and 5 carry a complete JPEG or PNG stream in Bits, so the header's sizes
        // play no part.
        const QImage image = ImageFromData(QByteArray(Bits, BitsSize), compression == 4 ? "JPEG" : "PNG");
        if (image.isNull())
            InvalidImage(QStringLiteral("Bitmap"));
        return image;
    }
    // Only compressions 0 and 3 reach the hand decoder, and only at 1, 4, 8, 16, 24 or 32 bits per
    // pixel.
    if ((compression != 0 && compression != 3) || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        InvalidImage(QStringLiteral("Bitmap"));

    // Rows are padded to 4 bytes. At w = 3 and 24 bpp the stride is (72+31)/32*4 = 12 bytes, but
    // the last row needs only (72+7)/8 = 9, so the size check lets the final row omit its padding.
    const qint64 stride = ((w * bpp + 31) / 32) * 4;
    const qint64 lastRow = (w * bpp + 7) / 8;
    if (BitsSize < stride * (h - 1) + lastRow)
        InvalidImage(QStringLiteral("Bitmap"));

    // The palette follows the header; with a 40-byte header and bit fields, the three masks come
    // first and push it 12 bytes further.
    qint64 paletteAt = headerSize;
    TMask red, green, blue;
    if (bpp == 16 || bpp == 32) {
        if (compression == 3) {
            const qint64 maskAt = headerSize == 40 ? 40 : 40;
            // The three 4-byte masks must fit inside Info.
            if (InfoSize < maskAt + 12)
                InvalidImage(QStringLiteral("Bitmap"));
            red = TMask(U32(Info + maskAt));
            green = TMask(U32(Info + maskAt + 4));
            blue = TMask(U32(Info + maskAt + 8));
            if (headerSize == 40)
                paletteAt += 12;
        } else if (bpp == 16) {
            // Without bit fields, 16 bpp is 5-5-5 and 32 bpp is 8-8-8 with the top byte ignored.
            red = TMask(0x7C00), green = TMask(0x3E0), blue = TMask(0x1F);
        } else {
            red = TMask(0xFF0000), green = TMask(0xFF00), blue = TMask(0xFF);
        }
    }
    std::vector<QRgb> palette;
    if (bpp <= 8) {
        // A count of 0 means all 2^bpp entries, and a larger count is cut to 2^bpp. A palette
        // running past Info is cut to the entries that fit: at 8 bpp with clrUsed 0, paletteAt 40
        // and InfoSize 552, 256 entries would need 1064 bytes, so count becomes 512/4 = 128.
        qint64 count = clrUsed ? clrUsed : (qint64(1) << bpp);
        count = std::min<qint64>(count, qint64(1) << bpp);
        if (paletteAt + count * entrySize > InfoSize)
            count = (InfoSize - paletteAt) / entrySize;
        // Refused when not even one palette entry fits.
        if (count <= 0)
            InvalidImage(QStringLiteral("Bitmap"));
        // The table always holds 2^bpp entries, with missing ones black, so every pixel index
        // below stays in range.
        palette.resize(size_t(1) << bpp, qRgb(0, 0, 0));
        for (qint64 i = 0; i < count; ++i) {
            const uchar *e = reinterpret_cast<const uchar *>(Info + paletteAt + i * entrySize);
            palette[size_t(i)] = qRgb(e[2], e[1], e[0]);
        }
    }
    // Alpha is kept only for 32 bpp data and only when asked for; otherwise the top byte is
    // ignored and the image is opaque.
    const bool alpha = KeepAlpha && bpp == 32;
    QImage image(int(w), int(h), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A QImage that could not be allocated is null, and that is reported as out of memory.
    if (image.isNull())
        throw EOutOfMemory(QStringLiteral("Memória insuficiente"));
    for (qint64 y = 0; y < h; ++y) {
        // For bottom-up data, output row y reads source row h-1-y.
        const uchar *row = reinterpret_cast<const uchar *>(Bits + stride * (topDown ? y : h - 1 - y));
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        for (qint64 x = 0; x < w; ++x) {
            switch (bpp) {
            // At 1 bpp the high bit is the leftmost pixel; x = 9 reads byte 1, bit 6.
            case 1: out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
            // At 4 bpp the high nibble is the left pixel of each byte.
            case 4: out[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
            case 8: out[x] = palette[row[x]]; break;
            case 16: {
                const quint32 v = qFromLittleEndian<quint16>(row + 2 * x);
                out[x] = qRgb(red.Get(v), green.Get(v), blue.Get(v));
                break;
            }
            // 24-bit pixels are stored blue, green, red.
            case 24: out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            case 32: {
                const quint32 v = qFromLittleEndian<quint32>(row + 4 * x);
                // With alpha, the bytes are read directly as blue, green, red, alpha, and the
                // masks are not used.
                out[x] = alpha ? qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3])
                               : qRgb(red.Get(v), green.Get(v), blue.Get(v));
                break;
            }
            }
        }
    }
    return image;
}

QImage DecodeBmp(const QByteArray &Data)
{
    // Needs the 14-byte file header plus at least the smallest info header.
    if (Data.size() < 14 + 12 || !Data.startsWith("BM"))
        InvalidImage(QStringLiteral("Bitmap"));
    const quint32 offBits = U32(Data.constData() + 10);
    // The pixel offset at byte 10 must lie past the minimal headers and within the data;
    // everything from byte 14 up to it is passed as the info block, palette and masks included.
    if (offBits < 14 + 12 || offBits > quint32(Data.size()))
        InvalidImage(QStringLiteral("Bitmap"));
    return DecodeDib(Data.constData() + 14, offBits - 14, Data.constData() + offBits, Data.size() - offBits);
}

// A two-colour image as a 1-bit bottom-up BMP file with its two colours.
QByteArray EncodeMonoBmp(const QImage &Image)
{
    // Format_Mono packs each row one bit per pixel with a colour table, which is what the file
    // stores.
    const QImage src = Image.convertToFormat(QImage::Format_Mono);
    const int w = src.width(), h = src.height();
    const int stride = ((w + 31) / 32) * 4;
    // 14-byte file header, 40-byte info header and two 4-byte palette entries put the pixels at
    // offset 62.
    const int offset = 14 + 40 + 2 * 4;
    QByteArray out(offset + qsizetype(stride) * h, '\0');
    char *p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(out.size()), p + 2);
    qToLittleEndian<quint32>(quint32(offset), p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(w, p + 18);
    qToLittleEndian<qint32>(h, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(1, p + 28);
    qToLittleEndian<quint32>(quint32(stride * h), p + 34);
    qToLittleEndian<qint32>(3780, p + 38); // 96 per inch in pixels per metre
    qToLittleEndian<qint32>(3780, p + 42);
    qToLittleEndian<quint32>(2, p + 46);
    const QList<QRgb> table = src.colorTable();
    for (int i = 0; i < 2; ++i) {
        // A table shorter than two entries is filled with black for index 0 and white for index 1.
        const QRgb c = i < table.size() ? table[i] : (i ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        uchar *entry = reinterpret_cast<uchar *>(p + 54 + 4 * i);
        entry[0] = uchar(qBlue(c));
        entry[1] = uchar(qGreen(c));
        entry[2] = uchar(qRed(c));
    }
    // Format_Mono keeps the first pixel in the high bit, as BMP rows do.
    const int bytes = (w + 7) / 8;
    // Rows are written bottom-up; only the used bytes are copied, and the padding keeps the zeros
    // the buffer was created with.
    for (int y = 0; y < h; ++y)
        memcpy(p + offset + qsizetype(stride) * y, src.constScanLine(h - 1 - y), size_t(bytes));
    return out;
}

// A monochrome image is written as the 1-bit bitmap it is.
QByteArray EncodeBmp(const QImage &Image)
{
    if (Image.format() == QImage::Format_Mono || Image.format() == QImage::Format_MonoLSB)
        return EncodeMonoBmp(Image);
    // An image with alpha is written as 32-bit blue, green, red, alpha; any other as 24-bit blue,
    // green, red with no palette.
    const bool alpha = Image.hasAlphaChannel();
    const int w = Image.width(), h = Image.height(), bpp = alpha ? 32 : 24;
    const int stride = ((w * bpp + 31) / 32) * 4;
    const QImage src = Image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Without a palette the pixels start at 54; the compression field stays 0 from the zero fill.
    QByteArray out(14 + 40 + qsizetype(stride) * h, '\0');
    char *p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(out.size()), p + 2);
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(w, p + 18);
    qToLittleEndian<qint32>(h, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(quint16(bpp), p + 28);
    qToLittleEndian<quint32>(quint32(stride * h), p + 34);
    qToLittleEndian<qint32>(3780, p + 38); // 96 per inch in pixels per metre
    qToLittleEndian<qint32>(3780, p + 42);
    // Bottom-up rows again, each starting at 54 + stride*y, with padding bytes left zero.
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(h - 1 - y));
        uchar *row = reinterpret_cast<uchar *>(p + 54 + qsizetype(stride) * y);
        for (int x = 0; x < w; ++x) {
            *row++ = uchar(qBlue(line[x]));
            *row++ = uchar(qGreen(line[x]));
            *row++ = uchar(qRed(line[x]));
            if (alpha)
                *row++ = uchar(qAlpha(line[x]));
        }
    }
    return out;
}

// --- TGraphic --------------------------------------------------------------

TGraphic::TGraphic() = default;
TGraphic::~TGraphic() = default;

void TGraphic::Changed()
{
    // When TPicture owns a graphic, it sets OnChange to forward the event as its own change.
    if (OnChange)
        OnChange(this);
}

void TGraphic::SetTransparent(bool Value)
{
    // Setting the same value fires no change event.
    if (Value == m_transparent)
        return;
    m_transparent = Value;
    Changed();
}

void TGraphic::LoadFromFile(const QString &FileName)
{
    // File and stream input and output all go through LoadFromData and SaveToData, so subclasses
    // implement only those.
    LoadFromData(ReadWholeFile(FileName));
}

void TGraphic::SaveToFile(const QString &FileName) const
{
    WriteWholeFile(FileName, SaveToData());
}

void TGraphic::LoadFromStream(TStream *Stream)
{
    LoadFromData(Stream->ReadRest());
}

void TGraphic::SaveToStream(TStream *Stream) const
{
    Stream->WriteBuffer(SaveToData());
}

// --- TBitmap ---------------------------------------------------------------

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::Assign(TPersistent *Source)
{
    // Any graphic is copied as pixels through ToImage, and an empty one clears the bitmap;
    // assigning a bitmap to itself does nothing.
    if (auto *g = dynamic_cast<TGraphic *>(Source)) {
        if (g != this)
            SetImage(g->Empty() ? QImage() : g->ToImage());
        return;
    }
    TGraphic::Assign(Source);
}

void TBitmap::EndCanvas() const
{
    // Detaches the canvas before the image it paints on is replaced; SetSize and SetImage resume
    // it afterwards.
    if (m_canvas)
        m_canvas->Suspend();
}

void TBitmap::SetSize(int AWidth, int AHeight)
{
    // Negative sizes count as 0.
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    if (AWidth == Width() && AHeight == Height())
        return;
    // Checked before any state changes, so a refused size leaves the bitmap as it was.
    if (qint64(AWidth) * AHeight > kMaxPixels)
        throw EOutOfMemory(QStringLiteral("Memória insuficiente"));
    EndCanvas();
    m_width = AWidth;
    m_height = AHeight;
    QImage next;
    // The new white image gets the old pixels at its top-left, which crops or pads them; a zero
    // width or height leaves a null image.
    if (AWidth > 0 && AHeight > 0) {
        next = QImage(AWidth, AHeight, QImage::Format_RGB32);
        next.fill(Qt::white);
        if (!m_image.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, m_image);
        }
    }
    m_image = next;
    // The canvas is resumed only when there is an image; an empty bitmap keeps it suspended until
    // Canvas is called.
    if (m_canvas && !m_image.isNull())
        m_canvas->Resume();
    Changed();
}

TCanvas *TBitmap::Canvas()
{
    // The canvas is created on first use; later calls resume it, undoing EndCanvas.
    if (!m_canvas) {
        if (m_image.isNull()) {
            // A canvas needs pixels to paint on: an empty bitmap becomes 1 × 1.
            m_image = QImage(1, 1, QImage::Format_RGB32);
            m_image.fill(Qt::white);
        }
        m_canvas = std::make_unique<TPainterCanvas>(&m_image);
    } else {
        m_canvas->Resume();
    }
    return m_canvas.get();
}

void TBitmap::SetImage(const QImage &Image)
{
    EndCanvas();
    // Images with alpha are stored premultiplied, all others as RGB32.
    m_image = Image.isNull() ? QImage()
        : Image.convertToFormat(Image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    m_width = m_image.width();
    m_height = m_image.height();
    if (m_canvas && !m_image.isNull())
        m_canvas->Resume();
    Changed();
}

const QImage &TBitmap::Image() const
{
    return m_image;
}

TColor TBitmap::TransparentColor() const
{
    // clDefault means automatic, which takes the colour of the bottom-left pixel; an explicit
    // colour, or an empty bitmap, returns the stored value.
    if (m_transparentColor != clDefault || m_image.isNull())
        return m_transparentColor;
    return QColorToColor(m_image.pixelColor(0, m_image.height() - 1));
}

QImage TBitmap::MaskColor(const QImage &Image, TColor Color)
{
    QImage out = Image.convertToFormat(QImage::Format_ARGB32);
    // Pixels whose RGB equals the key become fully transparent; alpha plays no part in the
    // comparison.
    const QRgb key = ColorToQColor(Color).rgb() & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return out;
}

void TBitmap::Draw(TCanvas *ACanvas, const TRect &R)
{
    if (m_image.isNull())
        return;
    // Transparency applies only when the transparent colour is not clNone.
    if (Transparent() && TransparentColor() != clNone)
        ACanvas->StretchImage(R, MaskColor(m_image, TransparentColor()));
    else
        ACanvas->StretchImage(R, m_image.copy());
}

void TBitmap::LoadFromData(const QByteArray &Data)
{
    SetImage(DecodeBmp(Data));
}

QByteArray TBitmap::SaveToData() const
{
    // An empty bitmap saves as zero bytes.
    return m_image.isNull() ? QByteArray() : EncodeBmp(m_image);
}

QImage TBitmap::ToImage() const
{
    return m_image.copy();
}

// --- raster files ----------------------------------------------------------

void TRasterFileGraphic::Assign(TPersistent *Source)
{
    // For the same concrete class, the image and the original bytes are both copied, so saving
    // reproduces the source bytes. Any other graphic arrives as pixels through SetImage, which
    // drops original bytes.
    if (auto *g = dynamic_cast<TRasterFileGraphic *>(Source); g && g->ClassType() == ClassType()) {
        m_image = g->m_image;
        m_original = g->m_original;
        Changed();
        return;
    }
    if (auto *g = dynamic_cast<TGraphic *>(Source)) {
        SetImage(g->Empty() ? QImage() : g->ToImage());
        return;
    }
    TGraphic::Assign(Source);
}

void TRasterFileGraphic::SetImage(const QImage &Image)
{
    m_image = Image;
    // Clearing the original bytes makes SaveToData encode the new pixels.
    m_original.clear();
    Changed();
}

void TRasterFileGraphic::SetWidth(int Value)
{
    // Only the one dimension is scaled, and the other is kept at no less than 1; 0 clears the
    // image, and negative values are ignored.
    if (Value != Width() && Value >= 0)
        SetImage(Value == 0 ? QImage() : m_image.scaled(Value, std::max(1, Height())));
}

void TRasterFileGraphic::SetHeight(int Value)
{
    if (Value != Height() && Value >= 0)
        SetImage(Value == 0 ? QImage() : m_image.scaled(std::max(1, Width()), Value));
}

void TRasterFileGraphic::Draw(TCanvas *ACanvas, const TRect &R)
{
    if (!m_image.isNull())
        ACanvas->StretchImage(R, m_image);
}

QByteArray TRasterFileGraphic::SaveToData() const
{
    // Loaded bytes are saved exactly as read; only changed pixels are encoded. With no image,
    // m_original is returned, which SetImage leaves empty.
    if (!m_original.isEmpty() || m_image.isNull())
        return m_original;
    return Encode(m_image);
}

// --- JPEG ------------------------------------------------------------------

namespace {

// Manager is the first member, so the err pointer libjpeg holds can be cast back to the whole
// struct in JpegErrorExit.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info)
{
    // libjpeg's fatal handler must not return; this one formats the message into the struct and
    // jumps back to the setjmp in the decoder or encoder.
    auto *err = reinterpret_cast<TJpegError *>(info->err);
    (*info->err->format_message)(info, err->Message);
    std::longjmp(err->Jump, 1);
}

// Warnings and trace messages are dropped.
void JpegSilence(j_common_ptr, int) {}

struct TJpegPixels {
    unsigned char *Pixels = nullptr; // malloc'ed, width × height × 4 (BGRX)
    int Width = 0, Height = 0;
};

// Plain C data only between setjmp and longjmp.
bool JpegDecodeRaw(const unsigned char *data, unsigned long size, TJpegPixels *out, char *message)
{
    jpeg_decompress_struct info;
    TJpegError err;
    info.err = jpeg_std_error(&err.Manager);
    err.Manager.error_exit = JpegErrorExit;
    err.Manager.emit_message = JpegSilence;
    out->Pixels = nullptr;
    // After a jump, any pixel buffer is freed, the message is copied out and the decompressor is
    // destroyed.
    if (setjmp(err.Jump)) {
        std::free(out->Pixels);
        out->Pixels = nullptr;
        std::strncpy(message, err.Message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // CMYK and YCCK data are decoded as CMYK and converted below; all other colour spaces decode
    // straight to 4-byte BGRX.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_calc_output_dimensions(&info);
    // The output size is checked only after jpeg_calc_output_dimensions, and before anything is
    // allocated from it.
    if (info.output_width == 0 || info.output_height == 0
        || qint64(info.output_width) * info.output_height > kMaxPixels) {
        std::strcpy(message, "bad size");
        jpeg_destroy_decompress(&info);
        return false;
    }
    out->Width = int(info.output_width);
    out->Height = int(info.output_height);
    // 4 bytes per pixel, with rows packed back to back and no padding.
    out->Pixels = static_cast<unsigned char *>(std::malloc(size_t(out->Width) * out->Height * 4));
    if (!out->Pixels) {
        std::strcpy(message, "out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->Pixels + size_t(info.output_scanline) * out->Width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Inverted CMYK as the common writers store it.
        for (size_t i = 0; i < size_t(out->Width) * out->Height; ++i) {
            unsigned char *p = out->Pixels + 4 * i;
            const int c = p[0], m = p[1], y = p[2], k = p[3];
            // The stored values are taken as inverted. C 0, M 255, Y 255, K 255 gives blue 255,
            // green 255 and red 0, which is cyan.
            p[0] = (unsigned char)(y * k / 255);
            p[1] = (unsigned char)(m * k / 255);
            p[2] = (unsigned char)(c * k / 255);
            p[3] = 255;
        }
    }
    return true;
}

// Reads 4-byte BGRX rows at the given stride. libjpeg's memory destination allocates *outData, and
// the caller frees it in every case.
bool JpegEncodeRaw(const unsigned char *pixels, int width, int height, int stride, int quality, bool gray,
                   unsigned char **outData, unsigned long *outSize, char *message)
{
    jpeg_compress_struct info;
    TJpegError err;
    info.err = jpeg_std_error(&err.Manager);
    err.Manager.error_exit = JpegErrorExit;
    err.Manager.emit_message = JpegSilence;
    *outData = nullptr;
    *outSize = 0;
    // On error the compressor is destroyed, and any buffer at *outData is left for the caller to
    // free.
    if (setjmp(err.Jump)) {
        std::strncpy(message, err.Message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, outData, outSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    // Set after jpeg_set_defaults so the encoder converts the colour input to grayscale.
    if (gray)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

TJPEGImage::TJPEGImage() = default;

void TJPEGImage::Publish(TPublisher<TJPEGImage> &P)
{
    P.Integer("CompressionQuality", &TJPEGImage::CompressionQuality, &TJPEGImage::SetCompressionQuality).Default(90);
    P.Bool("Grayscale", &TJPEGImage::Grayscale, &TJPEGImage::SetGrayscale).Default(false);
}

QImage TJPEGImage::Decode(const QByteArray &Data)
{
    TJpegPixels pixels;
    char message[JMSG_LENGTH_MAX] = {};
    // Fewer than 4 bytes are refused before libjpeg sees them; libjpeg's own message becomes the
    // exception text.
    if (Data.size() < 4 || !JpegDecodeRaw(reinterpret_cast<const unsigned char *>(Data.constData()),
                                          static_cast<unsigned long>(Data.size()), &pixels, message))
        throw EInvalidGraphic(QStringLiteral("Erro na imagem JPEG: %1").arg(QString::fromLatin1(message)));
    // Wraps the malloc'ed buffer with std::free as its cleanup; the copy owns its own pixels, and
    // the buffer is freed when wrapped goes out of scope.
    QImage wrapped(pixels.Pixels, pixels.Width, pixels.Height, pixels.Width * 4, QImage::Format_RGB32, std::free,
                   pixels.Pixels);
    return wrapped.copy();
}

QByteArray TJPEGImage::EncodeJpeg(const QImage &Image, int Quality, bool Grayscale)
{
    // RGB32 gives the BGRX byte layout that JpegEncodeRaw declares, and the quality is clamped to
    // 1..100.
    const QImage src = Image.convertToFormat(QImage::Format_RGB32);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = JpegEncodeRaw(src.constBits(), src.width(), src.height(), int(src.bytesPerLine()),
                                  std::clamp(Quality, 1, 100), Grayscale, &data, &size, message);
    QByteArray out = ok ? QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)) : QByteArray();
    // libjpeg's buffer is freed on both paths, after its bytes have been copied.
    std::free(data);
    if (!ok)
        throw EInvalidGraphic(QStringLiteral("Erro na imagem JPEG: %1").arg(QString::fromLatin1(message)));
    return out;
}

void TJPEGImage::LoadFromData(const QByteArray &Data)
{
    // Decode runs first, so when it throws, the previous image and bytes stay in place.
    m_image = Decode(Data);
    m_original = Data;
    Changed();
}

QByteArray TJPEGImage::Encode(const QImage &Image) const
{
    return EncodeJpeg(Image, m_quality, m_grayscale);
}

void TJPEGImage::SetCompressionQuality(int Value)
{
    // Changing the quality or grayscale drops the original bytes, so the next save encodes with
    // the new settings.
    Value = std::clamp(Value, 1, 100);
    if (Value == m_quality)
        return;
    m_quality = Value;
    m_original.clear();
    Changed();
}

void TJPEGImage::SetGrayscale(bool Value)
{
    if (Value == m_grayscale)
        return;
    m_grayscale = Value;
    m_original.clear();
    Changed();
}

// --- PNG and icon ----------------------------------------------------------

void TPngImage::LoadFromData(const QByteArray &Data)
{
    const QImage image = ImageFromData(Data, "PNG");
    // The pixel area is checked after Qt has decoded the image.
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxPixels)
        InvalidImage(QStringLiteral("PNG"));
    m_image = image;
    m_original = Data;
    Changed();
}

QByteArray TPngImage::Encode(const QImage &Image) const
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!Image.save(&buffer, "PNG"))
        InvalidImage(QStringLiteral("PNG"));
    return out;
}

void TIcon::LoadFromData(const QByteArray &Data)
{
    // Directory: reserved 0, type 1, count, then 16-byte entries whose
    // image data must lie inside the file.
    if (Data.size() < 6 + 16 || U16(Data.constData()) != 0 || U16(Data.constData() + 2) != 1)
        InvalidImage(QStringLiteral("Icon"));
    const int count = U16(Data.constData() + 4);
    // The directory of count 16-byte entries must fit in the data.
    if (count == 0 || 6 + 16 * qsizetype(count) > Data.size())
        InvalidImage(QStringLiteral("Icon"));
    for (int i = 0; i < count; ++i) {
        const char *e = Data.constData() + 6 + 16 * i;
        const quint32 size = U32(e + 8), offset = U32(e + 12);
        // The size is compared with the room left after offset, so the sum cannot overflow: with
        // 1000 bytes, offset 900 and size 200, 200 > 100 refuses the file.
        if (size == 0 || offset > quint32(Data.size()) || size > quint32(Data.size()) - offset)
            InvalidImage(QStringLiteral("Icon"));
    }
    const QImage image = ImageFromData(Data, "ICO");
    if (image.isNull())
        InvalidImage(QStringLiteral("Icon"));
    m_image = image;
    m_original = Data;
    Changed();
}

QByteArray TIcon::Encode(const QImage &Image) const
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ICO");
    // An image larger than 256 on either side is scaled to fit 256 × 256 with its aspect kept; 512
    // × 300 becomes 256 × 150.
    if (!writer.write(Image.width() > 256 || Image.height() > 256 ? Image.scaled(256, 256, Qt::KeepAspectRatio) : Image))
        InvalidImage(QStringLiteral("Icon"));
    return out;
}

// --- TPicture --------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TPicture::Assign(TPersistent *Source)
{
    // Null clears the picture; another picture's graphic, or a graphic itself, is copied.
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto *p = dynamic_cast<TPicture *>(Source)) {
        SetGraphic(p->Graphic());
        return;
    }
    if (auto *g = dynamic_cast<TGraphic *>(Source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(Source);
}

void TPicture::SetGraphic(TGraphic *Value)
{
    // The same pointer does nothing, which covers assigning a picture its own graphic.
    if (Value == m_graphic.get())
        return;
    std::unique_ptr<TGraphic> copy;
    if (Value) {
        // A new object of the source's own class is made through the class registry and copies the
        // source by Assign, so the picture never shares the caller's graphic.
        copy.reset(static_cast<TGraphic *>(Value->ClassType()->Create()));
        copy->Assign(Value);
        copy->OnChange = [this](TObject *) { Changed(); };
    }
    m_graphic = std::move(copy);
    Changed();
}

TBitmap *TPicture::Bitmap()
{
    // Any other graphic is replaced by a bitmap holding its pixels, and empty graphics are not
    // copied; later calls return the same bitmap.
    auto *b = dynamic_cast<TBitmap *>(m_graphic.get());
    if (!b) {
        auto bitmap = std::make_unique<TBitmap>();
        if (m_graphic && !m_graphic->Empty())
            bitmap->Assign(m_graphic.get());
        bitmap->OnChange = [this](TObject *) { Changed(); };
        b = bitmap.get();
        m_graphic = std::move(bitmap);
        Changed();
    }
    return b;
}

TMetafile *TPicture::Metafile()
{
    // Unlike Bitmap, the old graphic is discarded, not converted: the picture gets an empty
    // metafile.
    auto *m = dynamic_cast<TMetafile *>(m_graphic.get());
    if (!m) {
        auto metafile = std::make_unique<TMetafile>();
        metafile->OnChange = [this](TObject *) { Changed(); };
        m = metafile.get();
        m_graphic = std::move(metafile);
        Changed();
    }
    return m;
}

TClass TPicture::ClassForData(const QByteArray &Data)
{
    // Signatures are tested in order and the first match wins; null means no format was
    // recognised.
    const char *d = Data.constData();
    const qsizetype n = Data.size();
    if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        return TBitmap::StaticClass();
    if (n >= 3 && uchar(d[0]) == 0xFF && uchar(d[1]) == 0xD8 && uchar(d[2]) == 0xFF)
        return TJPEGImage::StaticClass();
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return TPngImage::StaticClass();
    // Reserved word 0 and type 1, which TIcon::LoadFromData checks again in full.
    if (n >= 6 && U32(d) == 0x00010000u)
        return TIcon::StaticClass();
    // An EMF begins with an EMR_HEADER record whose signature sits at byte 40.
    if (n >= 44 && U32(d) == 1 && U32(d + 40) == kEmfSignature)
        return TMetafile::StaticClass();
    // These first words also select TMetafile, which reads Windows metafiles as well.
    if (n >= 4 && (U32(d) == 0x9AC6CDD7u || U32(d) == 0x00090001u || U32(d) == 0x00090002u))
        return TMetafile::StaticClass();
    return nullptr;
}

void TPicture::LoadFromData(const QByteArray &Data)
{
    QByteArray data = Data;
    TClass cls = ClassForData(data);
    // Blob header: 16-bit 1, 16-bit 0x0100 and a 32-bit length of the rest, so a 108-byte blob
    // must state 100.
    if (!cls && data.size() > 8 && U16(data.constData()) == 1 && U16(data.constData() + 2) == 0x0100
        && U32(data.constData() + 4) == quint32(data.size() - 8)) {
        // The graphic-field header of database blobs.
        data = data.mid(8);
        cls = ClassForData(data);
    }
    if (!cls && data.size() > 2) {
        // A stored picture: the class name as a short string, then its data,
        // for bitmaps behind a 32-bit size.
        const int len = uchar(data.at(0));
        // The name length must be 2..63 and fit in the data, with the name starting with 'T', as
        // StoredData writes it (e.g. length 7 then "TBitmap").
        if (len > 1 && len < 64 && len < data.size() && data.at(1) == 'T') {
            TClass named = GetClass(QString::fromLatin1(data.constData() + 1, len));
            if (named && named->InheritsFrom(TGraphic::StaticClass())) {
                data = data.mid(1 + len);
                // The 4-byte size is stripped only when it equals the remaining length exactly.
                if (data.size() >= 4 && U32(data.constData()) == quint32(data.size() - 4))
                    data = data.mid(4);
                // A recognised signature in the remaining data wins over the named class.
                cls = ClassForData(data) ? ClassForData(data) : named;
            }
        }
    }
    if (!cls) {
        // An unknown format leaves the picture empty before the exception.
        m_graphic.reset();
        Changed();
        throw EInvalidGraphic(QStringLiteral("Formato de imagem desconhecido"));
    }
    LoadGraphic(cls, data);
}

void TPicture::LoadGraphic(TClass GraphicClass, const QByteArray &Data)
{
    // The graphic loads into a new object first; on failure the picture ends empty and the
    // exception is rethrown.
    std::unique_ptr<TGraphic> graphic(static_cast<TGraphic *>(GraphicClass->Create()));
    try {
        graphic->LoadFromData(Data);
    } catch (...) {
        m_graphic.reset();
        Changed();
        throw;
    }
    // OnChange is connected only after loading, so the picture fires exactly one change of its
    // own.
    graphic->OnChange = [this](TObject *) { Changed(); };
    m_graphic = std::move(graphic);
    Changed();
}

QByteArray TPicture::SaveToData() const
{
    return m_graphic ? m_graphic->SaveToData() : QByteArray();
}

namespace {
struct TFileFormat {
    QString Extension;
    QString Description;
    TClass GraphicClass;
};

QList<TFileFormat> &fileFormats()
{
    // A function-local static, created on first use.
    static QList<TFileFormat> formats;
    return formats;
}

const TFileFormat *findFileFormat(const QString &Extension)
{
    for (const TFileFormat &f : fileFormats())
        if (f.Extension.compare(Extension, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}
} // namespace

void TPicture::RegisterFileFormat(const QString &Extension, const QString &Description, TClass GraphicClass)
{
    QList<TFileFormat> &formats = fileFormats();
    // Registering an extension again replaces its entry, matched without regard to case.
    formats.removeIf([&](const TFileFormat &f) { return f.Extension.compare(Extension, Qt::CaseInsensitive) == 0; });
    formats.append({Extension, Description, GraphicClass});
}

void TPicture::UnregisterGraphicClass(TClass GraphicClass)
{
    fileFormats().removeIf([&](const TFileFormat &f) { return f.GraphicClass == GraphicClass; });
}

TClass TPicture::FileFormatClass(const QString &Extension)
{
    const TFileFormat *f = findFileFormat(Extension);
    return f ? f->GraphicClass : nullptr;
}

QString TPicture::FileFormatDescription(const QString &Extension)
{
    const TFileFormat *f = findFileFormat(Extension);
    return f ? f->Description : QString();
}

void TPicture::LoadFromFile(const QString &FileName)
{
    const QByteArray data = ReadWholeFile(FileName);
    const int dot = int(FileName.lastIndexOf(u'.'));
    TClass byExtension = dot >= 0 ? FileFormatClass(FileName.mid(dot + 1)) : nullptr;
    // The extension decides only when the bytes match no signature and it names a graphic class; a
    // file "x.jpg" whose bytes start "BM" loads as a bitmap.
    if (ClassForData(data) || !byExtension || !byExtension->InheritsFrom(TGraphic::StaticClass())) {
        LoadFromData(data);
        return;
    }
    // The format its extension names decides (and says what is wrong).
    LoadGraphic(byExtension, data);
}

void TPicture::LoadFromStream(TStream *Stream)
{
    LoadFromData(Stream->ReadRest());
}

void TPicture::SaveToStream(TStream *Stream) const
{
    Stream->WriteBuffer(SaveToData());
}

QByteArray TPicture::StoredData() const
{
    // An empty graphic stores nothing. Otherwise a length byte, the class name, a 4-byte size for
    // bitmaps only, then the data, which is the layout LoadFromData reads back.
    if (!m_graphic || m_graphic->Empty())
        return {};
    const QByteArray name = m_graphic->ClassName().toLatin1();
    QByteArray out(1, char(name.size()));
    out += name;
    const QByteArray data = m_graphic->SaveToData();
    if (dynamic_cast<const TBitmap *>(m_graphic.get())) {
        char size[4];
        qToLittleEndian<quint32>(quint32(data.size()), size);
        out.append(size, 4);
    }
    return out + data;
}

void TPicture::DefineProperties(TFiler *Filer)
{
    // Data is written only for a non-empty graphic, and reading goes through LoadFromStream, so
    // every detection path applies.
    Filer->DefineBinaryProperty(
        QStringLiteral("Data"), [this](TStream *Stream) { LoadFromStream(Stream); },
        [this](TStream *Stream) { Stream->WriteBuffer(StoredData()); }, m_graphic && !m_graphic->Empty());
}

void TPicture::SaveToFile(const QString &FileName) const
{
    // With no graphic, nothing is written and no file is created.
    if (m_graphic)
        m_graphic->SaveToFile(FileName);
}
