/*
 * Tests the report object: clearing it, loading and saving templates with their options and
 * collections, passwords, error lists, preparing with a run snapshot, the build timer and
 * previews, and expression evaluation. It also covers scripts in four languages, template
 * inheritance, runtime start-up and shutdown, printer choice, printing events and detail reports.
 * SetUpTestSuite installs makers so that every report gets a TTestEngine, which only counts runs
 * and echoes aggregate calls, and a TTestPages, which records what the report asks of its pages.
 * Modal windows are answered by Answer, queued before the blocking call, and message boxes are
 * recorded by BoxRecorder instead of being shown.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxInheritError.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxVariables.h"
#include "report/model/lvxIOTransport.h"
#include "report/runtime/lvxPassw.h"
#include "report/runtime/lvxPrinter.h"
#include "report/runtime/lvxDialogForm.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "report/runtime/lvxIOTransportDialog.h"
#include "report/runtime/lvxIOTransportIntf.h"
#include "report/runtime/lvxPrinter.h"
#include "report/runtime/lvxPrintPages.h"
#include "report/model/lvxChBox.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_ibasic.h"
#include "script/vp_icpp.h"
#include "script/vp_ijs.h"
#include "script/vp_ipascal.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Dialogs.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include "fuzz/ReportScriptFuzz.h"
#include <QLabel>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Stands in for the building engine: counts its runs.
class TTestEngine : public TlvxCustomEngine {
public:
    using TlvxCustomEngine::TlvxCustomEngine;
    // Counts the run and reports success without building any page.
    bool Run(bool, bool, TlvxPage *) override
    {
        ++Runs;
        return true;
    }
    // Echoes what reached the engine as name:expression:flags, so SUM(1 + 2, 0, 3) comes back as
    // "SUM:1 + 2:3".
    Variant GetAggregateValue(const QString &Name, const QString &Expression, TlvxBand *, int Flags) override
    {
        return Name + QLatin1Char(':') + Expression + QLatin1Char(':') + QString::number(Flags);
    }
    int Runs = 0;
};

// Stands in for the prepared pages: what the report asks of them.
class TTestPages : public TlvxCustomPreviewPages {
public:
    using TlvxCustomPreviewPages::TlvxCustomPreviewPages;
    // Only counts the clears; there is nothing to clear.
    void Clear() override { ++Clears; }
    // Logical page numbers start at 1, so FCurPage 4 reads as page 5.
    int GetLogicalPageNo() override { return FCurPage + 1; }
    int GetLogicalTotalPages() override { return 1; }
    bool Print() override { return true; }
    bool Export(TlvxCustomExportFilter *) override { return true; }
    using TlvxCustomPreviewPages::FCurPage;
    int Clears = 0;
};

// Prepared pages of N pages that print through the real print run.
class TPrintablePages : public TTestPages {
public:
    // Builds N empty report pages owned by this object through the unique_ptrs.
    TPrintablePages(TlvxReport *R, int N) : TTestPages(R)
    {
        for (int i = 0; i < N; ++i)
            Pages.push_back(std::make_unique<TlvxReportPage>());
    }
    int GetCount() override { return int(Pages.size()); }
    TlvxReportPage *GetPage(int Index) override { return Pages[size_t(Index)].get(); }
    void DrawPage(int, TCanvas *, long double, long double, long double, long double, bool) override {}
    void ClearPageCache() override {}
    // Runs the real page printing with a fresh copy counter and a scale of 1.
    bool Print() override
    {
        int copyNo = 0;
        long double scale = 1;
        return lvxPrintPages(this, copyNo, scale);
    }
    std::vector<std::unique_ptr<TlvxReportPage>> Pages;
};

// Printers that take jobs and print nothing.
void UseQuietPrinters(const QStringList &Names)
{
    // The printer list is built from Names each time the source enumerates it. The default is the
    // first name, so Names must not be empty.
    TlvxPrinterSource source;
    source.Enumerate = [Names] {
        std::vector<std::unique_ptr<TlvxCustomPrinter>> list;
        for (const QString &n : Names)
            list.push_back(std::make_unique<TlvxVirtualPrinter>(n, QString()));
        return list;
    };
    source.DefaultPrinterName = [Names] { return Names.first(); };
    lvxSetInstalledPrinters(std::make_unique<TlvxPrinters>(source));
}

// Message boxes answered and recorded instead of shown.
struct BoxRecorder {
    QStringList Texts;
    BoxRecorder()
    {
        // Every box is answered IDOK, and its text is kept in order.
        SetMessageBoxHook([this](const QString &Text, const QString &, unsigned) {
            Texts.append(Text);
            return IDOK;
        });
    }
    // Uninstalls the hook when the recorder goes out of scope.
    ~BoxRecorder() { SetMessageBoxHook(nullptr); }
};

class ReportTest : public ::testing::Test {
protected:
    // Runs once for the suite. The languages must be registered before any report compiles a
    // script, and the makers must be set before any TlvxReport is built, because the report
    // refuses to be built without them.
    static void SetUpTestSuite()
    {
        vpRegisterPascalScript();
        vpRegisterCppScript();
        vpRegisterBasicScript();
        vpRegisterJScript();
        lvxRuntimeStartup();
        lvxSetRuntimeMakers([](TlvxReport *R) { return new TTestEngine(R); },
                            [](TlvxReport *R) { return new TTestPages(R); });
    }
    // Valid only while the suite's makers are in place, since the engine is a TTestEngine only
    // then.
    TTestEngine *Engine(TlvxReport &R) { return static_cast<TTestEngine *>(R.Engine()); }
    QString Save(TlvxReport &R)
    {
        TMemoryStream s;
        R.SaveToStream(&s);
        // The saved bytes read as UTF-8 text.
        return QString::fromUtf8(s.Memory(), int(s.Size()));
    }
    void Load(TlvxReport &R, const QString &Xml)
    {
        TMemoryStream s;
        const QByteArray bytes = Xml.toUtf8();
        s.Write(bytes.constData(), bytes.size());
        // Rewinds before loading, because writing leaves the position at the end.
        s.SetPosition(0);
        R.LoadFromStream(&s);
    }
    // Answers the next modal window with the given action.
    template <class F> static void Answer(F Action)
    {
        // Polls every 10 ms. While no modal window is active yet it schedules itself again, so it
        // must be queued before the call that opens the window and blocks on it. It acts on the
        // first modal window it finds.
        QTimer::singleShot(10, [Action] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w) {
                Answer(Action);
                return;
            }
            Action(w);
        });
    }
};

TEST_F(ReportTest, ClearGivesAnEmptyScriptAndTheSystemVariables)
{
    TlvxReport r;
    r.SetScriptLanguage(QStringLiteral("JScript"));
    r.ScriptText()->Add(QStringLiteral("x"));
    r.OnStartReport = QStringLiteral("Proc");
    r.Clear();
    // Clear leaves an empty Pascal main block, the default language, OnStartReport cleared and the
    // 11 system variables, the fourth being Page#.
    EXPECT_EQ(r.ScriptText()->Text(), QStringLiteral("begin\r\n\r\nend.\r\n"));
    EXPECT_EQ(r.ScriptLanguage(), QStringLiteral("PascalScript"));
    EXPECT_TRUE(r.OnStartReport.isEmpty());
    EXPECT_EQ(r.SysVariables().size(), 11);
    EXPECT_EQ(r.SysVariables().at(3), QStringLiteral("Page#"));
    EXPECT_EQ(r.Version(), QStringLiteral("6.3.1"));
}

TEST_F(ReportTest, MissingFileLoadsNothingAndSaysNothing)
{
    BoxRecorder boxes;
    TlvxReport r;
    r.Variables()->SetVariables(QStringLiteral("A"), QStringLiteral("1"));
    // Loading a file that is not there fails without a box but still empties the report, as the
    // variable count shows.
    EXPECT_FALSE(r.LoadFromFile(QStringLiteral("/nonexistent/relatorio.lv3")));
    EXPECT_EQ(r.Variables()->Count(), 0);
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

TEST_F(ReportTest, LoadKeepsTheTemplateOptionsItShouldAndRestoresTheRest)
{
    TlvxReport tpl;
    tpl.EngineOptions()->SetMaxMemSize(5);
    tpl.EngineOptions()->SetDoublePass(true);
    tpl.EngineOptions()->SetConvertNulls(false);
    tpl.PreviewOptions()->SetZoom(3);
    tpl.PreviewOptions()->SetOutlineVisible(true);
    tpl.PrintOptions()->SetCopies(4);
    tpl.ShowProgress = false;
    tpl.IniFile = QStringLiteral("outro.ini");
    const QString xml = Save(tpl);

    TlvxReport r;
    r.EngineOptions()->SetMaxMemSize(20);
    r.PreviewOptions()->SetZoom(2);
    Load(r, xml);
    // The loading report keeps its own memory size and zoom, ShowProgress and IniFile return to
    // their defaults, and the other options come from the template.
    EXPECT_EQ(r.EngineOptions()->MaxMemSize(), 20);
    EXPECT_EQ(r.PreviewOptions()->Zoom(), 2);
    EXPECT_TRUE(r.ShowProgress);
    EXPECT_EQ(r.IniFile, QStringLiteral("\\Software\\Corvane"));
    EXPECT_TRUE(r.EngineOptions()->DoublePass());
    EXPECT_FALSE(r.EngineOptions()->ConvertNulls());
    EXPECT_TRUE(r.PreviewOptions()->OutlineVisible());
    EXPECT_EQ(r.PrintOptions()->Copies(), 4);
}

TEST_F(ReportTest, NestedCollectionsSurviveSaveAndLoad)
{
    TlvxUserDataSet ds;
    ds.SetUserName(QStringLiteral("Receber"));
    TlvxReport tpl;
    tpl.DataSets()->Add(&ds);
    tpl.Variables()->SetVariables(QStringLiteral("Total"), QStringLiteral("2+3"));
    tpl.Styles()->Add()->SetName(QStringLiteral("Titulo"));
    const QString xml = Save(tpl);
    EXPECT_TRUE(xml.contains(QLatin1String("<Datasets")));
    EXPECT_TRUE(xml.contains(QLatin1String("<Variables")));
    EXPECT_TRUE(xml.contains(QLatin1String("<Styles")));

    TlvxReport r;
    Load(r, xml);
    ASSERT_EQ(r.DataSets()->Count(), 1);
    // The loaded entry refers to the same live dataset object the template named, not to a copy.
    EXPECT_EQ(r.DataSets()->Items(0)->DataSet(), &ds);
    EXPECT_EQ(r.Variables()->Variables(QStringLiteral("Total")).ToString(), QStringLiteral("2+3"));
    ASSERT_EQ(r.Styles()->Count(), 1);
    EXPECT_EQ(r.Styles()->Items(0)->Name(), QStringLiteral("Titulo"));
}

TEST_F(ReportTest, PasswordIsStoredShiftedAndCheckedThroughThePrompt)
{
    BoxRecorder boxes;
    TlvxReport tpl;
    tpl.ReportOptions()->SetPassword(QStringLiteral("abc"));
    tpl.Variables()->SetVariables(QStringLiteral("V"), QStringLiteral("1"));
    const QString xml = Save(tpl);
    // Each character is stored 10 code points lower: 'a' (97) is written as 'W' (87).
    EXPECT_TRUE(xml.contains(QStringLiteral("ReportOptions.Password=\"WXY\"")));
    EXPECT_EQ(tpl.ReportOptions()->Password(), QStringLiteral("abc"));

    TlvxReport r;
    // Queued before Load, which blocks on the password window until it is answered.
    Answer([](QWidget *w) {
        auto *f = dynamic_cast<TlvxPasswordForm *>(w);
        ASSERT_NE(f, nullptr);
        f->PasswordE()->setText(QStringLiteral("abc"));
        f->OkB()->click();
    });
    Load(r, xml);
    EXPECT_EQ(r.ReportOptions()->Password(), QStringLiteral("abc"));
    EXPECT_EQ(r.Variables()->Count(), 1);
    EXPECT_TRUE(boxes.Texts.isEmpty());
    // Entered once, the password is not asked again.
    EXPECT_TRUE(r.ReportOptions()->CheckPassword());

    TlvxReport wrong;
    // Cancelling the prompt leaves the report unloaded and brings up one box saying the password
    // is invalid.
    Answer([](QWidget *w) { static_cast<TlvxPasswordForm *>(w)->CancelB()->click(); });
    Load(wrong, xml);
    EXPECT_EQ(wrong.Variables()->Count(), 0);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("Invalid password")));

    // With no prompt installed nobody can answer: the template stays closed.
    lvxSetPasswordPrompt(nullptr);
    {
        // Puts the password form back when the block ends, even if a check in it fails.
        TScopeGuard reinstall([] { lvxRegisterPasswordForm(); });
        TlvxReport unasked;
        Load(unasked, xml);
        EXPECT_EQ(unasked.Variables()->Count(), 0);
    }
    ASSERT_EQ(boxes.Texts.size(), 2);
    EXPECT_TRUE(boxes.Texts[1].contains(QStringLiteral("Invalid password")));
}

TEST_F(ReportTest, LoadErrorsAreSortedAndListedOnce)
{
    BoxRecorder boxes;
    TlvxReport r;
    // TNoSuchB appears twice, with TNoSuchA between the two.
    Load(r, QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport><TNoSuchB/><TNoSuchA/>"
                           "<TNoSuchB/></TlvxReport>"));
    ASSERT_EQ(boxes.Texts.size(), 1);
    const QString text = boxes.Texts[0];
    // One box: the heading, then each missing class once, in sorted order, every line ending in CR
    // LF.
    EXPECT_EQ(text, QStringLiteral("Erro(s) encontrado(s):\r\nClasse não encontrada TNoSuchA\r\n"
                                   "Classe não encontrada TNoSuchB\r\n"));
}

// The report itself orders what it gathers from several places (here one
// missing dataset at a time), dropping repeats in any case.
TEST_F(ReportTest, PrepareErrorsAreSortedAndListedOnce)
{
    const QString notExist = lvxResources()->Get(QStringLiteral("clDSNotExist"));
    BoxRecorder boxes;
    TlvxReport r;
    r.EngineOptions()->SetNewSilentMode(simMessageBoxes);
    // VENDAS repeats Vendas in another case, so only the first spelling is listed.
    const QString names[] = {QStringLiteral("Vendas"), QStringLiteral("Clientes"), QStringLiteral("VENDAS")};
    for (int i = 0; i < 3; ++i) {
        r.DataSets()->Add(nullptr);
        r.DataSets()->Items(i)->SetDataSetName(names[i]);
    }
    EXPECT_FALSE(r.PrepareReport());
    ASSERT_EQ(boxes.Texts.size(), 1);
    // In sorted order Clientes comes before Vendas.
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("Erro(s) encontrado(s):\r\n") + Format(notExist, {names[1]}) +
                                  QStringLiteral("\r\n") + Format(notExist, {names[0]}) + QStringLiteral("\r\n"));
}

// Each line added leaves the list as sorting it all and dropping repeats
// (any case) would, also after lines put in the list directly.
TEST_F(ReportTest, AddedErrorsKeepTheListSortedAndWithoutRepeats)
{
    TlvxReport r;
    QStringList kept;
    // Each step runs its action and then states the whole expected list. A line appended directly
    // is not sorted at once; the next AddError sorts the list and drops that line as a repeat of
    // "a". "0" sorts before the letters, and lines repeating others in another case are dropped.
    const std::vector<std::pair<std::function<void()>, QStringList>> steps = {
        {[&] { r.AddError("b"); }, {"b"}},
        {[&] { r.AddError("a"); }, {"a", "b"}},
        {[&] { r.AddError("B"); }, {"a", "b"}},
        {[&] { r.AddError("c"); }, {"a", "b", "c"}},
        {[&] { r.Errors().append("A"); }, {"a", "b", "c", "A"}},
        {[&] { r.AddError("d"); }, {"a", "b", "c", "d"}},
        {[&] { r.AddError("0"); }, {"0", "a", "b", "c", "d"}},
        {[&] { r.AddError("C"); }, {"0", "a", "b", "c", "d"}},
        {[&] {
             // Keeps the list, clears it directly and adds one line; the earlier lines do not come
             // back.
             kept = r.Errors();
             r.Errors().clear();
             r.AddError("z");
         },
         {"z"}},
        {[&] {
             // Assigned back directly, the old list is merged with the new line in sorted order.
             r.Errors() = kept;
             r.AddError("e");
         },
         {"0", "a", "b", "c", "d", "e"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        EXPECT_EQ(r.Errors(), steps[i].second) << "step " << i;
    }
}

TEST_F(ReportTest, MissingDatasetGivesOneErrorInEachSilentMode)
{
    const QString notExist = lvxResources()->Get(QStringLiteral("clDSNotExist"));
    struct Case {
        TlvxSilentMode Mode;
        int Boxes;
        bool Throws;
    };
    // With message boxes there is one box, silent mode shows nothing, and rethrow raises an error
    // naming the dataset; in all three modes the engine never runs.
    for (const Case &c : {Case{simMessageBoxes, 1, false}, Case{simSilent, 0, false}, Case{simReThrow, 0, true}}) {
        BoxRecorder boxes;
        TlvxReport r;
        r.EngineOptions()->SetNewSilentMode(c.Mode);
        r.DataSets()->Add(nullptr);
        r.DataSets()->Items(0)->SetDataSetName(QStringLiteral("Clientes"));
        bool thrown = false;
        try {
            // PrepareReport must return false in the two modes that do not raise.
            EXPECT_FALSE(r.PrepareReport());
        } catch (const Exception &e) {
            thrown = true;
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Clientes")));
        }
        EXPECT_EQ(thrown, c.Throws);
        ASSERT_EQ(boxes.Texts.size(), c.Boxes);
        if (c.Boxes) {
            EXPECT_TRUE(boxes.Texts[0].contains(Format(notExist, {QStringLiteral("Clientes")})));
        }
        EXPECT_EQ(Engine(r)->Runs, 0);
    }
}

TEST_F(ReportTest, PrepareRunsTheEngineAndRestoresTheSnapshot)
{
    BoxRecorder boxes;
    TlvxReport r;
    r.Variables()->SetVariables(QStringLiteral("V"), QStringLiteral("1"));
    // The script sets V to another value.
    r.ScriptText()->SetText(QStringLiteral("begin\r\n  Set('V', 'mudado');\r\nend."));
    r.ReportOptions()->SetPassword(QStringLiteral("segredo"));
    r.PrintOptions()->SetSplicingLine(7);
    // After PrepareReport the report's state comes from the snapshot taken before the run: V reads
    // 1 again, and the password and splicing line are kept.
    EXPECT_TRUE(r.PrepareReport());
    EXPECT_EQ(Engine(r)->Runs, 1);
    EXPECT_EQ(r.Variables()->Variables(QStringLiteral("V")).ToString(), QStringLiteral("1"));
    EXPECT_EQ(r.ReportOptions()->Password(), QStringLiteral("segredo"));
    EXPECT_EQ(r.PrintOptions()->SplicingLine(), 7);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(ReportTest, FileSnapshotIsDeletedAfterTheReload)
{
    QTemporaryDir dir;
    TlvxReport r;
    // With the file cache on, the snapshot goes to a file in the temporary directory.
    r.EngineOptions()->SetUseFileCache(true);
    r.EngineOptions()->SetTempDir(dir.path());
    EXPECT_TRUE(r.PrepareReport());
    // No file is left there once the report has been reloaded from it.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ReportTest, ShowReportStartsTheTimerAndReturns)
{
    // Without a preview window, nothing waits for the build.
    lvxSetPreviewFormMaker({});
    TlvxReport r;
    // ShowReport only starts a 50 ms timer; the build happens when DoTimer runs.
    r.ShowReport();
    EXPECT_TRUE(r.Timer()->isActive());
    EXPECT_EQ(r.Timer()->interval(), 50);
    EXPECT_EQ(Engine(r)->Runs, 0);
    r.DoTimer();
    EXPECT_FALSE(r.Timer()->isActive());
    EXPECT_EQ(Engine(r)->Runs, 1);
    // While the engine is marked as running, ShowReport does not start the timer again.
    Engine(r)->SetRunning(true);
    r.Timer()->stop();
    r.ShowReport();
    EXPECT_FALSE(r.Timer()->isActive());
}

// A modeless preview window closed before the build's timer fires leaves no
// build pending: it would run over whatever the datasets then hold, for no
// window. One left open is built as before.
TEST_F(ReportTest, AModelessPreviewClosedBeforeTheBuildStartsIt)
{
    const struct {
        const char *Name;
        std::function<void(QDialog *)> Close;
        int Runs;
    } cases[] = {
        {"left open", [](QDialog *) {}, 1},
        {"closed", [](QDialog *d) { d->close(); }, 0},
        {"Esc", [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }, 0},
        {"deleted", [](QDialog *d) { delete d; }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QPointer<QDialog> made;
        // Each call hands out a fresh dialog and keeps a guarded pointer to it, which becomes null
        // if the dialog is deleted.
        lvxSetPreviewFormMaker([&made](TlvxReport *) -> QWidget * { return made = new QDialog; });
        TlvxReport r;
        r.PreviewOptions()->SetModal(false);
        r.ShowReport();
        ASSERT_FALSE(made.isNull());
        ASSERT_TRUE(r.Timer()->isActive());
        c.Close(made);
        // Long enough for the 50 ms timer to fire and for the event loop to handle the close.
        QTest::qWait(150);
        EXPECT_EQ(Engine(r)->Runs, c.Runs);
        EXPECT_FALSE(r.Timer()->isActive());
        // In the deleted case the pointer is null, and deleting a null pointer does nothing.
        delete made.data();
    }
    lvxSetPreviewFormMaker({});
}

TEST_F(ReportTest, CalcResolvesNamesBeforeCompiling)
{
    TlvxUserDataSet ds;
    ds.SetUserName(QStringLiteral("Receber"));
    // Every field of this dataset reads as null.
    ds.OnGetValue = [](const QString &, Variant &V) { V = Variant::Null(); };
    TlvxReport r;
    r.DataSets()->Add(&ds);
    r.Variables()->SetVariables(QStringLiteral("Soma"), QStringLiteral("2+3"));
    r.Variables()->SetVariables(QStringLiteral("Texto"), QStringLiteral("a\r\nb"));
    ASSERT_TRUE(r.PrepareScript());

    // With ConvertNulls on, the null field reads as 0 and not as null; once it is off, the null
    // comes through.
    EXPECT_EQ(r.Calc(QStringLiteral("Receber.\"REC_VR_TOTAL\"")).ToInt32(), 0);
    EXPECT_FALSE(r.Calc(QStringLiteral("Receber.\"REC_VR_TOTAL\"")).IsNull());
    r.EngineOptions()->SetConvertNulls(false);
    EXPECT_TRUE(r.Calc(QStringLiteral("Receber.\"REC_VR_TOTAL\"")).IsNull());

    static_cast<TTestPages *>(r.PreviewPages())->FCurPage = 4;
    // System variable names match without regard to case, and page# reads FCurPage + 1.
    EXPECT_EQ(r.Calc(QStringLiteral("page#")).ToInt32(), 5);
    // A variable's value is itself an expression, so 2+3 gives 5.
    EXPECT_EQ(r.Calc(QStringLiteral("Soma")).ToInt32(), 5);
    EXPECT_EQ(r.Calc(QStringLiteral("Texto")).ToString(), QStringLiteral("a\r\nb"));

    r.Errors().clear();
    // An unknown name in Get gives null and records one error naming it.
    EXPECT_TRUE(r.Calc(QStringLiteral("Get('Ninguem')")).IsNull());
    ASSERT_EQ(r.Errors().size(), 1);
    EXPECT_EQ(r.Errors()[0], QStringLiteral("Variável ou campo de dados desconhecido: Ninguem"));
}

// The script-running fuzz target's seeds compile and run as a report's main
// script, as that target runs its inputs: a seed that does not compile leaves
// the target fuzzing the compiler's errors and never the interpreter.
TEST_F(ReportTest, ScriptFuzzSeedsRunAsTheMainScript)
{
    // The seeds sit in the fuzz tree, found relative to the test data directory.
    const QDir seeds(QStringLiteral(QUIRAMOR_TEST_DATA "/../../fuzz/seeds/script_run"));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        TlvxReport r;
        int statements = 0;
        // Counts each line the interpreter runs, so a seed that compiles but runs at most one
        // statement fails.
        r.Script()->OnRunLine = [&](TvpScript *, const QString &, const QString &) { ++statements; };
        bool ran = false;
        try {
            // A false result fails the seed, and the report's collected errors are printed with
            // it.
            ran = FuzzRunReportScript(r, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        } catch (const Exception &) {
            ran = true; // raised while running
        }
        EXPECT_TRUE(ran) << name.toStdString() << ": " << r.Errors().join(QLatin1Char('|')).toStdString();
        EXPECT_GT(statements, 1) << name.toStdString();
    }
}

// A field in angle brackets alone is read without the interpreter: it must
// give what the same reference inside an expression gives.
TEST_F(ReportTest, BracketedFieldGivesWhatTheScriptGives)
{
    TlvxUserDataSet ds;
    ds.SetUserName(QStringLiteral("Dados"));
    // Each known field gives a value of a different kind, an empty text or an exception; any other
    // name reads as null.
    ds.OnGetValue = [](const QString &Field, Variant &V) {
        if (Field == QLatin1String("Texto"))
            V = QStringLiteral("Ação");
        else if (Field == QLatin1String("Inteiro"))
            V = int32_t(42);
        else if (Field == QLatin1String("Grande"))
            V = int64_t(1) << 40;
        else if (Field == QLatin1String("Real"))
            V = 2.5;
        else if (Field == QLatin1String("Data"))
            V = Variant::FromDate(45000.25);
        else if (Field == QLatin1String("Logico"))
            V = true;
        else if (Field == QLatin1String("Vazio"))
            V = QString();
        else if (Field == QLatin1String("Falha"))
            throw Exception(QStringLiteral("leitura falhou"));
        else
            V = Variant::Null();
    };
    struct Outcome {
        Variant Value;
        QString Error;
        QStringList Errors;
    };
    // Clears the error list first so that each outcome holds only the errors of its own call. A
    // raised message is kept in the outcome instead of propagating.
    auto calc = [](TlvxReport &r, const QString &Expr) {
        Outcome o;
        r.Errors().clear();
        try {
            o.Value = r.Calc(Expr);
        } catch (const Exception &e) {
            o.Error = e.Message();
        }
        o.Errors = r.Errors();
        return o;
    };
    // The script's own names, the dataset's among them, change nothing.
    for (const auto &[language, script] :
         {std::pair{"PascalScript", "begin\r\nend."}, std::pair{"C++Script", "{\r\n}"},
          std::pair{"PascalScript", "var Dados: Integer;\r\n\r\nfunction Texto: String;\r\nbegin\r\n  Result := "
                                    "'x';\r\nend;\r\n\r\nbegin\r\n  Dados := 7;\r\nend."}})
        for (bool convertNulls : {true, false}) {
            // The third script declares a variable Dados and a function Texto, names that must not
            // change how the dataset reference is read.
            TlvxReport r;
            r.DataSets()->Add(&ds);
            r.SetScriptLanguage(QLatin1String(language));
            r.ScriptText()->SetText(QLatin1String(script));
            r.EngineOptions()->SetConvertNulls(convertNulls);
            // With a current object set, errors are also collected, prefixed with its name.
            r.SetCurObject(QStringLiteral("Memo1"));
            ASSERT_TRUE(r.PrepareScript()) << r.Errors().join(QLatin1Char('|')).toStdString();
            for (const char *field : {"Texto", "Inteiro", "Grande", "Real", "Data", "Logico", "Vazio", "Nulo", "Falha",
                                      "Campo com espaço"}) {
                // Dados is the report's dataset, and Outro is a name that no dataset has.
                for (const QString &ref : {QStringLiteral("Dados.\"%1\"").arg(QLatin1String(field)),
                                           QStringLiteral("Outro.\"%1\"").arg(QLatin1String(field))}) {
                    const QString where = QLatin1String(language) + QLatin1Char(' ') + ref
                        + (convertNulls ? QStringLiteral(" convertendo nulos") : QString()) + QLatin1Char(' ')
                        + QLatin1String(script);
                    // The bare bracketed form is read without the interpreter, while wrapping it
                    // in parentheses makes it an expression that the script evaluates.
                    const Outcome alone = calc(r, QLatin1Char('<') + ref + QLatin1Char('>'));
                    const Outcome inside = calc(r, QStringLiteral("(<") + ref + QStringLiteral(">)"));
                    EXPECT_EQ(alone.Value.VarType(), inside.Value.VarType()) << where.toStdString();
                    // The values must be equal, both null or both empty.
                    EXPECT_TRUE(VarEquals(alone.Value, inside.Value) || (alone.Value.IsNull() && inside.Value.IsNull())
                                || (alone.Value.IsEmpty() && inside.Value.IsEmpty()))
                        << where.toStdString();
                    EXPECT_EQ(alone.Error, inside.Error) << where.toStdString();
                    EXPECT_EQ(alone.Errors, inside.Errors) << where.toStdString();
                }
            }
        }
}

// A name the script lacked is looked up again once the script's names change.
TEST_F(ReportTest, CalcSeesANameAddedToTheScriptAfterAMiss)
{
    TlvxReport r;
    ASSERT_TRUE(r.PrepareScript());
    const QString name = QString::fromLatin1("NomeNovo"); // a text of its own, asked again as the same text
    // Asked twice, so the second call meets whatever the first one kept about the miss.
    EXPECT_THROW(r.Calc(name), Exception);
    EXPECT_THROW(r.Calc(name), Exception);
    r.Script()->AddVariable(QStringLiteral("NomeNovo"), QStringLiteral("Integer"), int32_t(7));
    // Once the script has the name, the same text resolves to the new variable's 7.
    EXPECT_EQ(r.Calc(name).ToInt32(), 7);
}

TEST_F(ReportTest, CalcErrorsAreCollectedWithTheObjectOrRaisedWithThePrefix)
{
    TlvxReport r;
    ASSERT_TRUE(r.PrepareScript());
    r.SetCurObject(QStringLiteral("Memo1"));
    // With a current object set, a compile error raises and is also collected, prefixed with the
    // object's name and a colon.
    EXPECT_THROW(r.Calc(QStringLiteral("1 +")), Exception);
    ASSERT_EQ(r.Errors().size(), 1);
    EXPECT_TRUE(r.Errors()[0].startsWith(QStringLiteral("Memo1: ")));
    r.Errors().clear();
    try {
        // With CalcMarker the error is raised with the error-in-expression text in front and is
        // not collected.
        r.Calc(QStringLiteral("1 +"), TlvxReport::CalcMarker());
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(lvxResources()->Get(QStringLiteral("clErrorInExp"))));
    }
    EXPECT_TRUE(r.Errors().isEmpty());
    // A condition that compiles but fails to evaluate: IIF swallows it.
    Variant v;
    // The failed condition gives a null result instead of an exception.
    EXPECT_NO_THROW(v = r.Calc(QStringLiteral("IIF(1 div 0 = 1, 1, 2)")));
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(r.Calc(QStringLiteral("IIF(1 < 2, 'sim', 'não')")).ToString(), QStringLiteral("sim"));
}

TEST_F(ReportTest, ScriptCompilesInEachLanguage)
{
    struct Case {
        const char *Language;
        const char *Text;
    };
    for (const Case &c : {Case{"PascalScript", "begin\r\n  Set('X', IIF(Get('V') = 5, 1, 2));\r\nend."},
                          Case{"C++Script", "{\r\n  Set(\"X\", IIF(Get(\"V\") == 5, 1, 2));\r\n}"},
                          Case{"BasicScript", "Dim A\r\nA = IIF(Get(\"V\") = 5, 1, 2)"},
                          Case{"JScript", "Set(\"X\", IIF(Get(\"V\") == 5, 1, 2));"}}) {
        TlvxReport r;
        // With V at 5, every script takes the first branch, 1.
        r.Variables()->SetVariables(QStringLiteral("V"), int32_t(5));
        r.SetScriptLanguage(QLatin1String(c.Language));
        r.ScriptText()->SetText(QLatin1String(c.Text));
        ASSERT_TRUE(r.PrepareScript()) << c.Language << ": " << r.Errors().join(QLatin1Char('|')).toStdString();
        r.Script()->Execute();
        // Set is a statement keyword of BasicScript: there the result stays in A.
        const Variant x = QLatin1String(c.Language) == QLatin1String("BasicScript")
            ? r.Script()->GetVariables(QStringLiteral("A"))
            : r.Variables()->Variables(QStringLiteral("X"));
        EXPECT_EQ(x.ToInt32(), 1) << c.Language;
        // Every language gets the Report, Engine and Value names.
        EXPECT_NE(r.Script()->FindLocal(QStringLiteral("Report")), nullptr);
        EXPECT_NE(r.Script()->FindLocal(QStringLiteral("Engine")), nullptr);
        EXPECT_NE(r.Script()->FindLocal(QStringLiteral("Value")), nullptr);
    }
}

TEST_F(ReportTest, ScriptErrorIsReportedWithItsPosition)
{
    TlvxReport r;
    r.ScriptText()->SetText(QStringLiteral("begin\r\n  x := ;\r\nend."));
    EXPECT_FALSE(r.PrepareScript());
    ASSERT_EQ(r.Errors().size(), 1);
    // The message carries the line of the fault, 2, followed by a colon.
    EXPECT_TRUE(r.Errors()[0].contains(QStringLiteral("2:"))) << r.Errors()[0].toStdString();
}

TEST_F(ReportTest, AggregatesReachTheEngineAndAddFunctionTheApplication)
{
    TlvxReport r;
    // Declares a function the script can call; its body is OnUserFunction.
    r.AddFunction(QStringLiteral("function Dobro(X: Integer): Integer"));
    r.OnUserFunction = [](const QString &Name, Variant &Params) {
        // Params holds the call's arguments as an array, so Dobro(21) gives 42, and any other name
        // gives -1.
        return Variant(Name.toUpper() == QLatin1String("DOBRO") ? VarArrayGet(Params, {0}).ToInt32() * 2 : -1);
    };
    ASSERT_TRUE(r.PrepareScript());
    EXPECT_EQ(r.Calc(QStringLiteral("Dobro(21)")).ToInt32(), 42);
    // The band argument 0 does not appear in the expression text: SUM passes "1 + 2" with flags 3,
    // and COUNT passes an empty expression with flags 1.
    EXPECT_EQ(r.Calc(QStringLiteral("SUM(1 + 2, 0, 3)")).ToString(), QStringLiteral("SUM:1 + 2:3"));
    EXPECT_EQ(r.Calc(QStringLiteral("COUNT(0, 1)")).ToString(), QStringLiteral("COUNT::1"));
    // Preparing again keeps the application's function.
    ASSERT_TRUE(r.PrepareScript());
    EXPECT_EQ(r.Calc(QStringLiteral("Dobro(2)")).ToInt32(), 4);
}

TEST_F(ReportTest, InheritingWithRenameKeepsBothVariablesAndAppendsTheParentScript)
{
    QTemporaryDir dir;
    const QString parentFile = dir.filePath(QStringLiteral("base.lv3"));
    {
        TlvxReport parent;
        parent.Variables()->SetVariables(QStringLiteral("Total"), QStringLiteral("1"));
        parent.ScriptText()->SetText(QStringLiteral("begin\r\n  { base }\r\nend."));
        parent.SaveToFile(parentFile);
    }
    {
        TlvxReport check;
        // The saved parent holds its one variable before inheritance is tried.
        ASSERT_TRUE(check.LoadFromFile(parentFile));
        ASSERT_EQ(check.Variables()->Count(), 1);
    }
    // imRename keeps the clashing child variable under a new name, imDelete drops it, and in both
    // modes the parent's value wins.
    for (TlvxInheriteMode mode : {imRename, imDelete}) {
        TlvxReport r;
        r.FileName = dir.filePath(QStringLiteral("filho.lv3"));
        r.Variables()->SetVariables(QStringLiteral("Total"), QStringLiteral("2"));
        r.ScriptText()->SetText(QStringLiteral("begin\r\nend."));
        ASSERT_TRUE(r.InheritFromTemplate(parentFile, mode));
        ASSERT_NE(r.ParentReportObject(), nullptr);
        EXPECT_EQ(r.ParentReportObject()->Variables()->Count(), 1) << r.ParentReport().toStdString();
        // The parent is recorded as base.lv3, without its directory.
        EXPECT_EQ(r.ParentReport(), QStringLiteral("base.lv3"));
        ASSERT_NE(r.ParentReportObject(), nullptr);
        EXPECT_EQ(r.Variables()->Variables(QStringLiteral("Total")).ToString(), QStringLiteral("1"));
        EXPECT_EQ(r.Variables()->IndexOf(QStringLiteral("Total_renamed")) >= 0, mode == imRename);
        if (mode == imRename) {
            EXPECT_EQ(r.Variables()->Variables(QStringLiteral("Total_renamed")).ToString(), QStringLiteral("2"));
        }
        const QString script = r.ScriptText()->Text();
        // The parent's script goes at the end of the child's script, inside braces after a marker
        // line.
        EXPECT_TRUE(script.contains(QStringLiteral("{\r\n**********Script from parent report**********\r\nbegin")))
            << script.toStdString();
        EXPECT_TRUE(script.endsWith(QStringLiteral("end.\r\n}\r\n")));
    }
    TlvxReport self;
    self.FileName = parentFile;
    // A report cannot inherit from its own file.
    EXPECT_FALSE(self.InheritFromTemplate(parentFile, imRename));
}

TEST_F(ReportTest, ClearingTheParentRemovesTheAncestorFlag)
{
    QTemporaryDir dir;
    const QString parentFile = dir.filePath(QStringLiteral("base.lv3"));
    {
        TlvxReport parent;
        parent.SaveToFile(parentFile);
    }
    TlvxReport r;
    r.FileName = dir.filePath(QStringLiteral("x.lv3"));
    r.SetParentReport(QStringLiteral("base.lv3"));
    // IsAncestor follows whether a parent report is named, and clearing the name also drops the
    // loaded parent object.
    EXPECT_TRUE(r.IsAncestor());
    r.SetParentReport(QString());
    EXPECT_FALSE(r.IsAncestor());
    EXPECT_EQ(r.ParentReportObject(), nullptr);
}

TEST_F(ReportTest, ConflictWindowTextsAndAnswers)
{
    TlvxInheritErrorForm f;
    // Title, button texts and size as the conflict window builds them, with the Delete choice
    // preselected.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("6000"));
    EXPECT_EQ(f.OkB()->text(), QStringLiteral("OK"));
    EXPECT_EQ(f.CancelB()->text(), QStringLiteral("Cancelar"));
    EXPECT_TRUE(f.DeleteRB()->isChecked());
    EXPECT_EQ(f.size(), QSize(256, 152));
    Answer([](QWidget *w) { static_cast<TlvxInheritErrorForm *>(w)->reject(); });
    // Rejecting gives 2 and OK gives 1.
    EXPECT_EQ(f.ShowModal(), 2);
    Answer([](QWidget *w) { static_cast<TlvxInheritErrorForm *>(w)->OkB()->click(); });
    EXPECT_EQ(f.ShowModal(), 1);
}

// Esc, pressed on whatever has the focus, cancels both small windows.
TEST_F(ReportTest, EscCancelsTheConflictAndPasswordWindows)
{
    auto pressEsc = [](QWidget *w) {
        // Esc goes to the focused child when there is one.
        QWidget *target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key_Escape);
        // A window that ignored Esc is closed with another answer, so that
        // the test fails instead of waiting for ever.
        QTimer::singleShot(500, w, [w] {
            if (w->isVisible())
                static_cast<QDialog *>(w)->done(99);
        });
    };
    TlvxInheritErrorForm conflict;
    Answer(pressEsc);
    EXPECT_EQ(conflict.ShowModal(), 2);
    TlvxPasswordForm password;
    Answer(pressEsc);
    // The password form, shown with exec, also returns 2 on Esc.
    EXPECT_EQ(password.exec(), 2);
}

TEST_F(ReportTest, PasswordPromptTextsFromTheStringTable)
{
    TlvxPasswordForm f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("5000"));
    EXPECT_EQ(f.PasswordL()->text(), QStringLiteral("5001"));
    // The password entry hides what is typed, and the window has a fixed size.
    EXPECT_EQ(f.PasswordE()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.size(), QSize(252, 92));
}

TEST_F(ReportTest, StartUpMakesTheSharedObjects)
{
    // After start-up every shared object exists and each template class is registered under its
    // own name.
    ASSERT_TRUE(lvxClassStarted());
    EXPECT_NE(lvxLV2Events(), nullptr);
    EXPECT_NE(lvxGlobalVariables(), nullptr);
    EXPECT_EQ(lvxConnectionsKey(), QStringLiteral("\\Software\\Corvane\\Connections"));
    EXPECT_EQ(lvxDefaultIOTransportClass, TlvxIOTransportFile::StaticClass());
    EXPECT_EQ(lvxScreenCursor(crHand).shape(), Qt::BitmapCursor);
    EXPECT_EQ(lvxScreenCursor(crZoom).shape(), Qt::BitmapCursor);
    for (TClass c : lvxTemplateClasses())
        EXPECT_EQ(GetClass(c->ClassName()), c);
    TClass report = GetClass(QStringLiteral("TlvxReport"));
    ASSERT_NE(report, nullptr);
    // The registered report class can be created with no owner.
    std::unique_ptr<TObject> made(report->Create(nullptr));
    EXPECT_NE(dynamic_cast<TlvxReport *>(made.get()), nullptr);
    QStringList names;
    for (TClass c : lvxTemplateClasses())
        names.append(c->ClassName());
    // The template classes in their order.
    EXPECT_EQ(names, (QStringList{"TlvxChild", "TlvxColumnFooter", "TlvxColumnHeader", "TlvxCustomMemoView",
                                  "TlvxMasterData", "TlvxDetailData", "TlvxSubdetailData", "TlvxDataBand4",
                                  "TlvxDataBand5", "TlvxDataBand6", "TlvxDialogPage", "TlvxFooter", "TlvxFrame", "TlvxGroupFooter",
                                  "TlvxGroupHeader", "TlvxHeader", "TlvxHighlight", "TlvxLineView", "TlvxMemoView",
                                  "TlvxOverlay", "TlvxPageFooter", "TlvxPageHeader", "TlvxPictureView", "TlvxReport",
                                  "TlvxReportPage", "TlvxReportSummary", "TlvxReportTitle", "TlvxShapeView",
                                  "TlvxSubreport", "TlvxSysMemoView", "TlvxStyleItem", "TlvxNullBand",
                                  "TlvxCustomLineView", "TlvxDataPage"}));
    std::unique_ptr<TObject> band(GetClass(QStringLiteral("TlvxDataBand4"))->Create(nullptr));
    EXPECT_NE(dynamic_cast<TlvxDataBand4 *>(band.get()), nullptr);
    EXPECT_EQ(GetClass(QStringLiteral("TlvxCheckBoxView")), TlvxCheckBoxView::StaticClass());
    // What the units before this one set up.
    EXPECT_GE(lvxPropertyEditors()->Count(), 11);
    ASSERT_NE(lvxDialogIOTransport(), nullptr);
    EXPECT_GE(lvxRegisteredIOTransports()->IndexOf(lvxDialogIOTransport()), 0);
    EXPECT_EQ(lvxDialogIOTransportClass, TlvxIOTransportFileDialog::StaticClass());
    ASSERT_NE(lvxParentForm(), nullptr);
    EXPECT_FALSE(lvxParentForm()->isVisible());
    // Pictures older templates store under the old PNG format name.
    EXPECT_EQ(TPicture::FileFormatClass(QStringLiteral("PNG_OLD")), TPngImage::StaticClass());
    EXPECT_EQ(TPicture::FileFormatDescription(QStringLiteral("PNG_OLD")), QStringLiteral("Portable Network Graphics"));
}

TEST_F(ReportTest, ShutdownReleasesAndATransportOverrideSurvivesStartUp)
{
    // A control left on the hidden form survives its release.
    auto control = std::make_unique<QLabel>(lvxParentForm());
    TlvxCustomIOTransport *dialogTransport = lvxDialogIOTransport();
    lvxRuntimeShutdown();
    // Releasing the hidden form takes its children off it first, so the control outlives it
    // without a parent.
    EXPECT_EQ(control->parentWidget(), nullptr);
    EXPECT_EQ(lvxRegisteredIOTransports()->IndexOf(dialogTransport), -1);
    EXPECT_EQ(lvxDialogIOTransport(), nullptr);
    EXPECT_FALSE(lvxClassStarted());
    EXPECT_EQ(lvxLV2Events(), nullptr);
    EXPECT_EQ(lvxGlobalVariables(), nullptr);
    EXPECT_TRUE(lvxConnectionsKey().isEmpty());
    EXPECT_EQ(TPicture::FileFormatClass(QStringLiteral("PNG_OLD")), nullptr);
    // A default transport class set before start-up is kept by it, while the temporary transport
    // class is set to the file transport.
    TClass saved = lvxDefaultIOTransportClass;
    lvxDefaultIOTransportClass = TlvxSaveToCompressedFilter::StaticClass();
    lvxRuntimeStartup();
    EXPECT_EQ(lvxDefaultIOTransportClass, TlvxSaveToCompressedFilter::StaticClass());
    EXPECT_EQ(lvxTempIOTransportClass, TlvxIOTransportFile::StaticClass());
    // Restored so that later tests see the usual default; start-up is left done for them.
    lvxDefaultIOTransportClass = saved;
    EXPECT_GE(lvxPropertyEditors()->Count(), 11);
    EXPECT_NE(lvxDialogIOTransport(), nullptr);
}

TEST_F(ReportTest, AReportWithoutEngineOrPagesMakerIsRefused)
{
    // Puts the usual makers back when the test ends, whatever fails.
    const TScopeGuard restore([] {
        lvxSetRuntimeMakers([](TlvxReport *R) { return new TTestEngine(R); },
                            [](TlvxReport *R) { return new TTestPages(R); });
    });
    const std::pair<TlvxEngineMaker, TlvxPreviewPagesMaker> cases[] = {
        {nullptr, [](TlvxReport *R) { return new TTestPages(R); }},
        {[](TlvxReport *R) { return new TTestEngine(R); }, nullptr},
        {nullptr, nullptr},
    };
    for (const auto &[engine, pages] : cases) {
        lvxSetRuntimeMakers(engine, pages);
        TComponent owner(nullptr);
        try {
            // The constructor must raise, naming lvxRuntimeStartup, when either maker is missing.
            TlvxReport r(&owner);
            ADD_FAILURE() << "a report was made without its makers";
        } catch (const Exception &E) {
            EXPECT_TRUE(E.Message().contains(QLatin1String("lvxRuntimeStartup"))) << E.what();
        }
        // A refused report leaves nothing behind with its owner.
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

TEST_F(ReportTest, ReportLendsItsPartsToItsElements)
{
    TlvxReport r;
    auto *page = new TlvxReportPage(&r);
    auto *band = new TlvxMasterData(page);
    auto *memo = new TlvxMemoView(band);
    TlvxComponent *element = memo;
    // Report() from a nested element reaches the report, which hands out its styles, variables,
    // drawing helper, language, file name, modified flag and engine options.
    TlvxComponent *report = element->Report();
    ASSERT_EQ(report, &r);
    EXPECT_EQ(report->ReportStyles(), r.Styles());
    EXPECT_EQ(report->ReportVariables(), r.Variables());
    ASSERT_NE(r.DrawText(), nullptr);
    EXPECT_EQ(memo->GetDrawTextObject(), r.DrawText());
    r.SetScriptLanguage(QStringLiteral("JScript"));
    EXPECT_EQ(report->ScriptLanguage(), QStringLiteral("JScript"));
    r.FileName = QStringLiteral("recibo.lv3");
    EXPECT_EQ(report->ReportFileName(), QStringLiteral("recibo.lv3"));
    report->SetModified(true);
    EXPECT_TRUE(r.Modified);
    EXPECT_EQ(report->EngineOptions(), r.EngineOptions());

    lvxGlobalVariables()->SetVariables(QStringLiteral("CopyName1"), QStringLiteral("Via do cliente"));
    Variant v;
    // Global variables are found without regard to case.
    EXPECT_TRUE(report->FindGlobalVariable(QStringLiteral("copyname1"), v));
    EXPECT_EQ(v.ToString(), QStringLiteral("Via do cliente"));
    EXPECT_FALSE(report->FindGlobalVariable(QStringLiteral("Nada"), v));
    // Cleared because the global variables outlive this report.
    lvxGlobalVariables()->Clear();

    r.SetScriptLanguage(QStringLiteral("PascalScript"));
    ASSERT_TRUE(r.PrepareScript());
    // With the script prepared, the value set here reads back through LocalValue, and the self
    // object through SelfValue.
    report->SetValueVariable(Variant(7));
    EXPECT_EQ(r.LocalValue().ToInt32(), 7);
    report->SetSelfValue(memo);
    EXPECT_EQ(r.SelfValue(), memo);
}

TEST_F(ReportTest, StylesTravelWithTheTemplateAndReachTheMemos)
{
    TlvxReport r;
    TlvxStyleItem *style = r.Styles()->Add();
    style->SetName(QStringLiteral("Titulo"));
    style->Font()->SetSize(20);
    auto *page = new TlvxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    auto *band = new TlvxMasterData(page);
    band->SetName(QStringLiteral("MasterData1"));
    auto *memo = new TlvxMemoView(band);
    memo->SetName(QStringLiteral("Memo1"));
    memo->SetStyle(QStringLiteral("Titulo"));
    // The memo takes the style's font size at once.
    EXPECT_EQ(memo->Font()->Size(), 20);

    const QString xml = Save(r);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Styles"))) << xml.toStdString();
    TlvxReport loaded;
    Load(loaded, xml);
    ASSERT_EQ(loaded.Styles()->Count(), 1);
    auto *copy = dynamic_cast<TlvxMemoView *>(loaded.FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Style(), QStringLiteral("Titulo"));
    // A sheet without that style takes the name away.
    TlvxStyles other;
    loaded.SetStyles(&other);
    // The style name is cleared when the new sheet lacks it.
    EXPECT_TRUE(copy->Style().isEmpty());
}

TEST_F(ReportTest, InheritingRecreatesASubreportWithAPageOfItsOwn)
{
    QTemporaryDir dir;
    const QString parentFile = dir.filePath(QStringLiteral("base.lv3"));
    {
        TlvxReport parent;
        auto *page = new TlvxReportPage(&parent);
        page->SetName(QStringLiteral("Page1"));
        (new TlvxPageHeader(page))->SetName(QStringLiteral("Cabecalho"));
        parent.SaveToFile(parentFile);
    }
    TlvxReport r;
    r.FileName = dir.filePath(QStringLiteral("filho.lv3"));
    auto *page1 = new TlvxReportPage(&r);
    page1->SetName(QStringLiteral("Page1"));
    auto *master = new TlvxMasterData(page1);
    master->SetName(QStringLiteral("Mestre"));
    auto *sub = new TlvxSubreport(master);
    sub->SetName(QStringLiteral("Sub1"));
    auto *page2 = new TlvxReportPage(&r);
    page2->SetName(QStringLiteral("PaginaSub"));
    (new TlvxDetailData(page2))->SetName(QStringLiteral("Detalhe"));
    sub->SetPage(page2);

    // After inheriting, the subreport still has a page owned by the report that holds its detail
    // band, and the parent's header is present too.
    ASSERT_TRUE(r.InheritFromTemplate(parentFile, imRename));
    int reportPages = 0;
    for (TlvxComponent *p : r.Pages())
        reportPages += dynamic_cast<TlvxReportPage *>(p) ? 1 : 0;
    EXPECT_EQ(reportPages, 2); // Page1 and the subreport's new page
    EXPECT_EQ(r.PagesCount(), 3); // and the data page a load adds
    auto *newSub = dynamic_cast<TlvxSubreport *>(r.FindObject(QStringLiteral("Sub1")));
    ASSERT_NE(newSub, nullptr);
    ASSERT_NE(newSub->Page(), nullptr);
    EXPECT_EQ(newSub->Page()->Parent(), &r);
    EXPECT_NE(newSub->Page()->FindObject(QStringLiteral("Detalhe")), nullptr);
    EXPECT_NE(r.FindObject(QStringLiteral("Cabecalho")), nullptr);
    int details = 0;
    for (TlvxComponent *c : r.AllObjects())
        details += dynamic_cast<TlvxDetailData *>(c) ? 1 : 0;
    // The detail band exists once and is not duplicated with the page.
    EXPECT_EQ(details, 1);
}

TEST_F(ReportTest, DialogFormLayoutUnlessThreadSafe)
{
    TComponent page;
    // The tag on the owner marks the form as thread-safe, and such a form skips the layout: no
    // title and no close handler.
    page.SetTag(TlvxDialogForm::ThreadSafeTag);
    TlvxDialogForm empty(&page);
    EXPECT_TRUE(empty.ThreadSafe());
    EXPECT_TRUE(empty.windowTitle().isEmpty());
    EXPECT_FALSE(empty.OnCloseQuery);

    TlvxDialogForm form;
    EXPECT_FALSE(form.ThreadSafe());
    EXPECT_EQ(form.windowTitle(), QStringLiteral(" "));
    // Without the tag the layout gives a one-space title, a fixed size and a close handler that
    // refuses.
    EXPECT_EQ(form.size(), QSize(116, 59));
    form.show();
    form.close();
    EXPECT_TRUE(form.isVisible()); // the layout's handler refuses
    form.OnCloseQuery = [] { return true; };
    form.close();
    EXPECT_FALSE(form.isVisible());
}

} // namespace

TEST_F(ReportTest, SelectPrinterTakesTheNamedPrinterWhenInstalled)
{
    TlvxPrinterSource source;
    source.Enumerate = [] {
        std::vector<std::unique_ptr<TlvxCustomPrinter>> list;
        for (const char *name : {"laser", "Padrão", "etiquetas"})
            list.push_back(std::make_unique<TlvxVirtualPrinter>(QString::fromUtf8(name), QString()));
        return list;
    };
    source.DefaultPrinterName = [] { return QStringLiteral("laser"); };
    lvxSetInstalledPrinters(std::make_unique<TlvxPrinters>(source));
    TlvxReport r;
    // Each case sets a printer name and checks which installed printer is current afterwards. The
    // cases run in order, so an unknown name keeps the printer chosen by the case before it.
    const struct { const char *name; const char *current; } cases[] = {
        {"Padrão", "Padrão"},
        {"impressora de outra máquina", "Padrão"}, // unknown: the current one stays
        {"etiquetas", "etiquetas"},
        {"ETIQUETAS", "etiquetas"}, // names match without regard to case
    };
    for (const auto &c : cases) {
        r.PrintOptions()->SetPrinter(QString::fromUtf8(c.name));
        r.SelectPrinter();
        EXPECT_EQ(lvxInstalledPrinters()->Printer()->Name(), QString::fromUtf8(c.current)) << c.name;
    }
    lvxSetInstalledPrinters(nullptr);
}

namespace {

TEST_F(ReportTest, PrintingFiresTheHostAndScriptEventsAroundThePages)
{
    // One virtual printer that accepts the job.
    UseQuietPrinters({QStringLiteral("Laser")});
    TlvxReport r;
    r.ShowProgress = false;
    r.ReportOptions()->SetName(QStringLiteral("Carnê"));
    r.PrintOptions()->SetShowDialog(false);
    r.PrintOptions()->SetCopies(2);
    QStringList log;
    r.AddFunction(QStringLiteral("procedure Anota(S: String)"));
    // Calls to Anota from the script land here and log its text.
    r.OnUserFunction = [&log](const QString &, Variant &Params) {
        log << VarArrayGet(Params, {0}).ToString();
        return Variant();
    };
    r.ScriptText()->SetText(
        QStringLiteral("procedure AoImprimir(Sender: Variant);\r\nbegin\r\n  Anota('script');\r\nend;\r\n\r\nbegin\r\nend."));
    r.OnReportPrint = QStringLiteral("AoImprimir");
    r.OnPrintReport = [&log](TObject *Sender) { log << (Sender ? QStringLiteral("host") : QStringLiteral("?")); };
    r.OnPrintPage = [&log, &r](TlvxComponent *Page, int CopyNo) {
        auto *pages = static_cast<TPrintablePages *>(r.PreviewPages());
        // Tells which of the two prepared pages is printing.
        const int n = pages->Pages[0].get() == Page ? 1 : 2;
        log << QStringLiteral("page %1 copy %2").arg(n).arg(CopyNo);
    };
    r.OnAfterPrintReport = [&log](TObject *) { log << QStringLiteral("after"); };
    ASSERT_TRUE(r.PrepareScript()) << r.Errors().join(u'\n').toStdString();
    TPrintablePages pages(&r, 2);
    r.SetPreviewPages(&pages);
    EXPECT_EQ(r.ReportName(), QStringLiteral("Carnê"));

    // The run's snapshot is reloaded by default: the script of the run is
    // gone then, and only the host hears of the job.
    EXPECT_TRUE(r.Print());
    // Two copies print all pages of copy 1 before those of copy 2, between the host's start and
    // after events, and the printer's title is the report name.
    EXPECT_EQ(log, (QStringList{"host", "page 1 copy 1", "page 2 copy 1", "page 1 copy 2", "page 2 copy 2", "after"}));
    EXPECT_EQ(lvxInstalledPrinters()->Printer()->Title(), QStringLiteral("Carnê"));

    log.clear();
    r.EngineOptions()->SetDestroyForms(false);
    r.PrintOptions()->SetCopies(1);
    // With DestroyForms off the run's script is kept, so its print event logs right after the
    // host's.
    EXPECT_TRUE(r.Print());
    EXPECT_EQ(log, (QStringList{"host", "script", "page 1 copy 1", "page 2 copy 1", "after"}));
    r.SetPreviewPages(nullptr);
    lvxSetInstalledPrinters(nullptr);
}

TEST_F(ReportTest, DetailReportIsLoadedGivenTheLinkValuesAndPrepared)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/detalhe.lv3");
    {
        TlvxReport detail;
        new TlvxReportPage(&detail);
        TlvxVariable *v = detail.Variables()->Add();
        v->SetName(QStringLiteral("Cliente"));
        detail.SaveToFile(file);
    }
    TlvxReport master;
    master.PreviewOptions()->SetZoom(2);
    master.EngineOptions()->SetMaxMemSize(7);
    TlvxHyperlink link;
    link.Kind = hkDetailReport;
    link.DetailReport = file;
    link.ReportVariable = QStringLiteral("Cliente");
    // The link asks for the detail template with the variable Cliente set to Ana.
    link.Value = QStringLiteral("Ana");

    std::unique_ptr<TlvxComponent> made(master.CreateDetailReport(nullptr, &link));
    auto *detail = dynamic_cast<TlvxReport *>(made.get());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->FileName, file);
    // The detail report is loaded from the file and prepared once, and it takes the master's zoom
    // and memory size.
    EXPECT_EQ(Engine(*detail)->Runs, 1);
    EXPECT_EQ(detail->PreviewOptions()->Zoom(), 2);
    EXPECT_EQ(detail->EngineOptions()->MaxMemSize(), 7);
    const int v = detail->Variables()->IndexOf(QStringLiteral("Cliente"));
    ASSERT_GE(v, 0);
    EXPECT_EQ(detail->Variables()->Items(v)->Value().ToString(), QStringLiteral("Ana"));

    // A missing template gives no report; the host may load one itself.
    link.DetailReport = dir.path() + QStringLiteral("/nada.lv3");
    // A template that is not there gives null while no host handler is set.
    EXPECT_EQ(master.CreateDetailReport(nullptr, &link), nullptr);
    QString asked;
    // The handler gets the template name and fills the report itself; returning true accepts that
    // report.
    master.OnLoadDetailTemplate = [&asked](TlvxReport *R, const QString &Name, TlvxHyperlink *) {
        asked = Name;
        new TlvxReportPage(R);
        return true;
    };
    made.reset(master.CreateDetailReport(nullptr, &link));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(asked, link.DetailReport);
}

} // namespace
