#include "report/model/lvxDrawText.h"
#include "report/model/lvxFormats.h"
#include "platform/core/CodePages.h"
#include "platform/core/TextHash.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxRecordedText.h"
#include "report/model/lvxUtils.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <QHashFunctions>
#include <utility>

namespace {

int Round(long double v) { return RoundPx(v); }

bool SameAttrs(const TlvxHTMLTag &a, const TlvxHTMLTag &b)
{
    return a.Style == b.Style && a.Color == b.Color && a.Size == b.Size && a.AddY == b.AddY
        && a.DontWRAP == b.DontWRAP;
}

// Case-insensitive comparison of s at i (0-based) with an upper-case word.
bool AtWord(QStringView s, int i, QLatin1StringView word)
{
    if (i < 0 || i + word.size() > s.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k)
        if (s[i + k].toUpper() != QLatin1Char(word[k]))
            return false;
    return true;
}

const QString &Vowels() { static const QString s = QStringLiteral("АЕЁИОУЫЭЮЯ"); return s; }
const QString &Consonants() { static const QString s = QStringLiteral("БВГДЖЗЙКЛМНПРСТФХЦЧШЩЬЪ"); return s; }
const QString &Signs() { static const QString s = QStringLiteral("ЬЪ"); return s; }
const QString &ShortI() { static const QString s = QStringLiteral("Й"); return s; }

// The letter classes of the syllable rule, read upper-cased one character
// at a time so that indices stay those of the text.
bool IsVowel(QChar c) { return Vowels().contains(c.toUpper()); }
bool IsConsonant(QChar c) { return Consonants().contains(c.toUpper()); }
bool IsSign(QChar c) { return Signs().contains(c.toUpper()); }
bool IsShortI(QChar c) { return ShortI().contains(c.toUpper()); }
bool IsWordDelimiter(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('-')
           || c == QLatin1Char(';');
}

} // namespace

// The first character at or after From (in order: the end of the text when
// none) that the test picks. The last answer is kept: a later question from
// within the span it crossed has the same answer, so a paragraph's lines,
// asking from further on each time, read the text once, however long its
// words.
struct TlvxDrawText::TNextFinder {
    const QString &Text;
    bool (*Test)(QChar);
    int From = -1, Found = -1;
    int operator()(int At)
    {
        if (At < From || At > Found) {
            From = At;
            Found = At;
            while (Found < Text.size() && !Test(Text[Found]))
                ++Found;
        }
        return Found;
    }
};

struct TlvxDrawText::TWordScan {
    TNextFinder Delimiter, Vowel;
    explicit TWordScan(const QString &Line) : Delimiter{Line, IsWordDelimiter}, Vowel{Line, IsVowel} {}
};

namespace {

std::recursive_mutex &DrawersLock()
{
    static std::recursive_mutex m;
    return m;
}

} // namespace

// ---- tagged text ----

void TlvxHTMLTag::Assign(const TlvxHTMLTag &Tag)
{
    Position = Tag.Position;
    Size = Tag.Size;
    AddY = Tag.AddY;
    Style = Tag.Style;
    Color = Tag.Color;
    Default = Tag.Default;
    Small = Tag.Small;
    SubType = Tag.SubType;
}

TlvxHTMLTagsList::TlvxHTMLTagsList() = default;
TlvxHTMLTagsList::~TlvxHTMLTagsList() = default;

void TlvxHTMLTagsList::Clear() { FItems.clear(); }

void TlvxHTMLTagsList::Assign(const TlvxHTMLTagsList &Source)
{
    if (&Source == this)
        return;
    FAllowTags = Source.FAllowTags;
    FAddY = Source.FAddY;
    FColor = Source.FColor;
    FDefColor = Source.FDefColor;
    FDefSize = Source.FDefSize;
    FDefStyle = Source.FDefStyle;
    FPosition = Source.FPosition;
    FSize = Source.FSize;
    FStyle = Source.FStyle;
    FDontWRAP = Source.FDontWRAP;
    FSubStyle = Source.FSubStyle;
    FItems.resize(Source.FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (!FItems[i])
            FItems[i] = std::make_unique<TlvxHTMLTags>();
        FItems[i]->m_items = Source.FItems[i]->m_items;
    }
}

void TlvxHTMLTagsList::Swap(TlvxHTMLTagsList &Other)
{
    std::swap(FAllowTags, Other.FAllowTags);
    std::swap(FAddY, Other.FAddY);
    std::swap(FColor, Other.FColor);
    std::swap(FDefColor, Other.FDefColor);
    std::swap(FDefSize, Other.FDefSize);
    std::swap(FDefStyle, Other.FDefStyle);
    std::swap(FItems, Other.FItems);
    std::swap(FPosition, Other.FPosition);
    std::swap(FSize, Other.FSize);
    std::swap(FStyle, Other.FStyle);
    std::swap(FDontWRAP, Other.FDontWRAP);
    std::swap(FSubStyle, Other.FSubStyle);
}

void TlvxHTMLTagsList::SetDefaults(TColor DefColor, int DefSize, TFontStyles DefStyle)
{
    FDefColor = FColor = DefColor;
    FDefSize = FSize = DefSize;
    FDefStyle = FStyle = DefStyle;
    FAddY = 0;
    FDontWRAP = false;
    FPosition = 1;
    FSubStyle = ssNormal;
    Clear();
}

void TlvxHTMLTagsList::NewLine()
{
    if (!FItems.empty())
        FItems.push_back(std::make_unique<TlvxHTMLTags>());
}

TlvxHTMLTag TlvxHTMLTagsList::StateTag() const
{
    TlvxHTMLTag t;
    t.Size = FSize;
    t.Style = FStyle;
    t.Color = FColor;
    t.AddY = FAddY;
    t.DontWRAP = FDontWRAP;
    t.SubType = FSubStyle;
    return t;
}

void TlvxHTMLTagsList::AddTag()
{
    if (FItems.empty())
        FItems.push_back(std::make_unique<TlvxHTMLTags>());
    std::vector<TlvxHTMLTag> &line = FItems.back()->m_items;
    TlvxHTMLTag t = StateTag();
    t.Position = FPosition;
    if (!FAllowTags)
        t.Default = true;
    else if (line.empty())
        t.Default = t.Style == FDefStyle && t.Color == FDefColor && t.Size == FDefSize;
    else
        t.Default = SameAttrs(t, line.back());
    t.Small = t.Size != FDefSize;
    line.push_back(t);
}

qsizetype TlvxHTMLTagsList::TNextChar::In(QStringView s, qsizetype Pos)
{
    // The last answer holds for any later place up to it; none found holds
    // for every later place.
    if (At == -2 || Pos < From || (At >= 0 && At < Pos))
        At = s.indexOf(Char, Pos);
    From = Pos;
    return At;
}

