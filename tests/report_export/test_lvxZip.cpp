/*
 * Tests the zip writer by building archives from in-memory streams or from disk files and reading
 * the bytes back the way an unzip tool would. The tests feed a list of named streams, or files and
 * folders added one by one, to the archive. The archive writes into a stream that may already hold
 * other bytes. ReadZip then walks from the end record to each header, checks that the two copies
 * of each header agree, inflates each member and checks its CRC, so each test only has to check
 * names, methods, dates and data. The clock is fixed through SetFixedNow wherever the bytes must
 * repeat.
 */
#include "report/export/lvxZip.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

uint16_t Get16(const QByteArray &b, qsizetype at)
{
    // Little-endian, as zip fields are: the bytes 0x50 0x4B read as 0x4B50.
    return uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

uint32_t Get32(const QByteArray &b, qsizetype at)
{
    return uint32_t(Get16(b, at)) | uint32_t(Get16(b, at + 2)) << 16;
}

QByteArray InflateRaw(const QByteArray &in, qsizetype outSize)
{
    QByteArray out(outSize, '\0');
    z_stream z{};
    // A negative window size selects raw deflate, with no zlib header or trailer, which is the
    // form a zip member stores.
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // The output is sized exactly to the stated uncompressed size, so Z_STREAM_END also proves
    // that the stream ends within that size.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u); // nothing after the deflate data
    inflateEnd(&z);
    return out;
}

struct Member {
    QByteArray name;
    uint16_t method = 0, time = 0, date = 0;
    uint32_t crc = 0;
    QByteArray stored; // the bytes as in the archive
    QByteArray data;   // inflated
};

// Reads an archive written at base in bytes the way an unzip tool does: from
// the end record through the central directory to each local header, and
// checks that the two copies of every header agree.
std::vector<Member> ReadZip(const QByteArray &bytes, qsizetype base = 0)
{
    std::vector<Member> members;
    // The end record is a fixed 22 bytes only because there is no archive comment; the comment
    // length at eocd + 20 is checked to be 0 below.
    const qsizetype eocd = bytes.size() - 22;
    EXPECT_GE(eocd, base);
    EXPECT_EQ(Get32(bytes, eocd), 0x06054B50u);
    const uint16_t count = Get16(bytes, eocd + 10);
    // The entry count on this disk must equal the total, as in a single-disk archive.
    EXPECT_EQ(Get16(bytes, eocd + 8), count);
    const uint32_t cdSize = Get32(bytes, eocd + 12);
    const uint32_t cdStart = Get32(bytes, eocd + 16);
    // The central directory must end exactly where the end record begins, with no gap.
    EXPECT_EQ(cdStart + cdSize, uint32_t(eocd));
    EXPECT_EQ(Get16(bytes, eocd + 20), 0);
    // The central directory offset counts from the start of bytes, so a prefix before the archive
    // is already included in it.
    qsizetype p = cdStart;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Get32(bytes, p), 0x02014B50u);
        EXPECT_EQ(Get16(bytes, p + 4), 20);
        EXPECT_EQ(Get16(bytes, p + 6), 20);
        EXPECT_EQ(Get16(bytes, p + 8), 0); // no flags: no UTF-8, no descriptor
        Member m;
        m.method = Get16(bytes, p + 10);
        m.time = Get16(bytes, p + 12);
        m.date = Get16(bytes, p + 14);
        m.crc = Get32(bytes, p + 16);
        const uint32_t csize = Get32(bytes, p + 20), usize = Get32(bytes, p + 24);
        const uint16_t nlen = Get16(bytes, p + 28);
        // With no extra field and no comment, each central entry is 46 bytes plus its name, which
        // the advance of p relies on.
        EXPECT_EQ(Get16(bytes, p + 30), 0);
        EXPECT_EQ(Get16(bytes, p + 32), 0);
        const uint32_t local = Get32(bytes, p + 42);
        m.name = bytes.mid(p + 46, nlen);
        p += 46 + nlen;

        // The local header repeats the central one.
        EXPECT_GE(qsizetype(local), base);
        EXPECT_EQ(Get32(bytes, local), 0x04034B50u);
        EXPECT_EQ(Get16(bytes, local + 4), 20);
        EXPECT_EQ(Get16(bytes, local + 8), m.method);
        EXPECT_EQ(Get16(bytes, local + 10), m.time);
        EXPECT_EQ(Get16(bytes, local + 12), m.date);
        EXPECT_EQ(Get32(bytes, local + 14), m.crc);
        EXPECT_EQ(Get32(bytes, local + 18), csize);
        EXPECT_EQ(Get32(bytes, local + 22), usize);
        EXPECT_EQ(Get16(bytes, local + 26), nlen);
        EXPECT_EQ(Get16(bytes, local + 28), 0);
        EXPECT_EQ(bytes.mid(local + 30, nlen), m.name);
        // The data follows the 30-byte local header and the name; the local extra length is
        // checked to be 0 above.
        m.stored = bytes.mid(local + 30 + nlen, csize);
        if (m.method == 0) {
            EXPECT_EQ(csize, usize);
            m.data = m.stored;
        } else {
            EXPECT_EQ(m.method, 8);
            m.data = InflateRaw(m.stored, usize);
        }
        EXPECT_EQ(uint32_t(m.data.size()), usize);
        // The CRC covers the uncompressed data, so it is checked after inflating.
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()), uInt(m.data.size())), m.crc);
        members.push_back(m);
    }
    // The walk must use up the whole central directory.
    EXPECT_EQ(p, eocd);
    return members;
}

