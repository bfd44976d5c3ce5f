/*
 * Parses TrueType faces from a font file or collection held in one writable buffer, and packs a
 * face into a subset that keeps only the glyphs used. TrueTypeCollection finds the faces. Each
 * TrueTypeFont reads its table directory into typed table objects, loads them (head and hhea
 * before the tables that depend on them) and verifies their checksums. Callers add glyphs to the
 * keep list. PackFont then rebuilds glyf and loca over the old data, moves every table down in
 * file order, and writes a new directory and head checksum adjustment at the start of the buffer.
 */
#include "report/pdf/lvxTrueTypeFont.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/Graphics.h"
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <type_traits>

namespace {

// Visits the fields of a record in their published order, reading or
// writing each big-endian at its place; fields past the available bytes
// are skipped (they stay zero when reading).
struct FieldReader {
    const quint8 *p;
    quint32 available;
    quint32 pos = 0;
    template <class T> void operator()(T &value)
    {
        if constexpr (std::is_array_v<T>) {
            // Because pos only grows, once one field runs past available every later field does
            // too. Reading the OS/2 record up to the table's own length therefore leaves the
            // fields of a shorter, older table at zero.
            if (pos + sizeof(T) <= available)
                std::memcpy(value, p + pos, sizeof(T));
        } else if (pos + sizeof(T) <= available) {
            value = qFromBigEndian<T>(p + pos);
        }
        pos += sizeof(T);
    }
};

// The writing twin of FieldReader: a field that does not fit in available is not written, but pos
// still moves past it.
struct FieldWriter {
    quint8 *p;
    quint32 available;
    quint32 pos = 0;
    template <class T> void operator()(const T &value)
    {
        if constexpr (std::is_array_v<T>) {
            if (pos + sizeof(T) <= available)
                std::memcpy(p + pos, value, sizeof(T));
        } else if (pos + sizeof(T) <= available) {
            qToBigEndian<T>(value, p + pos);
        }
        pos += sizeof(T);
    }
};

// One field list serves both loading and saving, so reading and writing cannot disagree on field
// order.
template <class R, class F> void HeadFields(R &r, F &&f)
{
    f(r.version); f(r.fontRevision); f(r.checkSumAdjustment); f(r.magicNumber);
    f(r.flags); f(r.unitsPerEm); f(r.created); f(r.modified);
    f(r.xMin); f(r.yMin); f(r.xMax); f(r.yMax);
    f(r.macStyle); f(r.lowestRecPPEM); f(r.fontDirectionHint); f(r.indexToLocFormat); f(r.glyphDataFormat);
}

template <class R, class F> void HheaFields(R &r, F &&f)
{
    f(r.version); f(r.Ascender); f(r.Descender); f(r.LineGap); f(r.advanceWidthMax);
    f(r.minLeftSideBearing); f(r.minRightSideBearing); f(r.xMaxExtent);
    f(r.caretSlopeRise); f(r.caretSlopeRun); f(r.reserved); f(r.metricDataFormat); f(r.numberOfHMetrics);
}

template <class R, class F> void OS2Fields(R &r, F &&f)
{
    f(r.Version); f(r.xAvgCharWidth); f(r.usWeightClass); f(r.usWidthClass); f(r.fsType);
    f(r.ySubscriptXSize); f(r.ySubscriptYSize); f(r.ySubscriptXOffset); f(r.ySubscriptYOffset);
    f(r.ySuperscriptXSize); f(r.ySuperscriptYSize); f(r.ySuperscriptXOffset); f(r.ySuperscriptYOffset);
    f(r.yStrikeoutSize); f(r.yStrikeoutPosition); f(r.sFamilyClass); f(r.panose);
    f(r.ulUnicodeRange1); f(r.ulUnicodeRange2); f(r.ulUnicodeRange3); f(r.ulUnicodeRange4);
    f(r.achVendID); f(r.fsSelection); f(r.usFirstCharIndex); f(r.usLastCharIndex);
    f(r.sTypoAscender); f(r.sTypoDescender); f(r.sTypoLineGap); f(r.usWinAscent); f(r.usWinDescent);
    f(r.ulCodePageRange1); f(r.ulCodePageRange2); f(r.sxHeight); f(r.sCapHeight);
    f(r.usDefaultChar); f(r.usBreakChar); f(r.usMaxContext);
}

// The bytes each fixed record takes in the file. The head, hhea and OS/2 field lists are read and
// written within these sizes, and post and maxp keep RecordSize32 bytes as their record.
constexpr quint32 HeadRecordSize = 54;
constexpr quint32 HheaRecordSize = 36;
constexpr quint32 OS2RecordSize = 96;
constexpr quint32 RecordSize32 = 32;

// Nesting deeper than this is taken for a loop in damaged data.
constexpr int MaxComponentDepth = 16;

// Rounds up to a multiple of four, the alignment tables keep in the file: 13 becomes 16, and 16
// stays 16.
quint32 Padded(quint32 length) { return (length + 3) & ~quint32(3); }

// Only a to z are folded, so non-ASCII letters must match exactly. Strings of different lengths
// never match.
bool SameIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z') x = char16_t(x - 32);
        if (y >= 'a' && y <= 'z') y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------------ helpers

qint16 TTF_Helpers::SwapInt16(qint16 value) { return qint16(qbswap(quint16(value))); }
quint16 TTF_Helpers::SwapUInt16(quint16 value) { return qbswap(value); }
qint32 TTF_Helpers::SwapInt32(qint32 value) { return qint32(qbswap(quint32(value))); }
quint32 TTF_Helpers::SwapUInt32(quint32 value) { return qbswap(value); }
quint64 TTF_Helpers::SwapUInt64(quint64 value) { return qbswap(value); }

quint16 TTF_Helpers::ReadUInt16(const quint8 *p) { return qFromBigEndian<quint16>(p); }
quint32 TTF_Helpers::ReadUInt32(const quint8 *p) { return qFromBigEndian<quint32>(p); }
void TTF_Helpers::WriteUInt16(quint8 *p, quint16 value) { qToBigEndian<quint16>(value, p); }
void TTF_Helpers::WriteUInt32(quint8 *p, quint32 value) { qToBigEndian<quint32>(value, p); }

// Throws unless the span from offset to offset + length lies within limit. Comparing length
// against limit - offset, once offset <= limit is known, keeps the sum from overflowing: offset
// 10, length 5, limit 12 fails because 5 > 2. A zero length at offset == limit passes.
void TTF_Helpers::CheckRange(quint64 offset, quint64 length, quint64 limit)
{
    if (offset > limit || length > limit - offset)
        FormatError();
}

void TTF_Helpers::FormatError()
{
    throw Exception(QStringLiteral("TrueType font format error"));
}

// ------------------------------------------------------------ TrueTypeTable

TrueTypeTable::TrueTypeTable(const TrueTypeTable *source) : entry(source->entry) {}

// Reads one 16-byte directory entry. The tag is copied as raw bytes, so it compares directly with
// Tag() values; checksum, offset and length are big-endian.
TrueTypeTable::TrueTypeTable(const quint8 *descriptor_ptr)
{
    std::memcpy(&entry.tag, descriptor_ptr, 4);
    entry.checkSum = ReadUInt32(descriptor_ptr + 4);
    entry.offset = ReadUInt32(descriptor_ptr + 8);
    entry.length = ReadUInt32(descriptor_ptr + 12);
}

TrueTypeTable::~TrueTypeTable() = default;

// Tables without a typed class keep only their descriptor. Their bytes stay in the buffer and are
// moved by Save.
void TrueTypeTable::Load(quint8 *, quint32) {}

// Yields the four characters in memory order, the same way the constructor copies entry.tag. The
// number therefore depends on the machine's byte order and is only compared with tags read the
// same way.
quint32 TrueTypeTable::Tag(const char *fourChars)
{
    quint32 tag;
    std::memcpy(&tag, fourChars, 4);
    return tag;
}

QString TrueTypeTable::TAGLINE() const
{
    char chars[4];
    std::memcpy(chars, &entry.tag, 4);
    return QString::fromLatin1(chars, 4);
}

// Every typed Load starts here: the table must lie within the font data before a pointer to it is
// given.
const quint8 *TrueTypeTable::TableData(const quint8 *font, quint32 fontSize) const
{
    CheckRange(entry.offset, entry.length, fontSize);
    return font + entry.offset;
}

// Copies count bytes to offset, zero-fills up to the next multiple of four and returns where the
// next table may start. Example: count 13 at offset 100 writes 13 bytes and 3 zeros and returns
// 116. The range check covers the padding, so the padded table must end at or below limit.
quint32 TrueTypeTable::WritePadded(quint8 *font, quint32 offset, quint32 limit, const quint8 *source, quint32 count)
{
    const quint32 padded = Padded(count);
    CheckRange(offset, padded, limit);
    if (source != font + offset)
        std::memmove(font + offset, source, count);
    std::memset(font + offset + count, 0, padded - count);
    return offset + padded;
}

// Length and checksum stay as they were; only entry.offset changes. The caller writes the
// directory afterwards from these entries.
quint32 TrueTypeTable::Save(quint8 *font, quint32 offset, quint32 limit)
{
    // memmove is the overlap-safe copy; the padding becomes zeros.
    const quint32 next = WritePadded(font, offset, limit, font + entry.offset, entry.length);
    entry.offset = offset;
    return next;
}

// Writes the entry back in directory form and returns where the next entry goes, so calls can be
// chained down the directory.
quint8 *TrueTypeTable::StoreDescriptor(quint8 *descriptor_ptr) const
{
    std::memcpy(descriptor_ptr, &entry.tag, 4);
    WriteUInt32(descriptor_ptr + 4, entry.checkSum);
    WriteUInt32(descriptor_ptr + 8, entry.offset);
    WriteUInt32(descriptor_ptr + 12, entry.length);
    return descriptor_ptr + 16;
}

// ------------------------------------------------------------------- cmap

void CmapTableClass::LoadCmapTable(const quint8 *font, quint32 fontSize)
{
    // Only subtables for platform 3, encoding 1 are used. Each matching format 4 subtable replaces
    // the arrays loaded before it, so the last one listed wins. Formats 0, 2 and 6 throw, and any
    // other format is skipped.
    const quint8 *table = TableData(font, fontSize);
    const quint32 length = entry.length;
    CheckRange(0, 4, length);
    const quint16 numTables = ReadUInt16(table + 2);
    CheckRange(4, quint64(numTables) * 8, length);
    for (quint16 t = 0; t < numTables; ++t) {
        const quint8 *record = table + 4 + 8 * t;
        if (ReadUInt16(record) != 3 || ReadUInt16(record + 2) != 1)
            continue;
        const quint32 subOffset = ReadUInt32(record + 4);
        CheckRange(subOffset, 6, length);
        const quint8 *sub = table + subOffset;
        const quint16 format = ReadUInt16(sub);
        const quint16 subLength = ReadUInt16(sub + 2);
        switch (format) {
        case 0: throw Exception(QStringLiteral("TO DO: ByteEncoding cmap format not implemented"));
        case 2: throw Exception(QStringLiteral("TO DO: HighByteMapping cmap format not implemented"));
        case 6: throw Exception(QStringLiteral("TO DO: TrimmedTable cmap format not implemented"));
        case 4: break;
        default: continue;
        }
        CheckRange(subOffset, 14, length);
        // The header stores twice the segment count n. The four arrays of n words each start at 14
        // (endCount), 16 + 2n (startCount, after a pad word), 16 + 4n (idDelta) and 16 + 6n
        // (idRangeOffset).
        segment_count = ReadUInt16(sub + 6) / 2;
        const quint32 n = segment_count;
        // endCount, pad, startCount, idDelta, idRangeOffset.
        CheckRange(subOffset, 16 + quint64(n) * 8, length);
        endCount.assign(n, 0);
        startCount.assign(n, 0);
        idDelta.assign(n, 0);
        idRangeOffset.assign(n, 0);
        for (quint32 i = 0; i < n; ++i) {
            endCount[i] = ReadUInt16(sub + 14 + 2 * i);
            startCount[i] = ReadUInt16(sub + 16 + 2 * n + 2 * i);
            idDelta[i] = ReadInt16(sub + 16 + 4 * n + 2 * i);
            idRangeOffset[i] = ReadUInt16(sub + 16 + 6 * n + 2 * i);
        }
        // The glyph array runs to the subtable's end, and never past the table.
        const qint64 declared = qint64(subLength) - 16 - 8 * qint64(n);
        const qint64 room = qint64(length) - subOffset - 16 - 8 * qint64(n);
        const qint64 count = std::max<qint64>(0, std::min(declared, room) / 2);
        GlyphIndexArray.assign(size_t(count), 0);
        const quint8 *array = sub + 16 + 8 * n;
        for (qint64 i = 0; i < count; ++i)
            GlyphIndexArray[size_t(i)] = ReadUInt16(array + 2 * i);
    }
}

// Finds the first segment whose end is at or above ch, which relies on the segments being sorted
// by end. If that segment starts above ch, the character is unmapped and 0 is returned.
quint16 CmapTableClass::GetGlyphIndex(quint16 ch) const
{
    for (quint32 i = 0; i < segment_count; ++i) {
        if (endCount[i] < ch)
            continue;
        if (startCount[i] > ch)
            return 0;
        if (idRangeOffset[i] == 0)
            return quint16(ch + idDelta[i]);
        // idRangeOffset counts bytes from its own slot to the glyph entry. Turned into an index
        // into GlyphIndexArray, which begins right after the n idRangeOffset slots, it becomes
        // offset/2 + (ch - start) + i - n. For n = 2, i = 1, offset 4 and ch equal to start, the
        // index is 2 + 0 + 1 - 2 = 1.
        const qint64 index = qint64(idRangeOffset[i] / 2) + (ch - startCount[i]) + qint64(i) - segment_count;
        if (index < 0 || index >= qint64(GlyphIndexArray.size()))
            return 0;
        const quint16 glyph = GlyphIndexArray[size_t(index)];
        // A zero entry stays glyph 0; the delta is added only to glyphs actually found.
        return glyph == 0 ? 0 : quint16(glyph + idDelta[i]);
    }
    return 0;
}

// ------------------------------------------------------------------- head

void FontHeaderClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    // A table shorter than HeadRecordSize cannot hold the record that the field list reads.
    if (entry.length < HeadRecordSize)
        FormatError();
    HeadFields(font_header, FieldReader{table, HeadRecordSize});
    // Every width is divided by the em.
    if (font_header.unitsPerEm == 0)
        FormatError();
    // Zeroes checkSumAdjustment in the buffer itself. The head table's stored checksum and the
    // whole-font sum taken in WriteChecksumAdjustment then both see this field as zero.
    WriteUInt32(font + entry.offset + 8, 0);
}

