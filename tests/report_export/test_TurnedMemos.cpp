// Memos turned at quarter and other angles, one in a frame, one filled and
// one in Arabic: the picture export at 96 and 300 dpi and the preview ink
// each memo's box where the PDF does, and the pictures the HTML and RTF
// exports make of turned memos hold the turned text.
#include "platform/graphics/Canvas.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportRTF.h"
#include "report/model/lvxFillsFrames.h"
#include "report/model/lvxServiceBases.h"
#include "report_export/ScriptLines.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>

using namespace scriptlines;

namespace {

struct Turned {
    const char *Name;
    int Angle;
    const char *Text = "Recibo 123"; // UTF-8
    bool Framed = false;
    TColor Fill = clNone;
};

// The filled memo comes early: the preview, which fills the page's white
// itself, lost turned text only after a filled figure.
const std::vector<Turned> &Memos()
{
    static const std::vector<Turned> memos = {
        {"level", 0},
        {"filled, 270 degrees", 270, "Recibo 123", false, clYellow},
        {"45 degrees", 45},
        {"90 degrees", 90},
        {"180 degrees", 180},
        {"270 degrees", 270},
        {"90 degrees in a frame", 90, "Recibo 123", true},
        {"Arabic, 90 degrees", 90, "\u0625\u064A\u0635\u0627\u0644 123"},
    };
    return memos;
}

constexpr int kSide = 90, kPitch = 120, kTop = 20;

QRect MemoBox(size_t Index)
{
    return QRect(kLeft + int(Index) * kPitch, kTop, kSide, kSide);
}

// A page of Memos() in a row, Arial 10 pt.
struct TurnedReport : Report {
    TurnedReport() : Report(NoLines(), QStringLiteral("Arial"), false, kTop + kSide)
    {
        for (size_t i = 0; i < Memos().size(); ++i) {
            const Turned &t = Memos()[i];
            auto *m = new TlvxMemoView(Title);
            m->SetName(QStringLiteral("Girado%1").arg(i));
            const QRect box = MemoBox(i);
            m->SetBounds(box.left(), box.top(), box.width(), box.height());
            m->Font()->SetName(QStringLiteral("Arial"));
            m->Font()->SetSize(10);
            m->SetRotation(t.Angle);
            m->SetColor(t.Fill);
            if (t.Framed)
                m->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
            m->SetText(QString::fromUtf8(t.Text));
        }
    }
    static const std::vector<Line> &NoLines()
    {
        static const std::vector<Line> none;
        return none;
    }
};

// The ink inside a memo's box at a resolution, its frame left out.
QRect InkIn(const QImage &Page, size_t Index, double Scale)
{
    const QRect box = MemoBox(Index);
    const int inset = int(std::ceil(2 * Scale));
    const QRect scaled(QPoint(int(box.left() * Scale) + inset, int(box.top() * Scale) + inset),
                       QPoint(int((box.right() + 1) * Scale) - inset, int((box.bottom() + 1) * Scale) - inset));
    return InkBox(Page, scaled);
}

QImage PictureAt(TurnedReport &R, int Dpi)
{
    TlvxBMPExport filter;
    filter.SetShowDialog(false);
    filter.SetSeparateFiles(false);
    filter.SetResolution(Dpi);
    const QString path = R.Dir.filePath(QStringLiteral("pagina%1.bmp").arg(Dpi));
    filter.SetFileName(path);
    EXPECT_TRUE(R.Doc.Export(&filter));
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QImage PdfAt(const QString &Pdf, int Dpi)
{
    const QString base = Pdf + QStringLiteral("-%1").arg(Dpi);
    exportfixture::RunTool(QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-singlefile"),
                            QStringLiteral("-png"), Pdf, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The page as the preview window draws it at 100 %.
QImage Preview(TurnedReport &R, QSize Size)
{
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    TPainterCanvas canvas(&image);
    canvas.SetClipRect(TRect(0, 0, image.width(), image.height()));
    R.Doc.PreviewPages()->DrawPage(0, &canvas, 1, 1, 0, 0, false);
    canvas.Painter()->end();
    return image;
}

// A picture on white, as a reader shows one with transparent parts.
QImage OnWhite(const QImage &Picture)
{
    QImage out(Picture.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, Picture);
    return out;
}

// The pictures of an HTML file's folder, in the order the page shows them.
std::vector<QImage> HtmlPictures(const QString &Html)
{
    std::vector<QImage> pictures;
    const QString text = QString::fromUtf8(exportfixture::ReadFile(Html));
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    for (auto m = img.globalMatch(text); m.hasNext();)
        pictures.push_back(OnWhite(QImage(QFileInfo(Html).dir().filePath(m.next().captured(1)))));
    return pictures;
}

// The PNG pictures an RTF file holds, in their order.
std::vector<QImage> RtfPictures(const QString &Rtf)
{
    std::vector<QImage> pictures;
    const QString text = QString::fromLatin1(exportfixture::ReadFile(Rtf));
    const QRegularExpression blip(QStringLiteral("\\\\pngblip\\s*([0-9A-Fa-f\\s]+)\\}"));
    for (auto m = blip.globalMatch(text); m.hasNext();) {
        QString hex = m.next().captured(1);
        hex.remove(QRegularExpression(QStringLiteral("\\s")));
        pictures.push_back(OnWhite(QImage::fromData(QByteArray::fromHex(hex.toLatin1()))));
    }
    return pictures;
}

} // namespace

TEST(TurnedMemos, PictureAndPreviewInkEachTurnedMemoWhereThePdfDoes)
{
    REQUIRE_TOOL("pdftoppm");
    TurnedReport r;
    ASSERT_TRUE(r.Doc.PrepareReport());
    const QString pdf = r.Export<TlvxPDFExport>(QStringLiteral("pagina.pdf"));
    const QImage picture = PictureAt(r, 96);
    const struct {
        const char *What;
        int Dpi;
        QImage Page;
    } outputs[] = {
        {"picture at 96 dpi", 96, picture},
        {"picture at 300 dpi", 300, PictureAt(r, 300)},
        {"preview", 96, Preview(r, picture.size())},
    };
    for (const auto &out : outputs) {
        SCOPED_TRACE(out.What);
        const QImage reference = PdfAt(pdf, out.Dpi);
        ASSERT_FALSE(out.Page.isNull());
        ASSERT_FALSE(reference.isNull());
        const double scale = out.Dpi / 96.0;
        // Two pixels of the report's, as the level text differs too.
        const int tolerance = int(std::ceil(2 * scale));
        for (size_t i = 0; i < Memos().size(); ++i) {
            SCOPED_TRACE(Memos()[i].Name);
            const QRect ink = InkIn(out.Page, i, scale), expected = InkIn(reference, i, scale);
            ASSERT_FALSE(expected.isEmpty());
            if (ink.isEmpty()) {
                ADD_FAILURE() << "the memo's text is missing";
                continue;
            }
            EXPECT_NEAR(ink.left(), expected.left(), tolerance);
            EXPECT_NEAR(ink.top(), expected.top(), tolerance);
            EXPECT_NEAR(ink.right(), expected.right(), tolerance);
            EXPECT_NEAR(ink.bottom(), expected.bottom(), tolerance);
        }
    }
}

TEST(TurnedMemos, TheHtmlAndRtfPicturesOfTurnedMemosHoldTheirText)
{
    // Each turned memo becomes a picture of its box, in the page's order.
    REQUIRE_TOOL("pdftoppm");
    TurnedReport r;
    ASSERT_TRUE(r.Doc.PrepareReport());
    const QImage reference = PdfAt(r.Export<TlvxPDFExport>(QStringLiteral("pagina.pdf")), 96);
    const struct {
        const char *What;
        std::vector<QImage> Pictures;
    } outputs[] = {
        {"HTML", HtmlPictures(r.Export<TlvxHTMLExport>(QStringLiteral("pagina.html")))},
        {"RTF", RtfPictures(r.Export<TlvxRTFExport>(QStringLiteral("pagina.rtf")))},
    };
    for (const auto &out : outputs) {
        SCOPED_TRACE(out.What);
        size_t picture = 0;
        for (size_t i = 0; i < Memos().size(); ++i) {
            if (Memos()[i].Angle == 0)
                continue;
            SCOPED_TRACE(Memos()[i].Name);
            ASSERT_LT(picture, out.Pictures.size());
            const QImage &image = out.Pictures[picture++];
            const QRect ink = InkBox(image, image.rect().adjusted(2, 2, -2, -2));
            if (ink.isEmpty()) {
                ADD_FAILURE() << "the picture holds no text";
                continue;
            }
            const QRect expected = InkIn(reference, i, 1).translated(-MemoBox(i).topLeft());
            EXPECT_NEAR(ink.left(), expected.left(), 2);
            EXPECT_NEAR(ink.top(), expected.top(), 2);
            EXPECT_NEAR(ink.right(), expected.right(), 2);
            EXPECT_NEAR(ink.bottom(), expected.bottom(), 2);
        }
        EXPECT_EQ(picture, out.Pictures.size());
    }
}
