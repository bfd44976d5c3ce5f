// Program main block.
#include <QApplication>
#include <QMainWindow>
#include "platform/os/VersionInfo.h"

QUIRAMOR_FILE_VERSION(1, 0, 7618, 11859)

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZI Duzira"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZI Duzira"));
    window.show();
    return app.exec();
}
