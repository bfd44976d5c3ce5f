/*
 * Tests TIniFile and TMemIniFile against a CRLF, CP1252 file that holds comments and malformed
 * lines. Lookups ignore case, and lines that are not keys are skipped on reading but kept byte for
 * byte on rewrite. TIniFile reads and writes the file on every call, while TMemIniFile holds its
 * changes until UpdateFile. The tests also cover conversion of typed values, refusal of writes
 * that would break the file structure, and keeping the file permissions on rewrite. The helpers
 * write raw bytes to config.ini in a temporary folder and read files back raw.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// A file as the Windows program left it: CRLF, CP1252, a comment, a line
// that is neither a section nor a key, keys before any section.
const QByteArray kFixture = "orphan=1\r\n"
                            "[Carnes]\r\n"
                            "; escolha do usuario\r\n"
                            "modelo_selecionado=2\r\n"
                            "lixo sem igual\r\n"
                            "Intervalo = 30 \r\n"
                            "\r\n"
                            "[Recibos]\r\n"
                            "modelo_selecionado=\"1\"\r\n"
                            "Empresa=Padaria S\xE3o Jo\xE3o\r\n"
                            "=sem nome\r\n";

// The bytes are written unconverted, so the CRLF line ends and CP1252 letters reach the INI
// classes as they are.
QString WriteFixture(const QTemporaryDir &dir, const QByteArray &bytes = kFixture)
{
    const QString path = dir.filePath("config.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Copies the entries into a QStringList so that a whole list can be compared in one check.
QStringList Items(const TStrings &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list[i];
    return out;
}

} // namespace

TEST(IniFiles, ReadsIgnoringCaseAndMalformedLines)
{
    QTemporaryDir dir;
    WriteFixture(dir);
    // Named the way the program names its files beside it: folder + "\config.ini".
    const QString path = dir.path() + "/\\config.ini";
    // The same checks run on both classes through the TCustomIniFile interface.
    std::unique_ptr<TCustomIniFile> files[] = {std::make_unique<TIniFile>(path), std::make_unique<TMemIniFile>(path)};
    for (auto &ini : files) {
        EXPECT_EQ(ini->ReadString("CARNES", "Modelo_Selecionado", "x"), "2");
        // The spaces around the "=" and after 30 are trimmed before conversion.
        EXPECT_EQ(ini->ReadInteger("carnes", "intervalo", 0), 30);
        // Surrounding double quotes are removed from the value.
        EXPECT_EQ(ini->ReadString("Recibos", "modelo_selecionado", ""), "1");
        EXPECT_EQ(ini->ReadString("Recibos", "Empresa", ""), QString::fromUtf8("Padaria São João"));
        // A line without "=" is not a key, and keys placed before any section cannot be reached,
        // not even with an empty section name.
        EXPECT_EQ(ini->ReadString("Carnes", "lixo sem igual", "def"), "def");
        EXPECT_EQ(ini->ReadString("", "orphan", "none"), "none");
        EXPECT_EQ(ini->ReadString("Nada", "x", "def"), "def");
        // A value that is not a number gives back the default.
        EXPECT_EQ(ini->ReadInteger("Recibos", "Empresa", -7), -7);
        TStringList list;
        ini->ReadSections(&list);
        EXPECT_EQ(Items(list), QStringList({"Carnes", "Recibos"}));
        ini->ReadSection("carnes", &list);
        // Names keep their spelling and order from the file, and the comment and malformed lines
        // are left out; values come back trimmed.
        EXPECT_EQ(Items(list), QStringList({"modelo_selecionado", "Intervalo"}));
        ini->ReadSectionValues("Carnes", &list);
        EXPECT_EQ(Items(list), QStringList({"modelo_selecionado=2", "Intervalo=30"}));
        EXPECT_TRUE(ini->SectionExists("RECIBOS"));
        EXPECT_TRUE(ini->ValueExists("Recibos", "EMPRESA"));
        EXPECT_FALSE(ini->ValueExists("Carnes", "Empresa"));
    }
}

TEST(IniFiles, WritesKeepOrderCommentsAndUnknownLines)
{
    QTemporaryDir dir;
    const QString path = WriteFixture(dir);
    TIniFile ini(path);
    // The replaced line takes the caller's spelling of the key.
    ini.WriteString("carnes", "MODELO_SELECIONADO", "3"); // existing key: replaced in place
    ini.WriteString("Carnes", "Novo", "a b");              // new key: after the section's last key
    ini.WriteString("Banco_Dados", "Port", "3050");        // new section: at the end
    ini.DeleteKey("Recibos", "Empresa");
    // Untouched lines keep their exact bytes, including spaces, quotes, the comment, the malformed
    // line and the key with no name. New lines use the file's CRLF, and the new section is
    // preceded by a blank line.
    const QByteArray expected = "orphan=1\r\n"
                                "[Carnes]\r\n"
                                "; escolha do usuario\r\n"
                                "MODELO_SELECIONADO=3\r\n"
                                "lixo sem igual\r\n"
                                "Intervalo = 30 \r\n"
                                "Novo=a b\r\n"
                                "\r\n"
                                "[Recibos]\r\n"
                                "modelo_selecionado=\"1\"\r\n"
                                "=sem nome\r\n"
                                "\r\n"
                                "[Banco_Dados]\r\n"
                                "Port=3050\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
    // Erasing a section is checked against the same object, and the section added earlier must
    // still be readable.
    ini.EraseSection("RECIBOS");
    EXPECT_FALSE(ini.SectionExists("Recibos"));
    EXPECT_EQ(ini.ReadString("Banco_Dados", "port", ""), "3050");
}

TEST(IniFiles, WriteIsVisibleToASecondReaderAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini"); // does not exist yet
    // Both objects must go to the file on every call; if either kept a cache, the reader would
    // miss the writer's changes.
    TIniFile writer(path);
    TIniFile reader(path);
    EXPECT_EQ(reader.ReadString("Carnes", "Intervalo", "none"), "none");
    writer.WriteInteger("Carnes", "Intervalo", 15);
    EXPECT_EQ(reader.ReadInteger("Carnes", "Intervalo", 0), 15);
    writer.WriteBool("Carnes", "Ativo", true);
    EXPECT_TRUE(reader.ReadBool("Carnes", "ativo", false));
    // A file that the program creates uses bare LF line ends, and a true bool is stored as 1.
    EXPECT_EQ(ReadBytes(path), "[Carnes]\nIntervalo=15\nAtivo=1\n");

    // A memory INI sees nothing until UpdateFile.
    TMemIniFile mem(path);
    mem.WriteString("Carnes", "Intervalo", "20");
    EXPECT_EQ(reader.ReadInteger("Carnes", "Intervalo", 0), 15);
    mem.UpdateFile();
    EXPECT_EQ(reader.ReadInteger("Carnes", "Intervalo", 0), 20);
}

TEST(IniFiles, TypedValues)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("t.ini"));
    struct IntCase {
        QString text;
        int value;
    };
    // Leading blanks are allowed, and both "$" and "0x" mark hex. "$FFFFFFFF" wraps to -1 as a
    // 32-bit value, but decimal 2147483648 overflows int and gives the default, as does trailing
    // text. The empty case writes a key and then deletes it, so it tests a missing key.
    const IntCase ints[] = {{"42", 42}, {" -7", -7}, {"$1F", 31}, {"0x10", 16}, {"$FFFFFFFF", -1},
                            {"2147483648", 99}, {"12abc", 99}, {"", 99}};
    for (const IntCase &c : ints) {
        ini.WriteString("N", "v", c.text.isEmpty() ? QStringLiteral("x") : c.text);
        if (c.text.isEmpty())
            ini.DeleteKey("N", "v");
        EXPECT_EQ(ini.ReadInteger("N", "v", 99), c.value) << qPrintable(c.text);
    }
    ini.WriteFloat("N", "f", 1234.5);
    // Floats are written with a comma as the decimal separator, and text using a point is
    // rejected, so the default comes back.
    EXPECT_EQ(ini.ReadString("N", "f", ""), "1234,5");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 1234.5);
    ini.WriteString("N", "f", "1.5");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", -1), -1);

    const double when = 46000.75; // 9 Dec 2025, 18:00
    ini.WriteDateTime("D", "dt", when);
    // The date and time are written in day/month/year order with a 24-hour clock.
    EXPECT_EQ(ini.ReadString("D", "dt", ""), "09/12/2025 18:00:00");
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("D", "dt", 0), when);
    ini.WriteDate("D", "d", when);
    // ReadDate keeps only the whole part and ReadTime only the fraction; a text holding only a
    // time is not a valid date, so ReadDate returns the default.
    EXPECT_DOUBLE_EQ(ini.ReadDate("D", "d", 0), 46000);
    ini.WriteTime("D", "t", when);
    EXPECT_DOUBLE_EQ(ini.ReadTime("D", "t", 0), 0.75);
    EXPECT_DOUBLE_EQ(ini.ReadDate("D", "t", -1), -1);

    TMemoryStream bytes;
    bytes.WriteBuffer(QByteArray("\x00\xAB\xFF", 3));
    // The stream is written from its current position, so the leading zero byte is skipped; the
    // rest is stored as uppercase hex.
    bytes.SetPosition(1);
    ini.WriteBinaryStream("B", "blob", &bytes);
    EXPECT_EQ(ini.ReadString("B", "blob", ""), "ABFF");
    TMemoryStream back;
    // ReadBinaryStream returns the number of bytes decoded and rewinds the target stream to 0.
    EXPECT_EQ(ini.ReadBinaryStream("B", "blob", &back), 2);
    EXPECT_EQ(back.Bytes(), QByteArray("\xAB\xFF"));
    EXPECT_EQ(back.Position(), 0);
}

TEST(IniFiles, RefusesWhatWouldBreakTheFileAndNamesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.ini");
    TIniFile ini(path);
    // The rejected inputs are a line break in a value, "=" in a key, "]" in a section, an empty
    // key, and a key that starts with "[".
    const std::tuple<QString, QString, QString> bad[] = {
        {"S", "k", "two\nlines"}, {"S", "a=b", "v"}, {"S]", "k", "v"}, {"S", "", "v"}, {"S", "[k", "v"}};
    for (const auto &[section, ident, value] : bad) {
        try {
            ini.WriteString(section, ident, value);
            ADD_FAILURE() << qPrintable(ident);
        } catch (const EIniFileException &e) {
            EXPECT_TRUE(e.Message().contains(path));
        }
    }
    // No file exists afterwards, so each refusal happens before anything is written.
    EXPECT_FALSE(QFile::exists(path));

    TIniFile unwritable(dir.filePath("no/such/dir/c.ini"));
    // A file in a folder that does not exist reads as empty, but writing to it throws with the
    // path in the message.
    EXPECT_EQ(unwritable.ReadString("S", "k", "def"), "def");
    try {
        unwritable.WriteString("S", "k", "v");
        FAIL();
    } catch (const EIniFileException &e) {
        EXPECT_TRUE(e.Message().contains(dir.filePath("no/such/dir/c.ini")));
    }
}

TEST(IniFiles, RewriteKeepsFilePermissions)
{
    QTemporaryDir dir;
    const QString path = WriteFixture(dir, "[a]\nx=1\n");
    // The rewrite must leave owner-only access in place rather than giving the file default
    // permissions.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0600), 0);
    TIniFile(path).WriteString("a", "x", "2");
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFiles, MemIniStringsRoundTrip)
{
    QTemporaryDir dir;
    TMemIniFile mem(WriteFixture(dir));
    TStringList lines;
    mem.GetStrings(&lines);
    // GetStrings returns all 11 lines of the fixture, including the comment, blank and malformed
    // lines. After Clear, SetStrings must restore the contents exactly.
    EXPECT_EQ(lines.Count(), 11);
    mem.Clear();
    EXPECT_FALSE(mem.SectionExists("Carnes"));
    mem.SetStrings(&lines);
    EXPECT_EQ(mem.ReadString("Carnes", "Intervalo", ""), "30");
    TStringList again;
    mem.GetStrings(&again);
    EXPECT_TRUE(again.Equals(lines));
}
