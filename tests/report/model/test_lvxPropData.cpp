/*
 * Tests how the XML serializer writes data that a class defines through DefineProperties, as a
 * PropData attribute of hex records, and how it reads that data back. TBlobHolder stores raw bytes
 * as one binary property. TPictureHolder publishes an owned TPicture, whose graphic goes out the
 * same way under the Picture prefix. Writing is compared against an ancestor, and reading skips
 * records it cannot use.
 */
#include "report/model/lvxXMLSerializer.h"

#include "platform/core/Classes.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Pictures.h"
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Keeps raw bytes that only DefineProperties can store.
class TBlobHolder : public TPersistent {
    QUIRAMOR_CLASS(TBlobHolder, TPersistent)
public:
    QByteArray Blob;
    void DefineProperties(TFiler *Filer) override
    {
        // The last argument decides whether the property is written at all, so an empty Blob
        // writes nothing.
        Filer->DefineBinaryProperty(
            QStringLiteral("Blob"), [this](TStream *S) { Blob = QByteArray(int(S->Size() - S->Position()), '\0');
                                                          S->ReadBuffer(Blob.data(), Blob.size()); },
            [this](TStream *S) { S->WriteBuffer(Blob); }, !Blob.isEmpty());
    }

private:
    static void Publish(TPublisher<TBlobHolder> &) {}
};

class TPictureHolder : public TPersistent {
    QUIRAMOR_CLASS(TPictureHolder, TPersistent)
public:
    // The holder owns the picture and deletes it in its destructor.
    TPictureHolder() : Picture(new TPicture) {}
    ~TPictureHolder() override { delete Picture; }
    TPicture *Picture;

private:
    // Publishing the picture as an object property makes the serializer write its data under the
    // "Picture." prefix.
    static void Publish(TPublisher<TPictureHolder> &P) { P.Object("Picture", &TPictureHolder::Picture); }
};

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TBlobHolder)
QUIRAMOR_IMPLEMENT_CLASS(TPictureHolder)

TEST(LvxPropData, BinaryPropertyIsWrittenAsHexRecordsAndReadBack)
{
    TBlobHolder obj, ancestor;
    TlvxXMLSerializer s;
    EXPECT_EQ(s.ObjToXML(&obj), "") << "an object without data writes no PropData";

    obj.Blob = QByteArray("\x01\xAB", 2);
    // Name "Blob" (length byte + bytes), vaBinary (0A), count 2 little-endian, the bytes.
    const QString expected = " PropData=\"04426C6F620A0200000001AB\"";
    EXPECT_EQ(s.ObjToXML(&obj), expected);

    ancestor.Blob = obj.Blob;
    EXPECT_EQ(s.ObjToXML(&obj, QString(), &ancestor), "") << "same data as the ancestor is left out";
    ancestor.Blob = "x";
    EXPECT_EQ(s.ObjToXML(&obj, QString(), &ancestor), expected);

    TBlobHolder back;
    // Reading the written text back restores the two bytes without recording an error.
    s.XMLToObj(expected, &back);
    EXPECT_EQ(back.Blob, obj.Blob);
    EXPECT_TRUE(s.Errors().isEmpty());

    // Unknown property names and truncated records are ignored silently.
    TBlobHolder other;
    // The first record names a property the class does not define, and the second announces more
    // bytes than follow; neither adds an error.
    s.XMLToObj(" PropData=\"044E6F70650A0100000001\"", &other);
    s.XMLToObj(" PropData=\"04426C6F620A05000000\"", &other);
    EXPECT_TRUE(s.Errors().isEmpty());
}

TEST(LvxPropData, PictureRoundTripsAsSubObjectData)
{
    TPictureHolder holder;
    TlvxXMLSerializer s;
    EXPECT_EQ(s.ObjToXML(&holder), "") << "an empty picture defines no data";

    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    img.setPixel(2, 1, qRgb(200, 100, 50));
    TBitmap bmp;
    bmp.SetImage(img);
    holder.Picture->SetGraphic(&bmp);

    const QString text = s.ObjToXML(&holder);
    ASSERT_TRUE(text.startsWith(" Picture.PropData=\"0444617461")) << text.toStdString(); // "Data"

    TPictureHolder back;
    s.XMLToObj(text, &back);
    auto *graphic = dynamic_cast<TBitmap *>(back.Picture->Graphic());
    ASSERT_TRUE(graphic);
    const QImage got = graphic->ToImage();
    EXPECT_EQ(got.size(), img.size());
    // Alpha is masked off, so only the red, green and blue bits are compared.
    EXPECT_EQ(got.pixel(2, 1) & 0xFFFFFF, img.pixel(2, 1) & 0xFFFFFF);
    EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, img.pixel(0, 0) & 0xFFFFFF);
}
