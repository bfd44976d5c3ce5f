// The spreadsheet exports opened by LibreOffice Calc: the files must read
// back as the same cells. Slow (each conversion starts the office).
#include "platform/os/AutomationRegistry.h"
#include "platform/os/CalcAutomation.h"
#include "report/export/lvxExportXLS.h"
#include "report/export/lvxExportXML.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxReportOptions.h"
#include "report_export/ExportFixture.h"
#include "report_export_calc/OfficeConvert.h"
#include "platform/core/Exceptions.h"
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <QUrl>

using exportfixture::Pages;

namespace {

// The first sheet as CSV lines (UTF-8, comma, values as shown).
QStringList CsvOf(const QString &Path, const QString &Folder)
{
    // Calc converts the file into a CSV in Folder. The filter string selects the CSV filter and
    // passes it the options named in the comment above.
    const QString csv = officeconvert::ConvertedFile(Path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                                                     QStringLiteral("csv"), Folder);
    // Each line is trimmed so that a carriage return or padding left at a line end cannot break
    // the startsWith checks of the tests.
    QStringList lines = QString::fromUtf8(exportfixture::ReadFile(csv)).split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = l.trimmed();
    // Trailing lines that hold nothing but commas are dropped, such as a row of empty cells ",,,"
    // or the empty string after the final newline. The copy keeps remove() from changing the line
    // that stays in the list.
    while (!lines.isEmpty() && QString(lines.last()).remove(QLatin1Char(',')).isEmpty())
        lines.removeLast();
    // This check is non-fatal because gtest's ASSERT macros work only in functions that return
    // void. Each caller then asserts the size it needs.
    EXPECT_FALSE(lines.isEmpty());
    return lines;
}

// The workbook as LibreOffice reads it, through its flat document: per
// cell ("B2") the text shown and the fill, the rows where a page begins by a
// manual break, and the pictures (their data, Base64).
QJsonObject SheetOf(const QString &Path, const QString &Folder)
{
    // The file is converted to flat OpenDocument, one plain XML file, so that the script below can
    // parse it with the standard library alone.
    const QString fods =
        officeconvert::ConvertedFile(Path, QStringLiteral("fods"), QStringLiteral("fods"), Folder);
    // The script first maps cell styles to their background colour and collects the row styles
    // that break the page before them. It then walks the first table and expands repeated rows and
    // columns into A1 names: column 28 gives (27//26, 27%26+1) = (1, 2), so "AB". Only cells with
    // text or a filled style are kept. Expansion of a repeated row stops once the count passes
    // 200.
    static const char *const script = R"(
import json, sys, xml.etree.ElementTree as ET
ns = {'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
      'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
      'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
      'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
      'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0'}
q = lambda n: '{%s}%s' % (ns[n.split(':')[0]], n.split(':')[1])
root = ET.parse(sys.argv[1]).getroot()
fill, breaks = {}, set()
for st in root.iter(q('style:style')):
    name = st.get(q('style:name'))
    cp = st.find('style:table-cell-properties', ns)
    if cp is not None and cp.get(q('fo:background-color')) not in (None, 'transparent'):
        fill[name] = cp.get(q('fo:background-color'))
    rp = st.find('style:table-row-properties', ns)
    if rp is not None and rp.get(q('fo:break-before')) == 'page':
        breaks.add(name)
table = root.find('.//table:table', ns)
cells, rowbreaks, row = {}, [], 0
for r in table.iter(q('table:table-row')):
    for _ in range(int(r.get(q('table:number-rows-repeated'), '1'))):
        row += 1
        if r.get(q('table:style-name')) in breaks:
            rowbreaks.append(row)
        col = 0
        for c in r:
            for _ in range(int(c.get(q('table:number-columns-repeated'), '1'))):
                col += 1
                text = '\n'.join(''.join(t.itertext()) for t in c.findall('text:p', ns))
                name = ''.join(chr(64 + d) for d in ([col] if col <= 26 else [(col - 1) // 26, (col - 1) % 26 + 1])) + str(row)
                if text or c.get(q('table:style-name')) in fill:
                    cells[name] = {'text': text, 'fill': fill.get(c.get(q('table:style-name')), '')}
        if row > 200:
            break
pictures = [d.text or '' for d in root.iter(q('office:binary-data'))]
json.dump({'cells': cells, 'breaks': rowbreaks, 'pictures': pictures}, sys.stdout)
)";
    // With -c, Python takes the next argument as sys.argv[1], so the script reads the fods path
    // from there and prints JSON on stdout.
    const auto r = exportfixture::RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(script), fods});
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    // If the output is not valid JSON, the object is empty, and every lookup through Shown then
    // yields an empty string.
    return QJsonDocument::fromJson(r.Out.toUtf8()).object();
}

// Returns the field What of one cell. A cell the script left out, because it has no text and no
// fill, gives an empty string. The fill checks against QString() rely on this.
QString Shown(const QJsonObject &Sheet, const char *Cell, const char *What = "text")
{
    return Sheet.value(QStringLiteral("cells")).toObject().value(QLatin1String(Cell)).toObject().value(QLatin1String(What)).toString();
}

// The memos are laid out by top position 0, 20, 40 and 60, which become sheet rows 1 to 4. Column
// A starts at left 0 and column B at left 150.
void FillReceipt(Pages &p)
{
    p.Memo(0, 0, 150, 20, QStringLiteral("Cliente"));
    p.Memo(150, 0, 150, 20, QStringLiteral("Valor"));
    p.Memo(0, 20, 150, 20, QStringLiteral("Maria & José"));
    TlvxMemoView *v = p.Memo(150, 20, 150, 20, QStringLiteral("1.234,56"));
    // A numeric kind with a comma decimal separator lets "1.234,56" reach the sheet as the number
    // 1234.56. The CSV shows it unquoted.
    v->DisplayFormat()->Kind = fkNumeric;
    v->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
    // This dash is marked numeric but is not a number. The tests expect it in the CSV as quoted
    // text in column B of row 3.
    TlvxMemoView *dash = p.Memo(150, 40, 150, 20, QStringLiteral("-"));
    dash->DisplayFormat()->Kind = fkNumeric;
    // A control character pasted into a memo: XML cannot carry it, and one
    // such character made the whole workbook unreadable.
    p.Memo(0, 60, 150, 20, QStringLiteral("Obs\u0001 paga"));
}

} // namespace

