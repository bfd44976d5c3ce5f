#include "report/pdf/lvxExportHelpers.h"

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
    // The picture view is reached through its published properties, as
    // templates and scripts reach it.
    const TClass viewClass = GetClass(QStringLiteral("TlvxPictureView"));
    if (!Obj || !viewClass || !Obj->InheritsFrom(viewClass))
        return false;
    const TPropInfo *transparent = GetPropInfo(Obj, QStringLiteral("Transparent"));
    const TPropInfo *picture = GetPropInfo(Obj, QStringLiteral("Picture"));
    if (!transparent || !picture || transparent->GetOrd(Obj) == 0)
        return false;
    const TObject *value = picture->GetObject(Obj);
    const TPicture *pic = value ? dynamic_cast<const TPicture *>(value) : nullptr;
    const TGraphic *graphic = pic ? pic->Graphic() : nullptr;
    if (!graphic || !graphic->Is<TPngImage>() || graphic->Empty())
        return false;
    // A PNG with an alpha channel or a transparent-colour chunk decodes
    // with alpha; one without either has no transparency.
    return graphic->ToImage().hasAlphaChannel();
}
