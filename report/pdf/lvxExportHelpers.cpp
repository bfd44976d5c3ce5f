#include "report/pdf/lvxExportHelpers.h"
#include "report/model/lvxLinePictureView.h"

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxUtils.h"

#include <QImage>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// "00" to "99": the digits are written two at a time.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[size_t(2 * i)] = char('0' + i / 10);
        t[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return t;
}();

// The Count lowest digits of n, zeros in front, written backwards ending at
// End; returns their start.
char *writeDigits(uint32_t n, int Count, char *End)
{
    char *p = End;
    for (; Count >= 2; Count -= 2) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * (n % 100)], 2);
        n /= 100;
    }
    if (Count > 0)
        *--p = char('0' + n % 10);
    return p;
}

// All the digits of n (at least one), written backwards ending at End.
char *writeNumber(uint32_t n, char *End)
{
    char *p = End;
    while (n >= 100) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * (n % 100)], 2);
        n /= 100;
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * n], 2);
    } else {
        *--p = char('0' + n);
    }
    return p;
}

// The general routine takes the exact decimal digits of the double and
// rounds twice: to 15 significant digits, then to the decimals. Both moves
// stay within 5.01e-15 of the value, and the scaled value below is within
// 1.2e-16 of the exact one (it stays under 2^53, so its whole part and
// fraction are exact), so wherever it is farther than 1e-14 from a half,
// plain rounding gives the same digits. Below 1e9 the 15 digits reach past
// 6 decimals. The digits are written backwards, ending at End; returns
// their start, or nullptr where the general routine must decide.
char *fastFixed(double Value, int Decimals, bool Trim, char *End)
{
    const double a = std::fabs(Value);
    if (Decimals < 0 || Decimals > 6 || !(a < 1e9))
        return nullptr;
    const double t = a * kPow10[Decimals];
    // t is below 2^53 and not negative: the conversion is its floor, and
    // the fraction below is exact.
    const uint64_t whole = uint64_t(t);
    const double fraction = t - double(whole);
    if (std::fabs(fraction - 0.5) <= t * 1e-14 + 1e-15)
        return nullptr;
    const uint64_t n = whole + (fraction > 0.5 ? 1 : 0);
    const bool negative = Value < 0 && n != 0; // "-0.00" is never written
    // The whole part stays at most 1e9 and the fraction below 1e6: both fit
    // 32 bits. Divisions by constants are multiplications.
    uint32_t whole32 = 0, decimals = 0;
    switch (Decimals) {
    case 0: whole32 = uint32_t(n); break;
    case 1: whole32 = uint32_t(n / 10), decimals = uint32_t(n % 10); break;
    case 2: whole32 = uint32_t(n / 100), decimals = uint32_t(n % 100); break;
    case 3: whole32 = uint32_t(n / 1000), decimals = uint32_t(n % 1000); break;
    case 4: whole32 = uint32_t(n / 10000), decimals = uint32_t(n % 10000); break;
    case 5: whole32 = uint32_t(n / 100000), decimals = uint32_t(n % 100000); break;
    default: whole32 = uint32_t(n / 1000000), decimals = uint32_t(n % 1000000); break;
    }
    int count = Decimals;
    // Trailing zeros of the fraction dropped as digits: the same text as
    // dropping them, and then a bare point, from the written number.
    if (Trim)
        while (count > 0 && decimals % 10 == 0) {
            decimals /= 10;
            --count;
        }
    char *p = End;
    if (count > 0) {
        p = writeDigits(decimals, count, p);
        *--p = '.';
    }
    p = writeNumber(whole32, p);
    if (negative)
        *--p = '-';
    return p;
}

// The text of Value into Out (kPdfFastNumberRoom bytes); its length, or -1
// where the general routine must decide.
int cachedFixed(double Value, int Decimals, bool Trim, char *Out)
{
    thread_local TPdfNumberTexts texts;
    return texts.Write(Out, Value, Decimals, Trim);
}

// A reader takes a number without a fraction for a 32-bit integer, and no
// number of a file may be infinite or not a number; a coordinate read from
// a template may be 1e95.
double readable(long double x)
{
    return std::isnan(x) ? 0 : double(std::clamp<long double>(x, -INT32_MAX, INT32_MAX));
}

} // namespace

int TPdfNumberTexts::Fill(Slot &S, char *Out, double Value, int Decimals, bool Trim, uint64_t Bits, int Mode)
{
    char *end = S.Text + sizeof S.Text;
    const char *start = fastFixed(Value, Decimals, Trim, end);
    if (!start)
        return -1;
    const int n = int(end - start);
    std::memmove(S.Text, start, size_t(n));
    S.Bits = Bits;
    S.Mode = Mode;
    S.Length = n;
    std::memcpy(Out, S.Text, sizeof S.Text);
    return n;
}

int PdfFastNumber(char *Out, long double x, int decimals, bool Trim)
{
    return cachedFixed(readable(x), decimals, Trim, Out);
}

void PdfAppendNumber(QByteArray &Out, long double x, int decimals, bool Trim)
{
    char buf[kPdfFastNumberRoom];
    const double v = readable(x);
    const int length = cachedFixed(v, decimals, Trim, buf);
    if (length >= 0) {
        PdfAppendBytes(Out, buf, length);
        return;
    }
    const QByteArray general = FloatToStrFixedBytes(v, decimals, 15);
    const char *text = general.constData();
    qsizetype n = general.size();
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
