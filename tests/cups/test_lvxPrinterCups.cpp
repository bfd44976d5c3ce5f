// The printer layer over a real CUPS scheduler of the tests' own (started
// by tools/cups-server.sh): its queues, a document printed onto the PDF
// queue and checked in the PDF that CUPS wrote, copies in CUPS's page log,
// raw dot-matrix bytes as the printer received them, and jobs CUPS refuses.
#include "CupsFixture.h"

#include "platform/forms/Dialogs.h"
#include "report/runtime/lvxPrintDialog.h"
#include "report/runtime/lvxPrinter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cups/cups.h>

namespace {

class PrinterCupsTest : public CupsTest {};

// A PDF queue whose description offers input slots: the automatic one,
// two classic trays, the manual feed and a drawer of the model's own.
class BinsCupsTest : public CupsTest {
protected:
    void SetUp() override
    {
        CupsTest::SetUp();
        if (IsSkipped())
            return;
        QFile base(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"));
        ASSERT_TRUE(base.open(QIODevice::ReadOnly));
        QByteArray ppd = base.readAll();
        const QByteArray inputSlots = "*OpenUI *InputSlot/Media Source: PickOne\n"
                                 "*OrderDependency: 20 AnySetup *InputSlot\n"
                                 "*DefaultInputSlot: Auto\n"
                                 "*InputSlot Auto/Automatic: \"\"\n"
                                 "*InputSlot Upper/Upper Tray: \"\"\n"
                                 "*InputSlot Lower/Lower Tray: \"\"\n"
                                 "*InputSlot Manual/Manual Feed: \"\"\n"
                                 "*InputSlot Drawer9/Drawer Nine: \"\"\n"
                                 "*CloseUI: *InputSlot\n";
        const qsizetype at = ppd.indexOf("*CloseGroup: General");
        ASSERT_GE(at, 0);
        ppd.insert(at, inputSlots);
        const QString path = m_dir.path() + QStringLiteral("/bins.ppd");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ppd);
        out.close();
        // The PDF queue's device: its output folder is the one the tests read.
        TlvxPrinter *pdf = Printer(PdfQueue());
        ASSERT_NE(pdf, nullptr); // no scheduler: the case is already marked
        const QString device = pdf->Port();
        ASSERT_EQ(Lpadmin({QStringLiteral("-p"), Queue(), QStringLiteral("-E"), QStringLiteral("-v"), device,
                           QStringLiteral("-P"), path}),
                  0);
        lvxSetInstalledPrinters(nullptr);
    }
    void TearDown() override
    {
        if (!IsSkipped())
            Lpadmin({QStringLiteral("-x"), Queue()});
        CupsTest::TearDown();
    }
    static QString Queue() { return QStringLiteral("quiramor-bins"); }
    static bool IsSkipped() { return ::testing::Test::IsSkipped(); }

    // The value of a job attribute of the queue's latest job, as CUPS keeps it.
    static QString LastJobAttribute(const char *Name)
    {
        cups_job_t *jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue().toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        int id = 0;
        for (int i = 0; i < n; ++i)
            id = std::max(id, jobs[i].id);
        cupsFreeJobs(n, jobs);
        if (id == 0)
            return QStringLiteral("(no job)");
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const QByteArray uri = QByteArray("ipp://localhost/jobs/") + QByteArray::number(id);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        QString value = QStringLiteral("(none)");
        if (ipp_attribute_t *a = response ? ippFindAttribute(response, Name, IPP_TAG_ZERO) : nullptr)
            value = QString::fromUtf8(ippGetString(a, 0, nullptr));
        ippDelete(response);
        return value;
    }
    // Prints one page and waits for its PDF.
    void PrintOnePage(TlvxPrinter *P)
    {
        const int before = PdfCount();
        P->BeginDoc();
        P->BeginPage();
        P->Canvas()->TextOut(100, 100, QStringLiteral("bandeja"));
        P->EndPage();
        P->EndDoc();
        EXPECT_FALSE(WaitForPdf(before).isEmpty()) << "CUPS wrote no PDF";
    }

