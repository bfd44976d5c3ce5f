#include "report/runtime/lvxGraphicUtils.h"
#include "report/model/lvxFormats.h"
#include "report/runtime/lvxVectorCanvas.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/graphics/Regions.h"
#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <thread>

// ---- tagged text ----

TEST(lvxHTMLTags, BoldRunRecordsPositionsAndRunStarts)
{
    TlvxHTMLTagsList l;
    l.SetDefaults(clBlack, 10, {});
    QString s = QStringLiteral("a<b>b</b>c");
    l.ExpandHTMLTags(s);
    EXPECT_EQ(s, QStringLiteral("abc"));
    ASSERT_EQ(l.Count(), 1);
    const TlvxHTMLTags &t = l.Items(0);
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.Items(0).Position, 1);
    EXPECT_EQ(t.Items(1).Position, 5);
    EXPECT_EQ(t.Items(2).Position, 10);
    EXPECT_TRUE(t.Items(0).Default);
    EXPECT_TRUE(t.Items(1).Style.Contains(fsBold));
    EXPECT_FALSE(t.Items(1).Default);
    EXPECT_FALSE(t.Items(2).Style.Contains(fsBold));
    EXPECT_FALSE(t.Items(2).Default);
}

TEST(lvxHTMLTags, TextsAfterExpansion)
{
    struct Case { const char *in; bool allow; const char *out; int tags; };
    const Case cases[] = {
        {"", true, "", 0},
        {"<b></b>", true, " ", 1},
        {"a<x>b", true, "a<x>b", 5},
        {"a<b>b", false, "a<b>b", 5},
        {"<I>x</I><U>y</U><strike>z</strike>", true, "xyz", 3},
        {"<nowrap>a b</nowrap>", true, "a b", 3},
        {"H<sub>2</sub>O x<sup>2</sup>", true, "H2O x2", 6},
        {"<font color=\"#FF0000\">r</font>", true, "r", 1},
        {"<font color=Red>r</font>", true, "r", 1},
        {"<font color=Nada>r</font>", true, "<font color=Nada>r", 18},
        {"<font color=\"#FF0000\"", true, "<font color=\"#FF0000\"", 21},
        {"a < b", true, "a < b", 5},
        // Colour tags one after another, unclosed, or with "=" past their end.
        {"<font color=Red>a<font color=Blue>b</font>c", true, "abc", 3},
        {"<font color=Red<font color=Blue>x", true, "<font color=Redx", 16},
        {"<font color>x=y>", true, "<font color>x=y>", 16},
        {"<font color=Red<font color=Blue", true, "<font color=Red<font color=Blue", 31},
    };
    for (const Case &c : cases) {
        TlvxHTMLTagsList l;
        l.SetAllowTags(c.allow);
        l.SetDefaults(clBlack, 10, {});
        QString s = QString::fromUtf8(c.in);
        l.ExpandHTMLTags(s);
        EXPECT_EQ(s, QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(l.Count() ? l.Items(0).Count() : 0, c.tags) << c.in;
    }
}

TEST(lvxHTMLTags, AttributesOfTaggedCharacters)
{
    TlvxHTMLTagsList l;
    l.SetDefaults(clBlack, 12, {});
    QString s = QStringLiteral("<font color=\"#FF0000\">r</font>H<sub>2</sub><sup>3</sup><nowrap> </nowrap>");
    l.ExpandHTMLTags(s);
    ASSERT_EQ(s, QStringLiteral("rH23 "));
    const TlvxHTMLTags &t = l.Items(0);
    EXPECT_EQ(t.Items(0).Color, 255);
    EXPECT_EQ(t.Items(1).Color, clBlack);
    EXPECT_EQ(t.Items(2).Size, 8);
    EXPECT_EQ(t.Items(2).AddY, 1);
    EXPECT_EQ(t.Items(2).SubType, ssSubscript);
    EXPECT_TRUE(t.Items(2).Small);
    EXPECT_EQ(t.Items(3).AddY, 0);
    EXPECT_EQ(t.Items(3).SubType, ssSuperscript);
    EXPECT_TRUE(t.Items(4).DontWRAP);
    EXPECT_FALSE(t.Items(4).Small);
}

TEST(lvxHTMLTags, SplitLastLineCutsOnceAndCopiesForAHyphen)
{
    TlvxHTMLTagsList l;
    l.SetDefaults(clBlack, 10, {});
    QString s = QStringLiteral("abcd <b>ef</b> gh");
    l.ExpandHTMLTags(s);
    ASSERT_EQ(s, QStringLiteral("abcd ef gh"));
    // "abc-" | "d" (the blank dropped) | "ef" (the blank dropped) | "gh"
    l.SplitLastLine({{3, 3, true}, {4, 5, false}, {7, 8, false}});
    ASSERT_EQ(l.Count(), 4);
    std::vector<std::vector<int>> positions;
    for (int i = 0; i < l.Count(); ++i) {
        std::vector<int> &p = positions.emplace_back();
        for (int k = 0; k < l.Items(i).Count(); ++k)
            p.push_back(l.Items(i).Items(k).Position);
    }
    EXPECT_EQ(positions, (std::vector<std::vector<int>>{{1, 2, 3, 3}, {4}, {9, 10}, {16, 17}}));
    EXPECT_TRUE(l.Items(0).Items(3).Default);
    // The bold run starts the third line; the run back to normal starts at
    // the dropped blank after it, so it starts the fourth.
    EXPECT_FALSE(l.Items(2).Items(0).Default);
    EXPECT_FALSE(l.Items(3).Items(0).Default);

    // A last cut at the end starts no line.
    TlvxHTMLTagsList e;
    e.SetDefaults(clBlack, 10, {});
    QString t = QStringLiteral("abc");
    e.ExpandHTMLTags(t);
    e.SplitLastLine({{2, 3, true}});
    ASSERT_EQ(e.Count(), 1);
    EXPECT_EQ(e.Items(0).Count(), 3);
}

TEST(lvxHTMLTags, RunsAreMeasuredAsWithTheRestOfTheLineAfterThem)
{
    // Each run's advances are those of the rest of the line from the run's
    // start in the run's style, kerning into the next run included; small
    // (sub- and superscript) characters at two thirds.
    const QString tagged = QStringLiteral("T<b>o</b>AV<i>Ty</i>W<b>a</b>. <sub>To</sub>V<b><i>AWAY</i></b>y ")
                               .repeated(20);
    for (const bool allow : {true, false}) {
        TlvxHTMLTagsList l;
        l.SetAllowTags(allow);
        l.SetDefaults(clBlack, 10, {});
        QString text = tagged;
        l.ExpandHTMLTags(text);
        TBitmap bmp;
        bmp.SetSize(10, 10);
        TCanvas *canvas = bmp.Canvas();
        canvas->Font()->SetName(QStringLiteral("Arial"));
        canvas->Font()->SetHeight(-40);
        std::vector<int> advances;
        const qint64 total = l.MeasureRuns(advances, text, false, 1, 0, canvas);
        ASSERT_EQ(int(advances.size()), int(text.size()));

        const TlvxHTMLTags &tags = l.Items(0);
        std::vector<int> expected(size_t(text.size())), rest;
        canvas->Font()->SetStyle(allow ? tags.Items(0).Style : TFontStyles());
        canvas->CharAdvances(text, rest);
        qint64 sum = 0;
        for (int j = 0; j < text.size(); ++j) {
            const TlvxHTMLTag &t = tags.Items(j);
            if (allow && j > 0 && !t.Default && canvas->Font()->Style() != t.Style) {
                canvas->Font()->SetStyle(t.Style);
                std::vector<int> tail;
                canvas->CharAdvances(text.mid(j), tail);
                std::copy(tail.begin(), tail.end(), rest.begin() + j);
            }
            int adv = rest[size_t(j)] + 1;
            if (t.Small)
                adv = RoundPx(adv / 1.5L);
            expected[size_t(j)] = adv;
            sum += adv;
        }
        EXPECT_EQ(advances, expected) << allow;
        EXPECT_EQ(total, sum) << allow;
    }
}

TEST(lvxHTMLTags, SpreadIncrementsByHalving)
{
    struct Case { int len, step, n; std::vector<int> want; };
    const Case cases[] = {
        {4, 1, 1, {0, 1, 0, 0}},
        {4, 1, 2, {1, 0, 1, 0}},
        {5, -1, 2, {0, -1, 0, -1, 0}},
        {3, 1, 3, {1, 1, 1}},  // as many additions as entries: none is lost
        {2, 1, 5, {3, 2}},
    };
    for (const Case &c : cases) {
        std::vector<int> a(size_t(c.len), 0);
        SpreadIncrements(a.data(), 0, c.len - 1, c.step, c.n);
        EXPECT_EQ(a, c.want) << c.len << " " << c.n;
    }
}

// ---- vector canvas ----

TEST(lvxVectorCanvas, RecordsCallsWithAdvances)
{
    TVectorCanvas vc;
    const int dx[] = {10, 12, 9};
    const TRect r(1, 2, 30, 40);
    vc.ExtTextOutW(5, 6, 4, &r, u"abc", 3, dx);
    vc.ExtTextOutW(7, 8, 0, nullptr, u"xy", 2, nullptr);
    vc.ExtTextOutA(1, 1, 0, nullptr, "\xe7\xe3", 2, dx);
    ASSERT_EQ(vc.Count(), 3);
    EXPECT_EQ(vc.Items(0)->TextLength(), 31);
    EXPECT_EQ(vc.Items(0)->AsString(),
              QStringLiteral("ExtTextOutW\r\n  X, Y, Options: 5, 6, 4\r\n  Rect: 1 2 30 40\r\n  Text: abc\r\n  Dx: 10 12 9"));
    EXPECT_TRUE(vc.Items(1)->Dx().empty());
    EXPECT_EQ(vc.Items(1)->TextLength(), 0);
    EXPECT_EQ(vc.Items(2)->Str(), QStringLiteral("çã"));
    EXPECT_NE(dynamic_cast<TVector_ExtTextOutA *>(vc.Items(2)), nullptr);
    EXPECT_EQ(vc.Items(2)->TextLength(), 22);
    vc.Clear();
    EXPECT_EQ(vc.Count(), 0);
}

// ---- layout ----

namespace {

struct Layout {
    TlvxDrawText d;
    TFont font;
    explicit Layout(int size = 10, TFontStyles style = {})
    {
        font.SetName(QStringLiteral("Arial"));
        font.SetSize(size);
        font.SetStyle(style);
        font.SetColor(clBlack);
    }
    void Set(const QString &text, int width, int height = 1000, bool wordBreak = false, bool tags = true,
             int rotation = 0, long double lineSpacing = 2, long double paragraphGap = 0, long double charSpacing = 0)
    {
        d.SetFont(&font);
        d.SetOptions(true, tags, false, wordBreak, false, true, rotation);
        d.SetGaps(paragraphGap, charSpacing, lineSpacing);
        d.SetDimensions(1, 1, 1, TRect(0, 0, width, height), TRect(0, 0, width, height));
        TlvxWideStrings lines;
        lines.SetText(text);
        d.SetText(&lines, false);
    }
    QStringList Lines() const
    {
        QStringList l;
        for (int i = 0; i < d.Text().Count(); ++i)
            l << d.Text().Get(i);
        return l;
    }
    // Width at 600 dpi of a text in the drawer's font.
    int Width600(const QString &s) const
    {
        TFont f;
        f.Assign(const_cast<TFont *>(&font));
        const TResolvedFont &rf = TFontService::Instance().Resolve(f.Name(), f.Style().Contains(fsBold),
                                                                  f.Style().Contains(fsItalic));
        return rf.Face->TextWidth(s, int(std::nearbyint(font.Size() * 600.0 / 72)));
    }
};

const QString kText = QStringLiteral("Recebemos de João da Silva a importância de cento e vinte reais "
                                     "referente à parcela número três do carnê de pagamentos.");

} // namespace

TEST(lvxDrawText, WrapsAtBlanksWithinTheWidth)
{
    for (int width : {60, 100, 150, 200, 333, 700}) {
        Layout l;
        l.Set(kText, width);
        const QStringList lines = l.Lines();
        ASSERT_FALSE(lines.isEmpty());
        QString noBlanks = kText;
        EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), noBlanks.remove(QLatin1Char(' '))) << width;
        // From 100 pixels on every word fits a line: lines break at blanks only.
        if (width >= 100) {
            EXPECT_EQ(lines.join(QLatin1Char(' ')), kText) << width;
        }
        const int limit = int(std::nearbyint(6.25 * width));
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_LE(l.Width600(lines[i]), limit) << width << ": " << lines[i].toStdString();
            // The next word would not have fitted.
            if (width >= 100 && i + 1 < lines.size()) {
                const QString more = lines[i] + QLatin1Char(' ') + lines[i + 1].section(QLatin1Char(' '), 0, 0);
                EXPECT_GT(l.Width600(more), limit) << width << ": " << more.toStdString();
            }
        }
        const int flags = l.d.LineFlag(0);
        EXPECT_EQ(flags & 3, lines.size() == 1 ? 3 : 1);
        if (lines.size() > 1) {
            EXPECT_EQ(l.d.LineFlag(lines.size() - 1), 2);
        }
    }
}

