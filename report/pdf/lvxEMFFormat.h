/*
 * Declares the byte layouts of EMF records, a union that views one record's bytes through any of
 * them, and TEnhMetaObj, which owns a copy of one record and exposes it through P() and offset
 * readers. Subclasses add accessors for one record family each: header and end-of-file data,
 * poly-poly points, clip regions, text blocks, poly-draw type bytes and embedded bitmaps.
 * TEMRBitmap's bitmap readers work from the offset that each subclass returns from
 * BitmapInfoOffset. The constructors run the checks, so the typed accessors can assume that what
 * they read lies inside the record. Stock-object records are reached by handle through
 * StockObject.
 */
#pragma once
// Enhanced-metafile records as the PDF path reads them back: one object per
// record owning a raw copy of its bytes, with typed access to the parts that
// are not at fixed offsets (strings, advances, poly-poly points, region
// rectangles, embedded bitmaps), and the 20 stock objects a metafile may
// select without creating them. Every record is checked when it is read:
// a size or an offset/count that reaches outside the record is refused with
// EInvalidGraphic, so the accessors never read beyond the bytes.
#include "platform/core/Object.h"
#include "platform/graphics/Metafile.h"
#include "report/model/lvxTypes.h"
#include <QString>
#include <QtGlobal>
#include <vector>

// Only pointers to these types appear below, so forward declarations are enough.
class TStream;
class TBitmap;
class TPngImage;

// --- published record layouts (little-endian, header first) ----------------

struct TEMR { quint32 iType, nSize; };
// 16 bytes; the four edges are signed 32-bit logical coordinates.
struct TRectL { qint32 left, top, right, bottom; };
// 8 bytes, the point size of the 32-bit poly records.
struct TPointL { qint32 x, y; };
struct TSizeL { qint32 cx, cy; };
// 4 bytes, half a TPointL, used by the 16-bit poly records and PolyDraw16.
struct TPointS { qint16 x, y; };
// Six floats: the 2x2 matrix eM11..eM22 followed by the translation eDx, eDy.
struct TXFormF { float eM11, eM12, eM21, eM22, eDx, eDy; };

