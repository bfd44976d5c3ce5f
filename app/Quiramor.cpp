// Program main block: the application object, the main window, the database
// module, then the message loop.
#include "app/uBanco.h"
#include "app/uProgramaGerador.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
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
    try {
        formBanco = new TformBanco(nullptr);
    } catch (const Exception &e) {
        // A "Port" that is not a number ends the program, with its message.
        ShowException(e.Message());
        return 1;
    }
    janela.show();
    const int resultado = app.exec();
    delete formBanco;
    formBanco = nullptr;
    return resultado;
}
