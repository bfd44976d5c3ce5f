#include "ExportFixture.h"
#include "report/export/lvxExportMatrix.h"
#include "report/export/lvxReaderLayout.h"
#include "report/model/lvxUnicodeUtils.h"
#include <memory>

namespace {

// Lines, each ended as the report ended it (a wrap at a blank where Ends
// has 'b' at the line's index, else the text's own end).
std::unique_ptr<TlvxWideStrings> Memo(const QStringList &Lines, const char *Ends = "")
{
    auto m = std::make_unique<TlvxWideStrings>();
    for (int i = 0; i < Lines.size(); ++i) {
        const bool blank = i < int(qstrlen(Ends)) && Ends[i] == 'b';
        m->AddObject(Lines[i], reinterpret_cast<TObject *>(quintptr(blank ? TlvxIEMObject::leWrapAtBlank
                                                                         : TlvxIEMObject::leText)));
    }
    return m;
}

TlvxReader Arial10()
{
    return TlvxReader::InFont(QStringLiteral("Arial"), 10, {});
}

// By the glyphs' own advances.
long double WidthOf(const QString &Text)
{
    const TlvxReader r = Arial10();
    long long units = 0;
    for (const QChar c : Text)
        units += r.Face->GlyphAdvanceUnits(r.Face->GlyphIndex(c.unicode()));
    return units * r.Em / r.Face->Metrics().UnitsPerEm;
}

} // namespace

TEST(ReaderLayout, LinesAReaderShows)
{
    const long double word = WidthOf(QStringLiteral("Conceição"));
    const long double pair = WidthOf(QStringLiteral("Conceição Conceição"));
    struct Case {
        const char *name;
        QStringList lines;
        const char *ends;
        long double width;
        bool keepsBreaks, wraps, joins;
        long long expected;
    } const cases[] = {
        {"each line fits", {QStringLiteral("Conceição"), QStringLiteral("Ltda")}, "", 1000, true, true, false, 2},
        {"no breaks kept", {QStringLiteral("Conceição"), QStringLiteral("Ltda")}, "", 10, false, true, false, 1},
        {"breaks kept, no wrap", {QStringLiteral("Conceição Conceição Conceição"), QStringLiteral("x")}, "", 10,
         true, false, false, 2},
        {"wrapped at blanks", {QStringLiteral("Conceição Conceição Conceição")}, "", pair + 1, true, true, false, 2},
        {"one word a line", {QStringLiteral("Conceição Conceição Conceição")}, "", word + 1, true, true, false, 3},
        {"joined where all fits", {QStringLiteral("Conceição"), QStringLiteral("Conceição")}, "b", pair + 1, true,
         true, true, 1},
        {"not joined where the blank does not fit", {QStringLiteral("Conceição"), QStringLiteral("Conceição")}, "b",
         pair - 1, true, true, true, 2},
        {"a word cut in two", {QStringLiteral("Conceição")}, "", word * 0.6L, true, true, false, 2},
        // A character a line at least, however narrow: 9 characters.
        {"a word in no room", {QStringLiteral("Conceição")}, "", 1e-7L, true, true, false, 9},
        {"a word in less than none", {QStringLiteral("Conceição")}, "", -3, true, true, false, 9},
        {"an empty line", {QString(), QStringLiteral("x")}, "", 100, true, true, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TlvxReader r = Arial10();
        r.KeepsBreaks = c.keepsBreaks;
        r.Wraps = c.wraps;
        r.JoinsWhenFits = c.joins;
        EXPECT_EQ(r.Lines(*Memo(c.lines, c.ends), c.width), c.expected);
    }
}

// A memo 4.0000001 pixels wide: the reader's margins leave it a ten-millionth
// of a pixel, and each of its hundreds of lines holds words the report cut.
// The count ends at once (a line per character), and the row it needs is the
// tallest the reader takes.
TEST(ReaderLayout, NarrowMemoCountsByCharacters)
{
    QStringList lines;
    long long characters = 0;
    for (int i = 0; i < 400; ++i) {
        lines << QStringLiteral("palavra%1 açúcar").arg(i);
        characters += lines.back().size() - 1;
    }
    TlvxReader r = Arial10();
    r.WidthTaken = 4;
    EXPECT_EQ(r.Lines(*Memo(lines), 4.0000001L - r.WidthTaken), characters);
    // A million characters in no room at all still count one by one.
    const auto huge = Memo({QString(1000000, QLatin1Char('m'))});
    EXPECT_EQ(r.Lines(*huge, 1e-30L), 1000000);
    EXPECT_EQ(r.Lines(*huge, WidthOf(QStringLiteral("m")) * 1000 + 0.001L), 1000);
}