// Offsets such as offDescription and offPixelFormat count from the start of this record. The base
// part ends at byte 88, the cbPixelFormat/offPixelFormat/bOpenGL extension at 100, and
// szlMicrometers at 108.
struct TEMRHeader {
    TEMR emr; TRectL rclBounds, rclFrame; quint32 dSignature, nVersion, nBytes, nRecords;
    quint16 nHandles, sReserved; quint32 nDescription, offDescription, nPalEntries;
    TSizeL szlDevice, szlMillimeters; quint32 cbPixelFormat, offPixelFormat, bOpenGL; TSizeL szlMicrometers;
};
// aptl is declared with one element; cptl points actually follow, so sizeof of this struct is not
// the record's size.
struct TEMRPoly { TEMR emr; TRectL rclBounds; quint32 cptl; TPointL aptl[1]; };
struct TEMRPoly16 { TEMR emr; TRectL rclBounds; quint32 cpts; TPointS apts[1]; };
// nPolys counts follow aPolyCounts[0], then cptl points. Points therefore start at byte 32 plus
// 4*nPolys; with nPolys 2, that is byte 40.
struct TEMRPolyPoly { TEMR emr; TRectL rclBounds; quint32 nPolys, cptl; quint32 aPolyCounts[1]; };
// Same arrangement with 4-byte TPointS points; with nPolys 3, the points start at byte 44.
struct TEMRPolyPoly16 { TEMR emr; TRectL rclBounds; quint32 nPolys, cpts; quint32 aPolyCounts[1]; };
// After the cptl points come cptl type bytes, one per point, which TEMRPolyDrawObj::Types reads.
struct TEMRPolyDraw { TEMR emr; TRectL rclBounds; quint32 cptl; TPointL aptl[1]; };
struct TEMRPolyDraw16 { TEMR emr; TRectL rclBounds; quint32 cpts; TPointS apts[1]; };
struct TEMRExt { TEMR emr; TSizeL szlExtent; };
struct TEMROrg { TEMR emr; TPointL ptlOrigin; };
struct TEMREoF { TEMR emr; quint32 nPalEntries, offPalEntries, nSizeLast; };
struct TEMRSetPixelV { TEMR emr; TPointL ptlPixel; quint32 crColor; };
struct TEMRSetMapperFlags { TEMR emr; quint32 dwFlags; };
struct TEMRMode { TEMR emr; quint32 iMode; };
// 24 bytes: eight unsigned 16-bit fields followed by four signed ones.
struct TEMRColorAdjustment {
    quint16 caSize, caFlags, caIlluminantIndex, caRedGamma, caGreenGamma, caBlueGamma, caReferenceBlack,
        caReferenceWhite;
    qint16 caContrast, caBrightness, caColorfulness, caRedGreenTint;
};
struct TEMRSetColorAdjustment { TEMR emr; TEMRColorAdjustment ColorAdjustment; };
struct TEMRColor { TEMR emr; quint32 crColor; };
struct TEMROffsetClipRgn { TEMR emr; TPointL ptlOffset; };
struct TEMRPoint { TEMR emr; TPointL ptl; };
struct TEMRHeaderOnly { TEMR emr; };
struct TEMRClipRect { TEMR emr; TRectL rclClip; };
struct TEMRScaleExt { TEMR emr; qint32 xNum, xDenom, yNum, yDenom; };
struct TEMRRestoreDC { TEMR emr; qint32 iRelative; };
struct TEMRSetWorldTransform { TEMR emr; TXFormF xform; };
struct TEMRModifyWorldTransform { TEMR emr; TXFormF xform; quint32 iMode; };
struct TEMRObject { TEMR emr; quint32 ihObject; };
struct TLogPen { quint32 lopnStyle; TPointL lopnWidth; quint32 lopnColor; };
struct TEMRCreatePen { TEMR emr; quint32 ihPen; TLogPen lopn; };
struct TLogBrush32 { quint32 lbStyle, lbColor, lbHatch; };
struct TEMRCreateBrushIndirect { TEMR emr; quint32 ihBrush; TLogBrush32 lb; };
struct TEMRAngleArc { TEMR emr; TPointL ptlCenter; quint32 nRadius; float eStartAngle, eSweepAngle; };
struct TEMRBox { TEMR emr; TRectL rclBox; };
struct TEMRRoundRect { TEMR emr; TRectL rclBox; TSizeL szlCorner; };
struct TEMRArc { TEMR emr; TRectL rclBox; TPointL ptlStart, ptlEnd; };
struct TEMRSelectPalette { TEMR emr; quint32 ihPal; };
struct TEMRCreatePalette { TEMR emr; quint32 ihPal; quint16 palVersion, palNumEntries; quint32 palPalEntry[1]; };
struct TEMRSetPaletteEntries { TEMR emr; quint32 ihPal, iStart, cEntries; quint32 aPalEntries[1]; };
struct TEMRResizePalette { TEMR emr; quint32 ihPal, cEntries; };
struct TEMRExtFloodFill { TEMR emr; TPointL ptlStart; quint32 crColor, iMode; };
struct TEMRSetArcDirection { TEMR emr; quint32 iArcDirection; };
struct TEMRSetMiterLimit { TEMR emr; float eMiterLimit; };
struct TEMRBoundsOnly { TEMR emr; TRectL rclBounds; };
// cbData bytes of comment data start at Data; the four declared bytes do not limit it.
struct TEMRGDIComment { TEMR emr; quint32 cbData; quint8 Data[4]; };
// RgnData holds cbRgnData bytes, opening with a TEMFRegionData header.
struct TEMRFillRgn { TEMR emr; TRectL rclBounds; quint32 cbRgnData, ihBrush; quint8 RgnData[4]; };
struct TEMRFrameRgn { TEMR emr; TRectL rclBounds; quint32 cbRgnData, ihBrush; TSizeL szlStroke; quint8 RgnData[4]; };
struct TEMRInvertRgn { TEMR emr; TRectL rclBounds; quint32 cbRgnData; quint8 RgnData[4]; };
struct TEMRExtSelectClipRgn { TEMR emr; quint32 cbRgnData, iMode; quint8 RgnData[4]; };
// offBmiSrc and offBitsSrc count from the record's start; cbBmiSrc and cbBitsSrc give the sizes of
// the bitmap info and the pixel bits.
struct TEMRBitBlt {
    TEMR emr; TRectL rclBounds; qint32 xDest, yDest, cxDest, cyDest; quint32 dwRop; qint32 xSrc, ySrc;
    TXFormF xformSrc; quint32 crBkColorSrc, iUsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc;
};
// Identical to TEMRBitBlt up to cbBitsSrc, with cxSrc and cySrc appended. This is why the
// StretchBlt, AlphaBlend and TransparentBlt offsets read the same as BitBlt's.
struct TEMRStretchBlt {
    TEMR emr; TRectL rclBounds; qint32 xDest, yDest, cxDest, cyDest; quint32 dwRop; qint32 xSrc, ySrc;
    TXFormF xformSrc; quint32 crBkColorSrc, iUsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc;
    qint32 cxSrc, cySrc;
};
// Carries two bitmaps: the source through the *Src fields and a mask through the *Mask fields,
// each as an offset/size pair.
struct TEMRMaskBlt {
    TEMR emr; TRectL rclBounds; qint32 xDest, yDest, cxDest, cyDest; quint32 dwRop; qint32 xSrc, ySrc;
    TXFormF xformSrc; quint32 crBkColorSrc, iUsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc;
    qint32 xMask, yMask; quint32 iUsageMask, offBmiMask, cbBmiMask, offBitsMask, cbBitsMask;
};
// aptlDest holds three corners of the destination parallelogram; the fourth corner is implied.
struct TEMRPLGBlt {
    TEMR emr; TRectL rclBounds; TPointL aptlDest[3]; qint32 xSrc, ySrc, cxSrc, cySrc; TXFormF xformSrc;
    quint32 crBkColorSrc, iUsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc;
    qint32 xMask, yMask; quint32 iUsageMask, offBmiMask, cbBmiMask, offBitsMask, cbBitsMask;
};
// Only cScans scan lines starting at iStartScan are present in the bits.
struct TEMRSetDIBitsToDevice {
    TEMR emr; TRectL rclBounds; qint32 xDest, yDest, xSrc, ySrc, cxSrc, cySrc;
    quint32 offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc, iUsageSrc, iStartScan, cScans;
};
struct TEMRStretchDIBits {
    TEMR emr; TRectL rclBounds; qint32 xDest, yDest, xSrc, ySrc, cxSrc, cySrc;
    quint32 offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc, iUsageSrc, dwRop; qint32 cxDest, cyDest;
};
// lfFaceName is 32 UTF-16 code units.
struct TLogFontW {
    qint32 lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    quint8 lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
        lfPitchAndFamily;
    char16_t lfFaceName[32];
};
// A TLogFontW extended with full name, style and further font-matching data.
struct TExtLogFontW {
    TLogFontW elfLogFont; char16_t elfFullName[64], elfStyle[32];
    quint32 elfVersion, elfStyleSize, elfMatch, elfReserved; quint8 elfVendorId[4]; quint32 elfCulture;
    quint8 elfPanose[10]; quint16 elfPadding;
};
struct TEMRExtCreateFontIndirectW { TEMR emr; quint32 ihFont; TExtLogFontW elfw; };
// 40 bytes. offString and offDx count from the start of the enclosing record, not from this block.
struct TEMRText { TPointL ptlReference; quint32 nChars, offString, fOptions; TRectL rcl; quint32 offDx; };
// One TEMRText block sits at its fixed place after the scales.
struct TEMRExtTextOut { TEMR emr; TRectL rclBounds; quint32 iGraphicsMode; float exScale, eyScale; TEMRText emrtext; };
// cStrings TEMRText blocks of 40 bytes each follow from aemrtext; each block has its own string
// and advance offsets.
struct TEMRPolyTextOut {
    TEMR emr; TRectL rclBounds; quint32 iGraphicsMode; float exScale, eyScale; qint32 cStrings;
    TEMRText aemrtext[1];
};
// Shared by CreateMonoBrush and CreateDIBPatternBrushPt; offBmi and offBits locate the pattern
// bitmap.
struct TEMRCreateDIBBrush { TEMR emr; quint32 ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits; };
struct TExtLogPen32 {
    quint32 elpPenStyle, elpWidth, elpBrushStyle, elpColor, elpHatch, elpNumEntries;
};
// The pen's bitmap is located by offBmi/offBits; elpNumEntries style entries follow elp.
struct TEMRExtCreatePen { TEMR emr; quint32 ihPen, offBmi, cbBmi, offBits, cbBits; TExtLogPen32 elp; };
struct TEMRColorSpace { TEMR emr; quint32 ihCS; };
struct TEMRGLSRecord { TEMR emr; quint32 cbData; quint8 Data[4]; };
struct TEMRGLSBoundedRecord { TEMR emr; TRectL rclBounds; quint32 cbData; quint8 Data[4]; };
struct TEMRPixelFormat { TEMR emr; quint8 pfd[40]; };
struct TEMREscape { TEMR emr; qint32 iEscape, cjIn; quint8 Data[4]; };
struct TEMRNamedEscape { TEMR emr; qint32 iEscape, cbDriver, cbEscData; quint8 EscData[4]; };
// After eyScale, a 16-byte clip rectangle follows unless bit 0x100 is set. The cChars characters
// come next, one byte each with bit 0x200 and two bytes otherwise.
struct TEMRSmallTextOut {
    TEMR emr; qint32 x, y; quint32 cChars, fuOptions, iGraphicsMode; float exScale, eyScale;
};
struct TEMRForceUFIMapping { TEMR emr; quint32 Checksum, Index; };
struct TEMRColorCorrectPalette { TEMR emr; quint32 ihPalette, nFirstEntry, nPalEntries, nReserved; };
struct TEMRSetIcmProfile { TEMR emr; quint32 dwFlags, cbName, cbData; quint8 Data[4]; };
// nVer vertex records are followed by nTri triangle or rectangle index records, as ulMode selects.
struct TEMRGradientFill { TEMR emr; TRectL rclBounds; quint32 nVer, nTri, ulMode; };
struct TEMRSetLinkedUFIs { TEMR emr; quint32 uNumLinkedUFI; };
struct TEMRSetTextJustification { TEMR emr; qint32 nBreakExtra, nBreakCount; };
struct TEMRColorMatchToTarget { TEMR emr; quint32 dwAction, dwFlags, cbName, cbData; };

