/*
 * Path helpers find either separator through IsSeparator and LastSeparator and only cut strings,
 * never touching the disk. The file functions first pass names through NormalizePath, then call
 * POSIX functions on QFile::encodeName bytes and report failure as false; GetTempFileName alone
 * raises.
 */
#include "platform/core/Files.h"
#include "platform/core/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

inline bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

qsizetype LastSeparator(const QString &path)
{
    // Scans from the end; -1 when there is no separator, so callers that add 1 start at index 0.
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (IsSeparator(path.at(i)))
            return i;
    return -1;
}

QString ProgramFilePath()
{
    // Without an application object (early start-up, tools) ask the kernel.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // canonicalFilePath resolves the link to the program file and gives an empty string when it
    // cannot.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

QString NormalizePath(const QString &path)
{
    QString result;
    result.reserve(path.size());
    for (QChar c : path) {
        if (IsSeparator(c)) {
            // A separator right after one already written is dropped: "a\\/b" gives "a/b".
            if (result.endsWith(QLatin1Char('/')))
                continue;
            result += QLatin1Char('/');
        } else {
            result += c;
        }
    }
    return result;
}

QString ProgramFileName()
{
    return ProgramFilePath();
}

QString ProgramFolder()
{
    return ExtractFilePath(ProgramFilePath());
}

QString ExtractFilePath(const QString &fileName)
{
    return fileName.left(LastSeparator(fileName) + 1);
}

QString ExtractFileDir(const QString &fileName)
{
    const qsizetype p = LastSeparator(fileName);
    if (p < 0)
        return QString();
    // A separator at index 0 is the root and is kept: "/x" gives "/", while "a/b" gives "a".
    return fileName.left(p == 0 ? 1 : p);
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(LastSeparator(fileName) + 1);
}

QString ExtractFileExt(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot (-1), or a dot inside a folder name as in "a.b/c", means no extension; a name
    // starting with a dot such as ".cfg" returns all of it.
    if (dot <= LastSeparator(fileName))
        return QString();
    return fileName.mid(dot);
}

QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= LastSeparator(fileName))
        return fileName + extension;
    return fileName.left(dot) + extension;
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    // An empty path becomes "/".
    if (!path.isEmpty() && IsSeparator(path.back()))
        return path;
    return path + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString &path)
{
    // A size above 1 is required, so a lone "/" stays as it is.
    if (path.size() > 1 && IsSeparator(path.back()))
        return path.chopped(1);
    return path;
}

bool FileExists(const QString &fileName)
{
    const QFileInfo info(NormalizePath(fileName));
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString &dirName)
{
    return QFileInfo(NormalizePath(dirName)).isDir();
}

bool CreateDir(const QString &dirName)
{
    return ::mkdir(QFile::encodeName(NormalizePath(dirName)).constData(), 0777) == 0;
}

bool DeleteFile(const QString &fileName)
{
    const QString path = NormalizePath(fileName);
    if (QFileInfo(path).isDir())
        return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool RenameFile(const QString &oldName, const QString &newName)
{
    const QString target = NormalizePath(newName);
    // The platform this replaces never renamed onto an existing file.
    if (QFileInfo::exists(target))
        return false;
    return ::rename(QFile::encodeName(NormalizePath(oldName)).constData(), QFile::encodeName(target).constData()) == 0;
}

QString GetTempPath()
{
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}

QString GetTempFileName(const QString &folder, const QString &prefix)
{
    const QString dir = folder.isEmpty() ? GetTempPath() : IncludeTrailingPathDelimiter(NormalizePath(folder));
    // mkstemps replaces the six X with unique characters and keeps the last 4 characters, ".tmp",
    // as a suffix.
    QByteArray pattern = QFile::encodeName(dir + prefix) + "XXXXXX.tmp";
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
        // errno is taken before the message is built, as later calls may change it.
        const int error = errno;
        throw EFCreateError(QStringLiteral("Não foi possível criar um arquivo temporário em \"%1\". %2")
                                .arg(dir, QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
    // The descriptor was closed just above; the empty file stays on disk and only its name is
    // returned.
    return QFile::decodeName(pattern);
}
