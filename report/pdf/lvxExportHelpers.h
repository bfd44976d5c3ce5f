#pragma once
// Small routines shared by the PDF filter and the metafile converter:
// numbers and points as PDF operand text, a rotation about a centre with
// its PDF matrix, filling a bitmap, and the transparent-PNG test.
#include "platform/graphics/Colors.h"
#include "report/model/lvxTypes.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

class TBitmap;
class TObject;

// x with exactly decimals digits after a "." and no thousands separator,
// then trailing zeros of the fraction and a trailing "." removed.
QString FloatToPdfText(int decimals, long double x);
// Appends x as FloatToStrFixed(double(x), decimals, '.', 15) writes it
// (decimals 0 to 18), without the trailing zeros and "." when Trim is set;
// writers of page content call it for every operand.
void PdfAppendNumber(QByteArray &Out, long double x, int decimals, bool Trim);
// The same text into Out (kPdfFastNumberRoom bytes, all of which may be
// written) for the values most operands have; returns its length, or -1
// where only PdfAppendNumber can write it.
constexpr int kPdfFastNumberRoom = 24;
int PdfFastNumber(char *Out, long double x, int decimals, bool Trim);
// The texts PdfFastNumber wrote last, by the double they were written from:
// page after page repeats the same columns, rows and sizes, so most operands
// were written before. A value has one slot, chosen by its bits; the next
// value on the slot takes it. Found in place, as a page's writer asks for
// every operand.
class TPdfNumberTexts {
public:
    // As PdfFastNumber, for Value.
    int Write(char *Out, double Value, int Decimals, bool Trim)
    {
        uint64_t bits;
        std::memcpy(&bits, &Value, sizeof bits);
        const int mode = Decimals * 2 + (Trim ? 1 : 0);
        Slot &slot = m_slots[size_t(((bits ^ uint64_t(mode)) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits))];
        if (slot.Bits == bits && slot.Mode == mode) {
            std::memcpy(Out, slot.Text, sizeof slot.Text);
            return slot.Length;
        }
        return Fill(slot, Out, Value, Decimals, Trim, bits, mode);
    }

private:
    struct Slot {
        uint64_t Bits = 0;
        int Mode = -1; // decimals * 2 + Trim; -1 empty
        int Length = 0;
        char Text[kPdfFastNumberRoom] = {};
    };
    static constexpr int kSlotBits = 9;
    int Fill(Slot &S, char *Out, double Value, int Decimals, bool Trim, uint64_t Bits, int Mode);
    Slot m_slots[size_t(1) << kSlotBits];
};
// Appends Length bytes. A page's content is millions of short operators and
// operands, and QByteArray's own append goes through its general insertion,
// several times the cost of the copy; the room still grows geometrically.
inline void PdfAppendBytes(QByteArray &Out, const char *Data, qsizetype Length)
{
    const qsizetype at = Out.size();
    Out.resize(at + Length);
    std::memcpy(Out.data() + at, Data, size_t(Length));
}
inline void PdfAppendBytes(QByteArray &Out, const QByteArray &Bytes)
{
    PdfAppendBytes(Out, Bytes.constData(), Bytes.size());
}
// "a b", each with up to three decimals.
QString FloatPairToPdfText(long double a, long double b);
QString PointToPdfText(const TlvxPoint &P);

// A rotation by an angle about a centre.
class TRotation2D {
public:
    // Matrix turns points counter-clockwise by Radian about Center in PDF's
    // upward y axis: "cos sin -sin cos C1 C2", four decimals each.
    void Init(long double Radian, const TlvxPoint &Center);
    // The point turned about the centre for coordinates whose y axis points
    // down (the opposite sense to Matrix in PDF space).
    TlvxPoint Turn(const TlvxPoint &DP) const;
    QString Turn2Str(const TlvxPoint &DP) const;
    const QString &Matrix() const { return FMatrix; }

    long double Sinus = 0, Cosinus = 1, C1 = 0, C2 = 0;

private:
    TlvxPoint FCenter;
    QString FMatrix;
};

// Fills the whole bitmap with Color.
void FillBitmapColor(TBitmap *Bitmap, TColor Color);

// True when Obj is a picture view with Transparent set whose picture is a
// PNG image with transparency (bit or partial).
bool IsTransparentPNGPicture(const TObject *Obj);
