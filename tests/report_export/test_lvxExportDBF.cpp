/*
 * Checks the dBASE table writer byte by byte. A fixture builds report pages of text views with
 * Pages and points a fresh filter at an in-memory stream with a fixed creation date; Export
 * returns the bytes written. Header fields are read with LE, and descriptors and fixed-width
 * records are compared with values derived from the grid. Other tests check how field names come
 * from typed names, a prefix or view names, and read a real file back through an external Python
 * reader when it is installed. The last test drives the options form directly.
 */
#include "ExportFixture.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "report/export/lvxExportDBF.h"
#include "report/export/lvxExportDBFDialog.h"
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextStream>

using exportfixture::Pages;

namespace {

// Reads width bytes starting at at as an unsigned little-endian number, taking the highest byte
// first and shifting it up by 8 each step; bytes 0x61 0x00 with width 2 give 97. The caller must
// keep at + width inside b.
uint32_t LE(const QByteArray &b, int at, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}

// The Debian package installs the reader into the system's Python, which
// another python3 earlier in PATH does not see.
QString SystemPython()
{
    // Falls back to whatever python3 the PATH finds when the fixed system path is absent.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

class DbfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxDBFExport>());
        filter->SetStream(&out);
        // A fixed date makes header bytes 1 to 3 and the reader's date line predictable:
        // 2026-03-07 is written as 126, 3, 7.
        filter->SetCreationTime(EncodeDate(2026, 3, 7));
    }
    QByteArray Export()
    {
        // EXPECT rather than ASSERT because a helper that returns a value cannot use ASSERT; a
        // failed export still returns whatever bytes reached the stream.
        EXPECT_TRUE(p.Export(filter.get()));
        return out.Bytes();
    }
    // Three rows of two cells: a grid of 3 column and 4 row boundaries.
    void Grid()
    {
        for (int r = 0; r < 3; ++r) {
            p.Memo(0, r * 20, 100, 20, QStringLiteral("a%1").arg(r));
            p.Memo(100, r * 20, 100, 20, QStringLiteral("b%1").arg(r));
        }
    }
    Pages p;
    std::unique_ptr<TlvxDBFExport> filter;
    TMemoryStream out;
};

} // namespace

TEST_F(DbfTest, HeaderDescriptorsAndRecords)
{
    Grid();
    const QByteArray b = Export();
    // 97 = 32-byte header + 2 field descriptors of 32 bytes + 1 terminator; 511 = 1 leading byte
    // per record + 2 fields of 255; then three records and one end byte.
    ASSERT_EQ(b.size(), 97 + 3 * 511 + 1);
    EXPECT_EQ(uchar(b[0]), 3);
    EXPECT_EQ(uchar(b[1]), 126); // 2026 counted from 1900
    EXPECT_EQ(uchar(b[2]), 3);
    EXPECT_EQ(uchar(b[3]), 7);
    // Bytes 4 to 7 hold the record count, 8 and 9 the header length, 10 and 11 the record length,
    // all little-endian.
    EXPECT_EQ(LE(b, 4, 4), 3u);
    EXPECT_EQ(LE(b, 8, 2), 97u);
    EXPECT_EQ(LE(b, 10, 2), 511u);
    for (int k = 0; k < 2; ++k) {
        const QByteArray d = b.mid(32 + 32 * k, 32);
        EXPECT_EQ(d.left(11), QByteArray("CAMPO" + QByteArray::number(k + 1) + QByteArray(5, '\0'))) << k;
        EXPECT_EQ(d[11], 'C');
        // Each descriptor carries where its field starts inside the record: 1 for the first field,
        // 256 for the second, after the leading byte; byte 16 is the field width.
        EXPECT_EQ(LE(d, 12, 4), uint32_t(255 * k + 1));
        EXPECT_EQ(uchar(d[16]), 255);
        EXPECT_EQ(d[23], 1);
    }
    EXPECT_EQ(b[96], '\x0D');
    // Each record opens with one space byte, then the first field's text.
    EXPECT_EQ(b.mid(97, 3), QByteArray(" a0"));
    // The second field starts at 1 + 255 within the first record.
    EXPECT_EQ(b.mid(97 + 1 + 255, 2), QByteArray("b0"));
    EXPECT_EQ(b.mid(97 + 511 + 1, 2), QByteArray("a1"));
    EXPECT_EQ(b.back(), '\x1A');
}

