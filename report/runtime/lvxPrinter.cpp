#include "report/runtime/lvxPrinter.h"

#include "platform/graphics/Regions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxIOTransportIntf.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cups/cups.h>
#include <iterator>

namespace {

int roundMm(long double Value) { return RoundPx(Value); }

QString res(const char *Key) { return lvxResources()->Get(QString::fromLatin1(Key)); }

const QString invalidPrinter = QStringLiteral("Printer selected is not valid");
const QString defaultTitle = QStringLiteral("Lavrix Document");

// The device-mode bin of a print-system input slot keyword: the classic
// bins where one fits, else ids above 256 in the queue's own order.
int binForKeyword(const QByteArray &Keyword, int &NextOwn)
{
    // Keywords outside this table are not known bins.
    static const struct {
        const char *Keyword;
        int Bin;
    } known[] = {
        {"auto", DMBIN_AUTO}, {"top", 1},      {"bottom", 2}, {"middle", 3},          {"manual", 4},
        {"envelope", 5},      {"tractor", 8}, {"large-capacity", 11},
    };
    for (const auto &k : known)
        if (Keyword == k.Keyword)
            return k.Bin;
    // Each unknown keyword takes the next own id, and NextOwn belongs to the caller, so ids follow
    // the order the queue reports.
    return ++NextOwn;
}

QString cupsError() { return QString::fromUtf8(cupsLastErrorString()); }

// The job options of the print system, owned for the length of one call.
class TCupsOptions {
public:
    // Pairs are read as name, value, name, value; a last unpaired entry is dropped. Worked:
    // "copies", "2", "sides", "one-sided" give 2 options.
    explicit TCupsOptions(const QStringList &Pairs)
    {
        for (qsizetype i = 0; i + 1 < Pairs.size(); i += 2)
            m_count = cupsAddOption(Pairs[i].toUtf8().constData(), Pairs[i + 1].toUtf8().constData(), m_count,
                                    &m_options);
    }
    // Frees every option the constructor added.
    ~TCupsOptions() { cupsFreeOptions(m_count, m_options); }
    // No copies, since each copy would free the same options again.
    TCupsOptions(const TCupsOptions &) = delete;
    TCupsOptions &operator=(const TCupsOptions &) = delete;
    int Count() const { return m_count; }
    cups_option_t *Options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t *m_options = nullptr;
};

} // namespace

// ---------------------------------------------------------------- canvas

QUIRAMOR_IMPLEMENT_CLASS(TlvxPrinterCanvas)

TlvxPrinterCanvas::TlvxPrinterCanvas(TlvxCustomPrinter *APrinter)
    : TlvxPrinterCanvas(APrinter, std::make_unique<QImage>(1, 1, QImage::Format_RGB32))
{
}

// The image is owned here and kept as the device the canvas returns to whenever no document is
// bound.
TlvxPrinterCanvas::TlvxPrinterCanvas(TlvxCustomPrinter *APrinter, std::unique_ptr<QImage> Info)
    : TPainterCanvas(Info.get()), FPrinter(APrinter), m_info(std::move(Info))
{
}

TlvxPrinterCanvas::~TlvxPrinterCanvas()
{
    // The painter ends before the surface it paints on goes.
    Suspend();
}

void TlvxPrinterCanvas::Bind(QPaintDevice *Device, int PixelsPerInch)
{
    // A null device binds the image, so the canvas always has a surface.
    SetDevice(Device ? Device : m_info.get(), PixelsPerInch);
}

// ---------------------------------------------------------------- custom printer

TlvxCustomPrinter::TlvxCustomPrinter(const QString &AName, const QString &APort) : FName(AName), FPort(APort)
{
    // Index 0 of each list is relied on: unknown bin names map to the default bin, unknown papers
    // to the custom size, and the properties dialog leaves paper 0 out.
    AddBin(res("prDefault"), DMBIN_AUTO);
    AddPaper(res("prCustom"), DMPAPER_USER);
    FCanvas = std::make_unique<TlvxPrinterCanvas>(this);
}

TlvxCustomPrinter::~TlvxCustomPrinter() = default;

void TlvxCustomPrinter::AddPaper(const QString &Name, int Id)
{
    FPapers << Name;
    FPaperIds << Id;
}

void TlvxCustomPrinter::AddBin(const QString &Name, int Id)
{
    FBins << Name;
    FBinIds << Id;
}

int TlvxCustomPrinter::BinNameToNumber(const QString &ABin) const
{
    const qsizetype i = FBins.indexOf(ABin);
    // A name not in the list takes index 0, the default bin; with an empty id list the fallback is
    // DMBIN_AUTO.
    return FBinIds.value(i < 0 ? 0 : i, DMBIN_AUTO);
}

