#pragma once
// The pages of a report: the base page, the report page and the data page.
#include "report/model/lvxLinePictureView.h"
#include "report/model/lvxPaper.h"
#include "report/model/lvxReportOptions.h"

// ---------------------------------------------------------------------------
// Report pages, bands, the subreport object and the report's dataset list
// ---------------------------------------------------------------------------

class TlvxPictureView;
class TlvxMemoView;
class TlvxChild;
class TlvxSubreport;
class TlvxUserDataSet;
class TPicture;
class TStrings;
class TStringList;

enum TlvxShiftEngineKind { seLinear, seTree, seDontShift };
enum TlvxToNRowsMode { rmCount, rmAddToCount, rmTillPageEnds };
const TEnumInfo &TlvxShiftEngineKindInfo();
const TEnumInfo &TlvxToNRowsModeInfo();
const TEnumInfo &TlvxMirrorControlModeInfo();

// Pixels per millimetre at 96 per inch.
constexpr long double lvxMMToPixels = 3.77953L;

// The dot-matrix page class, whose children snap to its character grid.
// The runtime installs it at start-up (nullptr until then and after).
void lvxSetDMPPageClass(TClass Class);

// ----- pages

// The base of every page of a report.
class TlvxPage : public TlvxComponent {
    QUIRAMOR_CLASS(TlvxPage, TlvxComponent)
public:
    explicit TlvxPage(TComponent *AOwner = nullptr);
    // Only the attached component editors draw over a page; the page
    // itself paints nothing.
    virtual void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                      long double OffsetY);

private:
    static void Publish(TPublisher<TlvxPage> &P);
};

// A printable page: paper in millimetres, bounds in pixels, columns, bins,
// the back picture and the flags the building engine reads.
class TlvxReportPage : public TlvxPage {
    QUIRAMOR_CLASS(TlvxReportPage, TlvxPage)
public:
    explicit TlvxReportPage(TComponent *AOwner = nullptr);
    ~TlvxReportPage() override;
    // A page the preview builds for itself, recording its report.
    static TlvxReportPage *CreateInPreview(TComponent *AOwner, TlvxComponent *AReport);

    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void AlignChildren(bool IgnoreInvisible, int MirrorModes) override;
    QString GetDescription() const override;
    TlvxComponent *PageReport() const override { return m_parentReport; }

    virtual void SetPaperHeight(long double Value);
    virtual void SetPaperWidth(long double Value);
    virtual void SetPaperSize(int Value);
    // Margins of 10 mm and the current printer's default paper.
    virtual void SetDefaults();
    // The id as given (no table look-up) and the size.
    void SetSizeAndDimensions(int ASize, long double AWidth, long double AHeight);
    // Width and Height from the paper size, to whole pixels.
    void UpdateDimensions();
    // The first child of that band class or of a descendant of it.
    TlvxComponent *FindBand(TClass BandClass) const;
    bool IsSubReport() const { return !m_subReports.isEmpty(); }
    void ClearGuides();

