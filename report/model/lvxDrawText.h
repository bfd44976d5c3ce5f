#pragma once
// Memo text: the tag parser of tagged text (TlvxHTMLTagsList) and the text
// layout and drawing engine (TlvxDrawText). Text is wrapped at a fixed
// 600-dpi measuring resolution with the font service's integer advances, so
// the lines break at the same places on screen, on any printer and in every
// export; each line is then drawn with explicit per-character advances that
// reproduce that layout on the target.
#include "report/model/lvxFormats.h" // TlvxHAlign, TlvxVAlign, TlvxUnderlinesTextMode
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Regions.h"
#include <QString>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

class TCanvas;
class TlvxWideStrings;
class TVectorCanvas;

enum TSubStyle { ssNormal, ssSubscript, ssSuperscript };

// A font's height in the text layout: a whole number of dots at PPI (10
// points are 83 dots at 600 dpi), the size kept within a page.
int lvxLayoutFontDots(int Size, int PPI);
// A font's em in pixels as the text layout measures and draws it: its dots
// at 600 dpi, 6.25 to the pixel (10 points are 13.28 pixels).
long double lvxLayoutEm(int Size);

// The attributes in force at one character of a tagged text.
class TlvxHTMLTag {
public:
    int Position = 0;      // index in the tagged input text
    int Size = 0;          // points
    int AddY = 0;          // 1 for subscript: the text drops by AddY × Size × ScaleY
    TFontStyles Style;
    TColor Color = 0;
    bool Default = false;  // same attributes as the character before: not a run start
    bool Small = false;    // Size differs from the default size
    bool DontWRAP = false; // inside a no-wrap section
    TSubStyle SubType = ssNormal;

    // Everything but DontWRAP.
    void Assign(const TlvxHTMLTag &Tag);
};

// The tags of one output line, one per character.
class TlvxHTMLTags {
public:
    int Count() const { return int(m_items.size()); }
    TlvxHTMLTag &Items(int Index) { return m_items[size_t(Index)]; }
    const TlvxHTMLTag &Items(int Index) const { return m_items[size_t(Index)]; }
    void Clear() { m_items.clear(); }
    TlvxHTMLTag &Add() { return m_items.emplace_back(); }
    void Add(const TlvxHTMLTag &Tag) { m_items.push_back(Tag); }
    void Delete(int Index) { m_items.erase(m_items.begin() + Index); }
    // Keeps the first Count tags.
    void Truncate(int Count) { m_items.resize(size_t(std::clamp(Count, 0, this->Count()))); }

private:
    friend class TlvxHTMLTagsList;
    std::vector<TlvxHTMLTag> m_items;
};

class TlvxHTMLTagsList {
public:
    TlvxHTMLTagsList();
    ~TlvxHTMLTagsList();
    TlvxHTMLTagsList(const TlvxHTMLTagsList &) = delete;
    TlvxHTMLTagsList &operator=(const TlvxHTMLTagsList &) = delete;

    bool AllowTags() const { return FAllowTags; }
    void SetAllowTags(bool Value) { FAllowTags = Value; }
    int Position() const { return FPosition; }
    void SetPosition(int Value) { FPosition = Value; }

    void Clear();
    // A deep copy of Source's lines and state.
    void Assign(const TlvxHTMLTagsList &Source);
    // Exchanges lines and state with Other.
    void Swap(TlvxHTMLTagsList &Other);
    int Count() const { return int(FItems.size()); }
    TlvxHTMLTags &Items(int Index) { return *FItems[size_t(Index)]; }
    const TlvxHTMLTags &Items(int Index) const { return *FItems[size_t(Index)]; }

    // Defaults and current state; Position 1; all lines cleared.
    void SetDefaults(TColor DefColor, int DefSize, TFontStyles DefStyle);
    TColor DefColor() const { return FDefColor; }
    int DefSize() const { return FDefSize; }
    TFontStyles DefStyle() const { return FDefStyle; }

    // Removes the tags from s and records one tag per remaining character
    // into the last line's list.
    void ExpandHTMLTags(QString &s);

