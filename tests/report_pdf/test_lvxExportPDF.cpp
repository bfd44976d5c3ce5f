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

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kReceipt = QString::fromUtf8("Recibo n\u00BA 12 \u2014 A\u00E7\u00E3o: R$ 1.234,56");

bool HasTool(const char *Name)
{
    return !QStandardPaths::findExecutable(QLatin1String(Name)).isEmpty();
}

// Runs a validator; its exit code and its standard output and error.
struct ToolResult {
    int Code = -1;
    QString Out;
};

ToolResult RunTool(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

#define REQUIRE_TOOL(name)                                                                                            \
    if (!HasTool(name))                                                                                               \
    GTEST_SKIP() << name " is not installed (tools/install-deps.sh installs it)"

// One A4 page exported through the filter protocol into memory.
class PdfFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxPDFExport>());
        filter->SetStream(&out);
        page.SetPaperWidth(210);
        page.SetPaperHeight(297);
    }

    TlvxMemoView *AddMemo(const QString &Text, const QString &FontName = QStringLiteral("Arial"), int Size = 10,
                          TFontStyles Style = {})
    {
        auto memo = std::make_unique<TlvxMemoView>();
        memo->SetBounds(40, 40 + 30 * static_cast<long double>(views.size()), 500, 24);
        memo->Font()->SetName(FontName);
        memo->Font()->SetSize(Size);
        memo->Font()->SetStyle(Style);
        memo->Font()->SetColor(clBlack);
        memo->SetText(Text);
        views.push_back(std::move(memo));
        return static_cast<TlvxMemoView *>(views.back().get());
    }

    QByteArray Export()
    {
        EXPECT_TRUE(filter->Start());
        filter->StartPage(&page, 0);
        for (const auto &view : views)
            filter->ExportObject(view.get());
        filter->FinishPage(&page, 0);
        filter->Finish();
        return out.Bytes();
    }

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
        const ToolResult r = RunTool(QStringLiteral("qpdf"), Extra + QStringList{QStringLiteral("--check"), Path});
        EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
        EXPECT_FALSE(r.Out.contains(QLatin1String("WARNING"), Qt::CaseInsensitive)) << r.Out.toStdString();
        EXPECT_TRUE(r.Out.contains(QLatin1String("No syntax or stream encoding errors"))) << r.Out.toStdString();
    }

    std::unique_ptr<TlvxPDFExport> filter;
    TMemoryStream out;
    TlvxReportPage page;
    std::vector<std::unique_ptr<TlvxView>> views;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PdfFixture, OneLineViewFileHasFiveObjectsAndAConsistentTable)
{
    auto line = std::make_unique<TlvxLineView>();
    line->SetBounds(10, 20, 200, 0);
    views.push_back(std::move(line));
    const QByteArray pdf = Export();

    EXPECT_TRUE(pdf.startsWith("%PDF-1.7\r\n\x25\xE2\xE3\xCF\xD3\r\n"));
    const QRegularExpression header(QStringLiteral("(?:^|\\n)(\\d+) 0 obj"));
    QStringList numbers;
    for (auto it = header.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        numbers << it.next().captured(1);
    EXPECT_EQ(numbers, (QStringList{"2", "3", "1", "4", "5"})); // in writing order
    EXPECT_TRUE(pdf.contains("/Type /Pages"));
    EXPECT_TRUE(pdf.contains("xref\r\n0 6\r\n0000000000 65535 f\r\n"));
    EXPECT_TRUE(pdf.contains("/Size 6\r\n/Root 5 0 R\r\n/Info 4 0 R\r\n"));
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 " + PdfF2(page.Width() * 0.75L) + ' ' + PdfF2(page.Height() * 0.75L)
                             + " ]"));

    // Each table entry points at its object's header line.
    const qsizetype table = pdf.indexOf("xref\r\n") + 6 + 5 + 20;
    for (int n = 1; n <= 5; ++n) {
        const qint64 offset = pdf.mid(table + (n - 1) * 20, 10).toLongLong();
        EXPECT_TRUE(pdf.mid(offset).startsWith(QByteArray::number(n) + " 0 obj")) << n;
    }
    // Dates carry the real offset from UT.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/CreationDate \\(D:\\d{14}[+-]\\d\\d'\\d\\d'\\)"))
                    .match(QString::fromLatin1(pdf))
                    .hasMatch());
    const QRegularExpression id(QStringLiteral("/ID \\[<([0-9a-f]{32})><([0-9a-f]{32})>\\]"));
    const auto m = id.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), m.captured(2));

    REQUIRE_TOOL("qpdf");
    ExpectQpdfClean(Save(pdf));
}

