#pragma once
// The text views: memo and system memo.
#include "report/model/lvxView.h"
#include "report/model/lvxFormats.h"
#include "report/model/lvxUnicodeUtils.h"
#include "platform/graphics/Regions.h"

// The text object: expressions between delimiters expanded and formatted,
// highlights, suppression of repeated values, layout through the report's
// text drawer, and splitting across pages.
class TlvxCustomMemoView : public TlvxStretcheable {
    QUIRAMOR_CLASS(TlvxCustomMemoView, TlvxStretcheable)
public:
    explicit TlvxCustomMemoView(TComponent *AOwner = nullptr);
    ~TlvxCustomMemoView() override;

    // ----- content
    void GetData() override;
    void BeforePrint() override;
    void AfterPrint() override;
    // Value as text in AFormat (DisplayFormat when nullptr).
    QString FormatData(const Variant &Value, TlvxFormat *AFormat = nullptr);
    // One expression (with an optional inline format) evaluated and formatted.
    QString CalcAndFormat(const QString &Expr, TlvxFormat *Format);
    void ResetSuppress() { FLastValue = Variant(QString()); }
    void ApplyStyle(TlvxStyleItem *Style);
    void ApplyHighlight(TlvxHighlight *AHighlight);
    void ApplyPreviewHighlight();
    // The page count and copy name put in at draw time.
    void ExtractMacros();
    // The total page count, copy number 1 and the page macros resolved; an
    // auto-width memo is laid out once, as drawing would.
    void PrepareForExport(int TotalPages) override;
    QString GetComponentText() override;
    bool IsPostProcessAllowed() const override;
    // Deferred values: the text is recorded with the post-processor and
    // replaced by its index; the final value is read back by that index
    // when the page is rebuilt (true: a hidden duplicate).
    void SaveContentToDictionary(TlvxComponent *AReport, TObject *PostProcessor) override;
    bool LoadContentFromDictionary(TlvxComponent *AReport, TObject *Item) override;
    void ProcessDictionary(TObject *Item, TlvxComponent *AReport, TObject *PostProcessor) override;
    void MirrorContent(int Modes) override;
    QString Diff(TlvxComponent *AComponent) override;
    TlvxWideStrings *SerializedLines() override { return &m_memo; }
    void WriteNestedProperties(TlvxXMLItem *Item, TlvxComponent *Ancestor) override;
    bool ReadNestedProperty(TlvxXMLItem *Item) override;
    // Form data keeps more than one format or highlight as "Formats" and
    // "Highlights".
    void DefineProperties(TFiler *Filer) override;

