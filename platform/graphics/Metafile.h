#pragma once
// Enhanced metafiles in the published EMF binary layout: TMetafile holds the
// bytes, TMetafileCanvas records drawing as records (96-dpi reference
// device, MM_TEXT, text always as ExtTextOutW with real bounds and an advance
// per character, clipping always as ExtSelectClipRgn, colours 0x00BBGGRR),
// and the player draws any such metafile on a canvas.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Pictures.h"
#include <map>

// Record types of the format: the one table of their numbers. Readers and
// writers switch on these names, never on the numbers.
enum TEmfRecordType : quint32 {
    EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14, EMR_SETPIXELV = 15, EMR_SETMAPPERFLAGS = 16, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20, EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22,
    EMR_SETCOLORADJUSTMENT = 23, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27, EMR_SETMETARGN = 28, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49, EMR_SETPALETTEENTRIES = 50, EMR_RESIZEPALETTE = 51, EMR_REALIZEPALETTE = 52,
    EMR_EXTFLOODFILL = 53, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_RESERVED_69 = 69, EMR_GDICOMMENT = 70, EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72, EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77, EMR_MASKBLT = 78, EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_POLYTEXTOUTA = 96, EMR_POLYTEXTOUTW = 97,
    EMR_SETICMMODE = 98, EMR_CREATECOLORSPACE = 99, EMR_SETCOLORSPACE = 100, EMR_DELETECOLORSPACE = 101,
    EMR_GLSRECORD = 102, EMR_GLSBOUNDEDRECORD = 103, EMR_PIXELFORMAT = 104, EMR_DRAWESCAPE = 105,
    EMR_EXTESCAPE = 106, EMR_STARTDOC = 107, EMR_SMALLTEXTOUT = 108, EMR_FORCEUFIMAPPING = 109,
    EMR_NAMEDESCAPE = 110, EMR_COLORCORRECTPALETTE = 111, EMR_SETICMPROFILEA = 112, EMR_SETICMPROFILEW = 113,
    EMR_ALPHABLEND = 114, EMR_SETLAYOUT = 115, EMR_TRANSPARENTBLT = 116, EMR_TRANSPARENTDIB = 117,
    EMR_GRADIENTFILL = 118, EMR_SETLINKEDUFIS = 119, EMR_SETTEXTJUSTIFICATION = 120,
    EMR_COLORMATCHTOTARGETW = 121, EMR_CREATECOLORSPACEW = 122,
    EMR_MIN = EMR_HEADER, EMR_MAX = EMR_CREATECOLORSPACEW,
};

// Record functions of the Windows metafile format that this system reads
// or writes; the high byte of a function is its parameter count.
enum TWmfFunction : quint16 {
    META_EOF = 0x0000, META_SAVEDC = 0x001E, META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107, META_RESTOREDC = 0x0127, META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B, META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E, META_DIBCREATEPATTERNBRUSH = 0x0142, META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_OFFSETWINDOWORG = 0x020F, META_LINETO = 0x0213,
    META_MOVETO = 0x0214, META_FILLREGION = 0x0228, META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325, META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F, META_FRAMEREGION = 0x0429, META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_BITBLT = 0x0922, META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32, META_STRETCHBLT = 0x0B23, META_DIBSTRETCHBLT = 0x0B41, META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

constexpr quint32 kEmfStockObject = 0x80000000u;
constexpr quint32 kEmfSignature = 0x464D4520u; // " EMF"

// One record: its type and all of its bytes, header included.
struct TEmfRecord {
    quint32 Type = 0;
    QByteArray Data;
    quint32 U32(qsizetype Offset) const;
    qint32 I32(qsizetype Offset) const { return qint32(U32(Offset)); }
    float F32(qsizetype Offset) const;
};

// The records of a metafile up to and including its end-of-file record.
// Refuses (EInvalidGraphic) a missing or bad header, a record whose size is
// below 8, not a multiple of 4 or beyond the data, and a missing
// end-of-file record.
std::vector<TEmfRecord> ReadEmfRecords(const QByteArray &Data);

// Plays metafile bytes on a canvas, mapping the metafile's frame onto Dest.
// Records the player does not draw are skipped.
void PlayEnhMetaFile(const QByteArray &Data, TCanvas *ACanvas, const TRect &Dest);

// The code page a font character set writes 8-bit metafile text in; the
// system ANSI page for one this system cannot convert.
int WmfCodePage(int Charset);

class TMetafile : public TGraphic {
    QUIRAMOR_CLASS(TMetafile, TGraphic)
public:
    TMetafile();
    ~TMetafile() override;
    void Assign(TPersistent *Source) override;