int TlvxCustomPrinter::PaperNameToNumber(const QString &APaper) const
{
    const qsizetype i = FPapers.indexOf(APaper);
    // As with bins: unknown names become the custom paper.
    return FPaperIds.value(i < 0 ? 0 : i, DMPAPER_USER);
}

// ---------------------------------------------------------------- virtual printer

void TlvxVirtualPrinter::Init()
{
    FDPI = QPoint(600, 600);
    FDefPaper = DMPAPER_A4;
    FDefOrientation = poPortrait;
    FDefPaperWidth = 210;
    FDefPaperHeight = 297;
    for (const TlvxPaperRow &row : lvxPaperTable())
        AddPaper(QString::fromUtf16(row.Name), row.Id);
    // The canvas draws on the 1x1 image at 600 dpi, as there is no device.
    FCanvas->Bind(nullptr, FDPI.y());
    SetViewParams(FDefPaper, FDefPaperWidth, FDefPaperHeight, FDefOrientation);
    // -1 means the user chose no bin or duplex of their own.
    FBin = -1;
    FDuplex = -1;
    FInitialized = true;
}

void TlvxVirtualPrinter::SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                       TPrinterOrientation AOrientation)
{
    long double w = 0, h = 0;
    // PaperIndex above 0 excludes the custom entry at 0. A listed paper takes its table size,
    // turned for landscape: A4 landscape is 297x210. Any other takes the size given.
    if (PaperIndex(APaperSize) > 0 && lvxLookupPaperSize(APaperSize, w, h)) {
        FPaper = APaperSize;
        FPaperWidth = AOrientation == poLandscape ? h : w;
        FPaperHeight = AOrientation == poLandscape ? w : h;
    } else {
        FPaper = DMPAPER_USER;
        FPaperWidth = APaperWidth;
        FPaperHeight = APaperHeight;
    }
    FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 4;
    FOrientation = AOrientation;
}

void TlvxVirtualPrinter::SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                        TPrinterOrientation AOrientation, int ABin, int, int)
{
    // Bin is kept; duplex and copies play no part on this printer.
    SetViewParams(APaperSize, APaperWidth, APaperHeight, AOrientation);
    FBin = ABin;
}

// ---------------------------------------------------------------- print-system printer

TlvxPrinter::TlvxPrinter(const QString &AName, const QString &APort) : TlvxCustomPrinter(AName, APort)
{
    // An empty keyword for the default bin keeps m_binKeywords in step with FBins, whose index 0
    // is that bin.
    m_binKeywords << QString();
}

TlvxPrinter::~TlvxPrinter()
{
    // An open job is dropped unsent before the temporary folder and its files are removed.
    ReleaseDeviceMode();
    if (!m_folder.isEmpty())
        DeleteFolderTree(m_folder);
}

bool TlvxPrinter::OpenDeviceMode()
{
    // A queue Qt does not know gives false, and Init leaves the printer uninitialized.
    const QPrinterInfo info = QPrinterInfo::printerInfo(FName);
    if (info.isNull())
        return false;
    m_info = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    FMode = TlvxDeviceMode{};
    const QPageSize size = info.defaultPageSize();
    const int id = size.windowsId();
    long double w = 0, h = 0;
    // A default paper known to the table is kept by id; any other valid size becomes custom in
    // tenths of a mm, e.g. 210 mm becomes 2100.
    if (size.isValid() && lvxLookupPaperSize(id, w, h)) {
        FMode.dmPaperSize = id;
    } else if (size.isValid()) {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        FMode.dmPaperSize = DMPAPER_USER;
        FMode.dmPaperWidth = roundMm(mm.width() * 10);
        FMode.dmPaperLength = roundMm(mm.height() * 10);
    }
    FMode.dmOrientation = DMORIENT_PORTRAIT;
    switch (info.defaultDuplexMode()) {
    case QPrinter::DuplexLongSide: FMode.dmDuplex = DMDUP_VERTICAL; break;
    case QPrinter::DuplexShortSide: FMode.dmDuplex = DMDUP_HORIZONTAL; break;
    default: FMode.dmDuplex = DMDUP_SIMPLEX; break;
    }
    FMode.dmDefaultSource = DMBIN_AUTO;
    m_hasMode = true;
    return true;
}

void TlvxPrinter::ReleaseDeviceMode()
{
    // A job still open is ended without being submitted.
    if (FPrinting)
        FinishSegment(false);
    if (FCanvas)
        FCanvas->Bind(nullptr, FDPI.y());
    m_document.reset();
    m_info.reset();
    m_hasMode = false;
}

