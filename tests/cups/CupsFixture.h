/*
 * Gives the printing tests the private CUPS scheduler's queues and output through static helpers
 * that read environment variables, plus a fixture that skips its cases when no scheduler is set
 * up. A test counts the PDF or raw files before printing, then waits with WaitForPdf or WaitForRaw
 * for a file beyond that count; each wait polls every 200 ms for up to a minute. CupsTest records
 * message boxes in Boxes instead of showing them, and calls lvxSetInstalledPrinters(nullptr)
 * before and after each case, so Printer picks its queue from the list as that call leaves it.
 */
#pragma once
// What the printing tests need of the private CUPS scheduler: its queues,
// and the output it wrote (PDF files, the page log, raw jobs).
#include "common/Missing.h"
#include "common/QtPrint.h"
#include "platform/forms/Dialogs.h"
#include "report/runtime/lvxPrinter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

// Pages stays 0 when pdfinfo fails or prints no page count; WaitForPdf reads 0 as a file not yet
// complete.
struct PdfInfo {
    int Pages = 0;
    QString PageSize; // "595 x 842"
    // In points, as pdfinfo prints them; PageSize rounds them, so 595.276 x 841.89 gives "595 x
    // 842".
    double Width = 0, Height = 0;
    QString Raw;
};

// What the scheduler's env file tells and what CUPS wrote; shared by the
// tests of the print layer and those that print from the program's windows.
struct CupsOutput {
    static constexpr const char *NoScheduler = "no CUPS scheduler: start one with tools/cups-server.sh "
                                               "start and source its env file (tools/test.sh does both)";
    // Only the PDF queue's variable is checked; the raw queue and output directories are taken to
    // come with it.
    static bool HasScheduler() { return !qEnvironmentVariable("QUIRAMOR_CUPS_PDF_QUEUE").isEmpty(); }

    static QString PdfQueue() { return qEnvironmentVariable("QUIRAMOR_CUPS_PDF_QUEUE"); }
    static QString RawQueue() { return qEnvironmentVariable("QUIRAMOR_CUPS_RAW_QUEUE"); }

    static QFileInfoList Files(const char *Env, const QString &Pattern)
    {
        // Oldest first by modification time, so last() is the newest file.
        return QDir(qEnvironmentVariable(Env)).entryInfoList({Pattern}, QDir::Files, QDir::Time | QDir::Reversed);
    }
    static int PdfCount() { return int(Files("QUIRAMOR_CUPS_PDF_DIR", QStringLiteral("*.pdf")).size()); }
    static int RawCount() { return int(Files("QUIRAMOR_CUPS_RAW_DIR", QStringLiteral("job-*.out")).size()); }

    // Waits until a file beyond the Before first ones is there and complete.
    static QString WaitForPdf(int Before)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            const QFileInfoList files = Files("QUIRAMOR_CUPS_PDF_DIR", QStringLiteral("*.pdf"));
            // Only the newest file is checked; while pdfinfo finds no pages in it, it is taken to
            // be still being written.
            if (files.size() > Before) {
                const QString path = files.last().absoluteFilePath();
                if (ReadPdfInfo(path).Pages > 0)
                    return path;
            }
            QThread::msleep(200);
        }
        return QString();
    }
    static QByteArray WaitForRaw(int Before)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            const QFileInfoList files = Files("QUIRAMOR_CUPS_RAW_DIR", QStringLiteral("job-*.out"));
            if (files.size() > Before) {
                QFile f(files.last().absoluteFilePath());
                if (f.open(QIODevice::ReadOnly))
                    return f.readAll();
            }
            QThread::msleep(200);
        }
        // The timeout text stands in for the job's bytes, so a hex comparison fails and shows it.
        return QByteArray("(no job arrived)");
    }
    static PdfInfo ReadPdfInfo(const QString &Path)
    {
        PdfInfo info;
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {Path});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return info;
        info.Raw = QString::fromUtf8(p.readAllStandardOutput());
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.Raw);
        info.Pages = pages.hasMatch() ? pages.captured(1).toInt() : 0;
        const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info.Raw);
        if (size.hasMatch()) {
            info.Width = size.captured(1).toDouble();
            info.Height = size.captured(2).toDouble();
            info.PageSize = QStringLiteral("%1 x %2").arg(qRound(info.Width)).arg(qRound(info.Height));
        }
        return info;
    }
    // The "total" of the queue's last job in CUPS's page log (pages times
    // copies), once the job is logged.
    static int WaitForPageLogTotal(const QString &Queue, int AfterLines = -1)
    {
        QElapsedTimer t;
        t.start();
        // Matches a page log line of the form: queue, a field, the job number, a bracketed field,
        // then "total" and its count, which is capture 2.
        const QRegularExpression re(QStringLiteral("^%1 \\S+ (\\d+) \\[[^]]*\\] total (\\d+)").arg(Queue));
        while (t.elapsed() < 60000) {
            QFile f(qEnvironmentVariable("QUIRAMOR_CUPS_PAGE_LOG"));
            if (f.open(QIODevice::ReadOnly)) {
                const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
                // Lines are searched newest first, down to index AfterLines only: with AfterLines
                // 5 and seven lines, indices 6 and 5. The default of -1 searches every line;
                // passing PageLogLines() taken before printing leaves out earlier jobs.
                if (lines.size() > AfterLines)
                    for (qsizetype i = lines.size() - 1; i >= 0 && i >= AfterLines; --i) {
                        const auto m = re.match(lines[i]);
                        if (m.hasMatch())
                            return m.captured(2).toInt();
                    }
            }
            QThread::msleep(200);
        }
        return -1;
    }
    static int PageLogLines()
    {
        QFile f(qEnvironmentVariable("QUIRAMOR_CUPS_PAGE_LOG"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts).size());
    }
    static int Lpadmin(const QStringList &Args)
    {
        QProcess p;
        p.start(QStringLiteral("lpadmin"), Args);
        // -1 tells a timeout apart from lpadmin's own exit codes.
        if (!p.waitForFinished(30000))
            return -1;
        return p.exitCode();
    }
};

class CupsTest : public ::testing::Test, protected CupsOutput {
protected:
    void SetUp() override
    {
        // SKIP_MISSING returns from SetUp, so gtest does not run the test body.
        if (!HasScheduler())
            SKIP_MISSING(NoScheduler);
        // Each box is answered with 1 and its text kept, so no dialog blocks the run and a case
        // can expect Boxes to be empty.
        SetMessageBoxHook([this](const QString &text, const QString &, unsigned) {
            Boxes << text;
            return 1;
        });
        lvxSetInstalledPrinters(nullptr);
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        lvxSetInstalledPrinters(nullptr);
    }

    // Makes Name the list's current printer and returns it; a name not in the list or an
    // uninitialized printer fails the case without stopping it.
    TlvxPrinter *Printer(const QString &Name)
    {
        TlvxPrinters *list = lvxInstalledPrinters();
        const int i = list->IndexOf(Name);
        EXPECT_GE(i, 0) << Name.toStdString();
        list->SetPrinterIndex(i);
        auto *p = dynamic_cast<TlvxPrinter *>(list->Printer());
        EXPECT_TRUE(p && p->Initialized());
        return p;
    }

    QStringList Boxes;
};