int TlvxHTMLTagsList::TryTag(QStringView s, int i, TNextChar &Equals, TNextChar &Close)
{
    int len = 0;
    const int subSize = Round(FDefSize / 1.5L);
    if (AtWord(s, i, QLatin1StringView("<B>"))) { FStyle.Include(fsBold); len = 3; }
    else if (AtWord(s, i, QLatin1StringView("<I>"))) { FStyle.Include(fsItalic); len = 3; }
    else if (AtWord(s, i, QLatin1StringView("<U>"))) { FStyle.Include(fsUnderline); len = 3; }
    else if (AtWord(s, i, QLatin1StringView("</B>"))) { FStyle.Exclude(fsBold); len = 4; }
    else if (AtWord(s, i, QLatin1StringView("</I>"))) { FStyle.Exclude(fsItalic); len = 4; }
    else if (AtWord(s, i, QLatin1StringView("</U>"))) { FStyle.Exclude(fsUnderline); len = 4; }
    else if (AtWord(s, i, QLatin1StringView("<STRIKE>"))) { FStyle.Include(fsStrikeOut); len = 8; }
    else if (AtWord(s, i, QLatin1StringView("</STRIKE>"))) { FStyle.Exclude(fsStrikeOut); len = 9; }
    else if (AtWord(s, i, QLatin1StringView("<NOWRAP>"))) { FDontWRAP = true; len = 8; }
    else if (AtWord(s, i, QLatin1StringView("</NOWRAP>"))) { FDontWRAP = false; len = 9; }
    else if (AtWord(s, i, QLatin1StringView("<SUB>"))) { FSize = subSize; FAddY = 1; FSubStyle = ssSubscript; len = 5; }
    else if (AtWord(s, i, QLatin1StringView("<SUP>"))) { FSize = subSize; FAddY = 0; FSubStyle = ssSuperscript; len = 5; }
    else if (AtWord(s, i, QLatin1StringView("</SUB>")) || AtWord(s, i, QLatin1StringView("</SUP>"))) {
        FSize = FDefSize;
        FAddY = 0;
        FSubStyle = ssNormal;
        len = 6;
    } else if (AtWord(s, i, QLatin1StringView("</FONT>"))) { FColor = FDefColor; len = 7; }
    else if (AtWord(s, i, QLatin1StringView("<FONT COLOR"))) {
        // A text of many unclosed colour tags must not be searched to its
        // end once for each of them.
        const qsizetype close = Close.In(s, i + 11);
        if (close < 0)
            return 0;
        const qsizetype eq = Equals.In(s, i + 11);
        if (eq < 0 || eq > close)
            return 0;
        qsizetype v = eq + 1;
        while (v < close && s[v] == QLatin1Char(' '))
            ++v;
        const QString value = s.mid(v, close - v).toString();
        TColor color = 0;
        bool ok = false;
        if (value.size() > 3 && value.startsWith(QLatin1String("\"#")) && value.endsWith(QLatin1Char('"'))) {
            const uint rgb = value.mid(2, value.size() - 3).toUInt(&ok, 16);
            if (ok)
                color = TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
        }
        if (!ok)
            ok = IdentToColor(QStringLiteral("cl") + value, color);
        if (!ok)
            return 0;
        FColor = color;
        len = int(close - i + 1);
    } else
        return 0;
    FPosition += len;
    return len;
}

void TlvxHTMLTagsList::ExpandHTMLTags(QString &s)
{
    const bool wasEmpty = s.isEmpty();
    // A text that is not empty always gets at least one tag: make its line
    // and room for one tag per character up front.
    if (!wasEmpty) {
        if (FItems.empty())
            FItems.push_back(std::make_unique<TlvxHTMLTags>());
        std::vector<TlvxHTMLTag> &line = FItems.back()->m_items;
        line.reserve(line.size() + size_t(s.size()));
    }
    if (!FAllowTags) {
        // Every character takes the state in force, as a run's continuation.
        if (wasEmpty)
            return;
        std::vector<TlvxHTMLTag> &line = FItems.back()->m_items;
        TlvxHTMLTag t = StateTag();
        t.Default = true;
        t.Small = FSize != FDefSize;
        const size_t first = line.size();
        line.resize(first + size_t(s.size()), t);
        for (size_t k = first; k < line.size(); ++k)
            line[k].Position = FPosition++;
        return;
    }
    // The text between tags is copied once, a run at a time, and only when
    // there is a tag: taking each tag out in place would move the rest of
    // the text for every tag.
    const QStringView in = s;
    QString out;
    qsizetype copied = 0;
    bool tagged = false;
    TNextChar equals{QLatin1Char('=')}, close{QLatin1Char('>')};
    int i = 0;
    while (i < in.size()) {
        if (in[i] == QLatin1Char('<'))
            if (const int len = TryTag(in, i, equals, close)) {
                if (!tagged)
                    out.reserve(in.size());
                tagged = true;
                out += in.sliced(copied, i - copied);
                i += len;
                copied = i;
                continue;
            }
        AddTag();
        ++i;
        ++FPosition;
    }
    if (tagged) {
        out += in.sliced(copied);
        s = out;
    }
    if (!wasEmpty && s.isEmpty()) {
        AddTag();
        s = QStringLiteral(" ");
    }
}

void TlvxHTMLTagsList::SplitLastLine(const std::vector<Cut> &Cuts)
{
    if (FItems.empty() || Cuts.empty())
        return;
    // The paragraph's tags are copied once into its lines: moving the rest
    // of a long paragraph at every line would cost the square of its length.
    std::vector<TlvxHTMLTag> para = std::move(FItems.back()->m_items);
    FItems.pop_back();
    // Room for its lines at once, still growing geometrically over the
    // paragraphs of a long text.
    const size_t lines = FItems.size() + Cuts.size() + 1;
    if (lines > FItems.capacity())
        FItems.reserve(std::max(lines, 2 * FItems.capacity()));
    const int n = int(para.size());
    int start = 0;
    for (const Cut &c : Cuts) {
        const int end = std::clamp(c.End, start, n);
        std::vector<TlvxHTMLTag> &line = FItems.emplace_back(std::make_unique<TlvxHTMLTags>())->m_items;
        line.assign(para.begin() + start, para.begin() + end);
        if (c.Hyphen && end > start) {
            TlvxHTMLTag h = para[size_t(end - 1)];
            h.Default = true;
            line.push_back(h);
        }
        start = std::max(c.Next, end);
        if (start >= n)
            return;
        // A run that started at a dropped blank starts the next line.
        for (int k = end; k < start; ++k)
            if (!para[size_t(k)].Default)
                para[size_t(start)].Default = false;
    }
    FItems.emplace_back(std::make_unique<TlvxHTMLTags>())->m_items.assign(para.begin() + start, para.end());
}

qint64 TlvxHTMLTagsList::MeasureRuns(std::vector<int> &Advances, const QString &Text, bool UseDefaultCharset,
                                     int CharSpacing, int LineIndex, TCanvas *Canvas, bool RightToLeft) const
{
    (void)UseDefaultCharset; // text is always measured as wide characters here
    const int n = int(Text.size());
    Advances.resize(size_t(n));
    const TlvxHTMLTags *tags = LineIndex >= 0 && LineIndex < Count() ? FItems[size_t(LineIndex)].get() : nullptr;
    const int tagCount = tags ? tags->Count() : 0;
    // A line's first tag sets the style even as a continuation: lines may
    // be measured out of order.
    if (tagCount > 0 && FAllowTags)
        Canvas->Font()->SetStyle(tags->Items(0).Style);
    // Per thread, not per list: a kept layout's list is read by every drawer
    // that takes it and is never changed.
    thread_local std::vector<int> ext;
    Canvas->CharAdvances(Text, ext, RightToLeft);
    // Summed wide: a long line of characters spaced a page apart passes
    // the range of an int at 600 dpi.
    qint64 total = 0;
    std::vector<int> run;
    for (int j = 0; j < n; ++j) {
        const TlvxHTMLTag *t = j < tagCount ? &tags->Items(j) : nullptr;
        if (j > 0 && t && !t->Default && FAllowTags && Canvas->Font()->Style() != t->Style) {
            Canvas->Font()->SetStyle(t->Style);
            // The run in this style, up to the next change: measuring the
            // whole rest of the line at every change cost the square of a
            // line of many short runs. The character after it goes along, so
            // that a surrogate pair split by a change is measured whole.
            int end = j + 1;
            while (end < n
                   && !(end < tagCount && !tags->Items(end).Default && tags->Items(end).Style != t->Style))
                ++end;
            Canvas->CharAdvances(Text.mid(j, std::min(n - j, end - j + 1)), run, RightToLeft);
            std::copy_n(run.begin(), std::min(run.size(), size_t(end - j)), ext.begin() + j);
        }
        int adv = ext[size_t(j)] + CharSpacing;
        if (t && t->Small)
            adv = Round(adv / 1.5L);
        total += adv;
        Advances[size_t(j)] = adv;
    }
    return total;
}

