/*
 * Tests the spreadsheet export with a recording automation server registered under
 * "Excel.Application", so every property read, property set and method call becomes a text line
 * the tests can search. Each returned object is a new recorder whose path is the call that
 * produced it, so chains read as "Excel.WorkBooks.Add.WorkSheets(1)...". The last array assigned
 * is kept so cells can be read back. Other tests check the column-letter and number-format helpers
 * and the dialog. The LibreOffice path is tested with a shell script named soffice put first on
 * the PATH, with errors collected from a silent report and a cancel sent from the progress window.
 */
#include "ExportFixture.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Automation.h"
#include "platform/os/AutomationRegistry.h"
#include "platform/os/CalcAutomation.h"
#include "report/export/lvxExportText.h"
#include "report/export/lvxExportXLS.h"
#include "report/export/lvxExportXLSDialog.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxReportOptions.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using exportfixture::Pages;

namespace {

// An automation server that records every call as "path.Member(args)" or
// "path.Member(args) := value" and hands out recorders for results.
struct Log {
    // Calls holds every call in order. LastArray holds the last array value assigned, which Cell
    // reads. Names gives each member name its id: its position plus one.
    QStringList Calls;
    Variant LastArray;
    QStringList Names;
};

// Arrays are shown as [array] and empty arguments as <>, so the call lines stay short and
// comparable.
QString Text(const Variant &V)
{
    if (V.IsArray())
        return QStringLiteral("[array]");
    if (V.IsEmpty())
        return QStringLiteral("<>");
    return V.ToString();
}

class TRecorder : public IDispatch {
public:
    TRecorder(std::shared_ptr<Log> L, QString Path) : m_log(std::move(L)), m_path(std::move(Path)) {}
    // Ids are given out in the order names are first seen, and the list is shared through the Log.
    // A name therefore has the same id on every recorder, and ids start at 1.
    int32_t GetIDsOfNames(const QString &name, int32_t &dispId) override
    {
        int i = int(m_log->Names.indexOf(name));
        if (i < 0) {
            m_log->Names << name;
            i = int(m_log->Names.size()) - 1;
        }
        dispId = i + 1;
        return S_OK_CODE;
    }
    int32_t Invoke(int32_t dispId, uint16_t flags, const Variant *args, int argCount, Variant *result,
                   AutomationExceptionInfo &) override
    {
        const QString name = m_log->Names[dispId - 1];
        const bool put = flags & DISPATCH_PROPERTYPUT;
        QStringList a;
        // Arguments arrive last-first, so the loop walks them backwards. For a property set,
        // args[0] holds the assigned value, so the loop stops before it.
        for (int i = argCount - 1; i >= (put ? 1 : 0); --i)
            a << Text(args[i]);
        QString call = m_path + QLatin1Char('.') + name + (a.isEmpty() ? QString() : QLatin1Char('(') + a.join(QLatin1Char(',')) + QLatin1Char(')'));
        if (put) {
            call += QStringLiteral(" := ") + Text(args[0]);
            if (args[0].IsArray())
                m_log->LastArray = args[0];
        }
        m_log->Calls << call;
        // Left and Top answer 10 so that positions computed from a cell are numbers. Every other
        // result is a recorder whose path is this call's own text.
        if (result)
            *result = name == QLatin1String("Left") || name == QLatin1String("Top")
                ? Variant(10.0)
                : Variant(std::shared_ptr<IDispatch>(std::make_shared<TRecorder>(m_log, call)));
        return S_OK_CODE;
    }

private:
    std::shared_ptr<Log> m_log;
    QString m_path;
};

class XlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<Log>();
        // The provider captures this fixture's log, so every automation object the filter creates
        // reports into the same list. TearDown removes it again.
        RegisterAutomationProvider(QStringLiteral("Excel.Application"), [this]() -> std::shared_ptr<IDispatch> {
            return std::make_shared<TRecorder>(log, QStringLiteral("Excel"));
        });
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxXLSExport>());
        filter->SetShowProgress(false);
        filter->SetFileName(dir.filePath(QStringLiteral("book.xls")));
    }
    void TearDown() override { UnregisterAutomationProvider(QStringLiteral("Excel.Application")); }

    QStringList Matching(const QString &Part) const { return log->Calls.filter(Part); }
    // Reads element (r, c) of the last array assigned. The fast path's values are read from (1,
    // 1), the cell-by-cell path's from (0, 0).
    Variant Cell(int r, int c) const { return VarArrayGet(log->LastArray, {r, c}); }
    TlvxMemoView *Number(long double Top, const QString &Text, const QString &Fmt)
    {
        TlvxMemoView *m = p.Memo(0, Top, 100, 20, Text);
        // A numeric format with a comma decimal separator and a dot thousands separator, so
        // "1.234,50" can be read as 1234.5.
        m->DisplayFormat()->Kind = fkNumeric;
        m->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
        m->DisplayFormat()->ThousandSeparator = QStringLiteral(".");
        m->DisplayFormat()->FormatStr = Fmt;
        return m;
    }

    std::shared_ptr<Log> log;
    Pages p;
    std::unique_ptr<TlvxXLSExport> filter;
    QTemporaryDir dir;
};

} // namespace