void TlvxPrinter::Init()
{
    // Returns on every failure with FInitialized still false, so the next call tries again.
    if (FInitialized)
        return;
    if (!OpenDeviceMode())
        return;
    RecreateDC();
    if (!UpdateDeviceCaps()) {
        ReleaseDeviceMode();
        return;
    }
    // The defaults come from the device mode and the size just measured, so later calls can go
    // back to them.
    FDefPaper = FMode.dmPaperSize;
    FDefBin = FMode.dmDefaultSource;
    FDefDuplex = FMode.dmDuplex;
    FPaper = FDefPaper;
    FDefPaperWidth = FPaperWidth;
    FDefPaperHeight = FPaperHeight;
    FDefOrientation = FMode.dmOrientation == DMORIENT_PORTRAIT ? poPortrait : poLandscape;
    FOrientation = FDefOrientation;

    // Papers the table knows, by their classic ids.
    const QPrinterInfo info = QPrinterInfo::printerInfo(FName);
    long double w = 0, h = 0;
    // Only sizes the table knows are added, each once; the custom entry at 0 is never repeated.
    for (const QPageSize &size : info.supportedPageSizes()) {
        const int id = size.windowsId();
        if (id != DMPAPER_USER && lvxLookupPaperSize(id, w, h) && PaperIndex(id) < 0)
            AddPaper(size.name(), id);
    }
    // Input inputSlots of the queue.
    if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, FName.toUtf8().constData(), nullptr)) {
        if (cups_dinfo_t *dinfo = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
            ipp_attribute_t *inputSlots = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, dinfo, "media-source");
            int nextOwn = DMPAPER_USER;
            for (int i = 0; inputSlots && i < ippGetCount(inputSlots); ++i) {
                const QByteArray keyword = ippGetString(inputSlots, i, nullptr);
                const int bin = binForKeyword(keyword, nextOwn);
                if (bin == DMBIN_AUTO || BinIndex(bin) >= 0)
                    continue;
                const char *text = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, dinfo, "media-source", keyword);
                AddBin(text && *text ? QString::fromUtf8(text) : QString::fromUtf8(keyword), bin);
                m_binKeywords << QString::fromUtf8(keyword);
            }
            cupsFreeDestInfo(dinfo);
        }
        cupsFreeDests(1, dest);
    }
    FBin = -1;
    FDuplex = -1;
    FInitialized = true;
}

