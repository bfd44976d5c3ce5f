/*
 * Hands documents, web addresses and programs to the desktop through Qt; programs start detached,
 * so this process never waits for them.
 */
#include "platform/os/Shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool ShellOpen(const QString &target)
{
    // Only text containing a scheme separator is taken as an address; anything else, e.g.
    // "/tmp/a.pdf", becomes a file URL.
    const QUrl url = target.contains(QLatin1String("://")) ? QUrl(target)
                                                            : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

bool StartProgram(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool StartCalculator()
{
    static const char *const candidates[] = {"gnome-calculator", "kcalc", "galculator",
                                             "mate-calc", "qalculate-gtk", "xcalc"};
    // The list order is the preference. The first program found is started and its result
    // returned, even when that start fails.
    for (const char *name : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return StartProgram(path);
    }
    return false;
}
