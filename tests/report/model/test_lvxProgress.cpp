/*
 * Tests the progress window. While it exists the window disables the active window, which is
 * enabled again on cancel or destruction. It counts ticks up to its maximum, moves the message
 * label when the bar is hidden, cancels on the Cancel button or Esc, and mirrors its controls in
 * right-to-left layout.
 */
#include "report/model/lvxProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(LvxProgress, TicksCancelAndLayout)
{
    QWidget owner;
    owner.show();
    owner.activateWindow();
    QApplication::setActiveWindow(&owner);
    {
        TlvxProgress p;
        // Merely constructing the window disables the window that was active.
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_EQ(p.CancelB()->text(), "Cancelar");
        p.Execute(2, "Exportando", true, true);
        p.Tick();
        p.Tick();
        p.Tick();  // at the maximum nothing changes
        EXPECT_EQ(p.Bar()->value(), 2);
        EXPECT_EQ(p.LMessage()->y(), 15);
        p.SetShowProgress(false);
        EXPECT_FALSE(p.Bar()->isVisibleTo(&p));
        // Hiding the bar moves the message label down by 20 pixels, from 15 to 35.
        EXPECT_EQ(p.LMessage()->y(), 35);
        p.CancelB()->click();
        EXPECT_TRUE(p.Terminated());
        EXPECT_FALSE(p.isVisible());
        EXPECT_TRUE(owner.isEnabled());
    }
    EXPECT_TRUE(owner.isEnabled());

    TlvxProgress p;
    p.Execute(10, "Exportando", true, true);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&p, &esc);  // Esc cancels as the Cancel button does
    EXPECT_TRUE(p.Terminated());
    EXPECT_FALSE(p.isVisible());
}

TEST(LvxProgress, RightToLeftMirrorsTheControls)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    TlvxProgress p;
    QApplication::setLayoutDirection(Qt::LeftToRight);
    // Each expected x is the left-to-right layout mirrored in a width of 271: 96 for the Cancel
    // button and 18 for the bar. The direction is right-to-left only while the window is built.
    EXPECT_EQ(p.CancelB()->x(), 271 - 100 - 75);
    EXPECT_EQ(p.Bar()->x(), 271 - 16 - 237);
}