TEST(lvxDrawText, LineTables)
{
    struct Case { const char *text; int width; bool wordBreak; std::vector<const char *> lines; std::vector<int> flags; };
    const Case cases[] = {
        // an empty paragraph becomes one blank
        {"um\n\ndois", 200, false, {"um", " ", "dois"}, {3, 3, 3}},
        // a word wider than the memo is cut by characters (no blank taken)
        {"WWWWWWWWWW", 40, false, {"WWW", "WWW", "WWW", "W"}, {1, 0, 0, 2}},
        // one character that does not fit stands alone
        {"WW", 5, false, {"W", "W"}, {1, 2}},
        // a no-wrap run is not broken at its blanks; a line broken at a
        // blank says so (4), as the blank is on neither line
        {"aa <nowrap>bb cc dd</nowrap>", 60, false, {"aa", "bb cc dd"}, {1 | 4, 2}},
        {"aa bb cc dd", 60, false, {"aa bb cc", "dd"}, {1 | 4, 2}},
        // tags never reach the lines
        {"<b>negrito</b> e normal", 400, false, {"negrito e normal"}, {3}},
    };
    for (const Case &c : cases) {
        Layout l;
        l.Set(QString::fromUtf8(c.text), c.width, 1000, c.wordBreak);
        QStringList want;
        for (const char *s : c.lines)
            want << QString::fromUtf8(s);
        EXPECT_EQ(l.Lines(), want) << c.text;
        std::vector<int> flags;
        for (int i = 0; i < l.d.Text().Count(); ++i)
            flags.push_back(l.d.LineFlag(i));
        EXPECT_EQ(flags, c.flags) << c.text;
    }
}

