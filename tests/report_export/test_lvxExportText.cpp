/*
 * Tests the plain-text export, which lays the text of objects on a character grid taken from the
 * text objects and writes lines ending in CR LF, with a form feed after each page. The TextTest
 * fixture ties a fresh filter to an in-memory stream, and Export returns the raw bytes. The tests
 * cover alignment within an object's columns, non-text objects, squeezing blank columns, frames,
 * page breaks, empty lines, the OEM code page (read back through iconv), the dialog, a memo
 * smaller than a pixel, and an export started from a report build's end-of-document event.
 */
#include "ExportFixture.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxLinePictureView.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/Streams.h"
#include "report/export/lvxExportText.h"
#include "report/export/lvxExportTextDialog.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxReport.h"
#include "platform/forms/Dialogs.h"
#include <QCheckBox>
#include <QFileInfo>

using exportfixture::Pages;

namespace {

// With 10-point text, "abcdef" in an object 100 pixels wide and 20 high
// makes the character cell 10 × 10 pixels.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxSimpleTextExport>());
        filter->SetStream(&out);
    }
    QByteArray Export()
    {
        EXPECT_TRUE(p.Export(filter.get()));
        return out.Bytes();
    }
    Pages p;
    std::unique_ptr<TlvxSimpleTextExport> filter;
    TMemoryStream out;
};

} // namespace

TEST_F(TextTest, AlignmentInTheObjectsField)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("abcdef"));
    p.Memo(0, 20, 100, 20, QStringLiteral("ab"))->SetHAlign(haRight);
    p.Memo(0, 40, 100, 20, QStringLiteral("cd"))->SetHAlign(haCenter);
    // The output shows each object's field as eight columns. Right-aligned "ab" gets six spaces
    // before it, and centred "cd" gets three. The last page ends with a form feed.
    EXPECT_EQ(Export(), QByteArray("abcdef\r\n      ab\r\n   cd\r\n\x0c"));
}

TEST_F(TextTest, ObjectsWithoutTextDoNotSizeTheCharacters)
{
    // A check box, a picture and a line beside the text: the lines stay as
    // wide as the text makes them.
    const int kinds = 3;
    // Each kind is exported on a fresh page set. The result must match the text-only layout
    // exactly.
    for (int kind = 0; kind < kinds; ++kind) {
        SCOPED_TRACE(kind);
        Pages page;
        page.Memo(0, 0, 100, 20, QStringLiteral("abcdef"));
        page.Memo(0, 20, 100, 20, QStringLiteral("ab"))->SetHAlign(haRight);
        if (kind == 0)
            page.Add<TlvxCheckBoxView>(110, 0, 15, 15);
        else if (kind == 1)
            page.Add<TlvxPictureView>(110, 0, 40, 40);
        else
            page.Add<TlvxLineView>(0, 45, 300, 0);
        // The stream keeps the previous kind's bytes until it is cleared.
        out.Clear();
        ASSERT_TRUE(page.Export(filter.get()));
        EXPECT_EQ(out.Bytes(), QByteArray("abcdef\r\n      ab\r\n\x0c"));
    }
}

TEST_F(TextTest, BlankColumnRunsShrinkToTwo)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("abcdef"));
    p.Memo(150, 0, 40, 20, QStringLiteral("gh"));
    // The blank columns between the two memos shrink to two spaces when empty columns are deleted.
    // With deletion off, nine spaces remain.
    EXPECT_EQ(Export(), QByteArray("abcdef  gh\r\n\x0c"));
    out.Clear();
    filter->SetDeleteEmptyColumns(false);
    EXPECT_EQ(Export(), QByteArray("abcdef         gh\r\n\x0c"));
}

TEST_F(TextTest, FramesAtThePageEdgeLoseWhatFallsOutside)
{
    TlvxMemoView *m = p.Memo(0, 0, 100, 20, QStringLiteral("abcdef"));
    // All four frame edges are set. Only the right edge (a | after two padding spaces) and the
    // bottom edge (a full row of nine dashes) appear. The left and top edges, at the page's edge,
    // are dropped.
    m->Frame()->SetTyp(TlvxFrameTypes{ftLeft, ftRight, ftTop, ftBottom});
    filter->SetFrames(true);
    EXPECT_EQ(Export(), QByteArray("abcdef  |\r\n---------\r\n\x0c"));
}

TEST_F(TextTest, PagesAndFormFeeds)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("one"));
    p.AddPage();
    p.Memo(0, 0, 100, 20, QStringLiteral("two"));
    p.AddPage(); // no objects: no lines
    // Every page gets its form feed, even the third page, which has no lines. With page breaks
    // off, the empty page adds nothing at all.
    EXPECT_EQ(Export(), QByteArray("one\r\n\x0ctwo\r\n\x0c\x0c"));
    out.Clear();
    filter->SetPageBreaks(false);
    EXPECT_EQ(Export(), QByteArray("one\r\ntwo\r\n"));
}

TEST_F(TextTest, EmptyLinesOption)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("abcdef"));
    p.Memo(0, 40, 100, 20, QStringLiteral("x"));
    filter->SetPageBreaks(false);
    filter->SetEmptyLines(true);
    const QByteArray text = Export();
    // With 10-pixel rows, abcdef is on row 0 and x, at top 40, is on row 4. Rows 1 to 3 come out
    // as three empty lines.
    EXPECT_TRUE(text.startsWith("abcdef\r\n\r\n\r\n\r\nx\r\n")) << text.toStdString();
}