    // ----- layout
    long double CalcHeight() override;
    virtual long double CalcWidth();
    void InitPart() override;
    long double DrawPart() override;
    // How much of a long text a part lays out first (doubled until the
    // part's lines are known); tests make it small.
    static qsizetype PartChars();
    static void SetPartChars(qsizetype Value);
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                   long double OffsetY) override;
    TRect GetTextRect(long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) const;
    long double CalcVerticalExtra() const;
    long double CalcHorizontalExtra() const;
    // The text as the drawer wraps it (WrapWords) or without its tags;
    // aParaText receives the lines with their paragraph marks as objects.
    QString WrapText(bool WrapWords, TlvxWideStrings *aParaText = nullptr);
    int ReducedAngle() const;

    // ----- properties
    TlvxWideStrings *Memo() const { return &m_memo; }
    void SetMemo(TlvxWideStrings *Value);
    TlvxWideStrings *Lines() const { return &m_memo; }
    QString Text() const;
    void SetText(const QString &Value);
    QByteArray AnsiText() const;
    void SetAnsiText(const QByteArray &Value);
    const Variant &Value() const { return m_value; }
    void SetValue(const Variant &V) { m_value = V; }
    bool AllowExpressions() const { return m_allowExpressions; }
    void SetAllowExpressions(bool Value) { m_allowExpressions = Value; }
    bool AllowHTMLTags() const { return m_allowHTMLTags; }
    void SetAllowHTMLTags(bool Value) { m_allowHTMLTags = Value; }
    bool AutoWidth() const { return m_autoWidth; }
    void SetAutoWidth(bool Value) { m_autoWidth = Value; }
    long double CharSpacing() const { return m_charSpacing; }
    void SetCharSpacing(long double Value) { m_charSpacing = Value; }
    bool Clipped() const { return m_clipped; }
    void SetClipped(bool Value) { m_clipped = Value; }
    TlvxDuplicateMerge Duplicates() const { return m_duplicates; }
    void SetDuplicates(TlvxDuplicateMerge Value) { m_duplicates = Value; }
    const QString &ExpressionDelimiters() const { return m_expressionDelimiters; }
    void SetExpressionDelimiters(const QString &Value) { m_expressionDelimiters = Value; }
    bool FirstParaBreak() const { return m_firstParaBreak; }
    void SetFirstParaBreak(bool Value) { m_firstParaBreak = Value; }
    bool LastParaBreak() const { return m_lastParaBreak; }
    void SetLastParaBreak(bool Value) { m_lastParaBreak = Value; }
    TlvxCustomMemoView *FlowTo() const { return m_flowTo; }
    void SetFlowTo(TlvxCustomMemoView *Value);
    long double GapX() const { return m_gapX; }
    void SetGapX(long double Value) { m_gapX = Value; }
    long double GapY() const { return m_gapY; }
    void SetGapY(long double Value) { m_gapY = Value; }
    TlvxHAlign HAlign() const { return m_hAlign; }
    void SetHAlign(TlvxHAlign Value) { m_hAlign = Value; }
    bool HideZeros() const { return m_hideZeros; }
    void SetHideZeros(bool Value) { m_hideZeros = Value; }
    // The first highlight / format, made when there is none.
    TlvxHighlight *Highlight() const;
    void SetHighlight(TlvxHighlight *Value) { Highlight()->Assign(Value); }
    TlvxHighlightCollection *Highlights() const { return &m_highlights; }
    TlvxFormat *DisplayFormat() const;
    void SetDisplayFormat(TlvxFormat *Value) { DisplayFormat()->Assign(Value); }
    TlvxFormatCollection *Formats() const { return &m_formats; }
    long double LineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(long double Value) { m_lineSpacing = Value; }
    long double ParagraphGap() const { return m_paragraphGap; }
    void SetParagraphGap(long double Value) { m_paragraphGap = Value; }
    int Rotation() const { return m_rotation; }
    void SetRotation(int Value) { m_rotation = Value % 360; }
    bool RTLReading() const { return m_rtlReading; }
    void SetRTLReading(bool Value) { m_rtlReading = Value; }
    const QString &Style() const { return m_style; }
    // Keeps the name and, inside a report, takes that style of its sheet.
    void SetStyle(const QString &Value);
    bool SuppressRepeated() const { return m_suppressRepeated; }
    void SetSuppressRepeated(bool Value) { m_suppressRepeated = Value; }
    TlvxUnderlinesTextMode UnderlinesTextMode() const { return m_underlinesTextMode; }
    void SetUnderlinesTextMode(TlvxUnderlinesTextMode Value) { m_underlinesTextMode = Value; }
    bool Underlines() const { return m_underlinesTextMode != ulmNone; }
    void SetUnderlines(bool Value);
    bool UseDefaultCharset() const { return m_useDefaultCharset; }
    void SetUseDefaultCharset(bool Value) { m_useDefaultCharset = Value; }
    bool WordBreak() const { return m_wordBreak; }
    void SetWordBreak(bool Value) { m_wordBreak = Value; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool Value) { m_wordWrap = Value; }
    bool Wysiwyg() const { return m_wysiwyg; }
    void SetWysiwyg(bool Value) { m_wysiwyg = Value; }
    const Variant &LastValue() const { return FLastValue; }

    // Set by the prepared pages before drawing.
    int FTotalPages = 0;
    int FCopyNo = 0;
    long double FPrintScale = 1;
    Variant FLastValue = Variant::Null();
    // The deferred value was read back into this object.
    bool FMacroLoaded = false;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxCustomMemoView> &P);
    bool IsGapXStored() const { return m_gapX != 2; }
    bool IsGapYStored() const { return m_gapY != 1; }
    bool IsLineSpacingStored() const { return m_lineSpacing != 2; }
    bool IsParagraphGapStored() const { return m_paragraphGap != 0; }
    bool IsCharSpacingStored() const { return m_charSpacing != 0; }
    bool IsDelimitersStored() const { return m_expressionDelimiters != QLatin1String("[,]"); }
    bool IsDisplayFormatStored() const { return m_formats.Count() == 1; }
    bool IsHighlightStored() const;
    bool CharsetConversion() const;
    void ExpandExpressions();
    // An expression split from its inline format, as CalcAndFormat reads it.
    struct TParsedExpression;
    // The bracket scan of the last text expanded, kept while that text,
    // its delimiters and its form stay the same.
    struct TExpansion;
    static void ParseExpression(const QString &Expr, TParsedExpression &Parsed);
    QString CalcAndFormatParsed(const TParsedExpression &Parsed, TlvxFormat *Format);
    void SaveAppearance();
    void RestoreAppearance();
    void SetDrawParams(TlvxDrawText *D, TCanvas *Canvas, long double ScaleX, long double ScaleY,
                       long double OffsetX, long double OffsetY);
    void SetFontOptionsGaps(TlvxDrawText *D);
    void DrawMemoText();
    bool IsZero(const Variant &V) const;

    mutable TlvxWideStrings m_memo;
    Variant m_value;
    bool m_allowExpressions = true;
    bool m_allowHTMLTags = false;
    bool m_autoWidth = false;
    long double m_charSpacing = 0;
    bool m_clipped = true;
    TlvxDuplicateMerge m_duplicates = dmShow;
    QString m_expressionDelimiters = QStringLiteral("[,]");
    bool m_firstParaBreak = false, m_lastParaBreak = false;
    TlvxCustomMemoView *m_flowTo = nullptr;
    mutable TlvxFormatCollection m_formats;
    long double m_gapX = 2, m_gapY = 1;
    TlvxHAlign m_hAlign = haLeft;
    bool m_hideZeros = false;
    mutable TlvxHighlightCollection m_highlights;
    long double m_lineSpacing = 2, m_paragraphGap = 0;
    int m_rotation = 0;
    bool m_rtlReading = false;
    QString m_style;
    bool m_suppressRepeated = false;
    TlvxUnderlinesTextMode m_underlinesTextMode = ulmNone;
    bool m_useDefaultCharset = false;
    TlvxVAlign m_vAlign = vaTop;
    bool m_wordBreak = false, m_wordWrap = true, m_wysiwyg = true;

    // Run time.
    QString m_partText;
    // m_partText is as the drawer's plain text holds lines (each followed
    // by CR LF, none empty but the first): the text a flow hands on.
    bool m_partJoined = false;
    QString m_tempMemo;
    bool m_tempJoined = false; // m_tempMemo is a text a flow handed on, kept whole
    std::unique_ptr<TExpansion> m_expansion;
    std::unique_ptr<TlvxCustomFill> m_savedFill;
    std::unique_ptr<TFont> m_savedFont;
    std::unique_ptr<TlvxFrame> m_savedFrame;
    bool m_savedParentFont = true;
    bool m_savedVisible = true;
    bool m_highlightActivated = false;
    TRect m_textRect, m_unscaledTextRect;

public:
    TlvxVAlign VAlign() const { return m_vAlign; }
    void SetVAlign(TlvxVAlign Value) { m_vAlign = Value; }
};

class TlvxMemoView : public TlvxCustomMemoView {
    QUIRAMOR_CLASS(TlvxMemoView, TlvxCustomMemoView)
public:
    explicit TlvxMemoView(TComponent *AOwner = nullptr);
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxMemoView> &P);
};

// The text object of system values and aggregates.
class TlvxSysMemoView : public TlvxCustomMemoView {
    QUIRAMOR_CLASS(TlvxSysMemoView, TlvxCustomMemoView)
public:
    explicit TlvxSysMemoView(TComponent *AOwner = nullptr) : TlvxCustomMemoView(AOwner) {}
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxSysMemoView> &P);
};