void FontHeaderClass::SaveFontHeader(quint8 *header_ptr, quint32 CheckSum)
{
    // Writes the kept record at the table's current place, which Save has already moved it to,
    // with the new adjustment. header_ptr is the start of the font data.
    FontHeader record = font_header;
    record.checkSumAdjustment = CheckSum;
    HeadFields(record, FieldWriter{header_ptr + entry.offset, HeadRecordSize});
}

// ------------------------------------------------------------------- glyf

void GlyphTableClass::Load(quint8 *font, quint32 fontSize)
{
    // Only the pointer is kept. Glyphs are read in place until RebuildGlyphTables overwrites them.
    glyph_table_ptr = TableData(font, fontSize);
}

// Returns the component glyph ids of a composite glyph, or an empty list for a simple glyph
// (non-negative contour count). Components follow the 10-byte glyph header. Each holds flags and a
// glyph id, then arguments of 4 bytes if flag 0x0001 is set or 2 otherwise, then 2, 4 or 8 bytes
// of scale. Flag 0x0020 says another component follows. Only each component's first four bytes are
// bounds-checked, since only they are read.
std::vector<quint16> GlyphTableClass::CheckGlyph(quint32 glyph_offset, quint32 glyph_size) const
{
    std::vector<quint16> components;
    CheckRange(glyph_offset, glyph_size, entry.length);
    if (glyph_size < 2)
        FormatError();
    const quint8 *glyph = glyph_table_ptr + glyph_offset;
    if (ReadInt16(glyph) >= 0)
        return components;
    quint32 pos = 10;
    quint16 flags;
    do {
        CheckRange(pos, 4, glyph_size);
        flags = ReadUInt16(glyph + pos);
        components.push_back(ReadUInt16(glyph + pos + 2));
        pos += 4;
        pos += (flags & 0x0001) ? 4 : 2;
        if (flags & 0x0008)
            pos += 2;
        else if (flags & 0x0040)
            pos += 4;
        else if (flags & 0x0080)
            pos += 8;
    } while (flags & 0x0020);
    return components;
}

