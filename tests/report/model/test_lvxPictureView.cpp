/*
 * Tests the report's picture view: loading pictures from streams, files and dataset blobs, drawing
 * them stretched, centred or clipped, resizing to the picture, writing its template difference and
 * XML, and deciding vector export. The helpers build picture bytes in memory and feed them to
 * LoadPictureFromStream through a memory stream. Other helpers draw the view on a white image so
 * that tests can probe single pixels for the red fill. Each view is made with a test report as its
 * owner and is not deleted by the tests.
 */
#include "ViewFixtures.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The result LoadPictureFromStream gives for every input these tests expect it to reject; success
// is 0.
constexpr quint32 kInvalidArg = 0x80070057u;

// Solid RGB32 image of the given size, red by default, since red() probes for exactly that colour.
QImage filled(int w, int h, QRgb colour = qRgb(255, 0, 0))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Solid red PNG of w by h pixels, encoded by the framework's own TPngImage.
QByteArray pngBytes(int w, int h)
{
    TPngImage png;
    png.SetImage(filled(w, h));
    return png.SaveToData();
}

// Bytes of a 16 by 16 red icon as TIcon writes it.
QByteArray iconBytes()
{
    TIcon icon;
    icon.SetImage(filled(16, 16));
    return icon.SaveToData();
}

// The four bytes of v, least significant first, the order in which the field header stores its
// size.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The framework's graphic-field header: count 1, type 256, size.
QByteArray fieldHeader(quint32 size)
{
    // The four fixed bytes come first, then le32(size): a 300-byte picture gives a size part of 2C
    // 01 00 00.
    return QByteArray("\x01\x00\x00\x01", 4) + le32(size);
}

// Writes the bytes into a fresh memory stream and loads the view from it. With the default
// position of -1 the stream is rewound to 0 and the load is asked to reset. With an explicit
// position the stream stays there and no reset is asked, so reading starts at that offset. Returns
// the load result, 0 on success.
quint32 loadBytes(TlvxPictureView *v, const QByteArray &bytes, qint64 position = -1)
{
    TMemoryStream s;
    s.WriteBuffer(bytes);
    s.SetPosition(position < 0 ? 0 : position);
    return v->LoadPictureFromStream(&s, position < 0);
}

// The view drawn at the given scale on a white image.
QImage drawn(TlvxPictureView *v, int w, int h, long double scale = 1)
{
    QImage img = filled(w, h, qRgb(255, 255, 255));
    {
        TPainterCanvas canvas(&img);
        // The scale applies to both axes and the offsets are zero, so view coordinates times the
        // scale are image pixels.
        v->Draw(&canvas, scale, scale, 0, 0);
        // Checked while the canvas is still alive: Draw must leave no clip region behind on the
        // canvas it was given.
        EXPECT_FALSE(canvas.HasClip());
    }
    return img;
}

// Exact match against pure red, so white or blended pixels read as not red.
bool red(const QImage &img, int x, int y)
{
    return img.pixel(x, y) == qRgb(255, 0, 0);
}

// The root's template as SaveToStream writes it, for searching the XML text.
QByteArray save(TlvxComponent *root)
{
    TMemoryStream s;
    root->SaveToStream(&s);
    return s.Bytes();
}

} // namespace

TEST(LvxPictureView, StretchedKeepsAspectAndCentres)
{
    TTestReport report;
    auto *v = new TlvxPictureView(&report);
    v->SetBounds(0, 0, 100, 100);
    ASSERT_EQ(loadBytes(v, pngBytes(200, 100)), 0u);

    // The 200 by 100 picture kept at 2:1 in a 100 by 100 view becomes 100 by 50 at the top: rows
    // up to 49 are red and row 52 is white.
    QImage top = drawn(v, 120, 120);
    EXPECT_TRUE(red(top, 50, 25));
    EXPECT_TRUE(red(top, 98, 48));
    EXPECT_FALSE(red(top, 50, 52));

    v->SetCenter(true);
    // Centred, the 50 rows of room split 25 above and 25 below, so red runs from row 25 to row 74;
    // rows 23 and 77 stay white.
    QImage centred = drawn(v, 120, 120);
    EXPECT_FALSE(red(centred, 50, 23));
    EXPECT_TRUE(red(centred, 50, 27));
    EXPECT_TRUE(red(centred, 50, 72));
    EXPECT_FALSE(red(centred, 50, 77));

    // Without the aspect the picture fills the view.
    v->SetKeepAspectRatio(false);
    // Filling the view, red covers 0 to 99 on both axes; x 102 lies outside the view on the
    // 120-pixel image.
    QImage full = drawn(v, 120, 120);
    EXPECT_TRUE(red(full, 2, 2));
    EXPECT_TRUE(red(full, 97, 97));
    EXPECT_FALSE(red(full, 102, 50));
}

