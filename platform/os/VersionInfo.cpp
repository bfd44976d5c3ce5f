/*
 * Reads the four-part version an executable carries in a named ELF section by walking the section
 * headers of the file on disk. It also gives the running executable's resolved path.
 */
#include "platform/os/VersionInfo.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <elf.h>

namespace {

template <typename T>
bool ReadAt(QFile &f, quint64 offset, T &out)
{
    return f.seek(static_cast<qint64>(offset))
        && f.read(reinterpret_cast<char *>(&out), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

} // namespace

bool GetFileVersion(const QString &path, TFileVersion &version)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    Elf64_Ehdr eh;
    // Only 64-bit ELF files with standard-sized section headers and an in-range name-table index
    // are read; anything else reports no version.
    if (!ReadAt(f, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0
        || eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr)
        || eh.e_shstrndx >= eh.e_shnum)
        return false;
    Elf64_Shdr names;
    if (!ReadAt(f, eh.e_shoff + quint64(eh.e_shstrndx) * sizeof(Elf64_Shdr), names))
        return false;
    static const char wanted[] = QUIRAMOR_VERSION_SECTION;
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!ReadAt(f, eh.e_shoff + quint64(i) * sizeof(Elf64_Shdr), sh))
            return false;
        // As many bytes are read as the wanted name plus its terminator, so a longer name sharing
        // the prefix fails the compare.
        char name[sizeof wanted] = {};
        if (!f.seek(static_cast<qint64>(names.sh_offset + sh.sh_name))
            || f.read(name, sizeof name) != static_cast<qint64>(sizeof name)
            || std::memcmp(name, wanted, sizeof wanted) != 0)
            continue;
        uint16_t parts[4];
        // A matching section too short for four parts ends the search with false.
        if (sh.sh_size < sizeof parts || !ReadAt(f, sh.sh_offset, parts))
            return false;
        // Example: parts 1, 2, 3, 4 give ms 0x00010002 and ls 0x00030004.
        version.ms = (uint32_t(parts[0]) << 16) | parts[1];
        version.ls = (uint32_t(parts[2]) << 16) | parts[3];
        return true;
    }
    return false;
}

QString ExecutablePath()
{
    // Resolves the /proc link to the real file; Qt gives an empty path when it cannot.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
