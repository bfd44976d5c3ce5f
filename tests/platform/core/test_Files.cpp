/*
 * Tests the path and file helpers: splitting names that use either separator, normalizing paths
 * and trailing delimiters, locating the program, checking existence, deleting, renaming and
 * creating temporary files. Each test that touches the disk works inside its own QTemporaryDir,
 * which is removed when the test ends.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Files, PathPartsTakeEitherSeparator)
{
    struct Case {
        QString name, path, dir, file, ext, changed;
    };
    // Each row gives the path with its separator, the dir without it, the file name, the extension
    // with its dot, and the name with its extension replaced. A dot in a folder name is not an
    // extension, and a name without one simply gets ".bak" appended.
    const Case cases[] = {
        {"relatorios\\gerador\\Carne01.lv3", "relatorios\\gerador\\", "relatorios\\gerador", "Carne01.lv3", ".lv3",
         "relatorios\\gerador\\Carne01.bak"},
        {"/opt/q/config.ini", "/opt/q/", "/opt/q", "config.ini", ".ini", "/opt/q/config.bak"},
        {"a.b/noext", "a.b/", "a.b", "noext", "", "a.b/noext.bak"},
        {"plain", "", "", "plain", "", "plain.bak"},
        {"/root.txt", "/", "/", "root.txt", ".txt", "/root.bak"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << qPrintable(c.name);
        EXPECT_EQ(ExtractFileDir(c.name), c.dir) << qPrintable(c.name);
        EXPECT_EQ(ExtractFileName(c.name), c.file) << qPrintable(c.name);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << qPrintable(c.name);
        EXPECT_EQ(ChangeFileExt(c.name, ".bak"), c.changed) << qPrintable(c.name);
    }
    // The doubled backslash collapses into a single slash, and every backslash becomes a slash.
    EXPECT_EQ(NormalizePath("/opt/q\\\\relatorios\\gerador\\"), "/opt/q/relatorios/gerador/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("c:\\x\\"), "c:\\x\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp/"), "/tmp");
    // The root keeps its slash, since removing it would leave an empty path.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(Files, ProgramFolderHoldsTheProgram)
{
    const QString folder = ProgramFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(FileExists(folder + ExtractFileName(ProgramFileName())));
}

TEST(Files, ExistenceDeleteAndRename)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("sub/a.txt");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    QFile(a).open(QIODevice::WriteOnly);
    // A backslash-separated name must still reach the same file on disk.
    const QString windowsStyle = dir.path() + "\\sub\\a.txt";
    EXPECT_TRUE(FileExists(windowsStyle));
    // FileExists is false for a directory, and DirectoryExists is false for a file.
    EXPECT_FALSE(FileExists(dir.filePath("sub")));
    EXPECT_TRUE(DirectoryExists(dir.path() + "\\sub"));
    EXPECT_FALSE(DirectoryExists(a));

    const QString b = dir.filePath("sub/b.txt");
    EXPECT_TRUE(RenameFile(a, b));
    QFile(a).open(QIODevice::WriteOnly);
    EXPECT_FALSE(RenameFile(a, b)); // never onto an existing file
    EXPECT_TRUE(DeleteFile(b));
    // Deleting a missing file, or a directory, reports false rather than throwing.
    EXPECT_FALSE(DeleteFile(b));
    EXPECT_FALSE(DeleteFile(dir.filePath("sub")));
}

TEST(Files, TempFilesAreNewAndPrivate)
{
    QTemporaryDir dir;
    // The second call passes the folder with a trailing backslash, and both names must still land
    // in the same folder.
    for (const QString prefix : {"lv", "lvPic"}) {
        const QString one = GetTempFileName(dir.path(), prefix);
        const QString two = GetTempFileName(dir.path() + "\\", prefix);
        EXPECT_NE(one, two);
        for (const QString &name : {one, two}) {
            EXPECT_EQ(ExtractFilePath(name), dir.path() + "/");
            EXPECT_TRUE(ExtractFileName(name).startsWith(prefix));
            // Each name is reserved by creating an empty file that only the owner can read or
            // write.
            EXPECT_EQ(QFileInfo(name).size(), 0);
            struct stat st;
            ASSERT_EQ(stat(QFile::encodeName(name).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    // With no folder given, the file goes to GetTempPath; it lies outside dir, so it is deleted
    // here.
    const QString system = GetTempFileName(QString(), "lv");
    EXPECT_EQ(ExtractFilePath(system), GetTempPath());
    EXPECT_TRUE(DeleteFile(system));
    try {
        // A folder that does not exist raises EFCreateError, and its message names that folder.
        GetTempFileName(dir.filePath("missing"), "lv");
        FAIL();
    } catch (const EFCreateError &e) {
        EXPECT_TRUE(e.Message().contains(dir.filePath("missing")));
    }
}
