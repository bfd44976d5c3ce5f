/*
 * Tests the TrueType reader and subsetter in three ways: against installed Liberation Sans and
 * DejaVu Sans files, against FreeType's reading of the same bytes, and against small fonts built
 * here byte by byte. Helpers read fonts into buffers of exact size, and they parse directories and
 * sum checksums on their own, so the expectations never pass through the code under test.
 * TrueTypeTest turns any message box into a failure and turns thrown Exception messages into
 * strings; SubsetTest adds a FreeType library per test. A face is built on a buffer and needs
 * PrepareFont before its tables are read. Loading writes into that buffer, so tests compare
 * against a separate copy of the original bytes.
 */
#include "report/pdf/lvxTrueTypeFont.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/Graphics.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace {

// Fixed system paths. When a file is absent, Font reports a failure, so the tests that need it
// fail rather than skip.
const char *const LiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char *const LiberationSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char *const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Font bytes in a buffer of exactly their size, so that the sanitizer sees
// any read past the end.
using Bytes = std::vector<quint8>;

// An empty result stands for a file that could not be opened; Font turns that into a test failure.
Bytes ReadFont(const char *path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// Font data is big-endian; these read and write 16- and 32-bit words at any byte address.
quint16 U16(const quint8 *p) { return qFromBigEndian<quint16>(p); }
quint32 U32(const quint8 *p) { return qFromBigEndian<quint32>(p); }
void PutU16(quint8 *p, quint16 v) { qToBigEndian<quint16>(v, p); }
void PutU32(quint8 *p, quint32 v) { qToBigEndian<quint32>(v, p); }

// An independent reading of a directory: tag → (offset, length, checkSum).
struct Entry { quint32 offset, length, checkSum; quint32 recordPos; };
// Reads the offset table at face: the table count is at +4, and 16-byte records follow from +12,
// each holding tag, checkSum, offset and length. Offsets are kept as stored, counted from the
// start of data, which is also how collection faces store them. recordPos keeps where each record
// lies so tests can damage one of its fields. A repeated tag keeps its last record.
std::map<std::string, Entry> Directory(const quint8 *data, quint32 face = 0)
{
    std::map<std::string, Entry> entries;
    const quint16 n = U16(data + face + 4);
    for (quint16 i = 0; i < n; ++i) {
        const quint8 *r = data + face + 12 + 16 * i;
        entries[std::string(reinterpret_cast<const char *>(r), 4)] = {U32(r + 8), U32(r + 12), U32(r + 4), face + 12 + 16u * i};
    }
    return entries;
}

// Adds the bytes as big-endian 32-bit words, wrapping modulo 2^32. A tail shorter than four bytes
// is padded with zeros, so a length of 5 adds the first word plus the fifth byte times 2^24.
quint32 Sum(const quint8 *p, quint32 length)
{
    quint32 sum = 0;
    for (quint32 i = 0; i < length; i += 4) {
        quint8 word[4] = {};
        std::memcpy(word, p + i, std::min<quint32>(4, length - i));
        sum += U32(word);
    }
    return sum;
}

// Fails the test on any message box unless a test installs its own answer.
class TrueTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Returning IDNO lets the code under test go on once the failure is recorded.
        SetMessageBoxHook([](const QString &text, const QString &, unsigned) {
            ADD_FAILURE() << "unexpected message box: " << text.toStdString();
            return IDNO;
        });
    }
    // Cleared so that a hook capturing a finished test's locals is not left installed.
    void TearDown() override { SetMessageBoxHook({}); }

    static Bytes Font(const char *path)
    {
        Bytes data = ReadFont(path);
        if (data.empty())
            ADD_FAILURE() << "font not installed: " << path;
        return data;
    }
    // Builds a face on data in place and prepares it with an empty tag list; by default a checksum
    // fault throws. data must outlive the face, and PrepareFont changes it.
    static std::unique_ptr<TrueTypeFont> Face(Bytes &data, ChecksumFaultAction action = ChecksumFaultAction_ThrowException)
    {
        auto face = std::make_unique<TrueTypeFont>(data.data(), quint32(data.size()), data.data(), action);
        face->PrepareFont({});
        return face;
    }
    // Returns the message of an Exception thrown by action. When nothing is thrown, it returns the
    // fixed text "(no error)" that the tests compare against. Other exception types are not
    // caught.
    static QString ErrorOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }
};

// --------------------------------------------------------------- tables

TEST_F(TrueTypeTest, TablesThatWriteThemselvesBackGiveTheSourceBytes)
{
    for (const char *path : {LiberationSans, DejaVuSans}) {
        SCOPED_TRACE(path);
        const Bytes original = Font(path);
        Bytes data = original;
        auto face = Face(data);
        // Room past the font to save each table into, with a sentinel after.
        const quint32 area = quint32((data.size() + 3) & ~size_t(3));
        // area is the font size rounded up to four, e.g. 1001 becomes 1004. 70000 bytes of 0xEE
        // follow as room for each table saved here, and a 0xEE byte left just past a table shows
        // nothing spilled over.
        data.resize(area + 70000, 0xEE);
        const auto dirOf = Directory(original.data());
        for (const char *tag : {"hhea", "maxp", "OS/2", "head", "cvt ", "hmtx", "prep"}) {
            SCOPED_TRACE(tag);
            TrueTypeTable *table = face->GetTable(TrueTypeTable::Tag(tag));
            ASSERT_TRUE(table);
            const Entry source = dirOf.at(tag);
            // Refilled before each table, so bytes left by the previous table cannot pass for this
            // one's padding or sentinel.
            std::fill(data.begin() + area, data.end(), 0xEE);
            // Save writes the table at area and returns the offset just past what it wrote.
            const quint32 next = table->Save(data.data(), area, quint32(data.size()));
            // Loading cleared head's checkSumAdjustment in data. The header is therefore saved
            // again with the value read from the original file, so the byte comparison holds.
            if (table == face->GetTable(TrueTypeTable::Tag("head")))
                static_cast<FontHeaderClass *>(table)->SaveFontHeader(data.data(), U32(original.data() + source.offset + 8));
            const quint32 padded = (source.length + 3) & ~3u;
            // hhea and maxp end their output at their exact length. The others pad to a multiple
            // of four, so a table of 86 bytes returns area + 88.
            EXPECT_EQ(next, std::string(tag) == "hhea" || std::string(tag) == "maxp" ? area + source.length : area + padded);
            EXPECT_EQ(0, std::memcmp(data.data() + area, original.data() + source.offset, source.length));
            // The padding bytes must be zero, not left as the sentinel.
            for (quint32 i = source.length; i < padded; ++i)
                EXPECT_EQ(data[area + i], 0) << "padding byte " << i;
            // Nothing written past the table's own bytes (an OS/2 of version
            // 1 is 86 bytes, not the 96 of the later versions).
            EXPECT_EQ(data[area + padded], 0xEE);
            // Save also moves the table's recorded offset to where the table was written.
            EXPECT_EQ(table->offset(), area);
        }
    }
}