// ------------------------------------------------------------------- GSUB

void GlyphSubstitutionClass::Load(quint8 *font, quint32 fontSize)
{
    // Only the header offsets are read; substitution lookups are not parsed.
    const quint8 *table = TableData(font, fontSize);
    if (entry.length < 10)
        FormatError();
    header.Version = ReadUInt32(table);
    header.ScriptList = ReadUInt16(table + 4);
    header.FeatureList = ReadUInt16(table + 6);
    header.LookupList = ReadUInt16(table + 8);
}

// ------------------------------------------------------------------- hhea

void HorizontalHeaderClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    if (entry.length < HheaRecordSize)
        FormatError();
    HheaFields(horizontal_header, FieldReader{table, HheaRecordSize});
    // Bytes past the record are kept, so that Save writes the table back whole.
    m_tail = QByteArray(reinterpret_cast<const char *>(table) + HheaRecordSize, entry.length - HheaRecordSize);
}

// Writes the record and the kept tail at offset with no padding. The next table therefore stays
// aligned only when hhea's length is a multiple of four; PackFont throws otherwise.
quint32 HorizontalHeaderClass::Save(quint8 *font, quint32 offset, quint32 limit)
{
    CheckRange(offset, entry.length, limit);
    HheaFields(horizontal_header, FieldWriter{font + offset, HheaRecordSize});
    std::memcpy(font + offset + HheaRecordSize, m_tail.constData(), size_t(m_tail.size()));
    entry.offset = offset;
    return offset + entry.length;
}

// ------------------------------------------------------------------- hmtx

void HorizontalMetrixClass::Load(quint8 *font, quint32 fontSize)
{
    // NumberOfMetrics must be set from hhea before this is called, which LoadKnownTables does.
    // Only the long metrics are read, not any trailing left side bearings.
    const quint8 *table = TableData(font, fontSize);
    // A face needs at least one metric: later glyphs repeat the last one.
    if (NumberOfMetrics == 0)
        FormatError();
    CheckRange(0, quint64(NumberOfMetrics) * 4, entry.length);
    MetrixTable.resize(NumberOfMetrics);
    for (quint32 i = 0; i < NumberOfMetrics; ++i) {
        MetrixTable[i].advanceWidth = ReadUInt16(table + 4 * i);
        MetrixTable[i].lsb = ReadInt16(table + 4 * i + 2);
    }
}

// An index past the table gives the last metric, since the format shares the last advance with
// every later glyph. An empty table gives a zero metric.
longHorMetric HorizontalMetrixClass::GetItem(int index) const
{
    if (MetrixTable.empty())
        return {};
    if (index < 0 || size_t(index) >= MetrixTable.size())
        return MetrixTable.back();
    return MetrixTable[size_t(index)];
}

// ------------------------------------------------------------------- loca

void IndexToLocationClass::LoadIndexToLocation(const quint8 *font, quint32 fontSize, const FontHeaderClass *font_header)
{
    // Reads the whole table as offsets in head's indexToLocFormat. Format 0 uses 16-bit entries
    // holding half the byte offset; format 1 uses 32-bit byte offsets. Any other value, or a
    // missing head, throws.
    const quint8 *table = TableData(font, fontSize);
    const qint16 format = font_header ? font_header->font_header.indexToLocFormat : -1;
    if (format == 0) {
        ShortIndexToLocation.resize(entry.length / 2);
        for (size_t i = 0; i < ShortIndexToLocation.size(); ++i)
            ShortIndexToLocation[i] = ReadUInt16(table + 2 * i);
    } else if (format == 1) {
        LongIndexToLocation.resize(entry.length / 4);
        for (size_t i = 0; i < LongIndexToLocation.size(); ++i)
            LongIndexToLocation[i] = ReadUInt32(table + 4 * i);
    } else {
        throw Exception(QStringLiteral("Unsupported Index to Location format"));
    }
}

int IndexToLocationClass::Count(const FontHeaderClass *font_header) const
{
    switch (font_header->font_header.indexToLocFormat) {
    case 0: return int(ShortIndexToLocation.size());
    case 1: return int(LongIndexToLocation.size());
    default: return 0;
    }
}

// Sets location to the glyph's byte offset in glyf and returns its size as the gap to the next
// entry. The last entry and any id beyond it have no successor, so they give size 0 at location 0.
// Example: short entries 10 and 14 give location 20 and size 8.
quint32 IndexToLocationClass::GetGlyph(quint16 i2l_idx, const FontHeaderClass *font_header, quint32 &location) const
{
    location = 0;
    const size_t i = i2l_idx;
    switch (font_header->font_header.indexToLocFormat) {
    case 0:
        if (i + 1 >= ShortIndexToLocation.size())
            return 0;
        location = quint32(ShortIndexToLocation[i]) * 2;
        // Entries that go backwards are damage; the glyf check refuses them.
        return (quint32(ShortIndexToLocation[i + 1]) * 2 - location);
    case 1:
        if (i + 1 >= LongIndexToLocation.size())
            return 0;
        location = LongIndexToLocation[i];
        return LongIndexToLocation[i + 1] - location;
    default:
        return 0;
    }
}

