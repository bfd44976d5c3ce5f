/*
 * Exercises the PDF export filter end to end: views are built in memory, sent through the filter's
 * Start, StartPage, ExportObject, FinishPage and Finish calls in that order into a memory stream,
 * and the bytes are then searched directly or handed to external readers (qpdf, pdftotext,
 * pdffonts, pdfimages, pdfinfo, Ghostscript, mutool, pdftoppm, Python with fontTools). PdfFixture
 * holds one filter, its target stream, an A4 page, the views it owns and a temporary directory for
 * saved files; PdfPagesFixture adds a list of views per page. Free tests cover the font
 * subsetting, ToUnicode and shaping cache, number, colour and dash texts, option couplings,
 * encryption, links, outlines, PDF/A metadata and the options dialog.
 */
#include "common/CaptionsFit.h"
#include "common/Missing.h"
#include "common/TestFonts.h"
#include "platform/core/Streams.h"
#include "platform/graphics/FontService.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/pdf/lvxExportPDF.h"
#include "report/pdf/lvxExportPDFDialog.h"
#include "report/pdf/lvxExportPDFHelpers.h"
#include "report/pdf/lvxTrueTypeFont.h"
#include "report/pdf/lvxPDFResources.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxPreview.h"
#include "report/runtime/lvxPreviewPages.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCheckBox>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QTabWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>

namespace {

// Used both as a memo's text and as the text expected back from pdftotext, so any character lost
// or changed by remapping, subsetting or encryption fails the comparison; its accented letters and
// dash all fit the simple WinAnsi encoding.
const QString kReceipt = QString::fromUtf8("Recibo n\u00BA 12 \u2014 A\u00E7\u00E3o: R$ 1.234,56");

// Runs a validator; its exit code and its standard output and error.
struct ToolResult {
    // Stays -1 when the process did not end normally, as RunTool sets it, so a crash never passes
    // for success.
    int Code = -1;
    QString Out;
};

// Runs Program with Args and waits up to a minute; the result holds the exit code and everything
// the program printed on either channel.
ToolResult RunTool(const QString &Program, const QStringList &Args)
{
    QProcess p;
    // Standard error is merged into the output so that warnings a tool prints there are found by
    // the same text searches as its normal report.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    // If the wait times out, the result is taken from whatever the process has written by then.
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// One A4 page exported through the filter protocol into memory.
class PdfFixture : public ::testing::Test {
protected:
    // Each test gets a fresh filter writing into out; the paper is set in millimetres, 210 by 297,
    // the A4 size the MediaBox check below expects.
    void SetUp() override
    {
        // CreateNoRegister hands back a raw filter, which the unique_ptr owns from here on.
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxPDFExport>());
        filter->SetStream(&out);
        page.SetPaperWidth(210);
        page.SetPaperHeight(297);
    }

    // Adds a black memo and returns a pointer into views, valid while views holds it. Memos stack
    // downward 30 pixels apart by the number of views already added, of any kind: the third view
    // starts at 40 + 2 * 30 = 100.
    TlvxMemoView *AddMemo(const QString &Text, const QString &FontName = QStringLiteral("Arial"), int Size = 10,
                          TFontStyles Style = {})
    {
        auto memo = std::make_unique<TlvxMemoView>();
        // The view count is cast so the top is computed in long double, the type the bounds take.
        memo->SetBounds(40, 40 + 30 * static_cast<long double>(views.size()), 500, 24);
        memo->Font()->SetName(FontName);
        memo->Font()->SetSize(Size);
        memo->Font()->SetStyle(Style);
        memo->Font()->SetColor(clBlack);
        memo->SetText(Text);
        views.push_back(std::move(memo));
        // The element just pushed is the memo, so the downcast from the base view holds.
        return static_cast<TlvxMemoView *>(views.back().get());
    }

    // Exports every view of views onto one page, index 0, and returns the whole stream. The order
    // Start, StartPage, ExportObject, FinishPage, Finish is the protocol the filter needs; tests
    // that export twice clear out first, since bytes are appended.
    QByteArray Export()
    {
        EXPECT_TRUE(filter->Start());
        filter->StartPage(&page, 0);
        for (const auto &view : views)
            filter->ExportObject(view.get());
        filter->FinishPage(&page, 0);
        filter->Finish();
        // Read only after Finish, which writes the cross-reference table and trailer that complete
        // the file.
        return out.Bytes();
    }

    // Writes Bytes under Name in the temporary directory and returns its path; the file closes
    // when f leaves scope, before the path is used. A second save under the same name overwrites
    // the first.
    QString Save(const QByteArray &Bytes, const QString &Name = QStringLiteral("out.pdf"))
    {
        const QString path = dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }

    // qpdf --check passes with no warning.
    void ExpectQpdfClean(const QString &Path, const QStringList &Extra = {})
    {
        REQUIRE_TOOL("qpdf");
        // Extra goes before --check so that options such as a password apply to the check.
        const ToolResult r = RunTool(QStringLiteral("qpdf"), Extra + QStringList{QStringLiteral("--check"), Path});
        EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
        // The exit code is not the only test: the output is also searched for warnings and for
        // qpdf's closing line of a clean check.
        EXPECT_FALSE(r.Out.contains(QLatin1String("WARNING"), Qt::CaseInsensitive)) << r.Out.toStdString();
        EXPECT_TRUE(r.Out.contains(QLatin1String("No syntax or stream encoding errors"))) << r.Out.toStdString();
    }

    // Owns the filter under test; tests that need default options again replace it with a new one.
    std::unique_ptr<TlvxPDFExport> filter;
    // The filter's target, set in SetUp; Export returns its bytes and tests that export again
    // Clear it first.
    TMemoryStream out;
    // One page object serves every exported page, in PdfPagesFixture too, so all pages share its
    // size, margins and colour.
    TlvxReportPage page;
    // Keeps the exported views alive for the filter, which gets only raw pointers.
    std::vector<std::unique_ptr<TlvxView>> views;
    // Holds saved PDFs and files made by the tools; it is removed with the fixture.
    QTemporaryDir dir;
};

} // namespace

// A lone line view makes the smallest file: five objects whose cross-reference entries must each
// point at the object's own header.
TEST_F(PdfFixture, OneLineViewFileHasFiveObjectsAndAConsistentTable)
{
    auto line = std::make_unique<TlvxLineView>();
    line->SetBounds(10, 20, 200, 0);
    views.push_back(std::move(line));
    const QByteArray pdf = Export();

    // The header line is followed by a comment of four bytes above 127, the usual sign that the
    // file holds binary data.
    EXPECT_TRUE(pdf.startsWith("%PDF-1.7\r\n\x25\xE2\xE3\xCF\xD3\r\n"));
    // Matches an object header only at the start of the file or of a line, capturing its number.
    const QRegularExpression header(QStringLiteral("(?:^|\\n)(\\d+) 0 obj"));
    QStringList numbers;
    for (auto it = header.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        numbers << it.next().captured(1);
    // The objects are not written in ascending order, so the table cannot assume object n follows
    // object n - 1; it must use the offsets recorded while writing.
    EXPECT_EQ(numbers, (QStringList{"2", "3", "1", "4", "5"})); // in writing order
    EXPECT_TRUE(pdf.contains("/Type /Pages"));
    EXPECT_FALSE(pdf.contains("/MarkInfo")) << "nothing is tagged";
    // Six entries: the five objects plus entry 0, the head of the free list with generation 65535
    // as the PDF format requires.
    EXPECT_TRUE(pdf.contains("xref\r\n0 6\r\n0000000000 65535 f\r\n"));
    EXPECT_TRUE(pdf.contains("/Size 6\r\n/Root 5 0 R\r\n/Info 4 0 R\r\n"));
    // A4 in points from its millimetres, not from its whole pixels.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595.28 841.89 ]"));

    // Each table entry points at its object's header line.
    const qsizetype table = pdf.indexOf("xref\r\n") + 6 + 5 + 20;
    // The table's first entry for object 1 lies past "xref\r\n" (6 bytes), "0 6\r\n" (5) and entry
    // 0 (20); every entry is 20 bytes, so object 3's sits at table + 40 and its first 10
    // characters are the byte offset.
    for (int n = 1; n <= 5; ++n) {
        const qint64 offset = pdf.mid(table + (n - 1) * 20, 10).toLongLong();
        EXPECT_TRUE(pdf.mid(offset).startsWith(QByteArray::number(n) + " 0 obj")) << n;
    }
    // Dates carry the real offset from UT.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/CreationDate \\(D:\\d{14}[+-]\\d\\d'\\d\\d'\\)"))
                    .match(QString::fromLatin1(pdf))
                    .hasMatch());
    // Both parts of the file identifier are 16 bytes in lowercase hex, and a newly written file
    // gives them the same value.
    const QRegularExpression id(QStringLiteral("/ID \\[<([0-9a-f]{32})><([0-9a-f]{32})>\\]"));
    const auto m = id.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), m.captured(2));

    REQUIRE_TOOL("qpdf");
    ExpectQpdfClean(Save(pdf));
}

TEST(PdfBufferedStream, PositionsAndBytesMatchUnbufferedWrites)
{
    // Short writes, one that crosses the buffer's end, one longer than the
    // buffer, and a seek back that overwrites: the position read at every
    // step and the bytes in the end are those of writing straight through.
    const QByteArray big(200 * 1024, 'b');
    const std::vector<QByteArray> writes = {"%PDF\r\n", QByteArray(60 * 1024, 'a'), QByteArray(8 * 1024, 'c'),
                                            big, "tail"};
    TMemoryStream target;
    // Both streams start with four bytes already in them, so the buffered stream must report
    // positions that include what its target held before it was wrapped.
    target.WriteBuffer(QByteArray("head"));
    TMemoryStream direct;
    direct.WriteBuffer(QByteArray("head"));
    // Writes may stay in the wrapper's buffer, so the target is compared only after Flush.
    TPDFBufferedStream buffered(&target);
    for (const QByteArray &w : writes) {
        EXPECT_EQ(buffered.Position(), direct.Position());
        buffered.WriteBuffer(w);
        direct.WriteBuffer(w);
        EXPECT_EQ(buffered.Position(), direct.Position()) << w.size();
    }
    // Seeking back to 4, just past the first bytes, rewrites data written long before, which by
    // then may lie in the target rather than in the buffer.
    buffered.SetPosition(4);
    direct.SetPosition(4);
    buffered.WriteBuffer(QByteArray("%pdf"));
    direct.WriteBuffer(QByteArray("%pdf"));
    // Compared before Flush: the reported size must already count bytes still held in the buffer.
    EXPECT_EQ(buffered.Size(), direct.Size());
    buffered.Flush();
    EXPECT_EQ(target.Bytes(), direct.Bytes());
}

TEST_F(PdfFixture, StartWithoutFileOrStreamWritesNothing)
{
    // With neither a stream nor a file name there is nowhere to write: Start must refuse and leave
    // the stream untouched.
    filter->SetStream(nullptr);
    EXPECT_FALSE(filter->Start());
    EXPECT_EQ(out.Size(), 0);
}

TEST_F(PdfFixture, FileThroughTheTransport)
{
    // With no stream the filter writes the named file itself; the dialog is turned off so the test
    // does not wait on a form.
    filter->SetStream(nullptr);
    filter->SetShowDialog(false);
    filter->SetFileName(dir.filePath(QStringLiteral("arquivo.pdf")));
    AddMemo(QStringLiteral("Teste"));
    Export();
    QFile f(dir.filePath(QStringLiteral("arquivo.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file ends with the trailer's end marker, so the whole document was written and closed.
    EXPECT_TRUE(f.readAll().endsWith("%%EOF\r\n"));
}

TEST_F(PdfFixture, OneFontPerNameAndStyle)
{
    // Uncompressed, so the font selection operators can be found in the page's text.
    filter->SetCompressed(false);
    AddMemo(QStringLiteral("dez"), QStringLiteral("Arial"), 10);
    AddMemo(QStringLiteral("doze"), QStringLiteral("Arial"), 12);
    AddMemo(QStringLiteral("negrito"), QStringLiteral("Arial"), 10, {fsBold});
    const QByteArray pdf = Export();
    // Both sizes of the plain face use the same font resource F0; only the bold style gets its
    // own, F1.
    EXPECT_TRUE(pdf.contains("/F0 9.90 Tf"));
    EXPECT_TRUE(pdf.contains("/F0 11.90 Tf"));
    EXPECT_TRUE(pdf.contains("/F1 9.90 Tf"));
    // Two simple TrueType fonts, one per name and style, and no composite font, since every
    // character fits WinAnsi.
    EXPECT_EQ(pdf.count("/Subtype /TrueType"), 2);
    EXPECT_EQ(pdf.count("/Subtype /Type0"), 0) << "every character in WinAnsi: no subset beside them";
    EXPECT_TRUE(pdf.contains("/BaseFont /Arial,Bold"));

    REQUIRE_TOOL("pdffonts");
    const QString path = Save(pdf);
    const ToolResult r = RunTool(QStringLiteral("pdffonts"), {path});
    ASSERT_EQ(r.Code, 0) << r.Out.toStdString();
    // pdffonts prints two header lines and then one row per font: 2 + 2 means exactly two fonts.
    EXPECT_EQ(r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2 + 2) << r.Out.toStdString();
    ExpectQpdfClean(path);
}

TEST_F(PdfFixture, PortugueseTextComesBackExactlyFromEmbeddedSubsets)
{
    // Embedded fonts go out as composite fonts over subsets, with glyph ids as character codes.
    filter->SetEmbeddedFonts(true);
    AddMemo(kReceipt);
    const QString path = Save(Export());
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("pdffonts");
    REQUIRE_TOOL("qpdf");
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_EQ(text.Out.trimmed(), kReceipt);
    const ToolResult fonts = RunTool(QStringLiteral("pdffonts"), {path});
    const QStringList rows = fonts.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two header lines and one font row: the whole text, accents and dash included, came from a
    // single subset.
    ASSERT_EQ(rows.size(), 3) << fonts.Out.toStdString();
    // The row's cells split on blanks; counted from the end, the last two are object number and
    // generation, so emb, sub and uni are the fifth, fourth and third from the end.
    const QStringList cells = rows[2].simplified().split(QLatin1Char(' '));
    EXPECT_TRUE(rows[2].contains(QLatin1String("CID TrueType"))) << rows[2].toStdString();
    EXPECT_TRUE(rows[2].contains(QLatin1String("Identity-H"))) << rows[2].toStdString();
    // emb, sub, uni, object, generation.
    ASSERT_GE(cells.size(), 5);
    EXPECT_EQ(cells[cells.size() - 5], QLatin1String("yes"));
    EXPECT_EQ(cells[cells.size() - 4], QLatin1String("yes")) << "a subset, told by its tag";
    EXPECT_EQ(cells[cells.size() - 3], QLatin1String("yes"));
    // Named as the face it embeds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+LiberationSans$")).match(cells[0]).hasMatch())
        << rows[2].toStdString();
    ExpectQpdfClean(path);
}

TEST_F(PdfFixture, FontDescriptorTakesTheEmbeddedFacesMetrics)
{
    // Uncompressed, so the descriptor's keys can be read with regular expressions.
    filter->SetCompressed(false);
    filter->SetEmbeddedFonts(true);
    AddMemo(QStringLiteral("Hxg"));
    const QByteArray pdf = Export();
    const auto value = [&](const char *Key) {
        const QRegularExpression re(QLatin1String(Key) + QStringLiteral(" (-?\\d+)\r\n"));
        const auto m = re.match(QString::fromLatin1(pdf));
        EXPECT_TRUE(m.hasMatch()) << Key;
        return m.captured(1).toInt();
    };
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    // The same font the filter builds for the memo, so the expected metrics come from the very
    // face it embeds.
    const TlvxPDFFont pdfFont(font);
    const TFontFace &face = pdfFont.Face();
    // Descriptor values are in thousandths of the em, so the face's own units are scaled to 1000.
    const auto k = [&](int Units) { return face.Scale(Units, 1000); };
    EXPECT_EQ(value("/CapHeight"), k(face.Metrics().CapHeight));
    EXPECT_EQ(value("/Ascent"), k(face.Metrics().HheaAscender));
    EXPECT_EQ(value("/Descent"), k(face.Metrics().HheaDescender));
    EXPECT_LT(value("/CapHeight"), value("/Ascent"));
    EXPECT_LT(value("/Descent"), 0);
    const QRegularExpression name(QStringLiteral("/FontName /([A-Z]{6})\\+LiberationSans\r\n"));
    const auto m = name.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    // The composite font and its descendant CID font both name the subset, each with /BaseFont, so
    // the same tag appears exactly twice.
    EXPECT_EQ(pdf.count("/BaseFont /" + m.captured(1).toLatin1() + "+LiberationSans\r\n"), 2)
        << "the descendant and the composite font carry the same name";
}

TEST_F(PdfFixture, CharactersTheFontLacksComeFromAFallbackFace)
{
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("pdffonts");
    filter->SetEmbeddedFonts(true);
    // Armenian and Georgian: Liberation Sans has neither, DejaVu Sans both.
    const QString mixed = QString::fromUtf8("Arm: \u0532\u0561\u0580\u0565\u0582 ok \u10E5\u10D0\u10E0\u10D7");
    // Fails plainly on a machine without a fallback face rather than later as a puzzling text
    // mismatch.
    ASSERT_FALSE(TFontService::Instance().FallbackFamily(0x0532, false, false).isEmpty());
    AddMemo(mixed);
    // These two characters may have no face on the machine; the checks below allow for that.
    const QString cjk = QString::fromUtf8("\u4E2D\u6587");
    AddMemo(cjk);
    // A tagged memo goes through its metafile.
    AddMemo(QString::fromUtf8("<b>\u053E</b>\u0578\u057E \u0565\u0580\u0563"))->SetAllowHTMLTags(true);
    // A line all in the fallback face: its glyphs are not the memo font's.
    const QString whole = QString::fromUtf8("\u0540\u0561\u0575\u0565\u0580\u0565\u0576");
    // Every character of this line comes from the fallback face, so none of its glyphs can be
    // taken from the memo's font.
    AddMemo(whole);
    const QString path = Save(Export());
    ExpectQpdfClean(path);
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    const QStringList lines = text.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 1) << text.Out.toStdString();
    // The first memo reads back as written: characters from both faces in their original order,
    // none dropped or duplicated.
    EXPECT_EQ(lines[0].trimmed(), mixed);
    // Two characters no face may have: never copied as one of them twice.
    if (!TFontService::Instance().FallbackFamily(0x4E2D, false, false).isEmpty()) {
        EXPECT_TRUE(text.Out.contains(cjk)) << text.Out.toStdString();
    }
    // Whether drawn or not, the first character must not come out twice.
    EXPECT_FALSE(text.Out.contains(QString::fromUtf8("\u4E2D\u4E2D"))) << text.Out.toStdString();
    // The tagged memo's text, drawn through its metafile, also reads back with its fallback
    // characters.
    EXPECT_TRUE(text.Out.contains(QString::fromUtf8("\u053E\u0578\u057E \u0565\u0580\u0563"))) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains(whole)) << text.Out.toStdString();

    const ToolResult fonts = RunTool(QStringLiteral("pdffonts"), {path});
    // The fallback face appears as its own embedded composite subset with a Unicode map.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\n[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes +yes +yes"))
                    .match(fonts.Out)
                    .hasMatch())
        << fonts.Out.toStdString();
}

