/*
 * Drives lvxExportPages with a stub report, pages, transport and filter that only record what
 * happens, and checks the order of filter callbacks, which pages and objects reach the filter
 * under the page options, macro expansion before export, header and footer suppression and each
 * failure path. It also checks filter registration, output file names and the default transport.
 * ExportRun wires one run of five pages with the dialog off and a fixed file name; each test
 * adjusts options or failure triggers before Run.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRegistries.h"
#include "platform/core/Files.h"
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Report side of an export: the filter stops a run through SetTerminated, and errors land in
// Errors, which the failure tests count.
class TExportReport : public TlvxComponent {
public:
    bool Terminated() const override { return m_terminated; }
    void SetTerminated(bool Value) override { m_terminated = Value; }
    QStringList *ReportErrors() override { return &Errors; }
    int NewSilentMode() const override { return 1; } // collected, no box
    QString ReportFileName() const override { return FileName; }
    bool EnableThreadSafe() const override { return true; }
    QStringList Errors;
    QString FileName;

private:
    bool m_terminated = false;
};

// A report page with one data band holding two shapes; the first page
// also has a page header.
class TExportPage : public TlvxReportPage {
public:
    // Index 0 yields Page1, Band1, Shape1_0 and Shape1_1; the expected logs spell out exactly
    // these names.
    explicit TExportPage(int Index)
    {
        SetName(QStringLiteral("Page") + QString::number(Index + 1));
        auto *band = new TlvxMasterData(this);
        band->SetName(QStringLiteral("Band") + QString::number(Index + 1));
        for (int i = 0; i < 2; ++i) {
            auto *shape = new TlvxShapeView(band);
            shape->SetName(QStringLiteral("Shape%1_%2").arg(Index + 1).arg(i));
        }
    }
};

// Prepared pages of N simple pages, standing in for the runtime's.
class TTestPages : public TlvxCustomPreviewPages {
public:
    // Builds pages with indices 0 to N-1, so Page(1) is Page2; no page cache is really held, and
    // ClearPageCache only counts its calls.
    TTestPages(TlvxComponent *AReport, int N) : TlvxCustomPreviewPages(AReport)
    {
        for (int i = 0; i < N; ++i)
            m_pages.push_back(std::make_unique<TExportPage>(i));
    }
    int GetCount() override { return int(m_pages.size()); }
    TlvxReportPage *GetPage(int Index) override { return m_pages[size_t(Index)].get(); }
    void ClearPageCache() override { ++CacheClears; }
    int CacheClears = 0;

private:
    std::vector<std::unique_ptr<TExportPage>> m_pages;
};

class TRecordingTransport : public TlvxCustomIOTransport {
public:
    // Logs and returns OpenAnswer; false plays the part of a cancelled save dialog, after which
    // the run is still expected to log close.
    bool OpenFilter() override
    {
        Log.append(QStringLiteral("open"));
        return OpenAnswer;
    }
    void CloseFilter() override
    {
        Log.append(QStringLiteral("close"));
        TlvxCustomIOTransport::CloseFilter();
    }
    bool OpenAnswer = true;
    QStringList Log;
};

// Logs every callback by name; an object named FailOn throws as a failed write would, one named
// StopOn terminates the report as a user stop would, and the FailOn check runs first.
class TRecordingFilter : public TlvxCustomExportFilter {
public:
    // With the dialog off, ShowModal and ModalAnswer matter only when a case turns the dialog back
    // on.
    TRecordingFilter() { SetShowDialog(false); }
    bool Start() override
    {
        Log.append(QStringLiteral("Start"));
        return StartAnswer;
    }
    void StartPage(TlvxReportPage *, int Index) override { Log.append(QStringLiteral("StartPage%1").arg(Index)); }
    void FinishPage(TlvxReportPage *, int Index) override { Log.append(QStringLiteral("FinishPage%1").arg(Index)); }
    void ExportObject(TlvxComponent *Obj) override
    {
        Log.append(Obj->Name());
        if (Obj->Name() == FailOn)
            throw Exception(QStringLiteral("disk full"));
        if (Obj->Name() == StopOn)
            Report()->SetTerminated(true);
    }
    void Finish() override { Log.append(QStringLiteral("Finish")); }
    void OpenResult() override { Log.append(QStringLiteral("OpenResult")); }
    int ShowModal() override { return ModalAnswer; }

    bool StartAnswer = true;
    QString FailOn, StopOn;
    int ModalAnswer = mrOk;
    QStringList Log;
};

// Report must stay declared before Pages, because members are built in declaration order and Pages
// takes Report's address.
struct ExportRun {
    TExportReport Report;
    TTestPages Pages{&Report, 5};
    TRecordingTransport Transport;
    TRecordingFilter Filter;
    ExportRun()
    {
        Filter.SetIOTransport(&Transport);
        Filter.SetFileName(QStringLiteral("out.txt"));
    }
    bool Run() { return lvxExportPages(&Pages, &Filter); }
};
} // namespace

TEST(LvxExportRun, PagesAndObjectsInOrder)
{
    ExportRun r;
    // Page numbers are 1-based while the logged page indices are 0-based, so 2,4 shows up as
    // StartPage1 and StartPage3.
    r.Filter.SetPageNumbers(QStringLiteral("2,4"));
    TlvxReportPage *page2 = r.Pages.Page(1);
    // Shown and printed, never exported.
    static_cast<TlvxView *>(page2->FindObject(QStringLiteral("Shape2_1")))->SetVisibility({vsPreview, vsPrint});
    EXPECT_TRUE(r.Run());
    // Each page exports a _pagebackground object before its band and the band before its shapes;
    // Shape2_1 is absent because its visibility lacks export.
    EXPECT_EQ(r.Filter.Log, (QStringList{"Start", "StartPage1", "_pagebackground", "Band2", "Shape2_0", "FinishPage1",
                                         "StartPage3", "_pagebackground", "Band4", "Shape4_0", "Shape4_1",
                                         "FinishPage3", "Finish", "OpenResult"}));
    EXPECT_EQ(r.Transport.Log, (QStringList{"open", "close"}));
    EXPECT_EQ(r.Filter.FileName(), QStringLiteral("out.txt"));
    EXPECT_EQ(r.Pages.CacheClears, 2); // no preview shows the pages
}

TEST(LvxExportRun, OptionsSelectPages)
{
    ExportRun r;
    r.Filter.SetCurPage(true); // no preview: page 1
    // Data only also drops _pagebackground and the band itself from the log.
    r.Filter.SetDataOnly(true);
    EXPECT_TRUE(r.Run());
    // Only what lies on a data band.
    EXPECT_EQ(r.Filter.Log,
              (QStringList{"Start", "StartPage0", "Shape1_0", "Shape1_1", "FinishPage0", "Finish", "OpenResult"}));
}

TEST(LvxExportRun, MemoGetsTheTotalPagesBeforeItIsExported)
{
    ExportRun r;
    r.Filter.SetPageNumbers(QStringLiteral("4"));
    // Only page 4 is exported, yet TOTALPAGES expands to 5, the count of all pages, and the text
    // comes back with a trailing CRLF.
    auto *memo = new TlvxMemoView(r.Pages.Page(3)->FindObject(QStringLiteral("Band4")));
    memo->SetName(QStringLiteral("Rodape"));
    memo->SetText(QStringLiteral("de [TOTALPAGES#]"));
    EXPECT_TRUE(r.Run());
    EXPECT_TRUE(r.Filter.Log.contains(QStringLiteral("Rodape")));
    EXPECT_EQ(memo->Text(), QStringLiteral("de 5\r\n"));
}

TEST(LvxExportRun, SuppressedPageHeadersAndFooters)
{
    ExportRun r;
    // Pages 1, 2 and 5 each get a header and a footer; with suppression on, only the first
    // exported page keeps its header and only the last keeps its footer.
    r.Filter.SetPageNumbers(QStringLiteral("1,2,5"));
    for (int i : {0, 1, 4}) {
        TlvxReportPage *page = r.Pages.Page(i);
        (new TlvxPageHeader(page))->SetName(QStringLiteral("Header%1").arg(i + 1));
        (new TlvxPageFooter(page))->SetName(QStringLiteral("Footer%1").arg(i + 1));
    }
    r.Filter.SetSuppressPageHeadersFooters(true);
    EXPECT_TRUE(r.Run());
    QStringList bands;
    for (const QString &s : r.Filter.Log)
        if (s.startsWith(QLatin1String("Header")) || s.startsWith(QLatin1String("Footer")))
            bands.append(s);
    // The header of the first page and the footer of the last one only.
    EXPECT_EQ(bands, (QStringList{"Header1", "Footer5"}));
}

TEST(LvxExportRun, FailurePaths)
{
    struct Case {
        const char *Name;
        std::function<void(ExportRun &)> Setup;
        QStringList FilterLog;
        QStringList TransportLog;
        int Errors;
    };
    const QStringList pageOne{"Start", "StartPage0", "_pagebackground", "Band1"};
    // Every case returns false and keeps the file name. A cancelled filter dialog opens nothing;
    // each case that opens the transport closes it; a failed Start skips Finish; a stop or an
    // exception on Band1 finishes page 0 and calls Finish but not OpenResult, and only the
    // exception adds an error.
    const std::vector<Case> cases = {
        {"dialog cancelled", [](ExportRun &r) { r.Filter.SetShowDialog(true), r.Filter.ModalAnswer = mrCancel; }, {}, {}, 0},
        {"save dialog cancelled", [](ExportRun &r) { r.Transport.OpenAnswer = false; }, {}, {"open", "close"}, 0},
        {"start failed", [](ExportRun &r) { r.Filter.StartAnswer = false; }, {"Start"}, {"open", "close"}, 0},
        {"user stopped", [](ExportRun &r) { r.Filter.StopOn = QStringLiteral("Band1"); },
         pageOne + QStringList{"FinishPage0", "Finish"}, {"open", "close"}, 0},
        {"format failed", [](ExportRun &r) { r.Filter.FailOn = QStringLiteral("Band1"); },
         pageOne + QStringList{"FinishPage0", "Finish"}, {"open", "close"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ExportRun r;
        c.Setup(r);
        EXPECT_FALSE(r.Run());
        EXPECT_EQ(r.Filter.Log, c.FilterLog);
        EXPECT_EQ(r.Transport.Log, c.TransportLog);
        EXPECT_EQ(r.Report.Errors.size(), c.Errors);
        EXPECT_EQ(r.Filter.FileName(), QStringLiteral("out.txt"));
    }
}

TEST(LvxExportRun, AbstractExportObjectEndsTheRunAsAnError)
{
    TExportReport report;
    TTestPages pages(&report, 1);
    // A filter of the base class, with no ExportObject override, makes the run fail with exactly
    // one recorded error.
    auto filter = std::unique_ptr<TlvxCustomExportFilter>(
        TlvxCustomExportFilter::CreateNoRegister(TlvxCustomExportFilter::StaticClass()));
    TRecordingTransport transport;
    filter->SetShowDialog(false);
    filter->SetIOTransport(&transport);
    EXPECT_FALSE(lvxExportPages(&pages, filter.get()));
    ASSERT_EQ(report.Errors.size(), 1);
}

TEST(LvxExportFilter, RegistrationAndFileNames)
{
    // Constructing a filter registers it once, a second Register of the same filter adds nothing,
    // CreateNoRegister stays out of the list, and destruction removes the entry.
    const int before = lvxRegisteredExportFilters()->Count();
    {
        TlvxCustomExportFilter registered;
        EXPECT_EQ(lvxRegisteredExportFilters()->Count(), before + 1);
        lvxRegisteredExportFilters()->Register(&registered);
        EXPECT_EQ(lvxRegisteredExportFilters()->Count(), before + 1);
        std::unique_ptr<TlvxCustomExportFilter> outside(
            TlvxCustomExportFilter::CreateNoRegister(TlvxCustomExportFilter::StaticClass()));
        EXPECT_EQ(lvxRegisteredExportFilters()->Count(), before + 1);
    }
    EXPECT_EQ(lvxRegisteredExportFilters()->Count(), before);

    TlvxCustomExportFilter filter;
    filter.SetDefaultExt(QStringLiteral(".pdf"));
    filter.SetFileName(QStringLiteral("a.pdf"));
    // The default path is joined to the file name with or without a trailing slash; both forms
    // give /saida/ plus the name.
    filter.SetDefaultPath(QStringLiteral("/saida"));
    filter.PrepareFileName();
    EXPECT_EQ(filter.FileName(), QStringLiteral("/saida/a.pdf"));
    filter.SetFileName(QStringLiteral("b.pdf"));
    filter.SetDefaultPath(QStringLiteral("/saida/"));
    filter.PrepareFileName();
    EXPECT_EQ(filter.FileName(), QStringLiteral("/saida/b.pdf"));

    // A slave export without a name writes into a private folder of its own.
    TExportReport report;
    // A slave export with no file name takes the report file's base name and the default
    // extension, Carne01.lv3 giving Carne01.pdf, inside a fresh folder that is not the temp root,
    // lacks group read and other read and write bits, and is gone once the filter is destroyed.
    report.FileName = QStringLiteral("/rel/Carne01.lv3");
    QString folder;
    {
        TlvxCustomExportFilter slave;
        slave.SetReport(&report);
        slave.SetSlaveExport(true);
        slave.SetDefaultExt(QStringLiteral(".pdf"));
        slave.PrepareFileName();
        EXPECT_EQ(ExtractFileName(slave.FileName()), QStringLiteral("Carne01.pdf"));
        folder = ExtractFileDir(slave.FileName());
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
        EXPECT_NE(QDir::cleanPath(folder), QDir::cleanPath(QDir::tempPath()));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(LvxExportFilter, DefaultTransportFollowsShowDialog)
{
    TlvxCustomExportFilter filter;
    // The default transport is created on first request and the same object is returned
    // afterwards; turning the dialog off drops it.
    TlvxCustomIOTransport *first = filter.DefaultIOTransport();
    EXPECT_TRUE(first->InheritsFrom(lvxDefaultIOTransportClass));
    EXPECT_EQ(filter.DefaultIOTransport(), first);
    filter.SetShowDialog(false);
    EXPECT_FALSE(filter.HasDefaultIOTransport());
}
