#pragma once
// Prepared pages in miniature: views on report pages fed to an export
// filter through the filter protocol, and the tools that check outputs.
#include "common/Missing.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace exportfixture {

struct ToolResult {
    int Code = -1;
    QString Out;
};

inline ToolResult RunTool(const QString &Program, const QStringList &Args, int TimeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    p.waitForFinished(TimeoutMs);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

inline QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Views per page, fed to a filter page by page.
class Pages {
public:
    TlvxReportPage *AddPage()
    {
        auto page = std::make_unique<TlvxReportPage>();
        page->SetPaperWidth(210);
        page->SetPaperHeight(297);
        pages.push_back(std::move(page));
        views.emplace_back();
        return pages.back().get();
    }
    template <class T = TlvxMemoView> T *Add(long double L, long double T_, long double W, long double H)
    {
        if (pages.empty())
            AddPage();
        auto view = std::make_unique<T>();
        view->SetBounds(L, T_, W, H);
        T *raw = view.get();
        views.back().push_back(std::move(view));
        return raw;
    }
    TlvxMemoView *Memo(long double L, long double T, long double W, long double H, const QString &Text)
    {
        TlvxMemoView *m = Add<TlvxMemoView>(L, T, W, H);
        m->Font()->SetName(QStringLiteral("Arial"));
        m->Font()->SetSize(10);
        m->Font()->SetColor(clBlack);
        m->SetText(Text);
        return m;
    }
    // The protocol as the export loop drives it; false when Start refused.
    bool Export(TlvxCustomExportFilter *Filter)
    {
        if (!Filter->Start())
            return false;
        for (size_t i = 0; i < pages.size(); ++i) {
            Filter->StartPage(pages[i].get(), int(i));
            for (const auto &v : views[i])
                Filter->ExportObject(v.get());
            Filter->FinishPage(pages[i].get(), int(i));
        }
        Filter->Finish();
        return true;
    }
    std::vector<std::unique_ptr<TlvxReportPage>> pages;
    std::vector<std::vector<std::unique_ptr<TlvxView>>> views;
};

// Page Number (from 1) of Doc: no margins (sizes in millimetres), holding
// a title band of Height pixels.
inline TlvxReportTitle *TitleOnBarePage(TlvxReport &Doc, long double PaperWidth, long double PaperHeight, int Height,
                                        int Number = 1)
{
    auto *page = new TlvxReportPage(&Doc);
    page->SetName(QStringLiteral("Page%1").arg(Number));
    page->SetPaperWidth(PaperWidth);
    page->SetPaperHeight(PaperHeight);
    page->SetLeftMargin(0);
    page->SetTopMargin(0);
    page->SetRightMargin(0);
    page->SetBottomMargin(0);
    auto *title = new TlvxReportTitle(page);
    title->SetName(QStringLiteral("Titulo%1").arg(Number));
    title->SetHeight(Height);
    return title;
}

// A report of one A4 page with a title band and a line of text.
struct BuiltReport {
    BuiltReport()
    {
        auto *page = new TlvxReportPage(&Report);
        page->SetName(QStringLiteral("Page1"));
        page->SetPaperWidth(210);
        page->SetPaperHeight(297);
        auto *title = new TlvxReportTitle(page);
        title->SetName(QStringLiteral("Titulo"));
        title->SetHeight(40);
        auto *memo = new TlvxMemoView(title);
        memo->SetName(QStringLiteral("Texto"));
        memo->SetBounds(0, 0, 300, 20);
        memo->SetText(QStringLiteral("Carnê de pagamento"));
        Report.ReportOptions()->SetName(QStringLiteral("Carnê"));
        Report.IniFile = Dir.filePath(QStringLiteral("config.ini"));
    }
    QTemporaryDir Dir;
    TlvxReport Report;
};

} // namespace exportfixture