TEST(PdfFont, SubsetIsAValidFontWithTheUsedGlyphs)
{
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    TlvxPDFFont pdfFont(font);
    TRemapedString rs;
    // Remapping marks the glyphs the text uses; PackTTFFont, called after it, builds a font
    // holding those glyphs.
    pdfFont.SoftRemapString(kReceipt, false, rs, false, false);
    ASSERT_FALSE(rs.Data.empty());
    pdfFont.PackTTFFont();
    const QByteArray data = pdfFont.FontData();
    ASSERT_GT(data.size(), 12);
    // A subset must be smaller than the face's whole file, or nothing was left out.
    ASSERT_LT(data.size(), pdfFont.Face().FileData().size());

    // Reads a big-endian 32-bit word at a byte offset, the byte order of every TrueType field.
    const auto be32 = [&](qsizetype at) {
        return quint32(quint8(data[at])) << 24 | quint32(quint8(data[at + 1])) << 16
               | quint32(quint8(data[at + 2])) << 8 | quint32(quint8(data[at + 3]));
    };
    quint32 sum = 0;
    // Sums the file as whole 32-bit words; a trailing part word is skipped.
    for (qsizetype i = 0; i + 3 < data.size(); i += 4)
        sum += be32(i);
    // A TrueType file's words must sum to this fixed value once its checksum adjustment is set, so
    // the sum checks the adjustment and every table together.
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    // The table count is the big-endian 16-bit field at offset 4.
    const int tables = (quint8(data[4]) << 8) | quint8(data[5]);
    quint32 previous = 0;
    for (int t = 0; t < tables; ++t) {
        // Table records start at offset 12, 16 bytes each: tag, checksum, offset, length; the tags
        // must ascend, as readers may search them by bisection.
        const quint32 tag = be32(12 + 16 * t);
        EXPECT_GT(tag, previous);
        previous = tag;
        // Every table must start on a 4-byte boundary.
        EXPECT_EQ(be32(12 + 16 * t + 8) % 4, 0u);
        if (tag == 0x706F7374) { // post
            // The post table starts with version 3.0, the version that carries no glyph names.
            EXPECT_EQ(be32(qsizetype(be32(12 + 16 * t + 8))), 0x00030000u);
        }
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("subset.ttf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    // The system's interpreter, which the Debian package serves.
    QString python;
    // The system path is tried first, then whatever the search path finds; the first interpreter
    // that imports fontTools wins.
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (python.isEmpty() && RunTool(candidate, {QStringLiteral("-c"), QStringLiteral("import fontTools")}).Code == 0)
            python = candidate;
    if (python.isEmpty())
        SKIP_MISSING("python3-fonttools is not installed (tools/install-deps.sh installs it)");
    const ToolResult r = RunTool(
        python,
        {QStringLiteral("-c"),
         QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\nf=TTFont(sys.argv[1])\n"
                        "[f[t] for t in f.keys() if t!='GlyphOrder']\nprint(f['maxp'].numGlyphs)"),
         path});
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
}

TEST(PdfFont, ToUnicodeCoversEveryCharacterOnceAndJoinersDrawNothing)
{
    const struct {
        const char *font;
        const char *text;
    } cases[] = {
        {"Verdana", "fi fl ffi"},                 // ligatures where the face forms them
        {"Arial", "a\xE2\x80\x8D" "b"},            // a zero-width joiner
        {"Verdana", "\xF0\x9D\x90\x80 x"},         // beyond the basic plane
        {"Arial", "e\xCC\x81"},                    // a combining accent
    };
    // Each case builds its own font, so glyphs used by one case never show up in another's
    // alphabet.
    for (const auto &c : cases) {
        TFont font;
        font.SetName(QLatin1String(c.font));
        TlvxPDFFont pdfFont(font);
        const QString text = QString::fromUtf8(c.text);
        TRemapedString rs;
        pdfFont.SoftRemapString(text, false, rs, false, false);
        // Builds the text a reader would copy: for each drawn glyph, the characters recorded for
        // it in the font's Unicode map.
        QString copied;
        for (const quint16 g : rs.Data)
            for (size_t i = 0; i < pdfFont.UsedAlphabet.size(); ++i)
                if (pdfFont.UsedAlphabet[i] == g)
                    copied += pdfFont.UsedAlphabetUnicode[i];
        // Equal to the text means each character is mapped exactly once: a ligature's glyph
        // carries all its characters, a combining accent and a character past the basic plane
        // survive, and no glyph repeats another's characters.
        EXPECT_EQ(copied, text) << c.text;
        if (text.contains(QChar(0x200D))) {
            // Two glyphs for three characters: the joiner adds nothing to draw, and its character
            // must still reach the copied text through a neighbour's entry.
            EXPECT_EQ(rs.Data.size(), 2u) << "the joiner draws no glyph";
        }
    }
}

TEST(PdfFont, RemembersShapesWithoutMixingTexts)
{
    // More distinct texts than the font keeps, each asked twice in both
    // directions, and a text too long to keep: every remapping holds the
    // glyphs and width of the text's own shape.
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    // One font object serves every remapping below, so its kept shapes are shared by all 6008
    // calls.
    TlvxPDFFont pdfFont(font);
    QStringList texts;
    for (int i = 0; i < 3000; ++i)
        texts << QStringLiteral("Cliente %1").arg(i);
    // 3000 numbered texts, a 600-character text and a text with ligatures; the number is meant to
    // exceed what the font keeps.
    texts << QString(600, QLatin1Char('w')) << QStringLiteral("fi fl");
    for (int pass = 0; pass < 2; ++pass)
        for (const QString &text : texts)
            for (const bool rtl : {false, true}) {
                TRemapedString rs;
                // Shaped freshly for comparison below; on the second pass the remapping may come
                // from what the font kept.
                pdfFont.SoftRemapString(text, rtl, rs, false, false);
                std::vector<quint16> glyphs;
                int width = 0;
                for (const TPDFShapedGlyph &g : pdfFont.ShapeText(text, false, rtl)) {
                    glyphs.push_back(g.Glyph);
                    // An advance of -1 adds nothing to the expected width.
                    width += g.Advance == -1 ? 0 : g.Advance;
                }
                ASSERT_EQ(rs.Data, glyphs) << text.left(20).toStdString() << " rtl " << rtl;
                ASSERT_EQ(rs.Width, width) << text.left(20).toStdString() << " rtl " << rtl;
            }
}

TEST(PdfFont, NamesWidthsAndGlyphTexts)
{
    TFont font;
    // A name no face has is written as the family that stands in for it.
    font.SetName(QStringLiteral("My Font(1)"));
    // A family name no face carries, with a space and parentheses.
    const TlvxPDFFont missing(font);
    EXPECT_TRUE(missing.Substituted());
    // The name written is the substitute face's family, with each space written as #20, the PDF
    // name escape.
    EXPECT_EQ(missing.GetFontName(), missing.Face().FamilyName().toUtf8().replace(' ', "#20"));
    font.SetName(QStringLiteral("Arial"));
    font.SetStyle({fsBold, fsItalic});
    // Bold and italic together append ",BoldItalic" to the face name.
    EXPECT_EQ(TlvxPDFFont(font).GetFontName(), "Arial,BoldItalic");

    TPDFObjectsHelper helper;
    TFont black;
    black.SetName(QStringLiteral("Arial Black"));
    black.SetStyle({fsBold});
    TFont plain;
    plain.SetName(QStringLiteral("Arial Black"));
    // Bold and plain requests for this face give one font object, since its bold is drawn by the
    // text render mode rather than taken from another face.
    EXPECT_EQ(helper.GetObjFontNumber(black), helper.GetObjFontNumber(plain));
    EXPECT_FALSE(helper.Font(0)->GetFontName().contains(",Bold")) << "its bold is simulated";
    helper.Font(0)->FUseStyle = {fsBold};
    helper.Font(0)->FSize = 35;
    helper.Font(0)->FColor = clBlack;
    // Simulated bold fills and strokes the glyphs (render mode 2) with a line width from the size
    // and a stroke colour equal to the font colour, here black.
    EXPECT_EQ(SimulatedBoldText(*helper.Font(0)), "2 Tr 1.00 w 0 0 0 RG");

}

TEST(PdfFont, OnlyTrueTypeOutlinesAreEmbedded)
{
    // A family that exists only as CFF outlines, shipped with the tests, so
    // that the case does not hang on what this machine has installed.
    const QString cff = testfonts::CffFamily();
    ASSERT_EQ(cff, QStringLiteral("Quiramor Teste CFF"));
    const TFontFaceRef face = TFontService::Instance().FaceFromFile(testfonts::CffFile(), 0);
    ASSERT_EQ(face->FamilyName(), cff);
    // The font carries CFF outlines, not TrueType ones.
    ASSERT_FALSE(face->IsTrueTypeOutline());
    // Other families that may exist only as CFF outlines on this machine.
    for (const QString &name : {cff, QStringLiteral("Z003"), QStringLiteral("Nimbus Sans"), QStringLiteral("URW Gothic"),
                                QStringLiteral("Arial")}) {
        // Each requested name, including the CFF-only family, must resolve to a face with glyf
        // outlines and no CFF table; the CFF family itself is never picked.
        SCOPED_TRACE(name.toStdString());
        TFont font;
        font.SetName(name);
        const TlvxPDFFont pdf(font);
        EXPECT_TRUE(pdf.Face().IsTrueTypeOutline());
        EXPECT_NE(pdf.Face().FamilyName(), cff);
        EXPECT_EQ(pdf.Face().TableData("CFF ").size(), 0);
        EXPECT_GT(pdf.Face().TableData("glyf").size(), 0);
    }
}

TEST(PdfFont, JustifiedLinesWidenTheirBlanksOnly)
{
    // Glyphs (id, cluster, advance) in drawing order: room goes after the
    // glyphs of a blank however the glyphs pair with the characters, the
    // spaces' shares alternating their carry.
    struct Glyph { quint16 Id; int Cluster, Advance; };
    const struct {
        const char *Name;
        QString Text;
        std::vector<Glyph> Glyphs;
        long double Adjustment;
        const char *Hex;
    } cases[] = {
        {"a glyph per character", QStringLiteral("a b c d"),
         {{0x41, 0, 500}, {3, 1, 250}, {0x42, 2, 500}, {3, 3, 250}, {0x43, 4, 500}, {3, 5, 250}, {0x44, 6, 500}},
         12.5L, "00410003>12<00420003>13<00430003>12<0044"},
        // A ligature of "fi" before the blank: the room is still after it.
        {"a ligature", QStringLiteral("fi b"), {{0x50, 0, 550}, {3, 2, 250}, {0x42, 3, 500}}, 25, "00500003>25<0042"},
        // Right to left: the words come turned around, their glyphs joined.
        {"right to left", QString::fromUtf8("بب ب"),
         {{0x60, 3, 400}, {3, 2, 250}, {0x62, 1, 300}, {0x61, 0, 300}}, 25, "00600003>25<00620061"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TRemapedString rs;
        for (const Glyph &g : c.Glyphs) {
            rs.Data.push_back(g.Id);
            rs.Clusters.push_back(g.Cluster);
            rs.Advances.push_back(g.Advance);
        }
        // The glyph records come in drawing order, with cluster indexes into Text telling which
        // character each glyph came from.
        EXPECT_EQ(GlyphsToHexJustified(c.Text, rs, c.Adjustment), c.Hex);
    }
}

TEST(PdfExport, NumberColourAndDashTexts)
{
    // Halves round away from zero: 0.125 gives 0.13 and -1.005 gives -1.01.
    EXPECT_EQ(lvxFloatToStrFixed(595.275L, 2, QLatin1Char('.')), QStringLiteral("595.28"));
    EXPECT_EQ(PdfF2(595.275L), "595.28");
    EXPECT_EQ(PdfF2(0.125L), "0.13");
    EXPECT_EQ(PdfF2(-1.005L), "-1.01");
    TlvxPDFExport filter;
    // Each channel is divided by 255: 0x80 is 128 / 255 = 0.502, written 0.50 by ColorText and
    // 0.502 by PdfColor3; black and white are written as bare 0 and 1.
    EXPECT_EQ(filter.ColorText(0x808080), "0.50 0.50 0.50");
    EXPECT_EQ(filter.ColorText(clBlack), "0 0 0");
    EXPECT_EQ(filter.ColorText(clWhite), "1 1 1");
    EXPECT_EQ(PdfColor3(0x808080), "0.502 0.502 0.502");
    // Frame colours are cut, not rounded, to two decimals: 0x19 is 25 / 255 = 0.098, written 0.09,
    // and 254 / 255 = 0.996 is written 0.99. The low byte is the first channel, as 0x00FF01 gives
    // "0.00 1 0".
    EXPECT_EQ(TlvxPDFExport::FrameLineColorText(0x198019), "0.09 0.50 0.09");
    EXPECT_EQ(TlvxPDFExport::FrameLineColorText(0x00FF01), "0.00 1 0");
    EXPECT_EQ(TlvxPDFExport::FrameLineColorText(0xFEFFFE), "0.99 1 0.99");
    // Solid and alternate-dot frames write an empty dash array; other styles scale with the width,
    // so a dash at width 0.005 shrinks to nothing and is written solid.
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsSolid, 1), "[] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsAltDot, 1), "[] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsSquare, 0.5L), "[1.00 1.00 ] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDot, 1), "[2.00 6.00 ] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDash, 1), "[6.00 ] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDash, 0.005L), "[] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDouble, 2), "[] 0 d");
}

