#pragma once
// Message boxes with the platform's flag words and answers, over Qt.
#include <QString>
#include <functional>

class QWidget;

enum : unsigned {
    MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04,
    MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows a modal message box and returns the button pressed (IDOK, IDYES...).
int MessageBox(QWidget *parent, const QString &text, const QString &caption, unsigned flags);

// The plain message window, captioned with the application's title.
void ShowMessage(const QString &text);

// The framework's default handler for an exception that reached the event
// loop: an error box with the message, captioned with the application title.
void ShowException(const QString &message);

// Headless runs answer message boxes through this hook instead of a window;
// it receives text, caption and flags and returns the answer. Empty = real box.
using TMessageBoxHook = std::function<int(const QString &, const QString &, unsigned)>;
void SetMessageBoxHook(TMessageBoxHook hook);
