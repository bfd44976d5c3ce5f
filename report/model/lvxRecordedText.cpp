/*
 * TVectorCanvas records each text output call as an owned item, in call order. A wide call keeps
 * its text as given. An 8-bit call turns its bytes into text through the system code page and
 * gives the advances the length of that text. Items are read by index, and Clear frees them all.
 */
#include "report/model/lvxRecordedText.h"
#include "platform/core/CodePages.h"
#include <numeric>

// A null rectangle becomes a default TRect. When Dx is given, Str.size() advances are copied from
// it.
TVector_ExtTextOut::TVector_ExtTextOut(int X, int Y, int Options, const TRect *Rect, const QString &Str, const int *Dx)
    : FX(X), FY(Y), FOptions(Options), FRect(Rect ? *Rect : TRect()), FStr(Str)
{
    if (Dx)
        FDx.assign(Dx, Dx + Str.size());
}

int TVector_ExtTextOut::TextLength() const
{
    // The sum of the advances: {7, 7, 4} gives 18, and no advances give 0.
    return std::accumulate(FDx.begin(), FDx.end(), 0);
}

QString TVector_ExtTextOut::AsString() const
{
    // One field group per line, separated by CRLF, then every advance preceded by a space.
    const QString crlf = QStringLiteral("\r\n");
    QString s = QStringLiteral("ExtTextOutW") + crlf + QStringLiteral("  X, Y, Options: ") + QString::number(FX)
        + QStringLiteral(", ") + QString::number(FY) + QStringLiteral(", ") + QString::number(FOptions) + crlf
        + QStringLiteral("  Rect: ") + QString::number(FRect.Left) + QLatin1Char(' ') + QString::number(FRect.Top)
        + QLatin1Char(' ') + QString::number(FRect.Right) + QLatin1Char(' ') + QString::number(FRect.Bottom) + crlf
        + QStringLiteral("  Text: ") + FStr + crlf + QStringLiteral("  Dx:");
    for (int d : FDx)
        s += QLatin1Char(' ') + QString::number(d);
    return s;
}

void TVectorCanvas::ExtTextOutW(int X, int Y, int Options, const TRect *Rect, const char16_t *Str, int Count,
                                const int *Dx)
{
    // A null string or a Count of 0 or less records empty text and no advances.
    const QString text = Str && Count > 0 ? QString(reinterpret_cast<const QChar *>(Str), Count) : QString();
    m_items.push_back(std::make_unique<TVector_ExtTextOutW>(X, Y, Options, Rect, text, Count > 0 ? Dx : nullptr));
}

void TVectorCanvas::ExtTextOutA(int X, int Y, int Options, const TRect *Rect, const char *Str, int Count,
                                const int *Dx)
{
    const QByteArray bytes = Str && Count > 0 ? QByteArray(Str, Count) : QByteArray();
    const QString text = CodePageToUnicode(bytes, CP_ACP);
    // One advance per byte was given; a single-byte page keeps them one per
    // character.
    std::vector<int> dx;
    if (Dx && Count > 0) {
        dx.assign(Dx, Dx + Count);
        // The advances are cut or zero-padded to the character count: 3 bytes that become 2
        // characters keep the first 2 advances.
        dx.resize(size_t(text.size()), 0);
    }
    // An empty list passes null, so the item records no advances.
    m_items.push_back(std::make_unique<TVector_ExtTextOutA>(X, Y, Options, Rect, text, dx.empty() ? nullptr : dx.data()));
}
