#pragma once
// The printer layer: the installed printers of the print system (CUPS,
// through Qt's print support), or one virtual printer when there is none;
// their papers, bins, resolution and unprintable margins; print jobs drawn
// through a canvas and submitted as one job; raw jobs for dot-matrix data.
// Paper and bin numbers are the classic device-mode ids the report pages
// store: 256 is a size of the user's own, bin 7 the automatic feed.
#include "platform/core/Exceptions.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "report/model/lvxPaper.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class QPrinter;
class QPageLayout;

// Bin 7 feeds from wherever the printer chooses.
constexpr int DMBIN_AUTO = 7;

// The device-mode fields a job is set up with, and their flags.
enum : quint32 {
    DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8,
    DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_DUPLEX = 0x1000, DM_COLLATE = 0x8000,
};
enum : int { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : int { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };

struct TlvxDeviceMode {
    quint32 dmFields = 0;
    int dmOrientation = DMORIENT_PORTRAIT;
    int dmPaperSize = DMPAPER_A4;
    int dmPaperLength = 0; // tenths of a millimetre, portrait terms
    int dmPaperWidth = 0;
    int dmCopies = 1;
    int dmCollate = 0;
    int dmDefaultSource = DMBIN_AUTO;
    int dmDuplex = DMDUP_SIMPLEX;
};

// A job the print system refused or lost.
QUIRAMOR_EXCEPTION(EPrinterError, Exception)

class TlvxCustomPrinter;

// The canvas a printer draws on: an information surface at the printer's
// resolution between jobs, the job's document while one is open.
class TlvxPrinterCanvas : public TPainterCanvas {
    QUIRAMOR_CLASS(TlvxPrinterCanvas, TPainterCanvas)
public:
    explicit TlvxPrinterCanvas(TlvxCustomPrinter *APrinter);
    ~TlvxPrinterCanvas() override;
    TlvxCustomPrinter *Printer() const { return FPrinter; }
    // Binds the canvas to Device (the information surface when nullptr) at
    // the printer's resolution; the font keeps its point size.
    void Bind(QPaintDevice *Device, int PixelsPerInch);

private:
    TlvxPrinterCanvas(TlvxCustomPrinter *APrinter, std::unique_ptr<QImage> Info);
    TlvxCustomPrinter *FPrinter;
    std::unique_ptr<QImage> m_info;
};

class TlvxCustomPrinter {
public:
    TlvxCustomPrinter(const QString &AName, const QString &APort);
    virtual ~TlvxCustomPrinter();
    TlvxCustomPrinter(const TlvxCustomPrinter &) = delete;
    TlvxCustomPrinter &operator=(const TlvxCustomPrinter &) = delete;