void SpreadIncrements(int *Array, int From, int To, int Step, int N)
{
    const int len = To - From + 1;
    if (N <= 0 || len <= 0)
        return;
    // More additions than entries: an even share first, so none is lost.
    if (N >= len) {
        for (int i = From; i <= To; ++i)
            Array[i] += Step * (N / len);
        N %= len;
        if (N == 0)
            return;
    }
    const int leftLen = std::max(1, (len + 1) / 2);
    if (N == 1) {
        Array[From + leftLen - 1] += Step;
        return;
    }
    SpreadIncrements(Array, From, From + leftLen - 1, Step, N / 2);
    SpreadIncrements(Array, From + leftLen, To, Step, N - N / 2);
}

bool IsPrinterCanvas(const TCanvas *C) { return C && C->PixelsPerInch() != 96; }

// ---- the drawer ----

int lvxLayoutFontDots(int Size, int PPI)
{
    return Round(lvxClampFontSize(Size) * (long double)PPI / 72);
}

long double lvxLayoutEm(int Size)
{
    return lvxLayoutFontDots(Size, 600) / 6.25L;
}

TlvxDrawText::TlvxDrawText() : FCanvas(std::make_unique<TCanvas>()), FText(std::make_unique<TlvxWideStrings>())
{
    FCanvas->Font()->SetPixelsPerInch(FDefPPI);
    FTempArray.resize(32768);
}

TlvxDrawText::~TlvxDrawText() = default;

void TlvxDrawText::Lock() { DrawersLock().lock(); }
void TlvxDrawText::Unlock() { DrawersLock().unlock(); }
void TlvxDrawText::LockCanvas() { FCanvasLock.lock(); }
void TlvxDrawText::UnlockCanvas() { FCanvasLock.unlock(); }

void TlvxDrawText::EnsureTempArray(int Size)
{
    if (int(FTempArray.size()) < Size)
        FTempArray.resize(size_t(Size));
}

void TlvxDrawText::SetFont(const TFont *Font)
{
    std::lock_guard g(FCanvasLock);
    // No letter is taller than a page: a height of -2e9 read from a file
    // would overflow every width summed from it.
    FFontSize = lvxClampFontSize(Font->Size());
    TFont *f = FCanvas->Font();
    if (f->Name() != Font->Name())
        f->SetName(Font->Name());
    const int h = -lvxLayoutFontDots(FFontSize, FDefPPI);
    if (f->Height() != h)
        f->SetHeight(h);
    if (f->Style() != Font->Style())
        f->SetStyle(Font->Style());
    if (f->Charset() != Font->Charset())
        f->SetCharset(Font->Charset());
    const TColor c = FMonoFont ? clBlack : Font->Color();
    if (f->Color() != c)
        f->SetColor(c);
}

void TlvxDrawText::SetOptions(bool WordWrap, bool HTMLTags, bool ARTLReading, bool WordBreak, bool Clipped,
                              bool Wysiwyg, int ARotation)
{
    FWordWrap = WordWrap;
    if (FKeptTags)
        FKeptAllowTags = HTMLTags;
    else
        FTagLines.SetAllowTags(HTMLTags);
    RTLReading = ARTLReading;
    FWordBreak = WordBreak;
    FWysiwyg = Wysiwyg;
    FOptions = (ARTLReading ? 128 : 0) + (Clipped ? 4 : 0);
    Rotation = ((ARotation % 360) + 360) % 360;
}

void TlvxDrawText::SetDimensions(long double ScaleX, long double ScaleY, long double PrintScale,
                                 const TRect &OriginalRect, const TRect &ScaledRect)
{
    FScaleX = ScaleX;
    FScaleY = ScaleY;
    FPrintScale = PrintScale;
    FOriginalRect = OriginalRect;
    FScaledRect = ScaledRect;
}

void TlvxDrawText::SetGaps(long double ParagraphGap, long double CharSpacing, long double LineSpacing)
{
    // Gaps read from a file are kept to a page before the summed widths and
    // heights (ints in 1/600 inch) are made from them.
    FParagraphGap = lvxClampToPage(ParagraphGap);
    FCharSpacing = lvxClampToPage(CharSpacing);
    FLineSpacing = lvxClampToPage(LineSpacing);
}

int TlvxDrawText::LineCount() const { return FText->Count(); }

int TlvxDrawText::AnsiCodePage() const
{
    const TFontCharset charset = FCanvas->Font()->Charset();
    if (charset == DEFAULT_CHARSET || FUseDefaultCharset)
        return 0;
    const int cp = CharsetToCodePage(charset);
    return cp != 0 && IsCodePageSupported(cp) ? cp : 0;
}

int TlvxDrawText::LineFlag(int Index) const
{
    return int(reinterpret_cast<std::intptr_t>(FText->GetObject(Index)));
}

void TlvxDrawText::SetLineFlag(int Index, int Flag)
{
    FText->PutObject(Index, reinterpret_cast<TObject *>(std::intptr_t(Flag)));
}

void TlvxDrawText::AddLine(const QString &S, int Flag)
{
    FText->AddObject(S, reinterpret_cast<TObject *>(std::intptr_t(Flag)));
}

QString TlvxDrawText::WrappedText() const
{
    qsizetype size = 0;
    for (int i = 0; i < FText->Count(); ++i)
        size += FText->Get(i).size() + 2;
    QString s;
    s.reserve(size);
    for (int i = 0; i < FText->Count(); ++i) {
        if (i > 0)
            s += QStringLiteral("\r\n");
        s += FText->Get(i);
    }
    return s;
}

namespace {

// A text as SetText laid it out, with everything the layout read. Most
// memos of a report repeat a text already laid out (a column over its rows,
// the same memo stretched by the engine, then drawn or exported): they take
// the lines from here instead of measuring them again.
struct TLaidTextInputs {
    std::vector<QString> Source;
    QString FontName;
    int FontHeight = 0, FontSize = 0, Orientation = 0;
    TFontStyles Style;
    TFontCharset Charset = 0;
    TFontPitch Pitch{};
    TColor Color = 0;
    int Width = 0, FirstWidth = 0, Spacing = 0, CodePage = 0;
    bool FirstParaBreak = false, WordWrap = false, WordBreak = false, Tags = false;
    size_t Hash = 0;

    // All but the source lines, which the caller compares in place.
    bool SameSettings(const TLaidTextInputs &o) const
    {
        return Hash == o.Hash && Width == o.Width && FirstWidth == o.FirstWidth && Spacing == o.Spacing
               && CodePage == o.CodePage && FirstParaBreak == o.FirstParaBreak && WordWrap == o.WordWrap
               && WordBreak == o.WordBreak && Tags == o.Tags && FontHeight == o.FontHeight
               && FontSize == o.FontSize && Orientation == o.Orientation && Style == o.Style
               && Charset == o.Charset && Pitch == o.Pitch && Color == o.Color && FontName == o.FontName;
    }
};

struct TLaidText : TLaidTextInputs {
    std::vector<QString> Lines;
    std::vector<int> Flags;
    QString PlainText;
    // Shared with the drawers that took this layout; never changed.
    std::shared_ptr<const TlvxHTMLTagsList> HTMLTags;
    quint64 LastUse = 0;
    bool Long = false; // over kLayoutCacheMaxChars: at most one such entry
};

// Few entries and short texts only: the cache must stay small whatever the
// report's size.
constexpr size_t kLayoutCacheEntries = 32;
constexpr qsizetype kLayoutCacheMaxChars = 4096;
// Besides them one long text (a whole document in one memo), which the
// engine's stretch, the drawing and each export would otherwise wrap again:
// the costliest layout to repeat, kept alone so its size stays bounded.
constexpr qsizetype kLayoutCacheMaxLongChars = qsizetype(1) << 21;

struct TLayoutCache {
    std::vector<std::unique_ptr<TLaidText>> Entries;
    quint64 Clock = 0;
};

// One per thread: a report built on one thread and previewed on another
// share no state, and no lock is taken.
TLayoutCache &LayoutCache()
{
    thread_local TLayoutCache cache;
    return cache;
}

} // namespace

