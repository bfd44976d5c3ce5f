/*
 * Draws prepared report pages into bitmaps and writes them as picture files. Start resets the
 * counters. StartPage makes a white bitmap, either one per page or, with separate files off, one
 * sized for all pages on the first page. ExportObject draws each printable view and widens the
 * covered area. FinishPage or Finish then crops, converts to black and white and hands the bitmap
 * to the format's WriteImage, through the caller's stream or an IO transport. The format classes
 * supply only WriteImage, except TIFF, which can instead append every page as one image of a
 * single file with its own writer.
 */
#include "report/export/lvxExportImage.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxExportFilter.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Pictures.h"
#include "report/export/GIF.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"

#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cmath>

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomImageExport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxBMPExport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxJPEGExport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGIFExport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxTIFFExport)

namespace {
// A joined bitmap never grows past this in either direction.
constexpr long double kMaxJoinedSide = 30000;
} // namespace

// ---------------------------------------------------------------- the base

TlvxCustomImageExport::TlvxCustomImageExport(TComponent *AOwner) : TlvxBaseDialogExportFilter(AOwner) {}

TlvxCustomImageExport::~TlvxCustomImageExport() = default;

// Registers the persisted properties with defaults that match the fields' initializers in the
// class.
void TlvxCustomImageExport::Publish(TPublisher<TlvxCustomImageExport> &P)
{
    using T = TlvxCustomImageExport;
    P.Integer("JPEGQuality", &T::JPEGQuality, &T::SetJPEGQuality).Default(90);
    P.Integer("Resolution", &T::Resolution, &T::SetResolution).Default(96);
    P.Bool("SeparateFiles", &T::SeparateFiles, &T::SetSeparateFiles).Default(true);
    P.Bool("CropImages", &T::CropImages, &T::SetCropImages).Default(false);
    P.Bool("Monochrome", &T::Monochrome, &T::SetMonochrome).Default(false);
    P.Bool("ExportNotPrintable", &T::ExportNotPrintable, &T::SetExportNotPrintable).Default(false);
    P.Bool("OpenAfterExport", &T::OpenAfterExport, &T::SetOpenAfterExport).Default(false);
}

void TlvxCustomImageExport::ReportError(const QString &Message)
{
    // An export's failure: silent mode keeps it in the report's errors.
    lvxReportError(Report(), Message, TlvxErrorSource::Export);
}

void TlvxCustomImageExport::NewBitmap(int Width, int Height)
{
    // A new bitmap replaces, and so frees, the previous one.
    FBitmap = std::make_unique<TBitmap>();
    TCanvas *canvas = FBitmap->Canvas();
    // FDiv is the export's resolution over the canvas's pixels per inch; e.g. Resolution 300 on a
    // 96 ppi canvas gives 3.125.
    FCurrentRes = canvas->PixelsPerInch();
    FDiv = static_cast<long double>(FResolution) / FCurrentRes;
    FBitmap->SetSize(Width, Height);
    canvas = FBitmap->Canvas();
    canvas->Brush()->SetColor(TColor(0xFFFFFF));
    canvas->FillRect(TRect(0, 0, FBitmap->Width(), FBitmap->Height()));
    // Min starts at the far edge and max at 0, so the covered area is empty (max not above min)
    // until ExportObject records a view, and FinishImage then skips cropping.
    FMaxX = FMaxY = 0;
    FMinX = FBitmap->Width();
    FMinY = FBitmap->Height();
}

bool TlvxCustomImageExport::Start()
{
    SetCurPage(false);
    FCurrentPage = 0;
    FYOffset = 0;
    FBitmap.reset();
    if (!FSeparateFiles) {
        // The scale is known before the first page sizes the joined bitmap.
        FCurrentRes = 96;
        FDiv = static_cast<long double>(FResolution) / FCurrentRes;
        FMaxX = FMaxY = 0;
        FFirstPage = true;
    }
    // Answers false when there is neither a file name nor a caller's stream, leaving nothing to
    // write to.
    return !FileName().isEmpty() || Stream();
}