    // ----- paper
    TPrinterOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TPrinterOrientation Value);
    long double PaperWidth() const { return m_paperWidth; }
    long double PaperHeight() const { return m_paperHeight; }
    int PaperSize() const { return m_paperSize; }
    long double LeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(long double Value) { m_leftMargin = Value; }
    long double RightMargin() const { return m_rightMargin; }
    void SetRightMargin(long double Value) { m_rightMargin = Value; }
    long double TopMargin() const { return m_topMargin; }
    void SetTopMargin(long double Value) { m_topMargin = Value; }
    long double BottomMargin() const { return m_bottomMargin; }
    void SetBottomMargin(long double Value) { m_bottomMargin = Value; }
    bool MirrorMargins() const { return m_mirrorMargins; }
    void SetMirrorMargins(bool Value) { m_mirrorMargins = Value; }

    // ----- columns (millimetres)
    int Columns() const { return m_columns; }
    void SetColumns(int Value);
    long double ColumnWidth() const { return m_columnWidth; }
    void SetColumnWidth(long double Value) { m_columnWidth = Value; }
    TStrings *ColumnPositions() const;
    void SetColumnPositions(TStrings *Value);

    // ----- bins and the back picture
    int Bin() const { return m_bin; }
    void SetBin(int Value) { m_bin = Value; }
    int BinOtherPages() const { return m_binOtherPages; }
    void SetBinOtherPages(int Value) { m_binOtherPages = Value; }
    // The object that shows the back picture (a picture view, not owned by
    // any element).
    TlvxPictureView *BackPictureObject() const { return m_backPicture.get(); }
    TPicture *BackPicture() const;
    void SetBackPicture(TPicture *Value);
    bool BackPictureVisible() const { return m_backPictureVisible; }
    void SetBackPictureVisible(bool Value) { m_backPictureVisible = Value; }
    bool BackPicturePrintable() const { return m_backPicturePrintable; }
    void SetBackPicturePrintable(bool Value) { m_backPicturePrintable = Value; }
    bool BackPictureStretched() const { return m_backPictureStretched; }
    void SetBackPictureStretched(bool Value) { m_backPictureStretched = Value; }
    TColor Color() const;
    void SetColor(TColor Value);
    TlvxFrame *Frame() const { return m_backPicture->Frame(); }
    void SetFrame(TlvxFrame *Value) { m_backPicture->SetFrame(Value); }

    // ----- flags the engine reads
    int PageCount() const { return m_pageCount; }
    void SetPageCount(int Value)
    {
        if (Value >= 1)
            m_pageCount = Value;
    }
    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    TlvxDuplexMode Duplex() const { return m_duplex; }
    void SetDuplex(TlvxDuplexMode Value) { m_duplex = Value; }
    bool EndlessHeight() const { return m_endlessHeight; }
    void SetEndlessHeight(bool Value) { m_endlessHeight = Value; }
    bool EndlessWidth() const { return m_endlessWidth; }
    void SetEndlessWidth(bool Value) { m_endlessWidth = Value; }
    bool LargeDesignHeight() const { return m_largeDesignHeight; }
    void SetLargeDesignHeight(bool Value) { m_largeDesignHeight = Value; }
    TlvxMirrorControlModes MirrorMode() const { return m_mirrorMode; }
    void SetMirrorMode(TlvxMirrorControlModes Value) { m_mirrorMode = Value; }
    const QString &OutlineText() const { return m_outlineText; }
    void SetOutlineText(const QString &Value) { m_outlineText = Value; }
    bool PrintIfEmpty() const { return m_printIfEmpty; }
    void SetPrintIfEmpty(bool Value) { m_printIfEmpty = Value; }
    bool PrintOnPreviousPage() const { return m_printOnPreviousPage; }
    void SetPrintOnPreviousPage(bool Value) { m_printOnPreviousPage = Value; }
    bool ShowTitleOnPreviousPage() const { return m_showTitleOnPreviousPage; }
    void SetShowTitleOnPreviousPage(bool Value) { m_showTitleOnPreviousPage = Value; }
    bool ResetPageNumbers() const { return m_resetPageNumbers; }
    void SetResetPageNumbers(bool Value) { m_resetPageNumbers = Value; }
    bool TitleBeforeHeader() const { return m_titleBeforeHeader; }
    void SetTitleBeforeHeader(bool Value) { m_titleBeforeHeader = Value; }
    TStrings *HGuides() const;
    void SetHGuides(TStrings *Value);
    TStrings *VGuides() const;
    void SetVGuides(TStrings *Value);
    QString OnBeforePrint, OnAfterPrint, OnManualBuild;

    // The subreport that named this page last (TlvxSubreport::SetPage).
    TlvxSubreport *SubReport() const { return m_subReports.isEmpty() ? nullptr : m_subReports.last(); }
    TlvxComponent *ParentReport() const { return m_parentReport; }
    void SetParentReport(TlvxComponent *Value) { m_parentReport = Value; }
    // Horizontal and vertical sub-bands, filled by the building engine.
    QList<TlvxComponent *> FSubBands, FVSubBands;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxReportPage> &P);

    TPrinterOrientation m_orientation = poPortrait;
    long double m_paperWidth = 0, m_paperHeight = 0;
    int m_paperSize = 0;
    long double m_leftMargin = 0, m_rightMargin = 0, m_topMargin = 0, m_bottomMargin = 0;
    bool m_mirrorMargins = false;
    int m_columns = 0;
    long double m_columnWidth = 0;
    std::unique_ptr<TStringList> m_columnPositions;
    int m_bin = 7, m_binOtherPages = 7;
    std::unique_ptr<TlvxPictureView> m_backPicture;
    bool m_backPictureVisible = true, m_backPicturePrintable = true, m_backPictureStretched = true;
    int m_pageCount = 1;
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
    TlvxDuplexMode m_duplex = dmNone;
    bool m_endlessHeight = false, m_endlessWidth = false, m_largeDesignHeight = false;
    TlvxMirrorControlModes m_mirrorMode;
    QString m_outlineText;
    bool m_printIfEmpty = true, m_printOnPreviousPage = false, m_showTitleOnPreviousPage = true;
    bool m_resetPageNumbers = false, m_titleBeforeHeader = true;
    std::unique_ptr<TStringList> m_hGuides, m_vGuides;
    // Every subreport naming this page, each cleared before the page's
    // objects go: one of them may be among those objects.
    QList<TlvxSubreport *> m_subReports;
    friend class TlvxSubreport;
    TlvxComponent *m_parentReport = nullptr;
};

// The page that holds a report's non-visual data components.
class TlvxDataPage : public TlvxPage {
    QUIRAMOR_CLASS(TlvxDataPage, TlvxPage)
public:
    explicit TlvxDataPage(TComponent *AOwner = nullptr);
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxDataPage> &P);
};