TEST(PdfExport, OptionCouplingsAndParsers)
{
    TlvxPDFExport f;
    // A PDF/A-1 standard fixes embedded fonts and version 1.4; the setters below cannot undo that
    // while it holds.
    f.SetPDFStandard(psPDFA_1b);
    EXPECT_TRUE(f.EmbeddedFonts());
    EXPECT_EQ(f.PDFVersion(), pv14);
    f.SetPDFVersion(pv16);
    f.SetTransparency(true);
    f.SetEmbeddedFonts(false);
    EXPECT_EQ(f.PDFVersion(), pv14);
    EXPECT_FALSE(f.Transparency());
    EXPECT_TRUE(f.EmbeddedFonts());
    // Turning PDF/A on picks part 2, level B, which needs version 1.7.
    f.SetPdfA(true);
    EXPECT_EQ(f.PDFStandard(), psPDFA_2b) << "level B: the pages carry no tagged structure";
    EXPECT_EQ(f.PDFVersion(), pv17);
    // With the standard off, the version setter works again.
    f.SetPdfA(false);
    f.SetPDFVersion(pv15);
    EXPECT_EQ(f.PDFVersion(), pv15);

    // The permission word as a signed 32-bit value: -64 sets every bit from the seventh up and no
    // permission; print adds 4 (-60), and print, modify, copy and annotate add 4 + 8 + 16 + 32,
    // giving -4.
    EXPECT_EQ(f.EncBits(), -4);
    f.SetProtectionFlags({ePrint});
    EXPECT_EQ(f.EncBits(), -60);
    f.SetProtectionFlags({});
    EXPECT_EQ(f.EncBits(), -64);

    // Names must match exactly: the same standard in lower case is refused with an exception whose
    // text quotes the input.
    EXPECT_EQ(ParsePDFStandard(QStringLiteral("PDF/A-3b")), psPDFA_3b);
    try {
        ParsePDFStandard(QStringLiteral("pdf/a-3b"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown/unsupported PDF standard: \"pdf/a-3b\""));
    }
    try {
        ParsePDFVersion(QStringLiteral("2.0"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown/unsupported PDF version: \"2.0\""));
    }
    EXPECT_EQ(f.GetDescription(), QStringLiteral("Arquivo PDF"));
    EXPECT_EQ(f.DefaultExt(), QStringLiteral(".pdf"));
}

TEST(PdfExport, PasswordsAndStrings)
{
    // Passwords longer than 32 bytes are cut to 32; shorter ones are padded with the fixed padding
    // of the PDF standard security handler.
    EXPECT_EQ(TlvxPDFExport::PadPassword(QByteArray(40, 'x')), QByteArray(32, 'x'));
    EXPECT_EQ(TlvxPDFExport::PadPassword("").toHex(), "28bf7f20dcef9844d386e1df6054b3f17c49251d70ecaeea260402c5bb9e582a");
    // Parentheses, backslash and line breaks are escaped inside literal strings.
    EXPECT_EQ(TlvxPDFExport::EscapeString(QByteArray("a(b)\\\n\r", 7)), "a\\(b\\)\\\\\\n\\r");
    // UTF-16 text starts with the byte order mark FE FF and is written big-endian.
    EXPECT_EQ(TlvxPDFExport::Utf16BEText(QStringLiteral("(")).toHex(), "feff0028");
}

TEST_F(PdfFixture, EncryptedFilesOpenWithTheirPasswordAndCarryThePermissions)
{
    const struct {
        TlvxPDFEncBits flags;
        const char *p;
    } cases[] = {{{ePrint, eModify, eCopy, eAnnot}, "-4"}, {{ePrint}, "-60"}, {{}, "-64"}};
    int n = 0;
    for (const auto &c : cases) {
        // The stream and views are reset, but the filter is kept, so every option set in one case
        // stays set unless changed in the next.
        out.Clear();
        views.clear();
        filter->SetUserPassword("segredo");
        // An empty owner password makes the filter use the user password as owner password too, as
        // the check below confirms.
        filter->SetOwnerPassword(QByteArray());
        filter->SetProtectionFlags(c.flags);
        filter->SetEmbeddedFonts(true);
        filter->SetTitle(QStringLiteral("Recibo (cópia)"));
        AddMemo(kReceipt);
        const QByteArray pdf = Export();
        EXPECT_EQ(filter->OwnerPassword(), "segredo");
        EXPECT_TRUE(pdf.contains("/P " + QByteArray(c.p) + "\r\n"));
        // Only the key: encrypted bytes elsewhere may spell "(D:" by chance.
        EXPECT_FALSE(pdf.contains("/CreationDate (D:")) << "dates are encrypted strings";
        const QString path = Save(pdf, QStringLiteral("enc%1.pdf").arg(n++));
        REQUIRE_TOOL("qpdf");
        REQUIRE_TOOL("pdftotext");
        ExpectQpdfClean(path, {QStringLiteral("--password=segredo")});
        const ToolResult enc = RunTool(QStringLiteral("qpdf"),
                                       {QStringLiteral("--password=segredo"), QStringLiteral("--show-encryption"), path});
        // Revision 3 with version 2 and a 128-bit key, the RC4 handler level the trailer's
        // dictionary states.
        EXPECT_TRUE(enc.Out.contains(QLatin1String("R = 3"))) << enc.Out.toStdString();
        EXPECT_TRUE(enc.Out.contains(QLatin1String("P = ") + QLatin1String(c.p))) << enc.Out.toStdString();
        EXPECT_TRUE(pdf.contains("/Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n"));
        const ToolResult wrong = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--password=errada"),
                                                                   QStringLiteral("--check"), path});
        // A wrong password must not open the file.
        EXPECT_NE(wrong.Code, 0);
        const ToolResult text = RunTool(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-upw"), QStringLiteral("segredo"), path, QStringLiteral("-")});
        // The decrypted text equals the memo's, so content streams and fonts were encrypted
        // consistently.
        EXPECT_EQ(text.Out.trimmed(), kReceipt);
    }
}

TEST_F(PdfFixture, PdfAStandardTurnsProtectionOff)
{
    // PDF/A forbids encryption, so the password set next must be ignored.
    filter->SetPDFStandard(psPDFA_1b);
    filter->SetUserPassword("segredo");
    AddMemo(QStringLiteral("x"));
    const QByteArray pdf = Export();
    EXPECT_FALSE(pdf.contains("/Encrypt"));
    // A font file is embedded, as PDF/A needs.
    EXPECT_TRUE(pdf.contains("/FontFile2"));
    EXPECT_TRUE(pdf.startsWith("%PDF-1.4"));
}

TEST_F(PdfFixture, ShapesFillsFramesAndCheckBoxes)
{
    filter->SetCompressed(false);
    auto shape = std::make_unique<TlvxShapeView>();
    shape->SetBounds(10, 10, 80, 40);
    shape->SetShape(skEllipse);
    shape->SetFillType(ftGradient);
    // The fill is replaced by ftGradient just above, so it is a gradient fill here.
    static_cast<TlvxGradientFill *>(shape->Fill())->SetStartColor(clBlack);
    static_cast<TlvxGradientFill *>(shape->Fill())->SetEndColor(clWhite);
    views.push_back(std::move(shape));
    auto framed = std::make_unique<TlvxShapeView>();
    framed->SetBounds(100, 10, 80, 40);
    framed->SetShape(skRoundRectangle);
    framed->SetColor(clRed);
    framed->SetBrushStyle(bsCross);
    framed->Frame()->SetDropShadow(true);
    views.push_back(std::move(framed));
    auto box = std::make_unique<TlvxCheckBoxView>();
    box->SetBounds(200, 10, 20, 20);
    // Vector export off: the check box is drawn by its own lines rather than through a metafile.
    box->SetAllowVectorExport(false);
    box->SetCheckStyle(csCheck);
    box->SetChecked(true);
    box->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    views.push_back(std::move(box));
    auto dotted = std::make_unique<TlvxLineView>();
    dotted->SetBounds(10, 100, 0, 50);
    dotted->Frame()->SetStyle(fsDot);
    dotted->SetArrowEnd(true);
    dotted->SetArrowSolid(true);
    views.push_back(std::move(dotted));
    auto memo = std::make_unique<TlvxMemoView>();
    memo->SetBounds(10, 200, 100, 20);
    memo->Frame()->SetTyp({ftBottom});
    memo->Frame()->SetStyle(fsDouble);
    memo->SetText(QStringLiteral("x"));
    views.push_back(std::move(memo));
    auto hidden = std::make_unique<TlvxLineView>();
    hidden->SetBounds(0, 0, 999, 0);
    // Visible only in the preview, so the export must skip it.
    hidden->SetVisibility({vsPreview});
    hidden->Frame()->SetColor(0x123456);
    views.push_back(std::move(hidden));

    const QByteArray pdf = Export();
    // A gradient from black to white is drawn as 256 stroked stripes, each with its own stroke
    // colour.
    EXPECT_EQ(pdf.count(" RG\r\n0.424 w\r\n"), 256) << "black to white in 256 stripes";
    EXPECT_TRUE(pdf.contains("1.50 w 2 J "));
    EXPECT_TRUE(pdf.contains("[2.00 6.00 ] 0 d"));
    EXPECT_TRUE(pdf.contains("1 j\r\n0 0 0 rg\r\nb\r\n"));
    EXPECT_TRUE(pdf.contains("1 0 0 rg")) << "red brush";
    EXPECT_TRUE(pdf.contains("0.563 w")) << "hatch lines";
    // A double frame line gives two strokes and the check mark one; no other view here draws a
    // single stroked line.
    EXPECT_EQ(pdf.count(" l S\r\n"), 2 + 1) << "a double frame line is two strokes, the check box one";
    // The hidden line's colour would appear as this colour text if it were drawn.
    EXPECT_FALSE(pdf.contains("0.34 0.20 0.07")) << "a view not for export is skipped";

    REQUIRE_TOOL("qpdf");
    ExpectQpdfClean(Save(pdf));
}

TEST_F(PdfFixture, MemoAlignmentSpacingAndJustification)
{
    filter->SetCompressed(false);
    TlvxMemoView *centred = AddMemo(QStringLiteral("abc"));
    centred->SetHAlign(haCenter);
    // A spacing of 2 pixels is written as 2 * 0.75 = 1.50 points.
    centred->SetCharSpacing(2);
    TlvxMemoView *justified = AddMemo(QStringLiteral("uma linha longa que vai quebrar em varias linhas aqui"));
    justified->SetBounds(40, 200, 120, 120);
    // Block alignment stretches every line but the paragraph's last, whose text is shown plainly.
    justified->SetHAlign(haBlock);
    // An empty memo must not leave a text object unclosed.
    TlvxMemoView *empty = AddMemo(QString());
    empty->SetBounds(40, 400, 100, 20);
    const QByteArray pdf = Export();
    EXPECT_TRUE(pdf.contains("1.50 Tc\r\n")) << "the memo's spacing";
    EXPECT_TRUE(pdf.contains("0.75 Tc\r\n")) << "the centred line's correction";
    EXPECT_TRUE(pdf.contains("] TJ")) << "wrapped justified lines";
    EXPECT_TRUE(pdf.contains("> Tj")) << "the last line of the paragraph";
    // Every text object opened is closed, empty memo included.
    EXPECT_EQ(pdf.count("BT\r\n"), pdf.count("ET\r\n"));

    REQUIRE_TOOL("pdftotext");
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {Save(pdf), QStringLiteral("-")});
    EXPECT_TRUE(text.Out.simplified().contains(QLatin1String("uma linha longa que"))) << text.Out.toStdString();
}

namespace {

// The content stream of one uncompressed page holding Views, in order.
QByteArray PageContent(const std::vector<TlvxView *> &Views, bool Embedded = false)
{
    // A new filter for each call, so font and image numbering start afresh and two calls with the
    // same views give the same bytes.
    std::unique_ptr<TlvxPDFExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxPDFExport>());
    TMemoryStream out;
    filter->SetStream(&out);
    filter->SetCompressed(false);
    filter->SetEmbeddedFonts(Embedded);
    TlvxReportPage page;
    page.SetPaperWidth(210);
    page.SetPaperHeight(297);
    EXPECT_TRUE(filter->Start());
    filter->StartPage(&page, 0);
    for (TlvxView *view : Views)
        filter->ExportObject(view);
    filter->FinishPage(&page, 0);
    filter->Finish();
    // The page's content is the file's first stream.
    const QByteArray pdf = out.Bytes();
    // The first stream found is the page's content; its length is read from the digits after
    // "/Length ".
    const qsizetype length = pdf.indexOf("/Length ");
    const qsizetype data = pdf.indexOf("stream\r\n", length);
    if (length < 0 || data < 0)
        return QByteArray();
    // Skips the 8 bytes of "/Length " and collects the digits: for "/Length 123\r\n" it reads 123.
    qsizetype end = length + 8;
    while (end < pdf.size() && pdf[end] >= '0' && pdf[end] <= '9')
        ++end;
    // The stream's data starts after "stream\r\n", 8 bytes.
    return pdf.mid(data + 8, pdf.mid(length + 8, end - length - 8).toLongLong());
}

} // namespace