// ------------------------------------------------------------------- kern

KerningSubtableClass::KerningSubtableClass(const quint8 *subtable_ptr, quint32 available)
{
    CheckRange(0, 6, available);
    for (int i = 0; i < 3; ++i)
        common_header[i] = ReadUInt16(subtable_ptr + 2 * i);
    // How far this subtable reaches: Length() capped by the bytes available.
    const quint32 length = std::min<quint32>(Length(), available);
    // Pairs are taken only when the first word reads 1; fonts of the
    // published layout hold their version (0) there and give no pairs.
    if (common_header[0] != 1)
        return;
    CheckRange(0, 14, length);
    for (int i = 0; i < 4; ++i)
        format_zero[i] = ReadUInt16(subtable_ptr + 6 + 2 * i);
    // The pair count is capped by what fits after the 14 header bytes, at 6 bytes a pair: 100
    // declared pairs in 74 bytes give (74 - 14) / 6 = 10.
    const quint32 nPairs = std::min<quint32>(format_zero[0], (length - 14) / 6);
    for (quint32 i = 0; i < nPairs; ++i) {
        const quint8 *pair = subtable_ptr + 14 + 6 * i;
        // The key is the pair's two glyph ids read as one big-endian word, with the left glyph in
        // the high half.
        zero_pairs.emplace(ReadUInt32(pair), ReadInt16(pair + 4));   // the first occurrence wins
    }
}

qint16 KerningSubtableClass::Item(quint32 key) const
{
    const auto it = zero_pairs.find(key);
    // A pair that is not listed kerns by 0.
    return it == zero_pairs.end() ? 0 : it->second;
}

void KerningTableClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    CheckRange(0, 4, entry.length);
    kerning_table_header.Version = ReadUInt16(table);
    kerning_table_header.nTables = ReadUInt16(table + 2);
    // Subtables are read one after another, each starting where the previous one's Length() ends.
    quint32 pos = 4;
    for (quint16 i = 0; i < kerning_table_header.nTables; ++i) {
        CheckRange(pos, 6, entry.length);
        auto sub = std::make_unique<KerningSubtableClass>(table + pos, entry.length - pos);
        pos += sub->Length();
        kerning_subtables_collection.push_back(std::move(sub));
    }
}

qint16 KerningTableClass::Item(quint32 key) const
{
    // Only the first subtable is consulted; a kern table with no subtables gives 0 for every pair.
    return kerning_subtables_collection.empty() ? 0 : kerning_subtables_collection.front()->Item(key);
}

// ------------------------------------------------------------------- name

void NameTableClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    // Copies the table out of the font buffer, so the record and string pointers below stay valid
    // after packing rewrites that buffer.
    m_data = QByteArray(reinterpret_cast<const char *>(table), entry.length);
    const quint8 *data = reinterpret_cast<const quint8 *>(m_data.constData());
    CheckRange(0, 6, entry.length);
    name_header.TableVersion = ReadUInt16(data);
    name_header.Count = ReadUInt16(data + 2);
    name_header.stringOffset = ReadUInt16(data + 4);
    CheckRange(6, quint64(name_header.Count) * 12, entry.length);
    // A zero-length check here only proves that stringOffset lies within the table.
    CheckRange(name_header.stringOffset, 0, entry.length);
    namerecord_ptr = data + 6;
    string_storage_ptr = data + name_header.stringOffset;
}

bool NameTableClass::IsHasFontName(quint8 id, const QString &search, QString &result) const
{
    // Scans the records of platform FPlatform (on platform 3, only encoding 1) whose name id has
    // id as its low byte. Returns true at the first record whose text matches search ignoring
    // ASCII case, or at the first record at all when search is empty. result holds the last record
    // examined, so it can be filled even when false is returned.
    result.clear();
    const quint32 storageRoom = entry.length - name_header.stringOffset;
    for (quint16 i = 0; i < name_header.Count; ++i) {
        const quint8 *record = namerecord_ptr + 12 * i;
        const quint16 platformID = ReadUInt16(record);
        const quint16 encodingID = ReadUInt16(record + 2);
        const quint16 nameID = ReadUInt16(record + 6);
        if (platformID != FPlatform || (FPlatform == 3 && encodingID != 1) || (nameID & 0xFF) != id)
            continue;
        const quint16 length = ReadUInt16(record + 8);
        const quint16 offset = ReadUInt16(record + 10);
        CheckRange(offset, length, storageRoom);
        const quint8 *text = string_storage_ptr + offset;
        // Platform 1 strings are decoded as UTF-8. All others are read as big-endian UTF-16 words,
        // and an odd last byte is dropped.
        if (FPlatform == 1) {
            result = QString::fromUtf8(reinterpret_cast<const char *>(text), length);
        } else {
            result.resize(length / 2);
            for (int k = 0; k < length / 2; ++k)
                result[k] = QChar(ReadUInt16(text + 2 * k));
        }
        if (search.isEmpty() || SameIgnoringAsciiCase(result, search))
            return true;
    }
    return false;
}

QString NameTableClass::Item(quint8 id) const
{
    // The first record with this id, or an empty string when there is none.
    QString result;
    IsHasFontName(id, QString(), result);
    return result;
}

// ------------------------------------------------------------------- post

void PostScriptClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    if (entry.length < RecordSize32)
        FormatError();
    // Only the 32-byte header is held; any glyph names that follow it are not kept.
    std::memcpy(post_script, table, RecordSize32);
}

quint32 PostScriptClass::Save(quint8 *font, quint32 offset, quint32 limit)
{
    // Stores the header as version 3.0, which carries no glyph names. The table shrinks to 32
    // bytes, and its directory length and checksum are recomputed from those bytes.
    CheckRange(offset, RecordSize32, limit);
    static const quint8 version3[4] = {0x00, 0x03, 0x00, 0x00};
    std::memcpy(post_script, version3, 4);
    std::memcpy(font + offset, post_script, RecordSize32);
    entry.offset = offset;
    entry.length = RecordSize32;
    // The directory must describe the bytes now stored.
    entry.checkSum = 0;
    for (quint32 i = 0; i < RecordSize32; i += 4)
        entry.checkSum += ReadUInt32(post_script + i);
    return offset + RecordSize32;
}

double PostScriptClass::ItalicAngle() const
{
    // The italic angle is a signed 16.16 fixed-point number at byte 4: 0xFFF40000 gives -12.0.
    return double(qint32(ReadUInt32(post_script + 4))) / 65536.0;
}

// ------------------------------------------------------------------- maxp

void MaximumProfileClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    if (entry.length < RecordSize32)
        FormatError();
    std::memcpy(max_profile, table, RecordSize32);
    // Bytes past the 32-byte record are kept as the tail and written back unchanged by Save.
    m_tail = QByteArray(reinterpret_cast<const char *>(table) + RecordSize32, entry.length - RecordSize32);
}