void lvxClearKeptLayouts()
{
    LayoutCache().Entries.clear();
}

const TlvxHTMLTagsList &TlvxDrawText::ReadTags()
{
    if (FKeptTags && FKeptTags->AllowTags() == FKeptAllowTags)
        return *FKeptTags;
    return Tags();
}

TlvxHTMLTagsList &TlvxDrawText::Tags()
{
    if (FKeptTags) {
        FTagLines.Assign(*FKeptTags);
        FTagLines.SetAllowTags(FKeptAllowTags);
        FKeptTags.reset();
    } else if (FLazyTags) {
        FLazyTags = false;
        // As SetText and WrapLine make them, with the tag setting of the
        // layout; a setting changed since stays in force.
        const bool allowNow = FTagLines.AllowTags();
        FTagLines.SetAllowTags(FLazyAllowTags);
        FTagLines.SetDefaults(FLazyColor, FLazySize, FLazyStyle);
        FTagLines.NewLine();
        QString s = FLazyLine;
        FTagLines.ExpandHTMLTags(s);
        FTagLines.SetPosition(FTagLines.Position() + 2);
        FTagLines.SetAllowTags(allowNow);
    }
    return FTagLines;
}

bool TlvxDrawText::SetPlainLine(const QString &Line, int CharSpacing, int FirstWidth)
{
    // A longer text seldom fits one line, and measuring it before the
    // cache would cost more than the cache's look-up.
    constexpr qsizetype kMaxChars = 64;
    const bool allowTags = AllowTags();
    if (Line.size() > kMaxChars || (allowTags && Line.contains(QLatin1Char('<'))) || AnsiCodePage() != 0)
        return false;
    static const QString blank = QStringLiteral(" ");
    const QString &s = Line.isEmpty() ? blank : Line;
    TFont *f = FCanvas->Font();
    if (s.size() > 1 && FWordWrap) {
        // What MeasureRuns sums for a line whose characters all have the
        // default attributes; WrapLine keeps a line narrower than this whole.
        std::vector<int> &adv = FAdvances;
        FCanvas->CharAdvances(s, adv, RTLReading);
        int total = 0;
        for (qsizetype j = 0; j < s.size(); ++j)
            total += adv[size_t(j)] + CharSpacing;
        if (total >= FirstWidth)
            return false;
    }
    FKeptTags.reset();
    FTagLines.SetAllowTags(allowTags);
    FLazyTags = true;
    FLazyAllowTags = allowTags;
    FLazyLine = s;
    FLazyColor = f->Color();
    FLazySize = FFontSize;
    FLazyStyle = f->Style();
    FPlainText.resize(0);
    FPlainText += s;
    FPlainText += QLatin1String("\r\n");
    AddLine(s, 3);
    return true;
}

void TlvxDrawText::SetText(const TlvxWideStrings *Text, bool FirstParaBreak)
{
    std::lock_guard g(FCanvasLock);
    FText->Clear();
    FLazyTags = false;
    // The tag lines are not cleared up front: a kept layout lends its own,
    // and a new one starts from the defaults, which clear them.
    if (!Text || Text->Count() == 0) {
        FPlainText.clear();
        Tags().Clear();
        return;
    }
    TFont *f = FCanvas->Font();
    int w = FOriginalRect.Right - FOriginalRect.Left;
    if ((Rotation >= 90 && Rotation <= 179) || (Rotation >= 270 && Rotation <= 359))
        w = FOriginalRect.Bottom - FOriginalRect.Top;
    const int width = Round(6.25L * w);
    const int spacing = Round(6.25L * FCharSpacing);

    const int count = Text->Count();
    // Most memos hold one short line, new on every row: neither the cache
    // nor the wrap can help it.
    if (count == 1
        && SetPlainLine(Text->Get(0), spacing, FirstParaBreak ? width : Round(6.25L * (w - FParagraphGap))))
        return;
    FPlainText.clear();
    TLaidTextInputs key;
    qsizetype chars = 0;
    for (int i = 0; i < count && chars <= kLayoutCacheMaxLongChars; ++i)
        chars += Text->Get(i).size();
    const bool cacheable = chars <= kLayoutCacheMaxLongChars;
    const bool longText = chars > kLayoutCacheMaxChars;
    TLayoutCache &cache = LayoutCache();
    if (cacheable) {
        key.FontName = f->Name();
        key.FontHeight = f->Height();
        key.FontSize = FFontSize;
        key.Orientation = f->Orientation();
        key.Style = f->Style();
        key.Charset = f->Charset();
        key.Pitch = f->Pitch();
        key.Color = f->Color();
        key.Width = width;
        key.FirstWidth = Round(6.25L * (w - FParagraphGap));
        key.Spacing = spacing;
        key.CodePage = AnsiCodePage();
        key.FirstParaBreak = FirstParaBreak;
        key.WordWrap = FWordWrap;
        key.WordBreak = FWordBreak;
        key.Tags = AllowTags();
        size_t h = TextHash(qHashMulti(0, key.Width, key.FirstWidth, key.FontHeight), key.FontName);
        for (int i = 0; i < count; ++i)
            h = TextHash(h, Text->Get(i));
        key.Hash = h;
        for (const std::unique_ptr<TLaidText> &e : cache.Entries) {
            if (!e->SameSettings(key) || e->Source.size() != size_t(count))
                continue;
            bool same = true;
            for (int i = 0; same && i < count; ++i)
                same = e->Source[size_t(i)] == Text->Get(i);
            if (!same)
                continue;
            e->LastUse = ++cache.Clock;
            for (size_t k = 0; k < e->Lines.size(); ++k)
                AddLine(e->Lines[k], e->Flags[k]);
            FPlainText = e->PlainText;
            FKeptTags = e->HTMLTags;
            FKeptAllowTags = key.Tags;
            return;
        }
    }

    // SetDefaults keeps the AllowTags setting and resets the rest.
    const bool allowTags = AllowTags();
    FKeptTags.reset();
    FTagLines.SetAllowTags(allowTags);
    FTagLines.SetDefaults(f->Color(), FFontSize, f->Style());
    const TFontStyles saved = f->Style();
    for (int i = 0; i < count; ++i) {
        QString line = Text->Get(i);
        if (line.isEmpty())
            line = QStringLiteral(" ");
        FPlainText += line;
        FPlainText += QLatin1String("\r\n");
        const int first = (i == 0 && FirstParaBreak) ? width : Round(6.25L * (w - FParagraphGap));
        const int before = LineCount();
        WrapLine(line, width, spacing, first);
        const int after = LineCount();
        for (int k = before; k < after; ++k)
            SetLineFlag(k, (LineFlag(k) & (kLineBrokeAtBlank | kLineHyphenated)) | (k == before ? 1 : 0)
                               | (k == after - 1 ? 2 : 0));
    }
    f->SetStyle(saved);

    if (!cacheable)
        return;
    // A long text takes the place of the long one kept, so that one at most is.
    auto reused = longText ? std::find_if(cache.Entries.begin(), cache.Entries.end(),
                                          [](const auto &e) { return e->Long; })
                           : cache.Entries.end();
    if (reused == cache.Entries.end() && cache.Entries.size() >= kLayoutCacheEntries)
        reused = std::min_element(cache.Entries.begin(), cache.Entries.end(),
                                  [](const auto &a, const auto &b) { return a->LastUse < b->LastUse; });
    std::unique_ptr<TLaidText> entry;
    if (reused != cache.Entries.end()) {
        entry = std::move(*reused);
        cache.Entries.erase(reused);
    } else {
        entry = std::make_unique<TLaidText>();
    }
    entry->Lines.clear();
    entry->Flags.clear();
    for (int k = 0; k < LineCount(); ++k) {
        entry->Lines.push_back(FText->Get(k));
        entry->Flags.push_back(LineFlag(k));
    }
    entry->PlainText = FPlainText;
    // The lines just made move into the entry and are lent back: nothing
    // is copied unless the drawer reads them.
    auto tags = std::make_shared<TlvxHTMLTagsList>();
    tags->Swap(FTagLines);
    FKeptAllowTags = tags->AllowTags();
    FKeptTags = tags;
    entry->HTMLTags = std::move(tags);
    static_cast<TLaidTextInputs &>(*entry) = std::move(key);
    entry->Source.clear();
    entry->Source.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        entry->Source.push_back(Text->Get(i));
    entry->Long = longText;
    entry->LastUse = ++cache.Clock;
    cache.Entries.push_back(std::move(entry));
}