    QTemporaryDir m_dir;
};

TEST_F(BinsCupsTest, InputSlotsBecomeBinsAndFeedTheJob)
{
    TlvxPrinter *p = Printer(Queue());
    ASSERT_NE(p, nullptr);
    // The classic trays keep their ids; a slot of the model's own gets one
    // above the custom paper's; the automatic slot is the first entry's.
    EXPECT_EQ(p->BinIds(), (QList<int>{DMBIN_AUTO, 1, 2, 4, 257})) << p->Bins().join(u',').toStdString();
    EXPECT_EQ(p->Bins().first(), QStringLiteral("Padrão"));
    for (const QString &name : p->Bins())
        EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(p->BinNameToNumber(p->Bins()[2]), 2);

    struct Case {
        int Bin;
        const char *Keyword;
    };
    for (const Case &c : {Case{2, "bottom"}, Case{4, "manual"}, Case{257, nullptr}}) {
        p->SetPrintParams(DMPAPER_A4, 210, 297, poPortrait, c.Bin, 0, 1);
        EXPECT_EQ(p->DeviceMode().dmDefaultSource, c.Bin);
        PrintOnePage(p);
        const QString slot = LastJobAttribute("media-source");
        if (c.Keyword)
            EXPECT_EQ(slot, QString::fromLatin1(c.Keyword));
        else
            EXPECT_TRUE(slot.contains(QStringLiteral("9"))) << slot.toStdString();
    }
}

TEST_F(BinsCupsTest, PropertiesDialogChoiceFeedsTheAutomaticBinUntilTheJobEnds)
{
    TlvxPrinter *p = Printer(Queue());
    ASSERT_NE(p, nullptr);
    QStringList shown;
    QTimer::singleShot(0, [&shown] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto *bin = d->findChild<QComboBox *>(QStringLiteral("BinCB"));
        auto *duplex = d->findChild<QComboBox *>(QStringLiteral("DuplexCB"));
        ASSERT_TRUE(bin && duplex);
        for (int i = 0; i < bin->count(); ++i)
            shown << bin->itemText(i);
        bin->setCurrentIndex(bin->findData(1));
        duplex->setCurrentIndex(duplex->findData(DMDUP_VERTICAL));
        d->accept();
    });
    p->PropertiesDlg();
    EXPECT_EQ(shown, p->Bins());
    EXPECT_EQ(p->Bin(), 1);
    EXPECT_EQ(p->DefBin(), 1);
    EXPECT_EQ(p->Duplex(), DMDUP_VERTICAL);

    // The automatic bin means the one chosen; the dialog's duplex wins.
    p->SetPrintParams(DMPAPER_A4, 210, 297, poPortrait, DMBIN_AUTO, 0, 1);
    EXPECT_EQ(p->DeviceMode().dmDefaultSource, 1);
    EXPECT_EQ(p->DeviceMode().dmDuplex, DMDUP_VERTICAL);
    PrintOnePage(p);
    EXPECT_EQ(LastJobAttribute("media-source"), QStringLiteral("top"));
    EXPECT_EQ(LastJobAttribute("sides"), QStringLiteral("two-sided-long-edge"));
    // The job over, the choice is forgotten.
    EXPECT_EQ(p->Bin(), -1);
    EXPECT_EQ(p->Duplex(), -1);

    // Cancelling changes nothing.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    p->PropertiesDlg();
    EXPECT_EQ(p->Bin(), -1);
}

TEST_F(PrinterCupsTest, ListsTheQueuesWithTheDefaultCurrent)
{
    TlvxPrinters *list = lvxInstalledPrinters();
    EXPECT_TRUE(list->HasPhysicalPrinters());
    EXPECT_GE(list->IndexOf(PdfQueue()), 0);
    EXPECT_GE(list->IndexOf(QStringLiteral("QUIRAMOR-RAW")), 0);
    ASSERT_NE(list->Printer(), nullptr);
    EXPECT_EQ(list->Printer()->Name(), PdfQueue());

    auto *p = dynamic_cast<TlvxPrinter *>(list->Printer());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Initialized());
    EXPECT_TRUE(p->Port().startsWith(QStringLiteral("cups-pdf:/"))) << p->Port().toStdString();
    EXPECT_GT(p->DPI().x(), 0);
    // The queue's default paper is A4, known by its classic id.
    EXPECT_EQ(p->DefPaper(), DMPAPER_A4);
    EXPECT_EQ(p->DefPaperWidth(), 210);
    EXPECT_EQ(p->DefPaperHeight(), 297);
    EXPECT_EQ(p->Papers().first(), QStringLiteral("Personalizado"));
    EXPECT_EQ(p->PaperIds().first(), DMPAPER_USER);
    EXPECT_GE(p->PaperIndex(DMPAPER_A4), 1);
    EXPECT_EQ(p->Bins().first(), QStringLiteral("Padrão"));
    EXPECT_EQ(p->BinIds().first(), DMBIN_AUTO);
    EXPECT_EQ(p->PaperNameToNumber(QStringLiteral("no such paper")), DMPAPER_USER);
    EXPECT_EQ(p->BinNameToNumber(QStringLiteral("no such bin")), DMBIN_AUTO);
    // Current lists pass their defaults to new report pages.
    EXPECT_EQ(lvxCurrentPrinterDefaults().DefPaper, DMPAPER_A4);
}

