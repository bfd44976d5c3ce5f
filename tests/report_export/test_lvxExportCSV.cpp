/*
 * Tests the CSV export filter: how it encodes a single field under its quoting, line-break and
 * code page options, how memos placed on a page become rows and columns, that starting needs
 * somewhere to write, how the options dialog reads and writes the filter, and that written files
 * parse back through Python's csv reader. The fixture builds a fresh filter for each test, points
 * it at an in-memory stream with ";" as separator, and Export runs the Pages fixture through it
 * and returns the bytes. Tests that need a real file clear the stream and set a file name instead.
 */
#include "ExportFixture.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/Streams.h"
#include "report/export/lvxExportCSV.h"
#include "report/export/lvxExportCSVDialog.h"
#include <QCheckBox>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using exportfixture::Pages;

namespace {

class CsvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxCSVExport>());
        filter->SetStream(&out);
        // Every expected byte string below ends or splits its fields with this semicolon.
        filter->SetSeparator(QStringLiteral(";"));
    }
    QByteArray Export()
    {
        // EXPECT rather than ASSERT: the bytes are still returned on failure, so the caller's
        // comparison also reports what was written.
        EXPECT_TRUE(p.Export(filter.get()));
        return out.Bytes();
    }
    Pages p;
    std::unique_ptr<TlvxCSVExport> filter;
    TMemoryStream out;
};

} // namespace

TEST_F(CsvTest, FieldEncoding)
{
    struct Case {
        const char *name;
        QString text;
        bool noSys, forced, utf8, oem;
        QByteArray expected;
    };
    // Each encoded field carries its trailing separator. With NoSysSymbols the CR LF pairs are
    // dropped ("x\r\ny\r\n" gives "xy"); without it the inner break stays, the trailing one goes,
    // and the field is quoted. Forced quotes leave an empty field bare. "é" is 0xE9 by default,
    // 0x82 with the OEM code page, and two UTF-8 bytes whenever UTF-8 is on, even with OEM set.
    const Case cases[] = {
        {"plain", QStringLiteral("A"), true, false, false, false, "A;"},
        {"quotes doubled", QStringLiteral("He said \"hi\""), true, false, false, false, "\"He said \"\"hi\"\"\";"},
        {"separator quoted", QStringLiteral("a;b"), true, false, false, false, "\"a;b\";"},
        {"empty", QString(), true, false, false, false, ";"},
        {"lines joined", QStringLiteral("x\r\ny\r\n"), true, false, false, false, "xy;"},
        {"line break kept and quoted", QStringLiteral("x\r\ny\r\n"), false, false, false, false, "\"x\r\ny\";"},
        {"forced quotes", QStringLiteral("A"), true, true, false, false, "\"A\";"},
        {"forced quotes, empty", QString(), true, true, false, false, ";"},
        {"ANSI", QStringLiteral("é"), true, false, false, false, "\xE9;"},
        {"OEM", QStringLiteral("é"), true, false, false, true, "\x82;"},
        {"UTF-8", QStringLiteral("é"), true, false, true, false, "\xC3\xA9;"},
        {"UTF-8 is never re-encoded as OEM", QStringLiteral("é"), true, false, true, true, "\xC3\xA9;"},
    };
    // One filter serves every case, so each case sets all four options and none carries over from
    // the previous one.
    for (const Case &c : cases) {
        filter->SetNoSysSymbols(c.noSys);
        filter->SetForcedQuotes(c.forced);
        filter->SetUTF8(c.utf8);
        filter->SetOEMCodepage(c.oem);
        EXPECT_EQ(filter->EncodeField(c.text), c.expected) << c.name;
    }
}

TEST_F(CsvTest, RowsSpansAndEmptyRows)
{
    // Columns start at x 0, 100 and 200 and rows at y 0, 20 and 60; the missing row at y 40 comes
    // out as an empty line, and the last field of a row has no separator after it.
    p.Memo(0, 0, 100, 20, QStringLiteral("A"));
    p.Memo(100, 0, 100, 20, QStringLiteral("B"));
    p.Memo(200, 0, 100, 20, QStringLiteral("C"));
    // Spans the first two columns: an extra separator keeps "z" under "C".
    p.Memo(0, 20, 200, 20, QStringLiteral("wide"));
    p.Memo(200, 20, 100, 20, QStringLiteral("z"));
    // A gap row between them in the grid, then an empty memo.
    p.Memo(0, 60, 100, 20, QString());
    p.Memo(100, 60, 100, 20, QStringLiteral("x"));
    EXPECT_EQ(Export(), QByteArray("A;B;C\r\nwide;;z\r\n\r\n;x\r\n"));
}

TEST_F(CsvTest, StartNeedsATarget)
{
    // SetUp gave no file name, so with the stream cleared the filter has no target at all.
    filter->SetStream(nullptr);
    EXPECT_FALSE(filter->Start());
}