// The XML spreadsheet must be well-formed and must read back in Calc with the same four rows of
// cells.
TEST(CalcWorkbooks, XmlSpreadsheetOpensWithItsCells)
{
    REQUIRE_OFFICE();
    QTemporaryDir dir;
    Pages p;
    FillReceipt(p);
    std::unique_ptr<TlvxXMLExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXMLExport>());
    filter->SetShowProgress(false);
    filter->SetShowDialog(false);
    const QString file = dir.filePath(QStringLiteral("parcelas.xls"));
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));
    // The xmllint check runs only where the tool exists. The CSV checks run in either case.
    if (testtools::NeedTool("xmllint")) {
        const auto r = exportfixture::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    }
    const QStringList csv = CsvOf(file, dir.path());
    ASSERT_GE(csv.size(), 3);
    EXPECT_TRUE(csv[0].startsWith(QStringLiteral("\"Cliente\",\"Valor\""))) << csv.join(QLatin1Char('|')).toStdString();
    // An ampersand that reads back unchanged shows the XML escaped it. The unquoted 1234.56 shows
    // Calc took the amount as a number.
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("\"Maria & José\",1234.56"))) << csv.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(csv[2].startsWith(QStringLiteral(",\"-\""))) << csv.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(csv.size(), 4);
    // Only the control character is dropped; the space after it stays.
    EXPECT_TRUE(csv[3].startsWith(QStringLiteral("\"Obs paga\""))) << csv.join(QLatin1Char('|')).toStdString();
}

// With the Calc provider registered, the XLS export drives the office instead of a spreadsheet
// application. The workbook it saves must read back as the same cells.
TEST(CalcWorkbooks, AutomationExportYieldsTheSameCells)
{
    REQUIRE_OFFICE();
    RegisterCalcAutomationProvider();
    QTemporaryDir dir;
    Pages p;
    FillReceipt(p);
    std::unique_ptr<TlvxXLSExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXLSExport>());
    filter->SetShowProgress(false);
    const QString file = dir.filePath(QStringLiteral("parcelas.xls"));
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));
    // Unregistering before the checks below keeps a failing check there from leaving the provider
    // registered for later tests.
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // A real workbook in the binary format, not the XML it was made from.
    EXPECT_TRUE(exportfixture::ReadFile(file).startsWith(QByteArray("\xD0\xCF\x11\xE0", 4)));
    const QStringList csv = CsvOf(file, dir.path());
    ASSERT_GE(csv.size(), 3);
    EXPECT_TRUE(csv[0].startsWith(QStringLiteral("\"Cliente\",\"Valor\""))) << csv.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("\"Maria & José\",1234.56"))) << csv.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(csv[2].startsWith(QStringLiteral(",\"-\""))) << csv.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(csv.size(), 4);
    EXPECT_TRUE(csv[3].startsWith(QStringLiteral("\"Obs paga\""))) << csv.join(QLatin1Char('|')).toStdString();
}