void TlvxDrawText::WrapLine(const QString &ALine, int Width, int CharSpacing, int FirstWidth)
{
    Tags().NewLine();
    QString s = ALine;
    Tags().ExpandHTMLTags(s);
    Tags().SetPosition(Tags().Position() + 2);
    // A font of another character set shows the text as its code page
    // holds it ("?" for what the page lacks); the lines keep that text.
    if (const int cp = AnsiCodePage()) {
        const QString shown = CodePageToUnicode(UnicodeToCodePage(s, cp), cp);
        if (shown.size() == s.size())
            s = shown;
    }
    const int n = int(s.size());
    const int lineIndex = Tags().Count() - 1;
    if (n <= 1 || !FWordWrap) {
        if (Tags().Count() > 0 && Tags().Items(lineIndex).Count() > 0
            && !Tags().Items(lineIndex).Items(0).Default && AllowTags())
            FCanvas->Font()->SetStyle(Tags().Items(lineIndex).Items(0).Style);
        AddLine(s, 0);
        return;
    }
    EnsureTempArray(n);
    std::vector<qint64> &edge = FTempArray;
    std::vector<int> &adv = FAdvances;
    const qint64 total =
        Tags().MeasureRuns(adv, s, FUseDefaultCharset, CharSpacing, lineIndex, FCanvas.get(), RTLReading);
    if (total < FirstWidth) {
        AddLine(s, 0);
        return;
    }
    // The right edge of each character.
    qint64 sum = 0;
    for (int j = 0; j < n; ++j)
        edge[size_t(j)] = sum += adv[size_t(j)];
    const bool tagsOn = AllowTags();
    // The paragraph's tags, one per character of s; the lines take theirs
    // once every cut is known.
    const TlvxHTMLTags &para = Tags().Items(lineIndex);
    std::vector<TlvxHTMLTagsList::Cut> &cuts = FCuts;
    cuts.clear();
    TWordScan scan(s);
    int lineStart = 0, lastSpace = 0, limit = FirstWidth;
    qint64 startEdge = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] == QLatin1Char(' ') && !(tagsOn && i < para.Count() && para.Items(i).DontWRAP))
            lastSpace = i;
        if (edge[size_t(i)] - startEdge <= limit)
            continue;
        QString out;
        int next = 0;
        bool hyphen = false, skip = false;
        int prefix = 0;
        if (lastSpace > lineStart) {
            if (FWordBreak)
                prefix = BreakWord(s, lastSpace + 1, i, scan);
            if (prefix > 0) {
                out = s.mid(lineStart, lastSpace + 1 + prefix - lineStart) + QLatin1Char('-');
                next = lastSpace + 1 + prefix;
                hyphen = true;
            } else {
                out = s.mid(lineStart, lastSpace - lineStart);
                next = lastSpace + 1;
                skip = true;
            }
        } else if (i == lineStart) {
            out = s.mid(i, 1);
            next = i + 1;
        } else {
            if (FWordBreak)
                prefix = BreakWord(s, lineStart, i, scan);
            if (prefix > 0) {
                out = s.mid(lineStart, prefix) + QLatin1Char('-');
                next = lineStart + prefix;
                hyphen = true;
            } else {
                out = s.mid(lineStart, i - lineStart);
                next = i;
            }
        }
        AddLine(out, skip ? kLineBrokeAtBlank : hyphen ? kLineHyphenated : 0);
        cuts.push_back({next - (skip ? 1 : 0), next, hyphen});
        startEdge = next > 0 ? edge[size_t(next - 1)] : 0;
        limit = Width;
        lineStart = next;
        lastSpace = lineStart;
        i = next - 1;
    }
    Tags().SplitLastLine(cuts);
    if (lineStart < n)
        AddLine(s.mid(lineStart), 0);
}

// The syllable rule on the word from From to the first delimiter at or
// after OverflowAt: the largest allowed break below the letters that fit (a
// break after letter k), 0 for none. Only the letters that fit and the few
// after them are read, so a long word costs its lines, not its length.
int TlvxDrawText::BreakWord(const QString &Line, int From, int OverflowAt, TWordScan &Scan) const
{
    const int end = Scan.Delimiter(OverflowAt);
    const int n = end - From;
    if (n <= 3)
        return 0;
    auto at = [&](int k) { return Line[From + k]; };
    auto isV = [&](int k) { return k < n && IsVowel(at(k)); };
    auto isC = [&](int k) { return k < n && IsConsonant(at(k)); };
    auto isS = [&](int k) { return k < n && IsSign(at(k)); };
    // Both parts hold two letters or more, and the first part fits.
    const int last = std::min(OverflowAt - From - 1, n - 2);
    if (last < 2)
        return 0;
    int firstVowel = 0;
    while (firstVowel < last && !isV(firstVowel))
        ++firstVowel;
    // Whether the word holds a vowel from letter k on, from the end down.
    bool vowelAfter = Scan.Vowel(From + last) < end;
    for (int k = last; k >= 2; --k) {
        vowelAfter = vowelAfter || isV(k);
        if (firstVowel >= k || !vowelAfter)
            continue;
        const int c = k - 1; // the letter before the break
        bool allowed = false;
        if (isC(c))
            allowed = !(isV(k) || isS(k));
        else if (isV(c)) {
            allowed = !IsShortI(at(k));
            if (allowed && isC(k) && k + 1 < n && at(k).toUpper() == at(k + 1).toUpper() && isV(k + 2))
                allowed = false;
        }
        if (allowed)
            return k;
    }
    return 0;
}

void TlvxDrawText::SetParaBreaks(bool FirstParaBreak, bool LastParaBreak)
{
    const int n = LineCount();
    if (n == 0)
        return;
    if (FirstParaBreak)
        SetLineFlag(0, LineFlag(0) & ~1);
    if (LastParaBreak)
        SetLineFlag(n - 1, LineFlag(n - 1) & ~2);
}

QString TlvxDrawText::DeleteTags(const QString &Txt)
{
    TlvxHTMLTagsList tags;
    tags.SetAllowTags(AllowTags());
    QString s = Txt;
    tags.ExpandHTMLTags(s);
    return s;
}