// Each wrapped line keeps the tags of its own characters: a blank the line
// broke at belongs to neither line (a run starting at it starts the next
// line instead), and an added hyphen repeats the last kept character's.
TEST(lvxDrawText, WrappedLinesKeepTheirCharactersTags)
{
    struct Case { const char *text; int width; bool wordBreak; const char *want; };
    const Case cases[] = {
        {"<b>aa</b> bb <i>cc</i> dd", 20, false, "aa: 4*b 5b|bb: 11* 12|cc: 17* 18|dd: 24* 25|"},
        {"aa<b> bb cc</b> dd", 20, false, "aa: 1 2|bb: 7*b 8b|cc: 10b 11b|dd: 17* 18|"},
        {"WWWW<u>WWWWW</u>W", 40, false, "WWW: 1 2 3|WWW: 4 8* 9|WWW: 10 11 12|W: 17*|"},
        {"<b>ПЕРЕ</b>КРЁСТОК", 0, true, "ПЕРЕК-: 4*b 5b 6b 7b 12* 12|РЁСТОК: 13 14 15 16 17 18|"},
        {"um dois", 1000, false, "um dois: 1 2 3 4 5 6 7|"},
    };
    for (const Case &c : cases) {
        Layout l;
        const QString text = QString::fromUtf8(c.text);
        int width = c.width;
        if (width == 0)
            width = int(std::ceil(l.Width600(QStringLiteral("ПЕРЕКР")) / 6.25)) + 1;
        l.Set(text, width, 1000, c.wordBreak);
        // line: its text, then position, run start (*) and bold (b) of each tag
        QString got;
        for (int i = 0; i < l.d.Text().Count(); ++i) {
            got += l.d.Text().Get(i) + QLatin1Char(':');
            const TlvxHTMLTags &tags = l.d.HTMLTags().Items(i);
            for (int k = 0; k < tags.Count(); ++k) {
                const TlvxHTMLTag &t = tags.Items(k);
                got += QLatin1Char(' ') + QString::number(t.Position) + (t.Default ? QString() : QStringLiteral("*"))
                       + (t.Style.Contains(fsBold) ? QStringLiteral("b") : QString());
            }
            got += QLatin1Char('|');
        }
        EXPECT_EQ(got, QString::fromUtf8(c.want)) << c.text;
    }
}

TEST(lvxDrawText, LongCyrillicWordBreaksAtASyllableWithAHyphen)
{
    Layout l;
    const QString word = QStringLiteral("ПЕРЕКРЁСТОК");
    // Room for about six letters.
    const int width = int(std::ceil(l.Width600(word.left(6)) / 6.25)) + 1;
    l.Set(word, width, 1000, true);
    const QStringList lines = l.Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char('-')));
    // After a consonant followed by a consonant: ПЕРЕК-РЁСТОК.
    EXPECT_EQ(lines[0], QStringLiteral("ПЕРЕК-"));
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char('-')), word);
    // Latin words find no syllable and are cut by characters.
    Layout latin;
    latin.Set(QStringLiteral("Paralelepipedo"), width, 1000, true);
    EXPECT_FALSE(latin.Lines()[0].endsWith(QLatin1Char('-')));
}

// Where words break with WordBreak on: the lines of each text in a memo
// about as wide as the given number of its first letters.
TEST(lvxDrawText, SyllableBreaksOfWords)
{
    struct Case { const char *text; int letters; const char *want; };
    const Case cases[] = {
        {"ПЕРЕКРЁСТОК", 6, "ПЕРЕК-|РЁСТОК"},
        {"ПЕРЕКРЁСТОК", 4, "ПЕ-|РЕК-|РЁС-|ТОК"},
        // a doubled consonant before a vowel stays with the next syllable
        {"КОММУНИКАЦИЯ", 5, "КОМ-|МУНИ-|КАЦИЯ"},
        // never before the short i, nor before a sign
        {"ВОЙНАВОЙНА", 4, "ВОЙ-|НА-|ВОЙ-|НА"},
        {"ОБЪЯВЛЕНИЕ", 5, "ОБЪЯ-|ВЛЕ-|НИЕ"},
        {"достопримечательность", 9, "достопри-|мечатель-|ность"},
        // both parts keep a vowel and two letters
        {"ВСТРЕЧ", 4, "ВСТР|ЕЧ"},
        {"ПРИВЕТСТВИЕ", 7, "ПРИВЕТ-|СТВИЕ"},
        // the word runs on to a delimiter after the overflow
        {"ПЕРЕКРЁСТОК,ДОМ", 6, "ПЕРЕК-|РЁС-|ТОК-|,ДОМ"},
        {"да ПЕРЕКРЁСТОК", 8, "да ПЕРЕ-|КРЁСТОК"},
        // Latin letters have no syllables here: cut by characters
        {"Paralelepipedo", 6, "Parale|lepipe|do"},
    };
    for (const Case &c : cases) {
        Layout l;
        const QString text = QString::fromUtf8(c.text);
        const int width = int(std::ceil(l.Width600(text.left(c.letters)) / 6.25)) + 1;
        l.Set(text, width, 1000, true, false);
        EXPECT_EQ(l.Lines().join(QLatin1Char('|')).toStdString(), std::string(c.want)) << c.letters;
    }
}

// Characters spaced a page apart (the most spacing a memo keeps): 20,000 of
// them are wider than an int holds at 600 dpi, and the sum must not wrap
// round to a width that fits the memo.
TEST(lvxDrawText, WidthOfALongWidelySpacedLineDoesNotOverflow)
{
    const QString text(20000, QLatin1Char('x'));
    Layout wrapped;
    wrapped.Set(text, 200, 1000, false, false, 0, 2, 0, 1e9);
    // Every character is wider than the memo: a line each.
    EXPECT_EQ(wrapped.d.Text().Count(), text.size());
}

TEST(lvxDrawText, ParagraphGapIndentsTheFirstLineOnly)
{
    Layout plain, indented;
    plain.Set(kText, 200);
    indented.Set(kText, 200, 1000, false, true, 0, 2, 60);
    EXPECT_LT(indented.Lines()[0].size(), plain.Lines()[0].size());
    EXPECT_GT(indented.d.CalcWidth(), 0);
}

TEST(lvxDrawText, RotationBy90WrapsToTheHeight)
{
    Layout l;
    l.Set(kText, 40, 300, false, true, 90);
    Layout flat;
    flat.Set(kText, 300, 40);
    EXPECT_EQ(l.Lines(), flat.Lines());
}