TEST(XlsNames, ColumnLettersAndNumberFormats)
{
    // Letters run without a zero digit: 27 is AA, 53 is BA, and 254 is I (9) × 26 + T (20) = IT.
    const std::pair<int, const char *> letters[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {254, "IT"}};
    for (const auto &[n, text] : letters)
        EXPECT_EQ(TlvxExcel::ColumnLetters(n), QLatin1String(text)) << n;
    // The spreadsheet's own codes: the workbook shows the user's separators.
    struct Case {
        const char *fmt;
        bool grouping;
        const char *expected;
    } cases[] = {{"%2.2n", true, "#,##0.00"}, {"%2.0n", true, "#,##0"}, {"%2.2m", false, "0.00"},
                 {"%2.3f", true, "0.000"},    {"%2.0f", true, "0"},     {"%2.2d", true, "#.##"},
                 {"%g", true, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(TlvxXLSExport::ExcelNumberFormat(QLatin1String(c.fmt), c.grouping), QLatin1String(c.expected)) << c.fmt;
}

TEST_F(XlsTest, FastPathCallsValuesAndGroupedRanges)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("a"));
    p.Memo(100, 0, 200, 40, QStringLiteral("wide"));
    p.Memo(0, 20, 100, 20, QStringLiteral("b"));
    ASSERT_TRUE(p.Export(filter.get()));
    const QStringList &c = log->Calls;
    // The exact order of the first calls is checked, and the last call must be Quit.
    ASSERT_GE(c.size(), 5);
    EXPECT_EQ(c[0], QStringLiteral("Excel.Application"));
    EXPECT_EQ(c[1], QStringLiteral("Excel.Application.ScreenUpdating := False"));
    EXPECT_TRUE(c.contains(QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1)")));
    // Rows of equal height: one call for the whole sheet.
    EXPECT_EQ(Matching(QStringLiteral("RowHeight")).size(), 1);
    EXPECT_TRUE(c.contains(QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Range(A1:A3).RowHeight := 15,25")));
    // Only the 200 × 40 memo spans two rows, so B1:B2 is the only merged range.
    EXPECT_EQ(Matching(QStringLiteral("MergeCells := True")),
              QStringList{QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Range(B1:B2).MergeCells := True")});
    // One style for all three cells, in one call, the list separator between.
    EXPECT_TRUE(c.contains(QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Range(A1;B1:B2;A2).Style := S0")));
    // The only page ends the sheet: a break below it would print a blank page.
    EXPECT_TRUE(Matching(QStringLiteral("PageBreak")).isEmpty());
    EXPECT_TRUE(c.contains(QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Range(A1,C3).Value := [array]")));
    // In text mode each value starts with an apostrophe, so the spreadsheet keeps it as text.
    EXPECT_EQ(Cell(1, 1).ToString(), QStringLiteral("'a"));
    EXPECT_EQ(Cell(1, 2).ToString(), QStringLiteral("'wide"));
    EXPECT_EQ(Cell(2, 1).ToString(), QStringLiteral("'b"));
    EXPECT_TRUE(Matching(QStringLiteral(".SaveAs(")).first().contains(filter->FileName()));
    EXPECT_EQ(c.last(), QStringLiteral("Excel.Quit"));
}

TEST_F(XlsTest, NumbersTextsAndLongTexts)
{
    Number(0, QStringLiteral("1.234,50"), QStringLiteral("%2.2n"));
    Number(20, QStringLiteral("1.2.3"), QString());
    Number(40, QStringLiteral("-"), QString());
    p.Memo(0, 60, 100, 20, QString(900, QLatin1Char('x')));
    p.Memo(0, 80, 100, 20, QString(901, QLatin1Char('y')));
    // With AsText off, values that parse as numbers in the memo's format are written as numbers.
    filter->AsText = false;
    ASSERT_TRUE(p.Export(filter.get()));
    EXPECT_TRUE(Cell(1, 1).IsFloat());
    EXPECT_DOUBLE_EQ(Cell(1, 1).ToDouble(), 1234.5);
    // These two do not parse as numbers, so they stay text, without the apostrophe.
    EXPECT_EQ(Cell(2, 1).ToString(), QStringLiteral("1.2.3"));
    EXPECT_EQ(Cell(3, 1).ToString(), QStringLiteral("-"));
    EXPECT_EQ(Cell(4, 1).ToString().size(), 901); // the apostrophe and 900 characters
    // Text longer than 900 characters is cut to 900 and then gets its apostrophe. A 900-character
    // text keeps every character, for 901 in all.
    EXPECT_EQ(Cell(5, 1).ToString(), QLatin1Char('\'') + QString(900, QLatin1Char('y')));
    EXPECT_TRUE(log->Calls.contains(QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Range(A1).NumberFormat := #,##0.00")));
}

TEST_F(XlsTest, RangesEndAtColumn254)
{
    TlvxExcel excel;
    excel.WorkSheet = Variant(std::shared_ptr<IDispatch>(std::make_shared<TRecorder>(log, QStringLiteral("S"))));
    // Starting at 250, ten columns would pass 254, so the range stops at IT: IP1 to IT2.
    excel.SetRange(250, 1, 10, 2);
    // A start past 254 and a width of zero both make no Range call.
    excel.SetRange(255, 1, 1, 1);
    excel.SetRange(1, 1, 0, 1);
    EXPECT_EQ(log->Calls, QStringList{QStringLiteral("S.Range(IP1,IT2)")});
    EXPECT_EQ(excel.Range.ToDispatch() != nullptr, true);
}

TEST_F(XlsTest, CellByCellPathSetsStylesMergesAndFrames)
{
    // The memo's trailing line break is dropped in the cell, and its 200 × 40 size covers A1:B2.
    TlvxMemoView *m = p.Memo(0, 0, 200, 40, QStringLiteral("x\r\n"));
    m->Frame()->SetTyp({ftLeft, ftTop});
    p.Memo(100, 40, 150, 20, QStringLiteral("y"));
    p.Memo(200, 20, 50, 20, QStringLiteral("z"));
    filter->FastExport = false;
    ASSERT_TRUE(p.Export(filter.get()));
    const QStringList &c = log->Calls;
    const QString range = QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Range(A1,B2)");
    EXPECT_TRUE(c.contains(range + QStringLiteral(".Style := S0")));
    EXPECT_TRUE(c.contains(range + QStringLiteral(".MergeCells := True")));
    // Only the left and top frame edges were set, so border items 7 and 8 get a line style and
    // item 10 is never used.
    EXPECT_TRUE(c.contains(range + QStringLiteral(".Cells.Borders.Item(7).Linestyle := 1")));
    EXPECT_TRUE(c.contains(range + QStringLiteral(".Borders.Item(8).Linestyle := 1")));
    EXPECT_TRUE(Matching(QStringLiteral("Item(10)")).isEmpty());
    EXPECT_EQ(Cell(0, 0).ToString(), QStringLiteral("x"));
    // Here the array is zero-based and indexed (row, column): y at top 40 and left 100 is (2, 1),
    // and z at top 20 and left 200 is (1, 2).
    EXPECT_EQ(Cell(2, 1).ToString(), QStringLiteral("y"));
    EXPECT_EQ(Cell(1, 2).ToString(), QStringLiteral("z"));
    // Row heights go row by row on this path.
    EXPECT_EQ(Matching(QStringLiteral(".RowHeight := ")).size(), 3);
}

TEST_F(XlsTest, PictureLandsAtItsTopLeftCellScaled)
{
    auto *shape = p.Add<TlvxShapeView>(0, 0, 138, 69);
    shape->SetShape(skEllipse);
    shape->SetColor(clRed);
    ASSERT_TRUE(p.Export(filter.get()));
    const QString pic = QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Pictures(1)");
    // The picture is pasted at A1. Its position then starts from the 10 the recorder answers for
    // the cell's Left and Top, and it ends up at 11.
    EXPECT_TRUE(log->Calls.contains(QStringLiteral("Excel.WorkBooks.Add.WorkSheets(1).Range(A1,A1).PasteSpecial(<>,<>,<>,<>)")));
    EXPECT_TRUE(log->Calls.contains(pic + QStringLiteral(".Left := 11")));
    EXPECT_TRUE(log->Calls.contains(pic + QStringLiteral(".Top := 11")));
    EXPECT_TRUE(log->Calls.contains(pic + QStringLiteral(".Width := 100")));
    EXPECT_TRUE(log->Calls.contains(pic + QStringLiteral(".Height := 50")));
}

TEST_F(XlsTest, MissingApplicationFailsTheExport)
{
    // Without a provider, creating the application throws, and the export passes that exception on
    // to the caller.
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    p.Memo(0, 0, 100, 20, QStringLiteral("a"));
    try {
        p.Export(filter.get());
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Identificador de classe inválido: Excel.Application"));
    }
    // With no file name and no stream, Start refuses before any automation call.
    filter->SetFileName(QString());
    EXPECT_FALSE(filter->Start());
}

TEST(XlsDialog, ContinuousMapsToEmptyLinesAndHeaders)
{
    std::unique_ptr<TlvxXLSExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXLSExport>());
    filter->EmptyLines = false;
    TlvxXLSExportDialog dialog;
    dialog.ReadFilterOptions(filter.get());
    // EmptyLines off shows as Continuous checked. Unchecking it turns EmptyLines on and leaves
    // header/footer suppression off.
    EXPECT_TRUE(dialog.ContinuousCB->isChecked());
    dialog.ContinuousCB->setChecked(false);
    dialog.AsTextCB->setChecked(true);
    dialog.WriteFilterOptions(filter.get());
    EXPECT_TRUE(filter->EmptyLines);
    EXPECT_FALSE(filter->SuppressPageHeadersFooters());
    EXPECT_TRUE(filter->AsText);
}

namespace {

// A stand-in for the office, first on the PATH, serving the real
// automation server; Script is its shell text. A null Script leaves no
// office on the PATH at all.
class FakeOffice {
public:
    // The PATH in force is saved so the destructor can restore it.
    explicit FakeOffice(const QString &Script) : m_path(qgetenv("PATH"))
    {
        if (Script.isNull()) {
            // The PATH holds only an empty folder, so no soffice can be found.
            qputenv("PATH", m_dir.path().toUtf8());
        } else {
            QFile f(m_dir.filePath(QStringLiteral("soffice")));
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\n" + Script.toUtf8());
            f.close();
            // Only the owner can read, write and run the script, and its folder goes first on the
            // PATH.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("PATH", (m_dir.path() + QLatin1Char(':')).toUtf8() + m_path);
        }
        // This registers the office-backed provider under "Excel.Application", which the
        // destructor removes.
        RegisterCalcAutomationProvider();
    }
    ~FakeOffice()
    {
        UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
        qputenv("PATH", m_path);
    }
    QString FilePath(const QString &Name) const { return m_dir.filePath(Name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

// A built one-page report whose errors are collected, and the filter that
// saves it into a folder with a space in its name.
struct OfficeExport {
    OfficeExport()
    {
        // Silent mode keeps the errors in the report's list, where Errors() reads them joined by
        // "|".
        Report.EngineOptions()->SetNewSilentMode(simSilent);
        EXPECT_TRUE(Report.PrepareReport());
        Filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxXLSExport>());
        Filter->SetShowDialog(false);
        // The output folder's name has a space and an accented letter, so the path passed to the
        // office must survive both.
        QDir(Built.Dir.path()).mkdir(QStringLiteral("Área de teste"));
        File = Built.Dir.filePath(QStringLiteral("Área de teste/parcelas.xls"));
        Filter->SetFileName(File);
    }
    QString Errors() { return Report.ReportErrors()->join(QLatin1Char('|')); }

    exportfixture::BuiltReport Built;
    TlvxReport &Report = Built.Report;
    std::unique_ptr<TlvxXLSExport> Filter;
    QString File;
};

// Alive: not gone and not a zombie waiting to be reaped.
bool Alive(const QString &Pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the last ')' and a space. The last ')' is used because the command
    // name can itself contain parentheses. A missing file means the process is gone.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

} // namespace

TEST(XlsOffice, FailureIsToldInPortugueseWithTheOfficesReason)
{
    // Saved: the text that follows "Não foi possível salvar a planilha" on a
    // second line; the office's own reason, where it gives one, is kept.
    struct Case {
        const char *Name;
        QString Script, Error;
        bool Saved;
    } cases[] = {
        {"not installed", QString(), QStringLiteral("O LibreOffice não está instalado."), false},
        {"refused", QStringLiteral("echo 'Error: source file could not be loaded'\nexit 1\n"),
         QStringLiteral("O LibreOffice não converteu a planilha: Error: source file could not be loaded"), true},
        {"nothing written", QStringLiteral("exit 0\n"), QStringLiteral("O LibreOffice não gravou a planilha."), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FakeOffice office(c.Script);
        OfficeExport x;
        x.Filter->SetShowProgress(false);
        EXPECT_FALSE(x.Report.Export(x.Filter.get()));
        EXPECT_FALSE(QFileInfo::exists(x.File));
        const QString want =
            c.Saved ? QStringLiteral("Não foi possível salvar a planilha \"%1\".\n%2").arg(x.File, c.Error) : c.Error;
        EXPECT_EQ(x.Errors().toStdString(), want.toStdString());
    }
}

TEST(XlsOffice, NextExportStartsWithoutTheFailedOnesError)
{
    // An office that is not installed makes the first export fail and leave an error.
    FakeOffice office{QString()};
    OfficeExport x;
    x.Filter->SetShowProgress(false);
    EXPECT_FALSE(x.Report.Export(x.Filter.get()));
    EXPECT_FALSE(x.Errors().isEmpty());
    std::unique_ptr<TlvxSimpleTextExport> text(TlvxCustomExportFilter::CreateNoRegister<TlvxSimpleTextExport>());
    text->SetShowDialog(false);
    text->SetShowProgress(false);
    text->SetFileName(x.Built.Dir.filePath(QStringLiteral("parcelas.txt")));
    EXPECT_TRUE(x.Report.Export(text.get()));
    EXPECT_TRUE(QFileInfo::exists(text->FileName()));
    // A later successful export must leave the report's error list empty.
    EXPECT_EQ(x.Errors().toStdString(), "");
}

TEST(XlsOffice, CancelWhileSavingStopsTheOfficeAndWhatItStarted)
{
    // The office starts a helper of its own and waits for it, as the real
    // launcher does.
    QTemporaryDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    // The script starts a background sleep, writes that child's pid and then its own pid to the
    // file, and waits for the child.
    FakeOffice office(QStringLiteral("sleep 300 &\necho $! > '%1'\necho $$ >> '%1'\nwait\n").arg(pids));
    OfficeExport x;
    x.Filter->SetShowProgress(true);
    // The window stays alive while the office works: this timer runs, finds
    // the progress window saving and presses its Cancel.
    QString message;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        // Cancel is pressed only after both pids are written, that is, once the office is running.
        if (QFile(pids).size() == 0)
            return;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = dynamic_cast<TlvxProgress *>(w); progress && progress->isVisible()) {
                message = progress->Message();
                progress->CancelB()->click();
            }
    });
    press.start(100);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(x.Report.Export(x.Filter.get()));
    press.stop();
    // The export must end well before the 300-second sleep, which shows that the cancel stopped
    // the wait.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(message, QStringLiteral("Salvando arquivo..."));
    EXPECT_FALSE(QFileInfo::exists(x.File));
    // A cancel is not an error, so nothing may be reported.
    EXPECT_TRUE(x.Errors().isEmpty()) << x.Errors().toStdString();
    const QStringList started = QString::fromUtf8(exportfixture::ReadFile(pids)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(started.size(), 2);
    for (const QString &pid : started) {
        QElapsedTimer gone;
        gone.start();
        // Each process gets up to five seconds to exit or become a zombie before it counts as left
        // running.
        while (Alive(pid) && gone.elapsed() < 5000)
            QThread::msleep(50);
        EXPECT_FALSE(Alive(pid)) << "process " << pid.toStdString() << " left running";
    }
}