TEST_F(CsvTest, DialogShowsAndTakesTheOptions)
{
    filter->SetOEMCodepage(true);
    filter->SetSeparator(QStringLiteral(","));
    TlvxCSVExportDialog dialog;
    dialog.ReadFilterOptions(filter.get());
    EXPECT_TRUE(dialog.OEMCB->isChecked());
    EXPECT_EQ(dialog.SeparatorE->text(), QStringLiteral(","));
    dialog.OEMCB->setChecked(false);
    dialog.SeparatorE->setText(QStringLiteral("\t"));
    dialog.WriteFilterOptions(filter.get());
    EXPECT_FALSE(filter->OEMCodepage());
    EXPECT_EQ(filter->Separator(), QStringLiteral("\t"));
}

TEST_F(CsvTest, OneTabFormSpreadsItsControlsAndKeepsHiddenOnesHidden)
{
    TlvxCSVExportDialog dialog;
    dialog.ReadFilterOptions(filter.get());
    // Read before showing, so the check below proves that showing leaves this group's visibility
    // as it was.
    const bool transports = !dialog.GroupBox1->isHidden();
    // Hidden before show, to prove that moving the controls out of the single tab does not reveal
    // it again.
    dialog.OpenCB->hide();
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.PageControl1->isHidden());
    EXPECT_EQ(dialog.GroupPageRange->parentWidget(), &dialog);
    EXPECT_TRUE(dialog.GroupPageRange->isVisible());
    EXPECT_TRUE(dialog.OpenCB->isHidden());
    EXPECT_EQ(dialog.GroupBox1->isHidden(), !transports);
    dialog.hide();
}

TEST_F(CsvTest, EscapeCancelsTheDialog)
{
    TlvxCSVExportDialog dialog;
    dialog.ReadFilterOptions(filter.get());
    // A zero timer fires only once the modal loop is running; Escape goes to the focused widget,
    // or to the separator edit if nothing has focus.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.SeparatorE;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &esc);
    });
    // Clicking OK ends the modal loop, so a missed Escape makes the test fail instead of waiting
    // forever.
    QTimer::singleShot(2000, &dialog, [&dialog] { dialog.OkB->click(); }); // never hangs
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

TEST_F(CsvTest, ReadsBackThroughPythonCsv)
{
    REQUIRE_TOOL("python3");
    p.Memo(0, 0, 100, 20, QStringLiteral("He said \"hi\""));
    p.Memo(100, 0, 100, 20, QStringLiteral("a;b"));
    p.Memo(200, 0, 100, 20, QStringLiteral("Conceição"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    filter->SetStream(nullptr);
    filter->SetFileName(path);
    ASSERT_TRUE(p.Export(filter.get()));
    // The file is read as cp1252 because UTF-8 is off, and newline='' lets the csv module handle
    // quoted fields itself; the first row's fields are joined with "|".
    const auto r = exportfixture::RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys\nr=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
                        "sys.stdout.buffer.write('|'.join(r[0]).encode('utf-8'))"),
         path});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, QStringLiteral("He said \"hi\"|a;b|Conceição"));
}

TEST_F(CsvTest, WordsAWrapSeparatedStaySeparated)
{
    REQUIRE_TOOL("python3");
    // Each memo is narrower than its text, so the layout wraps it; the field
    // is still the text as typed.
    struct Case {
        const char *name;
        long double width;
        bool wordBreak;
        QString text;
    };
    const Case cases[] = {
        {"address", 150, false, QStringLiteral("Rua das Flores, 123 - Centro - São Paulo/SP")},
        {"one word a line", 40, false, QStringLiteral("alpha beta gamma")},
        {"a word cut where it does not fit", 40, false, QStringLiteral("Paralelepipedo")},
        {"a word hyphenated", 60, true, QStringLiteral("os paralelepipedos")},
    };
    int row = 0;
    for (const Case &c : cases)
        p.Memo(0, 40 * row++, c.width, 40, c.text)->SetWordBreak(c.wordBreak);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    filter->SetStream(nullptr);
    filter->SetFileName(path);
    // UTF-8 output, so "São" survives the utf-8 read below.
    filter->SetUTF8(true);
    ASSERT_TRUE(p.Export(filter.get()));
    // The script takes the first field of each non-empty row, skipping any blank lines.
    const auto r = exportfixture::RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys\nr=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline=''),delimiter=';'))\n"
                        "sys.stdout.buffer.write('|'.join(f[0] for f in r if f).encode('utf-8'))"),
         path});
    ASSERT_EQ(r.Code, 0) << r.Out.toStdString();
    const QStringList fields = r.Out.split(QLatin1Char('|'));
    // Exactly one field per case shows that no wrapped line became a row or field of its own.
    ASSERT_EQ(fields.size(), int(std::size(cases))) << r.Out.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(fields[int(i)], cases[i].text) << cases[i].name;
}