int TlvxDrawText::GetFontHeight(TCanvas *aCanvas)
{
    if (FUseOldLineHeight)
        return -aCanvas->Font()->Height();
    const int h = aCanvas->TextMetrics().tmHeight;
    return h > 0 ? h : -aCanvas->Font()->Height();
}

long double TlvxDrawText::LineHeight()
{
    std::lock_guard g(FCanvasLock);
    return GetFontHeight(FCanvas.get()) / 6.25L + FLineSpacing;
}

long double TlvxDrawText::TextHeight() { return -FCanvas->Font()->Height() / 6.25L; }

long double TlvxDrawText::CalcHeight()
{
    std::lock_guard g(FCanvasLock);
    const int n = LineCount();
    if (n == 0)
        return 0;
    const int mh = GetFontHeight(FCanvas.get());
    long double h = (mh / 6.25L + FLineSpacing) * n;
    if (FLineSpacing < 0)
        h -= FLineSpacing;
    if (FFontSize > 12) {
        const int tm = FCanvas->TextMetrics().tmHeight;
        if (tm - mh > 0)
            h += (tm - mh) / 6.25L;
    }
    return h;
}

long double TlvxDrawText::CalcWidth()
{
    std::lock_guard g(FCanvasLock);
    const TFontStyles saved = FCanvas->Font()->Style();
    FCanvas->Font()->SetStyle(ReadTags().DefStyle());
    long double widest = 0;
    std::vector<int> adv;
    for (int i = 0; i < LineCount(); ++i) {
        const QString line = FText->Get(i);
        long double w = ReadTags().MeasureRuns(adv, line, FUseDefaultCharset, 0, i, FCanvas.get(), RTLReading)
            + Round(6.25L * line.size() * FCharSpacing);
        if (LineFlag(i) & 1)
            w += Round(6.25L * FParagraphGap);
        widest = std::max(widest, w);
    }
    FCanvas->Font()->SetStyle(saved);
    return widest / 6.25L;
}

long double TlvxDrawText::UnusedSpace()
{
    const long double lh = LineHeight();
    const long double h = FOriginalRect.Bottom - FOriginalRect.Top + 1;
    const int n = lh > 0 ? int(std::trunc(h / lh)) : 0;
    if (n <= 0)
        return 0;
    const long double r = h - lh * n;
    return r == 0 ? 0.0001L : r;
}

int TlvxDrawText::LinesThatFit()
{
    const long double lh = LineHeight();
    const long double h = FOriginalRect.Bottom - FOriginalRect.Top + 1;
    const long double n = lh > 0 ? std::trunc(h / lh) : 0;
    return n <= 0 ? 0 : n >= INT_MAX ? INT_MAX : int(n);
}

QString TlvxDrawText::GetOutBoundsText(bool &ParaBreak)
{
    std::lock_guard g(FCanvasLock);
    ParaBreak = false;
    const int n = std::min(LinesThatFit(), LineCount());
    if (n >= LineCount())
        return QString();
    const TlvxHTMLTagsList &tags = ReadTags();
    const TlvxHTMLTag *cut = n < tags.Count() && tags.Items(n).Count() > 0 ? &tags.Items(n).Items(0)
                                                                                      : nullptr;
    const int pos = cut ? cut->Position : 1;
    TlvxHTMLTag state;
    if (cut)
        state = *cut;
    const bool lastHyphen = n > 0 && FText->Get(n - 1).endsWith(QLatin1Char('-'));
    ParaBreak = n > 0 && !(LineFlag(n - 1) & 2);
    while (LineCount() > n)
        FText->Delete(LineCount() - 1);
    QString result = FPlainText.mid(pos - 1);
    FPlainText.truncate(std::max(0, pos - 1));
    if (ParaBreak && result.startsWith(QLatin1Char(' ')))
        result.remove(0, 1);
    if (FWordBreak && lastHyphen)
        FPlainText += QLatin1Char('-');
    if (AllowTags() && cut) {
        QString prefix;
        if (state.Color != tags.DefColor()) {
            const TColor c = state.Color;
            prefix += QStringLiteral("<font color=\"#")
                + QStringLiteral("%1").arg(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF), 6, 16, QLatin1Char('0')).toUpper()
                + QStringLiteral("\">");
        }
        if (state.SubType == ssSuperscript)
            prefix += QStringLiteral("<sup>");
        else if (state.SubType == ssSubscript)
            prefix += QStringLiteral("<sub>");
        if (state.Style.Contains(fsUnderline))
            prefix += QStringLiteral("<u>");
        if (state.Style.Contains(fsItalic))
            prefix += QStringLiteral("<i>");
        if (state.Style.Contains(fsBold))
            prefix += QStringLiteral("<b>");
        result = prefix + result;
    }
    return result;
}

TFont *TlvxDrawText::CreateFontAtAngle(const TFont *Font, int ARotation)
{
    auto *f = new TFont();
    f->Assign(const_cast<TFont *>(Font));
    f->SetOrientation(ARotation * 10);
    return f;
}

int TlvxDrawText::FontHeightFor(TCanvas *C, bool Printer, int Size) const
{
    if (Printer)
        return -Round(C->PixelsPerInch() * Size * FPrintScale / 72);
    return -Round(Size * FScaleY * 96 / 72);
}

void TlvxDrawText::ApplyTag(TCanvas *C, const TlvxHTMLTag &Tag, bool Printer, bool Rotated)
{
    TFont *f = C->Font();
    f->SetStyle(Tag.Style);
    f->SetColor(FMonoFont ? clBlack : Tag.Color);
    f->SetHeight(FontHeightFor(C, Printer, Tag.Size));
    if (Rotated)
        f->SetOrientation(Rotation * 10);
}

