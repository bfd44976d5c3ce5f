#include "report/pdf/lvxExportHelpers.h"
#include "report/model/lvxClass.h"

#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxUtils.h"

#include <QImage>
#include <cmath>

QString FloatToPdfText(int decimals, long double x)
{
    QString text = lvxFloatToStrFixed(x, decimals, QLatin1Char('.'));
    if (text.contains(QLatin1Char('.'))) {
        qsizetype n = text.size();
        while (n > 0 && text.at(n - 1) == QLatin1Char('0'))
            --n;
        if (n > 0 && text.at(n - 1) == QLatin1Char('.'))
            --n;
        text.truncate(n);
    }
    return text;
}

QString FloatPairToPdfText(long double a, long double b)
{
    return FloatToPdfText(3, a) + QLatin1Char(' ') + FloatToPdfText(3, b);
}

QString PointToPdfText(const TlvxPoint &P)
{
    return FloatPairToPdfText(P.X, P.Y);
}

void TRotation2D::Init(long double Radian, const TlvxPoint &Center)
{
    FCenter = Center;
    Sinus = std::sin(Radian);
    Cosinus = std::cos(Radian);
    const long double cx = Center.X, cy = Center.Y;
    C1 = cx - cx * Cosinus + cy * Sinus;
    C2 = cy - cx * Sinus - cy * Cosinus;
    const QChar point = QLatin1Char('.');
    const QChar blank = QLatin1Char(' ');
    FMatrix = lvxFloatToStrFixed(Cosinus, 4, point) + blank + lvxFloatToStrFixed(Sinus, 4, point) + blank
              + lvxFloatToStrFixed(-Sinus, 4, point) + blank + lvxFloatToStrFixed(Cosinus, 4, point) + blank
              + lvxFloatToStrFixed(C1, 4, point) + blank + lvxFloatToStrFixed(C2, 4, point);
}

TlvxPoint TRotation2D::Turn(const TlvxPoint &DP) const
{
    const long double dx = DP.X - FCenter.X, dy = DP.Y - FCenter.Y;
    return lvxPoint(FCenter.X + dx * Cosinus + dy * Sinus, FCenter.Y - dx * Sinus + dy * Cosinus);
}

QString TRotation2D::Turn2Str(const TlvxPoint &DP) const
{
    return PointToPdfText(Turn(DP));
}

void FillBitmapColor(TBitmap *Bitmap, TColor Color)
{
    TCanvas *canvas = Bitmap->Canvas();
    canvas->Brush()->SetColor(Color);
    canvas->FillRect(TRect(0, 0, Bitmap->Width(), Bitmap->Height()));
}

bool IsTransparentPNGPicture(const TObject *Obj)
{
    auto *view = dynamic_cast<const TlvxPictureView *>(Obj);
    if (!view || !view->Transparent())
        return false;
    const TPicture *pic = view->Picture();
    const TGraphic *graphic = pic ? pic->Graphic() : nullptr;
    if (!graphic || !graphic->Is<TPngImage>() || graphic->Empty())
        return false;
    // A PNG with an alpha channel or a transparent-colour chunk decodes
    // with alpha; one without either has no transparency.
    return graphic->ToImage().hasAlphaChannel();
}