TEST_F(TextTest, OemTextReadsBackThroughIconv)
{
    REQUIRE_TOOL("iconv");
    p.Memo(0, 0, 100, 20, QStringLiteral("Ação é"));
    filter->SetOEMCodepage(true);
    filter->SetPageBreaks(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    // The stream is removed and a file name set, so the output goes to disk where iconv can read
    // it.
    filter->SetStream(nullptr);
    filter->SetFileName(path);
    ASSERT_TRUE(p.Export(filter.get()));
    // Decoding the file as CP850 must give back the original accented text, which shows that the
    // OEM option wrote it in that code page.
    const auto r = exportfixture::RunTool(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP850"),
                                                                     QStringLiteral("-t"), QStringLiteral("UTF-8"), path});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, QStringLiteral("Ação é\r\n"));
}

TEST_F(TextTest, DialogShowsAndTakesTheOptions)
{
    TlvxSimpleTextExportDialog dialog;
    // Defaults first: page breaks on, frames off. After that, checking the boxes must reach the
    // filter when the options are written.
    dialog.ReadFilterOptions(filter.get());
    EXPECT_TRUE(dialog.PageBreaksCB->isChecked());
    EXPECT_FALSE(dialog.FramesCB->isChecked());
    dialog.FramesCB->setChecked(true);
    dialog.OEMCB->setChecked(true);
    dialog.WriteFilterOptions(filter.get());
    EXPECT_TRUE(filter->Frames());
    EXPECT_TRUE(filter->OEMCodepage());
}

TEST_F(TextTest, ATinyMemoMakesNoMoreRowsThanThePageHasPixels)
{
    // A memo 0.02 pixels high made character rows of 0.01 pixel: over a
    // hundred thousand rows for one A4 page. A row is at least a pixel.
    filter->SetEmptyLines(true);
    // Both options are set to keep blank rows and columns, so any extra rows the tiny memo creates
    // would show up as extra lines.
    filter->SetDeleteEmptyColumns(false);
    p.Memo(0, 0, 100, 20, QStringLiteral("b"));
    p.Memo(0, 30, 0.02L, 0.02L, QStringLiteral("a"));
    const QByteArray text = Export();
    EXPECT_TRUE(text.startsWith("b")) << text.left(40).toStdString();
    // The bound allows at most one line per pixel row of the page.
    EXPECT_LE(text.count("\r\n"), 1123);
}

// An export from the build's end-of-document event adds to the build's
// errors instead of emptying them: the build still answers false and shows
// the variable it did not know, whether the export succeeds or fails.
TEST(ExportInsideABuild, TheBuildKeepsItsErrors)
{
    QStringList boxes;
    // The hook records every message box and answers OK, so the build and the export never wait
    // for a user.
    SetMessageBoxHook([&](const QString &Text, const QString &, unsigned) {
        boxes << Text;
        return IDOK;
    });
    // One file is writable. The other lies in a folder that does not exist, so that export fails.
    const struct {
        const char *Name;
        QString File;
        bool Exported;
    } cases[] = {
        {"export written", QStringLiteral("fim.txt"), true},
        {"export failed", QStringLiteral("nao-existe/fim.txt"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        exportfixture::BuiltReport b;
        auto *memo = static_cast<TlvxMemoView *>(b.Report.FindObject(QStringLiteral("Texto")));
        memo->SetText(QStringLiteral("[Get('Desconhecida')]"));
        std::unique_ptr<TlvxSimpleTextExport> text(TlvxCustomExportFilter::CreateNoRegister<TlvxSimpleTextExport>());
        text->SetShowDialog(false);
        text->SetShowProgress(false);
        text->SetFileName(b.Dir.filePath(c.File));
        int exports = 0;
        // Starting from the opposite value proves that the end-of-document event really ran the
        // export and stored its result.
        bool exported = !c.Exported;
        b.Report.OnEndDoc = [&](TObject *) {
            ++exports;
            exported = b.Report.Export(text.get());
        };
        boxes.clear();
        // The unknown variable fails the build even when the export inside it works.
        EXPECT_FALSE(b.Report.PrepareReport());
        EXPECT_EQ(exports, 1);
        EXPECT_EQ(exported, c.Exported);
        EXPECT_EQ(QFileInfo::exists(b.Dir.filePath(c.File)), c.Exported);
        const QString errors = b.Report.Errors().join(u'|');
        EXPECT_TRUE(errors.contains(QStringLiteral("Variável ou campo de dados desconhecido: Desconhecida")))
            << errors.toStdString();
        // Only the failed export adds an error naming its path.
        EXPECT_EQ(errors.contains(QStringLiteral("nao-existe")), !c.Exported) << errors.toStdString();
        // The build's list, once at its end; a failed export has its own box.
        ASSERT_EQ(boxes.size(), c.Exported ? 1 : 2) << boxes.join(u'\n').toStdString();
        EXPECT_TRUE(boxes.back().contains(QStringLiteral("Desconhecida"))) << boxes.back().toStdString();
    }
    // The hook is cleared so that later tests see message boxes as usual.
    SetMessageBoxHook({});
}