TEST(LvxPictureView, UnstretchedScalesAndClips)
{
    TTestReport report;
    auto *v = new TlvxPictureView(&report);
    v->SetStretched(false);
    // Unstretched, the picture is drawn at its own size times the draw scale, not fitted to the
    // view.
    ASSERT_EQ(loadBytes(v, pngBytes(40, 30)), 0u);

    // 40 x 30 at scale 2 is 80 x 60, from the view's corner.
    v->SetBounds(5, 5, 50, 40);
    // At scale 2 the view spans x 10 to 110 and y 10 to 90, and the picture covers x 10 to 90 and
    // y 10 to 70. Hence (87, 67) is red, while x 93 and y 73 are white.
    QImage big = drawn(v, 130, 110, 2);
    EXPECT_TRUE(red(big, 12, 12));
    EXPECT_TRUE(red(big, 87, 67));
    EXPECT_FALSE(red(big, 93, 40));
    EXPECT_FALSE(red(big, 40, 73));

    // A smaller view cuts the picture at its edges.
    v->SetBounds(5, 5, 30, 20);
    // Here the view spans x 10 to 70 and y 10 to 50, and the picture is cut there: (67, 47) is
    // red, x 73 and y 53 are not.
    QImage cut = drawn(v, 130, 110, 2);
    EXPECT_TRUE(red(cut, 67, 47));
    EXPECT_FALSE(red(cut, 73, 40));
    EXPECT_FALSE(red(cut, 40, 53));

    // Centred: moved by half the room left ((100 - 80) / 2 = 10).
    v->SetBounds(5, 5, 50, 40);
    v->SetCenter(true);
    // Vertically the room is 80 - 60 = 20 as well, so the picture moves to x 20 to 100 and y 20 to
    // 80: (17, 17) is white, (22, 22) and (97, 77) are red.
    QImage centred = drawn(v, 130, 110, 2);
    EXPECT_FALSE(red(centred, 17, 17));
    EXPECT_TRUE(red(centred, 22, 22));
    EXPECT_TRUE(red(centred, 97, 77));
}

TEST(LvxPictureView, LoadPictureFromStreamBySignature)
{
    // A 10 by 10 enhanced metafile with one rectangle, saved below to give metafile bytes.
    TMetafile emf;
    emf.SetWidth(10);
    emf.SetHeight(10);
    emf.SetEnhanced(true);
    {
        TMetafileCanvas c(&emf);
        c.Rectangle(0, 0, 10, 10);
    }
    // Kept in a variable so the field-header cases can put its exact size in the header.
    const QByteArray png = pngBytes(4, 3);
    // what names the case in failure output, result is the expected load result, and kind is the
    // graphic class expected afterwards, or null when no graphic may remain.
    struct Case {
        const char *what;
        QByteArray bytes;
        quint32 result;
        TClass kind;
    } cases[] = {
        {"bitmap", EncodeBmp(filled(4, 3)), 0, TBitmap::StaticClass()},
        {"JPEG", TJPEGImage::EncodeJpeg(filled(4, 3), 90, false), 0, TJPEGImage::StaticClass()},
        {"PNG", png, 0, TPngImage::StaticClass()},
        {"icon", iconBytes(), 0, TIcon::StaticClass()},
        {"enhanced metafile", emf.SaveToData(), 0, TMetafile::StaticClass()},
        {"behind the field header", fieldHeader(quint32(png.size())) + png, 0, TPngImage::StaticClass()},
        {"field header with a wrong size is data", fieldHeader(quint32(png.size()) + 1) + png, kInvalidArg, nullptr},
        {"icon signature, no image", QByteArray("\x00\x00\x01\x00\x01\x00", 6), kInvalidArg, nullptr},
        {"bitmap signature, no bitmap", QByteArray("BM") + QByteArray(12, '\0'), kInvalidArg, nullptr},
        {"too short for a bitmap", QByteArray("BM"), kInvalidArg, nullptr},
        {"unknown", QByteArray("hello, world"), kInvalidArg, nullptr},
        {"empty", QByteArray(), kInvalidArg, nullptr},
    };
    for (const Case &c : cases) {
        TTestReport report;
        auto *v = new TlvxPictureView(&report);
        // Every case starts from a view that already holds a picture, so failing cases show that
        // the old one is dropped.
        ASSERT_EQ(loadBytes(v, pngBytes(2, 2)), 0u);
        EXPECT_EQ(loadBytes(v, c.bytes), c.result) << c.what;
        TGraphic *g = v->Picture()->Graphic();
        if (c.kind) {
            ASSERT_TRUE(g) << c.what;
            EXPECT_EQ(g->ClassType(), c.kind) << c.what;
            EXPECT_FALSE(g->Empty()) << c.what;
        } else {
            EXPECT_FALSE(g) << c.what; // a picture held before is gone
        }
    }
    // Without resetting, the picture starts at the stream's position.
    TTestReport report;
    auto *v = new TlvxPictureView(&report);
    // Loading from offset 3 skips the three text bytes and finds the PNG signature, giving the
    // 4-pixel-wide picture.
    EXPECT_EQ(loadBytes(v, QByteArray("xyz") + png, 3), 0u);
    EXPECT_EQ(v->Picture()->Width(), 4);
    // Rewound to 0, the same bytes begin with text that matches no signature.
    EXPECT_EQ(loadBytes(v, QByteArray("xyz") + png), kInvalidArg);
}

