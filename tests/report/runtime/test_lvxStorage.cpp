/*
 * Tests the extended-value array, the value-and-object list and the write cache. The arrays are
 * driven through their index, sort and object-ownership rules, checking contents after each step.
 * The cached stream writes into a recording memory stream so each test sees exactly when and in
 * what sizes bytes reach the target. It also checks how seeks, queries, destruction and failing
 * targets behave.
 */
#include "report/runtime/lvxStorage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

void ExpectIndexError(const std::function<void()> &Action)
{
    // Only EAssertionFailed is caught, so any other exception escapes and fails the test. The
    // message must match exactly, so all index checks share one message.
    try {
        Action();
        ADD_FAILURE() << "no index error";
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Index out of bounds (lvxStorage.cpp, line 1820)"));
    }
}

// Copies the items through operator[] so a whole array can be compared in one EXPECT_EQ.
std::vector<Extended> Values(TlvxExtArray &a)
{
    std::vector<Extended> v;
    for (int i = 0; i < a.Count(); ++i)
        v.push_back(a[i]);
    return v;
}

// An object that reports its destruction.
class TTracked : public TObject {
public:
    // Freed must outlive the object, since the destructor increments through it.
    explicit TTracked(int *Freed) : FFreed(Freed) {}
    ~TTracked() override { ++*FFreed; }

private:
    int *FFreed;
};

// A target that records the size of every write and can be made to fail.
class TRecordingStream : public TMemoryStream {
public:
    qint64 Write(const void *buffer, qint64 count) override
    {
        // A failing write stores nothing and records no size, so Writes lists only the chunks that
        // reached the memory stream.
        if (Fail)
            return 0;
        Writes.push_back(count);
        return TMemoryStream::Write(buffer, count);
    }
    std::vector<qint64> Writes;
    bool Fail = false;
};

} // namespace

