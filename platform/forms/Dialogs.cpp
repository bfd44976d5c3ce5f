#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {
TMessageBoxHook &Hook()
{
    static TMessageBoxHook hook;
    return hook;
}
} // namespace

void SetMessageBoxHook(TMessageBoxHook hook)
{
    Hook() = std::move(hook);
}

int MessageBox(QWidget *parent, const QString &text, const QString &caption, unsigned flags)
{
    if (Hook())
        return Hook()(text, caption, flags);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // Message texts break lines with "\r" (often doubled), "\n" or "\r\n";
    // a plain-text label shows only "\n" as a break.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n'));
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

void ShowMessage(const QString &text)
{
    MessageBox(QApplication::activeWindow(), text, QApplication::applicationName(), MB_OK);
}

void ShowException(const QString &message)
{
    MessageBox(QApplication::activeWindow(), message, QApplication::applicationName(),
               MB_OK | MB_ICONERROR);
}