namespace {

// The processes whose command line mentions Text, zombies left out.
QStringList ProcessesMentioning(const QString &Text)
{
    // Walks every directory under /proc and treats each as a process, returning "pid command line"
    // entries.
    QStringList found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        const QByteArray stat = exportfixture::ReadFile(dir + QStringLiteral("/stat"));
        // The state letter follows the last ')' of stat, because the process name in parentheses
        // may itself contain ')'. A directory whose stat has no ')' is skipped.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "Z")
            continue;
        QByteArray cmd = exportfixture::ReadFile(dir + QStringLiteral("/cmdline"));
        // The arguments in cmdline are separated by NUL bytes. They are joined with spaces so that
        // a path with spaces can be matched whole.
        cmd.replace('\0', ' ');
        if (QString::fromUtf8(cmd).contains(Text))
            found << QFileInfo(dir).fileName() + QLatin1Char(' ') + QString::fromUtf8(cmd);
    }
    return found;
}

} // namespace

// The export must save through the office into folders whose names hold spaces and an accent. It
// must keep the event loop running meanwhile and leave no office process behind.
TEST(CalcWorkbooks, AutomationSavesIntoFoldersWithSpacesAndLeavesNoOffice)
{
    REQUIRE_OFFICE();
    // The program's name has a space, and so its temporary folders have
    // one; the folder chosen by the user has a space and an accent.
    QTemporaryDir base;
    const QString temp = base.filePath(QStringLiteral("temp dir"));
    QDir(base.path()).mkpath(QStringLiteral("temp dir"));
    QDir(base.path()).mkpath(QStringLiteral("Área de teste"));
    // qgetenv gives a null array when TMPDIR is unset. This lets the restore below unset it again
    // instead of setting it empty.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QString oldName = QCoreApplication::applicationName();
    // With TMPDIR inside the test folder, any office process the export starts mentions that path,
    // which is how leftovers are found afterwards.
    qputenv("TMPDIR", temp.toUtf8());
    QCoreApplication::setApplicationName(QStringLiteral("ZI Duzira"));
    RegisterCalcAutomationProvider();

    Pages p;
    FillReceipt(p);
    std::unique_ptr<TlvxXLSExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXLSExport>());
    filter->SetShowProgress(true);
    const QString file = base.filePath(QStringLiteral("Área de teste/parcelas.xls"));
    filter->SetFileName(file);
    // The window's thread goes on while the office works.
    int ticks = 0;
    QTimer tick;
    // The counter grows only while the event loop delivers timer events, so it measures whether
    // Export blocks the thread.
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(100);
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(p.Export(filter.get()));
    const qint64 took = clock.elapsed();
    tick.stop();
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    QCoreApplication::setApplicationName(oldName);
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);

    // Converted well within the time the export allows the office.
    EXPECT_LT(took, 120000);
    // At least a third of the ticks a free-running 100 ms timer would give: an export of 6000 ms
    // allows 60, so more than 20 are needed.
    EXPECT_GT(ticks, took / 100 / 3) << took << " ms";
    QStringList left = ProcessesMentioning(temp);
    // The office may take a moment to exit, so the list is polled up to 20 times at 100 ms
    // intervals before the check.
    for (int i = 0; i < 20 && !left.isEmpty(); ++i) {
        QThread::msleep(100);
        left = ProcessesMentioning(temp);
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(exportfixture::ReadFile(file).startsWith(QByteArray("\xD0\xCF\x11\xE0", 4)));
    const QStringList csv = CsvOf(file, base.path());
    ASSERT_GE(csv.size(), 2);
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("\"Maria & José\",1234.56"))) << csv.join(QLatin1Char('|')).toStdString();
}

