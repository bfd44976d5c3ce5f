#include "report/pdf/lvxExportHelpers.h"
#include "report/model/lvxClass.h"

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxUtils.h"

#include <QImage>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// The general routine takes the exact decimal digits of the double and
// rounds twice: to 15 significant digits, then to the decimals. Both moves
// stay within 5.01e-15 of the value, and the scaled value below is within
// 1.2e-16 of the exact one (it stays under 2^53, so its whole part and
// fraction are exact), so wherever it is farther than 1e-14 from a half,
// plain rounding gives the same digits. Below 1e9 the 15 digits reach past
// 6 decimals. Returns false where the general routine must decide.
bool fastFixed(double Value, int Decimals, char *Out, int &Length)
{
    const double a = std::fabs(Value);
    if (Decimals < 0 || Decimals > 6 || !(a < 1e9))
        return false;
    const double t = a * kPow10[Decimals];
    const double whole = std::floor(t);
    const double fraction = t - whole;
    if (std::fabs(fraction - 0.5) <= t * 1e-14 + 1e-15)
        return false;
    uint64_t n = uint64_t(whole) + (fraction > 0.5 ? 1 : 0);
    const bool zero = n == 0; // "-0.00" is never written
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count <= Decimals)
        digits[count++] = '0';
    char *p = Out;
    if (Value < 0 && !zero)
        *p++ = '-';
    for (int i = count - 1; i >= Decimals; --i)
        *p++ = digits[i];
    if (Decimals > 0) {
        *p++ = '.';
        for (int i = Decimals - 1; i >= 0; --i)
            *p++ = digits[i];
    }
    Length = int(p - Out);
    return true;
}

} // namespace

void PdfAppendNumber(QByteArray &Out, long double x, int decimals, bool Trim)
{
    char buf[40];
    int n = 0;
    QByteArray general;
    const char *text = buf;
    if (fastFixed(double(x), decimals, buf, n)) {
        text = buf;
    } else {
        general = FloatToStrFixedBytes(double(x), decimals, 15);
        text = general.constData();
        n = int(general.size());
    }
    if (Trim && decimals > 0) {
        while (n > 0 && text[n - 1] == '0')
            --n;
        if (n > 0 && text[n - 1] == '.')
            --n;
    }
    PdfAppendBytes(Out, text, n);
}

QString FloatToPdfText(int decimals, long double x)
{
    QByteArray text;
    PdfAppendNumber(text, x, decimals, true);
    return QString::fromLatin1(text);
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
    QByteArray matrix;
    for (const long double v : {Cosinus, Sinus, -Sinus, Cosinus, C1, C2}) {
        if (!matrix.isEmpty())
            matrix += ' ';
        PdfAppendNumber(matrix, v, 4, false);
    }
    FMatrix = QString::fromLatin1(matrix);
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