void TlvxCustomImageExport::StartPage(TlvxReportPage *Page, int Index)
{
    (void)Index;
    ++FCurrentPage;
    // Uses the last known canvas resolution (96 after Start in joined mode); e.g. FDiv 3.125 turns
    // a 794-wide page into RoundPx(2481.25) pixels. With separate files NewBitmap then recomputes
    // FDiv from the new canvas.
    FDiv = static_cast<long double>(FResolution) / FCurrentRes;
    if (FSeparateFiles) {
        NewBitmap(RoundPx(Page->Width() * FDiv), RoundPx(Page->Height() * FDiv));
        return;
    }
    // In joined mode only the first page creates the bitmap; later pages draw into it below the
    // earlier ones at FYOffset.
    if (!FFirstPage)
        return;
    FFirstPage = false;
    long double width = 0, height = 0;
    TlvxCustomPreviewPages *pages = Report() ? Report()->PreviewPages() : nullptr;
    // Width is the widest page and height the sum of all pages; e.g. three 794 by 1123 pages give
    // 794 by 3369 before scaling.
    if (pages && pages->Count() > 0) {
        for (int i = 0; i < pages->Count(); ++i) {
            const TlvxPoint size = pages->PageSize(i);
            width = std::max(width, size.X);
            height += size.Y;
        }
    } else {
        width = Page->Width();
        height = Page->Height();
    }
    // Scaled, then clamped: ten 1123-high pages at FDiv 3.125 give 35093.75, cut to 30000, so the
    // lowest pages fall partly or wholly outside the bitmap.
    width = std::min(width * FDiv, kMaxJoinedSide);
    height = std::min(height * FDiv, kMaxJoinedSide);
    NewBitmap(RoundPx(width), RoundPx(height));
}

void TlvxCustomImageExport::ExportObject(TlvxComponent *Obj)
{
    auto *view = dynamic_cast<TlvxView *>(Obj);
    // Non-views, calls made before a bitmap exists and non-printable views (unless
    // ExportNotPrintable) draw nothing.
    if (!view || !FBitmap || !(ExportNotPrintable() || view->Printable()))
        return;
    // The page background is drawn but not counted, so cropping trims to the other views; the +1
    // makes the max edges exclusive, e.g. left 10, width 20 at FDiv 1 gives FMinX 10 and FMaxX 31.
    if (view->Name() != QLatin1String("_pagebackground")) {
        FMinX = std::min(FMinX, RoundPx(view->AbsLeft() * FDiv));
        FMinY = std::min(FMinY, RoundPx(view->AbsTop() * FDiv) + FYOffset);
        FMaxX = std::max(FMaxX, RoundPx((view->AbsLeft() + view->Width()) * FDiv) + 1);
        FMaxY = std::max(FMaxY, RoundPx((view->AbsTop() + view->Height()) * FDiv) + FYOffset + 1);
    }
    // Drawn at scale FDiv in both axes and shifted down by FYOffset, which stays 0 with separate
    // files.
    view->Draw(FBitmap->Canvas(), FDiv, FDiv, 0, FYOffset);
}

void TlvxCustomImageExport::FinishPage(TlvxReportPage *Page, int Index)
{
    (void)Index;
    // PaperWidth and PaperHeight report the paper size of the last page finished.
    FPaperWidth = Page->PaperWidth();
    FPaperHeight = Page->PaperHeight();
    if (FSeparateFiles)
        FinishImage();
    else
        FYOffset += RoundPx(Page->Height() * FDiv);
}

void TlvxCustomImageExport::Finish()
{
    // Joined mode writes its single picture only here, after every page.
    if (!FSeparateFiles)
        FinishImage();
}

void TlvxCustomImageExport::ApplyMonochrome()
{
    if (!FMonochrome || !FBitmap || FBitmap->Empty())
        return;
    // Threshold dithering to one bit, then back to 32-bit RGB, so every format receives an RGB
    // bitmap holding only black and white pixels.
    const QImage mono = FBitmap->Image().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    FBitmap->SetImage(mono.convertToFormat(QImage::Format_RGB32));
}