TEST_F(DbfTest, EmptyGridIsAValidEmptyTable)
{
    const QByteArray b = Export();
    // With no fields the header is the 32 bytes plus the terminator, so its length is 33, and a
    // record is only its leading byte.
    ASSERT_EQ(b.size(), 32 + 1 + 1);
    EXPECT_EQ(LE(b, 4, 4), 0u);
    EXPECT_EQ(LE(b, 8, 2), 33u);
    EXPECT_EQ(LE(b, 10, 2), 1u);
    EXPECT_EQ(b[32], '\x0D');
    EXPECT_EQ(b[33], '\x1A');
}

TEST_F(DbfTest, FieldNames)
{
    TStringList names;
    names.Add(QStringLiteral("CLIENTE_NOME_LONGO"));
    filter->SetFieldPrefix(QStringLiteral("COLUNA_X"));
    // The setter shortens the prefix: the eight characters given come back as six.
    EXPECT_EQ(filter->FieldPrefix(), QStringLiteral("COLUNA"));
    filter->SetFieldNames(&names);
    // A typed name longer than ten characters keeps its first ten; field 2 has no typed name and
    // falls back to the prefix plus its column number.
    EXPECT_EQ(filter->FieldName(1), QByteArray("CLIENTE_NO"));
    EXPECT_EQ(filter->FieldName(2), QByteArray("COLUNA2"));
    filter->SetFieldNames(nullptr);
    // Clearing the list returns every field to the prefix naming.
    EXPECT_EQ(filter->FieldName(1), QByteArray("COLUNA1"));
}