QPageLayout TlvxPrinter::ModeLayout() const
{
    // Custom sizes are built from tenths of a mm in FMode; a known id goes through Qt's classic-id
    // lookup; anything else is A4.
    const bool custom = FMode.dmPaperSize == DMPAPER_USER || FMode.dmPaperSize <= 0;
    long double w = 0, h = 0;
    QPageSize size;
    if (custom && FMode.dmPaperWidth > 0 && FMode.dmPaperLength > 0)
        size = QPageSize(QSizeF(FMode.dmPaperWidth / 10.0, FMode.dmPaperLength / 10.0), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    else if (!custom && lvxLookupPaperSize(FMode.dmPaperSize, w, h))
        size = QPageSize(QPageSize::id(FMode.dmPaperSize));
    if (!size.isValid())
        size = QPageSize(QPageSize::A4);
    const QPageLayout::Orientation o =
        FMode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
    QMarginsF margins;
    if (m_info) {
        // The queue's unprintable margins for this paper.
        m_info->setPageSize(size);
        m_info->setPageOrientation(o);
        margins = m_info->pageLayout().minimumMargins();
        const QPageLayout::Unit unit = m_info->pageLayout().units();
        QPageLayout layout(size, o, QMarginsF(), unit);
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(margins);
        return layout;
    }
    return QPageLayout(size, o, QMarginsF());
}

void TlvxPrinter::EnsureDC()
{
    if (!FCanvas)
        return;
    // The canvas paints on the document only during a job; at other times it falls back to the
    // image, at 96 dpi if none is known.
    QPaintDevice *device = FPrinting && m_document ? static_cast<QPaintDevice *>(m_document.get()) : nullptr;
    FCanvas->Bind(device, FDPI.y() > 0 ? FDPI.y() : 96);
}

void TlvxPrinter::RecreateDC()
{
    EnsureDC();
}

bool TlvxPrinter::UpdateDeviceCaps()
{
    // A queue reporting no resolution is reported in an error box, and false leaves the
    // measurements as they were.
    const int dpi = m_info ? m_info->resolution() : 0;
    FDPI = QPoint(dpi, dpi);
    EnsureDC();
    if (dpi <= 0) {
        lvxErrorBox(invalidPrinter);
        return false;
    }
    const QPageLayout layout = ModeLayout();
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    // Pixels to whole mm: 4960 px at 600 dpi is 209.97, so 210 mm.
    auto mm = [dpi](int px) { return roundMm(px / (long double)dpi * 25.4L); };
    FPaperHeight = mm(full.height());
    FPaperWidth = mm(full.width());
    FLeftMargin = mm(paint.left());
    FTopMargin = mm(paint.top());
    // Right and bottom margins are what is left, so the margins and printable size add up to the
    // paper in whole mm.
    FRightMargin = FPaperWidth - mm(paint.width()) - FLeftMargin;
    FBottomMargin = FPaperHeight - mm(paint.height()) - FTopMargin;
    return true;
}

void TlvxPrinter::SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                TPrinterOrientation AOrientation)
{
    // A paper not in the list becomes custom.
    const int paper = APaperSize == DMPAPER_USER || PaperIndex(APaperSize) >= 0 ? APaperSize : DMPAPER_USER;
    // A listed paper, or -1, goes into the device mode and is measured. A failed measurement
    // returns before FPaper and FOrientation change.
    if (paper != DMPAPER_USER || APaperSize == -1) {
        FMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
        FMode.dmPaperSize = paper;
        FMode.dmOrientation = AOrientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        RecreateDC();
        if (!UpdateDeviceCaps())
            return;
    } else {
        // A custom size is measured on a real paper (A4 when listed, else the first listed one)
        // for its margins, then given the size asked. With none listed, -1 ends the recursion in
        // the first branch.
        int device = -1;
        if (PaperIndex(DMPAPER_A4) >= 0)
            device = DMPAPER_A4;
        else
            for (int id : FPaperIds)
                if (id != DMPAPER_USER) {
                    device = id;
                    break;
                }
        SetViewParams(device, 0, 0, AOrientation);
        FPaperWidth = APaperWidth;
        FPaperHeight = APaperHeight;
    }
    FPaper = paper;
    FOrientation = AOrientation;
}

QStringList TlvxPrinter::JobOptions() const
{
    QStringList options;
    // The sheet, in portrait terms; pages drawn across it are turned onto it.
    if (FMode.dmPaperSize == DMPAPER_USER && FMode.dmPaperWidth > 0 && FMode.dmPaperLength > 0)
        options << QStringLiteral("media")
                << QStringLiteral("Custom.%1x%2mm")
                       .arg(QString::number(FMode.dmPaperWidth / 10.0), QString::number(FMode.dmPaperLength / 10.0));
    else if (FMode.dmPaperSize != DMPAPER_USER)
        options << QStringLiteral("media") << QPageSize(QPageSize::id(FMode.dmPaperSize)).key();
    // Copies are sent only above 1; sides is always sent.
    if (FMode.dmCopies > 1)
        options << QStringLiteral("copies") << QString::number(FMode.dmCopies);
    const char *sides = FMode.dmDuplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                        : FMode.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                             : "one-sided";
    options << QStringLiteral("sides") << QString::fromLatin1(sides);
    const int bin = BinIndex(FMode.dmDefaultSource);
    // Only a bin other than the default, with a keyword from the queue, names a media source.
    if (bin > 0 && !m_binKeywords.value(bin).isEmpty())
        options << QStringLiteral("media-source") << m_binKeywords.value(bin);
    return options;
}