TEST(lvxStorage, NewStorageIsNotANumberOrZero)
{
    TlvxExtArray a;
    // Items added by SetCount start as NaN by default. They start as zero only when SetZero(true)
    // comes before the growth.
    a.SetCount(3);
    ASSERT_EQ(a.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isnan(a[i])) << i;

    TlvxExtArray z;
    z.SetZero(true);
    z.SetCount(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(z.Items(i), 0.0L) << i;
}

TEST(lvxStorage, AppendGrowsCapacityInSteps)
{
    TlvxExtArray a;
    std::vector<int> Seen;
    for (int i = 0; i < 77; ++i) {
        a.Append(i);
        if (Seen.empty() || Seen.back() != a.Capacity())
            Seen.push_back(a.Capacity());
    }
    // The growth steps are pinned: 4, 8 and 12 grow by 4, then 12 to 76 grows by 16, and 76 grows
    // by its quarter, 19, to 95.
    EXPECT_EQ(Seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
    ASSERT_EQ(a.Count(), 77);
    for (int i = 0; i < 77; ++i)
        EXPECT_EQ(a[i], Extended(i));
    // Clear releases the storage as well as the items, so Capacity drops to 0.
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
}

TEST(lvxStorage, InsertDeleteExchangeMoveItems)
{
    TlvxExtArray a;
    for (Extended v : {1.0L, 2.0L, 3.0L})
        a.Append(v);
    // Insert(0) and then Insert(2) both act on the current contents. [1,2,3] becomes [0.5,1,2,3]
    // and then [0.5,1,1.5,2,3]. Delete(4) then removes 3, and Delete(0) removes 0.5.
    a.Insert(0, 0.5L);
    a.Insert(2, 1.5L);
    EXPECT_EQ(Values(a), (std::vector<Extended>{0.5L, 1.0L, 1.5L, 2.0L, 3.0L}));
    a.Delete(4);
    a.Delete(0);
    EXPECT_EQ(Values(a), (std::vector<Extended>{1.0L, 1.5L, 2.0L}));
    a.Exchange(0, 2);
    EXPECT_EQ(Values(a), (std::vector<Extended>{2.0L, 1.5L, 1.0L}));
    a.SetItem(1, 7);
    EXPECT_EQ(a[1], 7.0L);
}

TEST(lvxStorage, IndexChecks)
{
    TlvxExtArray a;
    // Insert needs an existing index: 0 on an empty array and Count on a full one are both
    // refused.
    ExpectIndexError([&] { a.Insert(0, 1); }); // an empty array has no item 0
    a.Append(1);
    a.Append(2);
    ExpectIndexError([&] { a.Insert(2, 3); }); // insert at Count is refused
    ExpectIndexError([&] { a.GetItem(2); });
    ExpectIndexError([&] { a.SetItem(-1, 0); });
    ExpectIndexError([&] { a.Delete(2); });
    ExpectIndexError([&] { a.Exchange(0, 5); });
    ExpectIndexError([&] { a.SetCount(-1); });
    // Refused calls leave the contents untouched.
    EXPECT_EQ(Values(a), (std::vector<Extended>{1.0L, 2.0L}));

    TlvxExtendedObjectList l;
    ExpectIndexError([&] { l.GetObject(0); });
    ExpectIndexError([&] { l.SetObject(0, nullptr); });
    // A null object is accepted as a value's partner.
    l.AppendObject(1, nullptr);
    ExpectIndexError([&] { l.Delete(1); });
    ExpectIndexError([&] { l.InsertObject(1, 2, nullptr); });
    EXPECT_EQ(l.Count(), 1);
}

TEST(lvxStorage, SortOrdersAnyRange)
{
    TlvxExtArray a;
    for (Extended v : {5.0L, 3.0L, 9.0L, 1.0L, 3.0L, 7.0L, 0.0L, 8.0L})
        a.Append(v);
    const auto Ascending = [](const void *x, const void *y) {
        const Extended a = *static_cast<const Extended *>(x), b = *static_cast<const Extended *>(y);
        return a < b ? -1 : a > b ? 1 : 0;
    };
    // Sort takes inclusive first and last indices and a qsort-style comparer over pointers to
    // Extended. Here only [3,9,1,3] at 1..4 becomes [1,3,3,9].
    a.Sort(Ascending, 1, 4);
    EXPECT_EQ(Values(a), (std::vector<Extended>{5, 1, 3, 3, 9, 7, 0, 8}));
    a.Sort(Ascending, 0, a.Count() - 1);
    EXPECT_EQ(Values(a), (std::vector<Extended>{0, 1, 3, 3, 5, 7, 8, 9}));
}

TEST(lvxStorage, ObjectsFollowTheirValues)
{
    TObject o1, o2, o3, o4;
    TlvxExtendedObjectList l;
    // Unlike TlvxExtArray::Insert, InsertObject at 0 on an empty list adds the item.
    l.InsertObject(0, 30, &o3); // empty: appends
    l.AppendObject(50, &o4);
    l.InsertObject(0, 10, &o1);
    l.InsertObject(1, 20, &o2);
    ASSERT_EQ(l.Count(), 4);
    const std::vector<TObject *> Expected{&o1, &o2, &o3, &o4};
    for (int i = 0; i < 4; ++i) {
        // The expected values are 10, 20, 30 and 50, the last being the appended 50.
        EXPECT_EQ(l[i], Extended((i + 1) * 10 + (i == 3 ? 10 : 0)));
        EXPECT_EQ(l.Objects(i), Expected[size_t(i)]);
    }
    // Exchange swaps values and objects together, giving [o4,o2,o3,o1]. Delete(1) then leaves
    // [o4,o3,o1].
    l.Exchange(0, 3);
    EXPECT_EQ(l.GetObject(0), &o4);
    EXPECT_EQ(l.GetObject(3), &o1);
    l.Delete(1);
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l[1], 30.0L);
    EXPECT_EQ(l.Objects(1), &o3);
    EXPECT_EQ(l.Objects(2), &o1);
    l.SetObject(1, &o2);
    EXPECT_EQ(l.Objects(1), &o2);
}

TEST(lvxStorage, SortListByHundredthsKeepsPairs)
{
    TObject a, b, c, d, e;
    TlvxExtendedObjectList l;
    l.AppendObject(3.5L, &a);
    l.AppendObject(1.004L, &b);
    l.AppendObject(-2, &c);
    l.AppendObject(1.001L, &d);
    l.AppendObject(0.5L, &e);
    // SortList orders by value rounded to hundredths: -2, 0.5, the two values near 1, then 3.5.
    l.SortList();
    ASSERT_EQ(l.Count(), 5);
    EXPECT_EQ(l[0], -2.0L);
    EXPECT_EQ(l.Objects(0), &c);
    EXPECT_EQ(l.Objects(1), &e);
    EXPECT_EQ(l.Objects(4), &a);
    // 1.004 and 1.001 are the same hundredth: either order, each with its object.
    for (int i = 2; i <= 3; ++i)
        EXPECT_EQ(l.Objects(i), l[i] == 1.004L ? &b : &d);
    // The sort only compares rounded values; the stored values stay distinct.
    EXPECT_NE(l[2], l[3]);
}

TEST(lvxStorage, FreeObjectsOwnsTheObjects)
{
    int Freed = 0;
    {
        TlvxExtendedObjectList l;
        // With FreeObjects set, Clear deletes each non-null object and skips the null one, so
        // Freed becomes 2.
        l.FreeObjects = true;
        l.AppendObject(1, new TTracked(&Freed));
        l.AppendObject(2, nullptr);
        l.AppendObject(3, new TTracked(&Freed));
        l.Clear();
        EXPECT_EQ(Freed, 2);
        EXPECT_EQ(l.Count(), 0);
        l.AppendObject(4, new TTracked(&Freed));
    }
    EXPECT_EQ(Freed, 3); // the list frees what it still holds

    TTracked Kept(&Freed);
    {
        TlvxExtendedObjectList l;
        l.AppendObject(1, &Kept);
        // Without FreeObjects, neither Clear nor destruction deletes the object.
        l.Clear();
    }
    EXPECT_EQ(Freed, 3);
}

TEST(lvxStorage, CachedStreamWritesWholeChunks)
{
    auto *Target = new TRecordingStream;
    auto *s = new TCachedStream(Target, false);
    // The default cache holds 4096 bytes. The target only gets a write when the cache fills, so
    // 100 writes of 100 bytes reach it as two 4096-byte chunks.
    EXPECT_EQ(s->CacheSize(), 4096);
    QByteArray Data(10000, Qt::Uninitialized);
    for (int i = 0; i < Data.size(); ++i)
        Data[i] = char(i * 7);
    // Many small writes, as an export makes them.
    for (int i = 0; i < Data.size(); i += 100)
        EXPECT_EQ(s->Write(Data.constData() + i, 100), 100);
    EXPECT_EQ(Target->Writes, (std::vector<qint64>{4096, 4096}));
    // Position counts cached bytes too. After these queries the remaining 1808 bytes (10000 - 2 *
    // 4096) have reached the target.
    EXPECT_EQ(s->Position(), 10000);
    EXPECT_EQ(s->Size(), 10000);
    EXPECT_EQ(Target->Writes, (std::vector<qint64>{4096, 4096, 1808}));
    EXPECT_EQ(Target->Bytes(), Data);

    // Seeking back overwrites through the target; the rest goes out on destruction.
    s->Seek(2, soFromBeginning);
    // The two bytes written at offset 2 stay in the cache, so the target still shows the old bytes
    // until the wrapper is deleted.
    s->WriteBuffer("AB", 2);
    EXPECT_EQ(Target->Bytes().mid(2, 2), Data.mid(2, 2));
    delete s;
    EXPECT_EQ(Target->Bytes().mid(2, 2), QByteArray("AB"));
    EXPECT_EQ(Target->Size(), 10000);
    // The wrapper was built with false, so the test must free the target itself.
    delete Target; // not owned by the wrapper
}

TEST(lvxStorage, CachedStreamOneLargeWrite)
{
    TRecordingStream Target;
    {
        TCachedStream s(&Target, false);
        QByteArray Data(10000, 'x');
        // One large write is still cut into cache-sized chunks. The 1808-byte tail goes out when s
        // leaves the block.
        EXPECT_EQ(s.Write(Data.constData(), Data.size()), 10000);
        EXPECT_EQ(Target.Writes, (std::vector<qint64>{4096, 4096}));
    }
    EXPECT_EQ(Target.Writes, (std::vector<qint64>{4096, 4096, 1808}));
}

TEST(lvxStorage, CachedStreamRefusals)
{
    TMemoryStream Target;
    TCachedStream s(&Target, false);
    char Buffer[4];
    try {
        // Reading always throws EStreamError.
        s.Read(Buffer, 4);
        ADD_FAILURE() << "read allowed";
    } catch (const EStreamError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TCachedStream does not support reading"));
    }
    // The cache size can change while the cache is empty; after the three bytes below it cannot.
    s.SetCacheSize(16);
    EXPECT_EQ(s.CacheSize(), 16);
    s.WriteBuffer("abc", 3);
    try {
        s.SetCacheSize(8);
        ADD_FAILURE() << "cache size changed with bytes cached";
    } catch (const EStreamError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Changing cache size is allowed only when the cache is empty"));
    }
    EXPECT_EQ(s.CacheSize(), 16);
    // Seeking flushes "abc", which empties the cache so the resize to 8 succeeds. A negative size
    // is refused with ERangeError.
    s.Seek(0, soFromCurrent);
    EXPECT_THROW(s.SetCacheSize(-1), ERangeError);
    s.SetCacheSize(8);
    EXPECT_EQ(s.CacheSize(), 8);

    // No cache: writes go straight through.
    s.SetCacheSize(0);
    // With size 0 the bytes go straight to the target, after the earlier flushed "abc".
    s.WriteBuffer("de", 2);
    EXPECT_EQ(Target.Bytes(), QByteArray("abcde"));
}

TEST(lvxStorage, CachedStreamTargetWriteErrorsPropagate)
{
    TRecordingStream Target;
    TCachedStream s(&Target, false);
    s.SetCacheSize(4);
    Target.Fail = true;
    // "ab" fits the 4-byte cache. "cdef" fills it and the failed target write throws EWriteError.
    s.WriteBuffer("ab", 2);
    EXPECT_THROW(s.WriteBuffer("cdef", 4), EWriteError);
    s.WriteBuffer("g", 1); // the failed chunk is not written again
    // The flush of "g" in Seek fails again.
    EXPECT_THROW(s.Seek(0, soFromCurrent), EWriteError);
    Target.Fail = false;
    s.WriteBuffer("h", 1);
    // Bytes lost to failed writes are dropped and not counted: only "h" reaches the target, and
    // Position is 1.
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(Target.Bytes(), QByteArray("h"));
}

TEST(lvxStorage, CachedStreamFreesAnOwnedFileTarget)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Name = Dir.filePath(QStringLiteral("saida.xml"));
    const QByteArray Data(5000, 'q');
    {
        // true hands the file stream to the wrapper. Destruction writes the last 904 of the 5000
        // bytes and frees the stream, closing the file.
        TCachedStream s(new TFileStream(Name, fmCreate), true);
        s.WriteBuffer(Data);
    }
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Data);
    f.close();
    // The target was closed with the wrapper: the file goes away cleanly.
    EXPECT_TRUE(QFile::remove(Name));
    // Only the one file was created, and it is now removed.
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
}
