/*
 * Tests the picture cache, which stores pictures as their saved bytes and hands out indexes from
 * 1. AddPicture skips empty or null graphics, and PictureBytes and GetPicture read a picture back
 * by its index. In file mode the bytes go to lvPic files in the chosen folder, and Clear deletes
 * them. SaveToXML and LoadFromXML carry each picture as an item holding its bytes as upper-case
 * hex.
 */
#include "report/runtime/lvxPictureCache.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxXML.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A blank bitmap of the given size; only its size and saved bytes matter.
std::unique_ptr<TBitmap> Bitmap(int W, int H)
{
    auto b = std::make_unique<TBitmap>();
    b->SetSize(W, H);
    return b;
}

QStringList PicFiles(const QString &Dir)
{
    // The cache's files in Dir, found by their lvPic name prefix.
    return QDir(Dir).entryList({QStringLiteral("lvPic*")}, QDir::Files);
}

} // namespace

TEST(TlvxPictureCache, PicturesAreNumberedFromOneAndReadBackWithTheirOwnLength)
{
    TlvxPictureCache cache;
    int i1 = 0, i2 = 0, i3 = 0;
    auto a = Bitmap(3, 2), b = Bitmap(10, 7), c = Bitmap(5, 5);
    cache.AddPicture(a.get(), i1);
    cache.AddPicture(b.get(), i2);
    cache.AddPicture(c.get(), i3);
    EXPECT_EQ(i1, 1);
    EXPECT_EQ(i2, 2);
    EXPECT_EQ(i3, 3);
    // The last of a segment runs to the segment's end; the others to the next.
    EXPECT_EQ(cache.PictureBytes(3), c->SaveToData());
    EXPECT_EQ(cache.PictureBytes(1), a->SaveToData());
    TBitmap back;
    cache.GetPicture(&back, 2);
    EXPECT_EQ(back.Width(), 10);
    EXPECT_EQ(back.Height(), 7);
}

TEST(TlvxPictureCache, EmptyGraphicsAndBadIndexesChangeNothing)
{
    TlvxPictureCache cache;
    int index = 0;
    auto empty = Bitmap(0, 0);
    cache.AddPicture(empty.get(), index);
    // Neither the empty bitmap nor null is stored, and index keeps its 0.
    cache.AddPicture(nullptr, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(cache.Count(), 0);
    TBitmap b;
    b.SetSize(4, 4);
    // Index 1 is past the empty cache and -1 is never valid, so b keeps its 4 by 4 size.
    cache.GetPicture(&b, 1);
    cache.GetPicture(&b, -1);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_TRUE(cache.PictureBytes(0).isEmpty());
}

TEST(TlvxPictureCache, FileModeWritesLvPicFilesInTheFolderAndDeletesThemOnClear)
{
    QTemporaryDir dir;
    TlvxPictureCache cache;
    cache.SetUseFileCache(true);
    cache.SetTempDir(dir.path()); // no trailing delimiter
    int index = 0;
    auto b = Bitmap(6, 6);
    cache.AddPicture(b.get(), index);
    EXPECT_EQ(PicFiles(dir.path()).size(), 1);
    // Mode and folder are fixed once a segment exists.
    cache.SetUseFileCache(false);
    EXPECT_TRUE(cache.UseFileCache());
    EXPECT_EQ(cache.PictureBytes(1), b->SaveToData());
    cache.Clear();
    EXPECT_TRUE(PicFiles(dir.path()).isEmpty());
    // After Clear no segment remains, so the mode may change again.
    cache.SetUseFileCache(false);
    EXPECT_FALSE(cache.UseFileCache());
}

TEST(TlvxPictureCache, XmlRoundTripGivesByteIdenticalPicturesInUpperCaseHex)
{
    TlvxPictureCache cache;
    cache.AddBytes(QByteArray("\x00\xff\x1a", 3));
    cache.AddBytes(QByteArray("abc"));
    TlvxXMLItem item;
    // SaveToXML replaces the item's children: the stale child goes and two items remain.
    item.Add(QStringLiteral("stale"));
    cache.SaveToXML(&item);
    ASSERT_EQ(item.Count(), 2);
    EXPECT_EQ(item[0]->Name(), QStringLiteral("item"));
    EXPECT_EQ(item[0]->Text(), QStringLiteral(" stream=\"00FF1A\""));
    TlvxPictureCache other;
    // LoadFromXML replaces what the cache held, so the old entry goes and the count is 2.
    other.AddBytes("old");
    other.LoadFromXML(&item);
    ASSERT_EQ(other.Count(), 2);
    EXPECT_EQ(other.PictureBytes(1), QByteArray("\x00\xff\x1a", 3));
    EXPECT_EQ(other.PictureBytes(2), QByteArray("abc"));
}

TEST(TlvxPictureCache, BadHexTextIsRefused)
{
    // An odd number of digits, a non-hex digit and blanks each throw TlvxInvalidXMLException.
    for (const char *text : {" stream=\"ABC\"", " stream=\"0G\"", " stream=\"  \""}) {
        TlvxXMLItem item;
        item.Add(QStringLiteral("item"))->SetText(QString::fromLatin1(text));
        TlvxPictureCache cache;
        EXPECT_THROW(cache.LoadFromXML(&item), TlvxInvalidXMLException) << text;
    }
}
