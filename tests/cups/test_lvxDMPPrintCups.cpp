// Prepared dot-matrix pages printed onto the raw queue of the private CUPS
// scheduler: the bytes the printer receives.
#include "CupsFixture.h"

#include "report/model/lvxReportOptions.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxPrintPages.h"

namespace {

class TRawReport : public TlvxComponent {
public:
    bool Terminated() const override { return false; }
    bool EnableThreadSafe() const override { return true; }
    TlvxPrintOptions *PrintOptions() const override { return &Options; }
    QString ReportName() const override { return QStringLiteral("Duplicata"); }
    mutable TlvxPrintOptions Options;
};

// Prepared pages of a character printer: each page a reset command and its
// number as text on the second line.
class TRawPages : public TlvxCustomPreviewPages {
public:
    TRawPages(TlvxComponent *AReport, int N) : TlvxCustomPreviewPages(AReport)
    {
        for (int i = 0; i < N; ++i) {
            auto page = std::make_unique<TlvxDMPPage>();
            auto *c = new TlvxDMPCommand(page.get());
            c->SetCommand(QStringLiteral("1B40"));
            auto *m = new TlvxDMPMemoView(page.get());
            m->SetBounds(9.6L, 17, 96, 17);
            m->Memo()->Add(QStringLiteral("Página %1").arg(i + 1));
            m_pages.push_back(std::move(page));
        }
    }
    int GetCount() override { return int(m_pages.size()); }
    TlvxReportPage *GetPage(int Index) override { return m_pages[size_t(Index)].get(); }
    void DrawPage(int, TCanvas *, long double, long double, long double, long double, bool) override {}
    void ClearPageCache() override {}

private:
    std::vector<std::unique_ptr<TlvxDMPPage>> m_pages;
};

class DMPPrintCupsTest : public CupsTest {};

TEST_F(DMPPrintCupsTest, PagesGoToTheRawQueueAsText)
{
    Printer(RawQueue());
    TRawReport report;
    report.Options.SetShowDialog(false);
    report.Options.SetPageNumbers(QStringLiteral("2-3"));
    TRawPages pages(&report, 3);
    int copyNo = 0;
    long double printScale = 1;
    const int before = RawCount();
    EXPECT_TRUE(lvxPrintPages(&pages, copyNo, printScale));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    // "á" is 0xA0 in the printer's code page.
    const QByteArray want("\x1b@\r\n P\xa0gina 2\r\n\f\x1b@\r\n P\xa0gina 3\r\n\f");
    EXPECT_EQ(WaitForRaw(before).toHex(' ').toStdString(), want.toHex(' ').toStdString());
}

} // namespace