TEST(lvxDrawText, HeightsAndFreeSpace)
{
    Layout l(10);
    l.Set(QStringLiteral("a\nb\nc"), 200, 1000, false, true, 0, 2);
    // 10 pt at 600 dpi: an em of 83 units.
    EXPECT_NEAR(double(l.d.LineHeight()), 83 / 6.25 + 2, 1e-9);
    EXPECT_NEAR(double(l.d.CalcHeight()), 3 * (83 / 6.25 + 2), 1e-9);
    EXPECT_NEAR(double(l.d.TextHeight()), 83 / 6.25, 1e-9);

    // Negative spacing is taken once less.
    l.Set(QStringLiteral("a\nb"), 200, 1000, false, true, 0, -1);
    EXPECT_NEAR(double(l.d.CalcHeight()), 2 * (83 / 6.25 - 1) + 1, 1e-9);

    // A rectangle that holds exactly 4 lines of 16 pixels.
    Layout e(12); // em 100 units = 16 pixels
    e.Set(QStringLiteral("x"), 200, 63, false, true, 0, 0);
    EXPECT_DOUBLE_EQ(double(e.d.LineHeight()), 16.0);
    EXPECT_NEAR(double(e.d.UnusedSpace()), 0.0001, 1e-12);
    e.Set(QStringLiteral("x"), 200, 70, false, true, 0, 0);
    EXPECT_NEAR(double(e.d.UnusedSpace()), 7.0, 1e-12);
    e.Set(QStringLiteral("x"), 200, 10, false, true, 0, 0);
    EXPECT_EQ(double(e.d.UnusedSpace()), 0.0);

    Layout empty;
    empty.Set(QString(), 100);
    EXPECT_EQ(double(empty.d.CalcHeight()), 0.0);
    EXPECT_EQ(double(empty.d.CalcWidth()), 0.0);
}

TEST(lvxDrawText, CalcWidthIsTheWidestLine)
{
    Layout l;
    l.Set(QStringLiteral("curto\numa linha mais comprida"), 1000);
    EXPECT_NEAR(double(l.d.CalcWidth()), l.Width600(QStringLiteral("uma linha mais comprida")) / 6.25, 1e-9);
    Layout b(10, {fsBold});
    b.Set(QStringLiteral("<b>uma linha</b>"), 1000);
    EXPECT_NEAR(double(b.d.CalcWidth()), b.Width600(QStringLiteral("uma linha")) / 6.25, 1e-9);
}

TEST(lvxDrawText, OutOfBoundsTextIsTheRestOfTheText)
{
    Layout l(12);
    // Four lines of 16 pixels fit in 63 pixels.
    l.Set(QStringLiteral("um\ndois\ntrês\nquatro\ncinco\nseis"), 200, 63, false, true, 0, 0);
    bool paraBreak = true;
    EXPECT_EQ(l.d.GetOutBoundsText(paraBreak), QStringLiteral("cinco\r\nseis\r\n"));
    EXPECT_FALSE(paraBreak);
    EXPECT_EQ(l.d.Text().Count(), 4);
    EXPECT_EQ(l.d.GetInBoundsText(), QStringLiteral("um\r\ndois\r\ntrês\r\nquatro\r\n"));

    // A cut inside a paragraph, in bold: the rest reopens the tags.
    Layout p(12);
    p.Set(QStringLiteral("aaa <b>bbb ccc ddd</b>"), 30, 15, false, true, 0, 0);
    ASSERT_GT(p.d.Text().Count(), 1);
    const QString kept = p.d.Text().Get(0);
    const QString rest = p.d.GetOutBoundsText(paraBreak);
    EXPECT_TRUE(paraBreak);
    EXPECT_EQ(p.d.Text().Count(), 1);
    EXPECT_TRUE(rest.startsWith(QStringLiteral("<b>"))) << rest.toStdString();
    EXPECT_FALSE(rest.contains(kept)) << rest.toStdString();
    EXPECT_TRUE(rest.endsWith(QStringLiteral("ddd</b>\r\n"))) << rest.toStdString();

    // Everything fits: nothing is cut.
    Layout all(12);
    all.Set(QStringLiteral("um"), 200, 63);
    EXPECT_EQ(all.d.GetOutBoundsText(paraBreak), QString());
}

TEST(lvxDrawText, SetParaBreaksClearsTheMarks)
{
    Layout l;
    l.Set(kText, 120);
    const int n = l.d.Text().Count();
    ASSERT_GT(n, 2);
    l.d.SetParaBreaks(true, true);
    EXPECT_EQ(l.d.LineFlag(0) & 3, 0);
    EXPECT_EQ(l.d.LineFlag(n - 1) & 3, 0);
    EXPECT_EQ(l.d.WrappedText().split(QStringLiteral("\r\n")).size(), n);
    EXPECT_EQ(l.d.DeleteTags(QStringLiteral("<b>x</b>y")), QStringLiteral("xy"));
}

// ---- drawing ----

namespace {

// Draws with a recorder attached and returns the recorded calls.
std::unique_ptr<TVectorCanvas> DrawRecorded(Layout &l, TCanvas *C, long double scale, const TRect &scaled,
                                            TlvxHAlign h = haLeft, TlvxVAlign v = vaTop, long double printScale = 1)
{
    auto vc = std::make_unique<TVectorCanvas>();
    l.d.SetDimensions(scale, scale, printScale, TRect(0, 0, 200, 400), scaled);
    TlvxWideStrings lines;
    lines.SetText(kText);
    l.d.SetText(&lines, false);
    l.d.SetVC(vc.get());
    l.d.DrawText(C, h, v);
    l.d.SetVC(nullptr);
    return vc;
}

} // namespace

TEST(lvxDrawText, ScreenAndPrinterFillTheSameProportionOfTheWidth)
{
    Layout screen, printer;
    screen.Set(kText, 200, 400);
    printer.Set(kText, 200, 400);
    QImage img96(220, 420, QImage::Format_RGB32);
    QImage img600(1400, 2700, QImage::Format_RGB32);
    TPainterCanvas c96(&img96, 96), c600(&img600, 600);
    auto a = DrawRecorded(screen, &c96, 1, TRect(0, 0, 200, 400));
    auto b = DrawRecorded(printer, &c600, 6.25, TRect(0, 0, 1250, 2500), haLeft, vaTop, 1);
    ASSERT_EQ(a->Count(), screen.d.Text().Count());
    ASSERT_EQ(a->Count(), b->Count());
    for (int i = 0; i < a->Count(); ++i) {
        const long double w600 = screen.Width600(screen.d.Text().Get(i));
        EXPECT_NEAR(a->Items(i)->TextLength(), std::nearbyint(w600 / 6.25), 0) << i;
        EXPECT_NEAR(b->Items(i)->TextLength(), w600, 0) << i;
        EXPECT_EQ(a->Items(i)->Str(), b->Items(i)->Str());
    }
    // Line positions keep the 600-dpi block height on screen.
    EXPECT_EQ(a->Items(0)->Y(), 0);
    const int last = a->Count() - 1;
    EXPECT_NEAR(b->Items(last)->Y() / 6.25, a->Items(last)->Y(), 1.0);
}

