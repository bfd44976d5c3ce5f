#pragma once
// What every fuzz target shares: a headless application (fonts and pictures
// need one, as in the program), quiet Qt warnings, and the input as bytes.
// A target feeds the input to one reader and accepts only the project's own
// exceptions; anything else (a crash, a sanitizer report, another exception,
// a hang) is a finding. Message boxes answer at once (a font's checksum
// warning would otherwise wait for a click).
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/FontService.h"
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

inline void FuzzInitApplication()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    // The program ends with its application gone before the font service's
    // faces are freed; the fuzzer ends through exit(), so the same order is
    // arranged here (handlers run in reverse order of registration).
    TFontService::Instance();
    atexit([] { delete app; });
    SetMessageBoxHook([](const QString &, const QString &, unsigned) { return int(IDNO); });
}

inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

#define QUIRAMOR_FUZZ_INIT                                          \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)            \
    {                                                               \
        FuzzInitApplication();                                      \
        return 0;                                                   \
    }