// Every record layout over the same bytes, one member per record type.
union TEnhMetaData {
    TEMR EMR;
    quint8 Bytes[8];
    quint32 LongWords[2];
    TEMRHeader Header;
    TEMRPoly PolyBezier, Polygon, Polyline, PolyBezierTo, PolylineTo;
    TEMRPolyPoly PolyPolyline, PolyPolygon;
    TEMRExt SetWindowExtEx;
    TEMROrg SetWindowOrgEx;
    TEMRExt SetViewPortExtEx;
    TEMROrg SetViewPortOrgEx, SetBrushOrgEx;
    TEMREoF EoF;
    TEMRSetPixelV SetPixelV;
    TEMRSetMapperFlags SetMapperFlags;
    TEMRMode SetMapMode, SetBkMode, SetPolyFillMode, SetRop2, SetStretchBltMode, SetTextAlign;
    TEMRSetColorAdjustment SetColorAdjustment;
    TEMRColor SetTextColor, SetBkColor;
    TEMROffsetClipRgn OffsetClipRgn;
    TEMRPoint MoveToEx;
    TEMRHeaderOnly SetMetaRgn;
    TEMRClipRect ExcludeClipRect, IntersectClipRect;
    TEMRScaleExt ScaleViewportExtEx, ScaleWindowExtEx;
    TEMRHeaderOnly SaveDC;
    TEMRRestoreDC RestoreDC;
    TEMRSetWorldTransform SetWorldTransform;
    TEMRModifyWorldTransform ModifyWorldTransform;
    TEMRObject SelectObject;
    TEMRCreatePen CreatePen;
    TEMRCreateBrushIndirect CreateBrushIndirect;
    TEMRObject DeleteObject;
    TEMRAngleArc AngleArc;
    TEMRBox Ellipse, Rectangle;
    TEMRRoundRect RoundRect;
    TEMRArc Arc, Chord, Pie;
    TEMRSelectPalette SelectPalette;
    TEMRCreatePalette CreatePalette;
    TEMRSetPaletteEntries SetPaletteEntries;
    TEMRResizePalette ResizePalette;
    TEMRHeaderOnly RealizePalette;
    TEMRExtFloodFill ExtFloodFill;
    TEMRPoint LineTo;
    TEMRArc ArcTo;
    TEMRPolyDraw PolyDraw;
    TEMRSetArcDirection SetArcDirection;
    TEMRSetMiterLimit SetMiterLimit;
    TEMRHeaderOnly BeginPath, EndPath, CloseFigure;
    TEMRBoundsOnly FillPath, StrokeAndFillPath, StrokePath;
    TEMRHeaderOnly FlattenPath, WidenPath;
    TEMRMode SelectClipPath;
    TEMRHeaderOnly AbortPath, Reserved_69;
    TEMRGDIComment GDIComment;
    TEMRFillRgn FillRgn;
    TEMRFrameRgn FrameRgn;
    TEMRInvertRgn InvertRgn, PaintRgn;
    TEMRExtSelectClipRgn ExtSelectClipRgn;
    TEMRBitBlt BitBlt;
    TEMRStretchBlt StretchBlt;
    TEMRMaskBlt MaskBlt;
    TEMRPLGBlt PLGBlt;
    TEMRSetDIBitsToDevice SetDIBitsToDevice;
    TEMRStretchDIBits StretchDIBits;
    TEMRExtCreateFontIndirectW ExtCreateFontIndirectW;
    TEMRExtTextOut ExtTextOutA, ExtTextOutW;
    TEMRPoly16 PolyBezier16, Polygon16, Polyline16, PolyBezierTo16, PolylineTo16;
    TEMRPolyPoly16 PolyPolyline16, PolyPolygon16;
    TEMRPolyDraw16 PolyDraw16;
    TEMRCreateDIBBrush CreateMonoBrush, CreateDIBPatternBrushPt;
    TEMRExtCreatePen ExtCreatePen;
    TEMRPolyTextOut PolyTextOutA, PolyTextOutW;
    TEMRMode SetICMMode;
    TEMRColorSpace CreateColorSpace, SetColorSpace, DeleteColorSpace;
    TEMRGLSRecord GLSRecord;
    TEMRGLSBoundedRecord GLSBoundedRecord;
    TEMRPixelFormat PixelFormat;
    TEMREscape DrawEscape, ExtEscape;
    TEMRHeaderOnly StartDoc;
    TEMRSmallTextOut SmallTextOut;
    TEMRForceUFIMapping ForceUFIMapping;
    TEMRNamedEscape NamedEscape;
    TEMRColorCorrectPalette ColorCorrectPalette;
    TEMRSetIcmProfile SetIcmProfileA, SetIcmProfileW;
    TEMRStretchBlt AlphaBlend;
    TEMRMode SetLayout;
    TEMRStretchBlt TransparentBlt;
    TEMRHeaderOnly TransparentDIB;
    TEMRGradientFill GradientFill;
    TEMRSetLinkedUFIs SetLinkedUFIs;
    TEMRSetTextJustification SetTextJustification;
    TEMRColorMatchToTarget ColorMatchToTargetW;
    TEMRColorSpace CreateColorSpaceW;
};