TEST_F(PrinterCupsTest, DocumentBecomesAPdfWithItsPagesPaperAndCopies)
{
    TlvxPrinter *p = Printer(PdfQueue());
    p->SetTitle(QStringLiteral("Carnê de teste"));
    p->SetPrintParams(DMPAPER_A4, 210, 297, poPortrait, DMBIN_AUTO, 0, 2);
    EXPECT_EQ(p->DeviceMode().dmCopies, 2);
    EXPECT_EQ(p->PaperWidth(), 210);
    EXPECT_EQ(p->PaperHeight(), 297);
    const int before = PdfCount();
    const int logLines = PageLogLines();
    p->BeginDoc();
    for (int page = 1; page <= 3; ++page) {
        p->BeginPage();
        p->Canvas()->TextOut(100, 100, QStringLiteral("Página %1").arg(page));
        p->Canvas()->Rectangle(50, 50, 500, 500);
        p->EndPage();
    }
    p->EndDoc();
    EXPECT_FALSE(p->Printing());

    const QString pdf = WaitForPdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "CUPS wrote no PDF";
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 3);
    EXPECT_EQ(info.PageSize, QStringLiteral("595 x 842")) << info.Raw.toStdString();
    // The page log counts every copy's pages.
    EXPECT_EQ(WaitForPageLogTotal(PdfQueue(), logLines), 6);
}

TEST_F(PrinterCupsTest, CustomLandscapePaperReachesThePdf)
{
    TlvxPrinter *p = Printer(PdfQueue());
    p->SetPrintParams(DMPAPER_USER, 200, 100, poLandscape, DMBIN_AUTO, 0, 1);
    // A page 200 mm wide and 100 mm high, landscape: a sheet 100 mm wide
    // and 200 mm long (tenths of a millimetre, portrait terms).
    EXPECT_EQ(p->DeviceMode().dmPaperLength, 2000);
    EXPECT_EQ(p->DeviceMode().dmPaperWidth, 1000);
    EXPECT_EQ(p->DeviceMode().dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(p->Paper(), DMPAPER_USER);
    const int before = PdfCount();
    p->BeginDoc();
    p->BeginPage();
    p->Canvas()->TextOut(100, 100, QStringLiteral("100 x 200"));
    p->EndPage();
    p->EndDoc();
    const QString pdf = WaitForPdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "CUPS wrote no PDF";
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 1);
    // The sheet is 100 x 200 mm; the landscape page lies turned on it.
    EXPECT_NEAR(info.Width, 283.5, 1.5) << info.Raw.toStdString();
    EXPECT_NEAR(info.Height, 566.9, 1.5) << info.Raw.toStdString();
}

TEST_F(PrinterCupsTest, RawJobArrivesByteForByte)
{
    TlvxPrinter *p = Printer(RawQueue());
    const int before = RawCount();
    const QByteArray data("\x1b@\x1b" "E" "CARN\xc3\x8a\r\n\x00\x0c", 14);
    p->SetTitle(QStringLiteral("Carnê matricial"));
    p->BeginRAWDoc();
    p->WriteRAWDoc(data.left(5));
    p->WriteRAWDoc(data.mid(5));
    p->EndRAWDoc();
    EXPECT_EQ(WaitForRaw(before), data);
}

TEST_F(PrinterCupsTest, AQueueThatWentAwayFailsTheJob)
{
    ASSERT_EQ(Lpadmin({QStringLiteral("-p"), QStringLiteral("quiramor-gone"), QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("socket://127.0.0.1:9")}),
              0);
    lvxSetInstalledPrinters(nullptr);
    TlvxPrinter *p = Printer(QStringLiteral("quiramor-gone"));
    ASSERT_EQ(Lpadmin({QStringLiteral("-x"), QStringLiteral("quiramor-gone")}), 0);

    p->BeginDoc();
    p->BeginPage();
    p->Canvas()->TextOut(10, 10, QStringLiteral("x"));
    p->EndPage();
    EXPECT_THROW(p->EndDoc(), EPrinterError);
    EXPECT_FALSE(p->Printing());

    EXPECT_THROW(p->BeginRAWDoc(), EPrinterError);
    lvxSetInstalledPrinters(nullptr);
}

} // namespace

namespace {

// A queue installed while the program runs is offered the next time the
// print dialog opens; the printer the user had chosen stays chosen, with
// the same object (the settings made in this run go with it).
TEST_F(PrinterCupsTest, ThePrintDialogOffersAQueueAddedWhileRunning)
{
    const QString nova = QStringLiteral("quiramor-nova");
    TlvxPrinter *escolhida = Printer(PdfQueue());
    ASSERT_LT(lvxInstalledPrinters()->IndexOf(nova), 0);
    ASSERT_EQ(Lpadmin({QStringLiteral("-p"), nova, QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("socket://127.0.0.1:9")}),
              0);
    QStringList offered;
    QString current;
    {
        TlvxPrintDialog dialog(nullptr);
        for (int i = 0; i < dialog.PrintersCB->count(); ++i)
            offered << dialog.PrintersCB->itemText(i);
        current = dialog.PrintersCB->currentText();
    }
    Lpadmin({QStringLiteral("-x"), nova});
    EXPECT_TRUE(offered.contains(nova)) << offered.join(u',').toStdString();
    EXPECT_EQ(current, PdfQueue());
    EXPECT_EQ(lvxInstalledPrinters()->Printer(), escolhida);
}

} // namespace