    virtual void Init() = 0;
    virtual void Abort() = 0;
    virtual void BeginDoc() = 0;
    virtual void BeginPage() = 0;
    virtual void BeginRAWDoc() = 0;
    virtual void EndDoc() = 0;
    virtual void EndPage() = 0;
    virtual void EndRAWDoc() = 0;
    virtual void WriteRAWDoc(const QByteArray &Buf) = 0;
    // The paper for display and layout, not for a job.
    virtual void SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                               TPrinterOrientation AOrientation) = 0;
    // The job's paper, orientation, bin, duplex (a TlvxDuplexMode value)
    // and copies.
    virtual void SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) = 0;
    virtual void PropertiesDlg() = 0;
    // True when the printer takes raw bytes as they are (a character
    // printer's text and codes); a printer with a driver expects pages.
    virtual bool TakesRawText() const { return false; }

    // Position of an id in Bins / Papers, -1 when absent.
    int BinIndex(int ABin) const { return FBinIds.indexOf(ABin); }
    int PaperIndex(int APaper) const { return FPaperIds.indexOf(APaper); }
    // The id of a name; the first entry's id (7, 256) for a name not listed.
    int BinNameToNumber(const QString &ABin) const;
    int PaperNameToNumber(const QString &APaper) const;

    int Bin() const { return FBin; }
    void SetBin(int Value) { FBin = Value; }
    int Duplex() const { return FDuplex; }
    // Names in list order; BinIds / PaperIds hold the id of each.
    const QStringList &Bins() const { return FBins; }
    const QList<int> &BinIds() const { return FBinIds; }
    const QStringList &Papers() const { return FPapers; }
    const QList<int> &PaperIds() const { return FPaperIds; }
    TlvxPrinterCanvas *Canvas() const { return FCanvas.get(); }
    TPrinterOrientation DefOrientation() const { return FDefOrientation; }
    int DefPaper() const { return FDefPaper; }
    long double DefPaperHeight() const { return FDefPaperHeight; }
    long double DefPaperWidth() const { return FDefPaperWidth; }
    int DefDuplex() const { return FDefDuplex; }
    int DefBin() const { return FDefBin; }
    QPoint DPI() const { return FDPI; }
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }
    bool Initialized() const { return FInitialized; }
    const QString &Name() const { return FName; }
    const QString &Port() const { return FPort; }
    int Paper() const { return FPaper; }
    long double PaperHeight() const { return FPaperHeight; }
    long double PaperWidth() const { return FPaperWidth; }
    long double LeftMargin() const { return FLeftMargin; }
    long double TopMargin() const { return FTopMargin; }
    long double RightMargin() const { return FRightMargin; }
    long double BottomMargin() const { return FBottomMargin; }
    TPrinterOrientation Orientation() const { return FOrientation; }
    bool Printing() const { return FPrinting; }
    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &Value) { FTitle = Value; }

protected:
    void AddPaper(const QString &Name, int Id);
    void AddBin(const QString &Name, int Id);

    int FBin = -1;
    int FDuplex = -1;
    QStringList FBins;
    QList<int> FBinIds;
    std::unique_ptr<TlvxPrinterCanvas> FCanvas;
    TPrinterOrientation FDefOrientation = poPortrait;
    int FDefPaper = DMPAPER_A4;
    long double FDefPaperHeight = 297, FDefPaperWidth = 210;
    int FDefDuplex = DMDUP_SIMPLEX, FDefBin = DMBIN_AUTO;
    QPoint FDPI;
    QString FFileName;
    bool FInitialized = false;
    QString FName, FPort;
    int FPaper = DMPAPER_A4;
    QStringList FPapers;
    QList<int> FPaperIds;
    long double FPaperHeight = 0, FPaperWidth = 0;
    long double FLeftMargin = 0, FTopMargin = 0, FRightMargin = 0, FBottomMargin = 0;
    TPrinterOrientation FOrientation = poPortrait;
    bool FPrinting = false;
    QString FTitle;
};

// A queue of the print system. Jobs are drawn through Qt's print support
// into a document at the printer's resolution and submitted on EndDoc.
class TlvxPrinter : public TlvxCustomPrinter {
public:
    TlvxPrinter(const QString &AName, const QString &APort);
    ~TlvxPrinter() override;

    void Init() override;
    void Abort() override;
    void BeginDoc() override;
    void BeginPage() override;
    void BeginRAWDoc() override;
    void EndDoc() override;
    void EndPage() override;
    void EndRAWDoc() override;
    void WriteRAWDoc(const QByteArray &Buf) override;
    void SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                       TPrinterOrientation AOrientation) override;
    void SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                        TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) override;
    // Our own dialog of paper, bin and duplex (the print system's drivers
    // bring none).
    void PropertiesDlg() override;
    // A queue without a driver: the print system passes its jobs on as
    // they are.
    bool TakesRawText() const override;

    void RecreateDC();
    bool UpdateDeviceCaps();
    TlvxDeviceMode &DeviceMode() { return FMode; }
    const QString &Driver() const { return FDriver; }
    // Pages of the document being drawn that are not submitted yet.
    int PendingPages() const { return m_pages; }

