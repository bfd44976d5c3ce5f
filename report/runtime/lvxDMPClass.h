#pragma once
// Objects of reports for character (dot-matrix) printers: a page, a text, a
// line and a raw printer command, all laid out on a grid of character cells
// and drawn with one fixed-pitch font.
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include <QByteArray>

// The character cell, in pixels.
constexpr long double lv1CharX = 9.6L;
constexpr long double lv1CharY = 17;

enum TlvxDMPFontStyle {
    fsxBold,
    fsxItalic,
    fsxUnderline,
    fsxSuperScript,
    fsxSubScript,
    fsxCondensed,
    fsxWide,
    fsx12cpi,
    fsx15cpi
};
using TlvxDMPFontStyles = TSet<TlvxDMPFontStyle>;
const TEnumInfo &TlvxDMPFontStyleInfo();

// The fixed-pitch font of the grid with the bold, italic and underline of
// the styles (the other styles are printer modes only).
void lvxDMPResetFont(TFont *Font, TlvxDMPFontStyles Style);

class TlvxDMPMemoView : public TlvxCustomMemoView {
    QUIRAMOR_CLASS(TlvxDMPMemoView, TlvxCustomMemoView)
public:
    explicit TlvxDMPMemoView(TComponent *AOwner = nullptr);
    QString GetDescription() const override;

    void SetLeft(long double Value) override;
    void SetTop(long double Value) override;
    void SetWidth(long double Value) override;
    void SetHeight(long double Value) override;
    void SetParentFont(bool Value) override;
    void DrawFrame() override;
    bool IsEMFExportable() override { return AllowVectorExport(); }
    long double CalcHeight() override;
    long double CalcWidth() override;

    void ResetFontOptions();
    // The bounds as given, off the grid.
    void SetBoundsDirect(long double ALeft, long double ATop, long double AWidth, long double AHeight);
    // The memo lines that fit the object, each cut to the object's width in
    // cells and ended by CR LF.
    QString GetoutBoundText() const;

    TlvxDMPFontStyles FontStyle() const { return m_fontStyle; }
    void SetFontStyle(TlvxDMPFontStyles Value);
    bool TruncOutboundText() const { return m_truncOutboundText; }
    void SetTruncOutboundText(bool Value) { m_truncOutboundText = Value; }

private:
    static void Publish(TPublisher<TlvxDMPMemoView> &P);
    TlvxDMPFontStyles m_fontStyle;
    bool m_truncOutboundText = true;
};

class TlvxDMPLineView : public TlvxCustomLineView {
    QUIRAMOR_CLASS(TlvxDMPLineView, TlvxCustomLineView)
public:
    explicit TlvxDMPLineView(TComponent *AOwner = nullptr);
    QString GetDescription() const override;

    void SetLeft(long double Value) override;
    void SetTop(long double Value) override;
    void SetWidth(long double Value) override;
    void SetParentFont(bool Value) override;

    TlvxDMPFontStyles FontStyle() const { return m_fontStyle; }
    void SetFontStyle(TlvxDMPFontStyles Value);

private:
    static void Publish(TPublisher<TlvxDMPLineView> &P);
    TlvxDMPFontStyles m_fontStyle;
};

class TlvxDMPCommand : public TlvxView {
    QUIRAMOR_CLASS(TlvxDMPCommand, TlvxView)
public:
    explicit TlvxDMPCommand(TComponent *AOwner = nullptr);
    QString GetDescription() const override;

    void SetLeft(long double Value) override;
    void SetTop(long double Value) override;

    // The bytes of Command: "#27#64" (decimal codes) or "1B40" (hex pairs,
    // a trailing single digit ignored). EConvertError for a code that is no
    // byte.
    QByteArray ToChr() const;

    const QString &Command() const { return m_command; }
    void SetCommand(const QString &Value) { m_command = Value; }

private:
    static void Publish(TPublisher<TlvxDMPCommand> &P);
    QString m_command;
};

class TlvxDMPPage : public TlvxReportPage {
    QUIRAMOR_CLASS(TlvxDMPPage, TlvxReportPage)
public:
    explicit TlvxDMPPage(TComponent *AOwner = nullptr);

    void SetDefaults() override;
    void SetPaperWidth(long double Value) override;
    void SetPaperHeight(long double Value) override;
    void SetPaperSize(int Value) override;

    void ResetFontOptions();
    TlvxDMPFontStyles FontStyle() const { return m_fontStyle; }
    void SetFontStyle(TlvxDMPFontStyles Value);

private:
    static void Publish(TPublisher<TlvxDMPPage> &P);
    // The paper rounded to whole cells and lines.
    void SnapPaper();
    TlvxDMPFontStyles m_fontStyle;
};

// Registers the page class and the three objects (dot-matrix category);
// the shutdown takes them out again. Safe to call more than once.
void lvxDMPClassStartup();
void lvxDMPClassShutdown();

// The raw bytes of one prepared dot-matrix page: every text object's lines
// at its cell row and column (a later object overwrites an earlier one in
// the cells they share), each run of text between the printer codes of its
// styles (its own, or its page's with ParentFont), and every command's
// bytes in front of the row it stands on; rows end with their styles ended
// and CR LF, the page with a form feed.
QByteArray lvxDMPPageBytes(TlvxComponent *Page);
