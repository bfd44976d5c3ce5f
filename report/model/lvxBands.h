#pragma once
// Bands by kind and the subreport object.
#include "report/model/lvxPage.h"

// ----- bands

// The gaps between a band's edges and its background object (pixels).
class TlvxFillGaps : public TPersistent {
    QUIRAMOR_CLASS(TlvxFillGaps, TPersistent)
public:
    void Assign(TPersistent *Source) override;
    int Top = 0, Left = 0, Bottom = 0, Right = 0;

private:
    static void Publish(TPublisher<TlvxFillGaps> &P);
};

// A horizontal (or vertical) strip of a page that the building engine
// prints once, per data row, per group or per page.
class TlvxBand : public TlvxReportComponent {
    QUIRAMOR_CLASS(TlvxBand, TlvxReportComponent)
public:
    explicit TlvxBand(TComponent *AOwner = nullptr);
    ~TlvxBand() override;

    // Outside design mode a band paints nothing itself: its fill and frame
    // reach the output through its background object.
    void Draw(TCanvas *, long double, long double, long double, long double) override {}
    QString GetDescription() const override;
    // The colour of the band's design strip.
    virtual TColor GetBandTitleColor() const { return clBtnFace; }

    // The index of the band's class in the table of the eighteen kinds (the
    // last kind the band is an instance of); 0 for any other band.
    int BandNumber() const;
    // The class name without "Tlvx" and "Band".
    QString BandName() const;

    // The background object: a memo view carrying the band's fill and frame
    // during building, first among the children; none while there is
    // nothing to paint.
    void CreateFillMemo();
    void DisposeFillMemo();
    TlvxMemoView *FillMemo() const { return m_fillMemo; }

    void SetLeft(long double Value) override;
    void SetTop(long double Value) override;
    void SetHeight(long double Value) override;

    // ----- properties
    bool AllowSplit() const { return m_allowSplit; }
    void SetAllowSplit(bool Value) { m_allowSplit = Value; }
    TlvxChild *Child() const { return m_child; }
    // Raises the text of "clCirRefNotAllow" for a chain that comes back to
    // this band.
    void SetChild(TlvxChild *Value);
    bool KeepChild() const { return m_keepChild; }
    void SetKeepChild(bool Value) { m_keepChild = Value; }
    QString OnAfterCalcHeight;
    const QString &OutlineText() const { return m_outlineText; }
    void SetOutlineText(const QString &Value) { m_outlineText = Value; }
    bool Overflow() const { return m_overflow; }
    void SetOverflow(bool Value) { m_overflow = Value; }
    bool StartNewPage() const { return m_startNewPage; }
    void SetStartNewPage(bool Value) { m_startNewPage = Value; }
    bool Stretched() const { return m_stretched; }
    void SetStretched(bool Value) { m_stretched = Value; }
    bool PrintChildIfInvisible() const { return m_printChildIfInvisible; }
    void SetPrintChildIfInvisible(bool Value) { m_printChildIfInvisible = Value; }
    bool Vertical() const { return m_vertical; }
    void SetVertical(bool Value) { m_vertical = Value; }
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TlvxFillGaps *FillGap() const { return m_fillGap.get(); }
    void SetFillGap(TlvxFillGaps *Value) { m_fillGap->Assign(Value); }
    TlvxFrame *Frame() const { return m_frame.get(); }
    void SetFrame(TlvxFrame *Value) { m_frame->Assign(Value); }
    long double BandDesignHeader() const { return m_bandDesignHeader; }
    void SetBandDesignHeader(long double Value) { m_bandDesignHeader = Value; }
    TlvxShiftEngineKind ShiftEngine() const { return m_shiftEngine; }
    void SetShiftEngine(TlvxShiftEngineKind Value) { m_shiftEngine = Value; }

    // ----- run-time state of the building engine
    QList<TlvxComponent *> FSubBands;
    TlvxBand *FHeader = nullptr, *FFooter = nullptr, *FGroup = nullptr;
    int FLineN = 0, FLineThrough = 0;
    bool FHasVBands = false;
    long double FStretchedHeight = 0;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void ObjectListNotify(TlvxComponent *Item, TlvxListAction Action) override;

private:
    static void Publish(TPublisher<TlvxBand> &P);
    bool HasNothingToPaint() const;

    bool m_allowSplit = false;
    TlvxChild *m_child = nullptr;
    bool m_keepChild = false;
    QString m_outlineText;
    bool m_overflow = false, m_startNewPage = false, m_stretched = false, m_printChildIfInvisible = false;
    bool m_vertical = false;
    std::unique_ptr<TlvxCustomFill> m_fill;
    TlvxMemoView *m_fillMemo = nullptr;
    std::unique_ptr<TlvxFillGaps> m_fillGap;
    std::unique_ptr<TlvxFrame> m_frame;
    long double m_bandDesignHeader = 0;
    TlvxShiftEngineKind m_shiftEngine = seTree;
};

// A band that runs once per row of its dataset, or over RowCount virtual
// rows when it has none.
class TlvxDataBand : public TlvxBand {
    QUIRAMOR_CLASS(TlvxDataBand, TlvxBand)
public:
    explicit TlvxDataBand(TComponent *AOwner = nullptr);
    ~TlvxDataBand() override;
    QString GetDescription() const override;
    TColor GetBandTitleColor() const override { return Vertical() ? 15645440 : 3188704; }

