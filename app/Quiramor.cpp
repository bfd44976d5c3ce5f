// Program main block.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZI Duzira"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZI Duzira"));
    window.show();
    return app.exec();
}
