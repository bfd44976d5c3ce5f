#pragma once
// The view: a report component drawn on a page, with its fill, frame,
// hyperlink and processing; the stretcheable view and the shape view.
#include "report/model/lvxComponent.h"
#include "report/model/lvxFillsFrames.h"

// ---------------------------------------------------------------- views

class TMetafile;
class TVectorCanvas;

enum TlvxAlign { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient, baHidden };
enum TlvxShiftMode { smDontShift, smAlways, smWhenOverlapped };
enum TlvxVisibilityType { vsPreview, vsExport, vsPrint };
using TlvxVisibilityTypes = TSet<TlvxVisibilityType>;
enum TlvxShapeKind { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };
enum TlvxHyperlinkKind { hkURL, hkAnchor, hkPageNumber, hkDetailReport, hkDetailPage, hkCustom };
// Bits of the mirror modes a view answers to.
enum TlvxMirrorControlMode {
    mcmRTLBands, mcmRTLObjects, mcmRTLAppearance, mcmRTLContent, mcmRTLSpecial, mcmBTTBands, mcmBTTObjects,
    mcmBTTAppearance, mcmBTTContent, mcmBTTSpecial, mcmOnlySelected
};
using TlvxMirrorControlModes = TSet<TlvxMirrorControlMode>;
const TEnumInfo &TlvxAlignInfo();
const TEnumInfo &TlvxShiftModeInfo();
const TEnumInfo &TlvxVisibilityTypeInfo();
const TEnumInfo &TlvxShapeKindInfo();
const TEnumInfo &TlvxHyperlinkKindInfo();
const TEnumInfo &TlvxProcessAtModeInfo();

// What a click on a view in the preview does, and the value it carries.
class TlvxHyperlink : public TPersistent {
    QUIRAMOR_CLASS(TlvxHyperlink, TPersistent)
public:
    void Assign(TPersistent *Source) override;
    // Add.<property> for each property that differs from AHyperlink
    // (Expression excepted: its result is in Value by then).
    QString Diff(TlvxHyperlink *AHyperlink, const QString &Add) const;
    // The values go into the report's variables of the names in
    // ReportVariable; names the report does not have are skipped.
    void AssignVariables(TlvxComponent *AReport) const;

    TlvxHyperlinkKind Kind = hkURL;
    QString DetailReport, DetailPage, Expression, ReportVariable, Value;
    QString ValuesSeparator = QStringLiteral(";");
    QString TabCaption;

private:
    static void Publish(TPublisher<TlvxHyperlink> &P);
};

// When a view's deferred value is completed.
class TlvxObjectProcessing : public TPersistent {
    QUIRAMOR_CLASS(TlvxObjectProcessing, TPersistent)
public:
    void Assign(TPersistent *Source) override;
    TlvxProcessAtMode ProcessAt = paDefault;
    int GroupLevel = 0;

private:
    static void Publish(TPublisher<TlvxObjectProcessing> &P);
};

// The base of every object a report page shows: data binding, frame, fill,
// hyperlink, visibility per output, and drawing at a scale.
class TlvxView : public TlvxReportComponent {
    QUIRAMOR_CLASS(TlvxView, TlvxReportComponent)
public:
    explicit TlvxView(TComponent *AOwner = nullptr);
    ~TlvxView() override;

    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void DrawHighlight(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                       long double OffsetY, quint32 hlColor) override;
    QString Diff(TlvxComponent *AComponent) override;
    void MirrorContent(int Modes) override;
    bool IsAcceptAsChild(const TlvxComponent *) const override { return true; }
    void BeforePrint() override;
    void GetData() override;
    void AfterPrint() override;