TEST(lvxDrawText, CharactersSitWhereTheLayoutPutsThemAtEveryZoom)
{
    // Words read evenly: each character starts where the 600-dpi layout puts
    // it (give or take the rounding of both), so no gap opens inside a word
    // ("São P aulo").
    for (int size : {8, 9, 10, 12}) {
        for (long double zoom : {1.0L, 1.5L, 2.0L}) {
            Layout l(size);
            l.Set(kText, 200, 400);
            QImage img(int(220 * zoom), int(420 * zoom), QImage::Format_RGB32);
            TPainterCanvas c(&img, 96);
            auto vc = DrawRecorded(l, &c, zoom, TRect(0, 0, int(200 * zoom), int(400 * zoom)));
            ASSERT_GT(vc->Count(), 0);
            for (int i = 0; i < vc->Count(); ++i) {
                const QString line = vc->Items(i)->Str();
                const std::vector<int> &dx = vc->Items(i)->Dx();
                ASSERT_EQ(int(dx.size()), line.size());
                int edge = 0;
                for (int k = 1; k < line.size(); ++k) {
                    edge += dx[size_t(k - 1)];
                    const long double ideal = l.Width600(line.left(k)) / 6.25L * zoom;
                    // Spreading the difference in whole pixels put characters
                    // more than two pixels off their place.
                    EXPECT_LE(std::fabs(edge - ideal), 1.5L)
                        << size << "pt zoom " << double(zoom) << " line " << i << " at " << k << ": "
                        << line.left(k).toStdString();
                }
            }
        }
    }
}

TEST(lvxDrawText, ImageAndMetafileGetTheSameGlyphPositions)
{
    Layout a, b;
    a.Set(kText, 200, 400);
    b.Set(kText, 200, 400);
    QImage img(220, 420, QImage::Format_RGB32);
    img.fill(Qt::white);
    TPainterCanvas ci(&img, 96);
    auto ra = DrawRecorded(a, &ci, 1, TRect(0, 0, 200, 400), haBlock);
    TMetafile mf;
    std::unique_ptr<TVectorCanvas> rb;
    {
        TMetafileCanvas cm(&mf);
        rb = DrawRecorded(b, &cm, 1, TRect(0, 0, 200, 400), haBlock);
    }
    ASSERT_EQ(ra->Count(), rb->Count());
    std::vector<const TEmfRecord *> texts;
    const std::vector<TEmfRecord> records = ReadEmfRecords(mf.Data());
    for (const TEmfRecord &r : records)
        if (r.Type == EMR_EXTTEXTOUTW)
            texts.push_back(&r);
    ASSERT_EQ(int(texts.size()), rb->Count());
    for (int i = 0; i < ra->Count(); ++i) {
        EXPECT_EQ(ra->Items(i)->X(), rb->Items(i)->X());
        EXPECT_EQ(ra->Items(i)->Y(), rb->Items(i)->Y());
        EXPECT_EQ(ra->Items(i)->Dx(), rb->Items(i)->Dx());
        // The metafile holds the same reference point and advances.
        const TEmfRecord &r = *texts[size_t(i)];
        EXPECT_EQ(r.I32(36), rb->Items(i)->X());
        EXPECT_EQ(r.I32(40), rb->Items(i)->Y());
        const int count = r.I32(44);
        ASSERT_EQ(count, rb->Items(i)->Str().size());
        const int offDx = r.I32(72);
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(r.I32(offDx + 4 * k), rb->Items(i)->Dx()[size_t(k)]);
    }
    // Justified middle lines fill the width exactly.
    for (int i = 0; i + 1 < ra->Count(); ++i)
        EXPECT_EQ(ra->Items(i)->TextLength(), 200) << i;
}

// Lines outside the clipping rectangle or the canvas are not drawn: what
// shows is the same as when every line is drawn, the lines at the edges
// included, and the recording still holds every line.
TEST(lvxDrawText, HiddenLinesLeaveTheVisiblePartAsItWas)
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += kText + QLatin1Char(' ');
    auto draw = [&](QImage &img, bool clipped, const TRect &rect, TlvxVAlign v, TVectorCanvas *vc) {
        img.fill(Qt::white);
        Layout l;
        l.Set(text, 200, 4000);
        l.d.SetOptions(true, true, false, false, clipped, true, 0);
        l.d.SetDimensions(1, 1, 1, TRect(0, 0, 200, 4000), rect);
        TlvxWideStrings lines;
        lines.SetText(text);
        l.d.SetText(&lines, false);
        TPainterCanvas c(&img, 96);
        l.d.SetVC(vc);
        l.d.DrawText(&c, haLeft, v);
        l.d.SetVC(nullptr);
        return l.d.Text().Count();
    };
    // A canvas shorter than the text against a tall one.
    QImage small(220, 57, QImage::Format_RGB32), tall(220, 1200, QImage::Format_RGB32);
    draw(small, false, TRect(0, 0, 200, 4000), vaTop, nullptr);
    draw(tall, false, TRect(0, 0, 200, 4000), vaTop, nullptr);
    EXPECT_EQ(small, tall.copy(0, 0, 220, 57));
    // A clipping window in the middle of a text aligned to its bottom.
    QImage clippedImg(220, 1200, QImage::Format_RGB32), whole(220, 1200, QImage::Format_RGB32);
    const TRect window(0, 300, 200, 341);
    TVectorCanvas vc;
    const int n = draw(clippedImg, true, window, vaBottom, &vc);
    draw(whole, false, window, vaBottom, nullptr);
    EXPECT_EQ(clippedImg.copy(0, 300, 200, 41), whole.copy(0, 300, 200, 41));
    EXPECT_NE(clippedImg.copy(0, 300, 200, 41), QImage(200, 41, QImage::Format_RGB32)) << "nothing drawn";
    EXPECT_EQ(vc.Count(), n);
}

TEST(lvxDrawText, AlignmentOffsets)
{
    const QString word = QStringLiteral("Total");
    struct Case { TlvxHAlign h; TlvxVAlign v; };
    for (const Case c : {Case{haLeft, vaTop}, Case{haRight, vaTop}, Case{haCenter, vaCenter}, Case{haRight, vaBottom}}) {
        Layout l;
        l.Set(word, 200, 100, false, true, 0, 0);
        QImage img(220, 120, QImage::Format_RGB32);
        TPainterCanvas ci(&img, 96);
        TVectorCanvas vc;
        l.d.SetVC(&vc);
        l.d.DrawText(&ci, c.h, c.v);
        ASSERT_EQ(vc.Count(), 1);
        const int w = vc.Items(0)->TextLength();
        EXPECT_EQ(w, int(std::nearbyint(l.Width600(word) / 6.25)));
        const int lineH = 13; // 10 pt on screen
        const int blockH = int(std::nearbyint(83 / 6.25));
        int x = 0, y = 0;
        if (c.h == haRight)
            x = 200 - w + 1 - 1;
        if (c.h == haCenter)
            x = int(std::nearbyint((200 - w) / 2.0));
        if (c.v == vaBottom)
            y = 100 - blockH;
        if (c.v == vaCenter)
            y = int(std::nearbyint((100 - blockH) / 2.0));
        EXPECT_EQ(vc.Items(0)->X(), x) << c.h;
        EXPECT_EQ(vc.Items(0)->Y(), y) << c.v;
        (void)lineH;
    }
}