// The fewest bytes a record of that type may have: its fixed part up to the
// last field that is read. 8 for types outside the format's table.
quint32 EMFMinRecordSize(quint32 Type);

// --- record objects ----------------------------------------------------------

class TEnhMetaObj : public TObject {
public:
    // Reads Size bytes (the whole record) from the stream's position; the
    // record is checked (see above) before any typed access.
    TEnhMetaObj(TStream *Stream, quint32 Size);
    // A copy of a record held in memory (its nSize bytes).
    explicit TEnhMetaObj(const TEMR *EMR);
    ~TEnhMetaObj() override;

    // The typed view; the caller chooses the member that matches EMR.iType.
    const TEnhMetaData *P() const { return FP; }
    TEnhMetaData *P() { return FP; }
    // Taken from the record's own header, which is the byte count the constructor read.
    quint32 Size() const { return FP->EMR.nSize; }
    // The same bytes as P(), as raw chars for copying or writing out.
    const char *Data() const { return reinterpret_cast<const char *>(FP); }
    // Offset counts bytes from the record's start; SizeLast, for example, passes Size() - 4.
    quint32 U32At(quint32 Offset) const;
    // The same four bytes as U32At, reinterpreted as signed.
    qint32 I32At(quint32 Offset) const { return qint32(U32At(Offset)); }