    // The pixel rectangle of this drawing (FX .. FFrameWidth).
    virtual void BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                           long double OffsetY);
    virtual void DrawBackground();
    virtual void DrawFrame();
    virtual bool IsEMFExportable() { return m_allowVectorExport; }
    // A new metafile of the view at its own origin (the caller owns it).
    virtual TMetafile *GetVectorGraphic(bool DrawFill = false);
    // The text calls the view makes while drawing itself at scale 1 (the
    // caller owns the recorder).
    virtual TVectorCanvas *GetVectorCanvas();
    // The recorder of the drawing under way, else nullptr.
    TVectorCanvas *VC() const { return m_vc; }
    virtual void DrawClipped(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                             long double OffsetY)
    {
        Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    }
    virtual void GetScaleFactor(long double &, long double &) {}
    virtual TlvxRect GetExportBounds() const;
    virtual void SaveContentToDictionary(TlvxComponent *, TObject *) {}
    virtual bool LoadContentFromDictionary(TlvxComponent *, TObject *) { return false; }
    virtual void ProcessDictionary(TObject *, TlvxComponent *, TObject *) {}
    virtual bool IsPostProcessAllowed() const { return m_processing.ProcessAt != paDefault; }

    bool IsDataField() const { return m_dataSet && !m_dataField.isEmpty(); }
    long double ShadowSize() const { return m_frame.DropShadow() ? m_frame.ShadowWidth() : 0; }
    // Each "[expression]" replaced by the text of its value, left to right;
    // inserted text is not expanded again.
    void ExpandVariables(QString &Expr);

    // ----- properties
    TlvxAlign Align() const { return m_align; }
    void SetAlign(TlvxAlign Value) { m_align = Value; }
    int Cursor() const { return m_cursor; }
    void SetCursor(int Value) { m_cursor = qint16(Value); }
    const QString &DataField() const { return m_dataField; }
    void SetDataField(const QString &Value) { m_dataField = Value; }
    // The bound dataset (not owned); its published UserName is the name.
    TComponent *DataSet() const { return m_dataSet; }
    void SetDataSet(TComponent *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    TlvxFrame *Frame() const { return &m_frame; }
    void SetFrame(TlvxFrame *Value) { m_frame.Assign(Value); }
    TlvxShiftMode ShiftMode() const { return m_shiftMode; }
    void SetShiftMode(TlvxShiftMode Value) { m_shiftMode = Value; }
    const QString &TagStr() const { return m_tagStr; }
    void SetTagStr(const QString &Value) { m_tagStr = Value; }
    const QString &Hint() const { return m_hint; }
    void SetHint(const QString &Value) { m_hint = Value; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool Value) { m_showHint = Value; }
    const QString &URL() const { return m_url; }
    void SetURL(const QString &Value);
    bool PlainText() const { return m_plainText; }
    void SetPlainText(bool Value) { m_plainText = Value; }
    TlvxHyperlink *Hyperlink() const { return &m_hyperlink; }
    void SetHyperlink(TlvxHyperlink *Value) { m_hyperlink.Assign(Value); }
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TBrushStyle BrushStyle() const;
    void SetBrushStyle(TBrushStyle Value);
    TColor Color() const;
    void SetColor(TColor Value);
    TlvxVisibilityTypes Visibility() const { return m_visibility; }
    void SetVisibility(TlvxVisibilityTypes Value) { m_visibility = Value; }
    bool Printable() const { return m_visibility.Contains(vsPrint); }
    void SetPrintable(bool Value);
    bool DrawAsMask() const { return m_drawAsMask; }
    void SetDrawAsMask(bool Value) { m_drawAsMask = Value; }
    bool AllowVectorExport() const { return m_allowVectorExport; }
    void SetAllowVectorExport(bool Value) { m_allowVectorExport = Value; }
    TlvxObjectProcessing *Processing() const { return &m_processing; }
    void SetProcessing(TlvxObjectProcessing *Value) { m_processing.Assign(Value); }

    QString OnMouseEnter, OnMouseLeave, OnMouseDown, OnMouseMove, OnMouseUp;

    // The drawing of the moment (meaningful only while one runs).
    int FX = 0, FY = 0, FX1 = 0, FY1 = 0, FDX = 0, FDY = 0, FFrameWidth = 0;
    long double FScaleX = 1, FScaleY = 1, FOffsetX = 0, FOffsetY = 0;
    TCanvas *FCanvas = nullptr;
    // True while the view draws into its own metafile.
    bool ObjAsMetafile() const { return m_objAsMetafile; }

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // Corner marks of a view without a whole frame, in design mode only.
    void DrawCornerMarks();
    // Width one-pixel lines from (x1, y1) to (x2, y2), side by side.
    void DrawLine(int X1, int Y1, int Width, int Y2, int X2);

private:
    static void Publish(TPublisher<TlvxView> &P);
    // Value and Expression of the hyperlink worked out for this print.
    void EvaluateHyperlink();
    QString HyperlinkResult(const QString &Expression, bool NullAsEmpty);

    TlvxAlign m_align = baNone;
    qint16 m_cursor = 0;
    QString m_dataField;
    TComponent *m_dataSet = nullptr;
    QString m_dataSetName;
    mutable TlvxFrame m_frame;
    TlvxShiftMode m_shiftMode = smAlways;
    QString m_tagStr;
    QString m_tempTag, m_tempHyperlink;
    QString m_hint;
    bool m_showHint = false;
    QString m_url;
    bool m_plainText = false;
    mutable TlvxHyperlink m_hyperlink;
    std::unique_ptr<TlvxCustomFill> m_fill;
    TlvxVisibilityTypes m_visibility = {vsPreview, vsExport, vsPrint};
    bool m_drawAsMask = false;
    bool m_allowVectorExport = true;
    mutable TlvxObjectProcessing m_processing;
    bool m_objAsMetafile = false;
    bool m_drawFillOnMetaFile = false;
    TVectorCanvas *m_vc = nullptr;
};

