#pragma once
// Turns the records of one view's enhanced metafile into operators of the
// current PDF page's content stream: shapes, paths, clips, bitmaps (as
// image objects) and wide text (as PDF text in the document's fonts).
#include "report/model/lvxTypes.h"
#include "report/pdf/lvxEMFAbstractExport.h"
#include "report/pdf/lvxExportHelpers.h"
#include <QStringList>
#include <memory>

class TPDFObjectsHelper;
class TMemoryStream;
class TEMRBitmap;

// Path construction held back until the painting step has written its
// graphics state, so that the state stands before the path.
class TPDFPath {
public:
    explicit TPDFPath(TStream *AOutStream);
    ~TPDFPath();
    bool Exists() const { return FExists; }
    void Open() { FExists = true; }
    void Close() { FExists = false; }
    void Put(const QByteArray &S);
    // The buffer into the content stream; empty and closed afterwards.
    void Flush();

private:
    TStream *FOutStream;
    bool FExists = false;
    std::unique_ptr<TMemoryStream> FStream;
};

class TEMFtoPDFExport : public TEMFAbstractExport {
public:
    // APDFRect: the view on the page in points (Top above Bottom).
    TEMFtoPDFExport(TStream *InStream, TStream *OutStream, const TlvxRect &APDFRect, TPDFObjectsHelper *APOH,
                    bool APdfA);
    ~TEMFtoPDFExport() override;

    bool ForceMitterLineJoin() const { return FForceMitterLineJoin; }
    void SetForceMitterLineJoin(bool Value) { FForceMitterLineJoin = Value; }
    bool ForceButtLineCap() const { return FForceButtLineCap; }
    void SetForceButtLineCap(bool Value) { FForceButtLineCap = Value; }
    int JPGQuality() const { return FJPGQuality; }
    void SetJPGQuality(int Value) { FJPGQuality = Value; }
    bool ForceNullBrush() const { return FForceNullBrush; }
    void SetForceNullBrush(bool Value) { FForceNullBrush = Value; }
    bool Transparency() const { return FTransparency; }
    void SetTransparency(bool Value) { FTransparency = Value; }
    bool ForceAnsi() const { return FForceAnsi; }
    void SetForceAnsi(bool Value) { FForceAnsi = Value; }

    // Points on the page.
    TlvxPoint ToPDFPoint(const TlvxPoint &P) const;
    TlvxPoint ToPDFPoint(const TPointL &P) const;
    TlvxPoint ToPDFPoint(const TPointS &P) const;
    TlvxRect ToPDFRect(long double Left, long double Top, long double Right, long double Bottom) const;
    TlvxRect ToPDFRect(const TRectL &R) const;
    long double ToPDFSize(long double S) const;
    const TlvxPoint &Factor() const { return FEMFtoPDFFactor; }
    int qQBalance() const { return FqQBalance; }
    static QString DashPattern(quint32 Style, long double Unit);

protected:
    void Comment(const QString &Text) override;
    TFont *FontFromDC() override;
    void DoAlphaBlend() override;
    void DoAngleArc() override;
    void DoBitBlt() override;
    void DoCloseFigure() override;
    void DoEllipse() override;
    void DoEoF() override;
    void DoExtSelectClipRgn() override;
    void DoExtTextOutW() override;
    void DoFillPath() override;
    void DoHeader() override;
    void DoIntersectClipRect() override;
    void DoLineTo() override;
    void DoMaskBlt() override;
    void DoMoveToEx() override;
    void DoPie() override;
    void DoPolyBezier() override;
    void DoPolyBezier16() override;
    void DoPolyBezierTo() override;
    void DoPolyBezierTo16() override;
    void DoPolygon() override;
    void DoPolygon16() override;
    void DoPolyline() override;
    void DoPolyline16() override;
    void DoPolylineTo() override;
    void DoPolylineTo16() override;
    void DoPolyPolygon() override;
    void DoPolyPolygon16() override;
    void DoPolyPolyline() override;
    void DoPolyPolyline16() override;
    void DoRectangle() override;
    void DoRestoreDC() override;
    void DoRoundRect() override;
    void DoSaveDC() override;
    void DoSelectClipPath() override;
    void DoStretchBlt() override;
    void DoStretchDIBits() override;
    void DoStrokeAndFillPath() override;
    void DoStrokePath() override;
    void DoTransparentBlt() override;
    void BeforePlay() override;
    void AfterPlay() override;

private:
    void PutLine(const QString &Text);
    void PutLine(const QByteArray &Text);
    void PutMove(const TlvxPoint &P);
    void PutRect(const TlvxRect &R);
    void PaintPath(int Mode, bool UseBkColor = false);
    void PutPaintState(int Mode, bool UseBkColor);
    QByteArray FillRuleSuffix() const;
    int PaintMode(int Request) const;
    void PushState();
    void PopState();
    void BeginShape();
    void PaintShape(int Request);
    void CloseAll();
    void ClipToRegion();
    void PutRealizationComment();

    // Shapes, with points already on the page.
    void RectanglePath(const TRectL &R);
    void RoundedBoxPath(const TlvxRect &R, long double A, long double V);
    void ArcPath(const TlvxPoint &C, long double Rx, long double Ry, long double Alpha, long double Sigma);
    template <class P> void PolyPath(const P *Points, quint32 Count, bool Move, bool Close);
    template <class P> void BezierPath(const P *Points, quint32 Count, quint32 From);
    void DoPoly(bool Small, bool Move, bool Close, int Request);
    void DoPolyPoly(bool Small, bool Close, int Request);
    void DoBezier(bool Small, bool To);

    void DrawBitmapRecord(qint32 XDest, qint32 YDest, qint32 CxDest, qint32 CyDest, quint32 Rop, bool AlphaBlend);
    int BitmapAsJPEG(const TEMRBitmap &Record);
    void DrawImageXObject(int Index, const TlvxRect &R);

    void PutTextDecorations(long double Size, const TlvxPoint &P, long double Width);

    bool FForceMitterLineJoin = false;
    bool FForceButtLineCap = false;
    int FJPGQuality = 90;
    bool FForceNullBrush = false;
    bool FTransparency = false;
    bool FForceAnsi = false;
    TlvxRect FPDFRect;
    TlvxPoint FEMFtoPDFFactor{1, 1};
    TPDFObjectsHelper *FPOH;
    std::unique_ptr<TRotation2D> FRotation2D;
    QStringList FRealizationList;
    int FqQBalance = 0;
    bool FPdfA;
    std::unique_ptr<TPDFPath> FPath;
    bool FBeforePlayOpen = false;
    // The current device context's clip region has its own "q" open; the
    // flags of the saved contexts, last saved last (a new context starts
    // without one).
    bool FExtSelectClipRgnCreated = false;
    std::vector<bool> FSavedExtSelectClipRgnCreated;
};