    // n and Offset are used as the record gives them; Offset counts from the record's start, like
    // offString.
    QByteArray ReadAnsiAt(quint32 n, quint32 Offset) const;
    QString ReadWideAt(quint32 n, quint32 Offset) const;

protected:
    // Checks the variable parts of the record; raises EInvalidGraphic.
    void CheckRange(quint64 Offset, quint64 Length) const;
    // Points at the record copy this object owns; protected so that subclasses can read their
    // typed member directly.
    TEnhMetaData *FP = nullptr;

private:
    // Each check refuses a variable part that reaches outside the record.
    void CheckRecord() const;
    // Validates the offDescription/nDescription and offPixelFormat/cbPixelFormat pairs against the
    // record size.
    void CheckHeader() const;
    void CheckPalette() const;
    // PointSize is the byte size of one point, so the whole point array is count times PointSize.
    void CheckPoints(quint32 PointSize) const;
    void CheckPolyPoly(quint32 PointSize) const;
    // Each offset/size pair must lie within the record; a pair with zero size describes nothing.
    void CheckBitmap(quint32 OffBmi, quint32 CbBmi, quint32 OffBits, quint32 CbBits) const;
    void CheckMaskBlt() const;
    void CheckPLGBlt() const;
    void CheckExtCreatePen() const;
    void CheckClipRegion() const;
    // CharSize is the byte width of one character; the advance array at offDx is checked along
    // with the string.
    void CheckText(const TEMRText &Text, quint32 CharSize) const;
    void CheckPolyText(quint32 CharSize) const;
    void CheckSmallText() const;
};

