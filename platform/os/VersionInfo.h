#pragma once
// The file version an executable carries. On this platform the version lives
// in an ELF section of its own (see QUIRAMOR_FILE_VERSION), read back from
// the file the same way a version resource would be.
#include <QString>
#include <cstdint>

struct TFileVersion {
    uint32_t ms = 0; // high word: major, low word: minor
    uint32_t ls = 0; // high word: release, low word: build
};

// Reads the version section of an executable; false when the file has none
// or cannot be read.
bool GetFileVersion(const QString &path, TFileVersion &version);

// The path of the running executable.
QString ExecutablePath();

#define QUIRAMOR_VERSION_SECTION ".quiramor_version"

// Put once in a program's main unit: the four parts of its file version.
#define QUIRAMOR_FILE_VERSION(a, b, c, d)                                              \
    extern "C" __attribute__((section(QUIRAMOR_VERSION_SECTION), used))               \
    const uint16_t quiramor_file_version[4] = {a, b, c, d};