QByteArray Noise(int n)
{
    QByteArray b;
    // A fixed seed makes the same n always give the same bytes, so archives can be compared byte
    // for byte. The letters a to z leave the data only partly compressible.
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b.append(char((x >> 16) % 26 + 'a'));
    }
    return b;
}

QByteArray ZipFromList(const std::vector<std::pair<QString, QByteArray>> &entries, const QByteArray &root,
                       const QByteArray &prefix = QByteArray())
{
    std::vector<std::unique_ptr<TStringStream>> streams;
    TStringList list;
    for (const auto &e : entries) {
        streams.push_back(std::make_unique<TStringStream>(e.second));
        // The stream is left at its end, so the test shows the archive reads each member from
        // position 0 and not from the current position.
        streams.back()->Seek(0, soFromEnd); // the data is read from its start anyway
        list.AddObject(e.first, streams.back().get());
    }
    TMemoryStream out;
    // The prefix makes the archive start past position 0, which tests that the written offsets
    // follow the stream's position.
    out.WriteBuffer(prefix);
    TlvxZipArchive zip;
    zip.RootFolder = root;
    zip.SaveToStreamFromList(&out, &list);
    return out.Bytes();
}

} // namespace

TEST(LvxZip, MembersFromStreamsStoreSmallAndDeflateLarge)
{
    // 128 bytes come out stored and 129 deflated, which pins the limit between the two. The run of
    // 200000 'z' makes big shrink below half its size.
    const QByteArray b128 = Noise(128), b129 = Noise(129), big = Noise(100000) + QByteArray(200000, 'z');
    const QByteArray prefix("some data before the archive");
    const QByteArray zip = ZipFromList({{"C:\\tmp\\x\\Pictures\\Pic0.png", b129},
                                        {"C:\\tmp\\x\\empty", QByteArray()},
                                        {"C:\\tmp\\x\\a128", b128},
                                        {"C:\\tmp\\x\\content.xml", big},
                                        {"/outside/C:\\tmp\\x\\deep\\y.txt", "y"}},
                                       "C:\\tmp\\x\\", prefix);
    ASSERT_TRUE(zip.startsWith(prefix));
    // Offsets count from the start of the stream, past the prefix.
    EXPECT_EQ(Get32(zip, prefix.size()), 0x04034B50u);
    const auto m = ReadZip(zip, prefix.size());
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].name, "Pictures/Pic0.png");
    EXPECT_EQ(m[0].method, 8);
    EXPECT_EQ(m[0].data, b129);
    // Raw deflate: the first byte is a block header, not the zlib 0x78.
    EXPECT_NE(uchar(m[0].stored[0]), 0x78);
    EXPECT_EQ(m[1].name, "empty");
    EXPECT_EQ(m[1].method, 0);
    // An empty member has the CRC 0 and is stored.
    EXPECT_EQ(m[1].crc, 0u);
    EXPECT_TRUE(m[1].data.isEmpty());
    EXPECT_EQ(m[2].method, 0);
    EXPECT_EQ(m[2].stored, b128);
    EXPECT_EQ(m[3].data, big);
    EXPECT_LT(m[3].stored.size(), big.size() / 2);
    // Only the first occurrence of the root is removed.
    EXPECT_EQ(m[4].name, "outside/deep/y.txt");
}