TEST_F(TrueTypeTest, LoadedTablesReadAsTheFontSays)
{
    Bytes data = Font(LiberationSans);
    const Bytes original = data;
    auto face = Face(data);
    auto *head = static_cast<FontHeaderClass *>(face->GetTable(TrueTypeTable::Tag("head")));
    const Entry headEntry = Directory(original.data()).at("head");
    // Expected values are those of the installed Liberation Sans regular file.
    EXPECT_EQ(head->unitsPerEm(), 2048);
    EXPECT_EQ(head->font_header.magicNumber, 0x5F0F3CF5u);
    EXPECT_NE(U32(original.data() + headEntry.offset + 8), 0u);
    // PrepareFont zeroes checkSumAdjustment in the buffer it reads, while the original copy keeps
    // its nonzero value.
    EXPECT_EQ(U32(data.data() + headEntry.offset + 8), 0u) << "checkSumAdjustment cleared in the data";

    auto *hhea = static_cast<HorizontalHeaderClass *>(face->GetTable(TrueTypeTable::Tag("hhea")));
    auto *hmtx = static_cast<HorizontalMetrixClass *>(face->GetTable(TrueTypeTable::Tag("hmtx")));
    EXPECT_EQ(hmtx->NumberOfMetrics, hhea->NumberOfHMetrics());
    // GetItem past the last long metric repeats the last metric's advance and, per these checks,
    // its lsb too.
    const longHorMetric last = hmtx->GetItem(hmtx->NumberOfMetrics - 1);
    const longHorMetric beyond = hmtx->GetItem(hmtx->NumberOfMetrics + 5);
    EXPECT_EQ(beyond.advanceWidth, last.advanceWidth);
    EXPECT_EQ(beyond.lsb, last.lsb);

    auto *os2 = static_cast<OS2WindowsMetricsClass *>(face->GetTable(TrueTypeTable::Tag("OS/2")));
    EXPECT_EQ(os2->Ascent(), 1854);
    EXPECT_EQ(os2->Descent(), 434);
    EXPECT_EQ(face->FamilyName(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(face->Names()->Item(4), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(static_cast<PostScriptClass *>(face->GetTable(TrueTypeTable::Tag("post")))->ItalicAngle(), 0.0);

    // Published-layout kern subtables carry their version in the word read
    // as coverage, so they give no pairs.
    auto *kern = static_cast<KerningTableClass *>(face->GetTable(TrueTypeTable::Tag("kern")));
    ASSERT_EQ(kern->kerning_subtables_collection.size(), 1u);
    EXPECT_TRUE(kern->kerning_subtables_collection[0]->zero_pairs.empty());
    // Item takes the pair as the left glyph << 16 plus the right glyph, here glyphs 36 and 57.
    EXPECT_EQ(kern->Item((36u << 16) + 57), 0);
}

TEST_F(TrueTypeTest, CharacterMapAndAdvancesAgreeWithFreeType)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const char *path : {LiberationSans, DejaVuSans}) {
        SCOPED_TRACE(path);
        Bytes data = Font(path);
        const Bytes original = data;
        auto face = Face(data);
        FT_Face ft;
        // FreeType reads the untouched copy, because loading has changed the face's buffer.
        ASSERT_EQ(FT_New_Memory_Face(library, original.data(), FT_Long(original.size()), 0, &ft), 0);
        auto *cmap = static_cast<CmapTableClass *>(face->GetTable(TrueTypeTable::Tag("cmap")));
        int mismatches = 0;
        // Every 16-bit character code is looked up both ways. Each mismatch up to the fourth is
        // reported, and the first one already fails the test; later ones are only counted.
        for (quint32 ch = 0; ch <= 0xFFFF; ++ch)
            if (cmap->GetGlyphIndex(quint16(ch)) != FT_Get_Char_Index(ft, ch) && ++mismatches < 5)
                ADD_FAILURE() << "character " << ch;
        auto *hmtx = static_cast<HorizontalMetrixClass *>(face->GetTable(TrueTypeTable::Tag("hmtx")));
        for (FT_Long g = 0; g < ft->num_glyphs; ++g) {
            // FT_LOAD_NO_SCALE leaves the advance in font units, the same units that hmtx holds.
            ASSERT_EQ(FT_Load_Glyph(ft, FT_UInt(g), FT_LOAD_NO_SCALE), 0);
            ASSERT_EQ(hmtx->GetItem(int(g)).advanceWidth, ft->glyph->metrics.horiAdvance) << "glyph " << g;
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
}

// A font of one table with the given tag and bytes, for the table classes.
Bytes OneTable(const char *tag, const Bytes &table)
{
    // Writes the TrueType header with one table, leaving the search fields at zero. The single
    // 16-byte record at 12 holds the tag, a zero checkSum, offset 28 and the table's length, and
    // the table bytes follow at 28. Table classes are given data + 12, the record itself.
    Bytes data(12 + 16, 0);
    PutU32(data.data(), 0x00010000);
    PutU16(data.data() + 4, 1);
    std::memcpy(data.data() + 12, tag, 4);
    PutU32(data.data() + 20, 28);
    PutU32(data.data() + 24, quint32(table.size()));
    data.insert(data.end(), table.begin(), table.end());
    return data;
}

Bytes CmapWithSubtable(quint16 format, quint16 encoding = 1)
{
    // A cmap header of version 0 with one encoding record (platform 3, the given encoding, offset
    // 12), followed by a subtable header with the given format and length 16. All other bytes stay
    // zero.
    Bytes t(12 + 16, 0);
    PutU16(t.data() + 2, 1);
    PutU16(t.data() + 4, 3);
    PutU16(t.data() + 6, encoding);
    PutU32(t.data() + 8, 12);
    PutU16(t.data() + 12, format);
    PutU16(t.data() + 14, 16);
    return t;
}

TEST_F(TrueTypeTest, CharacterMapFormats)
{
    struct Case { quint16 format, encoding; const char *error; };
    // Formats 0, 2 and 6 throw on load. Format 12, and a record of another encoding, load without
    // error and map nothing.
    const Case cases[] = {
        {0, 1, "TO DO: ByteEncoding cmap format not implemented"},
        {2, 1, "TO DO: HighByteMapping cmap format not implemented"},
        {6, 1, "TO DO: TrimmedTable cmap format not implemented"},
        {12, 1, "(no error)"},
        {0, 0, "(no error)"},   // only platform 3 / encoding 1 is read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        Bytes data = OneTable("cmap", CmapWithSubtable(c.format, c.encoding));
        // Built on the directory record as OneTable lays it out; LoadCmapTable gets the whole
        // font.
        CmapTableClass cmap(data.data() + 12);
        EXPECT_EQ(ErrorOf([&] { cmap.LoadCmapTable(data.data(), quint32(data.size())); }), QString::fromUtf8(c.error));
        if (QString::fromUtf8(c.error) == QStringLiteral("(no error)")) {
            EXPECT_EQ(cmap.GetGlyphIndex('A'), 0);
        }
    }

    // Format 4 with two segments: 'A'..'C' by delta, 'x'..'y' through the
    // glyph array, and the closing 0xFFFF segment.
    Bytes t(12, 0);
    PutU16(t.data() + 2, 1);
    PutU16(t.data() + 4, 3);
    PutU16(t.data() + 6, 1);
    PutU32(t.data() + 8, 12);
    // Words of a format 4 subtable: format, length (set below), language, segCountX2 of 6 for
    // three segments, three zero search fields, endCode C, y, FFFF, a pad, startCode A, x, FFFF,
    // idDelta -60, 0, 1, idRangeOffset 0, 4, 0, then glyphIdArray 7, 9. Traced: 'A' gives 65 - 60
    // = 5 and 'C' gives 7. For 'x', offset 4 leads from the second idRangeOffset word past the
    // third to glyph 7, and 'y' reads one word further, giving 9. For 0xFFFF, adding 1 wraps to 0.
    const quint16 sub[] = {4, 0 /*length*/, 0, 6, 0, 0, 0,
                           'C', 'y', 0xFFFF, 0,
                           'A', 'x', 0xFFFF,
                           quint16(-60), 0, 1,
                           0, 4, 0,
                           7, 9};
    for (quint16 v : sub) {
        t.push_back(quint8(v >> 8));
        t.push_back(quint8(v));
    }
    // sizeof(sub) is 22 words, or 44 bytes, the value of the subtable's length field.
    PutU16(t.data() + 12 + 2, quint16(sizeof(sub)));
    Bytes data = OneTable("cmap", t);
    CmapTableClass cmap(data.data() + 12);
    cmap.LoadCmapTable(data.data(), quint32(data.size()));
    // The two words after the idRangeOffset array are read as the glyph array.
    EXPECT_EQ(cmap.GlyphIndexArray.size(), 2u);
    const std::pair<quint16, quint16> expected[] = {{'@', 0}, {'A', 5}, {'C', 7}, {'D', 0}, {'x', 7}, {'y', 9}, {'z', 0}, {0xFFFF, 0}};
    for (auto [ch, glyph] : expected)
        EXPECT_EQ(cmap.GetGlyphIndex(ch), glyph) << ch;
}

TEST_F(TrueTypeTest, NameRecordsByLowByteOfTheirId)
{
    // Records: (3,1,id 257) "Alfa", (1,0,id 1) "Mac", (3,1,id 1) "beta", (3,1,id 1) "Gama".
    struct Rec { quint16 platform, encoding, id; QString text; };
    const Rec recs[] = {{3, 1, 257, QStringLiteral("Alfa")}, {1, 0, 1, QStringLiteral("Mac")},
                        {3, 1, 1, QStringLiteral("beta")}, {3, 1, 1, QStringLiteral("Gama")}};
    // Name table header: format 0, count 4, and a string offset of 6 + 48 = 54, just past the four
    // 12-byte records. Each record gets platform, encoding, name id, byte length, and an offset
    // into the storage built alongside in UTF-16 big-endian. The language field is left 0.
    Bytes t(6 + 12 * 4, 0);
    PutU16(t.data() + 2, 4);
    PutU16(t.data() + 4, quint16(t.size()));
    Bytes storage;
    for (int i = 0; i < 4; ++i) {
        quint8 *r = t.data() + 6 + 12 * i;
        PutU16(r, recs[i].platform);
        PutU16(r + 2, recs[i].encoding);
        PutU16(r + 6, recs[i].id);
        PutU16(r + 8, quint16(recs[i].text.size() * 2));
        PutU16(r + 10, quint16(storage.size()));
        for (QChar c : recs[i].text) {
            storage.push_back(quint8(c.unicode() >> 8));
            storage.push_back(quint8(c.unicode()));
        }
    }
    t.insert(t.end(), storage.begin(), storage.end());
    Bytes data = OneTable("name", t);
    NameTableClass name(data.data() + 12);
    name.Load(data.data(), quint32(data.size()));
    QString result;
    struct Case { QString search; bool found; QString result; };
    // IsHasFontName(1, ...) matches ids whose low byte is 1, so id 257 counts too. An empty search
    // takes the first platform 3 record, the search ignores case, and the platform 1 record is not
    // considered. Without a match, it returns false and result holds the last text considered.
    const Case cases[] = {
        {QString(), true, QStringLiteral("Alfa")},
        {QStringLiteral("BETA"), true, QStringLiteral("beta")},
        {QStringLiteral("gama"), true, QStringLiteral("Gama")},
        {QStringLiteral("Mac"), false, QStringLiteral("Gama")},   // none equal: the last considered
    };
    for (const Case &c : cases) {
        EXPECT_EQ(name.IsHasFontName(1, c.search, result), c.found) << c.search.toStdString();
        EXPECT_EQ(result, c.result) << c.search.toStdString();
    }
    // With no record of id 2, the result is an empty string.
    EXPECT_EQ(name.Item(2), QString());

    // A record whose text runs past the table is refused.
    Bytes broken = data;
    // 28 is the table start, +6 the first record and +8 its length field, so 200 bytes run past
    // the storage. The error comes from reading the item, not from Load.
    PutU16(broken.data() + 28 + 6 + 8, 200);
    NameTableClass damaged(broken.data() + 12);
    damaged.Load(broken.data(), quint32(broken.size()));
    EXPECT_EQ(ErrorOf([&] { damaged.Item(1); }), QStringLiteral("TrueType font format error"));
}

TEST_F(TrueTypeTest, KerningPairsAndEmptyKerningTables)
{
    // A subtable whose first word is 1 gives its pairs; the first one of a key wins.
    Bytes t = {0, 0, 0, 1,
               0, 1, 0, 32, 0, 0,   // first word 1, length 32
               0, 3, 0, 0, 0, 0, 0, 0,   // nPairs 3
               0, 5, 0, 7, 0xFF, 0xF6,  // (5,7) -10
               0, 5, 0, 7, 0, 20,       // (5,7) again
               0, 1, 0, 2, 0, 30};
    // Table header version 0 with one subtable. The subtable header holds the first word 1, length
    // 32, then 0, followed by nPairs 3 and three zero search words. Pairs follow as left, right
    // and value, where 0xFFF6 is -10.
    Bytes data = OneTable("kern", t);
    KerningTableClass kern(data.data() + 12);
    kern.Load(data.data(), quint32(data.size()));
    // Of the two (5,7) pairs, the first one, -10, is kept.
    EXPECT_EQ(kern.Item((5u << 16) + 7), -10);
    EXPECT_EQ(kern.Item((1u << 16) + 2), 30);
    // Pairs are ordered, so (2,1) was never given and reads 0.
    EXPECT_EQ(kern.Item((2u << 16) + 1), 0);

    // No subtables (the word read as their count is 0 in tables of the
    // Apple layout): every value is 0 rather than an error.
    Bytes none = OneTable("kern", {0, 1, 0, 0, 0, 0, 0, 0});
    // The table is the word 1 followed by a zero word, which is read as no subtables.
    KerningTableClass empty(none.data() + 12);
    empty.Load(none.data(), quint32(none.size()));
    EXPECT_EQ(empty.Item(5), 0);

    // A subtable running past the table is refused.
    Bytes past = OneTable("kern", {0, 0, 0, 2, 0, 0, 0, 6, 0, 1});
    // The header announces two subtables, but the ten bytes hold only the header and one six-byte
    // subtable.
    KerningTableClass broken(past.data() + 12);
    EXPECT_EQ(ErrorOf([&] { broken.Load(past.data(), quint32(past.size())); }), QStringLiteral("TrueType font format error"));
}

TEST_F(TrueTypeTest, PostIsSavedAsVersionThreeAndPrepIsPadded)
{
    Bytes data = Font(LiberationSans);
    const Bytes original = data;
    auto face = Face(data);
    const auto dirOf = Directory(original.data());
    const quint32 area = quint32((data.size() + 3) & ~size_t(3));
    data.resize(area + 4096, 0xEE);

    auto *post = static_cast<PostScriptClass *>(face->GetTable(TrueTypeTable::Tag("post")));
    // The source post table is version 2, the version that carries glyph names.
    EXPECT_EQ(U32(original.data() + dirOf.at("post").offset), 0x00020000u);
    // Saved as version 3: only the 32-byte header, with its version word replaced and the other 28
    // bytes copied. length and checkSum are updated to describe what was written.
    EXPECT_EQ(post->Save(data.data(), area, quint32(data.size())), area + 32);
    EXPECT_EQ(U32(data.data() + area), 0x00030000u);
    EXPECT_EQ(0, std::memcmp(data.data() + area + 4, original.data() + dirOf.at("post").offset + 4, 28));
    EXPECT_EQ(post->length(), 32u);
    EXPECT_EQ(post->checkSum(), Sum(data.data() + area, 32));

    auto *prep = static_cast<PreProgramClass *>(face->GetTable(TrueTypeTable::Tag("prep")));
    // Loading pads the 835-byte prep program with one zero byte, giving 836.
    EXPECT_EQ(dirOf.at("prep").length, 835u);
    EXPECT_EQ(prep->length(), 836u);
    EXPECT_EQ(prep->pre_program.back(), '\0');

    // A prep of 5 bytes ending the data becomes 8 bytes with three zeros.
    Bytes small = OneTable("prep", {1, 2, 3, 4, 5});
    // In small, the prep table runs from 28 to 33, the end of the data. Save at 40 then writes it
    // padded to 8 bytes and returns 48.
    PreProgramClass five(small.data() + 12);
    five.Load(small.data(), quint32(small.size()));
    small.resize(small.size() + 16, 0xEE);
    EXPECT_EQ(five.Save(small.data(), 40, quint32(small.size())), 48u);
    EXPECT_EQ(Bytes(small.begin() + 40, small.begin() + 48), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
}

// ------------------------------------------------------------- bad data

TEST_F(TrueTypeTest, DamagedFontDataIsRefused)
{
    const Bytes font = Font(LiberationSans);
    const auto dirOf = Directory(font.data());
    const QString formatError = QStringLiteral("TrueType font format error");
    struct Case { const char *what; std::function<void(Bytes &)> damage; QString error; };
    // The offsets follow the table layouts: hhea +34 is numberOfHMetrics, head +18 is unitsPerEm
    // and +50 is indexToLocFormat, and cmap +2 and name +2 are the record counts. cmap +4 + 16 + 4
    // is the offset field of the third 8-byte encoding record, and recordPos + 8 and + 12 are a
    // directory record's offset and length. A head table of 40 bytes is shorter than its fields.
    const Case cases[] = {
        {"cut in the middle of glyf", [](Bytes &d) { d.resize(100000); }, formatError},
        {"cut inside the directory", [](Bytes &d) { d.resize(100); }, formatError},
        {"table offset out of range", [&](Bytes &d) { PutU32(d.data() + dirOf.at("name").recordPos + 8, 0xFFFFFFF0); }, formatError},
        {"table length out of range", [&](Bytes &d) { PutU32(d.data() + dirOf.at("cvt ").recordPos + 12, 0x7FFFFFFF); }, formatError},
        {"more metrics than hmtx holds", [&](Bytes &d) { PutU16(d.data() + dirOf.at("hhea").offset + 34, 0xFFFF); }, formatError},
        {"no metrics", [&](Bytes &d) { PutU16(d.data() + dirOf.at("hhea").offset + 34, 0); }, formatError},
        {"cmap records past the table", [&](Bytes &d) { PutU16(d.data() + dirOf.at("cmap").offset + 2, 5000); }, formatError},
        {"cmap subtable offset past the table", [&](Bytes &d) { PutU32(d.data() + dirOf.at("cmap").offset + 4 + 16 + 4, 0x00FFFFFF); }, formatError},
        {"cmap segments past the table", [&](Bytes &d) {
             // The third encoding record's offset leads to its subtable. +6 is that subtable's
             // segCountX2 word in format 4, set here so the segments run past the table.
             const quint8 *cmap = d.data() + dirOf.at("cmap").offset;
             PutU16(d.data() + dirOf.at("cmap").offset + U32(cmap + 4 + 16 + 4) + 6, 0xFFFE);
         }, formatError},
        {"name records past the table", [&](Bytes &d) { PutU16(d.data() + dirOf.at("name").offset + 2, 0xFFFF); }, formatError},
        {"em of zero", [&](Bytes &d) { PutU16(d.data() + dirOf.at("head").offset + 18, 0); }, formatError},
        {"short head", [&](Bytes &d) { PutU32(d.data() + dirOf.at("head").recordPos + 12, 40); }, formatError},
        {"loca format 2", [&](Bytes &d) { PutU16(d.data() + dirOf.at("head").offset + 50, 2); },
         QStringLiteral("Unsupported Index to Location format")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = font;
        c.damage(data);
        // Capacity is cut to the size, so a read past the end falls outside the allocation, where
        // the sanitizer sees it.
        data.shrink_to_fit();
        // Loading, preparing every face and packing glyphs 36 and 37 all run inside ErrorOf, so
        // the expected error may come from any of these steps.
        EXPECT_EQ(ErrorOf([&] {
                      TrueTypeCollection collection;
                      collection.Initialize(data.data(), int(data.size()));
                      for (const auto &face : collection.FontCollection())
                          face->PrepareFont({});
                      TrueTypeFont *face = collection.FontCollection().front().get();
                      collection.PackFont(face, {36, 37});
                  }),
                  c.error);
    }
}

TEST_F(TrueTypeTest, DamagedGlyphsAreRefusedWhenPacking)
{
    const Bytes font = Font(LiberationSans);
    const auto dirOf = Directory(font.data());
    // The font uses 32-bit loca entries, so glyph g's bytes run from loca entry g to entry g + 1,
    // both counted from the start of glyf.
    const quint32 loca = dirOf.at("loca").offset, glyf = dirOf.at("glyf").offset;
    struct Case { const char *what; std::function<void(Bytes &)> damage; };
    const Case cases[] = {
        // Glyph 36 ('A') ends past the glyf table.
        {"location past glyf", [&](Bytes &d) { PutU32(d.data() + loca + 4 * 37, 0x7FFFFFF0); }},
        // Glyph 36 ends before it starts.
        {"locations going back", [&](Bytes &d) { PutU32(d.data() + loca + 4 * 37, U32(d.data() + loca + 4 * 36) - 4); }},
        // Glyph 36 turned composite with components running past its bytes.
        {"components past the glyph", [&](Bytes &d) {
             // numberOfContours 0xFFFF marks the glyph composite. From byte 10, every four bytes
             // get flags 0x0021 (word arguments, more components) and glyph 3. A component with
             // word arguments is 8 bytes long, so each next component lands on another such pair
             // of words, and the chain never ends inside the glyph.
             const quint32 at = glyf + U32(d.data() + loca + 4 * 36);
             const quint32 size = U32(d.data() + loca + 4 * 37) - U32(d.data() + loca + 4 * 36);
             PutU16(d.data() + at, 0xFFFF);
             for (quint32 p = 10; p + 4 <= size; p += 4) {
                 PutU16(d.data() + at + p, 0x0021);
                 PutU16(d.data() + at + p + 2, 3);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = font;
        c.damage(data);
        // Checksums are ignored because the damage breaks them; the fault must be found while
        // packing glyph 36.
        auto face = Face(data, ChecksumFaultAction_IgnoreChecksum);
        face->AddCharacterToKeepList(36);
        EXPECT_EQ(ErrorOf([&] { face->PackFont(true); }), QStringLiteral("TrueType font format error"));
    }
}

// ----------------------------------------------------------- collections

// A collection of the given fonts (version 1 or 2 header).
Bytes Collection(const std::vector<Bytes> &fonts, quint32 version)
{
    // Header: the ttcf tag, the version, the face count and one offset per face, plus 12 more
    // bytes in a version 2 header. Two faces in version 1 give 20 bytes.
    const quint32 header = 12 + 4 * quint32(fonts.size()) + (version == 0x00020000 ? 12 : 0);
    Bytes data(header, 0);
    std::memcpy(data.data(), "ttcf", 4);
    PutU32(data.data() + 4, version);
    PutU32(data.data() + 8, quint32(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Each face starts on a four-byte boundary.
        while (data.size() % 4)
            data.push_back(0);
        const quint32 base = quint32(data.size());
        PutU32(data.data() + 12 + 4 * i, base);
        data.insert(data.end(), fonts[i].begin(), fonts[i].end());
        const quint16 n = U16(data.data() + base + 4);
        // Table offsets in a collection count from the start of the file, so each record's offset
        // is shifted by the face's base.
        for (quint16 t = 0; t < n; ++t) {
            quint8 *offset = data.data() + base + 12 + 16 * t + 8;
            PutU32(offset, U32(offset) + base);
        }
    }
    return data;
}

TEST_F(TrueTypeTest, FacesOfFilesAndCollections)
{
    const Bytes regular = Font(LiberationSans), bold = Font(LiberationSansBold);
    struct Case { const char *what; Bytes data; size_t faces; QString error; };
    Bytes otto = regular;
    std::memcpy(otto.data(), "OTTO", 4);
    Bytes unknown = regular;
    std::memcpy(unknown.data(), "true", 4);
    Bytes version3 = Collection({regular}, 0x00030000);
    // Expected face counts and errors. OTTO gives no face and no error, and LoadFont then returns
    // null. An unknown tag, collection version 3 and a two-byte file are each refused.
    const Case cases[] = {
        {"single font", regular, 1, QString()},
        {"collection 1.0", Collection({regular, bold}, 0x00010000), 2, QString()},
        {"collection 2.0", Collection({regular, bold}, 0x00020000), 2, QString()},
        {"OTTO", otto, 0, QString()},
        {"unknown", unknown, 0, QStringLiteral("TrueType font format error")},
        {"collection 3.0", version3, 0, QStringLiteral("Unknown font collection version")},
        {"too short", Bytes{0, 1}, 0, QStringLiteral("TrueType font format error")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = c.data;
        TrueTypeCollection collection;
        // Initialize is wrapped so that the face count is checked even after it throws.
        const QString error = ErrorOf([&] { collection.Initialize(data.data(), int(data.size())); });
        EXPECT_EQ(error, c.error.isEmpty() ? QStringLiteral("(no error)") : c.error);
        EXPECT_EQ(collection.FontCollection().size(), c.faces);
        if (c.faces == 0 && c.error.isEmpty()) {
            TFont font;
            EXPECT_EQ(collection.LoadFont(font), nullptr);
        }
    }
}

TEST_F(TrueTypeTest, FaceChoiceByNameWithSubstitution)
{
    const Bytes regular = Font(LiberationSans), bold = Font(LiberationSansBold);
    struct Case { QString name; TFontStyles style; int face; QString substitution; };
    // A family name alone picks the regular face, while a name ending in Bold or the bold style
    // picks the bold face. An unknown family falls back to face 0, and SubstitutionName records
    // the request with its styles and the family used.
    const Case cases[] = {
        {QStringLiteral("Liberation Sans"), {}, 0, QString()},
        {QStringLiteral("Liberation Sans Bold"), {}, 1, QString()},
        {QStringLiteral("Liberation Sans"), {fsBold}, 1, QString()},
        {QStringLiteral("Arial"), {fsBold, fsItalic}, 0, QStringLiteral("Arial Bold Italic - Liberation Sans")},
        {QStringLiteral("ＭＳ Ｐゴシック"), {fsBold}, 0, QStringLiteral("MS PGothic - Liberation Sans")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Bytes data = Collection({regular, bold}, 0x00010000);
        TrueTypeCollection collection;
        collection.Initialize(data.data(), int(data.size()));
        TFont font;
        font.SetName(c.name);
        font.SetStyle(c.style);
        TrueTypeFont *face = collection.LoadFont(font);
        ASSERT_EQ(face, collection.FontCollection()[size_t(c.face)].get());
        EXPECT_EQ(face->SubstitutionName(), c.substitution);
    }
    Bytes data = regular;
    TrueTypeCollection single;
    single.Initialize(data.data(), int(data.size()));
    TFont font;
    font.SetName(QStringLiteral("Liberation Sans"));
    single.LoadFont(font);
    // Item looks up a face by name and throws for an unknown name instead of substituting.
    EXPECT_EQ(single.Item(QStringLiteral("Liberation Sans")), single.FontCollection()[0].get());
    EXPECT_EQ(ErrorOf([&] { single.Item(QStringLiteral("Arial")); }), QStringLiteral("Font not found in collection"));
}

TEST_F(TrueTypeTest, TableChecksums)
{
    const Bytes font = Font(LiberationSans);
    const auto dirOf = Directory(font.data());
    Bytes damaged = font;
    // One flipped bit in gasp and one in cvt break both tables' checksums.
    damaged[dirOf.at("gasp").offset] ^= 1;
    damaged[dirOf.at("cvt ").offset + 3] ^= 1;
    const Entry gasp = dirOf.at("gasp");
    // The sum that the damaged gasp now has, which the error text gives before the stored sum.
    const quint32 gaspSum = Sum(damaged.data() + gasp.offset, gasp.length);

    {
        Bytes data = damaged;
        TrueTypeFont face(data.data(), quint32(data.size()), data.data(), ChecksumFaultAction_ThrowException);
        // cvt is checked before gasp, so it is the one reported. The message goes on with the
        // sums, hence startsWith.
        const QString expected = QStringLiteral("Table ID \"cvt \" checksum error.");
        EXPECT_TRUE(ErrorOf([&] { face.PrepareFont({}); }).startsWith(expected));
    }
    {
        Bytes data = damaged;
        TrueTypeFont face(data.data(), quint32(data.size()), data.data(), ChecksumFaultAction_ThrowException);
        // With cvt in the tag list, its fault is passed over and gasp's fault is raised instead,
        // with the computed sum first and the stored sum second.
        std::vector<quint32> skip = {TrueTypeTable::Tag("cvt ")};
        EXPECT_EQ(ErrorOf([&] { face.PrepareFont(skip); }),
                  QStringLiteral("Table ID \"gasp\" checksum error.%1 %2").arg(gaspSum).arg(gasp.checkSum));
    }
    {
        // Warned once per damaged table, loading goes on whatever the answer.
        QStringList boxes;
        // answer flips before each return, so the first box gets IDNO and the second IDYES. Both
        // tables are still reported, and LoadFont still returns a face.
        int answer = IDYES;
        SetMessageBoxHook([&](const QString &text, const QString &caption, unsigned flags) {
            EXPECT_EQ(caption, QStringLiteral("Font table checksum error"));
            EXPECT_EQ(flags, unsigned(MB_YESNO));
            boxes << text.left(15);
            answer = answer == IDYES ? IDNO : IDYES;
            return answer;
        });
        Bytes data = damaged;
        TrueTypeCollection collection;
        collection.Initialize(data.data(), int(data.size()));
        TFont f;
        f.SetName(QStringLiteral("Liberation Sans"));
        ASSERT_TRUE(collection.LoadFont(f));
        EXPECT_EQ(boxes, (QStringList{QStringLiteral("Table ID \"cvt \""), QStringLiteral("Table ID \"gasp\"")}));
    }
    {
        // Families known for wrong sums are not checked: rename the family
        // (which also breaks the name table's sum).
        SetMessageBoxHook([](const QString &text, const QString &, unsigned) {
            ADD_FAILURE() << text.toStdString();
            return IDNO;
        });
        // Every platform 3 record of name id 1 is rewritten in place with the nine characters of
        // the new family. They fit in the storage of the longer original text.
        Bytes data = damaged;
        const quint8 *name = data.data() + dirOf.at("name").offset;
        const QString family = QStringLiteral("roboto CN");
        for (quint16 i = 0; i < U16(name + 2); ++i) {
            quint8 *r = data.data() + dirOf.at("name").offset + 6 + 12 * i;
            if (U16(r) != 3 || U16(r + 6) != 1)
                continue;
            PutU16(r + 8, quint16(family.size() * 2));
            quint8 *text = data.data() + dirOf.at("name").offset + U16(name + 4) + U16(r + 10);
            for (int k = 0; k < family.size(); ++k)
                PutU16(text + 2 * k, family[k].unicode());
        }
        // With ChecksumFaultAction_Warn, no box may appear here, because the hook fails the test
        // on any box.
        TrueTypeFont face(data.data(), quint32(data.size()), data.data(), ChecksumFaultAction_Warn);
        face.PrepareFont({});
        EXPECT_EQ(face.FamilyName(), family);
    }
}

// ------------------------------------------------------------- subsets

struct Outline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Pos advance = 0;
    // Compares point coordinates one by one, then tags, contour ends and the advance.
    bool operator==(const Outline &o) const
    {
        if (points.size() != o.points.size())
            return false;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].x != o.points[i].x || points[i].y != o.points[i].y)
                return false;
        return tags == o.tags && contours == o.contours && advance == o.advance;
    }
};

Outline GlyphOutline(FT_Face face, unsigned glyph)
{
    Outline o;
    // Unscaled and unhinted, so points and advance are the raw font-unit values of both fonts
    // being compared.
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const FT_Outline &ol = face->glyph->outline;
    o.points.assign(ol.points, ol.points + ol.n_points);
    o.tags.assign(ol.tags, ol.tags + ol.n_points);
    o.contours.assign(ol.contours, ol.contours + ol.n_contours);
    o.advance = face->glyph->metrics.horiAdvance;
    return o;
}

// Components of a glyph straight from the source font, for the checks.
std::vector<quint16> Components(const Bytes &font, quint16 glyph)
{
    const auto dirOf = Directory(font.data());
    // head +50 is indexToLocFormat: 1 means 32-bit offsets, otherwise 16-bit half-values that are
    // doubled.
    const bool longLoca = U16(font.data() + dirOf.at("head").offset + 50) == 1;
    const quint8 *loca = font.data() + dirOf.at("loca").offset;
    const quint32 start = longLoca ? U32(loca + 4 * glyph) : U16(loca + 2 * glyph) * 2u;
    const quint32 end = longLoca ? U32(loca + 4 * glyph + 4) : U16(loca + 2 * glyph + 2) * 2u;
    std::vector<quint16> result;
    const quint8 *g = font.data() + dirOf.at("glyf").offset + start;
    // An empty glyph, or one with a nonnegative contour count, is a simple glyph with no
    // components.
    if (start == end || qint16(U16(g)) >= 0)
        return result;
    // Components start after the 10-byte glyph header.
    quint32 p = 10;
    quint16 flags;
    do {
        flags = U16(g + p);
        result.push_back(U16(g + p + 2));
        // Each component holds flags and a glyph index, then 4 or 2 argument bytes depending on
        // flag 1. A transform of 2, 4 or 8 bytes follows for flags 8, 0x40 or 0x80, and flag 0x20
        // says another component follows. Only direct components are returned.
        p += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
    } while (flags & 0x20);
    return result;
}

class SubsetTest : public TrueTypeTest {
protected:
    void SetUp() override
    {
        TrueTypeTest::SetUp();
        // Each test gets its own FreeType library, which TearDown releases before the base fixture
        // clears its hook.
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
    }
    void TearDown() override
    {
        FT_Done_FreeType(library);
        TrueTypeTest::TearDown();
    }
    FT_Library library = nullptr;
};

TEST_F(SubsetTest, SubsetKeepsTheUsedGlyphsAndParsesBack)
{
    for (const char *path : {LiberationSans, DejaVuSans}) {
        SCOPED_TRACE(path);
        const Bytes original = Font(path);
        FT_Face source;
        ASSERT_EQ(FT_New_Memory_Face(library, original.data(), FT_Long(original.size()), 0, &source), 0);

        // A few letters, and a composite whose component is itself composite
        // when the font has one.
        std::vector<quint16> used;
        for (char32_t ch : std::u32string_view(U"Aé ,Ǻ"))
            used.push_back(quint16(FT_Get_Char_Index(source, ch)));
        // Finds the first glyph that has a component which is itself composite; a font without one
        // adds nothing.
        quint16 nested = 0;
        for (FT_Long g = 1; g < source->num_glyphs && !nested; ++g)
            for (quint16 c : Components(original, quint16(g)))
                if (!Components(original, c).empty())
                    nested = quint16(g);
        if (nested)
            used.push_back(nested);
        std::vector<quint16> expectKept = used;
        // expectKept grows while it is walked by index, so components of added components are
        // visited too, giving the full closure.
        for (size_t i = 0; i < expectKept.size(); ++i)
            for (quint16 c : Components(original, expectKept[i]))
                if (std::find(expectKept.begin(), expectKept.end(), c) == expectKept.end())
                    expectKept.push_back(c);
        // At least one composite must be among the used glyphs, or the component checks would
        // prove nothing.
        ASSERT_GT(expectKept.size(), used.size()) << "no composite among the used glyphs";

        // The FFTM record's tag is overwritten in place with DSIG, and the checks below then
        // expect neither tag in the subset.
        Bytes data = original;
        // A signature table that is left out of every subset.
        std::memcpy(data.data() + Directory(data.data()).at("FFTM").recordPos, "DSIG", 4);
        TrueTypeCollection collection;
        collection.Initialize(data.data(), int(data.size()));
        TFont font;
        font.SetName(QString::fromUtf8(source->family_name));
        TrueTypeFont *face = collection.LoadFont(font);
        ASSERT_TRUE(face);
        EXPECT_TRUE(face->SubstitutionName().isEmpty());
        const QByteArray packed = collection.PackFont(face, used);
        const Bytes subset(packed.begin(), packed.end());
        // Emptying the glyph outlines that are not kept must shrink the file below a third of the
        // source.
        ASSERT_LT(subset.size(), original.size() / 3);

        // Whole-font and per-table checksums, order, alignment.
        EXPECT_EQ(Sum(subset.data(), quint32(subset.size())), 0xB1B0AFBAu);
        const auto dirOf = Directory(subset.data());
        EXPECT_EQ(dirOf.count("DSIG"), 0u);
        EXPECT_EQ(dirOf.count("FFTM"), 0u);
        EXPECT_EQ(dirOf.size(), size_t(U16(subset.data() + 4)));
        std::string previous;
        for (quint16 i = 0; i < U16(subset.data() + 4); ++i) {
            const std::string tag(reinterpret_cast<const char *>(subset.data() + 12 + 16 * i), 4);
            // Tags must be strictly ascending, which also rules out duplicates.
            EXPECT_LT(previous, tag);
            previous = tag;
            const Entry e = dirOf.at(tag);
            EXPECT_EQ(e.offset % 4, 0u) << tag;
            ASSERT_LE(quint64(e.offset) + e.length, subset.size()) << tag;
            Bytes bytes(subset.begin() + e.offset, subset.begin() + e.offset + e.length);
            // head's checksum is taken with checkSumAdjustment counted as zero.
            if (tag == "head")
                PutU32(bytes.data() + 8, 0);
            EXPECT_EQ(Sum(bytes.data(), e.length), e.checkSum) << tag;
        }
        // post is written as version 3 in the subset as well.
        EXPECT_EQ(U32(subset.data() + dirOf.at("post").offset), 0x00030000u);

        // Our own reader takes the subset back with every checksum right.
        Bytes again = subset;
        auto reread = Face(again, ChecksumFaultAction_ThrowException);
        EXPECT_EQ(reread->FamilyName(), face->FamilyName());

        // FreeType opens it; kept glyphs are the original's, others empty.
        FT_Face packedFace;
        ASSERT_EQ(FT_New_Memory_Face(library, subset.data(), FT_Long(subset.size()), 0, &packedFace), 0);
        // Glyph ids are not renumbered: the subset keeps the source's glyph count.
        EXPECT_EQ(packedFace->num_glyphs, source->num_glyphs);
        for (quint16 g : expectKept)
            EXPECT_TRUE(GlyphOutline(packedFace, g) == GlyphOutline(source, g)) << "glyph " << g;
        // Glyph 0 and B were not asked for, so their outlines are empty but their advances stay.
        for (quint16 g : {quint16(0), quint16(FT_Get_Char_Index(source, 'B'))}) {
            EXPECT_EQ(GlyphOutline(packedFace, g).points.size(), 0u) << "glyph " << g;
            EXPECT_EQ(GlyphOutline(packedFace, g).advance, GlyphOutline(source, g).advance);
        }

        // Widths in thousandths of an em, the glyph's own for components too.
        for (quint16 g : expectKept)
            EXPECT_EQ(face->Width(g), int(GlyphOutline(source, g).advance * 1000 / source->units_per_EM)) << "glyph " << g;
        // Width truncates, so an advance of 1366 in 2048 units gives 666. B was never kept, so its
        // width is 0.
        EXPECT_EQ(face->Width(quint16(FT_Get_Char_Index(source, 'B'))), 0);
        // Glyph(i) indexes GlyphIndices, and one past the end throws the list index error.
        EXPECT_EQ(face->Glyph(0), face->GlyphIndices().front());
        const int past = int(face->GlyphIndices().size());
        EXPECT_EQ(ErrorOf([&] { face->Glyph(past); }), ListIndexErrorText(past));
        FT_Done_Face(packedFace);
        FT_Done_Face(source);
    }
}

TEST_F(SubsetTest, EmptyKeepListEmptiesEveryGlyph)
{
    Bytes data = Font(LiberationSans);
    TrueTypeCollection collection;
    collection.Initialize(data.data(), int(data.size()));
    TFont font;
    font.SetName(QStringLiteral("Liberation Sans"));
    TrueTypeFont *face = collection.LoadFont(font);
    const QByteArray packed = collection.PackFont(face, {});
    const Bytes subset(packed.begin(), packed.end());
    const auto dirOf = Directory(subset.data());
    // With nothing kept, glyf is empty and every loca offset is zero, yet FreeType still opens the
    // result.
    EXPECT_EQ(dirOf.at("glyf").length, 0u);
    const Entry loca = dirOf.at("loca");
    for (quint32 i = 0; i < loca.length; ++i)
        ASSERT_EQ(subset[loca.offset + i], 0);
    EXPECT_EQ(Sum(subset.data(), quint32(subset.size())), 0xB1B0AFBAu);
    FT_Face ft;
    EXPECT_EQ(FT_New_Memory_Face(library, subset.data(), FT_Long(subset.size()), 0, &ft), 0);
    FT_Done_Face(ft);
}

TEST_F(SubsetTest, GlyphIdsPastTheFontAndCharacterMode)
{
    Bytes data = Font(LiberationSans);
    const Bytes original = data;
    auto face = Face(data);
    FT_Face source;
    ASSERT_EQ(FT_New_Memory_Face(library, original.data(), FT_Long(original.size()), 0, &source), 0);
    // Character mode maps through cmap; an id past the glyphs is an empty
    // glyph of the average width and is not written.
    face->AddCharacterToKeepList('A');
    face->AddCharacterToKeepList(0xFFF0);
    // false packs in character mode, so the keep list holds character codes that go through cmap.
    const QByteArray packed = face->PackFont(false);
    const quint16 a = quint16(FT_Get_Char_Index(source, 'A'));
    // Divides by 2048, the unitsPerEm of this font checked earlier.
    EXPECT_EQ(face->Width(a), int(GlyphOutline(source, a).advance * 1000 / 2048));
    // Both characters map, 'A' to its glyph and 0xFFF0 to glyph 0, in the order they were added.
    EXPECT_EQ(face->GlyphIndices(), (std::vector<quint16>{a, 0}));   // 0xFFF0 maps to glyph 0
    EXPECT_EQ(face->Width(0), int(GlyphOutline(source, 0).advance * 1000 / 2048));
    Bytes subset(packed.begin(), packed.end());
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(library, subset.data(), FT_Long(subset.size()), 0, &ft), 0);
    EXPECT_TRUE(GlyphOutline(ft, a) == GlyphOutline(source, a));
    FT_Done_Face(ft);

    Bytes data2 = original;
    auto face2 = Face(data2);
    // In glyph mode, 60000 is a glyph id past the font's glyphs.
    face2->AddCharacterToKeepList(60000);
    face2->AddCharacterToKeepList(a);
    face2->PackFont(true);
    auto *os2 = static_cast<OS2WindowsMetricsClass *>(face2->GetTable(TrueTypeTable::Tag("OS/2")));
    // Such an id gets OS/2's average width, scaled to thousandths of an em.
    EXPECT_EQ(face2->Width(60000), os2->AvgCharWidth() * 1000 / 2048);
    FT_Done_Face(source);

    // An id of 70000 is refused with a format error.
    EXPECT_EQ(ErrorOf([&] { face2->SetUsedGlyphs({1, 70000}); }), QStringLiteral("Format error"));
    // Repeated ids are dropped and the first occurrence keeps its place, so {5, 3, 5} gives {5,
    // 3}.
    face2->SetUsedGlyphs({5, 3, 5});
    EXPECT_EQ(face2->UsedGlyphs(), (std::vector<quint16>{5, 3}));
}

} // namespace

namespace {

TEST_F(SubsetTest, FaceOfACollectionPacksIntoAStandaloneFont)
{
    const Bytes regular = Font(LiberationSans), bold = Font(LiberationSansBold);
    Bytes data = Collection({regular, bold}, 0x00020000);
    TrueTypeCollection collection;
    collection.Initialize(data.data(), int(data.size()));
    TFont font;
    font.SetName(QStringLiteral("Liberation Sans"));
    font.SetStyle({fsBold});
    // The bold style picks face 1 of the collection.
    TrueTypeFont *face = collection.LoadFont(font);
    ASSERT_EQ(face, collection.FontCollection()[1].get());
    const QByteArray packed = collection.PackFont(face, {36, 68});
    const Bytes subset(packed.begin(), packed.end());
    // The packed face is a single font file whose whole sum reaches the fixed total, and FreeType
    // opens it as face 0.
    EXPECT_EQ(Sum(subset.data(), quint32(subset.size())), 0xB1B0AFBAu);

    FT_Face source, ft;
    ASSERT_EQ(FT_New_Memory_Face(library, bold.data(), FT_Long(bold.size()), 0, &source), 0);
    ASSERT_EQ(FT_New_Memory_Face(library, subset.data(), FT_Long(subset.size()), 0, &ft), 0);
    // The style name shows that the bold face was packed, not the regular one.
    EXPECT_STREQ(ft->style_name, "Bold");
    for (unsigned g : {36u, 68u})
        EXPECT_TRUE(GlyphOutline(ft, g) == GlyphOutline(source, g)) << "glyph " << g;
    FT_Done_Face(ft);
    FT_Done_Face(source);
}

} // namespace

namespace {

TEST_F(TrueTypeTest, TableEndingOffAlignmentStopsPacking)
{
    Bytes data = Font(LiberationSans);
    const auto dirOf = Directory(data.data());
    // One table fewer moves the rest down, leaving room for a maxp of 34 bytes.
    std::memcpy(data.data() + dirOf.at("GDEF").recordPos, "DSIG", 4);
    // maxp is written without padding, as the first test shows. A length of 34 therefore leaves
    // the next table two bytes off a four-byte boundary, and PackFont reports this as an align
    // error.
    PutU32(data.data() + dirOf.at("maxp").recordPos + 12, 34);
    TrueTypeFont face(data.data(), quint32(data.size()), data.data(), ChecksumFaultAction_IgnoreChecksum);
    // The tag list names DSIG, which now labels the former GDEF record.
    face.PrepareFont({TrueTypeTable::Tag("DSIG")});
    face.AddCharacterToKeepList(36);
    EXPECT_EQ(ErrorOf([&] { face.PackFont(true); }), QStringLiteral("Align error"));
}

TEST_F(TrueTypeTest, SingleGlyphIsKeptWithItsComponents)
{
    const Bytes original = Font(LiberationSans);
    Bytes data = original;
    auto face = Face(data);
    // 0xE9 is é, which must be a composite in this font, as the assert below requires.
    const quint16 eacute = static_cast<CmapTableClass *>(face->GetTable(TrueTypeTable::Tag("cmap")))->GetGlyphIndex(0xE9);
    std::vector<quint16> expected = {eacute};
    for (quint16 c : Components(original, eacute))
        expected.push_back(c);
    ASSERT_GT(expected.size(), 1u);
    // ParseSingleGlyph adds the glyph to the used list, then its direct components in their order.
    face->ParseSingleGlyph(eacute);
    EXPECT_EQ(face->UsedGlyphs(), expected);
}

} // namespace

TEST_F(SubsetTest, ShortLocaOffsets)
{
    // A small font made from Liberation Sans: fontTools writes the glyph
    // offsets as half-values in 16 bits when the glyph data is that small.
    QTemporaryDir dir;
    // The subset is written into a temporary directory that is removed together with dir.
    ASSERT_TRUE(dir.isValid());
    const QString shortFont = dir.filePath(QStringLiteral("short.ttf"));
    // The system's own interpreter, the one python3-fonttools installs into.
    QProcess subsetter;
    // Subsets for A, B, é, space and Ǻ. --drop-tables= is given empty, so no table is dropped.
    subsetter.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("fontTools.subset"), QString::fromUtf8(LiberationSans),
                     QStringLiteral("--text=ABé Ǻ"), QStringLiteral("--drop-tables="),
                     QStringLiteral("--output-file=") + shortFont});
    // Waits at most 60 seconds; a missing interpreter or module fails here or on the exit code.
    ASSERT_TRUE(subsetter.waitForFinished(60000)) << "fontTools (python3-fonttools) did not run";
    ASSERT_EQ(subsetter.exitCode(), 0) << subsetter.readAllStandardError().toStdString();
    const Bytes original = Font(shortFont.toUtf8().constData());
    ASSERT_FALSE(original.empty());
    // indexToLocFormat 0 confirms that the source really uses short offsets.
    ASSERT_EQ(U16(original.data() + Directory(original.data()).at("head").offset + 50), 0) << "not short offsets";

    FT_Face source;
    ASSERT_EQ(FT_New_Memory_Face(library, original.data(), FT_Long(original.size()), 0, &source), 0);
    std::vector<quint16> used;
    for (char32_t ch : std::u32string_view(U"Aé"))
        used.push_back(quint16(FT_Get_Char_Index(source, ch)));
    std::vector<quint16> expectKept = used;
    // Only é's direct components are added.
    for (quint16 c : Components(original, used[1]))
        expectKept.push_back(c);
    ASSERT_GT(expectKept.size(), used.size()) << "é is no composite";

    Bytes data = original;
    TrueTypeCollection collection;
    collection.Initialize(data.data(), int(data.size()));
    TFont font;
    font.SetName(QString::fromUtf8(source->family_name));
    TrueTypeFont *face = collection.LoadFont(font);
    ASSERT_TRUE(face);
    // The packer reads the short offsets of this source; the subset is then read back by the face
    // reader and by FreeType.
    const QByteArray packed = collection.PackFont(face, used);
    Bytes subset(packed.begin(), packed.end());
    auto reread = Face(subset, ChecksumFaultAction_ThrowException);
    EXPECT_EQ(reread->FamilyName(), face->FamilyName());
    FT_Face packedFace;
    ASSERT_EQ(FT_New_Memory_Face(library, subset.data(), FT_Long(subset.size()), 0, &packedFace), 0);
    for (quint16 g : expectKept)
        EXPECT_TRUE(GlyphOutline(packedFace, g) == GlyphOutline(source, g)) << "glyph " << g;
    const quint16 b = quint16(FT_Get_Char_Index(source, 'B'));
    // B is in the source subset but not in used, so the packed glyph is empty while the source's
    // glyph is not.
    EXPECT_EQ(GlyphOutline(packedFace, b).points.size(), 0u);
    EXPECT_GT(GlyphOutline(source, b).points.size(), 0u);
    for (quint16 g : expectKept)
        EXPECT_EQ(face->Width(g), int(GlyphOutline(source, g).advance * 1000 / source->units_per_EM)) << "glyph " << g;
    FT_Done_Face(packedFace);
    FT_Done_Face(source);
}
