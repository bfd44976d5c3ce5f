// Program main block: the application object, the main window, the database
// module, then the message loop.
#include "app/uBanco.h"
#include "app/uProgramaGerador.h"
#include "platform/os/VersionInfo.h"

#include <QApplication>
#include <cfenv>

QUIRAMOR_FILE_VERSION(1, 0, 7618, 11859)

int main(int argc, char **argv)
{
    // Floating-point faults never trap; the value rules decide the results.
    std::fenv_t ambiente;
    std::feholdexcept(&ambiente);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZI Duzira"));

    TformProgramaGerador janela;
    formProgramaGerador = &janela;
    formBanco = new TformBanco(nullptr);
    janela.show();
    const int resultado = app.exec();
    delete formBanco;
    formBanco = nullptr;
    return resultado;
}