// Reads the variable parts of the first record of a metafile.
class TEnhMetaHeaderObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // nDescription UTF-16 units located at offDescription.
    QString Description() const;
    // 2 past the extension 2 fields, 1 with extension 1, 0 without, -1 short.
    int Extension() const;
    // cbPixelFormat bytes at offPixelFormat; these fields exist only from extension 1 onward.
    QByteArray PixelFormatDescriptor() const;
};

// The last record; any palette is nPalEntries four-byte entries at offPalEntries.
class TEoFObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // One entry per palette colour, in record order; empty when nPalEntries is 0.
    std::vector<quint32> PalEntries() const;
    // The record's size again, in its last four bytes.
    quint32 SizeLast() const { return U32At(Size() - 4); }
};

// Gives per-polygon access to the 16-bit poly-poly layout described at TEMRPolyPoly16.
class TEMRPolyPolygon16Obj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // The raw nPolys of the record; CheckPolyPoly has already bounded it.
    quint32 PolyCount() const { return FP->PolyPolygon16.nPolys; }
    // Reads aPolyCounts[Poly], the number of points in polygon Poly.
    quint32 PointCount(quint32 Poly) const;
    TPointS PolyPoint(quint32 Poly, quint32 Point) const;
    // A byte offset from the record's start; skips all counts, then the points of the earlier
    // polygons.
    quint32 PolyPointOffset(quint32 Poly, quint32 Point) const;
};
// Adds nothing: polylines share the polygon layout, so every accessor is inherited.
class TEMRPolyPolyline16Obj : public TEMRPolyPolygon16Obj {
public:
    using TEMRPolyPolygon16Obj::TEMRPolyPolygon16Obj;
};