TEST(PdfExport, AMemoDrawsTheSameAfterMemosLikeIt)
{
    // Each case changes one thing of the same wrapping memo. Drawn after
    // three of the first (the text met again is taken as it was laid out),
    // and then met again itself, it must give each time what it gives when
    // drawn once after one.
    const auto memo = [](const std::function<void(TlvxMemoView &)> &Change) {
        // Every case starts from the same memo, which wraps into several lines in its 120-pixel
        // width.
        auto m = std::make_unique<TlvxMemoView>();
        m->SetBounds(40, 200, 120, 60);
        m->Font()->SetName(QStringLiteral("Arial"));
        m->Font()->SetSize(10);
        m->Font()->SetColor(clBlack);
        m->SetText(QStringLiteral("uma linha longa que vai quebrar em varias linhas aqui"));
        // A null change leaves the memo as the first one.
        if (Change)
            Change(*m);
        return m;
    };
    const struct {
        const char *Name;
        std::function<void(TlvxMemoView &)> Change;
        const char *Drawn = nullptr; // an operator the memo's drawing must hold
    } cases[] = {
        {"same", nullptr},
        {"text", [](TlvxMemoView &m) { m.SetText(QStringLiteral("uma linha longa que vai quebrar em varias linhas aqua")); }},
        {"two lines", [](TlvxMemoView &m) { m.SetText(QStringLiteral("uma linha longa que vai\r\nquebrar em varias linhas aqui")); }},
        {"size", [](TlvxMemoView &m) { m.Font()->SetSize(12); }},
        {"bold", [](TlvxMemoView &m) { m.Font()->SetStyle({fsBold}); }},
        {"underline", [](TlvxMemoView &m) { m.Font()->SetStyle({fsUnderline}); }},
        {"simulated bold", [](TlvxMemoView &m) {
             m.Font()->SetName(QStringLiteral("Arial Black"));
             m.Font()->SetStyle({fsBold});
         }, "2 Tr"},
        {"simulated italic", [](TlvxMemoView &m) {
             m.Font()->SetName(QStringLiteral("Tahoma"));
             m.Font()->SetStyle({fsItalic});
         }, " Tm\r\n"},
        {"colour", [](TlvxMemoView &m) { m.Font()->SetColor(clRed); }},
        {"pitch", [](TlvxMemoView &m) { m.Font()->SetPitch(fpFixed); }},
        {"face", [](TlvxMemoView &m) { m.Font()->SetName(QStringLiteral("Courier New")); }},
        {"width", [](TlvxMemoView &m) { m.SetWidth(150); }},
        {"place and height", [](TlvxMemoView &m) { m.SetBounds(70, 330, 120, 90); }},
        {"block", [](TlvxMemoView &m) { m.SetHAlign(haBlock); }, "] TJ"},
        {"right", [](TlvxMemoView &m) { m.SetHAlign(haRight); }},
        {"centre", [](TlvxMemoView &m) { m.SetHAlign(haCenter); }},
        {"bottom", [](TlvxMemoView &m) { m.SetVAlign(vaBottom); }},
        {"char spacing", [](TlvxMemoView &m) { m.SetCharSpacing(1); }},
        {"paragraph gap", [](TlvxMemoView &m) { m.SetParagraphGap(12); }},
        {"first paragraph break", [](TlvxMemoView &m) {
             m.SetParagraphGap(12);
             m.SetFirstParaBreak(true);
         }},
        {"line spacing", [](TlvxMemoView &m) { m.SetLineSpacing(5); }},
        {"gap", [](TlvxMemoView &m) { m.SetGapX(6); }},
        {"no wrap", [](TlvxMemoView &m) { m.SetWordWrap(false); }},
        {"word break", [](TlvxMemoView &m) {
             m.SetText(QStringLiteral("paralelepipedo-anticonstitucionalissimamente"));
             m.SetWordBreak(true);
         }},
        {"right to left", [](TlvxMemoView &m) { m.SetRTLReading(true); }},
        {"frame", [](TlvxMemoView &m) {
             m.Frame()->SetTyp({ftLeft, ftRight});
             m.Frame()->SetWidth(4);
         }},
        {"underlined lines", [](TlvxMemoView &m) { m.SetUnderlinesTextMode(ulmUnderlinesAll); }},
    };
    // The memo drawn first in every page, whose fonts take the first resource numbers.
    const std::unique_ptr<TlvxMemoView> first = memo(nullptr);
    // Fonts embedded (glyph codes) and named (their simple encoding).
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "named");
        // The page content with the first memo alone, whose length marks where the other memo's
        // drawing begins below.
        const QByteArray once = PageContent({first.get()}, embedded);
        const QByteArray firsts = PageContent({first.get(), first.get(), first.get()}, embedded);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Name);
            const std::unique_ptr<TlvxMemoView> other = memo(c.Change);
            // Drawn once after the first, which numbers the fonts the same way.
            const QByteArray fresh = PageContent({first.get(), other.get()}, embedded).mid(once.size());
            ASSERT_TRUE(fresh.contains("BT\r\n"));
            // Checks that the change really reached the drawing, such as a text matrix for a
            // simulated italic or a TJ array for a justified line.
            if (c.Drawn) {
                EXPECT_TRUE(fresh.contains(c.Drawn)) << fresh.toStdString();
            }
            const QByteArray after = PageContent(
                {first.get(), first.get(), first.get(), other.get(), other.get(), other.get()}, embedded);
            // Each repeat of the first memo, and each of the other, must give exactly the bytes of
            // its single drawing: nothing kept from one memo leaks into another.
            EXPECT_EQ(after, firsts + fresh + fresh + fresh);
        }
    }
}

TEST(PdfExport, AKeptMemoTextLinesItsTextInItsOwnColour)
{
    // An underlined or struck text met again, after a memo of the same face
    // in another colour, still draws its lines in its own colour.
    for (const TFontStyle style : {fsUnderline, fsStrikeOut}) {
        SCOPED_TRACE(int(style));
        TlvxMemoView kept, other;
        // Both memos share face, size and bounds; only colour and text differ.
        for (TlvxMemoView *m : {&kept, &other}) {
            m->SetBounds(40, 200, 120, 30);
            m->Font()->SetName(QStringLiteral("Arial"));
            m->Font()->SetSize(10);
        }
        kept.Font()->SetColor(clRed);
        kept.Font()->SetStyle({style});
        kept.SetText(QStringLiteral("vencido"));
        other.Font()->SetColor(clBlue);
        other.Font()->SetStyle({style});
        other.SetText(QStringLiteral("pago"));
        for (const bool embedded : {false, true}) {
            SCOPED_TRACE(embedded ? "embedded" : "named");
            // The kept memo twice, then the other in blue.
            const QByteArray before = PageContent({&kept, &kept, &other}, embedded);
            // Drawn alone, past what every page starts with.
            const QByteArray alone = PageContent({&kept}, embedded).mid(PageContent({}, embedded).size());
            // A fourth drawing of the kept memo, after the blue one, must equal its drawing alone,
            // lines in red.
            EXPECT_EQ(PageContent({&kept, &kept, &other, &kept}, embedded), before + alone);
        }
    }
}

TEST(PdfDialog, StandardRulesAndQualityRefusal)
{
    TlvxPDFExport filter;
    filter.SetShowDialog(false);
    TlvxPDFExportDialog dialog;
    // Reading the options of a new filter fills the form with the defaults: quality 95, no
    // standard, version 1.7.
    dialog.ReadFilterOptions(&filter);
    EXPECT_EQ(dialog.QualityEdit->text(), QStringLiteral("95"));
    // Seven standards are offered, the first of them "none".
    EXPECT_EQ(dialog.PDFStandardComboBox->count(), 7);
    EXPECT_EQ(dialog.PDFVersionComboBox->currentText(), QStringLiteral("1.7"));

    // Choosing a PDF/A standard sets its version and locks the version box, hides the security
    // group, forces embedded fonts and disables transparency.
    dialog.PDFStandardComboBox->setCurrentText(QStringLiteral("PDF/A-1a"));
    EXPECT_EQ(dialog.PDFVersionComboBox->currentText(), QStringLiteral("1.4"));
    EXPECT_FALSE(dialog.PDFVersionComboBox->isEnabled());
    EXPECT_TRUE(dialog.SecGB->isHidden());
    EXPECT_TRUE(dialog.EmbeddedCB->isChecked());
    EXPECT_FALSE(dialog.TransparentCB->isEnabled());
    EXPECT_EQ(dialog.PDFStandardComboBox->itemText(0), QStringLiteral("Nenhum")); // not "None"
    dialog.PDFStandardComboBox->setCurrentText(QStringLiteral("Nenhum"));
    // Back to no standard, the version box and security group return.
    EXPECT_TRUE(dialog.PDFVersionComboBox->isEnabled());
    EXPECT_FALSE(dialog.SecGB->isHidden());

    dialog.TitleE->setText(QStringLiteral("Novo"));
    // The title is set before an invalid quality; the refusal must store neither.
    dialog.QualityEdit->setText(QStringLiteral("9x"));
    EXPECT_THROW(dialog.WriteFilterOptions(&filter), Exception);
    EXPECT_EQ(filter.Title(), QString()) << "nothing is stored from a refused form";

    dialog.QualityEdit->setText(QStringLiteral("80"));
    // Print alone allowed gives the permission word -60.
    dialog.PrintCB->setChecked(true);
    dialog.ModCB->setChecked(false);
    dialog.CopyCB->setChecked(false);
    dialog.AnnotCB->setChecked(false);
    dialog.UserPassE->setText(QStringLiteral("abc"));
    dialog.WriteFilterOptions(&filter);
    EXPECT_EQ(filter.Quality(), 80);
    EXPECT_EQ(filter.Title(), QStringLiteral("Novo"));
    EXPECT_EQ(filter.EncBits(), -60);
    EXPECT_EQ(filter.UserPassword(), "abc");
}

TEST(PdfDialog, OutlineBoxFollowsThePreviewsOutline)
{
    TlvxReport report;
    // The report's own option is off, so only the preview can check the box.
    report.PreviewOptions()->SetOutlineVisible(false);
    TlvxPreview preview;
    report.SetPreview(&preview);
    TlvxPDFExport filter;
    filter.SetShowDialog(false);
    filter.SetReport(&report);
    for (const bool shown : {true, false}) {
        // The outline box follows the preview: checked and enabled when its outline is shown,
        // unchecked and disabled otherwise.
        preview.SetOutlineVisible(shown);
        TlvxPDFExportDialog dialog;
        dialog.ReadFilterOptions(&filter);
        EXPECT_EQ(dialog.OutlineCB->isChecked(), shown);
        EXPECT_EQ(dialog.OutlineCB->isEnabled(), shown);
    }
    // Without a preview, the report's option, here off, decides.
    report.SetPreview(nullptr);
    TlvxPDFExportDialog dialog;
    dialog.ReadFilterOptions(&filter);
    EXPECT_FALSE(dialog.OutlineCB->isChecked()) << "without a preview, the report's option";
}

TEST(PdfDialog, ShownWithItsFourTabsAndEveryCaption)
{
    // The tabs are added after the common form is made; shown, the form
    // keeps them instead of spreading the first tab's controls over itself.
    TlvxPDFExport filter;
    filter.SetShowDialog(false);
    TlvxPDFExportDialog dialog;
    dialog.ReadFilterOptions(&filter);
    // Shown so that the layout is done and the tabs are placed as they appear to a user.
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.PageControl1->isVisible());
    ASSERT_EQ(dialog.PageControl1->count(), 4);
    EXPECT_EQ(dialog.PageControl1->tabText(1), QStringLiteral("Informações"));
    EXPECT_EQ(dialog.PageControl1->tabText(2), QStringLiteral("Segurança"));
    EXPECT_EQ(dialog.PageControl1->tabText(3), QStringLiteral("Visualizador"));
    EXPECT_EQ(dialog.GroupPageRange->parentWidget(), dialog.ExportPage);
    // When the group box is hidden, the open-after-export box must still lie within the export
    // page.
    if (dialog.GroupBox1->isHidden()) {
        EXPECT_LE(dialog.OpenCB->geometry().bottom(), dialog.ExportPage->height()) << "open after export stays on the page";
    }
    const struct { QWidget *control; const char *text; } captions[] = {
        {dialog.PDFStandardLabel, "Padrão PDF"}, {dialog.PDFVersionLabel, "Versão PDF"},
        {dialog.CompressedCB, "Compactado"},     {dialog.TransparentCB, "Transparência"},
        {dialog.TitleL, "Título"},               {dialog.KeywordsL, "Palavras chave"},
        {dialog.ProducerL, "Produtor"},          {dialog.OwnPassL, "Proprietário senha"},
        {dialog.UserPassL, "Usuário senha"},     {dialog.PrintCB, "Imprimir o documento"},
        {dialog.AnnotCB, "Adicionar ou modificar anotações de texto"},
        {dialog.HideToolbarCB, "Esconder barra de ferramentas"},
        {dialog.PrintScalingCB, "Escala de impressão"},
    };
    for (const auto &c : captions) {
        // Each control is a label or a button; whichever cast succeeds provides the caption.
        const auto *label = qobject_cast<QLabel *>(c.control);
        const auto *box = qobject_cast<QAbstractButton *>(c.control);
        EXPECT_EQ(label ? label->text() : box->text(), QString::fromUtf8(c.text));
    }
    ExpectCaptionsFit(&dialog);
    dialog.hide();
}

TEST_F(PdfFixture, RotatedMemosAndNegativeGapsReplayTheirRecordedText)
{
    filter->SetCompressed(false);
    TlvxMemoView *turned = AddMemo(QStringLiteral("girado"));
    // Bounds of a tall narrow box that a 90-degree turn lays across.
    turned->SetBounds(300, 300, 30, 200);
    turned->SetRotation(90);
    TlvxMemoView *gap = AddMemo(QStringLiteral("margem"));
    // A negative horizontal gap makes the memo replay its recorded text instead of laying it out
    // again.
    gap->SetGapX(-1);
    const QByteArray pdf = Export();
    // One coordinate change before a text object: only the turned memo gets a rotation matrix.
    EXPECT_EQ(pdf.count(" cm\r\nBT\r\n"), 1) << "only the turned memo is rotated";
    EXPECT_EQ(pdf.count("BT\r\n"), 2);
    REQUIRE_TOOL("pdftotext");
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {Save(pdf), QStringLiteral("-")});
    EXPECT_TRUE(text.Out.contains(QLatin1String("margem"))) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains(QLatin1String("girado"))) << text.Out.toStdString();
}

TEST_F(PdfFixture, DotMatrixMemosClipHalfACellWider)
{
    filter->SetCompressed(false);
    auto dmp = std::make_unique<TlvxDMPMemoView>();
    dmp->SetBounds(96, 170, 96, 34);
    dmp->SetText(QStringLiteral("matricial"));
    // The DMP memo's box in pixels: left and top, then right 96 + 96 and bottom 170 + 34.
    const TlvxRect box{96, 170, 192, 204};
    views.push_back(std::move(dmp));
    AddMemo(QStringLiteral("comum"))->SetBounds(96, 340, 96, 34);
    const QByteArray pdf = Export();
    const long double top = 297 * 72 / 25.4L - page.TopMargin() * 0.05L;
    const auto re = [&](long double L, long double T, long double R, long double B) {
        // Pixels become points at 0.75 (96 pixels to 72 points per inch), shifted by the page's
        // left margin.
        const long double left = L * 0.75L + page.LeftMargin() * 0.05L;
        // PDF's y axis points up, so a rectangle's corner is measured from the page top downward
        // by its bottom edge.
        return PdfF3(left) + ' ' + PdfF3(top - B * 0.75L) + ' ' + PdfF3((R - L) * 0.75L) + ' '
               + PdfF3((B - T) * 0.75L) + " re\r\nW\r\n";
    };
    // The DMP memo's clip is widened by 4.8 pixels each side and 8.5 above and below.
    EXPECT_TRUE(pdf.contains(re(box.Left - 4.8L, box.Top - 8.5L, box.Right + 4.8L, box.Bottom + 8.5L))) << "dot matrix";
    // The ordinary memo's clip is its own box, 96 to 192 across and 340 to 374 down.
    EXPECT_TRUE(pdf.contains(re(96, 340, 192, 374))) << "an ordinary memo keeps its box";
    REQUIRE_TOOL("pdftotext");
    const QString path = Save(pdf);
    ExpectQpdfClean(path);
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.Out.contains(QLatin1String("matricial"))) << text.Out.toStdString();
}

TEST_F(PdfFixture, MixedDirectionsAreWrittenInVisualRuns)
{
    filter->SetCompressed(false);
    filter->SetEmbeddedFonts(true); // every character a glyph id
    // The memo's text and its reading direction, and the glyphs from left
    // to right on the page: each word reads in its own direction.
    const struct {
        const char *text;
        bool rtl;
        const char *visual;
    } cases[] = {
        {"abc \u05E9\u05DC\u05D5\u05DD 123 def", false, "abc 123 \u05DD\u05D5\u05DC\u05E9 def"},
        {"\u05E9\u05DC\u05D5\u05DD abc def", true, "abc def \u05DD\u05D5\u05DC\u05E9"},
    };
    // One memo for each case, so the hex strings shown come in case order.
    for (const auto &c : cases)
        AddMemo(QString::fromUtf8(c.text))->SetRTLReading(c.rtl);
    const QByteArray pdf = Export();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    const TlvxPDFFont pdfFont(font);
    // With embedded fonts each memo line is one shown string of four-digit glyph ids.
    const QRegularExpression shown(QStringLiteral("<([0-9A-F]+)> Tj"));
    auto it = shown.globalMatch(QString::fromLatin1(pdf));
    for (const auto &c : cases) {
        ASSERT_TRUE(it.hasNext());
        const QString hex = it.next().captured(1);
        QString expected;
        // The visual order as written in the case, mapped to the face's glyph ids: a left-to-right
        // paragraph reverses the Hebrew word in place, a right-to-left paragraph also moves it to
        // the right end.
        for (const QChar ch : QString::fromUtf8(c.visual))
            expected += QString::number(pdfFont.Face().GlyphIndex(ch.unicode()), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        EXPECT_EQ(hex, expected) << c.text;
    }
    REQUIRE_TOOL("pdftotext");
    const QString path = Save(pdf);
    ExpectQpdfClean(path);
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.Out.contains(QLatin1String("abc def"))) << text.Out.toStdString();
}

