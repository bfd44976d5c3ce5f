#pragma once
// TrueType faces read straight from font data in memory, and the subsetter
// that packs a face down to the glyphs a PDF document uses (glyph ids kept).
// All numbers in the data are big-endian; every offset is relative to the
// start of the whole font data (file or collection). Damaged data (tables or
// records running past the data, bad counts) is refused with an exception
// ("TrueType font format error"), never read out of bounds.
#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class TFont;

class TTF_Helpers {
public:
    static quint8 *Increment(quint8 *ptr, qint64 count) { return ptr + count; }
    static const quint8 *Increment(const quint8 *ptr, qint64 count) { return ptr + count; }
    static qint16 SwapInt16(qint16 value);
    static quint16 SwapUInt16(quint16 value);
    static qint32 SwapInt32(qint32 value);
    static quint32 SwapUInt32(quint32 value);
    static quint64 SwapUInt64(quint64 value);

protected:
    // Big-endian reads and writes at any alignment.
    static quint16 ReadUInt16(const quint8 *p);
    static qint16 ReadInt16(const quint8 *p) { return qint16(ReadUInt16(p)); }
    static quint32 ReadUInt32(const quint8 *p);
    static void WriteUInt16(quint8 *p, quint16 value);
    static void WriteUInt32(quint8 *p, quint32 value);
    // Raises the format error unless [offset, offset + length) lies in [0, limit).
    static void CheckRange(quint64 offset, quint64 length, quint64 limit);
    [[noreturn]] static void FormatError();
};

struct TableEntry {
    quint32 tag = 0;        // as stored: its four bytes spell the tag in memory
    quint32 checkSum = 0;
    quint32 offset = 0;
    quint32 length = 0;
};

// A table carried through as raw bytes; the base of every table class.
class TrueTypeTable : public TTF_Helpers {
public:
    // Takes over the entry of another table object.
    explicit TrueTypeTable(const TrueTypeTable *source);
    // Reads a 16-byte directory record.
    explicit TrueTypeTable(const quint8 *descriptor_ptr);
    virtual ~TrueTypeTable();
    TrueTypeTable(const TrueTypeTable &) = delete;
    TrueTypeTable &operator=(const TrueTypeTable &) = delete;

    // Reads the table from the font data (fontSize bytes).
    virtual void Load(quint8 *font, quint32 fontSize);
    // Writes the table at offset and returns the next free offset. Nothing
    // is written at or beyond limit (the source of the tables not saved yet).
    virtual quint32 Save(quint8 *font, quint32 offset, quint32 limit);
    // Writes the entry as a directory record; returns the position after it.
    quint8 *StoreDescriptor(quint8 *descriptor_ptr) const;

    quint32 tag() const { return entry.tag; }
    quint32 checkSum() const { return entry.checkSum; }
    void setCheckSum(quint32 value) { entry.checkSum = value; }
    quint32 offset() const { return entry.offset; }
    void setOffset(quint32 value) { entry.offset = value; }
    quint32 length() const { return entry.length; }
    void setLength(quint32 value) { entry.length = value; }
    QString TAGLINE() const;

    // A tag value from its four characters, in the stored byte order.
    static quint32 Tag(const char *fourChars);

    TableEntry entry;

protected:
    // The table's bytes, checked to lie in the data.
    const quint8 *TableData(const quint8 *font, quint32 fontSize) const;
    // Writes count bytes from source at offset, then zeros up to the next
    // multiple of 4; returns that multiple.
    static quint32 WritePadded(quint8 *font, quint32 offset, quint32 limit, const quint8 *source, quint32 count);
};

class CmapTableClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void LoadCmapTable(const quint8 *font, quint32 fontSize);
    quint16 GetGlyphIndex(quint16 ch) const;

    std::vector<quint16> endCount;
    std::vector<quint16> GlyphIndexArray;
    std::vector<qint16> idDelta;
    std::vector<quint16> idRangeOffset;
    std::vector<quint16> startCount;
    quint16 segment_count = 0;
};

struct FontHeader {
    quint32 version = 0, fontRevision = 0, checkSumAdjustment = 0, magicNumber = 0;
    quint16 flags = 0, unitsPerEm = 0;
    quint64 created = 0, modified = 0;
    qint16 xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    quint16 macStyle = 0, lowestRecPPEM = 0;
    qint16 fontDirectionHint = 0, indexToLocFormat = 0, glyphDataFormat = 0;
};

class FontHeaderClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    // Also clears checkSumAdjustment in the data, so the table sums as the
    // format prescribes.
    void Load(quint8 *font, quint32 fontSize) override;
    void SaveFontHeader(quint8 *header_ptr, quint32 CheckSum);
    quint16 unitsPerEm() const { return font_header.unitsPerEm; }

    FontHeader font_header;
};

class GlyphTableClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;
    // The direct components of the glyph at glyph_offset (from the table's
    // start); empty for a simple glyph.
    std::vector<quint16> CheckGlyph(quint32 glyph_offset, quint32 glyph_size) const;

    const quint8 *glyph_table_ptr = nullptr;
};

struct GSUB_Header {
    quint32 Version = 0;
    quint16 ScriptList = 0, FeatureList = 0, LookupList = 0;
};

class GlyphSubstitutionClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;

    GSUB_Header header;
};

struct HorizontalHeader {
    quint32 version = 0;
    qint16 Ascender = 0, Descender = 0, LineGap = 0;
    quint16 advanceWidthMax = 0;
    qint16 minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0;
    qint16 caretSlopeRise = 0, caretSlopeRun = 0;
    quint8 reserved[10] = {};   // five words, kept as stored
    qint16 metricDataFormat = 0;
    quint16 numberOfHMetrics = 0;
};

class HorizontalHeaderClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;
    quint32 Save(quint8 *font, quint32 offset, quint32 limit) override;

    qint16 Ascender() const { return horizontal_header.Ascender; }
    qint16 Descender() const { return horizontal_header.Descender; }
    qint16 LineGap() const { return horizontal_header.LineGap; }
    quint16 MaxWidth() const { return horizontal_header.advanceWidthMax; }
    quint16 NumberOfHMetrics() const { return horizontal_header.numberOfHMetrics; }

    HorizontalHeader horizontal_header;

private:
    QByteArray m_tail;  // bytes past the record, written back as they were
};

struct longHorMetric {
    quint16 advanceWidth = 0;
    qint16 lsb = 0;
};

class HorizontalMetrixClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;
    // The entry of a glyph; glyphs past the list take the last one.
    longHorMetric GetItem(int index) const;
    longHorMetric Item(int index) const { return GetItem(index); }

    std::vector<longHorMetric> MetrixTable;
    quint16 NumberOfMetrics = 0;
};

class IndexToLocationClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void LoadIndexToLocation(const quint8 *font, quint32 fontSize, const FontHeaderClass *font_header);
    // The glyph's size, and its location from the start of glyf. A glyph id
    // past the table is an empty glyph at location 0.
    quint32 GetGlyph(quint16 i2l_idx, const FontHeaderClass *font_header, quint32 &location) const;
    // The number of entries (glyphs + 1) in the face's format.
    int Count(const FontHeaderClass *font_header) const;

    quint32 Long(int index) const { return LongIndexToLocation.at(size_t(index)); }
    quint16 Short(int index) const { return ShortIndexToLocation.at(size_t(index)); }

    std::vector<quint32> LongIndexToLocation;
    std::vector<quint16> ShortIndexToLocation;
};

class KerningSubtableClass : public TTF_Helpers {
public:
    // The subtable at subtable_ptr, of at most available bytes.
    KerningSubtableClass(const quint8 *subtable_ptr, quint32 available);
    qint16 Item(quint32 key) const;
    quint16 Length() const { return common_header[1]; }

    quint16 common_header[3] = {};   // Coverage, Length, Version as read
    std::map<quint32, qint16> zero_pairs;
    quint16 format_zero[4] = {};
};

class KerningTableClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;
    // The value the first subtable holds for key (second glyph × 65536 +
    // first); 0 without subtables.
    qint16 Item(quint32 key) const;

    struct { quint16 Version = 0, nTables = 0; } kerning_table_header;
    std::vector<std::unique_ptr<KerningSubtableClass>> kerning_subtables_collection;
};

class NameTableClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    // Keeps its own copy of the table: names stay readable after packing
    // has moved the table or the font data is gone.
    void Load(quint8 *font, quint32 fontSize) override;
    // The text of name ID id (low 8 bits of the record's nameID): the first
    // record equal to search (ASCII case ignored), else the last considered
    // one; with an empty search the first. True when a record matched.
    bool IsHasFontName(quint8 id, const QString &search, QString &result) const;
    QString Item(quint8 id) const;
    quint16 Platform() const { return FPlatform; }

    struct { quint16 TableVersion = 0, Count = 0, stringOffset = 0; } name_header;
    const quint8 *namerecord_ptr = nullptr;
    const quint8 *string_storage_ptr = nullptr;
    quint16 FPlatform = 3;

private:
    QByteArray m_data;
};

class PostScriptClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;
    // Writes a version 3.0 table (no glyph names).
    quint32 Save(quint8 *font, quint32 offset, quint32 limit) override;
    double ItalicAngle() const;

    quint8 post_script[32] = {};
};

class MaximumProfileClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;
    quint32 Save(quint8 *font, quint32 offset, quint32 limit) override;
    quint16 NumGlyphs() const { return ReadUInt16(max_profile + 4); }

    quint8 max_profile[32] = {};

private:
    QByteArray m_tail;
};

struct OS2WindowsMetrics {
    quint16 Version = 0;
    qint16 xAvgCharWidth = 0;
    quint16 usWeightClass = 0, usWidthClass = 0, fsType = 0;
    qint16 ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0, ySubscriptYOffset = 0;
    qint16 ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0, ySuperscriptYOffset = 0;
    qint16 yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
    quint8 panose[10] = {};
    quint32 ulUnicodeRange1 = 0, ulUnicodeRange2 = 0, ulUnicodeRange3 = 0, ulUnicodeRange4 = 0;
    quint8 achVendID[4] = {};
    quint16 fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
    qint16 sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
    quint16 usWinAscent = 0, usWinDescent = 0;
    quint32 ulCodePageRange1 = 0, ulCodePageRange2 = 0;
    qint16 sxHeight = 0, sCapHeight = 0;
    quint16 usDefaultChar = 0, usBreakChar = 0, usMaxContext = 0;
};

class OS2WindowsMetricsClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    // Versions 0 and 1 are shorter than the record: the missing fields read
    // as 0 and only the table's own length is written back.
    void Load(quint8 *font, quint32 fontSize) override;
    quint32 Save(quint8 *font, quint32 offset, quint32 limit) override;

    qint16 AvgCharWidth() const { return win_metrix->xAvgCharWidth; }
    quint16 Ascent() const { return win_metrix->usWinAscent; }
    quint16 Descent() const { return win_metrix->usWinDescent; }
    quint16 DefaultChar() const { return win_metrix->usDefaultChar; }
    quint16 BreakChar() const { return win_metrix->usBreakChar; }
    quint16 FirstCharIndex() const { return win_metrix->usFirstCharIndex; }
    quint16 LastCharIndex() const { return win_metrix->usLastCharIndex; }

    std::unique_ptr<OS2WindowsMetrics> win_metrix = std::make_unique<OS2WindowsMetrics>();

private:
    QByteArray m_tail;  // bytes past the 96-byte record (version 5)
};

class PreProgramClass : public TrueTypeTable {
public:
    using TrueTypeTable::TrueTypeTable;
    void Load(quint8 *font, quint32 fontSize) override;
    quint32 Save(quint8 *font, quint32 offset, quint32 limit) override;

    QByteArray pre_program;
};

// ---------------------------------------------------------------------------

enum ChecksumFaultAction {
    ChecksumFaultAction_IgnoreChecksum = 0,
    ChecksumFaultAction_ThrowException = 1,
    ChecksumFaultAction_Warn = 2,
};

struct TableDirectory {
    quint32 sfntversion = 0;
    quint16 numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
};