void TlvxPrinter::SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                 TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies)
{
    const bool landscape = AOrientation == poLandscape;
    FMode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_COLLATE;
    int paper = APaperSize;
    if (paper != DMPAPER_USER && PaperIndex(paper) < 0)
        paper = DMPAPER_USER;
    if (paper == DMPAPER_USER) {
        FMode.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        // A landscape custom sheet is stored in portrait terms: 297x210 landscape gives a width of
        // 2100 and a length of 2970.
        FMode.dmPaperLength = roundMm(10 * (landscape ? APaperWidth : APaperHeight));
        FMode.dmPaperWidth = roundMm(10 * (landscape ? APaperHeight : APaperWidth));
    } else {
        FMode.dmPaperLength = 0;
        FMode.dmPaperWidth = 0;
    }
    FMode.dmPaperSize = paper;
    FMode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    FMode.dmCopies = ACopies;
    FMode.dmCollate = 0; // the print run collates itself
    // An automatic bin means the bin from the properties dialog when one was chosen, else the
    // default bin.
    FMode.dmDefaultSource = ABin == DMBIN_AUTO ? (FBin != -1 ? FBin : FDefBin) : ABin;
    // A nonzero run duplex is shifted up by one into the device-mode value, and a duplex chosen in
    // the properties dialog overrides it.
    int duplex = ADuplex != 0 ? ADuplex + 1 : FDefDuplex;
    if (FDuplex != -1)
        duplex = FDuplex;
    else if (duplex == 4)
        duplex = DMDUP_SIMPLEX;
    if (duplex != DMDUP_SIMPLEX)
        FMode.dmFields |= DM_DUPLEX;
    FMode.dmDuplex = duplex;

    // Bin, duplex and copies hold for a whole job of the print system: a
    // change after pages were drawn sends those pages as a job of their own.
    if (FPrinting && m_document && m_pages > 0 && JobOptions() != m_segmentOptions) {
        FinishSegment(true);
        StartSegment();
    }
    // The open document takes the new layout for the pages still to come.
    if (FPrinting && m_document)
        m_document->setPageLayout(ModeLayout());
    RecreateDC();
    // FPaper and FOrientation change only when the printer could be measured.
    if (UpdateDeviceCaps()) {
        FPaper = paper;
        FOrientation = AOrientation;
    }
}

void TlvxPrinter::StartSegment()
{
    // The folder is made once per printer and deleted with it.
    if (m_folder.isEmpty())
        m_folder = lvxCreateTempFolder();
    // Printers may run on several threads, each its own folder.
    static std::atomic<int> jobNumber{0};
    // The atomic counter keeps segment names apart across printers on several threads; with a file
    // name set, the file itself is the document.
    m_documentPath = FFileName.isEmpty() ? m_folder + QStringLiteral("/job%1.pdf").arg(++jobNumber) : FFileName;
    m_document = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_document->setOutputFormat(QPrinter::PdfFormat);
    m_document->setOutputFileName(m_documentPath);
    m_document->setResolution(FDPI.x() > 0 ? FDPI.x() : 600);
    m_document->setDocName(FTitle.isEmpty() ? defaultTitle : FTitle);
    m_document->setFullPage(false);
    m_document->setPageLayout(ModeLayout());
    m_segmentOptions = JobOptions();
    m_pages = 0;
    m_pageOpen = false;
    EnsureDC();
    // A painter that did not start means the document could not be opened; the printer goes back
    // to the image before throwing.
    if (!FCanvas->Painter()->isActive()) {
        m_document.reset();
        EnsureDC();
        throw EPrinterError(QStringLiteral("Não foi possível criar o documento de impressão \"%1\"").arg(m_documentPath));
    }
}

void TlvxPrinter::FinishSegment(bool Submit)
{
    if (!m_document)
        return;
    // Unbinding first ends the painter, so the PDF is finished before it is sent.
    FCanvas->Bind(nullptr, FDPI.y());
    m_document.reset();
    const QString path = m_documentPath;
    const int pages = m_pages;
    m_pages = 0;
    m_documentPath.clear();
    if (!FFileName.isEmpty())
        return; // printed to a file: the file is the output
    // The temporary PDF is removed on leaving, also when SubmitFile throws; a file named by the
    // user is kept.
    struct Remove {
        QString Path;
        ~Remove() { QFile::remove(Path); }
    } remove{path};
    if (Submit && pages > 0)
        SubmitFile(path);
}

void TlvxPrinter::SubmitFile(const QString &Path)
{
    // The options are those recorded when the segment started, matching its pages.
    const TCupsOptions options(m_segmentOptions);
    const QByteArray title = (FTitle.isEmpty() ? defaultTitle : FTitle).toUtf8();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, FName.toUtf8().constData(), QFile::encodeName(Path).constData(),
                                   title.constData(), options.Count(), options.Options());
    // A job id of 0 or below means CUPS refused it; the error carries CUPS's message.
    if (job <= 0)
        throw EPrinterError(QStringLiteral("A impressora \"%1\" não aceitou o trabalho: %2").arg(FName, cupsError()));
}

void TlvxPrinter::BeginDoc()
{
    FPrinting = true;
    m_aborted = false;
    // A segment that fails to start leaves the printer out of the job before the error goes on.
    try {
        StartSegment();
    } catch (...) {
        FPrinting = false;
        throw;
    }
}

void TlvxPrinter::BeginPage()
{
    if (!m_document)
        return;
    // The document starts with one page, so newPage is needed only from the second on.
    if (m_pages > 0 && !m_document->newPage())
        throw EPrinterError(QStringLiteral("Não foi possível iniciar uma nova página em \"%1\"").arg(FName));
    m_pageOpen = true;
}