TEST_F(PdfFixture, PiecesInAFallbackFaceFollowTheDirectionOfTheirRun)
{
    filter->SetCompressed(false);
    filter->SetEmbeddedFonts(true); // every character a glyph id
    // Hebrew from the memo's face, Arabic from a fallback face: the
    // right-to-left stretch shows the Arabic word at its left.
    AddMemo(QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645 def"));
    // The Arabic word needs a fallback face, or the font changes checked below would not happen.
    ASSERT_FALSE(TFontService::Instance().FallbackFamily(0x0633, false, false).isEmpty());
    const QByteArray pdf = Export();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    const TlvxPDFFont pdfFont(font);
    const auto hex = [&](const char *Text) {
        QString out;
        for (const QChar ch : QString::fromUtf8(Text))
            out += QString::number(pdfFont.Face().GlyphIndex(ch.unicode()), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        return out;
    };
    QStringList shown;
    // Captures either a font selection, such as /F1, or the hex glyph string of a shown text, in
    // file order.
    const QRegularExpression glyphs(QStringLiteral("(/F\\d+) [\\d.]+ Tf|<([0-9A-F]+)>[^<\r\n]*T[jJ]"));
    for (auto it = glyphs.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const auto m = it.next();
        shown << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
    // Seven items: the memo's font, "abc ", the fallback font, the Arabic word, the memo's font
    // again, the Hebrew word and " def".
    ASSERT_EQ(shown.size(), 7) << shown.join(QLatin1Char(' ')).toStdString();
    // The Arabic glyphs, item 3, are not compared: their ids belong to the fallback face, not to
    // this one.
    EXPECT_EQ(shown[0], QStringLiteral("/F0"));
    EXPECT_EQ(shown[1], hex("abc "));
    EXPECT_EQ(shown[2], QStringLiteral("/F1")) << "the Arabic word";
    EXPECT_EQ(shown[4], QStringLiteral("/F0"));
    EXPECT_EQ(shown[5], hex(" \u05DD\u05D5\u05DC\u05E9")) << "then the Hebrew word";
    EXPECT_EQ(shown[6], hex(" def"));
}

namespace {

// The lines of a PDF's first page from top to bottom as pdftotext finds
// them: each word's text, left and right edges.
struct TWordAt {
    // One word as pdftotext places it: its text and its left and right edges in points.
    QString Text;
    double X = 0, Right = 0;
};
// Reads the word boxes pdftotext reports and returns the lines from top to bottom by their top
// edge; lines with the same top keep the reader's order.
std::vector<std::vector<TWordAt>> PdfLines(const QString &Path)
{
    const ToolResult r = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), Path, QStringLiteral("-")});
    std::vector<std::pair<double, std::vector<TWordAt>>> lines;
    const QRegularExpression line(QStringLiteral("<line xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>(.*?)</line>"),
                                  QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto l = line.globalMatch(r.Out); l.hasNext();) {
        const QRegularExpressionMatch m = l.next();
        std::vector<TWordAt> words;
        for (auto w = word.globalMatch(m.captured(2)); w.hasNext();) {
            const QRegularExpressionMatch n = w.next();
            words.push_back({n.captured(3), n.captured(1).toDouble(), n.captured(2).toDouble()});
        }
        lines.emplace_back(m.captured(1).toDouble(), std::move(words));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto &A, const auto &B) { return A.first < B.first; });
    std::vector<std::vector<TWordAt>> out;
    for (auto &l : lines)
        out.push_back(std::move(l.second));
    return out;
}

// Where each of a line's words that starts in Font's face starts, by how
// many characters other than blanks come before it. A reader cuts a word
// where the font changes, so two lines are compared where both have a
// word start.
std::map<int, double> WordStarts(const std::vector<TWordAt> &Line, const TlvxPDFFont &Font)
{
    // Keys count the characters of every earlier word; words starting with a character the face
    // lacks are not keys but still add their length.
    std::map<int, double> starts;
    int at = 0;
    for (const TWordAt &w : Line) {
        // A glyph index of 0 means the face has no glyph for the character.
        if (!w.Text.isEmpty() && Font.Face().GlyphIndex(w.Text.at(0).unicode()) != 0)
            starts[at] = w.X;
        at += int(w.Text.size());
    }
    return starts;
}

} // namespace

TEST_F(PdfFixture, CharactersFromAFallbackFaceTakeTheirOwnFacesWidthOnEveryPath)
{
    REQUIRE_TOOL("pdftotext");
    // Liberation Sans lacks the arrow, the ruble sign and Georgian. The
    // text layout measures them by the face that draws them, as the memo's
    // PDF text does: the words after them stand at the same distance from
    // the line's start whether the memo's line is written as text in any
    // alignment, as a recorded text or as a metafile, all placed by the
    // layout's measures; justified, only the blanks widen.
    const QString line = QString::fromUtf8("A\u21D2B\u20BDC \u10E5\u10D0\u10E0\u10D7 Z| \u20BD \u21D2 ok");
    TFont arial;
    arial.SetName(QStringLiteral("Arial"));
    const TlvxPDFFont face(arial);
    // Every character the face lacks must have a fallback, or the measured words would shift for
    // another reason.
    for (const QChar ch : line)
        if (face.Face().GlyphIndex(ch.unicode()) == 0) {
            ASSERT_FALSE(TFontService::Instance().FallbackFamily(ch.unicode(), false, false).isEmpty());
        }
    const QString more = QStringLiteral(" de texto que quebra em duas linhas");
    const struct {
        const char *name;
        std::function<void(TlvxMemoView *)> set;
        QString text;
    } cases[] = {
        {"left", [](TlvxMemoView *) {}, {}},
        {"right", [](TlvxMemoView *m) { m->SetHAlign(haRight); }, {}},
        {"centred", [](TlvxMemoView *m) { m->SetHAlign(haCenter); }, {}},
        {"justified", [](TlvxMemoView *m) { m->SetHAlign(haBlock); m->SetBounds(m->Left(), m->Top(), 500, 60); },
         more},
        {"recorded text (negative gap)", [](TlvxMemoView *m) { m->SetGapX(-1); }, {}},
        {"metafile (tags)", [](TlvxMemoView *m) { m->SetAllowHTMLTags(true); }, QStringLiteral("<i>!</i>")},
    };
    // Both font modes, with a fresh filter each, so options of the first pass do not carry into
    // the second.
    for (const bool embedded : {true, false}) {
        views.clear();
        out.Clear();
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxPDFExport>());
        filter->SetStream(&out);
        filter->SetEmbeddedFonts(embedded);
        // Memos stack 10 pixels apart by their real heights, which the justified case changes.
        int top = 20;
        for (const auto &c : cases) {
            TlvxMemoView *memo = AddMemo(line + c.text, QStringLiteral("Arial"), 20);
            memo->SetBounds(40, top, 500, 40);
            c.set(memo);
            top += int(memo->Height()) + 10;
        }
        const QString path = Save(Export(), QStringLiteral("measure%1.pdf").arg(embedded));
        const std::vector<std::vector<TWordAt>> lines = PdfLines(path);
        const ToolResult text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        // Each memo's line must come back whole, its fallback characters copied in place.
        EXPECT_EQ(text.Out.count(line), int(std::size(cases))) << "copied as one text\n" << text.Out.toStdString();
        // The words' distances from the line's start.
        const auto fromStart = [&](const std::vector<TWordAt> &Words) {
            std::map<int, double> starts = WordStarts(Words, face);
            // Distances are taken from the word at character 0, so alignment moves no word's
            // relative place.
            const double origin = starts.count(0) ? starts[0] : 0;
            for (auto &[chars, x] : starts)
                x -= origin;
            return starts;
        };
        // Six memos on seven lines, the justified memo's text wrapping once.
        ASSERT_EQ(lines.size(), std::size(cases) + 1) << "the justified memo takes two lines";
        const std::map<int, double> left = fromStart(lines[0]);
        // Three words begin in the memo's face: at the start, at "Z|" and at "ok".
        ASSERT_EQ(left.size(), 3u) << "A..., Z| and ok";
        size_t at = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (embedded ? ", embedded" : ", not embedded"));
            const std::map<int, double> drawn = fromStart(lines[at]);
            for (const auto &[chars, x] : left) {
                const auto it = drawn.find(chars);
                ASSERT_NE(it, drawn.end()) << "no word starts after " << chars << " characters";
                // Justified lines may only widen their blanks, so words can only move right of
                // where the left-aligned line puts them, within 0.3 points.
                if (c.text == more) {
                    EXPECT_GE(it->second, x - 0.3) << "word after " << chars << " characters";
                } else {
                    // Recorded texts keep the layout's positions in whole
                    // pixels and fit their blanks to the recorded width:
                    // within two pixels.
                    EXPECT_NEAR(it->second, x, 1.5) << "word after " << chars << " characters";
                }
            }
            // The justified memo's second line is skipped.
            at += c.text == more ? 2 : 1;
        }
    }
}

TEST_F(PdfFixture, AJustifiedLineWithCharacterSpacingFillsTheMemo)
{
    // The spacing after each glyph takes room of a justified line as its
    // blanks do: the blanks widen by what is left, and the lines end at
    // the memo's edge as they do without spacing (they ran past it, their
    // last words cut off by the memo's clip).
    REQUIRE_TOOL("pdftotext");
    const QString text = QStringLiteral("Recebemos de Jo\u00E3o da Silva a quantia de quinhentos reais referente ao "
                                        "aluguel do m\u00EAs de dezembro, dando plena quita\u00E7\u00E3o");
    for (const int spacing : {0, 2}) {
        TlvxMemoView *memo = AddMemo(text);
        // Both memos are 260 pixels wide; the spaced one sits 300 pixels lower.
        memo->SetBounds(40, 40 + 150 * spacing, 260, 140);
        memo->SetHAlign(haBlock);
        memo->SetCharSpacing(spacing);
    }
    // The words of the memo without spacing, then those of the other.
    std::vector<TWordAt> words;
    for (const std::vector<TWordAt> &line : PdfLines(Save(Export())))
        words.insert(words.end(), line.begin(), line.end());
    // Every blank separates two words, so the count of words per memo is one more than the count
    // of blanks.
    const qsizetype count = text.split(QLatin1Char(' ')).size();
    // All words of both memos are found, none lost by clipping.
    ASSERT_EQ(words.size(), size_t(2 * count));
    const auto right = [](const TWordAt &A, const TWordAt &B) { return A.Right < B.Right; };
    // The right edge reached by the memo without spacing, the width a full justified line fills.
    const double edge = std::max_element(words.begin(), words.begin() + count, right)->Right;
    const auto atEdge = [&](const TWordAt &W) { return std::abs(W.Right - edge) < 1; };
    ASSERT_GE(std::count_if(words.begin(), words.begin() + count, atEdge), 2) << "two lines fill the memo";
    // No word of the spaced memo may run past that edge.
    EXPECT_LT(std::max_element(words.begin() + count, words.end(), right)->Right, edge + 1) << "a line runs past";
    // At least two of its lines end at the edge, so the blanks took up what the spacing left.
    EXPECT_GE(std::count_if(words.begin() + count, words.end(), atEdge), 2) << "the lines with spacing fill it";
}

TEST_F(PdfFixture, MirroredMarginsSwapOnOddPagesOnly)
{
    filter->SetCompressed(false);
    filter->SetBackground(true);
    page.SetMirrorMargins(true);
    page.SetLeftMargin(10);
    page.SetRightMargin(30);
    // 0x00FFFF with the low byte as red: red 1, green 1, blue 0, written "1 1 0 rg" below.
    page.SetColor(0x00FFFF);
    // Millimetres to points: 72 points per inch over 25.4 mm.
    const long double k = 72 / 25.4L;
    ASSERT_TRUE(filter->Start());
    filter->StartPage(&page, 0);
    // Page index 0 starts its background at the left margin of 10 mm.
    EXPECT_TRUE(filter->PageContent().contains(PdfF2(10 * k + 0.5L) + ' ' + PdfF2(page.BottomMargin() * k) + " m"));
    filter->FinishPage(&page, 0);
    filter->StartPage(&page, 1);
    // Page index 1 has its margins swapped: the background starts at the right margin of 30 mm.
    EXPECT_TRUE(filter->PageContent().contains(PdfF2(30 * k + 0.5L) + ' ' + PdfF2(page.BottomMargin() * k) + " m"));
    EXPECT_TRUE(filter->PageContent().contains("1 1 0 rg"));
    filter->FinishPage(&page, 1);
    filter->Finish();
}

// ---------------------------------------------------------------- pictures, links, outline, PDF/A

namespace {

// A small PNG; with Alpha its left half is transparent.
QByteArray PngBytes(bool Alpha, QRgb Color = qRgb(200, 30, 30))
{
    // 16 by 8 pixels, the left 8 columns made fully transparent when Alpha is set.
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(Color);
    if (Alpha)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 64 by 32 picture view holding the given PNG bytes.
std::unique_ptr<TlvxPictureView> Logo(long double X, long double Y, const QByteArray &Png)
{
    auto view = std::make_unique<TlvxPictureView>();
    view->SetBounds(X, Y, 64, 32);
    view->Picture()->LoadFromData(Png);
    return view;
}

// The rows of pdfimages -list: page, kind ("image", "smask") and object number.
struct ImageRow {
    int Page;
    QString Kind;
    int Object;
};

// Reads pdfimages' listing after its two header lines; a row needs more than 11 fields, which
// drops blank lines, and gives page, type and object number from fields 0, 2 and 10.
std::vector<ImageRow> ImageRows(const QString &Path)
{
    const ToolResult r = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Path});
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    std::vector<ImageRow> rows;
    for (const QString &line : r.Out.split(QLatin1Char('\n')).mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() > 11)
            rows.push_back({f[0].toInt(), f[2], f[10].toInt()});
    }
    return rows;
}

} // namespace

class PdfPagesFixture : public PdfFixture {
protected:
    // Each page's views exported as one page of the document.
    QByteArray ExportPages()
    {
        // Each page of pages is exported in order with its index as page number, all on the
        // fixture's one page object.
        EXPECT_TRUE(filter->Start());
        for (size_t p = 0; p < pages.size(); ++p) {
            filter->StartPage(&page, int(p));
            for (const auto &view : pages[p])
                filter->ExportObject(view.get());
            filter->FinishPage(&page, int(p));
        }
        filter->Finish();
        return out.Bytes();
    }

    std::vector<std::vector<std::unique_ptr<TlvxView>>> pages;
};

// The same PNG twice on page 1 and once on page 2.
TEST_F(PdfPagesFixture, OneLogoIsOneImageObjectPerPage)
{
    filter->SetCompressed(false);
    pages.resize(2);
    const QByteArray png = PngBytes(false);
    pages[0].push_back(Logo(10, 10, png));
    pages[0].push_back(Logo(200, 10, png));
    pages[1].push_back(Logo(10, 10, png));
    const QByteArray pdf = ExportPages();
    // The two pictures of the first page draw the same image resource.
    EXPECT_EQ(pdf.count("/Im0 Do"), 2);
    // Page 2's image is a new object with the next number, Im1, rather than reusing Im0.
    EXPECT_EQ(pdf.count("/Im1 Do"), 1) << "a page's image numbers continue after the last page's";
    EXPECT_EQ(pdf.count("/XObject << /Im0 "), 1) << "listed once on its page";
    EXPECT_EQ(pdf.count("/Subtype /Image"), 2);
    EXPECT_EQ(pdf.count("/SMask"), 0);

    REQUIRE_TOOL("pdfimages");
    const QString path = Save(pdf);
    const std::vector<ImageRow> rows = ImageRows(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Page, 1);
    EXPECT_EQ(rows[1].Page, 1);
    // Both draws of page 1 use one object, while page 2 has its own.
    EXPECT_EQ(rows[0].Object, rows[1].Object);
    EXPECT_EQ(rows[2].Page, 2);
    EXPECT_NE(rows[2].Object, rows[0].Object);
    ExpectQpdfClean(path);
}

