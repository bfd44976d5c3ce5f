#pragma once
#include <QString>

// Asks the desktop to "open" a document or web address with its default
// program; failures are the caller's to ignore.
bool ShellOpen(const QString &target);

// Starts a program detached, as the platform's WinExec did; false when it
// could not be started.
bool StartProgram(const QString &program, const QStringList &arguments = {});

// Starts the desktop's calculator (the first one installed).
bool StartCalculator();
