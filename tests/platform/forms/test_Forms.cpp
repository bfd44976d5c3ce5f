#include "platform/forms/Forms.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

// A form laid out by hand, grown below a group on a tab: the controls under
// the group and under the tabs move down, the holders grow, the rest stays.
TEST(FormsTest, MakeRoomBelowGrowsTheHoldersAndMovesWhatLiesBelow)
{
    QWidget window;
    window.setFixedSize(200, 200);
    auto *tabs = new QTabWidget(&window);
    tabs->setGeometry(4, 4, 190, 150);
    auto *page = new QWidget;
    tabs->addTab(page, QStringLiteral("Exportar"));
    auto *above = new QGroupBox(page);
    above->setGeometry(4, 4, 180, 20);
    auto *group = new QGroupBox(page);
    group->setGeometry(4, 30, 180, 40);
    auto *inside = new QPushButton(group);
    inside->setGeometry(8, 16, 60, 20);
    auto *below = new QGroupBox(page);
    below->setGeometry(4, 80, 180, 20);
    auto *button = new QPushButton(&window);
    button->setGeometry(100, 160, 60, 24);

    MakeRoomBelow(group, 10);

    const struct {
        QWidget *Control;
        QRect Geometry;
    } cases[] = {
        {above, {4, 4, 180, 20}},   {group, {4, 30, 180, 50}},    {inside, {8, 16, 60, 20}},
        {below, {4, 90, 180, 20}},  {tabs, {4, 4, 190, 160}},     {button, {100, 170, 60, 24}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Control->geometry(), c.Geometry) << c.Control->metaObject()->className();
    EXPECT_EQ(window.minimumSize(), QSize(200, 210));
    EXPECT_EQ(window.maximumSize(), QSize(200, 210));

    // The tab's page follows its tab widget once shown.
    window.show();
    QApplication::processEvents();
    EXPECT_GE(page->height(), below->geometry().bottom());
}
