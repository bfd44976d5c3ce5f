/*
 * Drives the real modal dialogs from inside their own event loops. Before each box or file dialog
 * opens, a zero-delay timer is queued, and its callback finds the active modal widget, records
 * what it shows and closes it so the blocking call returns. The message-box checks cover line
 * breaks, plain text and width, and the save-dialog check runs three dialogs in a row.
 */
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>
#include "common/FileDialogs.h"
#include <gtest/gtest.h>

// The real box, not the test hook: what the user reads.
TEST(DialogsTest, LineBreaksInMessageTextsShowAsBreaks)
{
    // Each pair is the text passed in and the text the box must show: lone carriage returns and
    // CRLF pairs both become single newlines, so two CRs give a blank line.
    const struct { const char *text, *shown; } cases[] = {
        {"Desculpe.\r\rTenho certeza.", "Desculpe.\n\nTenho certeza."},
        {"um\r\ndois", "um\ndois"},
        {"um\ndois\rtr\xc3\xaas", "um\ndois\ntr\xc3\xaas"},
        // Plain text: markup is shown as typed.
        {"<b>R$ 5</b>", "<b>R$ 5</b>"},
    };
    for (const auto &c : cases) {
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        // Queued before MessageBox blocks, it runs once the box's own event loop has started, and
        // accepting the box makes MessageBox return IDOK.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            format = box->textFormat();
            box->accept();
        });
        EXPECT_EQ(MessageBox(nullptr, QString::fromUtf8(c.text), QStringLiteral("Mensagem"), MB_OK), IDOK);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
        // Plain text format is what keeps the markup case from being rendered.
        EXPECT_EQ(format, Qt::PlainText);
    }
}

TEST(DialogsTest, ABoxIsWideEnoughForItsCaption)
{
    // A one-word text must not make a box so narrow that the title bar cuts
    // its caption short.
    for (const char *caption : {"Mensagem", "Erro ao gerar parcelas, verifique"}) {
        int width = 0;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            box->accept();
        });
        MessageBox(nullptr, QStringLiteral("Ok."), QString::fromUtf8(caption), MB_OK | MB_ICONWARNING);
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The caption is measured in the bold application font, with a margin of 100 pixels added.
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(caption)) + 100) << caption;
    }
}

TEST(DialogsTest, SaveDialogStartsInDocumentsAndRemembersTheFolder)
{
    QTemporaryDir home, other;
    ASSERT_TRUE(home.isValid() && other.isValid());
    const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Made beforehand so the first dialog can open in the Documents folder even where it did not
    // exist yet.
    QDir().mkpath(documentos);
    QStringList started;
    auto run = [&](const QString &choose) {
        QTimer::singleShot(0, [&, choose] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // The folder each dialog opened in is recorded before the dialog is closed.
            started << d->directory().absolutePath();
            // An empty path cancels the dialog, so Execute returns false; otherwise the path is
            // chosen and Execute returns true.
            if (choose.isEmpty()) {
                d->reject();
            } else {
                testtools::ChooseInFileDialog(d, choose);
            }
        });
        TSaveDialog dialog(nullptr);
        dialog.FileName = QStringLiteral("carne.pdf");
        return dialog.Execute();
    };
    EXPECT_FALSE(run(QString()));
    // Only this run picks a file, and it is in another folder, so the third run must open there.
    EXPECT_TRUE(run(QDir(other.path()).filePath(QStringLiteral("carne.pdf"))));
    EXPECT_FALSE(run(QString()));
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started[0], QDir(documentos).absolutePath()); // never the working folder
    EXPECT_EQ(started[2], QDir(other.path()).absolutePath());
}