    // For the text drawer.
    void NewLine();
    // Where a wrapped paragraph's line ends: it keeps the paragraph's tags
    // up to End (from where the line before ended); the next line starts at
    // Next (a blank between them belongs to neither). With Hyphen the line
    // gets a copy of its last kept tag for an added "-".
    struct Cut {
        int End = 0;
        int Next = 0;
        bool Hyphen = false;
    };
    // Splits the last line (a whole paragraph) at Cuts, in order, in one
    // pass; a Next at or past its end starts no line.
    void SplitLastLine(const std::vector<Cut> &Cuts);
    // Advances of Text (one per UTF-16 unit) measured on Canvas in the
    // styles of line LineIndex's runs, CharSpacing added to each, in a
    // paragraph read right to left where RightToLeft says so. Returns the
    // total.
    qint64 MeasureRuns(std::vector<int> &Advances, const QString &Text, bool UseDefaultCharset, int CharSpacing,
                       int LineIndex, TCanvas *Canvas, bool RightToLeft = false) const;

private:
    // A tag with the attributes in force (position and defaults not set).
    TlvxHTMLTag StateTag() const;
    void AddTag();
    // The next place of a character at or after a place, for a scan that
    // only moves forward: each search starts where the last one ended.
    struct TNextChar {
        QChar Char;
        qsizetype From = 0, At = -2;
        qsizetype In(QStringView s, qsizetype Pos);
    };
    // The length of the tag starting at s[i] ("<"), the state updated;
    // 0 when it is not one.
    int TryTag(QStringView s, int i, TNextChar &Equals, TNextChar &Close);

    bool FAllowTags = true;
    int FAddY = 0;
    TColor FColor = 0;
    TColor FDefColor = 0;
    int FDefSize = 0;
    TFontStyles FDefStyle;
    std::vector<std::unique_ptr<TlvxHTMLTags>> FItems;
    int FPosition = 0;
    int FSize = 0;
    TFontStyles FStyle;
    bool FDontWRAP = false;
    TSubStyle FSubStyle = ssNormal;
};

// Adds N times Step to the entries From..To of Array, spreading them evenly
// by halving the range.
void SpreadIncrements(int *Array, int From, int To, int Step, int N);

// True for the printer's canvas: a target whose resolution is not the
// screen's 96 dpi.
bool IsPrinterCanvas(const TCanvas *C);

class TlvxDrawText {
public:
    TlvxDrawText();
    ~TlvxDrawText();
    TlvxDrawText(const TlvxDrawText &) = delete;
    TlvxDrawText &operator=(const TlvxDrawText &) = delete;

    // The one lock all drawers share; every sequence of calls for one memo
    // runs inside it.
    void Lock();
    void Unlock();
    void LockCanvas();
    void UnlockCanvas();

    void SetFont(const TFont *Font);
    void SetOptions(bool WordWrap, bool HTMLTags, bool RTLReading, bool WordBreak, bool Clipped, bool Wysiwyg,
                    int Rotation);
    void SetDimensions(long double ScaleX, long double ScaleY, long double PrintScale, const TRect &OriginalRect,
                       const TRect &ScaledRect);
    void SetGaps(long double ParagraphGap, long double CharSpacing, long double LineSpacing);
    void SetText(const TlvxWideStrings *Text, bool FirstParaBreak = false);
    void SetParaBreaks(bool FirstParaBreak, bool LastParaBreak);
    QString DeleteTags(const QString &Txt);

    void DrawText(TCanvas *C, TlvxHAlign HAlign, TlvxVAlign VAlign,
                  TlvxUnderlinesTextMode UnderlinesTextMode = ulmNone);

    long double CalcHeight();
    long double CalcWidth();
    long double LineHeight();
    long double TextHeight();
    long double UnusedSpace();
    int GetFontHeight(TCanvas *aCanvas);
    // How many of the wrapped lines the height holds.
    int LinesThatFit();
    QString GetOutBoundsText(bool &ParaBreak);
    QString GetInBoundsText() const { return FPlainText; }

    // A font like Font turned by Rotation degrees; the caller frees it.
    static TFont *CreateFontAtAngle(const TFont *Font, int Rotation);

    TCanvas *Canvas() const { return FCanvas.get(); }
    int DefPPI() const { return FDefPPI; }
    int ScrPPI() const { return FScrPPI; }
    // The wrapped lines; each line's paragraph mark is LineFlag.
    const TlvxWideStrings &Text() const { return *FText; }
    // 1 first line of a paragraph, 2 last, 3 both, 0 a middle line; a line
    // the wrap ended adds kLineBrokeAtBlank or kLineHyphenated.
    int LineFlag(int Index) const;
    // The wrap broke the line at a blank, which neither line keeps.
    static constexpr int kLineBrokeAtBlank = 4;
    // The wrap cut a word and ended the line with a hyphen of its own.
    static constexpr int kLineHyphenated = 8;
    QString WrappedText() const;
    TlvxHTMLTagsList &HTMLTags() { return Tags(); }

