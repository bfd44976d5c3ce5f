/*
 * Checks the INI-file classes that scripts see (TIniFile on disk, TMemIniFile in memory and the
 * abstract TCustomIniFile) by running Pascal-script texts and comparing what each leaves in r. The
 * fixture builds one script with the system, classes and INI modules. It also adds a String
 * constant Dir that holds the temporary directory with a trailing slash, so a script names a file
 * as Dir + 'a.ini'. WriteFile and ReadFile reach the same directory from C++, so a test can put
 * content on disk first or check afterwards what a script left there.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_iinirtti.h"
#include "script/vp_isysrtti.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct IniFixture : ::testing::Test {
    TvpScript S;
    QTemporaryDir Dir;
    IniFixture()
    {
        // The binding tag is set only while the modules and the Dir constant are added and is
        // reset to nullptr straight after, so it covers these registrations and nothing a later
        // script declares.
        S.AddedBy = vpBindingTag;
        S.AddModule(new TvpSysFunctions(&S));
        S.AddModule(new TvpClassesFunctions(&S));
        S.AddModule(new TvpIniFunctions(&S));
        // The slash is appended here because Dir.path() has none at its end, so scripts never
        // insert their own separator.
        S.AddConst(QStringLiteral("Dir"), QStringLiteral("String"), Variant(Dir.path() + QLatin1Char('/')));
        S.AddedBy = nullptr;
    }
    // Returns the text RunForR makes of r after running the text on S; every case shares this one
    // script with its registrations.
    QString Run(const QString &Text)
    { return RunForR(S, Text); }
    void WriteFile(const QString &Name, const QByteArray &Bytes)
    {
        QFile f(Dir.filePath(Name));
        // ASSERT_TRUE in a void helper returns from WriteFile alone on failure: nothing is written
        // and the test goes on marked as failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }
    QByteArray ReadFile(const QString &Name)
    {
        QFile f(Dir.filePath(Name));
        // A file that cannot be opened reads as "(missing)" instead of empty bytes, so an absent
        // file cannot pass a comparison meant for an empty or written one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};
} // namespace

TEST_F(IniFixture, PascalScriptCases)
{
    // One script per row: Name tags a failure, Text is the Pascal source and Expected the UTF-8
    // text of r, which may hold non-ASCII characters as in the last row's message.
    struct Case {
        const char *Name;
        const char *Text;
        const char *Expected;
    } cases[] = {
        {"typed keys on a disk file, read back by a second object",
         "var r: String; a, b: TIniFile; m: TMemoryStream;\n"
         "begin a := TIniFile.Create(Dir + 'a.ini'); m := TMemoryStream.Create; m.Write('AB', 2);\n"
         "a.WriteInteger('S', 'i', 42); a.WriteBool('S', 'b', True); a.WriteFloat('S', 'f', 2.5); a.WriteString('T', 's', 'txt');\n"
         "a.WriteDate('S', 'd', 2); a.WriteDateTime('S', 'dt', 2.5); a.WriteTime('S', 't', 0.5); m.Position := 0;\n"
         "a.WriteBinaryStream('S', 'bin', m); m.Clear;\n"
         "b := TIniFile.Create(Dir + 'a.ini'); r := IntToStr(b.ReadInteger('S', 'i', 0)) + BoolToStr(b.ReadBool('S', 'b', False))\n"
         "+ FloatToStr(b.ReadFloat('S', 'f', 0)) + b.ReadString('T', 's', '') + b.ReadString('T', 'none', 'def')\n"
         "+ FloatToStr(b.ReadDate('S', 'd', 0)) + FloatToStr(b.ReadDateTime('S', 'dt', 0)) + FloatToStr(b.ReadTime('S', 't', 0))\n"
         "+ IntToStr(b.ReadBinaryStream('S', 'bin', m)) + IntToStr(m.Size) + BoolToStr(b.SectionExists('T'))\n"
         "+ BoolToStr(b.ValueExists('T', 'x')) + b.FileName;\n"
         "a.Free; b.Free; m.Free; end.",
         "42-12,5txtdef22,50,522-10"},
        {"sections, keys and erasing",
         "var r: String; a: TIniFile; l: TStringList;\n"
         "begin a := TIniFile.Create(Dir + 'b.ini'); l := TStringList.Create;\n"
         "a.WriteString('S', 'x', '1'); a.WriteString('S', 'y', '2'); a.WriteString('U', 'z', '3');\n"
         "a.ReadSections(l); r := l.CommaText; a.ReadSection('S', l); r := r + ';' + l.CommaText;\n"
         "a.ReadSectionValues('S', l); r := r + ';' + l.CommaText; a.DeleteKey('S', 'x'); a.EraseSection('U');\n"
         "a.ReadSections(l); r := r + ';' + l.CommaText + a.ReadString('S', 'x', '-'); a.Free; l.Free; end.",
         "S,U;x,y;x=1,y=2;S-"},
        {"string lists in a section, cleared first",
         "var r, s: String; a: TMemIniFile; l, k: TStringList;\n"
         "begin a := TMemIniFile.Create(Dir + 'c.ini'); l := TStringList.Create; k := TStringList.Create;\n"
         "a.WriteString('S', 'old', 'o'); l.CommaText := 'a,b'; a.WriteTStrings('S', l);\n"
         "a.ReadSectionValues('S', k); r := k.CommaText + ';'; k.Text := 'z'; s := a.ReadTStrings('S', k); r := r + s + k.CommaText;\n"
         "a.Free; l.Free; k.Free; end.",
         "Items0=a,Items1=b,Count=2;0a,b"},
        {"string lists kept and appended without clearing",
         "var r: String; a: TMemIniFile; l, k: TStringList;\n"
         "begin a := TMemIniFile.Create(''); l := TStringList.Create; k := TStringList.Create;\n"
         "a.WriteString('S', 'keep', 'k'); l.CommaText := 'a'; a.WriteTStrings('S', l, False);\n"
         "a.ReadSection('S', k); r := k.CommaText + ';'; k.Text := 'z'; a.ReadTStrings('S', k, False); r := r + k.CommaText;\n"
         "k.Text := 'z'; a.ReadTStrings('None', k); r := r + IntToStr(k.Count); a.Free; l.Free; k.Free; end.",
         "keep,Items0,Count;z,a0"},
        {"values only, without names",
         "var r: String; a: TMemIniFile; l, k: TStringList;\n"
         "begin l := TStringList.Create; k := TStringList.Create; a := TMemIniFile.Create('');\n"
         "l.Text := '[S]' + #10 + 'x=1' + #10 + 'y=2' + #10 + 'x=3'; a.SetStrings(l); k.Text := 'old';\n"
         "a.ReadSectionValuesEx('S', k); r := k.CommaText; a.GetStrings(k); r := r + ';' + IntToStr(k.Count); a.Clear;\n"
         "a.GetStrings(k); r := r + IntToStr(k.Count); a.Free; l.Free; k.Free; end.",
         "1,2;40"},
        {"in-memory content through a stream and back",
         "var r: String; a, b: TMemIniFile; m: TMemoryStream; l: TStringList;\n"
         "begin a := TMemIniFile.Create(''); b := TMemIniFile.Create(''); m := TMemoryStream.Create; l := TStringList.Create;\n"
         "a.WriteString('S', 'k', 'v'); a.WriteString('T', 'j', 'w'); a.SaveIniFileToStream(m); m.Position := 0;\n"
         "b.LoadIniFileFromStream(m); b.GetStrings(l); r := l.CommaText; a.SaveIniFileToStream(nil); a.LoadIniFileFromStream(nil);\n"
         "a.GetStrings(l); r := r + ';' + l.CommaText; a.Free; b.Free; m.Free; l.Free; end.",
         "[S],k=v,,[T],j=w;[S],k=v,,[T],j=w"},
        {"disk file through a stream and back",
         "var r: String; a, b: TIniFile; m: TMemoryStream;\n"
         "begin a := TIniFile.Create(Dir + 'd.ini'); b := TIniFile.Create(Dir + 'e.ini'); m := TMemoryStream.Create;\n"
         "a.WriteString('S', 'k', 'v'); a.SaveIniFileToStream(m); m.Position := 0; b.LoadIniFileFromStream(m);\n"
         "r := b.ReadString('S', 'k', '-'); a.Free; b.Free; m.Free; end.",
         "v"},
        {"nil file object leaves the stream operations alone",
         "var r: String; a: TMemIniFile; m: TMemoryStream;\n"
         "begin m := TMemoryStream.Create; a.SaveIniFileToStream(m); r := IntToStr(m.Size); m.Free; end.",
         "0"},
        {"the abstract base cannot be made",
         "var r: String; a: TCustomIniFile; begin try a := TCustomIniFile.Create('x'); except r := ExceptionClassName; end; end.",
         "EAbstractError"},
        {"the base constructor makes a disk file for TIniFile",
         "var r: String; a: TCustomIniFile;\n"
         "begin a := TIniFile.Create(Dir + 'f.ini'); a.WriteInteger('S', 'n', 7); r := a.ClassName + a.FileName; a.Free; end.",
         "TIniFile"},
        {"a key that cannot be stored raises",
         "var r: String; a: TMemIniFile; begin a := TMemIniFile.Create(''); try a.WriteString('S', 'a=b', 'v'); except\n"
         "r := ExceptionClassName; end; a.Free; end.",
         "EIniFileException"},
        {"nil list argument is named",
         "var r: String; a: TMemIniFile; begin a := TMemIniFile.Create(''); try a.ReadTStrings('S', nil); except\n"
         "r := ExceptionMessage; end; a.Free; end.",
         "Não é possível passar um objeto nulo ao método ReadTStrings"},
    };
    // Booleans print through BoolToStr as -1 and 0 and floats with a decimal comma. So the first
    // row reads 42, then -1 and 2,5, then txt, then def for the missing key. It goes on with 2,
    // 2,5 and 0,5 for the date and time values, 2 bytes read and a stream size of 2, -1 for
    // section T and 0 for the absent key x.
    for (const auto &c : cases) {
        QString expected = QString::fromUtf8(c.Expected);
        // Two rows end with a FileName that holds the temporary path, known only at run time, so
        // the fixed part of Expected is completed here with the full path of the file the row
        // opened.
        if (QString::fromLatin1(c.Name).startsWith(QLatin1String("typed keys")))
            expected += Dir.path() + QStringLiteral("/a.ini");
        if (QString::fromLatin1(c.Name).startsWith(QLatin1String("the base constructor")))
            expected += Dir.path() + QStringLiteral("/f.ini");
        // The row's Name is streamed into the failure message so a mismatch points to its row.
        EXPECT_EQ(Run(QString::fromLatin1(c.Text)), expected) << c.Name;
    }
    // The stream carries the lines as a string list saves them (CR LF).
    EXPECT_EQ(ReadFile(QStringLiteral("e.ini")).replace('\r', ""), ReadFile(QStringLiteral("d.ini")));
    // The base-constructor row wrote n=7 and freed its TIniFile, so the key has to be in f.ini
    // once the script has ended.
    EXPECT_TRUE(ReadFile(QStringLiteral("f.ini")).contains("n=7"));
}

// The in-memory file loads its content when made and keeps changes in memory.
TEST_F(IniFixture, MemoryFileLoadsAtCreation)
{
    // The file exists before the script runs, with CR LF endings, so TMemIniFile.Create has
    // content to load.
    WriteFile(QStringLiteral("m.ini"), "[S]\r\nk=file\r\n");
    // The script overwrites k in memory and reads it back, getting mem rather than the file's
    // value.
    EXPECT_EQ(Run(QStringLiteral("var r: String; a: TMemIniFile; begin a := TMemIniFile.Create(Dir + 'm.ini');\n"
                                 "a.WriteString('S', 'k', 'mem'); r := a.ReadString('S', 'k', ''); a.Free; end.")),
              QStringLiteral("mem"));
    // Freeing the in-memory object leaves the file byte for byte as it was written before the run.
    EXPECT_EQ(ReadFile(QStringLiteral("m.ini")), QByteArray("[S]\r\nk=file\r\n"));
}