quint32 MaximumProfileClass::Save(quint8 *font, quint32 offset, quint32 limit)
{
    CheckRange(offset, entry.length, limit);
    std::memcpy(font + offset, max_profile, RecordSize32);
    std::memcpy(font + offset + RecordSize32, m_tail.constData(), size_t(m_tail.size()));
    entry.offset = offset;
    return offset + entry.length;
}

// ------------------------------------------------------------------- OS/2

void OS2WindowsMetricsClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    *win_metrix = OS2WindowsMetrics();
    OS2Fields(*win_metrix, FieldReader{table, std::min(entry.length, OS2RecordSize)});
    if (entry.length > OS2RecordSize)
        m_tail = QByteArray(reinterpret_cast<const char *>(table) + OS2RecordSize, entry.length - OS2RecordSize);
}

quint32 OS2WindowsMetricsClass::Save(quint8 *font, quint32 offset, quint32 limit)
{
    // Unlike the hhea and maxp Saves, this pads to four with zeros. It writes only min(length, 96)
    // bytes of the record, then any tail.
    const quint32 next = offset + Padded(entry.length);
    CheckRange(offset, next - offset, limit);
    const quint32 recordBytes = std::min(entry.length, OS2RecordSize);
    OS2Fields(*win_metrix, FieldWriter{font + offset, recordBytes});
    std::memcpy(font + offset + recordBytes, m_tail.constData(), size_t(m_tail.size()));
    std::memset(font + offset + entry.length, 0, next - offset - entry.length);
    entry.offset = offset;
    return next;
}

// ------------------------------------------------------------------- prep

void PreProgramClass::Load(quint8 *font, quint32 fontSize)
{
    const quint8 *table = TableData(font, fontSize);
    // The padding is part of the saved table; it is zeros, not whatever
    // follows the table in the data.
    pre_program = QByteArray(reinterpret_cast<const char *>(table), entry.length);
    // Example: a 13-byte program becomes 16 bytes ending in three zeros, and its directory length
    // becomes 16.
    entry.length = Padded(entry.length);
    pre_program.append(qsizetype(entry.length) - pre_program.size(), '\0');
}

quint32 PreProgramClass::Save(quint8 *font, quint32 offset, quint32 limit)
{
    // Writes the padded program, so the next table starts aligned.
    CheckRange(offset, entry.length, limit);
    std::memcpy(font + offset, pre_program.constData(), entry.length);
    entry.offset = offset;
    return offset + entry.length;
}

// ------------------------------------------------------------- TrueTypeFont

