/*
 * Builds the preview's find dialog at fixed pixel sizes and carries the search text across
 * openings in one process-wide string. Showing the dialog loads that string into the text field,
 * and closing it with OK stores the field back. The replace row is built but hidden, and F1 opens
 * help.
 */
#include "report/runtime/lvxSearchDialog.h"
#include "report/model/lvxRes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TlvxSearchDialog::TlvxSearchDialog(QWidget *AOwner) : QDialog(AOwner)
{
    setWindowTitle(lvxGet(300));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Panel2 = new QWidget(this);
    Panel2->setGeometry(0, 0, 253, 45);
    TextL = new QLabel(lvxGet(301), Panel2);
    TextL->move(8, 4);
    TextE = new QLineEdit(Panel2);
    TextE->setGeometry(8, 20, 237, 21);
    TextL->setBuddy(TextE);

    // The replace row sits where Panel3 sits and stays hidden; 253 by 154 is the 45-pixel text row
    // plus the 109-pixel options panel.
    ReplacePanel = new QWidget(this);
    ReplacePanel->setGeometry(0, 45, 253, 45);
    ReplaceL = new QLabel(lvxGet(303), ReplacePanel);
    ReplaceL->move(8, 4);
    ReplaceE = new QLineEdit(ReplacePanel);
    ReplaceE->setGeometry(8, 20, 237, 21);
    ReplacePanel->hide();

    Panel3 = new QWidget(this);
    Panel3->setGeometry(0, 45, 253, 109);
    SearchL = new QGroupBox(lvxGet(302), Panel3);
    SearchL->setGeometry(8, 0, 237, 65);
    TopCB = new QCheckBox(lvxGet(304), SearchL);
    TopCB->setGeometry(8, 20, 177, 17);
    CaseCB = new QCheckBox(lvxGet(305), SearchL);
    CaseCB->setGeometry(8, 40, 225, 17);
    OkB = new QPushButton(lvxGet(1), Panel3);
    OkB->setGeometry(90, 76, 75, 25);
    OkB->setDefault(true);
    CancelB = new QPushButton(lvxGet(2), Panel3);
    CancelB->setGeometry(170, 76, 75, 25);
    connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(253, 154);
}

QString &TlvxSearchDialog::RememberedText()
{
    static QString text;
    return text;
}

void TlvxSearchDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Each opening starts from the last accepted text, selected so that typing replaces it.
    TextE->setText(RememberedText());
    TextE->setFocus();
    TextE->selectAll();
}

void TlvxSearchDialog::done(int Result)
{
    // Only OK stores the text; Cancel keeps the earlier one.
    if (Result == QDialog::Accepted)
        RememberedText() = TextE->text();
    QDialog::done(Result);
}

void TlvxSearchDialog::keyPressEvent(QKeyEvent *Event)
{
    // F1 shows help and is consumed here, so the dialog's own key handling never sees it.
    if (Event->key() == Qt::Key_F1) {
        lvxResources()->Help(nullptr);
        return;
    }
    QDialog::keyPressEvent(Event);
}