    bool UseDefaultCharset() const { return FUseDefaultCharset; }
    void SetUseDefaultCharset(bool Value) { FUseDefaultCharset = Value; }
    bool UseMonoFont() const { return FMonoFont; }
    void SetUseMonoFont(bool Value) { FMonoFont = Value; }
    bool UseOldLineHeight() const { return FUseOldLineHeight; }
    void SetUseOldLineHeight(bool Value) { FUseOldLineHeight = Value; }
    TVectorCanvas *VC() const { return FVC; }
    void SetVC(TVectorCanvas *Value) { FVC = Value; }

    int Rotation = 0;
    bool RTLReading = false;

private:
    // The tag lines, copied from a kept layout on first use.
    TlvxHTMLTagsList &Tags();
    // The tag lines for reading: a kept layout's own, uncopied, while the
    // tag setting is the one it was made with.
    const TlvxHTMLTagsList &ReadTags();
    bool AllowTags() const { return FKeptTags ? FKeptAllowTags : FTagLines.AllowTags(); }
    void WrapLine(const QString &Line, int Width, int CharSpacing, int FirstWidth);
    // Lays out a one-line text that needs no wrap the way WrapLine would,
    // without measuring more than once or making tag lines; false (nothing
    // changed) when it does not apply.
    bool SetPlainLine(const QString &Line, int CharSpacing, int FirstWidth);
    struct TNextFinder;
    struct TWordScan;
    int BreakWord(const QString &Line, int From, int OverflowAt, TWordScan &Scan) const;
    void AddLine(const QString &S, int Flag);
    void SetLineFlag(int Index, int Flag);
    void EnsureTempArray(int Size);
    int FontHeightFor(TCanvas *C, bool Printer, int Size) const;
    void ApplyTag(TCanvas *C, const TlvxHTMLTag &Tag, bool Printer, bool Rotated);
    // Shown false: the line is only recorded in VC, not drawn on C.
    void DrawLine(TCanvas *C, int Index, int Align, int Width, int X, int Y, double Sin, double Cos, bool Printer,
                  bool Shown);
    // A piece of a line drawn by one call: [Start, End), in the style of
    // the tag at TagAt (where its run between tags starts).
    // RightToLeft: the direction the run's text is laid out in, its own
    // bidirectional run's where the line was cut by them.
    struct TDrawnRun {
        int Start = 0, End = 0, TagAt = 0;
        bool RightToLeft = false;
    };
    // The line's runs between tags in the order they are drawn, left to
    // right on the page; the list is the drawer's own, reused.
    const std::vector<TDrawnRun> &DrawnRuns(const QString &Line, const TlvxHTMLTags *Tags);
    int LineCount() const;
    // The code page text goes through for a font of another character set
    // (0: drawn as wide text).
    int AnsiCodePage() const;

    std::unique_ptr<TCanvas> FCanvas;
    int FDefPPI = 600;
    int FScrPPI = 96;
    std::vector<qint64> FTempArray; // WrapLine's right edges
    std::vector<int> FAdvances; // WrapLine's measures, kept between calls
    std::vector<TlvxHTMLTagsList::Cut> FCuts; // WrapLine's line ends, kept likewise
    std::vector<int> FDevArray;
    std::vector<TDrawnRun> FDrawnRuns, FVisualRuns; // DrawLine's, kept between calls
    int FFontSize = 0;
    TlvxHTMLTagsList FTagLines;
    // A kept layout's tag lines stand for FTagLines until something reads
    // them: exports draw most memos without looking at the tags. The
    // drawer's own AllowTags setting goes with them.
    std::shared_ptr<const TlvxHTMLTagsList> FKeptTags;
    bool FKeptAllowTags = false;
    // A plain line laid out without its tag lines: Tags() makes them from
    // the line and the defaults in force then, when something reads them.
    bool FLazyTags = false;
    bool FLazyAllowTags = false;
    QString FLazyLine;
    TColor FLazyColor = 0;
    int FLazySize = 0;
    TFontStyles FLazyStyle;
    long double FCharSpacing = 0, FLineSpacing = 0;
    int FOptions = 0;
    TRect FOriginalRect;
    long double FParagraphGap = 0;
    QString FPlainText;
    long double FPrintScale = 1;
    TRect FScaledRect;
    long double FScaleX = 1, FScaleY = 1;
    std::unique_ptr<TlvxWideStrings> FText;
    bool FWordBreak = false, FWordWrap = true, FWysiwyg = true;
    bool FMonoFont = false;
    bool FUseDefaultCharset = false;
    TVectorCanvas *FVC = nullptr;
    bool FUseOldLineHeight = true;
    std::recursive_mutex FCanvasLock;
};

// The drawer of elements that belong to no report, made on first use and
// freed at exit.
TlvxDrawText *lvxGlobalDrawText();

// Forgets the layouts this thread kept for texts laid out again: the next
// layout of any text is made anew, as the same.
void lvxClearKeptLayouts();