TEST_F(DbfTest, EveryFieldNameIsADbaseName)
{
    // Names typed by the user, a prefix, or nothing: each field gets a name
    // that starts with a letter, has at most 10 letters, digits or "_", and
    // is not another's (readers ignore case).
    const struct {
        // In the cases below, a prefix's leading digit is dropped ("1x" gives x1), and a prefix
        // with no usable character gives the CAMPO default. Accents and spaces go before the cut
        // to ten, and a typed name of only digits falls back to CAMPO plus its column. A name
        // equal to an earlier one ignoring case takes _ and its column number, as NOME_2 and
        // CAMPO2_2 show.
        QStringList typed;
        const char *prefix;
        QList<QByteArray> names;
    } cases[] = {
        {{}, "", {"CAMPO1", "CAMPO2", "CAMPO3"}},
        {{}, "1x", {"x1", "x2", "x3"}},
        {{}, "--", {"CAMPO1", "CAMPO2", "CAMPO3"}},
        {{"Preço Unitário", "2ª via", "Nome"}, "", {"PrecoUnita", "avia", "Nome"}},
        {{"Nome", "NOME", "nome"}, "", {"Nome", "NOME_2", "nome_3"}},
        {{"123", "Valor Total"}, "", {"CAMPO1", "ValorTotal", "CAMPO3"}},
        {{"CAMPO2"}, "", {"CAMPO2", "CAMPO2_2", "CAMPO3"}},
    };
    // One row of three cells gives three fields for every case.
    for (int k = 0; k < 3; ++k)
        p.Memo(100 * k, 0, 100, 20, QStringLiteral("v%1").arg(k));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.join(u',').toStdString() + " / " + c.prefix);
        TStringList typed;
        for (const QString &t : c.typed)
            typed.Add(t);
        filter->SetFieldNames(&typed);
        filter->SetFieldPrefix(QString::fromUtf8(c.prefix));
        TMemoryStream table;
        // Each case writes to its own stream, so the bytes read hold only this case's table.
        filter->SetStream(&table);
        ASSERT_TRUE(p.Export(filter.get()));
        const QByteArray b = table.Bytes();
        // 129 = 32 + 3 descriptors of 32 + 1; any other length means the field count changed.
        ASSERT_EQ(LE(b, 8, 2), uint32_t(32 * 3 + 33));
        QList<QByteArray> names;
        for (int k = 0; k < 3; ++k) {
            QByteArray d = b.mid(32 + 32 * k, 11);
            // Names are NUL-padded within 11 bytes; the text before the first NUL is the name.
            names << d.left(d.indexOf('\0'));
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(DbfTest, SpansLongTextAndLineBreaks)
{
    // A 200-wide memo covers both 100-wide columns; its 300 characters are cut to the field's 255,
    // and the second field of that row stays blank.
    p.Memo(0, 0, 200, 20, QString(300, QLatin1Char('x')));
    p.Memo(0, 20, 100, 40, QStringLiteral("um\r\ndois"));
    p.Memo(100, 20, 100, 40, QStringLiteral("é"));
    // Under the OEM page, é becomes the single byte 0x82 checked below.
    filter->SetOEMCodepage(true);
    const QByteArray b = Export();
    const int header = 32 * 2 + 33;
    ASSERT_EQ(LE(b, 8, 2), uint32_t(header));
    const QByteArray rec0 = b.mid(header, 511);
    EXPECT_EQ(rec0.mid(1, 255), QByteArray(255, 'x'));
    EXPECT_EQ(rec0.mid(256, 255), QByteArray(255, ' ')); // covered by the span
    const QByteArray rec1 = b.mid(header + 511, 511);
    // The CRLF is stored as is inside the field, followed by space padding.
    EXPECT_EQ(rec1.mid(1, 9), QByteArray("um\r\ndois "));
    EXPECT_EQ(rec1.mid(256, 1), QByteArray("\x82"));
}

TEST_F(DbfTest, StartFailsWithoutAFileItCanCreate)
{
    filter->SetStream(nullptr);
    // With neither a stream nor a file name, Start returns false instead of throwing.
    EXPECT_FALSE(filter->Start());
    // A file that cannot be made fails with its reason, for the run to show.
    filter->SetFileName(QStringLiteral("/nonexistent-folder/x.dbf"));
    EXPECT_THROW(filter->Start(), EFCreateError);
}

TEST_F(DbfTest, ReadsBackThroughDbfread)
{
    // Imports the reader with the same interpreter used below; a nonzero exit code skips the test.
    if (exportfixture::RunTool(SystemPython(), {QStringLiteral("-c"), QStringLiteral("import dbfread")}).Code != 0)
        SKIP_MISSING("python3-dbfread is not installed (tools/install-deps.sh installs it)");
    // The fields take the names of the report's views (cut to dBASE's ten
    // characters, kept unique); the reader learns the code page from the
    // file, in either page.
    const char *views[] = {"Cliente", "Valor_Pago", "Assinatura1", "Assinatura2", ""};
    for (int k = 0; k < 5; ++k) {
        p.Memo(100 * k, 0, 100, 20, QStringLiteral("c%1").arg(k))->SetName(QString::fromUtf8(views[k]));
        p.Memo(100 * k, 20, 100, 20, QStringLiteral("d%1").arg(k));
    }
    p.Memo(0, 40, 100, 20, QString(300, QLatin1Char('y')));
    p.Memo(100, 40, 100, 20, QStringLiteral("Conceição"));
    // Both code pages must decode to the same text, ç and ã included.
    for (const bool oem : {false, true}) {
        SCOPED_TRACE(oem ? "OEM" : "ANSI");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        // Clearing the stream makes the filter write to the file name instead.
        filter->SetStream(nullptr);
        filter->SetFileName(path);
        filter->SetOEMCodepage(oem);
        ASSERT_TRUE(p.Export(filter.get()));
        // The script prints the table date, the field names joined by |, then each record's values
        // joined by |, encoded as UTF-8.
        const auto r = exportfixture::RunTool(
            SystemPython(),
            {QStringLiteral("-c"),
             QStringLiteral("import dbfread,sys\nt=dbfread.DBF(sys.argv[1])\n"
                            "out=[t.date.isoformat(),'|'.join(t.field_names)]+['|'.join(str(v) for v in r.values()) for r in t]\n"
                            "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))"),
             path});
        ASSERT_EQ(r.Code, 0) << r.Out.toStdString();
        const QStringList lines = r.Out.split(QLatin1Char('\n'));
        // Date, names and three records make five lines.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[0], QStringLiteral("2026-03-07"));
        EXPECT_EQ(lines[1], QStringLiteral("Cliente|Valor_Pago|Assinatura|Assinatu_2|CAMPO5"));
        EXPECT_EQ(lines[2], QStringLiteral("c0|c1|c2|c3|c4"));
        // The third row has text only in the first two columns, so the last three values print
        // empty.
        EXPECT_EQ(lines[4], QString(255, QLatin1Char('y')) + QStringLiteral("|Conceição|||"));
    }
}

TEST_F(DbfTest, FormShowsAndTakesTheOptions)
{
    // The form's own controls and loading the names of a text file.
    TlvxDBFExportDialog form;
    // By default the form picks automatic field names and the OEM page.
    EXPECT_TRUE(form.rbFNAuto->isChecked());
    EXPECT_TRUE(form.OEMCB->isChecked());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CODIGO\r\nNOME\r\n");
    }
    ASSERT_TRUE(form.LoadFieldNames(path));
    // The CRLF line ends become the plain text's line breaks, with no trailing empty line.
    EXPECT_EQ(form.mmFN->toPlainText(), QStringLiteral("CODIGO\nNOME"));
    // A file that is not there makes LoadFieldNames return false.
    EXPECT_FALSE(form.LoadFieldNames(dir.filePath(QStringLiteral("missing.txt"))));
}
