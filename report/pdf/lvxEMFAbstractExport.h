#pragma once
// Plays an enhanced metafile from a stream record by record: keeps a model
// of the device context the records change (objects, modes, colours, clip
// region, world transform, saved contexts, all held by value) and hands
// every record to a virtual handler of its type. The base draws nothing; a subclass overrides
// the handlers it turns into output, calling the base handler first, and
// maps coordinates with LogToDev*.
#include "report/model/lvxTypes.h"
#include "report/pdf/lvxEMFFormat.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Regions.h"
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class TStream;
class TFont;
class TFormatArg;

// Record handlers in slot order: name and record type (the format's table).
#define LVX_EMF_HANDLERS(X)                                                                                \
    X(AbortPath, EMR_ABORTPATH) X(AlphaBlend, EMR_ALPHABLEND) X(AngleArc, EMR_ANGLEARC) X(Arc, EMR_ARC) X(ArcTo, EMR_ARCTO) X(BeginPath, EMR_BEGINPATH)          \
    X(BitBlt, EMR_BITBLT) X(Chord, EMR_CHORD) X(CloseFigure, EMR_CLOSEFIGURE) X(ColorCorrectPalette, EMR_COLORCORRECTPALETTE) X(ColorMatchToTargetW, EMR_COLORMATCHTOTARGETW) \
    X(CreateBrushIndirect, EMR_CREATEBRUSHINDIRECT) X(CreateColorSpace, EMR_CREATECOLORSPACE) X(CreateColorSpaceW, EMR_CREATECOLORSPACEW)                          \
    X(CreateDIBPatternBrushPt, EMR_CREATEDIBPATTERNBRUSHPT) X(CreateMonoBrush, EMR_CREATEMONOBRUSH) X(CreatePalette, EMR_CREATEPALETTE) X(CreatePen, EMR_CREATEPEN)           \
    X(DeleteColorSpace, EMR_DELETECOLORSPACE) X(DeleteObject, EMR_DELETEOBJECT) X(DrawEscape, EMR_DRAWESCAPE) X(Ellipse, EMR_ELLIPSE) X(EndPath, EMR_ENDPATH)         \
    X(EoF, EMR_EOF) X(ExcludeClipRect, EMR_EXCLUDECLIPRECT) X(ExtCreateFontIndirectW, EMR_EXTCREATEFONTINDIRECTW) X(ExtCreatePen, EMR_EXTCREATEPEN) X(ExtEscape, EMR_EXTESCAPE) \
    X(ExtFloodFill, EMR_EXTFLOODFILL) X(ExtSelectClipRgn, EMR_EXTSELECTCLIPRGN) X(ExtTextOutA, EMR_EXTTEXTOUTA) X(ExtTextOutW, EMR_EXTTEXTOUTW) X(FillPath, EMR_FILLPATH)     \
    X(FillRgn, EMR_FILLRGN) X(FlattenPath, EMR_FLATTENPATH) X(ForceUFIMapping, EMR_FORCEUFIMAPPING) X(FrameRgn, EMR_FRAMERGN) X(GDIComment, EMR_GDICOMMENT)           \
    X(GLSBoundedRecord, EMR_GLSBOUNDEDRECORD) X(GLSRecord, EMR_GLSRECORD) X(GradientFill, EMR_GRADIENTFILL) X(Header, EMR_HEADER)                          \
    X(IntersectClipRect, EMR_INTERSECTCLIPRECT) X(InvertRgn, EMR_INVERTRGN) X(LineTo, EMR_LINETO) X(MaskBlt, EMR_MASKBLT) X(ModifyWorldTransform, EMR_MODIFYWORLDTRANSFORM)    \
    X(MoveToEx, EMR_MOVETOEX) X(NamedEscape, EMR_NAMEDESCAPE) X(OffsetClipRgn, EMR_OFFSETCLIPRGN) X(PaintRgn, EMR_PAINTRGN) X(Pie, EMR_PIE)                  \
    X(PixelFormat, EMR_PIXELFORMAT) X(PLGBlt, EMR_PLGBLT) X(PolyBezier, EMR_POLYBEZIER) X(PolyBezier16, EMR_POLYBEZIER16) X(PolyBezierTo, EMR_POLYBEZIERTO)             \
    X(PolyBezierTo16, EMR_POLYBEZIERTO16) X(PolyDraw, EMR_POLYDRAW) X(PolyDraw16, EMR_POLYDRAW16) X(Polygon, EMR_POLYGON) X(Polygon16, EMR_POLYGON16)                \
    X(Polyline, EMR_POLYLINE) X(Polyline16, EMR_POLYLINE16) X(PolylineTo, EMR_POLYLINETO) X(PolylineTo16, EMR_POLYLINETO16) X(PolyPolygon, EMR_POLYPOLYGON)               \
    X(PolyPolygon16, EMR_POLYPOLYGON16) X(PolyPolyline, EMR_POLYPOLYLINE) X(PolyPolyline16, EMR_POLYPOLYLINE16) X(PolyTextOutA, EMR_POLYTEXTOUTA)                     \
    X(PolyTextOutW, EMR_POLYTEXTOUTW) X(RealizePalette, EMR_REALIZEPALETTE) X(Rectangle, EMR_RECTANGLE) X(Reserved_69, EMR_RESERVED_69) X(ResizePalette, EMR_RESIZEPALETTE)    \
    X(RestoreDC, EMR_RESTOREDC) X(RoundRect, EMR_ROUNDRECT) X(SaveDC, EMR_SAVEDC) X(ScaleViewportExtEx, EMR_SCALEVIEWPORTEXTEX) X(ScaleWindowExtEx, EMR_SCALEWINDOWEXTEX)     \
    X(SelectClipPath, EMR_SELECTCLIPPATH) X(SelectObject, EMR_SELECTOBJECT) X(SelectPalette, EMR_SELECTPALETTE) X(SetArcDirection, EMR_SETARCDIRECTION)                 \
    X(SetBkColor, EMR_SETBKCOLOR) X(SetBkMode, EMR_SETBKMODE) X(SetBrushOrgEx, EMR_SETBRUSHORGEX) X(SetColorSpace, EMR_SETCOLORSPACE)                         \
    X(SetColorAdjustment, EMR_SETCOLORADJUSTMENT) X(SetDIBitsToDevice, EMR_SETDIBITSTODEVICE) X(SetICMMode, EMR_SETICMMODE) X(SetIcmProfileA, EMR_SETICMPROFILEA)           \
    X(SetIcmProfileW, EMR_SETICMPROFILEW) X(SetLayout, EMR_SETLAYOUT) X(SetLinkedUFIs, EMR_SETLINKEDUFIS) X(SetMapMode, EMR_SETMAPMODE)                      \
    X(SetMapperFlags, EMR_SETMAPPERFLAGS) X(SetMetaRgn, EMR_SETMETARGN) X(SetMiterLimit, EMR_SETMITERLIMIT) X(SetPaletteEntries, EMR_SETPALETTEENTRIES)                 \
    X(SetPixelV, EMR_SETPIXELV) X(SetPolyFillMode, EMR_SETPOLYFILLMODE) X(SetRop2, EMR_SETROP2) X(SetStretchBltMode, EMR_SETSTRETCHBLTMODE) X(SetTextAlign, EMR_SETTEXTALIGN)   \
    X(SetTextColor, EMR_SETTEXTCOLOR) X(SetTextJustification, EMR_SETTEXTJUSTIFICATION) X(SetViewPortExtEx, EMR_SETVIEWPORTEXTEX) X(SetViewPortOrgEx, EMR_SETVIEWPORTORGEX)      \
    X(SetWindowExtEx, EMR_SETWINDOWEXTEX) X(SetWindowOrgEx, EMR_SETWINDOWORGEX) X(SetWorldTransform, EMR_SETWORLDTRANSFORM) X(SmallTextOut, EMR_SMALLTEXTOUT)              \
    X(StartDoc, EMR_STARTDOC) X(StretchBlt, EMR_STRETCHBLT) X(StretchDIBits, EMR_STRETCHDIBITS) X(StrokeAndFillPath, EMR_STROKEANDFILLPATH) X(StrokePath, EMR_STROKEPATH)    \
    X(TransparentBlt, EMR_TRANSPARENTBLT) X(TransparentDIB, EMR_TRANSPARENTDIB) X(WidenPath, EMR_WIDENPATH)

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

