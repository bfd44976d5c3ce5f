#pragma once
// Checks a shown window's hand-placed captions: every check box, radio
// button and label shows its whole caption, stays inside its parent and
// covers no other control on it.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>

inline void ExpectCaptionsFitOnPage(const QWidget *Window)
{
    for (const QWidget *c : Window->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<const QLabel *>(c);
        const bool captioned = qobject_cast<const QCheckBox *>(c) || qobject_cast<const QRadioButton *>(c)
                               || (label && !label->wordWrap() && !label->text().isEmpty());
        if (!captioned || !c->isVisibleTo(Window) || c->parentWidget()->layout())
            continue;
        SCOPED_TRACE(Window->objectName().toStdString() + "/" + c->objectName().toStdString());
        EXPECT_GE(c->width(), c->sizeHint().width());
        const QWidget *p = c->parentWidget();
        EXPECT_TRUE(QRect(QPoint(0, 0), p->size()).contains(c->geometry())) << "outside " << p->objectName().toStdString();
        for (const QObject *o : p->children()) {
            const auto *s = qobject_cast<const QWidget *>(o);
            if (s && s != c && !s->isWindow() && s->isVisibleTo(p)) {
                EXPECT_FALSE(s->geometry().intersects(c->geometry())) << "covers " << s->objectName().toStdString();
            }
        }
    }
}

// Every tab of the window's tab widgets is brought forward in turn.
inline void ExpectCaptionsFit(const QWidget *Window)
{
    ExpectCaptionsFitOnPage(Window);
    for (QTabWidget *tabs : Window->findChildren<QTabWidget *>()) {
        if (!tabs->isVisibleTo(Window))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            ExpectCaptionsFitOnPage(Window);
        }
        tabs->setCurrentIndex(current);
    }
}