// Pages are deflated while the next one is fetched and written when the
// writer goes on: every page's content stays with its own page, in order,
// deflated or not, encrypted or not.
TEST_F(PdfPagesFixture, EachPageKeepsItsOwnContentInOrder)
{
    const struct {
        bool compressed;
        const char *password;
    } cases[] = {{true, ""}, {false, ""}, {true, "segredo"}};
    int n = 0;
    for (const auto &c : cases) {
        out.Clear();
        pages.clear();
        // The fixture's filter is reused, so each case sets every option it depends on.
        filter->SetCompressed(c.compressed);
        filter->SetUserPassword(c.password);
        filter->SetOwnerPassword(QByteArray());
        pages.resize(3);
        for (size_t p = 0; p < pages.size(); ++p) {
            auto memo = std::make_unique<TlvxMemoView>();
            memo->SetBounds(40, 40, 500, 24);
            memo->Font()->SetName(QStringLiteral("Arial"));
            memo->Font()->SetSize(10);
            memo->SetText(QString::fromUtf8("Página %1 de 3").arg(p + 1));
            pages[p].push_back(std::move(memo));
        }
        pages[1].push_back(Logo(10, 100, PngBytes(false)));
        const QByteArray pdf = ExportPages();
        // At least the three page contents are deflated; uncompressed, no stream is.
        if (c.compressed)
            EXPECT_GE(pdf.count("/FlateDecode"), 3);
        else
            EXPECT_EQ(pdf.count("/FlateDecode"), 0);
        REQUIRE_TOOL("qpdf");
        REQUIRE_TOOL("pdftotext");
        const QString path = Save(pdf, QStringLiteral("pages%1.pdf").arg(n++));
        // An empty password option is given for the unencrypted cases too.
        const QStringList password = QStringList{QStringLiteral("--password=") + QLatin1String(c.password)};
        ExpectQpdfClean(path, password);
        // Each page is read on its own: its text must be its own number.
        for (int p = 1; p <= 3; ++p) {
            const ToolResult text = RunTool(QStringLiteral("pdftotext"),
                                            {QStringLiteral("-upw"), QLatin1String(c.password), QStringLiteral("-f"),
                                             QString::number(p), QStringLiteral("-l"), QString::number(p), path,
                                             QStringLiteral("-")});
            EXPECT_EQ(text.Out.trimmed(), QString::fromUtf8("Página %1 de 3").arg(p)) << c.compressed << c.password;
        }
    }
}

TEST_F(PdfPagesFixture, TransparentPngGetsASoftMaskOnlyWithTransparency)
{
    for (const bool transparency : {true, false}) {
        out.Clear();
        filter->SetTransparency(transparency);
        pages.clear();
        pages.resize(1);
        auto logo = Logo(10, 10, PngBytes(true));
        // The view's transparency is what lets the PNG's alpha become a soft mask.
        logo->SetTransparent(true);
        pages[0].push_back(std::move(logo));
        const QByteArray pdf = ExportPages();
        // The soft mask image, grey with a black matte, exists only when transparency is on.
        EXPECT_EQ(pdf.contains("/ColorSpace /DeviceGray/Matte[ 0 0 0] "), transparency);
        EXPECT_EQ(pdf.contains("/SMask "), transparency);
        if (!testtools::NeedTool("pdfimages"))
            continue;
        const QString path = Save(pdf);
        const std::vector<ImageRow> rows = ImageRows(path);
        int masks = 0;
        for (const ImageRow &row : rows)
            masks += row.Kind == QLatin1String("smask");
        // One soft mask with transparency, none without.
        EXPECT_EQ(masks, transparency ? 1 : 0);
        ExpectQpdfClean(path);
    }
}

TEST_F(PdfPagesFixture, PictureSizeFollowsScaleAndOriginalPixels)
{
    filter->SetCompressed(false);
    // The picture is kept at its own pixel size rather than the view's.
    filter->SetSaveOriginalImages(true);
    pages.resize(1);
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    auto view = std::make_unique<TlvxPictureView>();
    view->SetBounds(10, 10, 200, 100);
    view->Picture()->LoadFromData(png);
    pages[0].push_back(std::move(view));
    // A picture view without a picture, filled with yellow.
    auto empty = std::make_unique<TlvxPictureView>();
    empty->SetBounds(10, 200, 50, 50);
    empty->SetColor(clYellow);
    pages[0].push_back(std::move(empty));
    const QByteArray pdf = ExportPages();
    // Scale 10: the (width + 1) x (height + 1) raster keeps the picture's pixels.
    EXPECT_TRUE(pdf.contains("/Width 2010\r\n/Height 1010\r\n")) << pdf.left(2000).toStdString();
    EXPECT_EQ(pdf.count("/Subtype /Image"), 1) << "a picture view without picture writes only its fill";
    EXPECT_TRUE(pdf.contains("1 1 0 rg"));
}

TEST(PdfExport, UriStrings)
{
    struct Case {
        QString Uri;
        QByteArray Pdf;
    } cases[] = {
        {QStringLiteral("http://exemplo.com.br/a(b)"), "(http://exemplo.com.br/a(b))"},
        {QStringLiteral("\\\\srv\\a"), "(\\\\\\\\srv\\\\a)"},
        // URIs are 7-bit: other characters as percent-encoded UTF-8.
        {QString::fromUtf8("http://a\u00E7\u00E3o"), "(http://a%C3%A7%C3%A3o)"},
        {QString::fromUtf8("http://a/\u4E2D?q=1 2\n"), "(http://a/%E4%B8%AD?q=1 2%0A)"},
        {QStringLiteral("a)b("), "<61296228>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TlvxPDFExport::URIString(c.Uri), c.Pdf) << c.Uri.toStdString();
    // The byte order mark FEFF, then each UTF-16 code unit as four hex digits.
    EXPECT_EQ(TlvxPDFExport::HexUtf16Text(QString::fromUtf8("\u00E7a")), "FEFF00E70061");
}

TEST_F(PdfPagesFixture, LinkDestinationsAndUris)
{
    filter->SetCompressed(false);
    pages.resize(3);
    const auto link = [&](int Page, const QString &Url) {
        auto memo = std::make_unique<TlvxMemoView>();
        memo->SetBounds(10, 10 + 30 * qreal(pages[size_t(Page)].size()), 200, 20);
        memo->SetText(Url);
        memo->SetURL(Url);
        pages[size_t(Page)].push_back(std::move(memo));
    };
    // "@3" names page 3 and "@99" a page that does not exist.
    link(0, QStringLiteral("@3"));
    link(0, QStringLiteral("@99"));
    link(1, QStringLiteral("http://exemplo.com.br/recibo"));
    link(1, QString::fromUtf8("http://example.com/a\u00E7\u00E3o"));
    auto numbered = std::make_unique<TlvxMemoView>();
    numbered->SetBounds(10, 200, 100, 20);
    // A page-number link to page 1, set through the hyperlink rather than a URL.
    numbered->Hyperlink()->Kind = hkPageNumber;
    numbered->Hyperlink()->Value = QStringLiteral("1");
    pages[2].push_back(std::move(numbered));
    const QByteArray pdf = ExportPages();

    const QRegularExpression pageObject(QStringLiteral("(\\d+) 0 obj\\r\\n<<\\r\\n/Type /Page\\r\\n"));
    QStringList pageNumbers;
    for (auto it = pageObject.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        pageNumbers << it.next().captured(1);
    ASSERT_EQ(pageNumbers.size(), 3);
    // "@3" leads to the third page object, with no change of zoom.
    EXPECT_TRUE(pdf.contains("/Dest [" + pageNumbers[2].toLatin1() + " 0 R /XYZ null ")) << "@3";
    EXPECT_TRUE(pdf.contains("/Dest [" + pageNumbers[0].toLatin1() + " 0 R /XYZ null ")) << "page number 1";
    // Four links: "@3", the two URIs and the page-number link; "@99" gives none.
    EXPECT_EQ(pdf.count("/Subtype /Link"), 4);
    EXPECT_EQ(pdf.count("/Border [16 16 0]"), 2);
    EXPECT_EQ(pdf.count(" 0 obj\r\nnull\r\nendobj\r\n"), 1) << "@99 leads nowhere: no link";
    EXPECT_TRUE(pdf.contains("/URI (http://exemplo.com.br/recibo)"));
    // Each of the three pages has links, so each lists annotations.
    EXPECT_EQ(pdf.count("/Annots ["), 3);

    REQUIRE_TOOL("pdfinfo");
    const QString path = Save(pdf);
    const ToolResult r = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-url"), path});
    EXPECT_TRUE(r.Out.contains(QLatin1String("http://exemplo.com.br/recibo"))) << r.Out.toStdString();
    // The non-ASCII URI is written percent-encoded.
    EXPECT_TRUE(r.Out.contains(QLatin1String("http://example.com/a%C3%A7%C3%A3o"))) << r.Out.toStdString();
    ExpectQpdfClean(path);
}

TEST_F(PdfPagesFixture, UriAndFontNamesOfAnEncryptedFileAreEncryptedToo)
{
    REQUIRE_TOOL("qpdf");
    filter->SetUserPassword("senha");
    filter->SetEmbeddedFonts(true);
    pages.resize(1);
    auto memo = std::make_unique<TlvxMemoView>();
    memo->SetBounds(10, 10, 200, 20);
    memo->SetText(QStringLiteral("Recibo"));
    memo->SetURL(QString::fromUtf8("http://exemplo.com.br/a\u00E7\u00E3o"));
    pages[0].push_back(std::move(memo));
    const QByteArray pdf = ExportPages();
    // Not a byte of the URI is in clear.
    EXPECT_FALSE(pdf.contains("exemplo"));
    const QString path = Save(pdf);
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    // qpdf writes a decrypted copy in its readable form, so the decrypted strings can be searched.
    const ToolResult r = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--password=senha"), QStringLiteral("--decrypt"),
                                                          QStringLiteral("--qdf"), path, plain});
    ASSERT_EQ(r.Code, 0) << r.Out.toStdString();
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray decrypted = f.readAll();
    EXPECT_TRUE(decrypted.contains("/URI (http://exemplo.com.br/a%C3%A7%C3%A3o)"));
    // The embedded font's registry names are strings too: left in clear they
    // would decrypt into garbage.
    EXPECT_TRUE(decrypted.contains("/Registry (Adobe)"));
    EXPECT_TRUE(decrypted.contains("/Ordering (Identity)"));
    if (testtools::NeedTool("pdfinfo")) {
        const ToolResult urls = RunTool(QStringLiteral("pdfinfo"),
                                        {QStringLiteral("-upw"), QStringLiteral("senha"), QStringLiteral("-url"), path});
        EXPECT_TRUE(urls.Out.contains(QLatin1String("http://exemplo.com.br/a%C3%A7%C3%A3o"))) << urls.Out.toStdString();
    }
}

namespace {

// Prepared pages that report three pages, for the outline's page filter.
class TThreePages : public TlvxPreviewPages {
public:
    using TlvxPreviewPages::TlvxPreviewPages;
    // Reports three pages, so page ranges and outline items can name pages 1 to 3.
    int GetCount() override { return 3; }
};

} // namespace

TEST_F(PdfPagesFixture, OutlineKeepsTheItemsOfTheExportedPages)
{
    filter->SetCompressed(false);
    TlvxReport report;
    TThreePages prepared(&report);
    report.SetPreviewPages(&prepared);
    TlvxCustomOutline *outline = prepared.Outline();
    const auto item = [&](int Page, const QString &Text, int Top) {
        // An item belongs to the current page of the prepared pages.
        prepared.SetCurPage(Page);
        outline->AddItem(Text, Top);
    };
    outline->LevelRoot();
    item(0, QStringLiteral("Capa"), 0);
    outline->LevelRoot();
    item(1, QStringLiteral("Parcelas"), 40);
    item(1, QStringLiteral("Parcela 1"), 80);
    outline->LevelUp();
    item(2, QStringLiteral("Parcela 2"), 100);
    outline->LevelRoot();
    item(2, QString::fromUtf8("Recibo & ação"), 200);

    filter->SetReport(&report);
    filter->SetOutline(true);
    // Only report pages 2 and 3 are exported; Capa on page 1 must drop out of the outline.
    filter->SetPageNumbers(QStringLiteral("2-3"));
    // Two pages are exported, standing for report pages 2 and 3.
    pages.resize(2);
    const QByteArray pdf = ExportPages();
    // Detached before the prepared pages leave scope.
    report.SetPreviewPages(nullptr);

    EXPECT_TRUE(pdf.contains("/PageMode /UseOutlines"));
    EXPECT_TRUE(pdf.contains("/Type /Outlines\r\n/Count 4\r\n")) << "all four items of pages 2 and 3";
    EXPECT_TRUE(pdf.contains("/Count 2\r\n")) << "Parcelas has two direct children";
    const QRegularExpression pageObject(QStringLiteral("(\\d+) 0 obj\\r\\n<<\\r\\n/Type /Page\\r\\n"));
    QStringList pageNumbers;
    for (auto it = pageObject.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        pageNumbers << it.next().captured(1);
    ASSERT_EQ(pageNumbers.size(), 2);
    // Page 3 of the report is the second exported page.
    const long long y = std::llround(page.Height() * 0.75L - 200 * 0.75L);
    EXPECT_TRUE(pdf.contains("/Dest [" + pageNumbers[1].toLatin1() + " 0 R /XYZ 0 " + QByteArray::number(y) + " 0]"));

    REQUIRE_TOOL("qpdf");
    const QString path = Save(pdf);
    ExpectQpdfClean(path);
    const ToolResult r = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), path});
    EXPECT_FALSE(r.Out.contains(QLatin1String("Capa"))) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QLatin1String("Parcela 2"))) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QString::fromUtf8("Recibo & ação"))) << r.Out.toStdString();
}