void TlvxDrawText::DrawText(TCanvas *C, TlvxHAlign HAlign, TlvxVAlign VAlign, TlvxUnderlinesTextMode Mode)
{
    const int n = LineCount();
    if ((n == 0 || ReadTags().Count() == 0) && Mode == ulmNone)
        return;
    std::lock_guard g(FCanvasLock);
    const bool printer = IsPrinterCanvas(C);
    TFont *mf = FCanvas->Font();
    TFont *cf = C->Font();
    cf->Assign(mf);
    cf->SetPixelsPerInch(C->PixelsPerInch());
    cf->SetHeight(FontHeightFor(C, printer, FFontSize));
    if (FMonoFont)
        cf->SetColor(clBlack);
    const bool rotated = Rotation != 0;
    const TlvxHTMLTagsList &tags = ReadTags();
    if (n > 0 && tags.Count() > 0 && tags.Items(0).Count() > 0 && !tags.Items(0).Items(0).Default)
        ApplyTag(C, tags.Items(0).Items(0), printer, false);
    if (rotated)
        cf->SetOrientation(Rotation * 10);

    const int lineH = GetFontHeight(C);
    const int measureH = GetFontHeight(FCanvas.get());
    int blockH;
    if (printer) {
        const long double u = FDefPPI / (long double)C->PixelsPerInch() / FPrintScale;
        blockH = Round((FLineSpacing * FScaleY * u * n + (long double)measureH * n) / u);
    } else {
        const long double u = FDefPPI / 96.0L;
        blockH = Round((FLineSpacing * u * n + (long double)measureH * n) / u * FScaleY);
    }
    const int gap = Round(FLineSpacing * FScaleY);
    const int excess = FWysiwyg ? blockH - n * (gap + lineH) : 0;

    // Start point, line width and free height by the angle.
    const TRect &r = FScaledRect;
    double sn = 0, cs = 1;
    switch (Rotation) {
    case 0: break;
    case 90: sn = 1; cs = 0; break;
    case 180: sn = 0; cs = -1; break;
    case 270: sn = -1; cs = 0; break;
    default:
        sn = std::sin(Rotation * M_PI / 180);
        cs = std::cos(Rotation * M_PI / 180);
    }
    const double as = std::fabs(sn), ac = std::fabs(cs);
    int H = blockH;
    int X = 0, Y = 0, L = 0, A = 0;
    switch (Rotation) {
    case 0: X = r.Left; Y = r.Top; L = r.Right - r.Left; A = r.Bottom - r.Top; break;
    case 90: X = r.Left; Y = r.Bottom; L = r.Bottom - r.Top; A = r.Right - r.Left; break;
    case 180: X = r.Right; Y = r.Bottom; L = r.Right - r.Left; A = r.Bottom - r.Top; break;
    case 270: X = r.Right; Y = r.Top; L = r.Bottom - r.Top; A = r.Right - r.Left; break;
    default:
        L = ac > 0 ? Round((r.Right - r.Left - as * H) / ac) : 0;
        if (Rotation < 90) {
            X = r.Left; Y = r.Top + Round(as * L); A = H + r.Bottom - Y - Round(ac * H);
        } else if (Rotation < 180) {
            Y = r.Bottom; X = r.Left + Round(ac * L); A = H + r.Bottom - r.Top - Round(ac * H + as * L);
        } else if (Rotation < 270) {
            X = r.Right; Y = r.Bottom - Round(as * L); A = H + Y - r.Top - Round(ac * H);
        } else {
            Y = r.Top; X = r.Left + Round(as * H); A = H + r.Bottom - r.Top - Round(as * L + ac * H);
        }
    }
    if (FLineSpacing < 0 && VAlign != vaTop)
        H += std::abs(Round(2 * FLineSpacing));
    if (VAlign != vaTop) {
        const long double d = VAlign == vaBottom ? (long double)(A - H) : (A - H) / 2.0L;
        if (Rotation % 90 == 0) {
            X += Round(d * sn);
            Y += Round(d * cs);
        } else if (Rotation > 90 && Rotation < 270)
            Y -= Round(d);
        else
            Y += Round(d);
    }

    // Advances from one line to the next, the excess spread over the gaps.
    std::vector<int> advances(size_t(std::max(0, n - 1)), gap + lineH);
    if (n > 1 && excess != 0) {
        const int step = excess > 0 ? 1 : -1;
        const int count = n - 1;
        if (std::abs(excess) < n)
            SpreadIncrements(advances.data(), 0, count - 1, step, std::abs(excess));
        else {
            const int share = excess / count;
            for (int &a : advances)
                a += share;
            const int rem = excess - share * count;
            SpreadIncrements(advances.data(), 0, count - 1, rem > 0 ? 1 : -1, std::abs(rem));
        }
    }
    C->SetBkMode(TRANSPARENT);

    // At least a pixel apart, and no more rules than a page's height holds:
    // a memo 1e95 high is a rectangle of 2^29 pixels here.
    const int pitch = std::max(1, Round(FScaleY) + lineH);
    const long double pageRules = lvxPageLimit * std::max<long double>(1, FScaleY) / pitch;
    const int maxRules = int(std::min<long double>(pageRules, INT_MAX)) + 1;
    // A ruled line across the text's width, v units down the text's vertical
    // from the point (x, y).
    auto rule = [&](int x, int y, int v) {
        const int x0 = x + Round(v * sn), y0 = y + Round(v * cs);
        C->MoveTo(x0, y0);
        C->LineTo(x0 + Round(L * cs), y0 - Round(L * sn));
    };
    auto inside = [&](int x, int y, int v) {
        const int x0 = x + Round(v * sn), y0 = y + Round(v * cs);
        return x0 >= r.Left && x0 <= r.Right && y0 > r.Top && y0 < r.Bottom;
    };
    // The rules from v on, step by step, while they stay in the text's box.
    auto rules = [&](int v, int step) {
        for (int k = 0; k < maxRules && inside(X, Y, v); ++k, v += step)
            rule(X, Y, v);
    };
    if (Mode == ulmUnderlinesAll && n == 0) {
        rules(pitch, pitch);
        if (rotated)
            cf->SetOrientation(0);
        return;
    }
    if (Mode == ulmUnderlinesAll && VAlign != vaTop)
        rules(0, -pitch);

    // A line wholly above or below the clipping rectangle, or the part of
    // the canvas that shows, draws nothing: a long text is not drawn line
    // by line where it cannot be seen. Such a line is still recorded for an
    // export that reads the recording.
    const bool clipped = FOptions & 4;
    TRect area;
    const bool bounded = C->VisibleArea(area);
    const long double reach = 2.0L * (std::abs(FontHeightFor(C, printer, FFontSize)) + std::abs(lineH)) + 2;
    auto beside = [&](const TRect &box, int x, int y) {
        // The box's corners along the text's vertical from the line's start.
        long double lo = 0, hi = 0;
        const int xs[] = {box.Left, box.Right}, ys[] = {box.Top, box.Bottom};
        for (int k = 0; k < 4; ++k) {
            const long double b = (long double)(xs[k / 2] - x) * sn + (long double)(ys[k % 2] - y) * cs;
            lo = k == 0 ? b : std::min(lo, b);
            hi = k == 0 ? b : std::max(hi, b);
        }
        return hi < -reach || lo > reach;
    };

    FCanvas->Font()->SetStyle(ReadTags().DefStyle());
    for (int i = 0; i < n; ++i) {
        const int flag = LineFlag(i);
        const int indent = (flag & 1) && (HAlign == haLeft || HAlign == haBlock) ? Round(FParagraphGap * FScaleX) : 0;
        int align = HAlign == haLeft ? 0 : HAlign == haRight ? 1 : HAlign == haCenter ? 2 : 3;
        if (align == 3 && (flag & 2))
            align = RTLReading ? 1 : 0;
        const bool shown = !(clipped && beside(r, X, Y)) && !(bounded && beside(area, X, Y));
        if (shown || FVC)
            DrawLine(C, i, align, L - indent, X + Round(indent * cs), Y - Round(indent * sn), sn, cs, printer, shown);
        if (Mode != ulmNone) {
            const bool blank = Mode == ulmUnderlinesText && FText->Get(i).trimmed().isEmpty();
            if (!blank && inside(X, Y, pitch))
                rule(X, Y, pitch);
            if (Mode == ulmUnderlinesAll && i == n - 1 && VAlign != vaBottom)
                rules(2 * pitch, pitch);
        }
        if (i < n - 1) {
            Y += Round(advances[size_t(i)] * cs);
            X += Round(advances[size_t(i)] * sn);
        }
    }
    if (rotated)
        cf->SetOrientation(0);
}

namespace {

// Each character starts where the layout puts it, scaled to the target and
// rounded on its own: the rounding never piles up, so no word gets a gap
// that the layout does not have (spreading the whole difference in steps
// of a device pixel put them inside words at small sizes).
void PlaceAtLayoutPositions(std::vector<int> &Dev, const std::vector<int> &Adv600, int N, long double Scale)
{
    long double edge600 = 0;
    int edge = 0;
    for (int j = 0; j < N; ++j) {
        edge600 += Adv600[size_t(j)];
        const int next = Round(edge600 * Scale);
        Dev[size_t(j)] = next - edge;
        edge = next;
    }
}

// The difference spread over the characters by halving, one device pixel
// at a time (what a line without layout advances falls back on).
void SpreadDifference(std::vector<int> &Dev, int N, int Diff)
{
    const int step = Diff > 0 ? 1 : -1;
    if (std::abs(Diff) < N) {
        SpreadIncrements(Dev.data(), 0, N - 1, step, std::abs(Diff));
        return;
    }
    const int share = Diff / N;
    for (int j = 0; j < N; ++j)
        Dev[size_t(j)] += share;
    const int rem = Diff - share * N;
    SpreadIncrements(Dev.data(), 0, N - 1, rem > 0 ? 1 : -1, std::abs(rem));
}

} // namespace

