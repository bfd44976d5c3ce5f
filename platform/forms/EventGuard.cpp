#include "platform/forms/EventGuard.h"

#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"

#include <QString>
#include <new>

void HandleException(std::exception_ptr Error) noexcept
{
    // The box itself may fail (no memory left): then there is nothing more
    // to say, and the program still goes on.
    try {
        try {
            std::rethrow_exception(Error);
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            ShowException(e.Message());
        } catch (const std::bad_alloc &) {
            ShowException(QStringLiteral("Memória insuficiente"));
        } catch (const std::exception &e) {
            ShowException(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowException(QStringLiteral("Erro desconhecido"));
        }
    } catch (...) {
    }
}
