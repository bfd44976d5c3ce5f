#pragma once
// The slant and weight a PDF simulates for a face that lacks them, piece
// by piece along a line: a line's pieces from other faces may lack what
// the line's own face has, or have it. The weight is text state, set where
// a piece starts; the slant only the text matrix gives, which is set anew
// at the place the piece starts.
#include <QByteArray>
#include <QtGlobal>
#include <vector>

class TlvxPDFFont;

// Where a line's text turns to or from the slant: the text matrix is set
// anew before byte At of the line's operators, Pen points from the line's
// start.
struct TSlantTurn {
    qsizetype At = 0;
    long double Pen = 0;
    bool Slanted = false;

    bool operator==(const TSlantTurn &) const = default;
};

// The text matrix's linear part, slanted or upright.
QByteArray SlantText(bool Slanted);

// Ops, a line's operators, with the text matrix set at each turn, the line
// starting at X, Y.
void AppendTurned(QByteArray &Out, const QByteArray &Ops, const std::vector<TSlantTurn> &Turns, long double X,
                  long double Y);

// The simulation in force along a line, first that of the line's own font
// (its caller sets it), and where the pen stands from the line's start.
// Most lines are all in their own font: a piece in it costs a comparison.
class TLineSimulation {
public:
    // CharSpacing: what each glyph shown moves the pen by besides its
    // advance (the text's Tc).
    TLineSimulation(const TlvxPDFFont *Head, long double CharSpacing)
        : FHead(Head), FFont(Head), FSpacing(CharSpacing)
    {
    }
    // Before a piece in Font, of the line's size: true where the slant
    // turns there (Slanted() and Pen() then tell how and where); Weight
    // gets the operators that turn the weight, or stays as it is.
    bool Enter(const TlvxPDFFont *Font, QByteArray &Weight)
    {
        return Font != FFont && Turn(Font, Weight);
    }
    // The same for a line's operators being written into Ops: the weight's
    // operators are added to them, a turn of the slant to Turns.
    void Enter(const TlvxPDFFont *Font, QByteArray &Ops, std::vector<TSlantTurn> &Turns)
    {
        if (Font != FFont)
            TurnIn(Font, Ops, Turns);
    }
    // After it: the thousandths of an em its operators moved the pen by,
    // and how many glyphs they showed.
    void Moved(long double Thousandths, qsizetype Shown)
    {
        FMoved += Thousandths;
        FShown += Shown;
    }
    bool Slanted() const { return FSlanted; }
    long double Pen() const;
    // The operator that brings the weight back to the line's own font's at
    // its end; empty where it is.
    QByteArray Leave() const { return FFont == FHead ? QByteArray() : Restore(); }

private:
    bool Turn(const TlvxPDFFont *Font, QByteArray &Weight);
    void TurnIn(const TlvxPDFFont *Font, QByteArray &Ops, std::vector<TSlantTurn> &Turns);
    QByteArray Restore() const;

    const TlvxPDFFont *FHead, *FFont;
    long double FSpacing;
    bool FSlanted = false, FBold = false;
    long double FMoved = 0;
    qsizetype FShown = 0;
};
