#pragma once
// Plays an enhanced metafile from a stream record by record: keeps a model
// of the device context the records change (objects, modes, colours, clip
// region, world transform, saved contexts) and hands every record to a
// virtual handler of its type. The base draws nothing; a subclass overrides
// the handlers it turns into output, calling the base handler first, and
// maps coordinates with LogToDev*.
#include "report/pdf/lvxEMFFormat.h"
#include "platform/graphics/Regions.h"
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class TStream;
class TFont;
class TFormatArg;

// Record handlers in slot order: name and record type.
#define LVX_EMF_HANDLERS(X)                                                                                \
    X(AbortPath, 68) X(AlphaBlend, 114) X(AngleArc, 41) X(Arc, 45) X(ArcTo, 55) X(BeginPath, 59)          \
    X(BitBlt, 76) X(Chord, 46) X(CloseFigure, 61) X(ColorCorrectPalette, 111) X(ColorMatchToTargetW, 121) \
    X(CreateBrushIndirect, 39) X(CreateColorSpace, 99) X(CreateColorSpaceW, 122)                          \
    X(CreateDIBPatternBrushPt, 94) X(CreateMonoBrush, 93) X(CreatePalette, 49) X(CreatePen, 38)           \
    X(DeleteColorSpace, 101) X(DeleteObject, 40) X(DrawEscape, 105) X(Ellipse, 42) X(EndPath, 60)         \
    X(EoF, 14) X(ExcludeClipRect, 29) X(ExtCreateFontIndirectW, 82) X(ExtCreatePen, 95) X(ExtEscape, 106) \
    X(ExtFloodFill, 53) X(ExtSelectClipRgn, 75) X(ExtTextOutA, 83) X(ExtTextOutW, 84) X(FillPath, 62)     \
    X(FillRgn, 71) X(FlattenPath, 65) X(ForceUFIMapping, 109) X(FrameRgn, 72) X(GDIComment, 70)           \
    X(GLSBoundedRecord, 103) X(GLSRecord, 102) X(GradientFill, 118) X(Header, 1)                          \
    X(IntersectClipRect, 30) X(InvertRgn, 73) X(LineTo, 54) X(MaskBlt, 78) X(ModifyWorldTransform, 36)    \
    X(MoveToEx, 27) X(NamedEscape, 110) X(OffsetClipRgn, 26) X(PaintRgn, 74) X(Pie, 47)                  \
    X(PixelFormat, 104) X(PLGBlt, 79) X(PolyBezier, 2) X(PolyBezier16, 85) X(PolyBezierTo, 5)             \
    X(PolyBezierTo16, 88) X(PolyDraw, 56) X(PolyDraw16, 92) X(Polygon, 3) X(Polygon16, 86)                \
    X(Polyline, 4) X(Polyline16, 87) X(PolylineTo, 6) X(PolylineTo16, 89) X(PolyPolygon, 8)               \
    X(PolyPolygon16, 91) X(PolyPolyline, 7) X(PolyPolyline16, 90) X(PolyTextOutA, 96)                     \
    X(PolyTextOutW, 97) X(RealizePalette, 52) X(Rectangle, 43) X(Reserved_69, 69) X(ResizePalette, 51)    \
    X(RestoreDC, 34) X(RoundRect, 44) X(SaveDC, 33) X(ScaleViewportExtEx, 31) X(ScaleWindowExtEx, 32)     \
    X(SelectClipPath, 67) X(SelectObject, 37) X(SelectPalette, 48) X(SetArcDirection, 57)                 \
    X(SetBkColor, 25) X(SetBkMode, 18) X(SetBrushOrgEx, 13) X(SetColorSpace, 100)                         \
    X(SetColorAdjustment, 23) X(SetDIBitsToDevice, 80) X(SetICMMode, 98) X(SetIcmProfileA, 112)           \
    X(SetIcmProfileW, 113) X(SetLayout, 115) X(SetLinkedUFIs, 119) X(SetMapMode, 17)                      \
    X(SetMapperFlags, 16) X(SetMetaRgn, 28) X(SetMiterLimit, 58) X(SetPaletteEntries, 50)                 \
    X(SetPixelV, 15) X(SetPolyFillMode, 19) X(SetRop2, 20) X(SetStretchBltMode, 21) X(SetTextAlign, 22)   \
    X(SetTextColor, 24) X(SetTextJustification, 120) X(SetViewPortExtEx, 11) X(SetViewPortOrgEx, 12)      \
    X(SetWindowExtEx, 9) X(SetWindowOrgEx, 10) X(SetWorldTransform, 35) X(SmallTextOut, 108)              \
    X(StartDoc, 107) X(StretchBlt, 77) X(StretchDIBits, 81) X(StrokeAndFillPath, 63) X(StrokePath, 64)    \
    X(TransparentBlt, 116) X(TransparentDIB, 117) X(WidenPath, 66)