private:
    bool OpenDeviceMode();
    void ReleaseDeviceMode();
    void EnsureDC();
    QPageLayout ModeLayout() const;
    void StartSegment();
    void FinishSegment(bool Submit);
    void SubmitFile(const QString &Path);
    QStringList JobOptions() const;

    TlvxDeviceMode FMode;
    bool m_hasMode = false;
    QString FDriver;
    std::unique_ptr<QPrinter> m_info;     // the queue's own settings
    std::unique_ptr<QPrinter> m_document; // the job's document while printing
    QString m_documentPath;
    QString m_folder;
    QList<QString> m_binKeywords; // per Bins entry: the queue's keyword
    QStringList m_segmentOptions;
    int m_pages = 0;
    bool m_pageOpen = false;
    bool m_aborted = false;
    int m_rawJob = 0;
    std::unique_ptr<QFile> m_rawFile; // a raw job printed to a file
};

// What a machine without printers has: 600 dpi, A4, 4 mm margins, every
// paper of the table, and no output.
class TlvxVirtualPrinter : public TlvxCustomPrinter {
public:
    using TlvxCustomPrinter::TlvxCustomPrinter;
    void Init() override;
    void Abort() override {}
    void BeginDoc() override {}
    void BeginPage() override {}
    void BeginRAWDoc() override {}
    void EndDoc() override {}
    void EndPage() override {}
    void EndRAWDoc() override {}
    void WriteRAWDoc(const QByteArray &) override {}
    void SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                       TPrinterOrientation AOrientation) override;
    void SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                        TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) override;
    void PropertiesDlg() override {}
};

// Where the list finds its printers: the installed queues and the default
// one's name. The print system's by default.
struct TlvxPrinterSource {
    std::function<std::vector<std::unique_ptr<TlvxCustomPrinter>>()> Enumerate;
    std::function<QString()> DefaultPrinterName;
    static TlvxPrinterSource System();
};

class TlvxPrinters {
public:
    explicit TlvxPrinters(TlvxPrinterSource ASource = TlvxPrinterSource::System());
    ~TlvxPrinters();

    bool HasPhysicalPrinters() const { return FHasPhysicalPrinters; }
    const QStringList &Printers() const { return FPrinters; }
    int PrinterIndex() const { return FPrinterIndex; }
    // -1 selects the default printer; a selected printer is initialized.
    void SetPrinterIndex(int Value);
    TlvxCustomPrinter *Printer() const { return Items(FPrinterIndex); }
    TlvxCustomPrinter *Items(int Index) const;
    int Count() const { return int(FPrinterList.size()); }
    int IndexOf(const QString &AName) const;
    void Clear();
    void FillPrinters();
    // Asks the print system again, for queues added or removed while the
    // program runs. Printers still installed keep their objects, and with
    // them the settings chosen in this run; the current one stays current.
    void Refresh();
    QString DefaultPrinterName() const;

private:
    void SortPrinters();
    void SelectAfterFill(const QString &Current);
    TlvxPrinterSource m_source;
    bool FHasPhysicalPrinters = false;
    QStringList FPrinters;
    int FPrinterIndex = -1;
    std::vector<std::unique_ptr<TlvxCustomPrinter>> FPrinterList;
};

// The process-wide list, made on first use.
TlvxPrinters *lvxInstalledPrinters();
// Replaces the list (nullptr frees it; the next call makes a new one).
void lvxSetInstalledPrinters(std::unique_ptr<TlvxPrinters> List);

// What report pages ask of the printers, answered from the list: the current
// printer's default paper (A4 portrait while it is not initialised), and
// making the printer of a name current (an unknown name changes nothing).
TlvxPrinterDefaults lvxInstalledPrinterDefaults();
void lvxSelectInstalledPrinter(const QString &Name);