void TlvxPrinter::EndPage()
{
    // Only a page that BeginPage opened is counted, so a BeginPage without a document counts
    // nothing.
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    ++m_pages;
}

void TlvxPrinter::EndDoc()
{
    // Whatever the submission answers, the printer leaves the job.
    struct Reset {
        TlvxPrinter *P;
        ~Reset()
        {
            P->FPrinting = false;
            P->m_pageOpen = false;
            P->RecreateDC();
            P->FBin = -1;
            P->FDuplex = -1;
            P->FMode.dmFields |= DM_DEFAULTSOURCE | DM_DUPLEX;
            P->FMode.dmDefaultSource = P->FDefBin;
            P->FMode.dmDuplex = P->FDefDuplex;
        }
    } reset{this};
    FinishSegment(!m_aborted);
}

void TlvxPrinter::Abort()
{
    m_aborted = true;
    // A job to a file loses its partial file here; EndDoc then finds no document. A temporary
    // segment is removed unsent by FinishSegment(false).
    if (!FFileName.isEmpty() && m_document) {
        // A stopped job to a file leaves no half-written output.
        const QString path = m_documentPath;
        FCanvas->Bind(nullptr, FDPI.y());
        m_document.reset();
        QFile::remove(path);
    }
    EndDoc();
}

void TlvxPrinter::BeginRAWDoc()
{
    RecreateDC();
    // The file is truncated, so it holds exactly the bytes of this job.
    if (!FFileName.isEmpty()) {
        // Printed to a file: the file holds the bytes the printer would get.
        m_rawFile = std::make_unique<QFile>(FFileName);
        if (!m_rawFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QString error = m_rawFile->errorString();
            m_rawFile.reset();
            throw EPrinterError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(FFileName, error));
        }
        return;
    }
    const QByteArray name = FName.toUtf8();
    const QByteArray title = (FTitle.isEmpty() ? defaultTitle : FTitle).toUtf8();
    m_rawJob = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
    if (m_rawJob <= 0)
        throw EPrinterError(QStringLiteral("A impressora \"%1\" não aceitou o trabalho: %2").arg(FName, cupsError()));
    // The job receives one raw document streamed by the writes that follow. If it cannot start,
    // the job is cancelled and the id cleared before throwing.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), m_rawJob, title.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        const QString error = cupsError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), m_rawJob, 0);
        m_rawJob = 0;
        throw EPrinterError(QStringLiteral("A impressora \"%1\" não aceitou o trabalho: %2").arg(FName, error));
    }
}

void TlvxPrinter::WriteRAWDoc(const QByteArray &Buf)
{
    if (m_rawFile) {
        if (m_rawFile->write(Buf) != Buf.size()) {
            const QString error = m_rawFile->errorString();
            m_rawFile.reset();
            throw EPrinterError(QStringLiteral("Falha ao gravar o arquivo \"%1\": %2").arg(FFileName, error));
        }
        return;
    }
    if (m_rawJob <= 0)
        throw EPrinterError(QStringLiteral("Nenhum trabalho aberto em \"%1\"").arg(FName));
    // Empty buffers are skipped; a failed write cancels the whole job, so nothing partial prints.
    if (!Buf.isEmpty() && cupsWriteRequestData(CUPS_HTTP_DEFAULT, Buf.constData(), size_t(Buf.size())) !=
                              HTTP_STATUS_CONTINUE) {
        const QString error = cupsError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, FName.toUtf8().constData(), m_rawJob, 0);
        m_rawJob = 0;
        throw EPrinterError(QStringLiteral("Falha ao enviar dados para \"%1\": %2").arg(FName, error));
    }
}

void TlvxPrinter::EndRAWDoc()
{
    if (m_rawFile) {
        // Moving the file out closes it on leaving, also when the flush fails.
        const std::unique_ptr<QFile> file = std::move(m_rawFile);
        if (!file->flush())
            throw EPrinterError(
                QStringLiteral("Falha ao gravar o arquivo \"%1\": %2").arg(FFileName, file->errorString()));
        return;
    }
    if (m_rawJob <= 0)
        throw EPrinterError(QStringLiteral("Nenhum trabalho aberto em \"%1\"").arg(FName));
    // The id is cleared first, so a refused finish leaves no job open.
    m_rawJob = 0;
    // Any status above IPP_STATUS_OK_EVENTS_COMPLETE is taken as refusal.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, FName.toUtf8().constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw EPrinterError(QStringLiteral("A impressora \"%1\" não aceitou o trabalho: %2").arg(FName, cupsError()));
}

