#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

// The real box, not the test hook: what the user reads.
TEST(DialogsTest, LineBreaksInMessageTextsShowAsBreaks)
{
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
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            format = box->textFormat();
            box->accept();
        });
        EXPECT_EQ(MessageBox(nullptr, QString::fromUtf8(c.text), QStringLiteral("Mensagem"), MB_OK), IDOK);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(format, Qt::PlainText);
    }
}