void TlvxDrawText::DrawLine(TCanvas *C, int Index, int Align, int Width, int X, int Y, double Sin, double Cos,
                            bool Printer, bool Shown)
{
    const QString line = FText->Get(Index);
    const int n = int(line.size());
    if (n == 0)
        return;
    const int sp600 = Round(FCharSpacing * 6.25L);
    const int spDev = Round(FCharSpacing * FScaleX);
    std::vector<int> adv600;
    const qint64 w600 =
        ReadTags().MeasureRuns(adv600, line, FUseDefaultCharset, sp600, Index, FCanvas.get(), RTLReading) - sp600;
    // Measuring on the target changes its font style: keep the line's start.
    const TFontStyles startStyle = C->Font()->Style();
    const int startHeight = C->Font()->Height();
    C->Font()->SetHeight(FontHeightFor(C, Printer, FFontSize));
    std::vector<int> &dev = FDevArray;
    // Device widths are kept to what a device holds.
    const int wDev = int(std::clamp<qint64>(
        ReadTags().MeasureRuns(dev, line, FUseDefaultCharset, spDev, Index, C, RTLReading) - spDev, -PixelLimit,
        PixelLimit));
    C->Font()->SetStyle(startStyle);
    C->Font()->SetHeight(startHeight);

    int target;
    if (!FWysiwyg)
        target = wDev;
    else if (Printer) {
        const int ppx = C->PixelsPerInch() ? C->PixelsPerInch() : 96;
        target = Round((long double)w600 * FPrintScale / ((long double)FDefPPI / ppx));
    } else
        target = Round((long double)w600 / 6.25L * FScaleX);
    int diff = target - wDev;
    const int freeSpace = Width - target;
    bool justified = false;
    const bool rotated = Rotation != 0;
    if (Align == 1) {
        X += Round((freeSpace + 1) * Cos);
        Y -= Round((freeSpace + 1) * Sin);
        const TFontStyles st = C->Font()->Style();
        X -= (!rotated && (st.Contains(fsBold) || st.Contains(fsItalic))) ? 2 : 1;
    } else if (Align == 2) {
        X += Round(freeSpace / 2.0L * Cos);
        Y -= Round(freeSpace / 2.0L * Sin);
    } else if (Align == 3) {
        int blanks = 0;
        for (QChar c : line)
            if (c.unicode() == 32 || c.unicode() == 160)
                ++blanks;
        if (blanks > 0) {
            justified = true;
            diff = std::abs(Width) - wDev;
            const int each = diff / blanks;
            int rem = diff % blanks;
            for (int j = 0; j < n; ++j)
                if (line[j].unicode() == 32 || line[j].unicode() == 160) {
                    dev[size_t(j)] += each;
                    if (rem != 0) {
                        dev[size_t(j)] += rem > 0 ? 1 : -1;
                        rem += rem > 0 ? -1 : 1;
                    }
                }
        }
    }
    if (!justified && FWysiwyg && diff != 0) {
        if (w600 > 0 && int(adv600.size()) >= n)
            PlaceAtLayoutPositions(dev, adv600, n, (long double)target / w600);
        else
            SpreadDifference(dev, n, diff);
    }
    // Without the layout's advances the target's own would do, except when
    // spacing or justification changed them.
    const bool passDx = FWysiwyg || justified || spDev != 0;

    const TlvxHTMLTags *tags = Index < ReadTags().Count() ? &ReadTags().Items(Index) : nullptr;
    const int tagCount = tags ? tags->Count() : 0;
    const int ansiPage = AnsiCodePage();
    for (const TDrawnRun &r : DrawnRuns(line, tags)) {
        const TlvxHTMLTag *t = r.TagAt < tagCount ? &tags->Items(r.TagAt) : nullptr;
        if (t && AllowTags() && (r.TagAt == 0 || !t->Default))
            ApplyTag(C, *t, Printer, rotated);
        const int D = t ? Round(t->AddY * t->Size * FScaleY) : 0;
        const int x = X + Round(D * Sin), y = Y + Round(D * Cos);
        const QString run = line.mid(r.Start, r.End - r.Start);
        const int *dx = passDx ? dev.data() + r.Start : nullptr;
        const int options = (FOptions & ~ETO_RTLREADING) | (r.RightToLeft ? ETO_RTLREADING : 0);
        if (Shown)
            C->ExtTextOut(x, y, options, &FScaledRect, run, dx);
        if (FVC && ansiPage) {
            // The 8-bit call: one advance per byte, a character's second
            // byte advancing by nothing.
            QByteArray bytes;
            std::vector<int> byteDx;
            for (int k = 0; k < run.size(); ++k) {
                const QByteArray b = UnicodeToCodePage(run.mid(k, 1), ansiPage);
                bytes += b;
                for (int m = 0; m < b.size(); ++m)
                    byteDx.push_back(m == 0 && dx ? dx[k] : 0);
            }
            FVC->ExtTextOutA(x, y, options, &FScaledRect, bytes.constData(), int(bytes.size()),
                             dx ? byteDx.data() : nullptr);
        } else if (FVC)
            FVC->ExtTextOutW(x, y, options, &FScaledRect, reinterpret_cast<const char16_t *>(run.utf16()),
                             int(run.size()), dx);
        int runWidth = 0;
        for (int k = r.Start; k < r.End; ++k)
            runWidth += dev[size_t(k)];
        X += Round(runWidth * Cos);
        Y -= Round(runWidth * Sin);
    }
}

const std::vector<TlvxDrawText::TDrawnRun> &TlvxDrawText::DrawnRuns(const QString &Line, const TlvxHTMLTags *Tags)
{
    const int n = int(Line.size());
    const int tagCount = Tags ? Tags->Count() : 0;
    // The runs between tags as written.
    std::vector<TDrawnRun> &runs = FDrawnRuns;
    runs.clear();
    for (int j = 0; j < n;) {
        int end = j + 1;
        while (end < n && !(end < tagCount && !Tags->Items(end).Default && AllowTags()))
            ++end;
        runs.push_back({j, end, j, RTLReading});
        j = end;
    }
    // One run is drawn whole, the canvas ordering its characters. Several
    // follow each other left to right unless the line holds right-to-left
    // text or is read right to left: the bidirectional algorithm then
    // orders them, a run cut where it crosses runs of both directions, and
    // the pieces of a right-to-left run taken from its end. Each piece is
    // then laid out in its own run's direction: laid out alone in the
    // paragraph's, a blank at its edge would go to the other side.
    if (runs.size() < 2 || (!RTLReading && !HasRightToLeftText(Line)))
        return runs;
    std::vector<TDrawnRun> &visual = FVisualRuns;
    visual.clear();
    for (const TBidiRun &b : BidiVisualRuns(Line, RTLReading)) {
        const size_t first = visual.size();
        for (const TDrawnRun &r : runs) {
            const int from = std::max(r.Start, b.Start), to = std::min(r.End, b.Start + b.Length);
            if (from < to)
                visual.push_back({from, to, r.TagAt, b.RightToLeft});
        }
        if (b.RightToLeft)
            std::reverse(visual.begin() + qsizetype(first), visual.end());
    }
    return visual;
}

TlvxDrawText *lvxGlobalDrawText()
{
    static TlvxDrawText drawer;
    return &drawer;
}