    long double ColumnGap() const { return m_columnGap; }
    void SetColumnGap(long double Value) { m_columnGap = Value; }
    long double ColumnWidth() const { return m_columnWidth; }
    void SetColumnWidth(long double Value) { m_columnWidth = Value; }
    int Columns() const { return m_columns; }
    // Kept to what a page holds, one column per pixel at most.
    void SetColumns(int Value);
    int CurColumn() const { return m_curColumn; }
    // Moves the band into that column (a column beyond Columns is column 1).
    void SetCurColumn(int Value);
    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    const QString &Filter() const { return m_filter; }
    void SetFilter(const QString &Value) { m_filter = Value; }
    bool FooterAfterEach() const { return m_footerAfterEach; }
    void SetFooterAfterEach(bool Value) { m_footerAfterEach = Value; }
    bool KeepFooter() const { return m_keepFooter; }
    void SetKeepFooter(bool Value) { m_keepFooter = Value; }
    bool KeepHeader() const { return m_keepHeader; }
    void SetKeepHeader(bool Value) { m_keepHeader = Value; }
    bool KeepTogether() const { return m_keepTogether; }
    void SetKeepTogether(bool Value) { m_keepTogether = Value; }
    bool PrintIfDetailEmpty() const { return m_printIfDetailEmpty; }
    void SetPrintIfDetailEmpty(bool Value) { m_printIfDetailEmpty = Value; }
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int Value);
    QString OnMasterDetail;
    TlvxUserDataSet *VirtualDataSet() const { return m_virtualDataSet.get(); }

    // The lowest point reached in the current row of columns.
    long double FMaxY = 0;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxDataBand> &P);

    long double m_columnGap = 0, m_columnWidth = 0;
    int m_columns = 0, m_curColumn = 0;
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
    QString m_filter;
    bool m_footerAfterEach = false, m_keepFooter = false, m_keepHeader = false, m_keepTogether = false;
    bool m_printIfDetailEmpty = false;
    int m_rowCount = 0;
    std::unique_ptr<TlvxUserDataSet> m_virtualDataSet;
};

class TlvxReportTitle : public TlvxBand {
    QUIRAMOR_CLASS(TlvxReportTitle, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxReportTitle> &P);
};

class TlvxReportSummary : public TlvxBand {
    QUIRAMOR_CLASS(TlvxReportSummary, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxReportSummary> &P);
};

class TlvxPageHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxPageHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool PrintOnFirstPage = true;

private:
    static void Publish(TPublisher<TlvxPageHeader> &P);
};

class TlvxPageFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxPageFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool PrintOnFirstPage = true;
    bool PrintOnLastPage = true;

private:
    static void Publish(TPublisher<TlvxPageFooter> &P);
};

class TlvxHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool ReprintOnNewPage = false;

private:
    static void Publish(TPublisher<TlvxHeader> &P);
};

class TlvxFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxFooter> &P);
};

// The six data-band levels; the engine chains a level to the next one.
class TlvxMasterData : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxMasterData, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDetailData : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDetailData, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxSubdetailData : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxSubdetailData, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDataBand4 : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDataBand4, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDataBand5 : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDataBand5, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDataBand6 : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDataBand6, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxGroupHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxGroupHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    // Appends the drill name while the group is drilled down.
    QString Diff(TlvxComponent *AComponent) override;

    QString Condition;
    bool DrillDown = false, ExpandDrillDown = false, KeepTogether = false, ReprintOnNewPage = false;
    bool ResetPageNumbers = false, ShowFooterIfDrillDown = false, ShowChildIfDrillDown = false;
    QString DrillName;
    // The last group value the engine saw.
    Variant FLastValue;

private:
    static void Publish(TPublisher<TlvxGroupHeader> &P);
};

class TlvxGroupFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxGroupFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool HideIfSingleDataRecord = false;

private:
    static void Publish(TPublisher<TlvxGroupFooter> &P);
};

class TlvxChild : public TlvxBand {
    QUIRAMOR_CLASS(TlvxChild, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    int ToNRows = 0;
    TlvxToNRowsMode ToNRowsMode = rmCount;

private:
    static void Publish(TPublisher<TlvxChild> &P);
};

class TlvxColumnHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxColumnHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxColumnHeader> &P);
};

class TlvxColumnFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxColumnFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;
};

class TlvxOverlay : public TlvxBand {
    QUIRAMOR_CLASS(TlvxOverlay, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool PrintOnTop = false;

private:
    static void Publish(TPublisher<TlvxOverlay> &P);
};

// The band that holds the objects placed directly on a page.
class TlvxNullBand : public TlvxBand {
    QUIRAMOR_CLASS(TlvxNullBand, TlvxBand)
public:
    using TlvxBand::TlvxBand;
};

// ----- subreport

// Prints another report page in its place.
class TlvxSubreport : public TlvxView {
    QUIRAMOR_CLASS(TlvxSubreport, TlvxView)
public:
    explicit TlvxSubreport(TComponent *AOwner = nullptr);
    ~TlvxSubreport() override;
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    QString GetDescription() const override;

    TlvxReportPage *Page() const { return m_page; }
    // Also makes this object the page's SubReport.
    void SetPage(TlvxReportPage *Value);
    bool PrintOnParent() const { return m_printOnParent; }
    void SetPrintOnParent(bool Value) { m_printOnParent = Value; }

private:
    static void Publish(TPublisher<TlvxSubreport> &P);
    TlvxReportPage *m_page = nullptr;
    bool m_printOnParent = false;
};
