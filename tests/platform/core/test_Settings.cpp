/*
 * Checks TSettingsStore, which maps backslash key paths onto the sections of one INI file found
 * through XDG_CONFIG_HOME. The tests cover the file's place and permissions, and reads that ignore
 * case across separate store objects. Keys and values full of INI syntax must read back unchanged.
 * CreateSettingsStore given an ordinary file path returns a store that is not a TSettingsStore.
 */
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Settings.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Copies a TStrings into a QStringList so EXPECT_EQ can compare whole lists and print them on
// failure.
QStringList Items(const TStrings &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list[i];
    return out;
}

// Returns only the permission bits, or 0 when stat fails, so a missing file fails the comparison.
unsigned Mode(const QString &path)
{
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

} // namespace

TEST(Settings, KeyPathsBecomeSectionsOfOnePrivateFile)
{
    QTemporaryDir dir;
    // The old value is kept so the environment can be put back at the end. DefaultFileName is
    // derived from this variable.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString file = TSettingsStore::DefaultFileName();
    EXPECT_EQ(file, dir.path() + "/Corvane/settings.ini");

    auto root = CreateSettingsStore("\\Software\\Corvane");
    ASSERT_NE(dynamic_cast<TSettingsStore *>(root.get()), nullptr);
    root->WriteString("EmailExport.Properties", "SmtpPort", "25");
    root->WriteInteger("Form5.TlvxDesignerForm", "Units", 1);
    // A key path one level below the root becomes the section "Connections" of the same file. Here
    // an empty section name means the key path's own section, as the reads at 350 and 356 show.
    TSettingsStore connections("\\Software\\Corvane\\Connections");
    connections.WriteString("", "Banco", "dsn");
    // The file is owner read/write only and its folder owner-only, as the stored values may hold
    // private data.
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(dir.path() + "/Corvane"), 0700u);

    // Another store object (a second reader) sees the writes at once.
    TSettingsStore again("\\SOFTWARE\\Corvane");
    // Key path, section and key all match regardless of case.
    EXPECT_EQ(again.ReadString("emailexport.properties", "smtpport", ""), "25");
    EXPECT_EQ(again.ReadString("Connections", "Banco", ""), "dsn");
    TStringList list;
    again.ReadSections(&list);
    // Sections come back in the order they were first written, with their original spelling.
    EXPECT_EQ(Items(list), QStringList({"EmailExport.Properties", "Form5.TlvxDesignerForm", "Connections"}));
    EXPECT_TRUE(again.SectionExists("Connections"));
    again.EraseSection("Connections");
    // An erase made through one object is seen through another one at once.
    EXPECT_FALSE(connections.SectionExists(""));

    // The store's file stays a normal INI file that TIniFile reads directly.
    TIniFile plain(file);
    EXPECT_EQ(plain.ReadString("Form5.TlvxDesignerForm", "Units", ""), "1");

    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(Settings, AnythingTheRegistryHeldSurvives)
{
    QTemporaryDir dir;
    // The second argument puts the file in the temporary folder instead of the default place.
    TSettingsStore store("\\Software\\Corvane", dir.filePath("s.ini"));
    const std::pair<QString, QString> cases[] = {
        {"Signature", "Atenciosamente,\r\nJoão\r\n"},
        {"Padded", "  spaces kept  "},
        {"Quoted", "\"quoted\""},
        {"Back\\slash", "C:\\x41\\dir"},
        {"a=b ; [c]", ";value=1"},
        {"[looks like section", "[x]"},
        {"Subject: Re: =?", ""},
    };
    // The keys and values hold line breaks, edge spaces, quotes, backslashes, "=", ";" and "[",
    // which INI syntax would otherwise misread.
    for (const auto &[key, value] : cases)
        store.WriteString("EmailExport.RecentSubjects", key, value);
    for (const auto &[key, value] : cases)
        EXPECT_EQ(store.ReadString("EmailExport.RecentSubjects", key, "absent"), value) << qPrintable(key);
    TStringList keys;
    store.ReadSection("EmailExport.RecentSubjects", &keys);
    // ReadSection gives back every key in write order and with its exact text.
    ASSERT_EQ(keys.Count(), int(std::size(cases)));
    for (int i = 0; i < keys.Count(); ++i)
        EXPECT_EQ(keys[i], cases[i].first);
    EXPECT_TRUE(store.ValueExists("EmailExport.RecentSubjects", "a=b ; [c]"));
    store.DeleteKey("EmailExport.RecentSubjects", "a=b ; [c]");
    // After DeleteKey, the default comes back.
    EXPECT_EQ(store.ReadString("EmailExport.RecentSubjects", "a=b ; [c]", "gone"), "gone");
}

TEST(Settings, AnExplicitPathIsAPlainIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("relatorio.ini");
    // A file path instead of a key path gives a store that is not a TSettingsStore but writes a
    // plain INI file.
    auto store = CreateSettingsStore(path);
    EXPECT_EQ(dynamic_cast<TSettingsStore *>(store.get()), nullptr);
    store->WriteString("S", "k", "v");
    EXPECT_EQ(TIniFile(path).ReadString("S", "k", ""), "v");
}