TEST(LvxPictureView, GetDataFromFileLinkAndBlob)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.filePath("foto.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(7, 5));
        QFile bad(dir.filePath("ruim.png"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
    }
    TViewReport report;
    // The report value that the "[pasta]" part of the file link is replaced with, here the
    // temporary directory.
    report.Values["pasta"] = Variant(dir.path());
    auto *v = new TlvxPictureView(&report);
    v->SetFileLink("[pasta]/foto.png");
    v->GetData();
    EXPECT_EQ(v->Picture()->Width(), 7);
    // A file that is not there clears the picture without raising.
    v->SetFileLink(dir.filePath("falta.png"));
    v->GetData();
    EXPECT_FALSE(v->Picture()->Graphic());
    v->SetFileLink(dir.filePath("ruim.png"));
    // A file whose content is not a picture raises instead of clearing.
    EXPECT_THROW(v->GetData(), EInvalidGraphic);

    auto *ds = new TlvxUserDataSet(nullptr);
    // The dataset has no owner, so the unique_ptr frees it at the end of the test.
    std::unique_ptr<TlvxUserDataSet> owner(ds);
    ds->SetUserName("Clientes");
    // Only FOTO counts as a blob field, so NOME below is never read as a picture.
    ds->OnIsBlobField = [](TObject *, const QString &Field) { return Field == "FOTO"; };
    ds->OnGetBlobValue = [](TObject *, const QString &, TObject *To) {
        auto *s = dynamic_cast<TStream *>(To);
        ASSERT_TRUE(s);
        // The blob carries the field header in front of the PNG, which the load skips because its
        // size matches.
        s->WriteBuffer(fieldHeader(quint32(pngBytes(9, 4).size())) + pngBytes(9, 4));
    };
    // The file link is emptied so that GetData turns to the dataset field.
    v->SetFileLink(QString());
    v->SetDataSet(ds);
    v->SetDataField("FOTO");
    v->GetData();
    EXPECT_EQ(v->Picture()->Width(), 9);
    // A field that holds no blob leaves the picture as it is.
    v->SetDataField("NOME");
    v->GetData();
    EXPECT_EQ(v->Picture()->Width(), 9);
}

TEST(LvxPictureView, AutoSizeFollowsThePicture)
{
    TTestReport report;
    auto *v = new TlvxPictureView(&report);
    v->SetBounds(0, 0, 100, 100);
    loadBytes(v, pngBytes(40, 30));
    EXPECT_EQ(double(v->Width()), 100.0);
    // Switching AutoSize on resizes the view at once to the picture it already holds, 40 by 30.
    v->SetAutoSize(true);
    EXPECT_EQ(double(v->Width()), 40.0);
    EXPECT_EQ(double(v->Height()), 30.0);
    // Each later load resizes the view again, here to 10 by 20.
    loadBytes(v, pngBytes(10, 20));
    EXPECT_EQ(double(v->Width()), 10.0);
    EXPECT_EQ(double(v->Height()), 20.0);
}

// Diff returns the XML attributes in which a built view differs from its template; a view with a
// picture also registers itself once in the report's AddedPictures.
TEST(LvxPictureView, DifferenceTextAndPictureCache)
{
    TViewReport report;
    auto *templ = new TlvxPictureView(&report);
    auto *built = new TlvxPictureView(&report);
    // Without a picture the index is 0 and nothing is added to the cache.
    EXPECT_EQ(built->Diff(templ), " ImageIndex=\"0\"");
    EXPECT_TRUE(report.AddedPictures.isEmpty());

    loadBytes(built, pngBytes(3, 3));
    built->SetTransparent(true);
    built->SetTransparentColor(clRed);
    // The picture is given index 1, and the colour is written as its number, 255 for clRed.
    EXPECT_EQ(built->Diff(templ), " ImageIndex=\"1\" Transparent=\"1\" TransparentColor=\"255\"");
    ASSERT_EQ(report.AddedPictures.size(), 1);
    EXPECT_EQ(report.AddedPictures[0], built);
    // Written once into the cache until the picture changes again.
    built->Diff(templ);
    EXPECT_EQ(report.AddedPictures.size(), 1);
    // PictureChanged is cleared once the picture is in the cache, which is why the second Diff
    // adds nothing.
    EXPECT_FALSE(built->PictureChanged());
}

// IsEMFExportable holds only while the graphic is a metafile and AllowVectorExport is on.
TEST(LvxPictureView, VectorExportOnlyForMetafiles)
{
    TTestReport report;
    auto *v = new TlvxPictureView(&report);
    loadBytes(v, pngBytes(3, 3));
    EXPECT_FALSE(v->IsEMFExportable());
    TMetafile emf;
    emf.SetWidth(10);
    emf.SetHeight(10);
    emf.SetEnhanced(true);
    {
        TMetafileCanvas c(&emf);
        c.Rectangle(0, 0, 10, 10);
    }
    loadBytes(v, emf.SaveToData());
    EXPECT_TRUE(v->IsEMFExportable());
    v->SetAllowVectorExport(false);
    EXPECT_FALSE(v->IsEMFExportable());
}

TEST(LvxPictureView, TemplateRoundTrip)
{
    TTestReport report;
    auto *v = new TlvxPictureView(&report);
    v->SetName("Picture1");
    v->SetBounds(1, 2, 30, 40);
    loadBytes(v, pngBytes(6, 5));
    v->SetCenter(true);
    v->SetKeepAspectRatio(false);
    v->SetStretched(false);
    v->SetHightQuality(true);
    v->SetTransparent(true);
    v->SetTransparentColor(clBlue);
    v->SetFileLink("[pasta]\\a.png");
    v->SetImageIndex(3);
    v->SetDataSetName("Clientes");
    v->SetDataField("FOTO");
    const QByteArray xml = save(&report);
    // By default the image index is not part of the saved template.
    EXPECT_FALSE(xml.contains("ImageIndex")) << xml.toStdString();

    TTestReport copy;
    TStringStream s(xml);
    copy.LoadFromStream(&s);
    ASSERT_EQ(copy.Objects().Count(), 1);
    auto *r = dynamic_cast<TlvxPictureView *>(copy.Objects()[0]);
    ASSERT_TRUE(r) << xml.toStdString();
    ASSERT_TRUE(r->Picture()->Graphic());
    EXPECT_EQ(r->Picture()->Width(), 6);
    EXPECT_TRUE(r->Center());
    EXPECT_FALSE(r->KeepAspectRatio());
    EXPECT_FALSE(r->Stretched());
    EXPECT_TRUE(r->HightQuality());
    EXPECT_TRUE(r->Transparent());
    EXPECT_EQ(r->TransparentColor(), clBlue);
    EXPECT_EQ(r->FileLink(), "[pasta]\\a.png");
    EXPECT_EQ(r->DataSetName(), "Clientes");
    EXPECT_EQ(r->DataField(), "FOTO");
    // The loaded copy has index 0 because 3 was never written, and saving the copy gives the same
    // XML again.
    EXPECT_EQ(r->ImageIndex(), 0);
    EXPECT_EQ(save(&copy), xml);

    // The stored flags leave out the picture and write the index.
    v->SetIsPictureStored(false);
    // Writing the index but not the picture drops the PropData attribute and adds ImageIndex.
    v->SetIsImageIndexStored(true);
    const QByteArray slim = save(&report);
    EXPECT_FALSE(slim.contains("PropData")) << slim.toStdString();
    EXPECT_TRUE(slim.contains("ImageIndex=\"3\"")) << slim.toStdString();
    EXPECT_EQ(v->GetDescription(), lvxResources()->Get("obPicture"));
}
