/*
 * Draws, hit-tests and loads data for line and picture views. A line keeps its geometry in Left,
 * Top, Width and Height, and width or height may be negative. Before drawing, a straight line
 * collapses to one frame side; a diagonal one is drawn with its frame's pen, and ArrowWings
 * computes its arrow heads. A picture view owns its TPicture, whose change callback re-applies
 * AutoSize and marks the picture for Diff to hand to the report. GetData fills the picture from a
 * file link or a blob field, and Draw fits it into the device rectangle through PictureRect.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include <QtEndian>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Line and picture views, hyperlinks
// ---------------------------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomLineView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxLineView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPictureView)

// ----- line view

TlvxCustomLineView::TlvxCustomLineView(TComponent *AOwner) : TlvxStretcheable(AOwner)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff});
}

void TlvxCustomLineView::Publish(TPublisher<TlvxCustomLineView> &P)
{
    P.Integer("Color", &TlvxView::Color, &TlvxView::SetColor).Default(qint32(clNone));
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
}

void TlvxLineView::Publish(TPublisher<TlvxLineView> &P)
{
    P.Bool("ArrowEnd", &TlvxCustomLineView::ArrowEnd, &TlvxCustomLineView::SetArrowEnd).Default(false);
    P.Integer("ArrowLength", &TlvxCustomLineView::ArrowLength, &TlvxCustomLineView::SetArrowLength).Default(20);
    P.Bool("ArrowSolid", &TlvxCustomLineView::ArrowSolid, &TlvxCustomLineView::SetArrowSolid).Default(false);
    P.Bool("ArrowStart", &TlvxCustomLineView::ArrowStart, &TlvxCustomLineView::SetArrowStart).Default(false);
    P.Integer("ArrowWidth", &TlvxCustomLineView::ArrowWidth, &TlvxCustomLineView::SetArrowWidth).Default(5);
    P.Bool("Diagonal", &TlvxCustomLineView::Diagonal, &TlvxCustomLineView::SetDiagonal).Default(false);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
}

QString TlvxLineView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obLine"));
}

// Flags 0 gives a straight line, 1 a plain diagonal, 2 an arrow at the end, 3 one at the start and
// 4 both. Any other nonzero value gives a diagonal without arrows.
void TlvxCustomLineView::DesignCreated(int Flags)
{
    m_diagonal = Flags != 0;
    m_arrowEnd = Flags == 2 || Flags == 4;
    m_arrowStart = Flags == 3 || Flags == 4;
}

void TlvxCustomLineView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                              long double OffsetY)
{
    TlvxFrame *frame = Frame();
    // Width <= Height picks vertical. For example, 3 by 40 becomes width 0 with only the left
    // side, and 40 by 3 becomes height 0 with only the top side. The stored size and frame are
    // rewritten each time the line is drawn.
    if (!m_diagonal) {
        // A straight line is the one frame side along its longer extent.
        if (Width() <= Height()) {
            SetWidth(0);
            frame->SetTyp({ftLeft});
        } else {
            SetHeight(0);
            frame->SetTyp({ftTop});
        }
    }
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (m_diagonal) {
        // Without a visible pen nothing is drawn, arrows included.
        if (frame->Color() == clNone || frame->Width() == 0)
            return;
        TBrush *brush = Canvas->Brush();
        brush->SetStyle(Color() == clNone ? bsClear : bsSolid);
        if (Color() != clNone)
            brush->SetColor(Color());
        TPen *pen = Canvas->Pen();
        pen->SetColor(frame->Color());
        pen->SetWidth(1);
        // A double frame has no matching pen style, so it is drawn solid; other frame styles are
        // cast to the pen style of the same value.
        pen->SetStyle(frame->Style() == fsDouble ? psSolid : TPenStyle(frame->Style()));
        DrawLine(FX, FY, FFrameWidth, FY1, FX1);
    } else {
        DrawFrame();
    }
    // The start arrow's tip is (FX, FY) with its wings pointing back toward (FX1, FY1); the end
    // arrow swaps the two points.
    if (m_arrowStart)
        DrawArrow(FX, FY, FX1, FY1);
    if (m_arrowEnd)
        DrawArrow(FX1, FY1, FX, FY);
}

void TlvxCustomLineView::ArrowWings(long double xt, long double yt, long double xs, long double ys,
                                    long double Length, long double HalfWidth, long double &X1, long double &Y1,
                                    long double &X2, long double &Y2)
{
    const long double l = Length, w = HalfWidth;
    // A near-vertical line, with ends within 8 pixels horizontally, would make the slope huge. Its
    // wings are laid horizontally, Length above or below the tip toward the other end. With tip
    // (100, 50), start (103, 200) and Length 20, 200 > 30 puts the base at y 70.
    if (std::fabs(xt - xs) <= 8) {
        const long double by = ys > yt - l ? yt + l : yt - l;
        X1 = xt - w;
        X2 = xt + w;
        Y1 = Y2 = by;
        return;
    }
    // The base is the point of the line y = k x + c at distance l from the
    // tip, on the side of the line's other end.
    const long double k = (yt - ys) / (xt - xs);
    const long double c = (xt * ys - yt * xs) / (xt - xs);
    // a, b and cc are the coefficients of the quadratic in x that comes from putting the line into
    // the circle of radius l around the tip.
    const long double a = k * k + 1;
    const long double b = 2 * (k * (c - yt) - xt);
    const long double cc = c * c + xt * xt + yt * yt - l * l - 2 * yt * c;
    // A discriminant made slightly negative by rounding is clamped to 0 rather than giving a NaN.
    const long double root = std::sqrt(std::max(0.0L, b * b - 4 * a * cc));
    long double x = (-b + root) / (2 * a);
    // Of the two crossings, the one between the ends is kept. When the first lies outside, the
    // second is taken without a check, as happens when the arrow is longer than the line.
    if (x < std::min(xs, xt) || x > std::max(xs, xt))
        x = (-b - root) / (2 * a);
    const long double y = k * x + c;
    // The wings sit HalfWidth on either side of the base, perpendicular to the line's angle
    // atan(k).
    const long double theta = std::atan(k);
    X1 = x + w * std::sin(theta);
    Y1 = y - w * std::cos(theta);
    X2 = x - w * std::sin(theta);
    Y2 = y + w * std::cos(theta);
}

void TlvxCustomLineView::DrawArrow(int xt, int yt, int xs, int ys)
{
    long double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Both sizes scale by FScaleX alone. ArrowWidth is passed as the half width, so a width of 5
    // spreads the wings 10 units apart before scaling.
    ArrowWings(xt, yt, xs, ys, m_arrowLength * FScaleX, m_arrowWidth * FScaleX, x1, y1, x2, y2);
    const TPoint tip{xt, yt}, wing1{RoundPx(x1), RoundPx(y1)}, wing2{RoundPx(x2), RoundPx(y2)};
    // A solid head is a filled triangle in the frame colour. An open head is two strokes from the
    // wings to the tip, at the frame's scaled width.
    if (m_arrowSolid) {
        FCanvas->Brush()->SetColor(Frame()->Color());
        FCanvas->Polygon({tip, wing1, wing2});
    } else {
        FCanvas->Pen()->SetWidth(RoundPx(Frame()->Width() * FScaleX));
        FCanvas->Polyline({wing1, tip, wing2});
    }
}

TMetafile *TlvxCustomLineView::GetVectorGraphic(bool DrawFill)
{
    // The recording needs a positive size: a line drawn leftwards or
    // upwards is recorded from its other end.
    const long double l = Left(), t = Top(), w = Width(), h = Height();
    // The guard puts the original, possibly negative, bounds back however the base call returns,
    // an exception included.
    TScopeGuard restore([this, l, t, w, h] {
        SetLeft(l);
        SetTop(t);
        SetWidth(w);
        SetHeight(h);
    });
    // For example, Left 100 with Width -30 is recorded from Left 70 with Width 30.
    if (w < 0) {
        SetLeft(l + w);
        SetWidth(-w);
    }
    if (h < 0) {
        SetTop(t + h);
        SetHeight(-h);
    }
    return TlvxView::GetVectorGraphic(DrawFill);
}

namespace {

// Which side of the line through (x1, y1)-(x2, y2) the point lies on.
int sideOf(long double x1, long double y1, long double x2, long double y2, long double x, long double y)
{
    // This is the sign of the 2D cross product: 1 on one side, -1 on the other and 0 exactly on
    // the line.
    const long double cross = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

// The box the line spans; a straight line without extent on an axis is hard
// to hit, so it gets 4 pixels of slack across.
TlvxRect lineBox(const TlvxCustomLineView &Line)
{
    const long double x1 = Line.AbsLeft(), y1 = Line.AbsTop(), x2 = x1 + Line.Width(), y2 = y1 + Line.Height();
    TlvxRect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // Only straight lines get the slack; a diagonal gets its 5-pixel tolerance in IsContain
    // instead.
    if (!Line.Diagonal()) {
        if (Line.Width() == 0) {
            box.Left -= 4;
            box.Right += 4;
        }
        if (Line.Height() == 0) {
            box.Top -= 4;
            box.Bottom += 4;
        }
    }
    return box;
}

} // namespace

bool TlvxCustomLineView::IsContain(long double X, long double Y) const
{
    const TlvxRect box = lineBox(*this);
    if (!m_diagonal)
        return X >= box.Left && X <= box.Right && Y >= box.Top && Y <= box.Bottom;
    // A box test with the same 5-pixel margin rejects far points before any distance is computed.
    if (X < box.Left - 5 || X > box.Right + 5 || Y < box.Top - 5 || Y > box.Bottom + 5)
        return false;
    const long double x1 = AbsLeft(), y1 = AbsTop(), x2 = x1 + Width(), y2 = y1 + Height();
    const long double length = std::hypot(x2 - x1, y2 - y1);
    // A zero-length diagonal is treated as a point, which avoids dividing by zero.
    if (length == 0)
        return std::hypot(X - x1, Y - y1) <= 5;
    // This is the distance to the infinite line: the cross product's magnitude divided by the
    // length. For line (0,0)-(10,0) and point (5,3), |10·(0-3) - (0-5)·0| / 10 = 3, which is
    // within the band.
    const long double distance = std::fabs((x2 - x1) * (y1 - Y) - (x1 - X) * (y2 - y1)) / length;
    return distance <= 5;
}

bool TlvxCustomLineView::IsInRect(const TlvxRect &R) const
{
    const TlvxRect box = lineBox(*this);
    // If the boxes do not overlap, no point of the line can lie in R.
    if (box.Right < R.Left || box.Left > R.Right || box.Bottom < R.Top || box.Top > R.Bottom)
        return false;
    if (!m_diagonal)
        return true;
    const long double x1 = AbsLeft(), y1 = AbsTop(), x2 = x1 + Width(), y2 = y1 + Height();
    const int s1 = sideOf(x1, y1, x2, y2, R.Left, R.Top), s2 = sideOf(x1, y1, x2, y2, R.Right, R.Top);
    const int s3 = sideOf(x1, y1, x2, y2, R.Left, R.Bottom), s4 = sideOf(x1, y1, x2, y2, R.Right, R.Bottom);
    // A diagonal touches R unless all four corners lie strictly on one side of its line. A corner
    // exactly on the line counts as touching.
    return !(s1 == s2 && s2 == s3 && s3 == s4 && s1 != 0);
}

// ----- picture view

TlvxPictureView::TlvxPictureView(TComponent *AOwner) : TlvxView(AOwner), m_picture(new TPicture)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff});
    m_picture->OnChange = [this](TObject *) { PictureChangedNotify(); };
}

TlvxPictureView::~TlvxPictureView()
{
    // The callback captures this, so it is taken off the owned picture before that picture is
    // freed along with the view.
    m_picture->OnChange = nullptr;
}

void TlvxPictureView::Publish(TPublisher<TlvxPictureView> &P)
{
    P.Bool("AutoSize", &TlvxPictureView::AutoSize, &TlvxPictureView::SetAutoSize).Default(false);
    P.Bool("Center", &TlvxPictureView::Center, &TlvxPictureView::SetCenter).Default(false);
    P.Integer("Cursor", &TlvxView::Cursor, &TlvxView::SetCursor).Default(0);
    P.String("DataField", &TlvxView::DataField, &TlvxView::SetDataField);
    P.Reference("DataSet", &TlvxView::DataSet, &TlvxView::SetDataSet);
    P.String("DataSetName", &TlvxView::DataSetName, &TlvxView::SetDataSetName);
    P.String("FileLink", &TlvxPictureView::FileLink, &TlvxPictureView::SetFileLink);
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxView::FillType, &TlvxView::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxView::Fill, &TlvxView::SetFill);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.Bool("HightQuality", &TlvxPictureView::HightQuality, &TlvxPictureView::SetHightQuality).Default(false);
    // ImageIndex is written only when IsImageIndexStored is set, and that flag starts false.
    P.Integer("ImageIndex", &TlvxPictureView::ImageIndex, &TlvxPictureView::SetImageIndex)
        .Stored(&TlvxPictureView::IsImageIndexStored);
    P.Bool("KeepAspectRatio", &TlvxPictureView::KeepAspectRatio, &TlvxPictureView::SetKeepAspectRatio)
        .Default(true);
    P.Object("Picture", &TlvxPictureView::Picture, &TlvxPictureView::SetPicture)
        .Stored(&TlvxPictureView::IsPictureStored);
    P.Bool("Stretched", &TlvxPictureView::Stretched, &TlvxPictureView::SetStretched).Default(true);
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
    P.Bool("Transparent", &TlvxPictureView::Transparent, &TlvxPictureView::SetTransparent).Default(false);
    P.Integer("TransparentColor", &TlvxPictureView::TransparentColor, &TlvxPictureView::SetTransparentColor)
        .Default(qint32(clWhite));
    // URL can be edited but is never written to the template.
    P.String("URL", &TlvxView::URL, &TlvxView::SetURL).Stored(never());
}

QString TlvxPictureView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obPicture"));
}

void TlvxPictureView::SetPicture(TPicture *Value)
{
    // The contents are copied into the owned picture; the view never takes Value itself.
    m_picture->Assign(Value);
}

void TlvxPictureView::SetAutoSize(bool Value)
{
    m_autoSize = Value;
    // Straight to the bounds: a picture's size is no user's resizing.
    if (m_autoSize && m_picture->Graphic()) {
        TlvxComponent::SetWidth(m_picture->Width());
        TlvxComponent::SetHeight(m_picture->Height());
    }
}

void TlvxPictureView::PictureChangedNotify()
{
    // Re-applying AutoSize resizes the view to each new picture while AutoSize is on. The flag
    // tells the next Diff to hand the picture to the report.
    SetAutoSize(m_autoSize);
    m_pictureChanged = true;
}

bool TlvxPictureView::IsEMFExportable()
{
    // Only a metafile picture qualifies, on top of the base view's own test.
    return TlvxView::IsEMFExportable() && dynamic_cast<TMetafile *>(m_picture->Graphic()) != nullptr;
}

namespace {

constexpr quint32 E_INVALIDARG = 0x80070057u;

// The picture class named by the signature at the stream's position, or
// nullptr; the position is left where it was.
TClass pictureClassAt(TStream *s)
{
    // Every peek reads from the saved position and rewinds to it, so each test sees the same first
    // bytes.
    const qint64 at = s->Position();
    const qint64 left = s->Size() - at;
    auto peek = [&](qint64 Count) {
        QByteArray bytes(qsizetype(Count), '\0');
        s->ReadBuffer(bytes.data(), Count);
        s->SetPosition(at);
        return bytes;
    };
    auto u32 = [](const QByteArray &b, int Offset) { return qFromLittleEndian<quint32>(b.constData() + Offset); };
    // Each test first checks that enough bytes remain, so ReadBuffer is never asked to read past
    // the end.
    if (left >= 14 && peek(2) == "BM")
        return TBitmap::StaticClass();
    if (left >= 2 && peek(2) == QByteArray("\xFF\xD8", 2))
        return TJPEGImage::StaticClass();
    if (left >= 8 && peek(8) == QByteArray("\x89PNG\r\n\x1A\n", 8))
        return TPngImage::StaticClass();
    if (left >= 22 && u32(peek(4), 0) == 0x9AC6CDD7u)
        return TMetafile::StaticClass();
    if (left >= 108 && u32(peek(44), 40) == 0x464D4520u) // " EMF"
        return TMetafile::StaticClass();
    // As the last resort, any data of 6 bytes or more whose 16-bit value at offset 2 is 0 or 1 is
    // taken for an icon.
    if (left >= 6 && qFromLittleEndian<quint16>(peek(4).constData() + 2) < 2)
        return TIcon::StaticClass();
    return nullptr;
}

} // namespace

quint32 TlvxPictureView::LoadPictureFromStream(TStream *s, bool ResetStreamPos)
{
    // With ResetStreamPos the stream is read from 0; otherwise it is read from the caller's
    // position.
    const qint64 start = ResetStreamPos ? 0 : s->Position();
    s->SetPosition(start);
    const qint64 size = s->Size();
    // The framework's graphic-field header of blob fields: count 1, type
    // 256 and the size of what follows.
    if (size - start >= 8) {
        char header[8];
        s->ReadBuffer(header, 8);
        // All three fields must match, and the size counts what follows the header. A stream of
        // 1,008 bytes read from 0 needs 1000 there. Otherwise the position goes back, so the
        // signature test sees the first bytes.
        const bool isHeader = qFromLittleEndian<quint16>(header) == 1 && qFromLittleEndian<quint16>(header + 2) == 256
                              && qint64(qFromLittleEndian<quint32>(header + 4)) == size - 8;
        if (!isHeader)
            s->SetPosition(start);
    }
    TClass kind = pictureClassAt(s);
    if (!kind) {
        // Data of no known kind empties the picture, so what was shown before does not remain.
        m_picture->SetGraphic(nullptr);
        return E_INVALIDARG;
    }
    // unique_ptr frees the temporary graphic on every way out, including after it is handed to
    // SetGraphic.
    std::unique_ptr<TGraphic> graphic(static_cast<TGraphic *>(kind->Create()));
    try {
        // Only EInvalidGraphic is caught; any other exception leaves the picture as it was and
        // propagates.
        graphic->LoadFromStream(s);
    } catch (const EInvalidGraphic &) {
        // The signature promised a picture the data does not hold.
        m_picture->SetGraphic(nullptr);
        return E_INVALIDARG;
    }
    m_picture->SetGraphic(graphic.get());
    return 0;
}

void TlvxPictureView::GetData()
{
    TlvxView::GetData();
    // A file link takes precedence: the data field is not read at all when one is set.
    if (!m_fileLink.isEmpty()) {
        QString fileName = m_fileLink;
        // Only a link holding '[' goes through variable expansion, so plain paths skip it.
        if (fileName.contains(QLatin1Char('[')))
            ExpandVariables(fileName);
        // A missing file empties the picture rather than keeping the previous one.
        if (FileExists(fileName))
            m_picture->LoadFromFile(fileName);
        else
            m_picture->SetGraphic(nullptr);
        return;
    }
    auto *dataSet = dynamic_cast<TlvxDataSet *>(DataSet());
    // Without a dataset, a data field or a blob field, the picture is left untouched.
    if (IsDataField() && dataSet && dataSet->IsBlobField(DataField())) {
        TMemoryStream stream;
        dataSet->AssignBlobTo(DataField(), &stream);
        // The blob is copied into memory and read from its start. The result code is not checked
        // here, and failure leaves an empty picture.
        LoadPictureFromStream(&stream, true);
    }
}

QString TlvxPictureView::Diff(TlvxComponent *AComponent)
{
    if (m_pictureChanged) {
        // The picture goes to the report once per change, and the flag is cleared even when there
        // is no report.
        if (TlvxComponent *report = GetGlobalReport())
            report->AddPicture(this);
        m_pictureChanged = false;
    }
    QString out = TlvxView::Diff(AComponent);
    // ImageIndex is always written. The transparency attributes are written only when they differ
    // from off and white.
    out += diffItem(QStringLiteral("ImageIndex"), QString::number(m_imageIndex));
    if (m_transparent)
        out += diffItem(QStringLiteral("Transparent"), QStringLiteral("1"));
    if (m_transparentColor != clWhite)
        out += diffItem(QStringLiteral("TransparentColor"), colourText(m_transparentColor));
    return out;
}

TRect TlvxPictureView::PictureRect(const TRect &Device, int PictureWidth, int PictureHeight) const
{
    TRect r = Device;
    const int dx = Device.Right - Device.Left, dy = Device.Bottom - Device.Top;
    // Stretched fills the device rectangle, optionally shrunk to keep the aspect ratio.
    // Unstretched draws at the picture's size times the scale.
    if (m_stretched) {
        if (m_keepAspectRatio) {
            // The smaller ratio limits the size. A 200 by 100 box and a 100 by 100 picture give kx
            // 2 and ky 1, so the width becomes 100. A zero picture dimension gives a ratio of 0.
            const long double kx = PictureWidth ? (long double)dx / PictureWidth : 0;
            const long double ky = PictureHeight ? (long double)dy / PictureHeight : 0;
            if (kx < ky)
                r.Bottom = r.Top + RoundPx(PictureHeight * kx);
            else
                r.Right = r.Left + RoundPx(PictureWidth * ky);
            if (m_center) {
                // Centring splits the leftover space evenly; in the example, mx is (200 - 100) / 2
                // = 50.
                const int mx = (dx - (r.Right - r.Left)) / 2, my = (dy - (r.Bottom - r.Top)) / 2;
                r = TRect(r.Left + mx, r.Top + my, r.Right + mx, r.Bottom + my);
            }
        }
        return r;
    }
    // A 50 by 40 picture at scale 2 takes 100 by 80 pixels. When centred, a picture larger than
    // the box gets negative offsets and spills over both sides equally.
    const int w = RoundPx(FScaleX * PictureWidth), h = RoundPx(FScaleY * PictureHeight);
    if (m_center) {
        r.Left += (dx - w) / 2;
        r.Top += (dy - h) / 2;
    }
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    return r;
}

void TlvxPictureView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                           long double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    // A mask drawing skips the background and keeps the picture, frame and marks.
    if (!DrawAsMask())
        DrawBackground();
    const TRect device(FX, FY, FX1, FY1);
    TGraphic *graphic = m_picture->Graphic();
    if (graphic && !graphic->Empty()) {
        const TRect r = PictureRect(device, graphic->Width(), graphic->Height());
        // Transparency needs both the flag and a colour other than clNone.
        const bool transparent = m_transparent && m_transparentColor != clNone;
        if (m_stretched) {
            lvxDrawGraphic(Canvas, r, graphic, m_transparentColor, transparent, m_hightQuality, IsPrinting());
        } else {
            // An unstretched picture may exceed the view, so drawing is clipped to the device
            // rectangle. The previous clip is restored afterwards, or cleared if there was none.
            const bool hadClip = Canvas->HasClip();
            const TRegion clip = Canvas->ClipRegion();
            Canvas->IntersectClipRect(device);
            lvxDrawGraphic(Canvas, r, graphic, m_transparentColor, transparent, m_hightQuality, IsPrinting());
            if (hadClip)
                Canvas->SelectClipRegion(clip, RGN_COPY);
            else
                Canvas->ClearClip();
        }
    }
    // The frame is drawn after the picture, so the picture never covers it.
    DrawFrame();
    DrawCornerMarks();
}
