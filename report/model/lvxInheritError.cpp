/*
 * Builds a fixed-size modal dialog from absolute geometry: a painted warning icon, a wrapped
 * message, two radio choices and OK and Cancel buttons, all captioned from the resource strings.
 * The result is 1 when OK is clicked and 2 for Cancel, Esc or closing, so a caller reads the
 * chosen radio button only after a result of 1.
 */
#include "report/model/lvxInheritError.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxRes.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace {

// A 32 by 32 warning picture beside the message.
class TWarningBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The window colour is laid first, so the icon's transparent parts sit on the dialog's own
        // background.
        p.fillRect(0, 0, 32, 32, palette().window());
        p.drawPixmap(0, 0, style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    }
};

} // namespace

TlvxInheritErrorForm::TlvxInheritErrorForm(QWidget *Parent) : TForm(Parent)
{
    setFixedSize(256, 152);
    // Esc is the cancel button: the dialog's reject answers 2.
    SetEscCloses(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    m_message = new QLabel(this);
    m_message->setGeometry(60, 16, 185, 41);
    m_message->setWordWrap(true);
    m_paintBox = new TWarningBox(this);
    m_paintBox->setGeometry(12, 16, 32, 32);
    m_delete = new QRadioButton(this);
    m_delete->setGeometry(12, 68, 229, 17);
    // Delete is the preselected answer. Both radio buttons share the form as parent, so Qt keeps
    // them mutually exclusive.
    m_delete->setChecked(true);
    m_rename = new QRadioButton(this);
    m_rename->setGeometry(12, 88, 229, 17);
    m_ok = new QPushButton(this);
    m_ok->setGeometry(48, 120, 75, 25);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setGeometry(128, 120, 75, 25);
    connect(m_ok, &QPushButton::clicked, this, GuardSlot([this] { done(1); }));
    connect(m_cancel, &QPushButton::clicked, this, GuardSlot([this] { done(2); }));
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_delete);
    setTabOrder(m_delete, m_rename);

    setWindowTitle(lvxGet(6000));
    m_ok->setText(lvxGet(1));
    m_cancel->setText(lvxGet(2));
    m_message->setText(lvxGet(6001));
    m_delete->setText(lvxGet(6002));
    m_rename->setText(lvxGet(6003));
    // The form is mirrored only when the whole application runs right to left.
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        setLayoutDirection(Qt::RightToLeft);
}

void TlvxInheritErrorForm::reject()
{
    done(2);
}