TEST(lvxDrawText, RotatedTextDrawsUpwardsFromTheBottomLeft)
{
    Layout l;
    l.Set(QStringLiteral("Vertical"), 40, 300, false, true, 90, 0);
    QImage img(60, 320, QImage::Format_RGB32);
    TPainterCanvas ci(&img, 96);
    TVectorCanvas vc;
    l.d.SetVC(&vc);
    l.d.DrawText(&ci, haLeft, vaTop);
    ASSERT_EQ(vc.Count(), 1);
    EXPECT_EQ(vc.Items(0)->X(), 0);
    EXPECT_EQ(vc.Items(0)->Y(), 300);
    EXPECT_EQ(ci.Font()->Orientation(), 0);
}

TEST(lvxDrawText, TagRunsAreDrawnSeparatelyAndEmptyTextDrawsNothing)
{
    Layout l;
    l.Set(QStringLiteral("a <b>negrito</b> H<sub>2</sub>O"), 400);
    QImage img(420, 60, QImage::Format_RGB32);
    TPainterCanvas ci(&img, 96);
    TVectorCanvas vc;
    l.d.SetVC(&vc);
    l.d.DrawText(&ci, haLeft, vaTop);
    ASSERT_EQ(vc.Count(), 5);
    EXPECT_EQ(vc.Items(1)->Str(), QStringLiteral("negrito"));
    EXPECT_EQ(vc.Items(3)->Str(), QStringLiteral("2"));
    // The subscript drops by AddY × Size × ScaleY.
    EXPECT_EQ(vc.Items(3)->Y() - vc.Items(2)->Y(), 7);
    // Runs follow each other without a gap.
    for (int i = 1; i < vc.Count(); ++i)
        EXPECT_EQ(vc.Items(i)->X(), vc.Items(i - 1)->X() + vc.Items(i - 1)->TextLength());

    Layout e;
    e.Set(QString(), 100);
    TVectorCanvas none;
    e.d.SetVC(&none);
    e.d.DrawText(&ci, haLeft, vaTop);
    EXPECT_EQ(none.Count(), 0);
}