// The same per-polygon access with 8-byte TPointL points.
class TEMRPolyPolygonObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    quint32 PolyCount() const { return FP->PolyPolygon.nPolys; }
    quint32 PointCount(quint32 Poly) const;
    TPointL PolyPoint(quint32 Poly, quint32 Point) const;
    quint32 PolyPointOffset(quint32 Poly, quint32 Point) const;
};
// Adds nothing; the polyline layout matches the polygon one.
class TEMRPolyPolylineObj : public TEMRPolyPolygonObj {
public:
    using TEMRPolyPolygonObj::TEMRPolyPolygonObj;
};

// The region data of a clip record: its 32-byte header and rectangles.
struct TEMFRegionData {
    // 32 bytes in all: four 32-bit fields and rcBound. nCount rectangles of 16 bytes follow this
    // header.
    quint32 dwSize, iType, nCount, nRgnSize;
    TRectL rcBound;
};

// Also serves to look at region data that begins at RgnData.
class TEMRExtSelectClipRgnObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // nullptr when the record carries no region (cbRgnData 0).
    const TEMFRegionData *PRegionData() const;
    // The nCount of the region header.
    quint32 RegionCount() const;
    // The i-th 16-byte rectangle after the 32-byte region header.
    TRectL Region(quint32 i) const;
};

class TEMRExtTextOutWObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // True only when every bit of O is set, so an O of 0 always yields true.
    bool IsOption(quint32 O) const { return (FP->ExtTextOutW.emrtext.fOptions & O) == O; }
    // The horizontal advances stored at offDx, one per character.
    std::vector<qint32> OutputDx() const;
    std::vector<qint32> OutputDy() const;
    // Signed and 64-bit so the result can be used in size arithmetic without 32-bit overflow.
    qint64 TextLength() const;
    // The text; glyph-index text is turned back into characters of FontName;
    // IsRTL reverses it.
    QString OutputString(const QString &FontName, bool IsRTL) const;
};

// Same layout as the wide record; only the character width differs.
class TEMRExtTextOutAObj : public TEMRExtTextOutWObj {
public:
    using TEMRExtTextOutWObj::TEMRExtTextOutWObj;
    // Returns the bytes unconverted. Declaring this hides the base OutputString(const QString &,
    // bool) on this type.
    QByteArray OutputString() const;
};

class TEMRPolyTextOutWObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // cStrings is signed in the layout; the cast reads it as unsigned.
    quint32 Count() const { return quint32(FP->PolyTextOutW.cStrings); }
    // The Index-th 40-byte block after the record's fixed part.
    const TEMRText &Block(quint32 Index) const;
    QString OutputString(quint32 Index) const;
};
class TEMRPolyTextOutAObj : public TEMRPolyTextOutWObj {
public:
    using TEMRPolyTextOutWObj::TEMRPolyTextOutWObj;
    // Hides the wide OutputString(quint32) on this type and returns the raw bytes.
    QByteArray OutputString(quint32 Index) const;
};

class TEMRPolyDrawObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // The type byte of point Index, taken from the byte array that follows the cptl points.
    quint8 Types(quint32 Index) const;
};
class TEMRPolyDraw16Obj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // The same, after the cpts 4-byte points.
    quint8 Types(quint32 Index) const;
};

