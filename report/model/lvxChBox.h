#pragma once
// The check box object: a check mark or a cross in a square, checked from
// a dataset field, from an expression or as designed, and toggled by a
// click in the preview.
#include "report/model/lvxView.h"

enum TlvxCheckStyle { csCross, csCheck, csLineCross, csPlus };
enum TlvxUncheckStyle { usEmpty, usCross, usLineCross, usMinus };
const TEnumInfo &TlvxCheckStyleInfo();
const TEnumInfo &TlvxUncheckStyleInfo();

class TlvxCheckBoxView : public TlvxView {
    QUIRAMOR_CLASS(TlvxCheckBoxView, TlvxView)
public:
    // Checked, 5 mm square.
    explicit TlvxCheckBoxView(TComponent *AOwner = nullptr);
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void GetData() override;
    // Outside design mode a press flips the mark and asks the preview to
    // repaint and to write the object back into its page.
    bool DoMouseDown(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams) override;
    QString GetDescription() const override;

    // The face that draws the two symbol marks (the cross 0xFB and the check
    // 0xFC of the "Wingdings" symbol set): an installed font with the ballot
    // X and check mark characters.
    static QString MarkFontName();

    bool Checked() const { return m_checked; }
    void SetChecked(bool Value) { m_checked = Value; }
    TlvxCheckStyle CheckStyle() const { return m_checkStyle; }
    void SetCheckStyle(TlvxCheckStyle Value) { m_checkStyle = Value; }
    TlvxUncheckStyle UncheckStyle() const { return m_uncheckStyle; }
    void SetUncheckStyle(TlvxUncheckStyle Value) { m_uncheckStyle = Value; }
    TColor CheckColor() const { return m_checkColor; }
    void SetCheckColor(TColor Value) { m_checkColor = Value; }
    const QString &Expression() const { return m_expression; }
    void SetExpression(const QString &Value) { m_expression = Value; }

private:
    static void Publish(TPublisher<TlvxCheckBoxView> &P);
    void DrawSymbol(char16_t Mark);
    void DrawDiagonals();
    void DrawHorizontal();
    void DrawVertical();

    bool m_checked = true;
    TlvxCheckStyle m_checkStyle = csCross;
    TlvxUncheckStyle m_uncheckStyle = usEmpty;
    TColor m_checkColor = clBlack;
    QString m_expression;
};