// One face: its tables, its keep list and the subsetting. The data buffer
// belongs to the caller; PackFont rewrites it in place.
class TrueTypeFont : public TTF_Helpers {
public:
    // bgn: start of the data (dataSize bytes); font: this face's offset table.
    TrueTypeFont(quint8 *bgn, quint32 dataSize, quint8 *font, ChecksumFaultAction action);
    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont &) = delete;
    TrueTypeFont &operator=(const TrueTypeFont &) = delete;

    // Reads the directory (leaving out the skipped tags), loads the known
    // tables and checks the table checksums.
    void PrepareFont(const std::vector<quint32> &skip_list);
    void AddCharacterToKeepList(quint16 ch);
    void BuildGlyphIndexList(const std::vector<quint16> &used_glyphs, bool uniscribe, bool decompose,
                             bool collate, bool use_kerning);
    // The subset of the kept glyphs; uniscribe: the keep list holds glyph
    // ids, else characters.
    QByteArray PackFont(bool uniscribe);

    // Width of a glyph of the subset in thousandths of an em; 0 when absent.
    int Width(quint16 glyph) const;
    quint16 Glyph(int position) const;
    const std::vector<int> &Widths() const { return GlyphWidths; }
    const std::vector<quint16> &GlyphIndices() const { return Indices; }

    // Replaces the keep list; "Format error" for a value past 16 bits.
    void SetUsedGlyphs(const std::vector<qint64> &glyphs);
    const std::vector<quint16> &UsedGlyphs() const { return ListOfUsedGlyphs; }
    // Keeps one glyph and its direct components.
    void ParseSingleGlyph(quint16 idx);

    NameTableClass *Names() const { return name_table; }
    QString FamilyName() const;
    const QString &SubstitutionName() const { return FSubstitutionName; }
    void SetSubstitutionName(const QString &value) { FSubstitutionName = value; }

    const std::vector<std::unique_ptr<TrueTypeTable>> &Tables() const { return ListOfTables; }
    TrueTypeTable *GetTable(quint32 tag) const;
    const TableDirectory &Directory() const { return dir; }
    quint32 CalcTableChecksum(const TrueTypeTable &table) const;

private:
    void LoadTableDirectory(const std::vector<quint32> &skip_list);
    void LoadKnownTables();
    void CheckTableChecksums();
    std::vector<TrueTypeTable *> GetTablesInFileOrder() const;
    void RebuildGlyphTables(bool uniscribe);
    void WriteTableDirectory();
    void WriteChecksumAdjustment(quint32 length);
    // Size and location of a glyph, checked against glyf.
    quint32 GlyphLocation(quint16 glyph, quint32 &location) const;
    quint16 MapCharacter(quint16 ch) const;
    int ScaledWidth(int units) const;

    quint8 *beginfile_ptr;
    quint32 m_dataSize;
    CmapTableClass *cmap_table = nullptr;
    TableDirectory dir;
    FontHeaderClass *font_header = nullptr;
    GlyphTableClass *glyph_table = nullptr;
    GlyphSubstitutionClass *gsub_table = nullptr;
    HorizontalHeaderClass *horizontal_header = nullptr;
    HorizontalMetrixClass *horizontal_metrix_table = nullptr;
    IndexToLocationClass *index_to_location = nullptr;
    KerningTableClass *kerning_table = nullptr;
    NameTableClass *name_table = nullptr;
    PostScriptClass *postscript = nullptr;
    MaximumProfileClass *profile = nullptr;
    quint8 *selector_ptr;
    OS2WindowsMetricsClass *windows_metrix = nullptr;
    PreProgramClass *preprogram_table = nullptr;
    std::vector<std::unique_ptr<TrueTypeTable>> ListOfTables;
    std::vector<quint16> ListOfUsedGlyphs;
    std::vector<int> GlyphWidths;
    std::vector<quint16> Indices;
    QString FSubstitutionName;
    ChecksumFaultAction checksum_action;
};

// The faces of one font file or collection, and the choice of the face that
// matches a font.
class TrueTypeCollection : public TTF_Helpers {
public:
    TrueTypeCollection();
    ~TrueTypeCollection();
    TrueTypeCollection(const TrueTypeCollection &) = delete;
    TrueTypeCollection &operator=(const TrueTypeCollection &) = delete;

    // Makes the faces of the data; the data stays the caller's.
    void Initialize(quint8 *FD, int FontDataSize);
    // Prepares faces until one matches the font; nullptr without faces.
    TrueTypeFont *LoadFont(const TFont &font);
    // The subset of the face with the glyph ids used.
    QByteArray PackFont(TrueTypeFont *ttf, const std::vector<quint16> &UsedAlphabet);
    // The face of a family name; "Font not found in collection" otherwise.
    TrueTypeFont *Item(const QString &familyName) const;
    const std::vector<std::unique_ptr<TrueTypeFont>> &FontCollection() const { return fonts_collection; }

private:
    std::vector<std::unique_ptr<TrueTypeFont>> fonts_collection;
};