class TEMRSmallTextOutObj : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // Bit 0x200: one byte per character instead of two.
    bool IsANSI() const { return FP->SmallTextOut.fuOptions & 0x200; }
    // Bit 0x100: no clip rectangle in the record.
    bool IsNoRect() const { return FP->SmallTextOut.fuOptions & 0x100; }
    // 8 header bytes, 8 for x and y, 12 for the count, options and mode, and 8 for the scales make
    // 36; a present rectangle adds 16 to give 52.
    quint32 TextOffset() const { return IsNoRect() ? 36 : 52; }
    QString OutputStringWide() const;
    QByteArray OutputStringANSI() const;
};

// Records that carry a device-independent bitmap.
class TEMRBitmap : public TEnhMetaObj {
public:
    using TEnhMetaObj::TEnhMetaObj;
    // Each subclass names which field of its own layout holds the bitmap-info offset; the bitmap
    // readers use that offset.
    virtual quint32 BitmapInfoOffset() const = 0;
    // The record's bitmap as a BMP file in memory, loaded; the caller owns it.
    TBitmap *GetBitmap() const;
    // The bytes of that BMP file.
    QByteArray BitmapFile() const;
};

class TEMRBitBltObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    // Also right for StretchBlt, whose layout shares this field's position.
    quint32 BitmapInfoOffset() const override { return FP->BitBlt.offBmiSrc; }
};
// Reuses BitBlt's offset because TEMRStretchBlt has the same prefix.
class TEMRStretchBltObj : public TEMRBitBltObj {
public:
    using TEMRBitBltObj::TEMRBitBltObj;
};
class TEMRStretchDIBitsObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    quint32 BitmapInfoOffset() const override { return FP->StretchDIBits.offBmiSrc; }
};
// Exposes only the source bitmap; the mask fields are not read through BitmapInfoOffset.
class TEMRMaskBltObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    quint32 BitmapInfoOffset() const override { return FP->MaskBlt.offBmiSrc; }
};
// As with MaskBlt, only the source bitmap goes through this offset.
class TEMRPLGBltObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    quint32 BitmapInfoOffset() const override { return FP->PLGBlt.offBmiSrc; }
};
class TEMRSetDIBitsToDeviceObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    quint32 BitmapInfoOffset() const override { return FP->SetDIBitsToDevice.offBmiSrc; }
};
class TEMRAlphaBlendObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    // The AlphaBlend member has the TEMRStretchBlt layout.
    quint32 BitmapInfoOffset() const override { return FP->AlphaBlend.offBmiSrc; }
    // Premultiplied 32-bit pixels made plain 24-bit ones; the caller owns it.
    TBitmap *GetBitmap24() const;
    // The same pixels with their alpha as a PNG image; the caller owns it.
    TPngImage *GetPngObject() const;
};
class TEMRTransparentBltObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    // Also uses the TEMRStretchBlt layout.
    quint32 BitmapInfoOffset() const override { return FP->TransparentBlt.offBmiSrc; }
};
class TEMRCreateMonoBrushObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    // The brush records use offBmi rather than offBmiSrc.
    quint32 BitmapInfoOffset() const override { return FP->CreateMonoBrush.offBmi; }
};
class TEMRCreateDIBPatternBrushPtObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    quint32 BitmapInfoOffset() const override { return FP->CreateDIBPatternBrushPt.offBmi; }
};
class TEMRExtCreatePenObj : public TEMRBitmap {
public:
    using TEMRBitmap::TEMRBitmap;
    // The pen's pattern bitmap, if there is one.
    quint32 BitmapInfoOffset() const override { return FP->ExtCreatePen.offBmi; }
};

// --- stock objects -------------------------------------------------------------

constexpr quint32 EMF_STOCK_OBJECT = kEmfStockObject;
// Stock numbers run from 0 to 19 after the handle flag is removed.
constexpr int EMF_STOCK_COUNT = 20;

void CreateStockObjects();
void FreeStockObjects();
// The stock record of a handle (0x80000000 plus the stock number); nullptr
// for numbers without a record (9, 15) and for other handles.
TEnhMetaObj *StockObject(quint32 Handle);

// Converts a 32-bit record point into the model's TlvxPoint.
TlvxPoint PointToLvxPoint(const TPointL &P);