TEST(CalcWorkbooks, AutomationWorkbookLooksLikeThePreview)
{
    REQUIRE_OFFICE();
    RegisterCalcAutomationProvider();
    QTemporaryDir dir;
    // A built report of two pages: a grey header, plain rows, a yellow
    // total and a check box ticked on one row and not on the other; then a
    // second page.
    TlvxReport report;
    report.EngineOptions()->SetNewSilentMode(simReThrow);
    TlvxBand *band = nullptr;
    // The lambda captures band by reference, so each memo goes into whichever band the loop made
    // last.
    const auto memo = [&band](long double Left, long double Top, const QString &Text, TColor Fill = clNone) {
        auto *m = new TlvxMemoView(band);
        m->SetBounds(Left, Top, 150, 20);
        m->Font()->SetName(QStringLiteral("Arial"));
        m->Font()->SetSize(10);
        m->SetText(Text);
        m->SetColor(Fill);
        return m;
    };
    const auto amount = [&memo](long double Top, const QString &Text, TColor Fill = clNone) {
        TlvxMemoView *v = memo(150, Top, Text, Fill);
        v->DisplayFormat()->Kind = fkNumeric;
        v->DisplayFormat()->FormatStr = QStringLiteral("%2.2n");
        v->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
        return v;
    };
    // The first page gets the header, rows, total and check boxes. The second page gets only its
    // label and then leaves the loop.
    for (int page = 0; page < 2; ++page) {
        auto *p = new TlvxReportPage(&report);
        p->SetName(QStringLiteral("Pagina%1").arg(page + 1));
        band = new TlvxReportTitle(p);
        band->SetName(QStringLiteral("Titulo%1").arg(page + 1));
        band->SetHeight(100);
        if (page == 1) {
            memo(0, 0, QStringLiteral("Página 2"));
            break;
        }
        memo(0, 0, QStringLiteral("Cliente"), clSilver);
        memo(150, 0, QStringLiteral("Valor"), clSilver);
        memo(0, 20, QStringLiteral("Maria"));
        amount(20, QStringLiteral("1.234,56"));
        memo(0, 40, QStringLiteral("José"));
        amount(40, QStringLiteral("100,00"));
        memo(0, 60, QStringLiteral("Total"), clYellow);
        amount(60, QStringLiteral("1.334,56"), clYellow);
        for (const bool ticked : {true, false}) {
            auto *box = new TlvxCheckBoxView(band);
            box->SetBounds(300, ticked ? 20 : 40, 20, 20);
            box->SetChecked(ticked);
        }
    }
    // PrepareReport builds the report's pages, which the export then writes as sheet rows.
    ASSERT_TRUE(report.PrepareReport());

    std::unique_ptr<TlvxXLSExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXLSExport>());
    filter->SetShowProgress(false);
    const QString file = dir.filePath(QStringLiteral("parcelas.xls"));
    filter->SetFileName(file);
    filter->SetShowDialog(false);
    ASSERT_TRUE(report.Export(filter.get()));
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    const QJsonObject sheet = SheetOf(file, dir.path());
    const QString all = QString::fromUtf8(QJsonDocument(sheet.value(QStringLiteral("cells")).toObject()).toJson());
    // Numbers in the format the report gives them (separators of the locale
    // LibreOffice runs in here).
    EXPECT_EQ(Shown(sheet, "B2"), QStringLiteral("1,234.56")) << all.toStdString();
    EXPECT_EQ(Shown(sheet, "B3"), QStringLiteral("100.00")) << all.toStdString();
    EXPECT_EQ(Shown(sheet, "B4"), QStringLiteral("1,334.56")) << all.toStdString();
    // Each cell has its own style's fill and no other.
    EXPECT_EQ(Shown(sheet, "A1", "fill"), QStringLiteral("#c0c0c0")) << all.toStdString();
    // A2 and B3 do not appear as filled cells, so no fill from the header or total has spread to
    // plain rows.
    EXPECT_EQ(Shown(sheet, "A2", "fill"), QString()) << all.toStdString();
    EXPECT_EQ(Shown(sheet, "B3", "fill"), QString()) << all.toStdString();
    EXPECT_EQ(Shown(sheet, "B4", "fill"), QStringLiteral("#ffff00")) << all.toStdString();
    // The check boxes are pictures of the report, the ticked one unlike the
    // other.
    const QJsonArray pictures = sheet.value(QStringLiteral("pictures")).toArray();
    // The count of two assumes the sheet holds no picture other than the two check boxes.
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_NE(pictures[0].toString(), pictures[1].toString());
    // The second page begins at its first row, and nothing follows it.
    QString second;
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    // Finds the A1 name of the cell showing the second page's label, whatever row the export
    // placed it on.
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.value().toObject().value(QStringLiteral("text")).toString() == QStringLiteral("Página 2"))
            second = it.key();
    ASSERT_FALSE(second.isEmpty()) << all.toStdString();
    const QJsonArray breaks = sheet.value(QStringLiteral("breaks")).toArray();
    ASSERT_EQ(breaks.size(), 1) << QJsonDocument(breaks).toJson().toStdString();
    // The single page break must fall on that label's row and in column A, e.g. a break at row 7
    // matches "A7".
    EXPECT_EQ(QStringLiteral("A") + QString::number(breaks[0].toInt()), second);
}

// Creating the application object must throw when the office cannot be found.
TEST(CalcWorkbooks, WithoutLibreOfficeTheApplicationCannotBeCreated)
{
    // The provider refuses when the office is missing; simulated by a PATH
    // without it.
    const QByteArray path = qgetenv("PATH");
    // A PATH without the office makes the provider unable to find it.
    qputenv("PATH", QByteArray("/nonexistent"));
    RegisterCalcAutomationProvider();
    EXPECT_THROW(CreateOleObject(QStringLiteral("Excel.Application")), Exception);
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    // PATH is restored even when the throw check fails, because EXPECT_THROW does not leave the
    // test.
    qputenv("PATH", path);
}