bool TlvxPrinter::TakesRawText() const
{
    // The print system names a queue made without a driver so; any other
    // queue hands its jobs to a driver that reads them as pages, and text
    // bytes come out as a blank sheet.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, FName.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    const char *model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
    // Only this exact make-and-model text counts; an unknown queue gives false.
    const bool raw = model && qstrcmp(model, "Local Raw Printer") == 0;
    cupsFreeDests(1, dest);
    return raw;
}

void TlvxPrinter::PropertiesDlg()
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(lvxGet(209).remove(QStringLiteral("...")));
    auto *form = new QFormLayout(&dialog);
    auto *paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("PaperCB"));
    // Index 0, the custom paper, is left out, so the paper combo shows only real papers.
    for (qsizetype i = 1; i < FPapers.size(); ++i)
        paper->addItem(FPapers[i], FPaperIds[i]);
    paper->setCurrentIndex(std::max(0, paper->findData(FMode.dmPaperSize)));
    auto *bin = new QComboBox(&dialog);
    bin->setObjectName(QStringLiteral("BinCB"));
    for (qsizetype i = 0; i < FBins.size(); ++i)
        bin->addItem(FBins[i], FBinIds[i]);
    // Each combo starts on the current choice, or on its first item when that choice is not
    // listed.
    bin->setCurrentIndex(std::max(0, bin->findData(FBin != -1 ? FBin : FMode.dmDefaultSource)));
    auto *duplex = new QComboBox(&dialog);
    duplex->setObjectName(QStringLiteral("DuplexCB"));
    duplex->addItem(res("dupSimpl"), DMDUP_SIMPLEX);
    duplex->addItem(res("dupVert"), DMDUP_VERTICAL);
    duplex->addItem(res("dupHorz"), DMDUP_HORIZONTAL);
    const int shownDuplex = FDuplex != -1 ? FDuplex : FMode.dmDuplex;
    duplex->setCurrentIndex(std::max(0, duplex->findData(shownDuplex)));
    form->addRow(lvxGet(503), paper);
    form->addRow(lvxGet(504), bin);
    form->addRow(lvxGet(216), duplex);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(lvxGet(1), QDialogButtonBox::AcceptRole);
    buttons->addButton(lvxGet(2), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The chosen bin becomes the current bin and the default one, which EndDoc restores to.
    FBin = FDefBin = bin->currentData().toInt();
    FMode.dmDefaultSource = FBin;
    // Duplex is stored only when changed, so leaving it alone keeps runs following their own mode.
    if (duplex->currentData().toInt() != shownDuplex)
        FDuplex = duplex->currentData().toInt();
    // A chosen paper replaces any custom size, and the printer is measured again for it.
    if (paper->count() > 0) {
        FMode.dmPaperSize = paper->currentData().toInt();
        FMode.dmPaperWidth = FMode.dmPaperLength = 0;
    }
    RecreateDC();
    UpdateDeviceCaps();
}

// ---------------------------------------------------------------- printer list

TlvxPrinterSource TlvxPrinterSource::System()
{
    TlvxPrinterSource source;
    // Lists the printers Qt knows, each with its CUPS device URI as port when CUPS has that queue.
    source.Enumerate = [] {
        std::vector<std::unique_ptr<TlvxCustomPrinter>> list;
        cups_dest_t *dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        for (const QString &name : QPrinterInfo::availablePrinterNames()) {
            QString port;
            if (cups_dest_t *d = cupsGetDest(name.toUtf8().constData(), nullptr, count, dests))
                port = QString::fromUtf8(cupsGetOption("device-uri", d->num_options, d->options));
            list.push_back(std::make_unique<TlvxPrinter>(name, port));
        }
        cupsFreeDests(count, dests);
        return list;
    };
    source.DefaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };
    return source;
}

TlvxPrinters::TlvxPrinters(TlvxPrinterSource ASource) : m_source(std::move(ASource))
{
    FillPrinters();
    SelectAfterFill(QString());
}

// The default printer, or the one named when it is still there; without a
// physical printer the virtual one stands in.
void TlvxPrinters::SelectAfterFill(const QString &Current)
{
    // The named printer is kept when still listed, else the default, else the first one. Without
    // queues a virtual printer is added so the list is never empty.
    if (!FPrinterList.empty()) {
        FHasPhysicalPrinters = true;
        int i = IndexOf(Current);
        if (i < 0)
            i = IndexOf(DefaultPrinterName().trimmed());
        SetPrinterIndex(i < 0 ? 0 : i);
    } else {
        FPrinterList.push_back(std::make_unique<TlvxVirtualPrinter>(res("prVirtual"), QString()));
        FPrinters << FPrinterList.back()->Name();
        FHasPhysicalPrinters = false;
        SetPrinterIndex(0);
    }
}