struct TDeviceContextData {
    TlvxPoint rTopLeft;
    quint32 Layout = 0;
    quint32 MapMode = 0;
    TPointL WindowOrgEx{}, ViewPortOrgEx{}, BrushOrgEx{};
    TSizeL WindowExtEx{}, ViewPortExtEx{};
    TEnhMetaObj *Pen = nullptr, *Brush = nullptr, *Font = nullptr, *Palette = nullptr, *ColorSpace = nullptr,
                *ColorAdjustment = nullptr;
    TPointL PositionCurrent{}, PositionNext{};
    quint32 BkMode = 0;
    float MiterLimit = 0;
    quint32 BkColor = 0, TextColor = 0;
    quint32 SetRop2 = 0;
    quint32 PolyFillMode = 0;
    std::optional<TRegion> ClipRgn;
    // Shared, not copied, by the contexts SaveDC makes: a file may save
    // its context many times over.
    QList<quint32> EOFPalette;
    quint32 StretchMode = 0;
    bool IsPathBracketOpened = false;
    quint32 TextAlignmentMode = 0;
    quint32 ICMMode = 0;
    TXFormF XForm{1, 0, 0, 1, 0, 0};
    quint32 MapperFlags = 0;
    quint32 iArcDirection = 0;
};

class TDeviceContext : public TObject {
public:
    TDeviceContextData FData;

    virtual void CopyFrom(const TDeviceContext *ADC) { FData = ADC->FData; }
    virtual void Init();

    quint32 PenColor() const;
    quint32 PenWidth() const;
    quint32 LogPenStyle() const;
    quint32 PenStyle() const { return LogPenStyle() & 0xF; }
    quint32 PenEndCap() const { return LogPenStyle() & 0xF00; }
    quint32 PenLineJoin() const { return LogPenStyle() & 0xF000; }
    quint32 PenType() const { return LogPenStyle() & 0xF0000; }
    quint32 BrushStyle() const;
    quint32 BrushColor() const;
    quint32 BrushHatch() const;
    QString FontFamily() const;
    qint32 FontSize() const;
    qint32 FontWeight() const;
    bool FontItalic() const;
    bool FontUnderline() const;
    bool FontStrikeOut() const;
    quint8 FontCharSet() const;
    qint32 FontOrientation() const;
    long double FontRadian() const;
    float MiterLimit() const;
    TlvxHAlign HAlign() const;
    TlvxVAlign VAlign() const;
    bool IsXFormDefault() const;

private:
    const TLogFontW *LogFont() const;
};

// The growing text of a record's description.
class TQuickWideFragment {
public:
    explicit TQuickWideFragment(qsizetype MaxSize) { m_text.reserve(MaxSize); }
    void AddWide(const QString &S) { m_text += S; }
    // Appends a formatted text (Format's specifiers).
    void AddWide(const QString &Fmt, std::initializer_list<TFormatArg> Args);
    // Shortens the text by Size characters, not below empty.
    void CutBy(qsizetype Size) { m_text.chop(std::min(Size, m_text.size())); }
    const QString &Text() const { return m_text; }

private:
    QString m_text;
};