namespace {

// Families whose stored table checksums are known to be wrong.
bool IsChecksumExempt(const QString &family)
{
    static const QString exempt[] = {QStringLiteral("EanGniv?"), QStringLiteral("Roboto Cn")};
    for (const QString &name : exempt)
        if (name.compare(family, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Localized face names and the name their faces carry.
QString PairedName(const QString &name)
{
    static const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic")},
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")},
        {QStringLiteral("ＭＳ 明朝"), QStringLiteral("MS Mincho")},
        {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("MS PMincho")},
        {QStringLiteral("メイリオ"), QStringLiteral("Meiryo")},
        {QStringLiteral("Tahoma Bold"), QStringLiteral("Tahoma Negreta")},
    };
    // The comparison is exact and case-sensitive. An empty result makes LoadFont build the wanted
    // name itself.
    for (const auto &pair : pairs)
        if (pair.first == name)
            return pair.second;
    return QString();
}

// Adds the data as big-endian 32-bit words, wrapping modulo 2^32, and pads a short last word with
// zeros. For 6 bytes, the first four form one word and bytes 4 and 5 become the high half of a
// second.
quint32 SumWords(const quint8 *p, quint32 length)
{
    quint32 sum = 0;
    quint32 i = 0;
    for (; i + 4 <= length; i += 4)
        sum += qFromBigEndian<quint32>(p + i);
    if (i < length) {
        quint8 last[4] = {};
        std::memcpy(last, p + i, length - i);
        sum += qFromBigEndian<quint32>(last);
    }
    return sum;
}

bool Contains(const std::vector<quint16> &list, quint16 value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// bgn is the start of the whole file buffer and font is this face's offset table within it; the
// two differ for faces of a collection. Table offsets count from bgn.
TrueTypeFont::TrueTypeFont(quint8 *bgn, quint32 dataSize, quint8 *font, ChecksumFaultAction action)
    : beginfile_ptr(bgn), m_dataSize(dataSize), selector_ptr(font), checksum_action(action)
{
}

TrueTypeFont::~TrueTypeFont() = default;

void TrueTypeFont::PrepareFont(const std::vector<quint32> &skip_list)
{
    // The order matters. Tables must be listed before they load, and checksums are checked only
    // after head has zeroed its adjustment and name is loaded, because the exemption is looked up
    // by family name.
    LoadTableDirectory(skip_list);
    LoadKnownTables();
    CheckTableChecksums();
}

void TrueTypeFont::LoadTableDirectory(const std::vector<quint32> &skip_list)
{
    ListOfTables.clear();
    cmap_table = nullptr; font_header = nullptr; glyph_table = nullptr; gsub_table = nullptr;
    horizontal_header = nullptr; horizontal_metrix_table = nullptr; index_to_location = nullptr;
    kerning_table = nullptr; name_table = nullptr; postscript = nullptr; profile = nullptr;
    windows_metrix = nullptr; preprogram_table = nullptr;

    const quint32 faceOffset = quint32(selector_ptr - beginfile_ptr);
    // The offset table takes 12 bytes, followed by 16 bytes for each directory entry.
    CheckRange(faceOffset, 12, m_dataSize);
    dir.sfntversion = ReadUInt32(selector_ptr);
    dir.numTables = ReadUInt16(selector_ptr + 4);
    dir.searchRange = ReadUInt16(selector_ptr + 6);
    dir.entrySelector = ReadUInt16(selector_ptr + 8);
    dir.rangeShift = ReadUInt16(selector_ptr + 10);
    CheckRange(faceOffset, 12 + quint64(dir.numTables) * 16, m_dataSize);

    for (quint16 i = 0; i < dir.numTables; ++i) {
        auto plain = std::make_unique<TrueTypeTable>(static_cast<const quint8 *>(selector_ptr + 12 + 16 * i));
        const quint32 tag = plain->tag();
        // A skipped tag is dropped from the list, so that table is neither loaded, checked nor
        // written into the packed font.
        if (std::find(skip_list.begin(), skip_list.end(), tag) != skip_list.end())
            continue;
        CheckRange(plain->offset(), plain->length(), m_dataSize);
        std::unique_ptr<TrueTypeTable> table;
        // Builds the typed table for the member passed, points that member at it and hands
        // ownership to table. A tag listed twice leaves the member pointing at the last one.
        const auto make = [&](auto *&ref) {
            using T = std::remove_pointer_t<std::remove_reference_t<decltype(ref)>>;
            auto object = std::make_unique<T>(static_cast<const TrueTypeTable *>(plain.get()));
            ref = object.get();
            table = std::move(object);
        };
        if (tag == TrueTypeTable::Tag("OS/2")) make(windows_metrix);
        else if (tag == TrueTypeTable::Tag("GSUB")) make(gsub_table);
        else if (tag == TrueTypeTable::Tag("loca")) make(index_to_location);
        else if (tag == TrueTypeTable::Tag("hhea")) make(horizontal_header);
        else if (tag == TrueTypeTable::Tag("head")) make(font_header);
        else if (tag == TrueTypeTable::Tag("name")) make(name_table);
        else if (tag == TrueTypeTable::Tag("glyf")) make(glyph_table);
        else if (tag == TrueTypeTable::Tag("kern")) make(kerning_table);
        else if (tag == TrueTypeTable::Tag("cmap")) make(cmap_table);
        else if (tag == TrueTypeTable::Tag("prep")) make(preprogram_table);
        else if (tag == TrueTypeTable::Tag("maxp")) make(profile);
        else if (tag == TrueTypeTable::Tag("post")) make(postscript);
        else if (tag == TrueTypeTable::Tag("hmtx")) make(horizontal_metrix_table);
        else table = std::move(plain);
        try {
            ListOfTables.push_back(std::move(table));
        } catch (const std::exception &e) {
            MessageBox(nullptr, QString::fromUtf8(e.what()), QStringLiteral("Font format error"), MB_YESNO);
        }
    }
    // The directory that PackFont writes counts only the tables kept.
    dir.numTables = quint16(ListOfTables.size());
}

void TrueTypeFont::LoadKnownTables()
{
    // head and hhea first: loca reads with head's format and hmtx takes its
    // metric count from hhea, whatever order the directory lists them in.
    if (font_header)
        font_header->Load(beginfile_ptr, m_dataSize);
    if (horizontal_header)
        horizontal_header->Load(beginfile_ptr, m_dataSize);
    for (const auto &table : ListOfTables) {
        TrueTypeTable *t = table.get();
        if (t == font_header || t == horizontal_header)
            continue;
        if (t == horizontal_metrix_table) {
            if (!horizontal_header)
                FormatError();
            // hmtx holds as many long metrics as hhea declares.
            horizontal_metrix_table->NumberOfMetrics = horizontal_header->NumberOfHMetrics();
            t->Load(beginfile_ptr, m_dataSize);
        } else if (t == index_to_location) {
            if (!font_header)
                FormatError();
            index_to_location->LoadIndexToLocation(beginfile_ptr, m_dataSize, font_header);
        } else if (t == cmap_table) {
            cmap_table->LoadCmapTable(beginfile_ptr, m_dataSize);
        } else {
            t->Load(beginfile_ptr, m_dataSize);
        }
    }
}

void TrueTypeFont::CheckTableChecksums()
{
    // Each table's word sum over its stored bytes is compared with its directory checksum. The
    // ignore action and the exempt families skip this check.
    if (checksum_action == ChecksumFaultAction_IgnoreChecksum || IsChecksumExempt(FamilyName()))
        return;
    for (const auto &table : ListOfTables) {
        const quint32 sum = CalcTableChecksum(*table);
        if (sum == table->checkSum())
            continue;
        const QString message = QStringLiteral("Table ID \"") + table->TAGLINE() + QStringLiteral("\" checksum error.")
            + QString::number(sum) + QLatin1Char(' ') + QString::number(table->checkSum());
        if (checksum_action == ChecksumFaultAction_ThrowException)
            throw Exception(message);
        // Either answer goes on with the next table.
        if (MessageBox(nullptr, message, QStringLiteral("Font table checksum error"), MB_YESNO) == 0)
            throw Exception(message);
    }
}

quint32 TrueTypeFont::CalcTableChecksum(const TrueTypeTable &table) const
{
    // Sums the table's bytes as they are now in the buffer, so after rebuilding it gives the new
    // checksum.
    CheckRange(table.offset(), table.length(), m_dataSize);
    return SumWords(beginfile_ptr + table.offset(), table.length());
}

TrueTypeTable *TrueTypeFont::GetTable(quint32 tag) const
{
    for (const auto &table : ListOfTables)
        if (table->tag() == tag)
            return table.get();
    return nullptr;
}

QString TrueTypeFont::FamilyName() const
{
    // Uses name id 1. The result is empty before name is loaded or when the face has no name
    // table.
    return name_table ? name_table->Item(1) : QString();
}

void TrueTypeFont::AddCharacterToKeepList(quint16 ch)
{
    // Keeps insertion order without duplicates. The list holds glyph ids when packing runs with
    // uniscribe set.
    if (!Contains(ListOfUsedGlyphs, ch))
        ListOfUsedGlyphs.push_back(ch);
}

void TrueTypeFont::SetUsedGlyphs(const std::vector<qint64> &glyphs)
{
    // Replaces the keep list. Any value outside 0 to 65535 throws, and duplicates are dropped.
    std::vector<quint16> list;
    for (qint64 value : glyphs) {
        if (value < 0 || value > 0xFFFF)
            throw Exception(QStringLiteral("Format error"));
        if (!Contains(list, quint16(value)))
            list.push_back(quint16(value));
    }
    ListOfUsedGlyphs = std::move(list);
}

void TrueTypeFont::ParseSingleGlyph(quint16 idx)
{
    // Keeps the glyph and only its direct components. Components of those are reached later, when
    // BuildGlyphIndexList recurses during packing.
    AddCharacterToKeepList(idx);
    if (!glyph_table || !index_to_location || !font_header)
        return;
    quint32 location;
    const quint32 size = GlyphLocation(idx, location);
    if (size != 0)
        for (quint16 component : glyph_table->CheckGlyph(location, size))
            AddCharacterToKeepList(component);
}

quint32 TrueTypeFont::GlyphLocation(quint16 glyph, quint32 &location) const
{
    // Returns the glyph's size in glyf and sets location. A size of 0 means no outline and is not
    // checked further; a nonzero glyph must lie within glyf or the font is rejected.
    if (!index_to_location || !font_header)
        FormatError();
    const quint32 size = index_to_location->GetGlyph(glyph, font_header, location);
    if (size != 0 && (!glyph_table || location > glyph_table->length() || size > glyph_table->length() - location))
        FormatError();
    return size;
}

quint16 TrueTypeFont::MapCharacter(quint16 ch) const
{
    return cmap_table ? cmap_table->GetGlyphIndex(ch) : 0;
}

int TrueTypeFont::ScaledWidth(int units) const
{
    // Converts font units to thousandths of an em, truncating: 1229 units at 2048 per em gives
    // 1229000 / 2048 = 600.
    return units * 1000 / int(font_header->unitsPerEm());
}

void TrueTypeFont::BuildGlyphIndexList(const std::vector<quint16> &used_glyphs, bool uniscribe, bool decompose,
                                       bool collate, bool use_kerning)
{
    // Fills Indices and GlyphWidths in parallel, one width in thousandths of an em per entry.
    // used_glyphs are glyph ids when uniscribe is set and character codes mapped through cmap
    // otherwise. A composite's components are listed before it. With collate, an id already listed
    // is not added again; with collate but no decompose, components are left out.
    if (!font_header || !horizontal_header || !horizontal_metrix_table || !glyph_table)
        FormatError();
    Indices.clear();
    GlyphWidths.clear();
    // Without an OS/2 table, the fallback width is 0.
    const int avgWidth = windows_metrix ? windows_metrix->AvgCharWidth() : 0;
    const auto append = [this](quint16 glyph, int width) {
        Indices.push_back(glyph);
        GlyphWidths.push_back(width);
    };
    const auto kerning = [&](size_t i, quint16 g) {
        // The kern key puts the next glyph in the high half and this glyph in the low half. The
        // scaled value is subtracted from this glyph's width, and the last glyph gets none.
        if (!use_kerning || i + 1 >= used_glyphs.size() || !kerning_table)
            return 0;
        const quint16 next = uniscribe ? used_glyphs[i + 1] : MapCharacter(used_glyphs[i + 1]);
        return ScaledWidth(kerning_table->Item(quint32(next) * 65536 + g));
    };
    // Components of components are kept too, or the glyph would lose parts;
    // the depth bound stops a composite that refers to itself.
    const std::function<void(quint32, quint32, int)> addComponents = [&](quint32 location, quint32 size, int depth) {
        for (quint16 c : glyph_table->CheckGlyph(location, size)) {
            if (collate && !(decompose && !Contains(Indices, c)))
                continue;
            // A component's width is its own advance: the face may be asked
            // for it when the text uses it directly.
            append(c, ScaledWidth(horizontal_metrix_table->GetItem(c).advanceWidth));
            quint32 componentLocation;
            const quint32 componentSize = GlyphLocation(c, componentLocation);
            // Recursion stops once depth reaches MaxComponentDepth. A component found at that
            // depth is still kept but is not descended into.
            if (componentSize != 0 && depth < MaxComponentDepth)
                addComponents(componentLocation, componentSize, depth + 1);
        }
    };
    for (size_t i = 0; i < used_glyphs.size(); ++i) {
        const quint16 g = uniscribe ? used_glyphs[i] : MapCharacter(used_glyphs[i]);
        quint32 location;
        const quint32 size = GlyphLocation(g, location);
        if (size != 0) {
            addComponents(location, size, 0);
            if (!(collate && Contains(Indices, g)))
                append(g, ScaledWidth(horizontal_metrix_table->GetItem(g).advanceWidth) - kerning(i, g));
        } else if (!Contains(Indices, g)) {
            // A glyph with no outline gets its hmtx advance when loca places it at a nonzero
            // offset. It gets the OS/2 average width when its location is 0, which is also the
            // case for ids past loca. The one character code tested gets width 0.
            int width;
            if (used_glyphs[i] == 0x0667)
                width = 0;
            else if (location != 0)
                width = ScaledWidth(horizontal_metrix_table->GetItem(g).advanceWidth);
            else
                width = ScaledWidth(avgWidth);
            append(g, width - kerning(i, g));
        }
    }
}

int TrueTypeFont::Width(quint16 glyph) const
{
    // Returns the width of the first entry for the glyph, or 0 when BuildGlyphIndexList did not
    // list it.
    const auto it = std::find(Indices.begin(), Indices.end(), glyph);
    return it == Indices.end() ? 0 : GlyphWidths[size_t(it - Indices.begin())];
}

quint16 TrueTypeFont::Glyph(int position) const
{
    // A position outside Indices throws EListError.
    if (position < 0 || size_t(position) >= Indices.size())
        throw EListError(ListIndexErrorText(position));
    return Indices[size_t(position)];
}

std::vector<TrueTypeTable *> TrueTypeFont::GetTablesInFileOrder() const
{
    std::vector<TrueTypeTable *> tables;
    for (const auto &table : ListOfTables)
        tables.push_back(table.get());
    // Sorts tables by where their bytes lie, with ties keeping directory order. PackFont takes
    // this order before rebuilding, so each table moves down behind the one before it.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const TrueTypeTable *a, const TrueTypeTable *b) { return a->offset() < b->offset(); });
    return tables;
}

void TrueTypeFont::RebuildGlyphTables(bool uniscribe)
{
    if (!glyph_table)
        throw Exception(QStringLiteral("Glyph table not found"));
    if (!index_to_location || !font_header)
        FormatError();
    std::sort(ListOfUsedGlyphs.begin(), ListOfUsedGlyphs.end());
    BuildGlyphIndexList(ListOfUsedGlyphs, uniscribe, true, true, true);

    const qint16 format = font_header->font_header.indexToLocFormat;
    if (format != 0 && format != 1)
        throw Exception(QStringLiteral("Unknown IndexToLoc value"));
    const int entries = index_to_location->Count(font_header);
    std::vector<quint16> kept = Indices;
    std::sort(kept.begin(), kept.end());
    // Ids past the face's glyphs have no outline to keep.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](quint16 g) { return int(g) + 1 >= entries; }), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    // total is the length of the rebuilt glyf: the sizes of the kept glyphs laid end to end.
    quint64 total = 0;
    for (quint16 g : kept) {
        quint32 location;
        total += GlyphLocation(g, location);
    }
    // The rebuilt table is written over the old one; damaged locations
    // could make it longer.
    if (total > glyph_table->length() || (format == 0 && total / 2 > 0xFFFF))
        FormatError();

    // A short entry stores half the offset. Sizes in that format are differences of doubled values
    // and so are even, so nothing is lost.
    const auto setEntry = [&](int index, quint32 offset) {
        if (format == 0)
            index_to_location->ShortIndexToLocation[size_t(index)] = quint16(offset / 2);
        else
            index_to_location->LongIndexToLocation[size_t(index)] = offset;
    };
    // Glyphs are gathered in a separate buffer first, because they are copied out of the same glyf
    // bytes that the result overwrites.
    QByteArray scratch(qsizetype(total), Qt::Uninitialized);
    quint32 running = 0;
    int nextEntry = 0;
    for (quint16 g : kept) {
        quint32 location;
        const quint32 size = GlyphLocation(g, location);
        // Every entry up to g, including those of dropped glyphs, gets the running offset, so a
        // dropped glyph ends up with size 0. Example: keeping glyph 0 (12 bytes) and glyph 3 (20
        // bytes) sets entry 0 to 0 and entries 1 to 3 to 12. Entries 4 onward become 32.
        for (; nextEntry <= g; ++nextEntry)
            setEntry(nextEntry, running);
        std::memcpy(scratch.data() + running, glyph_table->glyph_table_ptr + location, size);
        running += size;
    }
    std::memcpy(beginfile_ptr + glyph_table->offset(), scratch.constData(), size_t(total));
    glyph_table->setLength(quint32(total));
    // The remaining entries, including the final one that ends the last glyph, point at the
    // table's end.
    for (; nextEntry < entries; ++nextEntry)
        setEntry(nextEntry, quint32(total));

    // loca keeps its entry count, so it is rewritten in place at its old size.
    quint8 *loca = beginfile_ptr + index_to_location->offset();
    for (int i = 0; i < entries; ++i) {
        if (format == 0)
            WriteUInt16(loca + 2 * i, index_to_location->ShortIndexToLocation[size_t(i)]);
        else
            WriteUInt32(loca + 4 * i, index_to_location->LongIndexToLocation[size_t(i)]);
    }
    // Both checksums are recomputed from the new bytes, for the directory written later.
    index_to_location->setCheckSum(CalcTableChecksum(*index_to_location));
    glyph_table->setCheckSum(CalcTableChecksum(*glyph_table));
}

QByteArray TrueTypeFont::PackFont(bool uniscribe)
{
    const std::vector<TrueTypeTable *> order = GetTablesInFileOrder();
    RebuildGlyphTables(uniscribe);

    // Tables are laid out right after the new directory, whose size uses the count of kept tables.
    quint32 pos = 12 + 16 * quint32(dir.numTables);
    for (size_t k = 0; k < order.size(); ++k) {
        // A table may be written up to the source of the next one not yet
        // saved (empty tables hold no bytes).
        quint32 limit = m_dataSize;
        for (size_t j = k + 1; j < order.size(); ++j) {
            if (order[j]->length() != 0)
                limit = std::min(limit, order[j]->offset());
        }
        pos = order[k]->Save(beginfile_ptr, pos, limit);
        // Every table must end on a multiple of four so that the next one starts aligned. A Save
        // that does not pad an odd length stops packing here.
        if (pos % 4 != 0)
            throw Exception(QStringLiteral("Align error"));
    }
    // pos is now the packed font's length, and it must lie within the buffer.
    CheckRange(0, pos, m_dataSize);
    WriteTableDirectory();
    // This comes last because the adjustment is computed over the finished bytes, directory
    // included.
    WriteChecksumAdjustment(pos);
    return QByteArray(reinterpret_cast<const char *>(beginfile_ptr), qsizetype(pos));
}

void TrueTypeFont::WriteTableDirectory()
{
    // Entries are written in ascending order of the tag read as a big-endian number, which is the
    // order of its characters' byte values. The header's search fields are written as they were
    // read.
    std::vector<const TrueTypeTable *> tables;
    for (const auto &table : ListOfTables)
        tables.push_back(table.get());
    std::stable_sort(tables.begin(), tables.end(), [](const TrueTypeTable *a, const TrueTypeTable *b) {
        return qFromBigEndian<quint32>(&a->entry.tag) < qFromBigEndian<quint32>(&b->entry.tag);
    });
    quint8 *p = beginfile_ptr;
    WriteUInt32(p, dir.sfntversion);
    WriteUInt16(p + 4, dir.numTables);
    WriteUInt16(p + 6, dir.searchRange);
    WriteUInt16(p + 8, dir.entrySelector);
    WriteUInt16(p + 10, dir.rangeShift);
    p += 12;
    for (const TrueTypeTable *table : tables)
        p = table->StoreDescriptor(p);
}

void TrueTypeFont::WriteChecksumAdjustment(quint32 length)
{
    // The sum over the whole packed font is taken while head's adjustment is still zero. The
    // stored adjustment is 0xB1B0AFBA minus that sum, so the finished font sums to that constant
    // modulo 2^32.
    const quint32 sum = SumWords(beginfile_ptr, length);
    font_header->SaveFontHeader(beginfile_ptr, 0xB1B0AFBAu - sum);
}

// ------------------------------------------------------- TrueTypeCollection

TrueTypeCollection::TrueTypeCollection() = default;
TrueTypeCollection::~TrueTypeCollection() = default;

void TrueTypeCollection::Initialize(quint8 *FD, int FontDataSize)
{
    // Takes the whole file. A TrueType signature gives one face, and a ttcf header (version 1 or
    // 2) lists the offset of each face. An OTTO signature is accepted but yields no faces, and
    // anything else throws. Every face keeps pointers into the same buffer and warns on checksum
    // faults.
    fonts_collection.clear();
    // A non-positive size counts as 0 and is rejected by the next test.
    const quint32 size = FontDataSize > 0 ? quint32(FontDataSize) : 0;
    if (size < 4)
        throw Exception(QStringLiteral("TrueType font format error"));
    if (std::memcmp(FD, "\x00\x01\x00\x00", 4) == 0) {
        fonts_collection.push_back(std::make_unique<TrueTypeFont>(FD, size, FD, ChecksumFaultAction_Warn));
    } else if (std::memcmp(FD, "ttcf", 4) == 0) {
        CheckRange(0, 12, size);
        const quint32 version = ReadUInt32(FD + 4);
        if (version != 0x00010000 && version != 0x00020000)
            throw Exception(QStringLiteral("Unknown font collection version"));
        const quint32 count = ReadUInt32(FD + 8);
        CheckRange(12, quint64(count) * 4, size);
        for (quint32 i = 0; i < count; ++i) {
            const quint32 offset = ReadUInt32(FD + 12 + 4 * i);
            // Only the face's 12-byte offset table is checked here. Its directory is checked when
            // the face is prepared.
            CheckRange(offset, 12, size);
            fonts_collection.push_back(std::make_unique<TrueTypeFont>(FD, size, FD + offset, ChecksumFaultAction_Warn));
        }
    } else if (std::memcmp(FD, "OTTO", 4) != 0) {
        throw Exception(QStringLiteral("TrueType font format error"));
    }
}

TrueTypeFont *TrueTypeCollection::LoadFont(const TFont &font)
{
    // Returns null when there are no faces. Each face is prepared as it is examined, and a name
    // found under id 4, then under id 1, must equal wanted exactly. Without a match, the first
    // face is returned with a substitution name joining the wanted name and that face's full name.
    if (fonts_collection.empty())
        return nullptr;
    // These tables are left out of every loaded face, and so out of the packed font.
    static const char *const skipped[] = {"EBLC", "EBDT", "hdmx", "VDMX", "DSIG"};
    std::vector<quint32> skip_list;
    for (const char *tag : skipped)
        skip_list.push_back(TrueTypeTable::Tag(tag));

    // Example: Arial with bold and italic styles is looked up as "Arial Bold Italic". A paired
    // name is used as it stands, without style suffixes.
    QString wanted = PairedName(font.Name());
    if (wanted.isEmpty()) {
        wanted = font.Name();
        if (font.Style().Contains(fsBold))
            wanted += QStringLiteral(" Bold");
        if (font.Style().Contains(fsItalic))
            wanted += QStringLiteral(" Italic");
    }

    QString candidate;
    for (const auto &face : fonts_collection) {
        face->PrepareFont(skip_list);
        NameTableClass *names = face->Names();
        if (!names)
            continue;
        QString found;
        names->IsHasFontName(4, candidate, found);
        candidate = found;
        if (candidate == wanted)
            return face.get();
        names->IsHasFontName(1, candidate, found);
        candidate = found;
        if (candidate == wanted)
            return face.get();
    }
    TrueTypeFont *first = fonts_collection.front().get();
    const QString fullName = first->Names() ? first->Names()->Item(4) : QString();
    first->SetSubstitutionName(wanted + QStringLiteral(" - ") + fullName);
    return first;
}

QByteArray TrueTypeCollection::PackFont(TrueTypeFont *ttf, const std::vector<quint16> &UsedAlphabet)
{
    // UsedAlphabet holds glyph ids, which is why packing runs with uniscribe set.
    for (quint16 glyph : UsedAlphabet)
        ttf->AddCharacterToKeepList(glyph);
    return ttf->PackFont(true);
}

TrueTypeFont *TrueTypeCollection::Item(const QString &familyName) const
{
    // The family name must match exactly; when no face matches, this throws.
    for (const auto &face : fonts_collection)
        if (face->FamilyName() == familyName)
            return face.get();
    throw Exception(QStringLiteral("Font not found in collection"));
}