TEST(lvxDrawText, TagRunsOfRightToLeftTextFollowTheBidirectionalOrder)
{
    // The runs between tags are drawn where the bidirectional algorithm
    // puts them: in a line read right to left the first word written is the
    // rightmost (its colon, between the two directions, goes left of it);
    // inside a run of Arabic words the first word is too.
    const struct {
        const char *Text;
        bool RightToLeft;
        const char *Rightmost, *Leftmost; // records' texts
    } cases[] = {
        {"<b>Cliente:</b> \u0627\u0644\u0639\u0645\u064A\u0644", true, "Cliente",
         " \u0627\u0644\u0639\u0645\u064A\u0644"},
        {"Nome: <b>\u0627\u0644\u0639\u0645\u064A\u0644</b> \u0645\u062D\u0645\u062F", false,
         "\u0627\u0644\u0639\u0645\u064A\u0644", "Nome: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        Layout l;
        l.d.SetFont(&l.font);
        l.d.SetOptions(true, true, c.RightToLeft, false, false, true, 0);
        l.d.SetGaps(0, 0, 2);
        l.d.SetDimensions(1, 1, 1, TRect(0, 0, 400, 100), TRect(0, 0, 400, 100));
        TlvxWideStrings lines;
        lines.SetText(QString::fromUtf8(c.Text));
        l.d.SetText(&lines, false);
        QImage img(420, 120, QImage::Format_RGB32);
        TPainterCanvas ci(&img, 96);
        TVectorCanvas vc;
        l.d.SetVC(&vc);
        l.d.DrawText(&ci, c.RightToLeft ? haRight : haLeft, vaTop);
        ASSERT_GE(vc.Count(), 2);
        std::vector<const TVector_ExtTextOut *> records;
        for (int i = 0; i < vc.Count(); ++i)
            records.push_back(vc.Items(i));
        std::sort(records.begin(), records.end(), [](auto *a, auto *b) { return a->X() < b->X(); });
        EXPECT_EQ(records.back()->Str(), QString::fromUtf8(c.Rightmost));
        EXPECT_EQ(records.front()->Str(), QString::fromUtf8(c.Leftmost));
        // Side by side, without a gap or an overlap.
        for (size_t i = 1; i < records.size(); ++i)
            EXPECT_EQ(records[i]->X(), records[i - 1]->X() + records[i - 1]->TextLength());
    }
}

TEST(lvxDrawText, OneProcessWideDrawerAndLock)
{
    TlvxDrawText *g = lvxGlobalDrawText();
    EXPECT_EQ(g, lvxGlobalDrawText());
    TlvxDrawText other;
    g->Lock();
    other.Lock(); // the same lock, re-entered on this thread
    other.Unlock();
    g->Unlock();
}

TEST(lvxDrawText, UnderlineModesRuleLinesEveryLinePitch)
{
    struct Case { const char *text; TlvxUnderlinesTextMode mode; int rules; int height = 100; };
    // 10 pt on screen: lines of 13 pixels, a pitch of 14, in 100 pixels.
    const Case cases[] = {
        {"", ulmNone, 0},
        {"", ulmUnderlinesAll, 7},            // 14, 28, ... 98
        {"a\n\nb", ulmUnderlinesText, 2},     // the blank line has none
        {"a\n\nb", ulmUnderlinesTextAndEmptyLines, 3},
        {"a\n\nb", ulmUnderlinesAll, 7},      // 3 under the lines, 4 more down to the bottom
        // A memo a million pixels high (1e95 from a file is 2^29 here) is
        // ruled no further than a page can reach.
        {"", ulmUnderlinesAll, 19200 / 14 + 1, 1000000},
        {"a", ulmUnderlinesAll, 19200 / 14 + 2, 1000000},
    };
    for (const Case &c : cases) {
        Layout l;
        l.Set(QString::fromUtf8(c.text), 200, c.height, false, true, 0, 0);
        TMetafile mf;
        {
            TMetafileCanvas cm(&mf);
            l.d.DrawText(&cm, haLeft, vaTop, c.mode);
        }
        int rules = 0;
        if (!mf.Data().isEmpty())
            for (const TEmfRecord &r : ReadEmfRecords(mf.Data()))
                if (r.Type == EMR_LINETO)
                    ++rules;
        EXPECT_EQ(rules, c.rules) << c.text << " " << c.mode;
    }
}

TEST(lvxDrawText, AFontTallerThanAPageIsKeptToThePage)
{
    // A height of -2e9 read from a file: the widths summed from it
    // overflowed. Letters as tall as a page each take a line of their own.
    for (const int height : {-2000000000, 2000000000}) {
        Layout l;
        l.font.SetName(QStringLiteral("DejaVu Sans"));
        l.font.SetHeight(height);
        l.Set(QStringLiteral("Parcela 1"), 200);
        EXPECT_EQ(l.Lines().join(QString()).remove(QLatin1Char(' ')), QStringLiteral("Parcela1")) << height;
        EXPECT_GT(l.Lines().size(), 2) << height;
    }
}

TEST(lvxDrawText, GapsWiderThanAPageAreKeptToThePage)
{
    // Character spacing of +-1e9 read from a file overflowed the widths
    // summed from it; a paragraph gap and line spacing as large, the
    // heights. A short line and a wrapped one are laid out, measured and
    // drawn with the gaps kept to a page.
    for (const long double gap : {1e9L, -1e9L, 1e95L}) {
        for (const QString &text : {QStringLiteral("Texto de teste"), kText}) {
            Layout l;
            l.Set(text, 200, 1000, false, true, 0, gap, gap, gap);
            EXPECT_FALSE(l.Lines().isEmpty());
            EXPECT_LE(std::abs(double(l.d.CalcWidth())), 2.0 * double(text.size() + 1) * double(lvxPageLimit));
            l.d.CalcHeight();
            TMetafile mf;
            TMetafileCanvas cm(&mf);
            l.d.DrawText(&cm, haLeft, vaTop, ulmNone);
        }
    }
}

TEST(lvxDrawText, AFontOfAnotherCharsetDrawsThroughItsCodePage)
{
    Layout l;
    l.font.SetCharset(ANSI_CHARSET);
    l.Set(QStringLiteral("Ação Ω"), 400);
    // The ANSI page has no omega.
    EXPECT_EQ(l.Lines(), QStringList{QStringLiteral("Ação ?")});
    QImage img(420, 40, QImage::Format_RGB32);
    TPainterCanvas ci(&img, 96);
    TVectorCanvas vc;
    l.d.SetVC(&vc);
    l.d.DrawText(&ci, haLeft, vaTop);
    ASSERT_EQ(vc.Count(), 1);
    EXPECT_NE(dynamic_cast<TVector_ExtTextOutA *>(vc.Items(0)), nullptr);
    EXPECT_EQ(vc.Items(0)->Str(), QStringLiteral("Ação ?"));
    EXPECT_EQ(vc.Items(0)->Dx().size(), 6u);

    // The same font with the default charset flag draws wide text.
    l.d.SetUseDefaultCharset(true);
    l.Set(QStringLiteral("Ação Ω"), 400);
    EXPECT_EQ(l.Lines(), QStringList{QStringLiteral("Ação Ω")});
    vc.Clear();
    l.d.DrawText(&ci, haLeft, vaTop);
    ASSERT_EQ(vc.Count(), 1);
    EXPECT_NE(dynamic_cast<TVector_ExtTextOutW *>(vc.Items(0)), nullptr);
}

namespace {

// Everything a layout can depend on, and what came out of it.
struct LayoutInputs {
    QString text = QStringLiteral("Pagável em <b>qualquer</b> banco até o vencimento; após, só na "
                                  "agência ПЕРЕКРЁСТОК do cedente.");
    QString fontName = QStringLiteral("Arial");
    int size = 10;
    TFontStyles style;
    TColor color = clBlack;
    TFontCharset charset = DEFAULT_CHARSET;
    int width = 150;
    bool wordWrap = true, tags = true, wordBreak = false, firstParaBreak = false;
    long double paragraphGap = 0, charSpacing = 0;
};

struct LayoutResult {
    QStringList lines;
    std::vector<int> flags;
    QString inBounds;
    long double width = 0;
    std::vector<std::pair<TColor, TFontStyles>> tags; // of the first line
    bool operator==(const LayoutResult &) const = default;
};

// Sets D up for In and lays its text out, reading nothing of the layout.
void SetUpLayout(TlvxDrawText &D, const LayoutInputs &In)
{
    TFont font;
    font.SetName(In.fontName);
    font.SetSize(In.size);
    font.SetStyle(In.style);
    font.SetColor(In.color);
    font.SetCharset(In.charset);
    D.SetFont(&font);
    D.SetOptions(In.wordWrap, In.tags, false, In.wordBreak, false, true, 0);
    D.SetGaps(In.paragraphGap, In.charSpacing, 0);
    const TRect r(0, 0, In.width, 1000);
    D.SetDimensions(1, 1, 1, r, r);
    TlvxWideStrings lines;
    lines.SetText(In.text);
    D.SetText(&lines, In.firstParaBreak);
}

LayoutResult LayoutOf(TlvxDrawText &D)
{
    LayoutResult out;
    for (int i = 0; i < D.Text().Count(); ++i) {
        out.lines << D.Text().Get(i);
        out.flags.push_back(D.LineFlag(i));
    }
    out.inBounds = D.GetInBoundsText();
    out.width = D.CalcWidth();
    if (D.HTMLTags().Count() > 0)
        for (int k = 0; k < D.HTMLTags().Items(0).Count(); ++k)
            out.tags.emplace_back(D.HTMLTags().Items(0).Items(k).Color, D.HTMLTags().Items(0).Items(k).Style);
    return out;
}

LayoutResult LayOut(TlvxDrawText &D, const LayoutInputs &In)
{
    SetUpLayout(D, In);
    return LayoutOf(D);
}

// On a thread of its own, whose drawers have laid nothing out before.
LayoutResult LayOutCold(const LayoutInputs &In)
{
    LayoutResult out;
    std::thread([&] {
        TlvxDrawText d;
        out = LayOut(d, In);
    }).join();
    return out;
}

} // namespace

TEST(lvxDrawText, AnotherLayoutOfTheSameTextDiffersInEveryInputLikeAFirstOne)
{
    struct Case { const char *name; std::function<void(LayoutInputs &)> change; };
    const Case cases[] = {
        {"width", [](LayoutInputs &i) { i.width = 120; }},
        {"size", [](LayoutInputs &i) { i.size = 12; }},
        {"style", [](LayoutInputs &i) { i.style = {fsBold}; }},
        {"font", [](LayoutInputs &i) { i.fontName = QStringLiteral("Courier New"); }},
        {"color", [](LayoutInputs &i) { i.color = clRed; }},
        {"charset", [](LayoutInputs &i) { i.charset = ANSI_CHARSET; }},
        {"no wrap", [](LayoutInputs &i) { i.wordWrap = false; }},
        {"no tags", [](LayoutInputs &i) { i.tags = false; }},
        {"word break", [](LayoutInputs &i) { i.wordBreak = true; }},
        {"paragraph gap", [](LayoutInputs &i) { i.paragraphGap = 40; }},
        {"first paragraph break", [](LayoutInputs &i) { i.paragraphGap = 40; i.firstParaBreak = true; }},
        {"char spacing", [](LayoutInputs &i) { i.charSpacing = 1; }},
        {"text", [](LayoutInputs &i) { i.text += QStringLiteral(" Multa de 2%."); }},
        {"two lines", [](LayoutInputs &i) { i.text.replace(QStringLiteral(" após,"), QStringLiteral("\napós,")); }},
        {"same", [](LayoutInputs &) {}},
    };
    // A short text, and a long one, of which one layout only is kept: each
    // long text laid out takes the place of the one before.
    LayoutInputs longText;
    for (int i = 0; i < 60; ++i)
        longText.text += (i % 7 == 6 ? QStringLiteral("\n") : QStringLiteral(" ")) + LayoutInputs().text;
    for (const LayoutInputs &base : {LayoutInputs(), longText}) {
    const LayoutResult baseResult = LayOutCold(base);
    for (const Case &c : cases) {
        LayoutInputs changed = base;
        c.change(changed);
        const LayoutResult want = LayOutCold(changed);
        // A change that made no difference would show nothing.
        EXPECT_EQ(want == baseResult, std::string(c.name) == "same") << c.name;
        TlvxDrawText d;
        EXPECT_EQ(LayOut(d, base), baseResult) << c.name;
        EXPECT_EQ(LayOut(d, changed), want) << c.name;
        // Again, now that it was laid out once on this thread, and on
        // another drawer.
        TlvxDrawText other;
        EXPECT_EQ(LayOut(other, changed), want) << c.name;
        EXPECT_EQ(LayOut(d, base), baseResult) << c.name;
    }
    }
}

TEST(lvxDrawText, LayoutsLetGoAreMadeAnewAlikeAndLentOnesStay)
{
    LayoutInputs longText;
    for (int i = 0; i < 60; ++i)
        longText.text += QStringLiteral(" ") + LayoutInputs().text;
    for (const LayoutInputs &in : {LayoutInputs(), longText}) {
        const LayoutResult want = LayOutCold(in);
        TlvxDrawText first, lent;
        EXPECT_EQ(LayOut(first, in), want);
        // Laid out from the kept layout, whose lines it borrows until read.
        SetUpLayout(lent, in);
        lvxClearKeptLayouts();
        EXPECT_EQ(LayoutOf(lent), want);
        TlvxDrawText again;
        EXPECT_EQ(LayOut(again, in), want);
        EXPECT_EQ(LayOut(first, in), want);
    }
}

// A drawer lends the tag lines of a kept layout until they are read; a
// setting changed in between must act as on lines of its own.
TEST(lvxDrawText, TagSettingChangedAfterALayoutActsOnItsLines)
{
    // A tagged text, and a plain one, whose tag lines are made when read.
    for (const QString &text : {QStringLiteral("<b>Total</b> a <i>pagar</i>: <font color=\"#FF0000\">R$ 10,00</font>"),
                                QStringLiteral("Total a pagar: R$ 10,00")}) {
    LayoutInputs in;
    in.text = text;
    const auto widthAfterTagsOff = [&](bool ReadFirst) {
        TFont font;
        font.SetName(in.fontName);
        font.SetSize(in.size);
        TlvxWideStrings lines;
        lines.SetText(in.text);
        const TRect r(0, 0, in.width, 1000);
        TlvxDrawText d;
        // The first layout of the text on this thread, then a kept one.
        for (int pass = 0; pass < 2; ++pass) {
            d.SetFont(&font);
            d.SetOptions(in.wordWrap, true, false, in.wordBreak, false, true, 0);
            d.SetDimensions(1, 1, 1, r, r);
            d.SetText(&lines);
        }
        if (ReadFirst)
            (void)d.HTMLTags().Count();
        d.SetOptions(in.wordWrap, false, false, in.wordBreak, false, true, 0);
        return std::make_pair(d.CalcWidth(), d.HTMLTags().AllowTags());
    };
    EXPECT_EQ(widthAfterTagsOff(false), widthAfterTagsOff(true)) << text.toStdString();
    EXPECT_FALSE(widthAfterTagsOff(false).second) << text.toStdString();
    }
}

// A text of one line that fits its box skips the wrap: its line, flags and
// tag lines must be what the wrap makes of the same text as the first
// paragraph of two, on either side of a box exactly as wide as the text.
TEST(lvxDrawText, ALineThatFitsIsLaidOutAsTheWrapLaysItOut)
{
    using TagFields = std::tuple<int, int, int, quint32, TColor, bool, bool, bool, int>;
    struct Paragraph {
        QStringList lines;
        std::vector<int> flags;
        std::vector<std::vector<TagFields>> tags;
        QString inBounds;
        bool operator==(const Paragraph &) const = default;
    };
    const auto layOut = [](const QStringList &Source, bool Tags, long double Spacing, long double Gap) {
        TFont font;
        font.SetName(QStringLiteral("Arial"));
        font.SetSize(10);
        TlvxDrawText d;
        d.SetFont(&font);
        d.SetOptions(true, Tags, false, false, false, true, 0);
        d.SetGaps(Gap, Spacing, 0);
        const TRect r(0, 0, 1000, 1000);
        d.SetDimensions(1, 1, 1, r, r);
        TlvxWideStrings lines;
        for (const QString &l : Source)
            lines.Add(l);
        d.SetText(&lines);
        Paragraph p;
        for (int i = 0; i < d.Text().Count(); ++i) {
            p.lines << d.Text().Get(i);
            p.flags.push_back(d.LineFlag(i));
            auto &tags = p.tags.emplace_back();
            const TlvxHTMLTags &line = d.HTMLTags().Items(i);
            for (int k = 0; k < line.Count(); ++k) {
                const TlvxHTMLTag &t = line.Items(k);
                tags.emplace_back(t.Position, t.Size, t.AddY, t.Style.Bits(), t.Color, t.Default, t.Small,
                                  t.DontWRAP, int(t.SubType));
            }
            if (d.LineFlag(i) & 2)
                break;
        }
        p.inBounds = d.GetInBoundsText().section(QStringLiteral("\r\n"), 0, 0);
        return p;
    };
    // The text's width as the wrap measures it, in layout units.
    const auto measure = [](const QString &Text, int Spacing) {
        TFont font;
        font.SetName(QStringLiteral("Arial"));
        font.SetSize(10);
        TlvxDrawText d;
        d.SetFont(&font);
        std::vector<int> adv;
        d.Canvas()->CharAdvances(Text, adv);
        int total = 0;
        for (int a : adv)
            total += a + Spacing;
        return total;
    };
    const QString texts[] = {QString(), QStringLiteral("x"), QStringLiteral("Cliente 1234"),
                             QStringLiteral("R$ 1.234,56"), QStringLiteral("  dois  espaços "),
                             QStringLiteral("a < b"), QStringLiteral("Pagável em qualquer banco até o vencimento")};
    for (const QString &text : texts)
        for (const bool tags : {true, false})
            for (const long double spacing : {0.0L, 1.0L}) {
                const int total = measure(text.isEmpty() ? QStringLiteral(" ") : text, RoundPx(6.25L * spacing));
                for (const int delta : {-7, -1, 0, 1, 4000}) {
                    // The paragraph gap narrows the first line to total + delta.
                    const long double gap = 1000 - (total + delta) / 6.25L;
                    const Paragraph one = layOut({text}, tags, spacing, gap);
                    const Paragraph two = layOut({text, QStringLiteral("fim")}, tags, spacing, gap);
                    const std::string what = text.toStdString() + (tags ? " tags" : "") + " spacing "
                                             + std::to_string(double(spacing)) + " delta " + std::to_string(delta);
                    EXPECT_EQ(one, two) << what;
                    // The box exactly as wide as the text still holds it.
                    if (delta >= 0) {
                        EXPECT_EQ(one.lines.size(), 1) << what;
                    }
                }
            }
}