void TlvxCustomImageExport::FinishImage()
{
    // Nothing to do when no bitmap was made or it was already freed.
    if (!FBitmap)
        return;
    // An empty covered area (only the page background drawn) keeps the
    // whole picture; the rectangle is kept inside the bitmap.
    if (FCropImages && FMaxX > FMinX && FMaxY > FMinY) {
        // QPoint corners are inclusive while FMaxX and FMaxY are exclusive, hence the -1; e.g. 10
        // and 31 give x 10 to 30, 21 pixels wide.
        const QRect area = QRect(QPoint(FMinX, FMinY), QPoint(FMaxX - 1, FMaxY - 1))
                               .intersected(QRect(0, 0, FBitmap->Width(), FBitmap->Height()));
        if (!area.isEmpty())
            FBitmap->SetImage(FBitmap->Image().copy(area));
    }
    // Freed also when the picture cannot be written.
    struct Free {
        std::unique_ptr<TBitmap> &Bitmap;
        ~Free() { Bitmap.reset(); }
    } free{FBitmap};
    // Cropping comes first, so only the kept area is converted and written.
    ApplyMonochrome();
    StorePicture();
}

// A picture that cannot be written stops the export: the failure goes on
// to the export's run, which reports it once, instead of one box for each
// page of a folder that takes no file.
void TlvxCustomImageExport::StorePicture()
{
    // Separate files name each picture by page: page 3 asks for FileName with extension ".3" +
    // DefaultExt(), e.g. ".3.bmp"; joined output uses just DefaultExt().
    FFileSuffix = FSeparateFiles ? QLatin1Char('.') + QString::number(FCurrentPage) : QString();
    // A caller's stream takes the picture directly with no transport; with separate files every
    // page goes into that same stream, one after another.
    if (Stream()) {
        WriteImage(Stream());
        return;
    }
    TlvxCustomIOTransport *transport = IOTransport();
    // Without a transport set on the export, the default one is taken and set up from this
    // export's settings.
    if (!transport) {
        transport = DefaultIOTransport();
        transport->InitFromExport(this);
    }
    TStream *stream = transport->GetStream(ChangeFileExt(FileName(), FFileSuffix + DefaultExt()));
    // The transport's stream is handed back however writing ends.
    struct Release {
        TlvxCustomIOTransport *Transport;
        TStream *Stream;
        bool Saved = false;
        ~Release()
        {
            if (!Saved)
                Transport->FreeStream(Stream);
        }
    } release{transport, stream};
    // If WriteImage throws, Release's destructor hands the stream back; once written, Saved turns
    // that off and DoFilterSave then FreeStream run in order.
    WriteImage(stream);
    release.Saved = true;
    transport->DoFilterSave(stream);
    transport->FreeStream(stream);
}

// ---------------------------------------------------------------- the formats

TlvxBMPExport::TlvxBMPExport(TComponent *AOwner) : TlvxCustomImageExport(AOwner)
{
    // The extension StorePicture appends and the filter description from resources.
    SetDefaultExt(QStringLiteral(".bmp"));
    SetFilterDesc(lvxResources()->Get(QStringLiteral("BMPexportFilter")));
}

QString TlvxBMPExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("BMPexport"));
}

void TlvxBMPExport::WriteImage(TStream *Stream)
{
    // A monochrome picture is written as the 1-bit bitmap it is.
    if (Monochrome() && !FBitmap->Empty()) {
        Stream->WriteBuffer(EncodeBmp(FBitmap->Image().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)));
        return;
    }
    FBitmap->SaveToStream(Stream);
}

TlvxJPEGExport::TlvxJPEGExport(TComponent *AOwner) : TlvxCustomImageExport(AOwner)
{
    SetDefaultExt(QStringLiteral(".jpg"));
    SetFilterDesc(lvxResources()->Get(QStringLiteral("JPEGexportFilter")));
}

QString TlvxJPEGExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("JPEGexport"));
}

void TlvxJPEGExport::WriteImage(TStream *Stream)
{
    TJPEGImage jpeg;
    // The quality's low byte, as the encoder takes 1 to 100.
    jpeg.SetCompressionQuality(std::clamp(JPEGQuality() & 0xFF, 1, 100));
    jpeg.Assign(FBitmap.get());
    jpeg.SaveToStream(Stream);
}

TlvxGIFExport::TlvxGIFExport(TComponent *AOwner) : TlvxCustomImageExport(AOwner)
{
    SetDefaultExt(QStringLiteral(".gif"));
    SetFilterDesc(lvxResources()->Get(QStringLiteral("GifexportFilter")));
}