TEST(LvxZip, EmptyArchiveIsTheEndRecordAlone)
{
    // With no members only the 22-byte end record follows the 5-byte prefix; the directory has
    // size 0 and starts at offset 5.
    const QByteArray zip = ZipFromList({}, QByteArray(), "12345");
    ASSERT_EQ(zip.size(), 5 + 22);
    EXPECT_EQ(Get32(zip, 5), 0x06054B50u);
    EXPECT_EQ(Get32(zip, 5 + 12), 0u);
    EXPECT_EQ(Get32(zip, 5 + 16), 5u);
    EXPECT_TRUE(ReadZip(zip, 5).empty());
}

TEST(LvxZip, SameMembersGiveTheSameBytes)
{
    const std::vector<std::pair<QString, QByteArray>> entries = {{"mimetype", "application/x"},
                                                                 {"sub\\content.xml", Noise(5000)}};
    // Stamped with the current local time, here a fixed one.
    const TDateTime agora = EncodeDateTime(2026, 12, 12, 14, 40, 37, 0);
    // The archive stamps members with the current time; a fixed time makes two saves equal, and
    // SetFixedNow(0) restores the real clock.
    SetFixedNow(agora);
    const QByteArray a = ZipFromList(entries, QByteArray());
    const QByteArray b = ZipFromList(entries, QByteArray());
    SetFixedNow(0);
    EXPECT_EQ(a, b);
    const auto m = ReadZip(a);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].name, "sub/content.xml");
    for (const auto &e : m) {
        // DOS date: (year - 1980) << 9 | month << 5 | day, so 2026 gives 46. DOS time: hour << 11
        // | minute << 5 | seconds / 2, so 37 s gives 18.
        EXPECT_EQ(e.date, 46 << 9 | 12 << 5 | 12);
        EXPECT_EQ(e.time, 14 << 11 | 40 << 5 | 18);
    }
}

TEST(LvxZip, DosDateAndTime)
{
    struct Case {
        TDateTime when;
        uint32_t dos;
    } cases[] = {
        {EncodeDateTime(1980, 1, 1, 0, 0, 0, 0), 0x00210000u},
        {EncodeDateTime(2026, 12, 12, 14, 40, 37, 0), uint32_t((46 << 9 | 12 << 5 | 12) << 16 | (14 << 11 | 40 << 5 | 18))},
        {EncodeDateTime(1979, 12, 31, 23, 59, 59, 0), 0u},
        {EncodeDateTime(2200, 1, 1, 0, 0, 0, 0), uint32_t((127 << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29))},
    };
    // 1980-01-01 gives date 0x21 (month 1, day 1) and time 0. Times before 1980 give 0. 2200
    // clamps to the last encodable value: year field 127, December 31, 23:59:58.
    for (const Case &c : cases)
        EXPECT_EQ(lvxDateTimeToDosDateTime(c.when), c.dos) << c.when;
}