TEST_F(PdfFixture, StartWithoutFileOrStreamWritesNothing)
{
    filter->SetStream(nullptr);
    EXPECT_FALSE(filter->Start());
    EXPECT_EQ(out.Size(), 0);
}

TEST_F(PdfFixture, FileThroughTheTransport)
{
    filter->SetStream(nullptr);
    filter->SetShowDialog(false);
    filter->SetFileName(dir.filePath(QStringLiteral("arquivo.pdf")));
    AddMemo(QStringLiteral("Teste"));
    Export();
    QFile f(dir.filePath(QStringLiteral("arquivo.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("%%EOF\r\n"));
}

TEST_F(PdfFixture, OneFontPerNameAndStyle)
{
    filter->SetCompressed(false);
    AddMemo(QStringLiteral("dez"), QStringLiteral("Arial"), 10);
    AddMemo(QStringLiteral("doze"), QStringLiteral("Arial"), 12);
    AddMemo(QStringLiteral("negrito"), QStringLiteral("Arial"), 10, {fsBold});
    const QByteArray pdf = Export();
    EXPECT_TRUE(pdf.contains("/F0 9.90 Tf"));
    EXPECT_TRUE(pdf.contains("/F0 11.90 Tf"));
    EXPECT_TRUE(pdf.contains("/F1 9.90 Tf"));
    EXPECT_EQ(pdf.count("/Subtype /Type0"), 2);
    EXPECT_TRUE(pdf.contains("/BaseFont /Arial,Bold"));

    REQUIRE_TOOL("pdffonts");
    const QString path = Save(pdf);
    const ToolResult r = RunTool(QStringLiteral("pdffonts"), {path});
    ASSERT_EQ(r.Code, 0) << r.Out.toStdString();
    EXPECT_EQ(r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2 + 2) << r.Out.toStdString();
    ExpectQpdfClean(path);
}

TEST_F(PdfFixture, PortugueseTextComesBackExactlyFromEmbeddedSubsets)
{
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
    ASSERT_EQ(rows.size(), 3) << fonts.Out.toStdString();
    const QStringList cells = rows[2].simplified().split(QLatin1Char(' '));
    EXPECT_TRUE(rows[2].contains(QLatin1String("CID TrueType"))) << rows[2].toStdString();
    EXPECT_TRUE(rows[2].contains(QLatin1String("Identity-H"))) << rows[2].toStdString();
    // emb, sub, uni, object, generation.
    ASSERT_GE(cells.size(), 5);
    EXPECT_EQ(cells[cells.size() - 5], QLatin1String("yes"));
    EXPECT_EQ(cells[cells.size() - 3], QLatin1String("yes"));
    ExpectQpdfClean(path);
}

TEST(PdfFont, SubsetIsAValidFontWithTheUsedGlyphs)
{
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    TlvxPDFFont pdfFont(font);
    TRemapedString rs;
    pdfFont.SoftRemapString(kReceipt, false, rs, false, false);
    ASSERT_FALSE(rs.Data.empty());
    pdfFont.PackTTFFont();
    const QByteArray data = pdfFont.FontData();
    ASSERT_GT(data.size(), 12);
    ASSERT_LT(data.size(), pdfFont.Face().FileData().size());

    const auto be32 = [&](qsizetype at) {
        return quint32(quint8(data[at])) << 24 | quint32(quint8(data[at + 1])) << 16
               | quint32(quint8(data[at + 2])) << 8 | quint32(quint8(data[at + 3]));
    };
    quint32 sum = 0;
    for (qsizetype i = 0; i + 3 < data.size(); i += 4)
        sum += be32(i);
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    const int tables = (quint8(data[4]) << 8) | quint8(data[5]);
    quint32 previous = 0;
    for (int t = 0; t < tables; ++t) {
        const quint32 tag = be32(12 + 16 * t);
        EXPECT_GT(tag, previous);
        previous = tag;
        EXPECT_EQ(be32(12 + 16 * t + 8) % 4, 0u);
        if (tag == 0x706F7374) { // post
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
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (python.isEmpty() && RunTool(candidate, {QStringLiteral("-c"), QStringLiteral("import fontTools")}).Code == 0)
            python = candidate;
    if (python.isEmpty())
        GTEST_SKIP() << "python3-fonttools is not installed (tools/install-deps.sh installs it)";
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
    for (const auto &c : cases) {
        TFont font;
        font.SetName(QLatin1String(c.font));
        TlvxPDFFont pdfFont(font);
        const QString text = QString::fromUtf8(c.text);
        TRemapedString rs;
        pdfFont.SoftRemapString(text, false, rs, false, false);
        QString copied;
        for (const quint16 g : rs.Data)
            for (size_t i = 0; i < pdfFont.UsedAlphabet.size(); ++i)
                if (pdfFont.UsedAlphabet[i] == g)
                    copied += pdfFont.UsedAlphabetUnicode[i];
        EXPECT_EQ(copied, text) << c.text;
        if (text.contains(QChar(0x200D))) {
            EXPECT_EQ(rs.Data.size(), 2u) << "the joiner draws no glyph";
        }
    }
}

TEST(PdfFont, NamesWidthsAndGlyphTexts)
{
    TFont font;
    // A name no face has is written as the family that stands in for it.
    font.SetName(QStringLiteral("My Font(1)"));
    const TlvxPDFFont missing(font);
    EXPECT_TRUE(missing.Substituted());
    EXPECT_EQ(missing.GetFontName(), missing.Face().FamilyName().toUtf8().replace(' ', "#20"));
    font.SetName(QStringLiteral("Arial"));
    font.SetStyle({fsBold, fsItalic});
    EXPECT_EQ(TlvxPDFFont(font).GetFontName(), "Arial,BoldItalic");

    TPDFObjectsHelper helper;
    TFont black;
    black.SetName(QStringLiteral("Arial Black"));
    black.SetStyle({fsBold});
    TFont plain;
    plain.SetName(QStringLiteral("Arial Black"));
    EXPECT_EQ(helper.GetObjFontNumber(black), helper.GetObjFontNumber(plain));
    EXPECT_FALSE(helper.Font(0)->GetFontName().contains(",Bold")) << "its bold is simulated";
    helper.Font(0)->FUseStyle = {fsBold};
    helper.Font(0)->FSize = 35;
    helper.Font(0)->FColor = clBlack;
    EXPECT_EQ(SimulatedBoldText(*helper.Font(0)), "2 Tr 1.00 w 0 0 0 RG");

}

TEST(PdfFont, OnlyTrueTypeOutlinesAreEmbedded)
{
    // Families that may exist only as CFF outlines on this machine.
    for (const char *name : {"Z003", "Nimbus Sans", "URW Gothic", "Arial"}) {
        TFont font;
        font.SetName(QLatin1String(name));
        EXPECT_TRUE(TlvxPDFFont(font).Face().IsTrueTypeOutline()) << name;
    }
}

TEST(PdfFont, JustifiedSpacesAlternateTheirCarry)
{
    const QByteArray hex = GlyphsToHexJustified(QStringLiteral("a b c d"), {0x41, 3, 0x42, 3, 0x43, 3, 0x44}, 12.5L);
    EXPECT_EQ(hex, "00410003>12<00420003>13<00430003>12<0044");
}

TEST(PdfExport, NumberColourAndDashTexts)
{
    EXPECT_EQ(lvxFloatToStrFixed(595.275L, 2, QLatin1Char('.')), QStringLiteral("595.28"));
    EXPECT_EQ(PdfF2(595.275L), "595.28");
    EXPECT_EQ(PdfF2(0.125L), "0.13");
    EXPECT_EQ(PdfF2(-1.005L), "-1.01");
    TlvxPDFExport filter;
    EXPECT_EQ(filter.ColorText(0x808080), "0.50 0.50 0.50");
    EXPECT_EQ(filter.ColorText(clBlack), "0 0 0");
    EXPECT_EQ(filter.ColorText(clWhite), "1 1 1");
    EXPECT_EQ(PdfColor3(0x808080), "0.502 0.502 0.502");
    EXPECT_EQ(TlvxPDFExport::FrameLineColorText(0x198019), "0.09 0.50 0.09");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDot, 1), "[2.00 6.00 ] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDash, 1), "[6.00 ] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDash, 0.005L), "[] 0 d");
    EXPECT_EQ(TlvxPDFExport::DashPattern(fsDouble, 2), "[] 0 d");
}

TEST(PdfExport, OptionCouplingsAndParsers)
{
    TlvxPDFExport f;
    f.SetPDFStandard(psPDFA_1b);
    EXPECT_TRUE(f.EmbeddedFonts());
    EXPECT_EQ(f.PDFVersion(), pv14);
    f.SetPDFVersion(pv16);
    f.SetTransparency(true);
    f.SetEmbeddedFonts(false);
    EXPECT_EQ(f.PDFVersion(), pv14);
    EXPECT_FALSE(f.Transparency());
    EXPECT_TRUE(f.EmbeddedFonts());
    f.SetPdfA(true);
    EXPECT_EQ(f.PDFStandard(), psPDFA_2a);
    EXPECT_EQ(f.PDFVersion(), pv17);
    f.SetPdfA(false);
    f.SetPDFVersion(pv15);
    EXPECT_EQ(f.PDFVersion(), pv15);

    EXPECT_EQ(f.EncBits(), -4);
    f.SetProtectionFlags({ePrint});
    EXPECT_EQ(f.EncBits(), -60);
    f.SetProtectionFlags({});
    EXPECT_EQ(f.EncBits(), -64);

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
    EXPECT_EQ(TlvxPDFExport::PadPassword(QByteArray(40, 'x')), QByteArray(32, 'x'));
    EXPECT_EQ(TlvxPDFExport::PadPassword("").toHex(), "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
    EXPECT_EQ(TlvxPDFExport::EscapeString(QByteArray("a(b)\\\n\r", 7)), "a\\(b\\)\\\\\\n\\r");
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
        out.Clear();
        views.clear();
        filter->SetUserPassword("segredo");
        filter->SetOwnerPassword(QByteArray());
        filter->SetProtectionFlags(c.flags);
        filter->SetEmbeddedFonts(true);
        filter->SetTitle(QStringLiteral("Recibo (cópia)"));
        AddMemo(kReceipt);
        const QByteArray pdf = Export();
        EXPECT_EQ(filter->OwnerPassword(), "segredo");
        EXPECT_TRUE(pdf.contains("/P " + QByteArray(c.p) + "\r\n"));
        EXPECT_FALSE(pdf.contains("(D:")) << "dates are encrypted strings";
        const QString path = Save(pdf, QStringLiteral("enc%1.pdf").arg(n++));
        if (!HasTool("qpdf") || !HasTool("pdftotext"))
            GTEST_SKIP() << "qpdf and pdftotext are not installed (tools/install-deps.sh installs them)";
        ExpectQpdfClean(path, {QStringLiteral("--password=segredo")});
        const ToolResult enc = RunTool(QStringLiteral("qpdf"),
                                       {QStringLiteral("--password=segredo"), QStringLiteral("--show-encryption"), path});
        EXPECT_TRUE(enc.Out.contains(QLatin1String("R = 3"))) << enc.Out.toStdString();
        EXPECT_TRUE(enc.Out.contains(QLatin1String("P = ") + QLatin1String(c.p))) << enc.Out.toStdString();
        EXPECT_TRUE(pdf.contains("/Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n"));
        const ToolResult wrong = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--password=errada"),
                                                                   QStringLiteral("--check"), path});
        EXPECT_NE(wrong.Code, 0);
        const ToolResult text = RunTool(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-upw"), QStringLiteral("segredo"), path, QStringLiteral("-")});
        EXPECT_EQ(text.Out.trimmed(), kReceipt);
    }
}

TEST_F(PdfFixture, PdfAStandardTurnsProtectionOff)
{
    filter->SetPDFStandard(psPDFA_1b);
    filter->SetUserPassword("segredo");
    AddMemo(QStringLiteral("x"));
    const QByteArray pdf = Export();
    EXPECT_FALSE(pdf.contains("/Encrypt"));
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
    hidden->SetVisibility({vsPreview});
    hidden->Frame()->SetColor(0x123456);
    views.push_back(std::move(hidden));

    const QByteArray pdf = Export();
    EXPECT_EQ(pdf.count(" RG\r\n0.424 w\r\n"), 256) << "black to white in 256 stripes";
    EXPECT_TRUE(pdf.contains("1.50 w 2 J "));
    EXPECT_TRUE(pdf.contains("[2.00 6.00 ] 0 d"));
    EXPECT_TRUE(pdf.contains("1 j\r\n0 0 0 rg\r\nb\r\n"));
    EXPECT_TRUE(pdf.contains("1 0 0 rg")) << "red brush";
    EXPECT_TRUE(pdf.contains("0.563 w")) << "hatch lines";
    EXPECT_EQ(pdf.count(" l S\r\n"), 2 + 1) << "a double frame line is two strokes, the check box one";
    EXPECT_FALSE(pdf.contains("0.34 0.20 0.07")) << "a view not for export is skipped";

    REQUIRE_TOOL("qpdf");
    ExpectQpdfClean(Save(pdf));
}

TEST_F(PdfFixture, MemoAlignmentSpacingAndJustification)
{
    filter->SetCompressed(false);
    TlvxMemoView *centred = AddMemo(QStringLiteral("abc"));
    centred->SetHAlign(haCenter);
    centred->SetCharSpacing(2);
    TlvxMemoView *justified = AddMemo(QStringLiteral("uma linha longa que vai quebrar em varias linhas aqui"));
    justified->SetBounds(40, 200, 120, 120);
    justified->SetHAlign(haBlock);
    TlvxMemoView *empty = AddMemo(QString());
    empty->SetBounds(40, 400, 100, 20);
    const QByteArray pdf = Export();
    EXPECT_TRUE(pdf.contains("1.50 Tc\r\n")) << "the memo's spacing";
    EXPECT_TRUE(pdf.contains("0.75 Tc\r\n")) << "the centred line's correction";
    EXPECT_TRUE(pdf.contains("] TJ")) << "wrapped justified lines";
    EXPECT_TRUE(pdf.contains("> Tj")) << "the last line of the paragraph";
    EXPECT_EQ(pdf.count("BT\r\n"), pdf.count("ET\r\n"));

    REQUIRE_TOOL("pdftotext");
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {Save(pdf), QStringLiteral("-")});
    EXPECT_TRUE(text.Out.simplified().contains(QLatin1String("uma linha longa que"))) << text.Out.toStdString();
}