QString TlvxGIFExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("GIFexport"));
}

void TlvxGIFExport::WriteImage(TStream *Stream)
{
    // No monochrome handling of its own; the image dialog disables Monochrome for GIF.
    WriteGif89a(Stream, FBitmap.get());
}

// ---------------------------------------------------------------- TIFF

TlvxTIFFExport::TlvxTIFFExport(TComponent *AOwner) : TlvxCustomImageExport(AOwner)
{
    SetDefaultExt(QStringLiteral(".tif"));
    SetFilterDesc(lvxResources()->Get(QStringLiteral("TIFFexportFilter")));
}

TlvxTIFFExport::~TlvxTIFFExport()
{
    // Only an export started and never finished leaves the file open; a
    // destructor has no run to hand the failure on to.
    try {
        CloseMultiStream();
    } catch (const Exception &e) {
        ReportError(e.Message());
    }
}

void TlvxTIFFExport::Publish(TPublisher<TlvxTIFFExport> &P)
{
    using T = TlvxTIFFExport;
    P.Bool("MultiImage", &T::MultiImage, &T::SetMultiImage).Default(false);
}

QString TlvxTIFFExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("TIFFexport"));
}

void TlvxTIFFExport::WriteImage(TStream *Stream)
{
    // In these modes each stream or file receives one picture, so First is always true and the
    // header is written.
    WriteTIFFImage(Stream, FBitmap.get(), true);
}

bool TlvxTIFFExport::Start()
{
    // Separate files turn MultiImage off in the property itself, so it stays off until set again.
    if (SeparateFiles())
        FMultiImage = false;
    if (!Multi())
        return TlvxCustomImageExport::Start();
    SetCurPage(false);
    FCurrentPage = 0;
    FYOffset = 0;
    // Saves and hands back any joined file left open by a run that never finished.
    CloseMultiStream();
    if (FileName().isEmpty() && !Stream())
        return false;
    FFirstPage = true;
    // A caller's stream is written to directly; FIsStreamCreated stays false, so CloseMultiStream
    // leaves that stream alone.
    if (Stream())
        return true;
    try {
        FTransport = IOTransport();
        if (!FTransport) {
            FTransport = DefaultIOTransport();
            FTransport->InitFromExport(this);
        }
        FMultiStream = FTransport->GetStream(ChangeFileExt(FileName(), DefaultExt()));
        // Set only after GetStream succeeds, so a failed open leaves nothing for CloseMultiStream
        // to free.
        FIsStreamCreated = true;
    } catch (const Exception &e) {
        FTransport = nullptr;
        ReportError(e.Message());
        return false;
    }
    return true;
}

void TlvxTIFFExport::StartPage(TlvxReportPage *Page, int Index)
{
    if (!Multi()) {
        TlvxCustomImageExport::StartPage(Page, Index);
        return;
    }
    ++FCurrentPage;
    // Each page gets its own bitmap, appended and freed in FinishPage; FYOffset stays 0.
    NewBitmap(RoundPx(Page->Width() * FDiv), RoundPx(Page->Height() * FDiv));
}

void TlvxTIFFExport::FinishPage(TlvxReportPage *Page, int Index)
{
    if (!Multi()) {
        TlvxCustomImageExport::FinishPage(Page, Index);
        return;
    }
    FPaperWidth = Page->PaperWidth();
    FPaperHeight = Page->PaperHeight();
    // The file opened in Start, else the caller's stream; with neither, the page is drawn but not
    // written.
    TStream *stream = FIsStreamCreated ? FMultiStream : Stream();
    // The bitmap goes back into FBitmap only for ApplyMonochrome, which works on FBitmap; the
    // local then owns it, so FBitmap ends empty and the bitmap is freed even when WriteTIFFImage
    // throws.
    std::unique_ptr<TBitmap> bitmap = std::move(FBitmap);
    // Only the first page writes the file header; later pages link to the previous directory.
    const bool first = FFirstPage;
    FFirstPage = false;
    // Like a page's own file, a page that cannot be added stops the export.
    FBitmap = std::move(bitmap);
    ApplyMonochrome();
    bitmap = std::move(FBitmap);
    if (stream)
        WriteTIFFImage(stream, bitmap.get(), first);
}

