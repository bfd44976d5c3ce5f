// Program main block: the application object, the engines' process-wide
// parts, the main window, the database module, then the message loop; at the
// end the windows go before the engines' process-wide parts.
#include "app/uProgramaGerador.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/GuardedApplication.h"
#include "platform/os/VersionInfo.h"

#include <QFont>
#include <cfenv>

// Expands the build's "major,minor,release,build" into the version section.
#define QUIRAMOR_VERSAO_DE(partes) QUIRAMOR_FILE_VERSION(partes)
QUIRAMOR_VERSAO_DE(QUIRAMOR_VERSAO)

int main(int argc, char **argv)
{
    // Floating-point faults never trap; the value rules decide the results.
    std::fenv_t ambiente;
    std::feholdexcept(&ambiente);
    TGuardedApplication app(argc, argv);
    // The windows and dialogs were laid out for Tahoma at fixed sizes; of the
    // faces installed here Liberation Sans is the nearest in width, where the
    // desktop's usual stand-in is wide enough to cut captions short.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"));
    CarregaTraducoesQt();
    try {
        PreparaPastaDados();
    } catch (const Exception &e) {
        ShowException(e.Message()); // the main window then says the file is missing
    }
    return ExecutaPrograma();
}