    bool Empty() const override { return m_data.isEmpty(); }
    // Size in pixels at 96 per inch.
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Size in 0.01 mm.
    int MMWidth() const;
    int MMHeight() const;
    void SetMMWidth(int Value);
    void SetMMHeight(int Value);
    // False when the data loaded was a Windows metafile, or when the
    // metafile is to be saved as one (converted from its records).
    bool Enhanced() const { return m_enhanced; }
    void SetEnhanced(bool Value) { m_enhanced = Value; }

    void Draw(TCanvas *ACanvas, const TRect &R) override;
    void LoadFromData(const QByteArray &Data) override;
    QByteArray SaveToData() const override;
    QImage ToImage() const override;
    QString DefaultExtension() const override { return m_enhanced ? QStringLiteral("emf") : QStringLiteral("wmf"); }

    // The metafile's EMF bytes (a loaded WMF is converted on load).
    const QByteArray &Data() const { return m_data; }
    void Clear();

private:
    friend class TMetafileCanvas;
    void SetRecorded(const QByteArray &Data, int Width, int Height);
    void LoadWmf(const QByteArray &Data);

    QByteArray m_data;
    QByteArray m_wmf;     // the original Windows metafile, when loaded from one
    bool m_enhanced = true;
    int m_width = 0, m_height = 0;
};

// Records drawing into a metafile; the metafile receives the records when
// the canvas is destroyed (or Close is called).
class TMetafileCanvas : public TCanvas {
    QUIRAMOR_CLASS(TMetafileCanvas, TCanvas)
public:
    // ReferenceDevice is accepted for the framework's signature; the
    // reference device is always the 96-dpi screen.
    TMetafileCanvas(TMetafile *AMetafile, qint64 ReferenceDevice = 0);
    ~TMetafileCanvas() override;
    void Close();

    void MoveTo(int X, int Y) override;
    void LineTo(int X, int Y) override;
    void Rectangle(int X1, int Y1, int X2, int Y2) override;
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) override;
    void Ellipse(int X1, int Y1, int X2, int Y2) override;
    void Polygon(const std::vector<TPoint> &Points) override;
    void Polyline(const std::vector<TPoint> &Points) override;
    void PolyPolygon(const std::vector<std::vector<TPoint>> &Polygons) override;
    void PolyBezier(const std::vector<TPoint> &Points) override;
    void PolyBezierTo(const std::vector<TPoint> &Points) override;
    void PolylineTo(const std::vector<TPoint> &Points) override;
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
    void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
    void FillRect(const TRect &R) override;
    void SetPixel(int X, int Y, TColor Color) override;
    void ExtTextOut(const TTextOutParams &P) override;
    using TCanvas::ExtTextOut;
    // A recording shows wherever it is played back.
    bool RectVisible(const TRect &) const override { return true; }
    void StretchImage(const TRect &Dest, const QImage &Image) override;
    void BeginPath() override;
    void EndPath() override;
    void CloseFigure() override;
    void FillPath() override;
    void StrokePath() override;
    void StrokeAndFillPath() override;
    void SelectClipPath(TRegionCombineMode Mode) override;

    // The records written so far (header and end-of-file come at Close).
    int RecordCount() const { return m_records; }

protected:
    void ClipChanged() override;
    void TransformChanged() override;
    void StateSaved() override;
    void StateRestored(int Levels) override;

private:
    struct TEmitted {
        QByteArray Pen, Brush, Font;  // the LOG* bytes of what is selected
        int TextAlign, BkMode, PolyFillMode, Rop2, StretchMode;
        TColor BkColor, TextColor;
    };
    void Emit(const QByteArray &Record);
    void SyncPen();
    void SyncBrush();
    void SyncFont();
    void SyncAttributes(bool Text);
    quint32 ObjectFor(const QByteArray &Key, quint32 Type, const QByteArray &Body);
    void Select(QByteArray TEmitted::*Slot, const QByteArray &Key, quint32 Type, const QByteArray &Body);
    void AddBounds(const TRect &DeviceBounds);
    TRect Bounds(const std::vector<TPoint> &Points, bool WithPen) const;
    void Poly(quint32 Type, const std::vector<TPoint> &Points, bool WithPen);

    TMetafile *m_metafile;
    QByteArray m_body;
    int m_records = 0;
    std::map<QByteArray, quint32> m_objects;
    std::vector<bool> m_handleUsed;
    TEmitted m_emitted;
    std::vector<TEmitted> m_emittedStack;
    TRect m_bounds;
    bool m_hasBounds = false;
    bool m_inPath = false;
    qsizetype m_pathStart = -1;  // where the last path bracket's records begin
    TPoint m_pathPos;
    bool m_pathClip = false;     // a path clip is being applied
    bool m_closed = false;
};