struct TMemoExternalParams {
    bool IsExternal = false;
    TlvxRect Margins;
    long double Width = 0, Height = 0, Shift = 0;
};

class TEMFAbstractExport : public TObject {
public:
    // Neither stream is owned; the walker never writes to OutStream.
    TEMFAbstractExport(TStream *InStream, TStream *OutStream);
    ~TEMFAbstractExport() override;

    // Plays the stream from its position to the end-of-file record or the
    // end of the stream.
    void PlayMetaFile();

    bool ShowComments() const { return FShowComments; }
    void SetShowComments(bool Value) { FShowComments = Value; }
    bool Formatted() const { return FFormatted; }
    void SetFormatted(bool Value) { FFormatted = Value; }
    bool EnableTransform() const { return FEnableTransform; }
    void SetEnableTransform(bool Value) { FEnableTransform = Value; }
    QString Parsing() const { return FParsing; }
    void SetParsing(const QString &Value);

    // Logical to device coordinates of the current device context.
    long double LogToDevX(long double X) const;
    long double LogToDevY(long double Y) const;
    TlvxPoint LogToDevPoint(quint32 Packed16) const;
    TlvxPoint LogToDevPoint(const TPointL &P) const;
    TlvxPoint LogToDevPoint(const TlvxPoint &P) const;
    long double LogSizeToDevX(long double S) const;
    long double LogSizeToDevY(long double S) const;
    long double LogSizeToDev(long double S) const;

    // The current device context (made on first use, through
    // CreateDeviceContext, so that a subclass's own kind is made).
    TDeviceContext *DC() const;
    // The record being handled (its object and bytes).
    TEnhMetaObj *LastRecord() const { return FEMRList.empty() ? nullptr : FEMRList.back().get(); }
    const TEnhMetaData *LastRecordData() const { return LastRecord() ? LastRecord()->P() : nullptr; }
    const TEMR &LastRecordHeader() const { return FLastRecord; }
    // The device contexts saved by SaveDC, last saved last.
    const std::vector<TDeviceContext *> &SavedDCs() const { return FDCList; }
    // A*B with A applied first.
    static TXFormF MultiplyTransform(const TXFormF &A, const TXFormF &B);

protected:
    virtual void Comment(const QString &Text) { (void)Text; }
    // A new device context of the walker's kind (not yet initialised).
    virtual TDeviceContext *CreateDeviceContext();
    // A new font from the device context; the caller owns it.
    virtual TFont *FontFromDC();
#define LVX_EMF_DECLARE(Name, Type) virtual void Do##Name();
    LVX_EMF_HANDLERS(LVX_EMF_DECLARE)
#undef LVX_EMF_DECLARE
    virtual void BeforePlay() {}
    virtual void AfterPlay() {}
    virtual void DoUnknown();

    bool FShowComments = false;
    bool FFormatted = true;
    bool FEnableTransform = true;
    QString FParsing;
    TStream *FInStream;
    TEMR FLastRecord{0, 0};
    std::vector<TDeviceContext *> FDCList;
    TStream *FOutStream;
    std::vector<std::unique_ptr<TEnhMetaObj>> FEMRList;
    std::vector<TEnhMetaObj *> FEMRLastCreated;
    mutable TDeviceContext *FDC = nullptr;
    TMemoExternalParams FMEP;

private:
    void DispatchRecord();
    void PeekRecordHeader();
    // Reads the record into an object of class T and appends it.
    template <class T> T *Read();
    void Handle(quint32 Type);
    void Describe(quint32 Type);
    void SelectHandle(quint32 Index);
    void DeselectHandle(quint32 Index);
    void ScanToEoF();
    TlvxPoint ApplyWorldTransform(const TlvxPoint &P) const;
    bool ScalingMapMode() const;
};