TEST(LvxZip, FilesAndFoldersFromDisk)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path() + "/pack";
    ASSERT_TRUE(QDir().mkpath(root + "/sub/deeper"));
    ASSERT_TRUE(QDir().mkpath(root + "/.hiddendir"));
    auto write = [](const QString &name, const QByteArray &data) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(root + "/a.txt", "alpha");
    write(root + "/sub/b.bin", Noise(4000));
    write(root + "/sub/deeper/c", "c");
    write(root + "/.hidden", "not packed");
    write(root + "/.hiddendir/d", "not packed");
    // A linked folder pointing at its parent is not followed.
    ASSERT_TRUE(QFile::link(root, root + "/sub/loop"));

    TlvxZipArchive zip;
    zip.AddFile(root + "/a.txt");
    // The first file added sets RootFolder to its folder with a trailing slash, so names are
    // stored relative to it.
    EXPECT_EQ(zip.RootFolder, (root + "/").toLocal8Bit());
    // A missing file is recorded in Errors rather than thrown, while a missing folder adds no
    // error, so the count of errors stays at 1.
    zip.AddFile(root + "/missing.txt");
    zip.AddDir(root + "/sub");
    zip.AddDir(root + "/nowhere");
    // Three files: a.txt, sub/b.bin and sub/deeper/c; the link back to root inside sub adds
    // nothing.
    EXPECT_EQ(zip.FileCount(), 3);
    ASSERT_EQ(zip.Errors()->Count(), 1);
    EXPECT_EQ(zip.Errors()->Strings(0), "File " + root + "/missing.txt not found!");

    int progress = 0;
    zip.OnProgress = [&](TObject *sender) {
        EXPECT_EQ(sender, &zip);
        ++progress;
    };
    const QString out = tmp.path() + "/out.zip";
    zip.SaveToFile(out);
    // One progress call for each member saved.
    EXPECT_EQ(progress, 3);

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto m = ReadZip(f.readAll());
    ASSERT_EQ(m.size(), 3u);
    QStringList names;
    for (const auto &e : m) {
        names << QString::fromLatin1(e.name);
        EXPECT_NE(e.date, 0); // a file's own date, after 1980
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"a.txt", "sub/b.bin", "sub/deeper/c"}));

    zip.Comment = "kept";
    // Clear resets the files, the errors, RootFolder and Comment.
    zip.Clear();
    EXPECT_EQ(zip.FileCount(), 0);
    EXPECT_EQ(zip.Errors()->Count(), 0);
    EXPECT_TRUE(zip.RootFolder.isEmpty());
    EXPECT_TRUE(zip.Comment.isEmpty());
}

TEST(LvxZip, BadInputRaises)
{
    TMemoryStream out;
    {
        // A listed member without a stream.
        TStringList list;
        list.Add("orphan");
        TlvxZipArchive zip;
        // An entry with no stream object cannot be written.
        EXPECT_THROW(zip.SaveToStreamFromList(&out, &list), EWriteError);
    }
    {
        // A listed file that disappeared before the save.
        QTemporaryDir tmp;
        const QString name = tmp.path() + "/gone";
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        TlvxZipArchive zip;
        zip.AddFile(name);
        ASSERT_EQ(zip.FileCount(), 1);
        // The file is opened only when saving, so deleting it after AddFile fails at SaveToStream.
        QFile::remove(name);
        EXPECT_THROW(zip.SaveToStream(&out), EFOpenError);
    }
    {
        // A name that does not fit the 16-bit length field.
        TStringStream data(QByteArray("x"));
        TStringList list;
        // 70000 characters is more than the 65535 that a 16-bit name length can hold.
        list.AddObject(QString(70000, QLatin1Char('n')), &data);
        TlvxZipArchive zip;
        EXPECT_THROW(zip.SaveToStreamFromList(&out, &list), EWriteError);
    }
}