void TlvxPrinters::Refresh()
{
    // Without an Enumerate function the list is left as it is.
    if (!m_source.Enumerate)
        return;
    const QString current = Printer() ? Printer()->Name() : QString();
    std::vector<std::unique_ptr<TlvxCustomPrinter>> found = m_source.Enumerate();
    // Printer objects of names still listed carry over, keeping their initialization and dialog
    // choices; a virtual list has nothing to carry.
    if (FHasPhysicalPrinters)
        for (auto &p : found) {
            const int i = IndexOf(p->Name());
            if (i >= 0 && FPrinterList[size_t(i)])
                p = std::move(FPrinterList[size_t(i)]);
        }
    Clear();
    FPrinterList = std::move(found);
    SortPrinters();
    SelectAfterFill(FHasPhysicalPrinters ? current : QString());
}

TlvxPrinters::~TlvxPrinters() = default;

QString TlvxPrinters::DefaultPrinterName() const
{
    return m_source.DefaultPrinterName ? m_source.DefaultPrinterName() : QString();
}

void TlvxPrinters::Clear()
{
    FPrinterList.clear();
    FPrinters.clear();
    FPrinterIndex = -1;
}

void TlvxPrinters::FillPrinters()
{
    Clear();
    if (!m_source.Enumerate)
        return;
    FPrinterList = m_source.Enumerate();
    SortPrinters();
}

void TlvxPrinters::SortPrinters()
{
    // A stable case-insensitive sort; FPrinters is rebuilt in the same order, so indexes match the
    // objects.
    std::stable_sort(FPrinterList.begin(), FPrinterList.end(), [](const auto &a, const auto &b) {
        return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
    });
    FPrinters.clear();
    for (const auto &p : FPrinterList)
        FPrinters << p->Name();
}

TlvxCustomPrinter *TlvxPrinters::Items(int Index) const
{
    // Out-of-range indexes give null.
    return Index >= 0 && Index < Count() ? FPrinterList[size_t(Index)].get() : nullptr;
}

int TlvxPrinters::IndexOf(const QString &AName) const
{
    // The first name matching without regard to case wins.
    for (int i = 0; i < FPrinters.size(); ++i)
        if (FPrinters[i].compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TlvxPrinters::SetPrinterIndex(int Value)
{
    // -1 picks the default printer by name. The printer chosen is initialized, and Init returns at
    // once when already done.
    FPrinterIndex = Value == -1 ? IndexOf(DefaultPrinterName().trimmed()) : Value;
    if (TlvxCustomPrinter *p = Printer())
        p->Init();
}

namespace {
std::unique_ptr<TlvxPrinters> &installedPrinters()
{
    // A function-local static, built empty and filled by lvxInstalledPrinters on first use.
    static std::unique_ptr<TlvxPrinters> list;
    return list;
}
// The list dies with the application: its printers hold print-support
// objects that must not outlive it.
void freeInstalledPrinters() { installedPrinters().reset(); }
} // namespace

TlvxPrinters *lvxInstalledPrinters()
{
    auto &list = installedPrinters();
    if (!list) {
        list = std::make_unique<TlvxPrinters>();
        static bool routine = false;
        // The exit routine is registered once, and only when a QCoreApplication exists.
        if (!routine && QCoreApplication::instance()) {
            qAddPostRoutine(freeInstalledPrinters);
            routine = true;
        }
    }
    return list.get();
}

void lvxSetInstalledPrinters(std::unique_ptr<TlvxPrinters> List)
{
    // Replaces the process-wide list, destroying the one held before.
    installedPrinters() = std::move(List);
}

TlvxPrinterDefaults lvxInstalledPrinterDefaults()
{
    const TlvxCustomPrinter *p = lvxInstalledPrinters()->Printer();
    // Without an initialized printer the defaults are value-initialized.
    if (!p || !p->Initialized())
        return TlvxPrinterDefaults{};
    return TlvxPrinterDefaults{p->DefPaper(), p->DefPaperWidth(), p->DefPaperHeight(), p->DefOrientation()};
}

void lvxSelectInstalledPrinter(const QString &Name)
{
    TlvxPrinters *printers = lvxInstalledPrinters();
    const int i = printers->IndexOf(Name);
    // An unknown name leaves the selection unchanged.
    if (i >= 0)
        printers->SetPrinterIndex(i);
}
