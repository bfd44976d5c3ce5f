// Memos that hold Arabic, each above a twin of Latin text in the same face,
// size and weight, as Writer lays out the text document and the RTF and as
// Calc lays out the spreadsheet: the Arabic is set at the size and weight of
// the Latin, and a memo keeps its lines. Slow (each conversion starts the
// office).
#include "report/export/lvxExportODF.h"
#include "report/export/lvxExportRTF.h"
#include "report_export_calc/OfficeConvert.h"
#include "report_export_calc/ShownWords.h"
#include <algorithm>
#include <map>

using exportfixture::Pages;
using officeconvert::ExportTo;
using shownwords::Glyph;

namespace {

struct Case {
    const char *Name;
    const char *Family;
    int Size;
    bool Bold;
    const char *Text; // UTF-8, lines ended by CR LF
    const char *Twin; // Latin of as many lines
};

// A page each. The lines fill most of the memo's width, so that a larger
// size wraps them.
const Case kCases[] = {
    {"three lines in Arial 8 pt", "Arial", 8, false,
     "\u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0644\u0647\r\n"
     "\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F\r\n"
     "\u0641\u0627\u062A\u0648\u0631\u0629 \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F",
     "Carlos Alberto Souza\r\nCliente: Maria Lima\r\nFatura de Maria Lima"},
    {"DejaVu Sans 8 pt", "DejaVu Sans", 8, false,
     "\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0644\u0647",
     "Cliente: Carlos Alberto de Souza"},
    {"Arial 20 pt", "Arial", 20, false, "\u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0644\u0647",
     "Carlos Alberto Souza"},
    {"Latin and Arabic in Arial 8 pt", "Arial", 8, false,
     "Cliente: \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0644\u0647",
     "Cliente: Carlos Alberto Souza"},
    {"Latin and Arabic in Arial 8 pt bold", "Arial", 8, true,
     "Cliente: \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0644\u0647",
     "Cliente: Carlos Alberto Souza"},
};

bool IsArabic(const Glyph &G)
{
    return std::any_of(G.Text.begin(), G.Text.end(), [](QChar c) {
        return (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) || (c.unicode() >= 0xFB50 && c.unicode() <= 0xFEFF);
    });
}

// Memo and twin on a page of their own, each box as tall as its lines.
void AddCase(Pages &P, const Case &C)
{
    P.AddPage();
    const long double top = 20;
    const auto styled = [&](const char *Text, long double Top) {
        TlvxMemoView *m = P.Memo(20, Top, 200, 20, QString::fromUtf8(Text));
        m->Font()->SetName(QString::fromLatin1(C.Family));
        m->Font()->SetSize(C.Size);
        if (C.Bold)
            m->Font()->SetStyle({fsBold});
        m->SetWordWrap(true);
        m->SetWidth(m->CalcWidth() * 1.1L);
        m->SetHeight(m->CalcHeight());
        return m;
    };
    const TlvxMemoView *memo = styled(C.Text, top);
    styled(C.Twin, top + memo->Height() + 40);
}

// The lines of a page, top to bottom: its glyphs by baseline.
std::vector<std::vector<Glyph>> LinesOf(const std::vector<Glyph> &Page)
{
    std::map<long, std::vector<Glyph>> lines; // by the baseline in tenths of a point
    for (const Glyph &g : Page)
        if (!g.Text.trimmed().isEmpty())
            lines[std::lround(g.Origin.y() * 10)].push_back(g);
    std::vector<std::vector<Glyph>> out;
    long last = 0;
    for (auto &[y, glyphs] : lines) {
        if (!out.empty() && y - last <= 5) // one baseline, read apart by rounding
            out.back().insert(out.back().end(), glyphs.begin(), glyphs.end());
        else
            out.push_back(std::move(glyphs));
        last = y;
    }
    return out;
}

QString TextOf(const std::vector<Glyph> &Line)
{
    QString text;
    for (const Glyph &g : Line)
        text += g.Text;
    return text;
}

bool IsBold(const Glyph &G)
{
    return G.Font.contains(QLatin1String("Bold"));
}

// Each case's page as the office lays it out: the memo's lines (those that
// hold Arabic) as many as the twin's, every glyph of them at the size and
// weight of the twin's first.
void ExpectArabicSetAsLatin(const QString &Pdf)
{
    std::vector<std::vector<Glyph>> pages = shownwords::GlyphsOf(Pdf);
    std::erase_if(pages, [](const std::vector<Glyph> &Page) { return Page.empty(); });
    ASSERT_EQ(pages.size(), std::size(kCases));
    for (size_t i = 0; i < pages.size(); ++i) {
        const Case &c = kCases[i];
        SCOPED_TRACE(c.Name);
        std::vector<std::vector<Glyph>> arabic, latin;
        for (auto &line : LinesOf(pages[i]))
            (std::any_of(line.begin(), line.end(), IsArabic) ? arabic : latin).push_back(std::move(line));
        const qsizetype lines = QString::fromUtf8(c.Text).count(QStringLiteral("\r\n")) + 1;
        EXPECT_EQ(qsizetype(arabic.size()), lines) << "the memo's lines";
        EXPECT_EQ(qsizetype(latin.size()), lines) << "the twin's lines";
        ASSERT_FALSE(latin.empty());
        const Glyph &twin = latin.front().front();
        EXPECT_EQ(IsBold(twin), c.Bold) << twin.Font.toStdString();
        for (const auto &line : arabic) {
            const auto [least, most] = std::minmax_element(
                line.begin(), line.end(), [](const Glyph &a, const Glyph &b) { return a.Size < b.Size; });
            EXPECT_NEAR(least->Size, twin.Size, 0.02 * twin.Size) << TextOf(line).toStdString();
            EXPECT_NEAR(most->Size, twin.Size, 0.02 * twin.Size) << TextOf(line).toStdString();
            const auto bold = std::count_if(line.begin(), line.end(), IsBold);
            EXPECT_EQ(bold, c.Bold ? qsizetype(line.size()) : 0) << TextOf(line).toStdString();
        }
    }
}

} // namespace

TEST(OfficeScriptSizes, WriterAndCalcSetArabicAtTheMemosSizeAndWeight)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("mutool");
    Pages p;
    for (const Case &c : kCases)
        AddCase(p, c);
    QTemporaryDir dir;
    const QString documents[] = {
        ExportTo<TlvxODTExport>(p, dir.filePath(QStringLiteral("memos.odt"))),
        ExportTo<TlvxRTFExport>(p, dir.filePath(QStringLiteral("memos-rtf.rtf"))),
        ExportTo<TlvxODSExport>(p, dir.filePath(QStringLiteral("memos-planilha.ods"))),
    };
    for (const QString &document : documents) {
        SCOPED_TRACE(document.toStdString());
        const QString pdf = officeconvert::ConvertedFile(document, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
        if (!pdf.isEmpty())
            ExpectArabicSetAsLatin(pdf);
    }
}