// A device context is a value: saving one copies it.
class TDeviceContext {
public:
    TDeviceContextData FData;

    void Init();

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

    // The current device context.
    TDeviceContext *DC() { return &FDC; }
    const TDeviceContext *DC() const { return &FDC; }
    // The record being handled (its object and bytes).
    TEnhMetaObj *LastRecord() const { return FEMRList.empty() ? nullptr : FEMRList.back().get(); }
    const TEnhMetaData *LastRecordData() const { return LastRecord() ? LastRecord()->P() : nullptr; }
    const TEMR &LastRecordHeader() const { return FLastRecord; }
    // The device contexts saved by SaveDC, last saved last.
    const std::vector<TDeviceContext> &SavedDCs() const { return FDCList; }
    // A*B with A applied first.
    static TXFormF MultiplyTransform(const TXFormF &A, const TXFormF &B);

protected:
    virtual void Comment(const QString &Text) { (void)Text; }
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
    std::vector<TDeviceContext> FDCList;
    TStream *FOutStream;
    std::vector<std::unique_ptr<TEnhMetaObj>> FEMRList;
    std::vector<TEnhMetaObj *> FEMRLastCreated;
    TDeviceContext FDC;
    TMemoExternalParams FMEP;

private:
    void DispatchRecord();
    void PeekRecordHeader();
    // Reads the record into an object of class T and appends it.
    template <class T> T *Read();
    // Reads the record into the object class of its type.
    TEnhMetaObj *ReadRecord(quint32 Type);
    void Handle(quint32 Type);
    // What the record changes in the walker and its device context.
    void Keep(quint32 Type, TEnhMetaObj &Rec);
    void Describe(quint32 Type);
    void StartHeader(const TEMRHeader &Header);
    void KeepObject(TEnhMetaObj &Rec);
    void SelectHandle(quint32 Index);
    void DeselectHandle(quint32 Index);
    void SaveDC();
    void RestoreDC(qint32 Relative);
    void SelectClipRegion(const TEMRExtSelectClipRgnObj &Rec);
    void CombineClip(const TRectL &R, TRegionCombineMode Mode);
    void OffsetClip(const TPointL &Offset);
    void ModifyTransform(const TEMRModifyWorldTransform &R);
    void ScaleExtent(TSizeL &Extent, const TEMRScaleExt &R);
    void MoveToLastPoint(const TEnhMetaObj &Rec, bool Small);
    void ScanToEoF();
    TlvxPoint ApplyWorldTransform(const TlvxPoint &P) const;
    bool ScalingMapMode() const;
};