// A rectangle, rounded rectangle, ellipse, triangle, diamond or diagonal
// drawn with the frame's pen and the fill.
class TlvxShapeView : public TlvxView {
    QUIRAMOR_CLASS(TlvxShapeView, TlvxView)
public:
    explicit TlvxShapeView(TComponent *AOwner = nullptr);
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    QString Diff(TlvxComponent *AComponent) override;
    QString GetDescription() const override;

    int Curve() const { return m_curve; }
    void SetCurve(int Value) { m_curve = Value; }
    TlvxShapeKind Shape() const { return m_shape; }
    void SetShape(TlvxShapeKind Value) { m_shape = Value; }

protected:
    void DesignCreated(int Flags) override { m_shape = TlvxShapeKind(Flags); }

private:
    static void Publish(TPublisher<TlvxShapeView> &P);
    void PreparePenAndBrush();
    void DrawFilledShape();
    void DrawShape();

    int m_curve = 0;
    TlvxShapeKind m_shape = skRectangle;
};


enum TlvxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
const TEnumInfo &TlvxStretchModeInfo();

// A view that can grow, shrink and be split across pages.
class TlvxStretcheable : public TlvxView {
    QUIRAMOR_CLASS(TlvxStretcheable, TlvxView)
public:
    explicit TlvxStretcheable(TComponent *AOwner = nullptr) : TlvxView(AOwner) {}

    // The height the content needs.
    virtual long double CalcHeight() { return Height(); }
    // Keeps the part that fits Height and returns the height left empty
    // below it (Height itself when nothing fits).
    virtual long double DrawPart() { return 0; }
    virtual void InitPart() {}
    virtual bool HasNextDataPart(long double aFreeSpace) { return aFreeSpace < Top() + FSaveHeight; }

    TlvxStretchMode StretchMode() const { return m_stretchMode; }
    void SetStretchMode(TlvxStretchMode Value) { m_stretchMode = Value; }
    bool CanShrink() const { return m_canShrink; }
    void SetCanShrink(bool Value) { m_canShrink = Value; }

    long double FSaveHeight = 0;
    long double FSavedTop = 0;

private:
    static void Publish(TPublisher<TlvxStretcheable> &P);
    TlvxStretchMode m_stretchMode = smDontStretch;
    bool m_canShrink = false;
};
