/*
 * Simulates italic and bold for the pieces of a PDF text line whose fonts lack them.
 * TLineSimulation tracks the slant, weight and pen offset in force as pieces switch font. A change
 * of slant is recorded as a TSlantTurn at the byte of the line's operators it applies from, and
 * AppendTurned later writes a full Tm at each of those bytes. Moved must be called after every
 * piece so that Pen is current at the next turn.
 */
#include "report/pdf/lvxPDFSimulatedStyle.h"
#include "report/pdf/lvxExportHelpers.h"
#include "report/pdf/lvxExportPDFHelpers.h"

QByteArray SlantText(bool Slanted)
{
    return Slanted ? QByteArrayLiteral("1 0 0.25 1") : QByteArrayLiteral("1 0 0 1");
}

void AppendTurned(QByteArray &Out, const QByteArray &Ops, const std::vector<TSlantTurn> &Turns, long double X,
                  long double Y)
{
    qsizetype from = 0;
    for (const TSlantTurn &turn : Turns) {
        Q_ASSERT(turn.At >= from && turn.At <= Ops.size());
        PdfAppendBytes(Out, Ops.constData() + from, turn.At - from);
        // Tm sets the matrix absolutely, so each turn's position is the line's start plus the pen
        // offset reached there.
        Out += SlantText(turn.Slanted) + ' ' + PdfF3(X + turn.Pen) + ' ' + PdfF3(Y) + " Tm\r\n";
        from = turn.At;
    }
    PdfAppendBytes(Out, Ops.constData() + from, Ops.size() - from);
}

long double TLineSimulation::Pen() const
{
    // Example: 500 thousandths moved at size 12, with Tc 0.5 over 4 glyphs, gives 6 + 2 = 8
    // points.
    return FMoved * FHead->FSize / 1000 + FSpacing * FShown;
}

bool TLineSimulation::Turn(const TlvxPDFFont *Font, QByteArray &Weight)
{
    // Pieces from other faces take the line's size.
    Q_ASSERT(Font->FSize == FHead->FSize);
    if (FFont == FHead) {
        FSlanted = FHead->SimulatedItalic();
        FBold = FHead->SimulatedBold();
    }
    FFont = Font;
    if (Font->SimulatedBold() != FBold) {
        FBold = !FBold;
        Weight = FBold ? SimulatedBoldText(*Font) : QByteArrayLiteral("0 Tr");
    }
    if (Font->SimulatedItalic() == FSlanted)
        return false;
    FSlanted = !FSlanted;
    return true;
}

void TLineSimulation::TurnIn(const TlvxPDFFont *Font, QByteArray &Ops, std::vector<TSlantTurn> &Turns)
{
    QByteArray weight;
    if (Turn(Font, weight))
        Turns.push_back({Ops.size(), Pen(), FSlanted});
    if (!weight.isEmpty())
        Ops += weight + "\r\n";
}

QByteArray TLineSimulation::Restore() const
{
    return FBold && !FHead->SimulatedBold() ? QByteArrayLiteral("0 Tr") : QByteArray();
}