void TlvxTIFFExport::Finish()
{
    if (!Multi()) {
        TlvxCustomImageExport::Finish();
        return;
    }
    // Every page was already appended in FinishPage; only saving and handing back the file remain.
    CloseMultiStream();
}

void TlvxTIFFExport::CloseMultiStream()
{
    if (!FIsStreamCreated)
        return;
    // Fields are cleared before saving, so a throw from DoFilterSave leaves no open file recorded
    // and a later call returns at once; the guard hands the stream back either way.
    FIsStreamCreated = false;
    TStream *stream = FMultiStream;
    TlvxCustomIOTransport *transport = FTransport;
    FMultiStream = nullptr;
    FTransport = nullptr;
    TScopeGuard release([transport, stream] { transport->FreeStream(stream); });
    transport->DoFilterSave(stream);
}

namespace {

// TIFF field type codes used in the directory entries.
enum : quint16 { kShort = 3, kLong = 4, kRational = 5, kAscii = 2 };
constexpr char kSoftware[] = "Lavrix";

// Little-endian bytes of one image, then its directory.
class TiffBytes {
public:
    void U16(quint16 V) { Put(&V, 2); }
    void U32(quint32 V) { Put(&V, 4); }
    void Bytes(const char *P, qsizetype N) { m_bytes.append(P, N); }
    void Zeros(qsizetype N) { m_bytes.append(N, '\0'); }
    qsizetype Size() const { return m_bytes.size(); }
    const QByteArray &Data() const { return m_bytes; }
    void Reserve(qsizetype N) { m_bytes.reserve(N); }

private:
    // Converts to little-endian and appends the first N bytes; U16 and U32 pass the type's own
    // size.
    template <class T> void Put(T *V, int N)
    {
        const T le = qToLittleEndian(*V);
        m_bytes.append(reinterpret_cast<const char *>(&le), N);
    }
    QByteArray m_bytes;
};

// One 12-byte directory entry: tag, type, count, and the value or its offset.
struct TiffEntry {
    quint16 Tag, Type;
    quint32 Count, Value;
};

} // namespace