// With a page range, a go-to link names a report page: it leads to where
// that page sits among the exported ones, or nowhere when it is left out.
TEST_F(PdfPagesFixture, PageLinksFollowThePageRange)
{
    filter->SetCompressed(false);
    TlvxReport report;
    TThreePages prepared(&report);
    report.SetPreviewPages(&prepared);
    filter->SetReport(&report);
    filter->SetPageNumbers(QStringLiteral("2-3"));
    pages.resize(2);
    // "@3" leads to the second exported page; "@1" is outside the range.
    for (const char *url : {"@3", "@1"}) {
        auto memo = std::make_unique<TlvxMemoView>();
        memo->SetBounds(10, 10 + 30 * qreal(pages[0].size()), 200, 20);
        memo->SetURL(QLatin1String(url));
        pages[0].push_back(std::move(memo));
    }
    const QByteArray pdf = ExportPages();
    report.SetPreviewPages(nullptr);

    const QRegularExpression pageObject(QStringLiteral("(\\d+) 0 obj\\r\\n<<\\r\\n/Type /Page\\r\\n"));
    QStringList pageNumbers;
    for (auto it = pageObject.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        pageNumbers << it.next().captured(1);
    ASSERT_EQ(pageNumbers.size(), 2);
    // Report page 3 is the second exported page.
    EXPECT_TRUE(pdf.contains("/Dest [" + pageNumbers[1].toLatin1() + " 0 R /XYZ null ")) << "@3 is the second exported page";
    EXPECT_EQ(pdf.count("/Dest ["), 1);
    EXPECT_EQ(pdf.count(" 0 obj\r\nnull\r\nendobj\r\n"), 1) << "@1 is not exported: no link";
}

namespace {

// The XMP packet of a PDF written without compression.
QByteArray XmpOf(const QByteArray &Pdf)
{
    // From the packet's opening marker through its closing marker, whose 19 characters are
    // included.
    const qsizetype start = Pdf.indexOf("<?xpacket begin");
    const qsizetype end = Pdf.indexOf("<?xpacket end=\"w\"?>");
    return start < 0 || end < 0 ? QByteArray() : Pdf.mid(start, end + 19 - start);
}

} // namespace

// The glyphs a PDF/A-1 subset's /CIDSet lists against the glyphs its font
// program draws, read back through qpdf and fontTools: "ok" when every glyph
// with an outline is listed and nothing past the font is.
const char *const kCidSetCheck = R"(
import sys, json, base64, io
from fontTools.ttLib import TTFont
objs = json.load(open(sys.argv[1]))['qpdf'][1]
def data(ref):
    return base64.b64decode(objs['obj:' + ref]['stream']['data'])
found = 0
for o in objs.values():
    v = o.get('value')
    if not isinstance(v, dict) or v.get('/Type') != '/FontDescriptor' or '/CIDSet' not in v:
        continue
    found += 1
    bits = data(v['/CIDSet'])
    font = TTFont(io.BytesIO(data(v['/FontFile2'])))
    order = font.getGlyphOrder()
    drawn = {i for i, n in enumerate(order) if font['glyf'][n].numberOfContours != 0}
    listed = {i for i in range(len(bits) * 8) if bits[i // 8] & (0x80 >> (i % 8))}
    if drawn - listed or listed - set(range(len(order))):
        print('missing', sorted(drawn - listed), 'extra', sorted(listed - set(range(len(order)))))
        sys.exit(1)
print('ok' if found else 'none')
)";

TEST_F(PdfPagesFixture, PdfAMetadataProfileAndStructure)
{
    struct Case {
        TPDFStandard Standard;
        const char *Part;
    } cases[] = {{psPDFA_1b, "1"}, {psPDFA_2b, "2"}, {psPDFA_2a, "2"}};
    bool fontToolsMissing = false;
    for (const Case &c : cases) {
        out.Clear();
        filter->SetPDFStandard(c.Standard);
        // Values with ampersands and angle brackets test the escaping of the XMP.
        filter->SetTitle(QStringLiteral("Tom & Jerry"));
        filter->SetAuthor(QStringLiteral("Ana & Cia"));
        filter->SetCreator(QStringLiteral("Gerador <1>"));
        pages.clear();
        pages.resize(1);
        auto memo = std::make_unique<TlvxMemoView>();
        memo->SetBounds(10, 10, 200, 20);
        memo->SetText(QString::fromUtf8("PDF/A \u00C5\u00E7\u00E3o"));
        memo->SetURL(QStringLiteral("http://exemplo.com.br/"));
        pages[0].push_back(std::move(memo));
        const QByteArray pdf = ExportPages();

        const QByteArray xmp = XmpOf(pdf);
        ASSERT_FALSE(xmp.isEmpty());
        // Reads the whole packet so that any unescaped character is reported as an XML error.
        QXmlStreamReader reader(xmp);
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_TRUE(xmp.contains("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Tom &amp; Jerry</rdf:li>"));
        // The Info dictionary's Author, whatever the part.
        EXPECT_TRUE(xmp.contains("<dc:creator><rdf:Seq><rdf:li>Ana &amp; Cia</rdf:li>")) << c.Part;
        EXPECT_TRUE(xmp.contains("<xmp:CreatorTool>Gerador &lt;1&gt;</xmp:CreatorTool>"));
        EXPECT_TRUE(xmp.contains(QByteArray("<pdfaid:part>") + c.Part + "</pdfaid:part>"));
        // Level A needs a tagged structure the pages do not carry.
        EXPECT_TRUE(xmp.contains("<pdfaid:conformance>B</pdfaid:conformance>")) << c.Part;
        EXPECT_FALSE(pdf.contains("/StructTreeRoot"));
        EXPECT_FALSE(pdf.contains("/MarkInfo")) << "nothing is tagged";
        EXPECT_FALSE(xmp.contains('\r'));
        // The metadata stream's length is two bytes beyond the packet, and the stream has no
        // filter.
        EXPECT_TRUE(pdf.contains("<< /Type /Metadata /Subtype /XML \r\n/Length " + QByteArray::number(xmp.size() + 2) + ">>\r\n")) << "never deflated";
        // The output intent for PDF/A names GTS_PDFA1 in every part.
        EXPECT_TRUE(pdf.contains("/S /GTS_PDFA1\r\n"));
        // Annotation flag 4 is the print flag, which PDF/A requires of links.
        EXPECT_TRUE(pdf.contains("/F 4\r\n")) << "PDF/A links print";
        // Only PDF/A-1 subsets carry a CIDSet.
        EXPECT_EQ(pdf.contains("/CIDSet "), c.Standard == psPDFA_1b) << "PDF/A-1 subsets list their glyphs";

        if (!testtools::NeedTool("pdfinfo") || !testtools::NeedTool("qpdf"))
            continue;
        const QString path = Save(pdf);
        ExpectQpdfClean(path);
        const ToolResult info = RunTool(QStringLiteral("pdfinfo"), {path});
        EXPECT_TRUE(info.Out.contains(QRegularExpression(QStringLiteral("Author: +Ana & Cia\n"))))
            << info.Out.toStdString();
        const ToolResult meta = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
        EXPECT_TRUE(meta.Out.contains(QLatin1String("<pdfaid:conformance>B"))) << meta.Out.toStdString();
        // The CIDSet is checked only for part 1, the only part that writes it.
        if (c.Standard != psPDFA_1b)
            continue;
        const QString json = dir.filePath(QStringLiteral("pdfa.json"));
        // qpdf writes every object as JSON with the decoded stream data inline, which the script
        // reads back.
        const ToolResult dump = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"),
                                                                 QStringLiteral("--json-stream-data=inline"),
                                                                 QStringLiteral("--decode-level=generalized"), path, json});
        ASSERT_EQ(dump.Code, 0) << dump.Out.toStdString();
        // The system's interpreter, which the Debian package serves.
        if (RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import fontTools")}).Code != 0) {
            fontToolsMissing = true;
            continue;
        }
        const ToolResult cidSet =
            RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kCidSetCheck), json});
        EXPECT_EQ(cidSet.Out.trimmed(), QStringLiteral("ok")) << cidSet.Out.toStdString();
    }
    // Reported after the loop so the other checks of every case still ran.
    if (fontToolsMissing)
        SKIP_MISSING("python3-fonttools is not installed (tools/install-deps.sh installs it)");
}

TEST(PdfExport, SrgbProfileIsAWellFormedIccProfile)
{
    const QByteArray icc = SRGBProfile();
    ASSERT_GT(icc.size(), 128);
    // The profile's first four bytes give its size, big-endian.
    EXPECT_EQ(qFromBigEndian<quint32>(icc.constData()), quint32(icc.size()));
    // At 12 come the profile class, colour space and connection space; at 36 the signature every
    // ICC profile carries.
    EXPECT_EQ(icc.mid(12, 12), "mntrRGB XYZ ");
    EXPECT_EQ(icc.mid(36, 4), "acsp");
    // The tag count sits at 128, after the 128-byte header.
    const quint32 tags = qFromBigEndian<quint32>(icc.constData() + 128);
    EXPECT_EQ(tags, 9u);
    for (quint32 i = 0; i < tags; ++i) {
        // Each tag entry is 12 bytes from 132: signature, offset, size.
        const char *entry = icc.constData() + 132 + 12 * i;
        const quint32 offset = qFromBigEndian<quint32>(entry + 4), size = qFromBigEndian<quint32>(entry + 8);
        EXPECT_EQ(offset % 4, 0u);
        // Each tag's data must lie within the profile.
        EXPECT_LE(quint64(offset) + size, quint64(icc.size())) << QByteArray(entry, 4).toStdString();
    }
    // Qt's own profile reader takes it for sRGB.
    const QColorSpace space = QColorSpace::fromIccProfile(icc);
    ASSERT_TRUE(space.isValid());
    EXPECT_EQ(space.primaries(), QColorSpace::Primaries::SRgb);
    EXPECT_EQ(space.transferFunction(), QColorSpace::TransferFunction::SRgb);
}

TEST_F(PdfPagesFixture, AttachmentsOfAPdfA3Document)
{
    filter->SetPDFStandard(psPDFA_3b);
    TMemoryStream invoice;
    invoice.WriteBuffer(QByteArray("<invoice/>"));
    // The attachment's name, description, conformance level and data stream.
    filter->AddEmbeddedXML(QStringLiteral("fatura.xml"), QString::fromUtf8("Fatura nº 1"), clCOMFORT, &invoice);
    pages.resize(1);
    const QByteArray pdf = ExportPages();
    // The MIME type's slash is written #2f, the PDF name escape.
    EXPECT_TRUE(pdf.contains("/Subtype /text#2fxml\r\n"));
    EXPECT_TRUE(pdf.contains("<< /AFRelationship /Alternative\r\n"));
    // The XMP records the attachment's conformance level and file name.
    EXPECT_TRUE(XmpOf(pdf).contains("zf:ConformanceLevel=\"COMFORT\" zf:DocumentFileName=\"fatura.xml\""));

    REQUIRE_TOOL("qpdf");
    const QString path = Save(pdf);
    ExpectQpdfClean(path);
    const ToolResult r = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--list-attachments"), path});
    EXPECT_TRUE(r.Out.contains(QLatin1String("fatura.xml"))) << r.Out.toStdString();
    const QString saved = dir.filePath(QStringLiteral("fatura.xml"));
    RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-attachment=fatura.xml"), path});
    // Prints the attachment's content, which must be the data written.
    const ToolResult shown = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-attachment=fatura.xml"), path});
    EXPECT_EQ(shown.Out, QStringLiteral("<invoice/>"));
}

TEST_F(PdfPagesFixture, MetafileViewsRenderWhereThePreviewDrawsThem)
{
    filter->SetCompressed(false);
    filter->SetEmbeddedFonts(true);
    pages.resize(1);
    // A check box through its metafile.
    auto box = std::make_unique<TlvxCheckBoxView>();
    box->SetBounds(20, 20, 40, 40);
    // A checked box drawn with a cross through its metafile.
    box->SetCheckStyle(csCross);
    box->SetChecked(true);
    box->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    pages[0].push_back(std::move(box));
    // A metafile picture of a blue square with a red ellipse.
    TMetafile metafile;
    {
        TMetafileCanvas canvas(&metafile);
        canvas.Brush()->SetColor(clBlue);
        canvas.Pen()->SetColor(clBlue);
        canvas.Rectangle(0, 0, 100, 100);
        canvas.Brush()->SetColor(clRed);
        canvas.Pen()->SetColor(clRed);
        canvas.Ellipse(25, 25, 75, 75);
    }
    auto picture = std::make_unique<TlvxPictureView>();
    picture->SetBounds(200, 200, 100, 100);
    // The picture takes the metafile drawn above.
    picture->Picture()->SetGraphic(&metafile);
    ASSERT_TRUE(picture->IsEMFExportable());
    pages[0].push_back(std::move(picture));
    const QByteArray pdf = ExportPages();

    // The first stream is the page's content.
    const qsizetype start = pdf.indexOf("stream\r\n") + 8;
    const QByteArray content = pdf.mid(start, pdf.indexOf("endstream") - start);
    int q = 0, Q = 0;
    // Counts save and restore operators standing on lines of their own: every save must be
    // restored.
    for (const QByteArray &line : content.split('\n')) {
        q += line == "q\r";
        Q += line == "Q\r";
    }
    EXPECT_EQ(q, Q) << content.toStdString();
    // More than two saves, so the metafile drawings were nested in their own states.
    EXPECT_GT(q, 2);

    REQUIRE_TOOL("pdftoppm");
    const QString path = Save(pdf);
    ExpectQpdfClean(path);
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const ToolResult r = RunTool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), path, prefix});
    EXPECT_EQ(r.Code, 0);
    EXPECT_FALSE(r.Out.contains(QLatin1String("Error"), Qt::CaseInsensitive)) << r.Out.toStdString();
    QImage image(prefix + QStringLiteral("-1.png"));
    ASSERT_FALSE(image.isNull());
    // At 96 dpi one pixel of the report is one pixel of the picture; the
    // page margins move everything by 10 mm.
    const int margin = int(std::lround(page.LeftMargin() * 96 / 25.4));
    const int top = int(std::lround(page.TopMargin() * 96 / 25.4));
    // The picture spans 200 to 300 pixels; 250 is the ellipse's centre.
    const QColor centre = image.pixelColor(margin + 250, top + 250);
    // 205 lies in the square but outside the ellipse.
    const QColor corner = image.pixelColor(margin + 205, top + 205);
    // 320 lies past the view's right edge at 300.
    const QColor outside = image.pixelColor(margin + 320, top + 250);
    EXPECT_GT(centre.red(), 200) << "the ellipse";
    EXPECT_LT(centre.blue(), 60);
    EXPECT_GT(corner.blue(), 200) << "the square";
    EXPECT_GT(outside.red() + outside.green() + outside.blue(), 700) << "nothing beyond the view";
}

TEST_F(PdfPagesFixture, AnchorLinksGoToTheAnchorsPage)
{
    filter->SetCompressed(false);
    TlvxReport report;
    TThreePages prepared(&report);
    report.SetPreviewPages(&prepared);
    prepared.SetCurPage(1);
    // An anchor on report page 2, the current page.
    prepared.AddAnchor(QStringLiteral("Parcelas"));
    filter->SetReport(&report);
    pages.resize(3);
    auto byUrl = std::make_unique<TlvxMemoView>();
    byUrl->SetBounds(10, 10, 100, 20);
    // A URL anchor in lower case must still find the anchor.
    byUrl->SetURL(QStringLiteral("#parcelas"));
    pages[0].push_back(std::move(byUrl));
    auto byHyperlink = std::make_unique<TlvxMemoView>();
    byHyperlink->SetBounds(10, 40, 100, 20);
    byHyperlink->Hyperlink()->Kind = hkAnchor;
    byHyperlink->Hyperlink()->Value = QStringLiteral("Parcelas");
    pages[0].push_back(std::move(byHyperlink));
    auto missing = std::make_unique<TlvxMemoView>();
    missing->SetBounds(10, 70, 100, 20);
    // An anchor that does not exist.
    missing->SetURL(QStringLiteral("#nenhuma"));
    pages[0].push_back(std::move(missing));
    const QByteArray pdf = ExportPages();
    report.SetPreviewPages(nullptr);

    const QRegularExpression pageObject(QStringLiteral("(\\d+) 0 obj\\r\\n<<\\r\\n/Type /Page\\r\\n"));
    QStringList pageNumbers;
    for (auto it = pageObject.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        pageNumbers << it.next().captured(1);
    ASSERT_EQ(pageNumbers.size(), 3);
    // Both links lead to the second page.
    EXPECT_EQ(pdf.count("/Dest [" + pageNumbers[1].toLatin1() + " 0 R /XYZ null "), 2);
    EXPECT_EQ(pdf.count("/Subtype /Link"), 2) << "an unknown anchor makes no link";
}

TEST_F(PdfFixture, TaggedMemoTextComesThroughItsMetafile)
{
    REQUIRE_TOOL("pdftotext");
    filter->SetEmbeddedFonts(true);
    // The bold tag sends the memo through its metafile.
    TlvxMemoView *memo = AddMemo(QString::fromUtf8("<b>Recibo</b> n\u00BA 12 \u2014 A\u00E7\u00E3o"));
    memo->SetAllowHTMLTags(true);
    const QString path = Save(Export());
    ExpectQpdfClean(path);
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // The tag itself is not copied, only the text.
    EXPECT_EQ(text.Out.trimmed(), QString::fromUtf8("Recibo n\u00BA 12 \u2014 A\u00E7\u00E3o")) << text.Out.toStdString();
    const ToolResult render = RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), path,
                                                                  dir.filePath(QStringLiteral("tagged"))});
    EXPECT_FALSE(render.Out.contains(QLatin1String("Error"), Qt::CaseInsensitive)) << render.Out.toStdString();
}