TEST(PdfDialog, StandardRulesAndQualityRefusal)
{
    TlvxPDFExport filter;
    filter.SetShowDialog(false);
    TlvxPDFExportDialog dialog;
    dialog.ReadFilterOptions(&filter);
    EXPECT_EQ(dialog.QualityEdit->text(), QStringLiteral("95"));
    EXPECT_EQ(dialog.PDFStandardComboBox->count(), 7);
    EXPECT_EQ(dialog.PDFVersionComboBox->currentText(), QStringLiteral("1.7"));

    dialog.PDFStandardComboBox->setCurrentText(QStringLiteral("PDF/A-1a"));
    EXPECT_EQ(dialog.PDFVersionComboBox->currentText(), QStringLiteral("1.4"));
    EXPECT_FALSE(dialog.PDFVersionComboBox->isEnabled());
    EXPECT_TRUE(dialog.SecGB->isHidden());
    EXPECT_TRUE(dialog.EmbeddedCB->isChecked());
    EXPECT_FALSE(dialog.TransparentCB->isEnabled());
    dialog.PDFStandardComboBox->setCurrentText(QStringLiteral("None"));
    EXPECT_TRUE(dialog.PDFVersionComboBox->isEnabled());
    EXPECT_FALSE(dialog.SecGB->isHidden());

    dialog.TitleE->setText(QStringLiteral("Novo"));
    dialog.QualityEdit->setText(QStringLiteral("9x"));
    EXPECT_THROW(dialog.WriteFilterOptions(&filter), Exception);
    EXPECT_EQ(filter.Title(), QString()) << "nothing is stored from a refused form";

    dialog.QualityEdit->setText(QStringLiteral("80"));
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

TEST_F(PdfFixture, RotatedMemosAndNegativeGapsReplayTheirRecordedText)
{
    filter->SetCompressed(false);
    TlvxMemoView *turned = AddMemo(QStringLiteral("girado"));
    turned->SetBounds(300, 300, 30, 200);
    turned->SetRotation(90);
    TlvxMemoView *gap = AddMemo(QStringLiteral("margem"));
    gap->SetGapX(-1);
    const QByteArray pdf = Export();
    EXPECT_EQ(pdf.count(" cm\r\nBT\r\n"), 1) << "only the turned memo is rotated";
    EXPECT_EQ(pdf.count("BT\r\n"), 2);
    REQUIRE_TOOL("pdftotext");
    const ToolResult text = RunTool(QStringLiteral("pdftotext"), {Save(pdf), QStringLiteral("-")});
    EXPECT_TRUE(text.Out.contains(QLatin1String("margem"))) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains(QLatin1String("girado"))) << text.Out.toStdString();
}

TEST_F(PdfFixture, MirroredMarginsSwapOnOddPagesOnly)
{
    filter->SetCompressed(false);
    filter->SetBackground(true);
    page.SetMirrorMargins(true);
    page.SetLeftMargin(10);
    page.SetRightMargin(30);
    page.SetColor(0x00FFFF);
    const long double k = 72 / 25.4L;
    ASSERT_TRUE(filter->Start());
    filter->StartPage(&page, 0);
    EXPECT_TRUE(filter->PageContent().contains(PdfF2(10 * k + 0.5L) + ' ' + PdfF2(page.BottomMargin() * k) + " m"));
    filter->FinishPage(&page, 0);
    filter->StartPage(&page, 1);
    EXPECT_TRUE(filter->PageContent().contains(PdfF2(30 * k + 0.5L) + ' ' + PdfF2(page.BottomMargin() * k) + " m"));
    EXPECT_TRUE(filter->PageContent().contains("1 1 0 rg"));
    filter->FinishPage(&page, 1);
    filter->Finish();
}