void TlvxTIFFExport::WriteTIFFImage(TStream *Stream, TBitmap *Bitmap, bool First)
{
    // An empty bitmap writes nothing, so no directory is linked for it.
    if (!Bitmap || Bitmap->Empty())
        return;
    const QImage image = Bitmap->Image().convertToFormat(QImage::Format_RGB32);
    const quint32 w = quint32(image.width()), h = quint32(image.height());
    const bool mono = Monochrome();
    // Bytes per row: one bit per pixel rounded up, or three bytes for RGB; e.g. width 10 gives 2
    // or 30.
    const quint32 rowBytes = mono ? (w + 7) / 8 : w * 3;

    // Where the new directory's offset is patched: byte 4 of the header for the first image, else
    // the file's last 4 bytes, which hold the previous image's trailing next-directory field.
    qint64 link = 4;
    qint64 start = Stream->Size();
    if (First) {
        Stream->SetPosition(0);
        start = 0;
    } else {
        link = start - 4;
    }
    // Offsets in the file are 32-bit, and values and directories start on
    // a word boundary.
    const qint64 pad = (!First && start % 2) ? 1 : 0;
    // Bound on the end offset: 64 covers header, rationals, sample sizes and software text, then
    // the rows, entry count, up to 15 entries of 12 bytes, next-directory field and a pad; e.g.
    // 100 RGB rows 300 wide add 90000.
    const qint64 estimate = start + pad + 64 + qint64(rowBytes) * h + 2 + 15 * 12 + 4 + 1;
    if (estimate > qint64(0xFFFFFFFFu))
        throw EWriteError(QStringLiteral("Arquivo TIFF maior que 4 GB"));

    TiffBytes out;
    out.Reserve(qsizetype(estimate - start));
    if (First) {
        // Little-endian header; its offset 8 is overwritten later through link with the
        // directory's actual offset.
        out.Bytes("II", 2);
        out.U16(42);
        out.U32(8);
    }
    out.Zeros(pad);
    const quint32 base = quint32(start);
    // The absolute file offset of the next byte appended.
    auto here = [&] { return base + quint32(out.Size()); };

    // The rational of the resolution, exact for any integer dpi.
    const quint32 xres = here();
    // E.g. 96 dpi is stored as 960/10.
    out.U32(quint32(Resolution()) * 10);
    out.U32(10);
    const quint32 yres = here();
    out.U32(quint32(Resolution()) * 10);
    out.U32(10);
    quint32 bitsPerSample = 0;
    if (!mono) {
        // Three 8-bit sample sizes take 6 bytes, more than an entry's 4-byte field, so they are
        // stored here and referenced by offset.
        bitsPerSample = here();
        out.U16(8);
        out.U16(8);
        out.U16(8);
    }
    // An ASCII value ends with exactly one NUL, which its count includes;
    // the pad byte after it keeps the rows on a word boundary.
    const quint32 software = here();
    out.Bytes(kSoftware, sizeof kSoftware);
    out.Zeros(qsizetype(sizeof kSoftware % 2));

    // The rows follow directly, all in one strip starting at this offset.
    const quint32 strip = here();
    QByteArray row(qsizetype(rowBytes), '\0');
    for (quint32 y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(int(y)));
        char *p = row.data();
        if (mono) {
            // BlackIsZero: a set bit is a white pixel, the first pixel in
            // the high bit.
            row.fill('\0');
            // The row is cleared first because pixels are OR-ed in; e.g. pixel 9 sets bit 0x40 of
            // byte 1.
            for (quint32 x = 0; x < w; ++x)
                if (qGray(line[x]) >= 128)
                    p[x / 8] = char(uchar(p[x / 8]) | (0x80u >> (x % 8)));
        } else {
            // Red, green, blue per pixel, leaving out the fourth byte of RGB32.
            for (quint32 x = 0; x < w; ++x) {
                *p++ = char(qRed(line[x]));
                *p++ = char(qGreen(line[x]));
                *p++ = char(qBlue(line[x]));
            }
        }
        out.Bytes(row.constData(), row.size());
    }
    if (mono)
        out.Zeros(4);
    if (here() % 2)
        out.Zeros(1);

    // Sides beyond 16 bits are written as LONG, which readers accept too.
    const quint16 sideType = (w > 0xFFFF || h > 0xFFFF) ? kLong : kShort;
    // Tags stay in ascending order, as a TIFF directory requires; one strip holds all h rows in
    // rowBytes * h bytes. Monochrome gets 14 entries and RGB 15, matching the 15 * 12 in the
    // estimate.
    std::vector<TiffEntry> entries{
        {254, kLong, 1, 0},
        {256, sideType, 1, w},
        {257, sideType, 1, h},
        mono ? TiffEntry{258, kShort, 1, 1} : TiffEntry{258, kShort, 3, bitsPerSample},
        {259, kShort, 1, 1},
        {262, kShort, 1, mono ? 1u : 2u},
        {273, kLong, 1, strip},
        {277, kShort, 1, mono ? 1u : 3u},
        {278, kLong, 1, h},
        {279, kLong, 1, rowBytes * h},
        {282, kRational, 1, xres},
        {283, kRational, 1, yres},
    };
    if (!mono)
        entries.push_back({284, kShort, 1, 1});
    entries.push_back({296, kShort, 1, 2});
    entries.push_back({305, kAscii, quint32(sizeof kSoftware), software});

    const quint32 directory = here();
    out.U16(quint16(entries.size()));
    for (const TiffEntry &e : entries) {
        out.U16(e.Tag);
        out.U16(e.Type);
        out.U32(e.Count);
        // A SHORT value sits in the first two bytes of the field.
        if (e.Type == kShort && e.Count == 1) {
            out.U16(quint16(e.Value));
            out.U16(0);
        } else {
            out.U32(e.Value);
        }
    }
    // Next-directory offset 0 ends the chain; the following image's link overwrites it.
    out.U32(0);

    // The block goes at start (0 for the first image, so the stream is written from its
    // beginning); then the directory offset is patched at link, and the position returns to the
    // end for the next append.
    Stream->SetPosition(start);
    Stream->WriteBuffer(out.Data());
    quint32 le = qToLittleEndian(directory);
    Stream->SetPosition(link);
    Stream->WriteBuffer(&le, 4);
    Stream->Seek(0, soFromEnd);
}