namespace {

// Runs a reader and keeps its standard error apart: the warnings a reader
// gives about a file are part of what it thinks of it.
struct ReaderResult {
    // The exit code, standard output and standard error, kept apart.
    int Code = -1;
    QString Out, Err;
};

// Unlike RunTool, the channels are not merged, so a reader's warnings can be searched apart from
// its output.
ReaderResult RunReader(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST_F(PdfFixture, FontsThatAreNotEmbeddedAreSimpleWinAnsiFontsAnyReaderCanRead)
{
    // A report's texts in the default settings: a title, dates and amounts
    // (right-aligned, bold), a justified note, a character WinAnsi lacks,
    // and words no simple encoding can say (a fallback face, Arabic).
    ASSERT_FALSE(filter->EmbeddedFonts());
    const QString title = QString::fromUtf8("Relatório de Recebimentos — Março/2026");
    const QStringList cells = {QStringLiteral("Data"), QStringLiteral("02/01/2026"), QStringLiteral("Valor"),
                               QStringLiteral("1.244,57"), QStringLiteral("R$ 102,90")};
    const QString foreign = QString::fromUtf8("Łódź → Ø≤5");
    const QString fallback = QString::fromUtf8("Arm: \u0532\u0561\u0580\u0565\u0582 ok");
    const QString arabic = QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627");
    AddMemo(title, QStringLiteral("Arial"), 14, {fsBold});
    for (const QString &cell : cells)
        AddMemo(cell)->SetHAlign(haRight);
    TlvxMemoView *note = AddMemo(QString::fromUtf8("Observação: pagamento em atraso será cobrado com juros e multa "
                                                   "conforme contrato assinado pelas partes."));
    note->SetBounds(40, 400, 200, 80);
    note->SetHAlign(haBlock);
    AddMemo(foreign, QStringLiteral("Times New Roman"));
    AddMemo(fallback);
    AddMemo(arabic);
    const QString mixed = QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD 123 def");
    AddMemo(mixed);
    const QByteArray pdf = Export();
    // The same pages with every font embedded, to read side by side.
    out.Clear();
    filter->SetEmbeddedFonts(true);
    const QString embeddedPath = Save(Export(), QStringLiteral("embedded.pdf"));
    // And encrypted, where the options leave the fonts out of such a file.
    out.Clear();
    // The fonts stay out when the file is protected, despite the embedded option still set.
    filter->SetUserPassword("segredo");
    filter->SetEmbedFontsIfProtected(false);
    const QString protectedPath = Save(Export(), QStringLiteral("protected.pdf"));
    // Of the characters WinAnsi lacks only the standard Latin set's are
    // named, by their standard names, in the free codes: Ł is; ź, →, ≤ and
    // the Armenian letters go through the subsets.
    EXPECT_EQ(pdf.count("/Encoding /WinAnsiEncoding\r\n"), 3);
    EXPECT_EQ(pdf.count("/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences ["), 1);
    // Ł takes the free code 1 by its standard name.
    EXPECT_TRUE(pdf.contains("/Differences [ 1 /Lslash ] >>"));
    const QString path = Save(pdf);
    ExpectQpdfClean(path);

    REQUIRE_TOOL("pdffonts");
    // Every font not embedded is a simple TrueType font on WinAnsi (which
    // the reader calls Custom where /Differences change it); what does not
    // fit goes through subsets that are embedded.
    const ReaderResult fonts = RunReader(QStringLiteral("pdffonts"), {path});
    // The two header lines of pdffonts are skipped.
    const QStringList rows = fonts.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty()) << fonts.Out.toStdString();
    int simple = 0;
    for (const QString &row : rows) {
        const QStringList f = row.simplified().split(QLatin1Char(' '));
        ASSERT_GE(f.size(), 7) << row.toStdString();
        // Counted from the end, the fifth cell is "emb".
        const bool embedded = f[f.size() - 5] == QLatin1String("yes");
        if (!embedded) {
            EXPECT_TRUE(row.contains(QLatin1String(" TrueType "))) << row.toStdString();
            const bool times = row.startsWith(QLatin1String("Times"));
            // The serif face, whose differences change its encoding, shows as Custom; the others
            // as WinAnsi.
            EXPECT_TRUE(row.contains(QLatin1String(times ? " Custom " : " WinAnsi "))) << row.toStdString();
            ++simple;
        } else {
            EXPECT_TRUE(row.contains(QLatin1String("Identity-H"))) << row.toStdString();
        }
    }
    // The two faces, the bold style and the fallback face are simple fonts; the rest go through
    // embedded subsets.
    EXPECT_EQ(simple, 4) << "Arial, Arial bold, Times, the fallback face\n" << fonts.Out.toStdString();

    REQUIRE_TOOL("pdftotext");
    const ReaderResult text = RunReader(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_EQ(text.Code, 0);
    // No reader complaint about identity encoding: the fonts left out are not composite fonts.
    EXPECT_FALSE(text.Err.contains(QLatin1String("identity encoding"), Qt::CaseInsensitive)) << text.Err.toStdString();
    for (const QString &expected : QStringList{title, foreign, fallback, arabic} + cells)
        EXPECT_TRUE(text.Out.contains(expected)) << expected.toStdString() << "\n" << text.Out.toStdString();
    EXPECT_TRUE(text.Out.simplified().contains(QString::fromUtf8("Observação: pagamento em atraso")))
        << text.Out.toStdString();
    // Laid out as the embedded file is: the same widths put every word,
    // right-aligned amounts and justified lines included, at the same place.
    const QStringList layout = {QStringLiteral("-layout"), QStringLiteral("-")};
    const QString laidOut = RunReader(QStringLiteral("pdftotext"), QStringList{path} + layout).Out;
    // Same widths as the embedded file give the same layout, word for word.
    EXPECT_EQ(laidOut.toStdString(),
              RunReader(QStringLiteral("pdftotext"), QStringList{embeddedPath} + layout).Out.toStdString());
    const ReaderResult opened = RunReader(QStringLiteral("pdftotext"),
                                          QStringList{QStringLiteral("-upw"), QStringLiteral("segredo"), protectedPath}
                                              + layout);
    // The protected file, opened with its password, lays out the same, with no warning on standard
    // error.
    EXPECT_EQ(opened.Out.toStdString(), laidOut.toStdString());
    EXPECT_TRUE(opened.Err.isEmpty()) << opened.Err.toStdString();

    REQUIRE_TOOL("gs");
    // Ghostscript puts faces of its own in place of fonts that are not
    // embedded: what it reads is what a reader without the fonts shows.
    const QString txt = dir.filePath(QStringLiteral("gs.txt"));
    // Ghostscript writes the text as its own substitute faces draw it.
    const ReaderResult gs = RunReader(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                                             QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                                             QStringLiteral("-sDEVICE=txtwrite"),
                                                             QStringLiteral("-sOutputFile=") + txt, path});
    EXPECT_EQ(gs.Code, 0) << gs.Err.toStdString();
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString drawn = QString::fromUtf8(f.readAll());
    // Ghostscript must find the title, the cells and the Polish word.
    for (const QString &expected : QStringList{title, QString::fromUtf8("Łódź")} + cells)
        EXPECT_TRUE(drawn.contains(expected)) << expected.toStdString() << "\n" << drawn.toStdString();

    REQUIRE_TOOL("mutool");
    const ReaderResult mu = RunReader(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"),
                                                                 QStringLiteral("txt"), QStringLiteral("-o"),
                                                                 dir.filePath(QStringLiteral("mu.txt")), path});
    EXPECT_EQ(mu.Code, 0) << mu.Err.toStdString();
    // mutool also reads it without an identity encoding complaint.
    EXPECT_FALSE(mu.Err.contains(QLatin1String("identity encoding"), Qt::CaseInsensitive)) << mu.Err.toStdString();
}

namespace {

// The first page as a grey picture at 96 dpi (one pixel of the picture per
// pixel of the report), without anti-aliasing: a pixel is ink or paper.
QImage RenderGrey(const QString &Renderer, const QString &Pdf, const QString &Base)
{
    // Renders page 1 in grey at 96 dpi without anti-aliasing, using the named renderer's options;
    // pdftoppm names its output from Base.
    const QString png = Base + QStringLiteral(".png");
    QStringList args;
    if (Renderer == QLatin1String("gs"))
        args = {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                QStringLiteral("-sDEVICE=pnggray"), QStringLiteral("-r96"), QStringLiteral("-dTextAlphaBits=1"),
                QStringLiteral("-dGraphicsAlphaBits=1"), QStringLiteral("-sOutputFile=") + png, Pdf};
    else if (Renderer == QLatin1String("mutool"))
        args = {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("96"),
                QStringLiteral("-A"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("gray"),
                QStringLiteral("-o"), png, Pdf, QStringLiteral("1")};
    else
        args = {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-gray"), QStringLiteral("-aa"),
                QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), Pdf, Base};
    const ReaderResult r = RunReader(Renderer, args);
    EXPECT_EQ(r.Code, 0) << Renderer.toStdString() << ": " << r.Err.toStdString();
    // Converted to 8-bit grey, so every renderer's picture is read the same way.
    return QImage(png).convertToFormat(QImage::Format_Grayscale8);
}

bool IsInk(const QImage &Image, int X, int Y)
{
    // Ink is a pixel darker than mid-grey; points past the picture are paper.
    return X < Image.width() && Y < Image.height() && qGray(Image.pixel(X, Y)) < 128;
}

// Runs [first, last] of the indices where Has is true.
std::vector<std::pair<int, int>> InkRuns(int Count, const std::function<bool(int)> &Has)
{
    // Collects runs of consecutive indices where Has holds: true at 2, 3 and 5 gives [2, 3] and
    // [5, 5].
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < Count; ++i) {
        if (!Has(i))
            continue;
        // Extends the last run if it ended at the previous index.
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    return runs;
}

} // namespace

TEST_F(PdfFixture, FontsThatAreNotEmbeddedDrawWhatTheEmbeddedFontsDraw)
{
    // Readers put faces of their own in place of fonts that are not
    // embedded, and find glyphs there by their names: what such a face
    // lacks, or a name it does not know, is left blank. The default file
    // must draw every character the embedded one draws.
    REQUIRE_TOOL("pdffonts");
    const QString armenian = QString::fromUtf8("Հայաստան Երևան");
    const QString shekel = QString::fromUtf8("Total: ₪ 120,00");
    const QString polish = QString::fromUtf8("Łódź −5 ﬁm");
    const QString brazilian = QString::fromUtf8("Conceição, Ação e Você — R$ 1.234,56");
    const QStringList texts = {armenian, shekel, polish, brazilian};
    const QStringList faces = {QStringLiteral("Arial"), QStringLiteral("Arial"), QStringLiteral("Courier New"),
                               QStringLiteral("Times New Roman")};
    // The memos sit 50 pixels apart so each forms its own band of inked rows.
    for (int i = 0; i < texts.size(); ++i)
        AddMemo(texts[i], faces[i], 16)->SetBounds(40, 40 + 50 * i, 600, 40); // lines well apart
    const QByteArray pdf = Export();
    const QString path = Save(pdf);
    out.Clear();
    filter->SetEmbeddedFonts(true);
    const QString embedded = Save(Export(), QStringLiteral("embedded.pdf"));
    ExpectQpdfClean(path);

    // Ł, the minus and the ligature are of the standard Latin set: named so,
    // they stay in the simple font; ź and the rest go through subsets.
    EXPECT_FALSE(pdf.contains("/uni"));
    EXPECT_EQ(pdf.count("/Differences ["), 1);
    // Ł, the minus sign and the fi ligature take codes 1, 2 and 3.
    EXPECT_TRUE(pdf.contains("/Differences [ 1 /Lslash /minus /fi ] >>"));
    // Brazilian text stays in the simple WinAnsi font: Times has no subset.
    const ReaderResult fonts = RunReader(QStringLiteral("pdffonts"), {path});
    const QStringList rows = fonts.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    int times = 0;
    for (const QString &row : rows) {
        if (row.contains(QLatin1String("LiberationSerif")) || row.startsWith(QLatin1String("Times"))) {
            ++times;
            EXPECT_TRUE(row.startsWith(QLatin1String("Times")) && row.contains(QLatin1String(" TrueType "))
                        && row.contains(QLatin1String(" WinAnsi ")))
                << row.toStdString();
        }
    }
    // The serif face appears once, as a simple WinAnsi font.
    EXPECT_EQ(times, 1) << fonts.Out.toStdString();

    // Each memo is a line of ink; each stretch of inked columns in the
    // embedded file's line (a glyph, or glyphs that touch) has ink in the
    // default file's line too.
    for (const char *renderer : {"gs", "mutool", "pdftoppm"}) {
        SCOPED_TRACE(renderer);
        REQUIRE_TOOL(renderer);
        const QString name = QLatin1String(renderer);
        const QImage want = RenderGrey(name, embedded, dir.filePath(name + QStringLiteral("-embedded")));
        const QImage got = RenderGrey(name, path, dir.filePath(name + QStringLiteral("-default")));
        ASSERT_FALSE(want.isNull());
        ASSERT_FALSE(got.isNull());
        // The inked rows of the embedded file's picture, one band per memo.
        const auto lines = InkRuns(want.height(), [&](int y) {
            for (int x = 0; x < want.width(); ++x)
                if (IsInk(want, x, y))
                    return true;
            return false;
        });
        // Four bands, one per memo.
        ASSERT_EQ(lines.size(), size_t(texts.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            // Named, not unpacked: clang 14 cannot capture a structured
            // binding in the lambda below.
            const int top = lines[i].first, bottom = lines[i].second;
            const auto inkedColumn = [&](const QImage &Image, int x) {
                for (int y = top; y <= bottom; ++y)
                    if (IsInk(Image, x, y))
                        return true;
                return false;
            };
            QStringList blank;
            // Each stretch of inked columns in the embedded file must have ink in the default
            // file, allowing one pixel either side.
            for (const auto &[left, right] : InkRuns(want.width(), [&](int x) { return inkedColumn(want, x); })) {
                bool drawn = false;
                for (int x = std::max(0, left - 1); x <= right + 1 && !drawn; ++x)
                    drawn = inkedColumn(got, x);
                if (!drawn)
                    blank << QStringLiteral("%1-%2").arg(left).arg(right);
            }
            EXPECT_TRUE(blank.isEmpty()) << texts[int(i)].toStdString() << ": nothing drawn at x "
                                         << blank.join(QStringLiteral(", ")).toStdString();
        }
    }
}

TEST_F(PdfFixture, ViewsOfAbsurdSizeDrawWhatAPageHolds)
{
    // Read from a file: a cross-hatched shape and an underlined memo 1e95
    // high, a font 2e9 pixels high. Their line counts and text widths
    // overflowed int; the hatch and the rules now end at the page limit.
    filter->SetCompressed(false);
    auto hatch = std::make_unique<TlvxShapeView>();
    // A height of 1e95 pixels.
    hatch->SetBounds(10, 10, 50, 1e95L);
    hatch->SetBrushStyle(bsCross);
    views.push_back(std::move(hatch));
    TlvxMemoView *ruled = AddMemo(QStringLiteral("u"));
    ruled->SetHeight(1e95L);
    ruled->SetUnderlinesTextMode(ulmUnderlinesAll);
    // A font height of two billion pixels.
    AddMemo(QStringLiteral("Parcela 1"), QStringLiteral("DejaVu Sans"))->Font()->SetHeight(-2000000000);
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded);
        filter->SetEmbeddedFonts(embedded);
        out.Clear();
        const QByteArray pdf = Export();
        // The file stays under 4 MiB (4 << 20 bytes).
        EXPECT_LT(pdf.size(), 4 << 20);
        // More than 100 line segments, so the hatch and rules are still drawn up to the page's
        // limit.
        EXPECT_GT(pdf.count(" l\r\n"), 100) << "the rules and hatch lines on the page are drawn";
        ExpectQpdfClean(Save(pdf));
    }
}
