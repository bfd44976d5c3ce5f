/*
 * Loads font faces through FreeType, reads their metrics, maps characters to glyphs and measures,
 * shapes and orders text, using HarfBuzz for shaping and ICU for bidirectional runs. TFontFace
 * owns the file bytes, the FreeType face and a HarfBuzz font over the same bytes, and it fills its
 * glyph, advance and raw-font caches lazily on first use. TFontService is one process-wide object.
 * It turns a family name and style into a face through fontconfig, caches faces per file and
 * index, resolved fonts per name and style, and fallback fonts per character. A line's measurement
 * flows from TextAdvances to NeedsShaping, then to ShapeByFace, which cuts the bidirectional runs
 * into pieces per face (CutByFace and FallbackFont) and shapes each piece with ShapeRange.
 */
#include "platform/graphics/FontService.h"
#include "platform/core/Exceptions.h"
#include <QFile>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <unicode/ubidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include <hb.h>
#include <hb-ot.h>
#include <hb-aat.h>

namespace {

// Initialised on first call. If FreeType fails, the throw leaves the static uninitialised, so the
// next call tries again.
FT_Library Library()
{
    // Lives as long as the process, like the service that uses it.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            throw EInvalidOperation(QStringLiteral("Mecanismo de fontes indisponível"));
        return lib;
    }();
    return library;
}

FT_Face Ft(void *face) { return static_cast<FT_Face>(face); }

// Font tables store integers big-endian, so bytes 00 01 00 00 read as 0x00010000.
quint32 Be32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint16 Be16(const uchar *p) { return quint16(p[0] << 8 | p[1]); }
void PutBe32(QByteArray &b, quint32 v) { const char c[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; b.append(c, 4); }

// A stand-alone font file of one face of a collection, for consumers that
// only take whole single-face files.
QByteArray ExtractCollectionFace(const QByteArray &data, int index)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    // Data that is too short or does not start with the collection tag comes back unchanged, as
    // does every malformed case below.
    if (n < 12 || memcmp(p, "ttcf", 4) != 0)
        return data;
    // The face count sits at byte 8 of the collection header, and the 32-bit face offsets follow
    // from byte 12.
    const quint32 count = Be32(p + 8);
    if (quint32(index) >= count || 12 + 4 * qsizetype(count) > n)
        return data;
    const quint32 offset = Be32(p + 12 + 4 * index);
    if (qsizetype(offset) + 12 > n)
        return data;
    // The face's table directory is a 12-byte header with the table count at byte 4, followed by a
    // 16-byte record per table.
    const quint16 numTables = Be16(p + offset + 4);
    if (qsizetype(offset) + 12 + 16 * qsizetype(numTables) > n)
        return data;
    QByteArray out;
    out.append(reinterpret_cast<const char *>(p + offset), 12);
    // Table bodies start right after the copied directory. For example, 10 tables put the first
    // body at 12 + 160 = 172.
    quint32 at = 12 + 16 * numTables;
    QByteArray bodies;
    for (int i = 0; i < numTables; ++i) {
        const uchar *rec = p + offset + 12 + 16 * i;
        const quint32 tOff = Be32(rec + 8), tLen = Be32(rec + 12);
        if (qsizetype(tOff) + qsizetype(tLen) > n)
            return data;
        // Each record keeps its tag and checksum, and its offset is rewritten to the table's place
        // in the new file.
        out.append(reinterpret_cast<const char *>(rec), 8);
        PutBe32(out, at + bodies.size());
        PutBe32(out, tLen);
        bodies.append(reinterpret_cast<const char *>(p + tOff), tLen);
        // Every body is padded to a 4-byte boundary, so the next offset stays aligned. For
        // example, a 5-byte table gets 3 zero bytes.
        while (bodies.size() % 4)
            bodies.append('\0');
    }
    return out + bodies;
}

// In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

} // namespace

TFontFace::TFontFace(const QString &fileName, int faceIndex, std::shared_ptr<const QByteArray> fileData)
    : m_fileName(fileName), m_faceIndex(faceIndex), m_data(std::move(fileData))
{
    FT_Face face = nullptr;
    // FreeType reads the bytes in place, so m_data must hold them for as long as the face lives.
    // If they cannot be read as a font, the constructor throws.
    if (FT_New_Memory_Face(Library(), reinterpret_cast<const FT_Byte *>(m_data->constData()),
                           FT_Long(m_data->size()), faceIndex, &face) != 0)
        throw EInvalidOperation(QStringLiteral("Não foi possível ler o arquivo de fonte \"%1\"").arg(fileName));
    m_ftFace = face;
    // A Unicode charmap is preferred and the symbol charmap is the fallback. CmapGlyph relies on
    // that charmap to remap symbol codes.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    // Runs only after m_ftFace and the charmap are set, because ReadFace looks up the glyph of "H"
    // through them.
    ReadFace();
}

TFontFace::~TFontFace()
{
    // The HarfBuzz font is released before the FreeType face. The shared file bytes are released
    // after both.
    if (m_hbFont)
        hb_font_destroy(m_hbFont);
    if (m_ftFace)
        FT_Done_Face(Ft(m_ftFace));
}

// Starts from FreeType's face fields and overrides them with the hhea, post and OS/2 tables where
// present. Every metric a missing table would leave empty is derived from the others.
void TFontFace::ReadFace()
{
    FT_Face face = Ft(m_ftFace);
    TFontFaceMetrics &m = m_metrics;
    m_family = QString::fromUtf8(face->family_name ? face->family_name : "");
    m_style = QString::fromUtf8(face->style_name ? face->style_name : "");
    const char *ps = FT_Get_Postscript_Name(face);
    m_postScript = QString::fromLatin1(ps ? ps : "");
    m_italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
    // A zero units-per-em becomes 1000, so Scale and AdvancesAtSize never divide by zero.
    m.UnitsPerEm = face->units_per_EM ? face->units_per_EM : 1000;
    m.NumGlyphs = int(face->num_glyphs);
    m.XMin = int(face->bbox.xMin); m.YMin = int(face->bbox.yMin);
    m.XMax = int(face->bbox.xMax); m.YMax = int(face->bbox.yMax);
    m.UnderlinePosition = face->underline_position;
    m.UnderlineThickness = face->underline_thickness;
    m.MaxAdvance = face->max_advance_width;
    FT_ULong len = 0;
    // Asking for the glyf table with no buffer returns only its length. A non-empty glyf table
    // marks TrueType outlines.
    m_trueType = FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &len) == 0 && len > 0;

    if (auto *hhea = static_cast<TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        m.HheaAscender = hhea->Ascender;
        m.HheaDescender = hhea->Descender;
        m.HheaLineGap = hhea->Line_Gap;
        m.MaxAdvance = hhea->advance_Width_Max;
    } else {
        m.HheaAscender = face->ascender;
        m.HheaDescender = face->descender;
    }
    if (auto *post = static_cast<TT_Postscript *>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        m.ItalicAngle = double(post->italicAngle) / 65536.0;
        m.FixedPitch = post->isFixedPitch != 0;
    }
    auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType reports a face with no OS/2 table by setting its version to 0xFFFF.
    if (os2 && os2->version != 0xFFFF) {
        m.WinAscent = os2->usWinAscent;
        m.WinDescent = os2->usWinDescent;
        m.TypoAscender = os2->sTypoAscender;
        m.TypoDescender = os2->sTypoDescender;
        m.TypoLineGap = os2->sTypoLineGap;
        m.AvgCharWidth = os2->xAvgCharWidth;
        m.Weight = os2->usWeightClass;
        m.StrikeoutPosition = os2->yStrikeoutPosition;
        m.StrikeoutSize = os2->yStrikeoutSize;
        m.FirstChar = os2->usFirstCharIndex;
        m.LastChar = os2->usLastCharIndex;
        if (os2->version >= 2) {
            m.CapHeight = os2->sCapHeight;
            m.XHeight = os2->sxHeight;
            m.DefaultChar = os2->usDefaultChar;
        }
    } else {
        // Without OS/2, the Win descent is the positive counterpart of the hhea descender. For
        // example, a descender of -200 gives 200.
        m.WinAscent = m.TypoAscender = m.HheaAscender;
        m.WinDescent = -m.HheaDescender;
        m.TypoDescender = m.HheaDescender;
        m.Weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        // With an ascender of 900, the strikeout sits at 300 units.
        m.StrikeoutPosition = m.HheaAscender / 3;
        m.StrikeoutSize = m.UnderlineThickness;
    }
    if (m.CapHeight == 0) {
        // Older OS/2 tables lack it: the height of "H" stands in.
        const unsigned g = GlyphIndex(U'H');
        // FT_LOAD_NO_SCALE keeps the bearing in font units, and the bearing is the top of the
        // glyph above the baseline.
        if (g && FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) == 0)
            m.CapHeight = int(face->glyph->metrics.horiBearingY);
        else
            m.CapHeight = m.WinAscent * 7 / 10;
    }
    if (m.AvgCharWidth == 0)
        m.AvgCharWidth = m.MaxAdvance / 2;
}

// The table is read twice: the first call only measures it, and the second fills a buffer of that
// size. A missing or empty table gives an empty array.
QByteArray TFontFace::TableData(const char tag[4]) const
{
    const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong len = 0;
    if (FT_Load_Sfnt_Table(Ft(m_ftFace), t, 0, nullptr, &len) != 0 || len == 0)
        return {};
    QByteArray out(qsizetype(len), '\0');
    if (FT_Load_Sfnt_Table(Ft(m_ftFace), t, 0, reinterpret_cast<FT_Byte *>(out.data()), &len) != 0)
        return {};
    return out;
}

namespace {
// Glyph 0 is a real answer (the character is missing), so a value no glyph index reaches marks an
// entry not yet asked.
constexpr quint32 kUnmapped = 0xFFFFFFFFu;
}

unsigned TFontFace::GlyphIndex(char32_t ch) const
{
    // Text is measured character by character: the cmap is asked once per
    // character of the basic plane and the answer kept.
    if (ch < 0x10000) {
        // The cache for the basic plane is allocated whole on first use, with 65536 entries.
        // Characters above it go to the cmap on every call.
        if (m_bmpGlyphs.empty())
            m_bmpGlyphs.assign(0x10000, kUnmapped);
        quint32 &cached = m_bmpGlyphs[ch];
        if (cached == kUnmapped)
            cached = CmapGlyph(ch);
        return cached;
    }
    return CmapGlyph(ch);
}

unsigned TFontFace::CmapGlyph(char32_t ch) const
{
    FT_Face face = Ft(m_ftFace);
    unsigned g = FT_Get_Char_Index(face, ch);
    // Symbol fonts map their codes at U+F000 and up. For example, 'A' (0x41) is retried as 0xF041.
    if (g == 0 && face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL && ch < 0x100)
        g = FT_Get_Char_Index(face, 0xF000 + ch);
    return g;
}

void TFontFace::GlyphIndices(const QString &text, std::vector<unsigned> &glyphs) const
{
    const qsizetype n = text.size();
    // There is one entry per UTF-16 unit. The low unit of a surrogate pair keeps 0, and its glyph
    // is stored on the high unit.
    glyphs.assign(size_t(n), 0);
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    // The cache must exist before the direct read below indexes it.
    if (m_bmpGlyphs.empty())
        m_bmpGlyphs.assign(0x10000, kUnmapped);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = s[i];
        // The basic plane's answers are read in place: every memo line
        // comes through here.
        if (!QChar::isSurrogate(ch)) {
            const quint32 known = m_bmpGlyphs[ch];
            glyphs[size_t(i)] = known != kUnmapped ? known : GlyphIndex(ch);
            continue;
        }
        const char32_t point = CodePointAt(text, i);
        glyphs[size_t(i)] = GlyphIndex(point);
        if (point > 0xFFFF)
            ++i;
    }
}

// Walks the selected charmap in code order. FreeType returns glyph 0 once no code is left.
std::vector<std::pair<char32_t, unsigned>> TFontFace::CharacterMap() const
{
    std::vector<std::pair<char32_t, unsigned>> out;
    FT_UInt g = 0;
    FT_ULong ch = FT_Get_First_Char(Ft(m_ftFace), &g);
    while (g != 0) {
        out.emplace_back(char32_t(ch), g);
        ch = FT_Get_Next_Char(Ft(m_ftFace), ch, &g);
    }
    return out;
}

int TFontFace::GlyphAdvanceUnits(unsigned glyph) const
{
    // All advances are loaded once, in font units. If the loading fails, every advance is 0. A
    // font with no glyphs gets a single 0, so the table is never loaded again.
    if (m_unitAdvances.empty()) {
        const FT_UInt count = FT_UInt(m_metrics.NumGlyphs);
        std::vector<FT_Fixed> raw(count, 0);
        if (count && FT_Get_Advances(Ft(m_ftFace), 0, count, FT_LOAD_NO_SCALE, raw.data()) != 0)
            std::fill(raw.begin(), raw.end(), 0);
        m_unitAdvances.assign(raw.begin(), raw.end());
        if (m_unitAdvances.empty())
            m_unitAdvances.push_back(0);
    }
    return glyph < m_unitAdvances.size() ? m_unitAdvances[glyph] : 0;
}

const std::vector<int> &TFontFace::AdvancesAtSize(int ppem) const
{
    auto it = m_sizeAdvances.find(ppem);
    if (it != m_sizeAdvances.end())
        return it->second;
    // Ensures the unit advances are loaded before they are scaled.
    GlyphAdvanceUnits(0);
    std::vector<int> px(m_unitAdvances.size());
    const double scale = double(ppem) / m_metrics.UnitsPerEm;
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = RoundHalfEven(m_unitAdvances[i] * scale);
    return m_sizeAdvances.emplace(ppem, std::move(px)).first->second;
}

// Fills pixel advances per UTF-16 unit from the cached table for the size. The low unit of a
// surrogate pair gets 0, so each code point's advance counts once. Returns false if any other unit
// has glyph 0.
bool TFontFace::TextAdvances(const QString &text, int ppem, std::vector<int> &advances) const
{
    const std::vector<int> &table = AdvancesAtSize(ppem);
    // Every memo line is measured: its glyphs go through room kept per thread.
    thread_local std::vector<unsigned> glyphs;
    GlyphIndices(text, glyphs);
    advances.resize(glyphs.size());
    const qsizetype n = text.size();
    bool mapped = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) {
            advances[size_t(i)] = 0;
            continue;
        }
        const unsigned g = glyphs[size_t(i)];
        mapped = mapped && g != 0;
        advances[size_t(i)] = g < table.size() ? table[g] : 0;
    }
    return mapped;
}

// Sums advances each already rounded per glyph, so rounding can add up along the text.
int TFontFace::TextWidth(const QString &text, int ppem) const
{
    std::vector<int> advances;
    TextAdvances(text, ppem, advances);
    int sum = 0;
    for (int a : advances)
        sum += a;
    return sum;
}

int TFontFace::Scale(int units, int ppem) const
{
    // For example, 1854 units at ppem 12 with 2048 units per em give 10.86, which rounds to 11.
    return RoundHalfEven(double(units) * ppem / m_metrics.UnitsPerEm);
}

QRawFont TFontFace::RawFont(double pixelSize) const
{
    if (!m_rawFontLoaded) {
        // The size of the first call fixes the base font. Faces of a collection are cut out into a
        // file of their own first.
        const QByteArray bytes = m_faceIndex > 0 ? ExtractCollectionFace(*m_data, m_faceIndex) : *m_data;
        m_rawFont = QRawFont(bytes, pixelSize, QFont::PreferNoHinting);
        m_rawFontLoaded = true;
    }
    // Besides the base size, one more size is kept. A third size replaces the second.
    if (m_rawFont.pixelSize() == pixelSize)
        return m_rawFont;
    // Another size clones the font engine and starts its glyph cache anew:
    // the last one is kept, since a page's texts mostly share a size.
    if (!m_sizedRawFont.isValid() || m_sizedRawFont.pixelSize() != pixelSize) {
        m_sizedRawFont = m_rawFont;
        m_sizedRawFont.setPixelSize(pixelSize);
    }
    return m_sizedRawFont;
}

hb_font_t *TFontFace::HarfBuzzFont() const
{
    if (!m_hbFont) {
        // The blob reads the shared bytes without copying them. It stays valid because m_data
        // outlives m_hbFont, which the destructor frees.
        hb_blob_t *blob = hb_blob_create(m_data->constData(), unsigned(m_data->size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t *face = hb_face_create(blob, unsigned(m_faceIndex));
        // The font keeps its own reference to the face, so the local references can be dropped at
        // once.
        hb_blob_destroy(blob);
        m_hbFont = hb_font_create(face);
        hb_face_destroy(face);
        // With the scale set to units per em, shaped advances and offsets come out in font units.
        hb_font_set_scale(m_hbFont, m_metrics.UnitsPerEm, m_metrics.UnitsPerEm);
    }
    return m_hbFont;
}

// Tells whether a character lies in one of the listed ranges of scripts that need the shaper.
bool InShapedScript(char32_t ch)
{
    static constexpr struct { char32_t From, To; } blocks[] = {
        {0x0600, 0x0DFF},   {0x0E00, 0x0FFF},   {0x1000, 0x109F},   {0x1100, 0x11FF},   {0x1700, 0x18AF},
        {0x1900, 0x1AAF},   {0x1B00, 0x1C4F},   {0x1CD0, 0x1CFF},   {0xA800, 0xA8FF},   {0xA900, 0xAAFF},
        {0xABC0, 0xABFF},   {0xD7B0, 0xD7FF},   {0xFB50, 0xFDFF},   {0xFE70, 0xFEFE},   {0x10800, 0x10FFF},
        {0x11000, 0x11FFF}, {0x16F00, 0x16F9F}, {0x1E800, 0x1EFFF},
    };
    // The ranges are in ascending order, so the first range ending at or past ch decides. For
    // example, 0x0E50 falls in {0x0E00, 0x0FFF}, while 0x10A0 stops at {0x1100, 0x11FF} and is
    // outside it. Anything past the last range gives false.
    for (const auto &b : blocks)
        if (ch <= b.To)
            return ch >= b.From;
    return false;
}

namespace {

// A character the bidirectional algorithm orders right to left, or one that
// opens such an embedding. Arabic-Indic digits count: the blank between two
// numbers of them runs right to left. The extended Arabic-Indic digits are
// European numbers to the algorithm, which orders them by the letters
// before them: they go to it too.
bool IsRightToLeft(char32_t ch)
{
    switch (QChar::direction(ch)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return ch >= 0x06F0 && ch <= 0x06F9;
    }
}

// The characters of text from the first that may need the shaper (all
// that the plain Latin, Greek, Cyrillic and Armenian lines hold come
// before U+0590): true as soon as Wanted says so of one.
template <class F> bool AnyFromHebrewOn(const QString &text, F Wanted)
{
    // Units below U+0590 are skipped undecoded. Surrogates lie above it and so are decoded into
    // whole code points.
    const qsizetype n = text.size();
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (chars[i].unicode() < 0x0590)
            continue;
        const char32_t ch = CodePointAt(text, i);
        if (Wanted(ch))
            return true;
        // Steps over the low unit of a pair just decoded.
        if (ch > 0xFFFF)
            ++i;
    }
    return false;
}

} // namespace

bool HasRightToLeftText(const QString &text)
{
    return AnyFromHebrewOn(text, IsRightToLeft);
}

bool NeedsShaping(const QString &text)
{
    return AnyFromHebrewOn(text, [](char32_t ch) { return InShapedScript(ch) || IsRightToLeft(ch); });
}

// Lists code points treated as invisible: TakesAnotherFace never sends one of them to a fallback
// face. For example, U+200B gives true.
bool IsDefaultIgnorable(char32_t ch)
{
    return ch == 0x00AD || ch == 0x034F || ch == 0x061C || (ch >= 0x115F && ch <= 0x1160)
           || (ch >= 0x17B4 && ch <= 0x17B5) || (ch >= 0x180B && ch <= 0x180F) || (ch >= 0x200B && ch <= 0x200F)
           || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2060 && ch <= 0x206F) || ch == 0x3164
           || (ch >= 0xFE00 && ch <= 0xFE0F) || ch == 0xFEFF || ch == 0xFFA0 || (ch >= 0xFFF0 && ch <= 0xFFF8)
           || (ch >= 0x1BCA0 && ch <= 0x1BCA3) || (ch >= 0x1D173 && ch <= 0x1D17A)
           || (ch >= 0xE0000 && ch <= 0xE0FFF);
}

bool IsMark(char32_t ch)
{
    const QChar::Category c = QChar::category(ch);
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
}

bool TakesAnotherFace(char32_t ch, bool atStart)
{
    // Control characters never take another face. A combining mark takes one only at the start of
    // a piece, for example U+0301 at index 0. Anywhere else, a mark stays with the character
    // before it.
    return ch >= 32 && !IsDefaultIgnorable(ch) && (atStart || !IsMark(ch));
}

// Returns runs in visual order, each with its logical start and length. Empty text gives no runs.
// A left-to-right paragraph with no right-to-left character is one run, and ICU is not called for
// it.
std::vector<TBidiRun> BidiVisualRuns(const QString &text, bool rightToLeft)
{
    std::vector<TBidiRun> runs;
    if (text.isEmpty())
        return runs;
    if (!rightToLeft && !HasRightToLeftText(text)) {
        runs.push_back({0, int(text.size()), false});
        return runs;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_openSized(int32_t(text.size()), 0, &status);
    ubidi_setPara(bidi, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                  rightToLeft ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
    // ICU calls do nothing once status holds a failure, so a failed open or setPara leaves the run
    // list empty.
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        int32_t start = 0, length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi, i, &start, &length);
        runs.push_back({int(start), int(length), direction == UBIDI_RTL});
    }
    ubidi_close(bidi);
    // Should the algorithm refuse the text, it is laid out in one direction.
    if (U_FAILURE(status) || runs.empty())
        runs.assign(1, {0, int(text.size()), rightToLeft});
    return runs;
}

namespace {

// One shaping buffer per thread, emptied for every run: making and freeing
// one per call costs more than shaping a short text.
hb_buffer_t *ShapingBuffer()
{
    // The buffer is created on a thread's first use and destroyed when that thread ends.
    struct Holder {
        hb_buffer_t *Buffer = hb_buffer_create();
        ~Holder() { hb_buffer_destroy(Buffer); }
    };
    thread_local Holder holder;
    // The reset clears the buffer's text and its segment properties, so each run guesses them
    // afresh.
    hb_buffer_reset(holder.Buffer);
    return holder.Buffer;
}

// The glyphs at which a layout lookup can start to act: the coverage of
// its first input position, in every subtable. Returns false on a table it
// cannot read through.
class TLookupStarts {
public:
    // Data and Size cover a whole GSUB or GPOS table. Positioning selects the GPOS numbers of the
    // lookup types.
    TLookupStarts(const char *Data, unsigned Size, bool Positioning)
        : m_data(reinterpret_cast<const quint8 *>(Data)), m_size(Size), m_positioning(Positioning)
    {
    }

    bool Collect(unsigned LookupIndex, hb_set_t *Out) const
    {
        quint32 list = 0, lookups = 0, lookup = 0, type = 0, subtables = 0;
        // The lookup list's offset is at byte 8 of the table header. Lookup offsets count from the
        // list, and an index past the list's count fails.
        if (!U16(8, list) || !U16(list, lookups) || LookupIndex >= lookups
            || !U16(list + 2 + 2 * LookupIndex, lookup))
            return false;
        lookup += list;
        // A lookup holds its type at 0 and its subtable count at 4, with the subtable offsets
        // following from 6 and counting from the lookup.
        if (!U16(lookup, type) || !U16(lookup + 4, subtables))
            return false;
        for (quint32 k = 0; k < subtables; ++k) {
            quint32 offset = 0;
            if (!U16(lookup + 6 + 2 * k, offset) || !Subtable(type, lookup + offset, Out))
                return false;
        }
        return true;
    }

private:
    bool U16(quint32 At, quint32 &Value) const
    {
        // The bound is checked in 64 bits, so an offset near 2^32 cannot wrap past it.
        if (quint64(At) + 2 > m_size)
            return false;
        Value = quint32(m_data[At]) << 8 | m_data[At + 1];
        return true;
    }

    bool Subtable(quint32 Type, quint32 At, hb_set_t *Out) const
    {
        // Extension, context and chained-context lookups have different type numbers in the two
        // tables: 9, 7 and 8 for positioning, and 7, 5 and 6 for substitution.
        const quint32 extension = m_positioning ? 9 : 7;
        const quint32 context = m_positioning ? 7 : 5, chain = m_positioning ? 8 : 6;
        quint32 format = 0, coverage = 0;
        if (!U16(At, format))
            return false;
        if (Type == extension) {
            quint32 inner = 0, high = 0, low = 0;
            // An extension holds the real type and a 32-bit offset from its own start. An
            // extension pointing to another extension is refused.
            if (format != 1 || !U16(At + 2, inner) || inner == extension || !U16(At + 4, high) || !U16(At + 6, low))
                return false;
            return Subtable(inner, At + (high << 16 | low), Out);
        }
        // Format 3 of a context lookup lists its input coverages from byte 6, the first being the
        // start position.
        if (Type == context && format == 3) {
            if (!U16(At + 6, coverage))
                return false;
        } else if (Type == chain && format == 3) {
            quint32 backtrack = 0;
            // Format 3 of a chained lookup lists the backtrack coverages first. The input count
            // follows them, and the first input coverage comes right after it.
            if (!U16(At + 2, backtrack) || !U16(At + 6 + 2 * backtrack, coverage))
                return false;
        } else if (!U16(At + 2, coverage)) {
            return false;
        }
        return Coverage(At + coverage, Out);
    }

    bool Coverage(quint32 At, hb_set_t *Out) const
    {
        quint32 format = 0, count = 0;
        if (!U16(At, format) || !U16(At + 2, count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            // Format 1 lists single glyphs. Format 2 lists 6-byte ranges of first glyph, last
            // glyph and coverage index.
            if (format == 1) {
                quint32 glyph = 0;
                if (!U16(At + 4 + 2 * i, glyph))
                    return false;
                hb_set_add(Out, glyph);
            } else if (format == 2) {
                quint32 first = 0, last = 0;
                if (!U16(At + 4 + 6 * i, first) || !U16(At + 6 + 6 * i, last))
                    return false;
                // A range whose first glyph is past its last adds nothing.
                if (first <= last)
                    hb_set_add_range(Out, first, last);
            } else {
                // An unknown format fails, and the whole table then counts as unreadable.
                return false;
            }
        }
        return true;
    }

    const quint8 *m_data;
    quint32 m_size;
    bool m_positioning;
};

} // namespace

std::vector<TShapedGlyph> TFontFace::Shape(const QString &text, bool rightToLeft, bool kerning) const
{
    std::vector<TShapedGlyph> out;
    Shape(text, rightToLeft, kerning, out);
    return out;
}

// Built once: 256 entries indexed by Latin-1 code. Glyph 0 means the character must go through the
// shaper. If the face has AAT tables or a lookup cannot be read, every entry stays 0.
const std::vector<TFontFace::TPlainGlyph> &TFontFace::PlainGlyphs() const
{
    std::call_once(m_plainGlyphsOnce, [this] {
        m_plainGlyphs.assign(256, TPlainGlyph{});
        hb_font_t *font = HarfBuzzFont();
        hb_face_t *face = hb_font_get_face(font);
        // Morphing, kerning and tracking tables of the other layout model
        // change glyphs and advances in ways this table does not follow.
        if (hb_aat_layout_has_substitution(face) || hb_aat_layout_has_positioning(face)
            || hb_aat_layout_has_tracking(face))
            return;
        // A lookup acts only where a glyph of its first input coverage
        // stands (nested lookups only where an outer one acted). A text whose
        // glyphs all lie outside those of every lookup the shaper applies
        // keeps its cmap glyphs and their own advances. A plain text is
        // shaped as Latin, or with no script when it has no letter.
        static const hb_feature_t noKerning = [] {
            hb_feature_t f;
            hb_feature_from_string("-kern", -1, &f);
            return f;
        }();
        hb_set_t *starts = hb_set_create();
        hb_set_t *lookups = hb_set_create();
        bool readable = true;
        // Lookup indexes belong to one table, so the set is emptied before each table.
        for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
            hb_set_clear(lookups);
            for (const hb_script_t script : {HB_SCRIPT_LATIN, HB_SCRIPT_INVALID}) {
                hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
                props.direction = HB_DIRECTION_LTR;
                props.script = script;
                props.language = hb_language_get_default();
                // The plans exclude kerning, matching Shape's fast path, which is taken only
                // without kerning.
                hb_shape_plan_t *plan = hb_shape_plan_create_cached(face, &props, &noKerning, 1, nullptr);
                hb_ot_shape_plan_collect_lookups(plan, table, lookups);
                hb_shape_plan_destroy(plan);
            }
            hb_blob_t *blob = hb_face_reference_table(face, table);
            unsigned size = 0;
            const char *data = hb_blob_get_data(blob, &size);
            const TLookupStarts reader(data, size, table == HB_OT_TAG_GPOS);
            // Collection stops at the first lookup that cannot be read.
            for (hb_codepoint_t i = HB_SET_VALUE_INVALID; readable && hb_set_next(lookups, &i);)
                readable = reader.Collect(i, starts);
            hb_blob_destroy(blob);
        }
        hb_set_destroy(lookups);
        if (!readable) {
            hb_set_destroy(starts);
            return;
        }
        for (char32_t ch = 0x20; ch <= 0xFF; ++ch) {
            // Controls, and the soft hyphen the shaper hides.
            if ((ch >= 0x7F && ch < 0xA0) || ch == 0xAD)
                continue;
            hb_codepoint_t glyph = 0;
            // A character gets an entry only if its nominal glyph exists, starts no lookup and is
            // not a mark in GDEF.
            if (!hb_font_get_nominal_glyph(font, ch, &glyph) || glyph == 0 || hb_set_has(starts, glyph)
                || hb_ot_layout_get_glyph_class(face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK)
                continue;
            // The advance is in font units, the scale the HarfBuzz font was given.
            m_plainGlyphs[ch] = {glyph, int(hb_font_get_glyph_h_advance(font, glyph))};
        }
        hb_set_destroy(starts);
    });
    return m_plainGlyphs;
}

void TFontFace::Shape(const QString &text, bool rightToLeft, bool kerning, std::vector<TShapedGlyph> &out) const
{
    out.clear();
    if (text.isEmpty())
        return;
    // The fast path serves only left-to-right text without kerning, and only when every unit is
    // below 0x100 and has an entry. Each glyph's cluster is then its unit index.
    if (!rightToLeft && !kerning) {
        // Most report texts are plain Latin the layout tables leave alone:
        // their glyphs and advances come from the table, without the shaper.
        const std::vector<TPlainGlyph> &plain = PlainGlyphs();
        const qsizetype n = text.size();
        const QChar *chars = text.constData();
        qsizetype i = 0;
        while (i < n && chars[i].unicode() < 0x100 && plain[chars[i].unicode()].Glyph != 0)
            ++i;
        if (i == n) {
            out.resize(size_t(n));
            for (qsizetype k = 0; k < n; ++k) {
                const TPlainGlyph &g = plain[chars[k].unicode()];
                out[size_t(k)] = {g.Glyph, unsigned(k), g.Advance, 0, 0, 0, false};
            }
            return;
        }
    }
    // Most texts are one left-to-right run: no list of runs is made for them.
    if (!rightToLeft && !HasRightToLeftText(text)) {
        ShapeRange(text, 0, int(text.size()), false, kerning, out);
        return;
    }
    // Each run is shaped in turn, appending to out in visual order.
    for (const TBidiRun &run : BidiVisualRuns(text, rightToLeft))
        ShapeRange(text, run.Start, run.Length, run.RightToLeft, kerning, out);
}

// Appends to out and never clears it, which lets Shape and ShapeByFace gather several runs into
// one vector. The advances are in font units of this face.
void TFontFace::ShapeRange(const QString &text, int start, int length, bool rightToLeft, bool kerning,
                           std::vector<TShapedGlyph> &out) const
{
    static const hb_feature_t noKerning = [] {
        hb_feature_t f;
        hb_feature_from_string("-kern", -1, &f);
        return f;
    }();
    hb_face_t *face = hb_font_get_face(HarfBuzzFont());
    hb_buffer_t *buf = ShapingBuffer();
    // The whole text goes in as context; only the range is shaped, its
    // clusters counting from the text's start.
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), unsigned(start),
                        length);
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_direction(buf, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // With kerning, the shaper's default features apply. Without it, only the kern feature is
    // turned off.
    hb_shape(HarfBuzzFont(), buf, kerning ? nullptr : &noKerning, kerning ? 0 : 1);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].y_advance, pos[i].x_offset,
                       pos[i].y_offset,
                       hb_ot_layout_get_glyph_class(face, info[i].codepoint) == HB_OT_LAYOUT_GLYPH_CLASS_MARK});
}

// ---------------------------------------------------------------------------

TFontService::TFontService() = default;
TFontService::~TFontService() = default;

TFontService &TFontService::Instance()
{
    // Created on first call and kept until the process ends.
    static TFontService service;
    return service;
}

QString TFontService::SubstituteName(const QString &name)
{
    static const struct { const char *from, *to; } table[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Tahoma", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},
    };
    // Names found in the table, in any case, are swapped for their replacement. Any other name
    // comes back trimmed, for example " Foo " gives "Foo".
    const QString trimmed = name.trimmed();
    for (const auto &e : table)
        if (trimmed.compare(QLatin1String(e.from), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(e.to);
    return trimmed;
}

TFontFaceRef TFontService::FaceFromFile(const QString &fileName, int faceIndex)
{
    // Faces are keyed by "path#index". One file's bytes are read once and shared by every face
    // taken from it.
    const QString key = fileName + QLatin1Char('#') + QString::number(faceIndex);
    auto it = m_faces.find(key);
    if (it != m_faces.end())
        return it->second;
    std::shared_ptr<const QByteArray> &data = m_files[fileName];
    if (!data) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            // The empty entry is removed, so a failed open is not cached and the next call tries
            // the file again.
            m_files.erase(fileName);
            throw EFOpenError(QStringLiteral("Não foi possível abrir o arquivo \"%1\"").arg(fileName));
        }
        data = std::make_shared<const QByteArray>(file.readAll());
    }
    auto face = std::make_shared<const TFontFace>(fileName, faceIndex, data);
    m_faces.emplace(key, face);
    return face;
}

namespace {

// The scalable faces fontconfig offers for Pattern in the style asked for,
// best first; takes the pattern. The caller frees the set (it may be null).
FcFontSet *SortedScalableFaces(FcPattern *Pattern, bool Bold, bool Italic)
{
    // Fontconfig needs the configuration and default substitutions applied before it sorts. With
    // trimming off, the sort returns every font, best first.
    FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(Pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet *set = FcFontSort(nullptr, Pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(Pattern);
    return set;
}

} // namespace

namespace {

// The families of the installed TrueType-outline faces that have ch, in
// fontconfig's order for the style: only TrueType outlines can be embedded
// as the rest of the text is.
QStringList FamiliesHolding(char32_t ch, bool bold, bool italic)
{
    FcPattern *pattern = FcPatternCreate();
    FcCharSet *wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(ch));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcFontSet *set = SortedScalableFaces(pattern, bold, italic);
    QStringList families;
    // The charset only orders the sort, so each font is checked again for the character and for
    // the TrueType format.
    for (int i = 0; set && i < set->nfont; ++i) {
        FcCharSet *chars = nullptr;
        FcChar8 *format = nullptr, *name = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch
            || !FcCharSetHasChar(chars, FcChar32(ch))
            || FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch
            || qstrcmp(reinterpret_cast<const char *>(format), "TrueType") != 0
            || FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch)
            continue;
        const QString family = QString::fromUtf8(reinterpret_cast<const char *>(name));
        if (!families.contains(family))
            families << family;
    }
    if (set)
        FcFontSetDestroy(set);
    // The pattern was given a copy of the charset, so this one can be freed here.
    FcCharSetDestroy(wanted);
    return families;
}

// The four styles, the nearest to the one asked for first: those that
// only leave out what can be simulated (the slant before the weight), then
// those that add what was not asked for, which nothing takes away.
std::array<std::pair<bool, bool>, 4> NearestStyles(bool bold, bool italic)
{
    // A dropped slant costs 1, a dropped weight 2, and an added bit 4. Asked bold and italic, the
    // order is {b,i}, {b,!i}, {!b,i}, {!b,!i} with costs 0, 1, 2, 3. Asked plain, it is {0,0},
    // {0,1}, {1,0}, {1,1} with costs 0, 4, 4, 8, and the stable sort keeps the italic-only style
    // before the bold-only one.
    std::array<std::pair<bool, bool>, 4> styles{{{bold, italic}, {bold, !italic}, {!bold, italic}, {!bold, !italic}}};
    const auto distance = [&](const std::pair<bool, bool> &style) {
        const int added = int(style.first && !bold) + int(style.second && !italic);
        return 4 * added + 2 * int(bold && !style.first) + int(italic && !style.second);
    };
    std::stable_sort(styles.begin(), styles.end(),
                     [&](const auto &a, const auto &b) { return distance(a) < distance(b); });
    return styles;
}

} // namespace

const TResolvedFont *TFontService::FallbackFont(char32_t ch, bool bold, bool italic)
{
    // The style goes into the two low bits. For example, U+0627 in bold gives 0x627 << 2 | 2 =
    // 0x189E.
    const quint64 key = quint64(ch) << 2 | (bold ? 2 : 0) | (italic ? 1 : 0);
    if (const auto it = m_fallbacks.find(key); it != m_fallbacks.end())
        return it->second;
    // A family holds the character in one face, not always in the one of
    // the text's style (DejaVu Sans has Arabic, its Oblique has not).
    const TResolvedFont *found = nullptr;
    for (const QString &family : FamiliesHolding(ch, bold, italic))
        if ((found = NearestStyleHolding(family, ch, bold, italic)))
            break;
    // A null result is cached too, so a character no face holds is not searched again.
    return m_fallbacks.emplace(key, found).first->second;
}

QString TFontService::FallbackFamily(char32_t ch, bool bold, bool italic)
{
    const TResolvedFont *font = FallbackFont(ch, bold, italic);
    // The requested name is the fontconfig family that held the character. If no family holds it,
    // the result is empty.
    return font ? font->RequestedName : QString();
}

const TResolvedFont *TFontService::NearestStyleHolding(const QString &family, char32_t ch, bool bold, bool italic)
{
    // Styles are tried nearest first. The first one whose face has the glyph wins, and a face of
    // another style gets simulation flags through Restyled.
    for (const auto &[b, i] : NearestStyles(bold, italic)) {
        const TResolvedFont &own = Resolve(family, b, i);
        if (own.Face->GlyphIndex(ch) == 0)
            continue;
        return b == bold && i == italic ? &own : &Restyled(own, bold, italic);
    }
    return nullptr;
}

const TResolvedFont &TFontService::Restyled(const TResolvedFont &own, bool bold, bool italic)
{
    // Keyed by the address of the cached own font plus the style asked for.
    const auto key = std::make_tuple(&own, bold, italic);
    if (const auto it = m_restyled.find(key); it != m_restyled.end())
        return it->second;
    TResolvedFont font = own;
    // Simulation is set only for what the face lacks. A regular face asked for bold gets
    // SimulatedBold, while a bold face asked for bold gets none.
    font.SimulatedBold = bold && !own.Face->IsBold();
    font.SimulatedItalic = italic && !own.Face->IsItalic();
    return m_restyled.emplace(key, std::move(font)).first->second;
}

bool TFontService::NeedsAnotherFace(const TFontFace &face, const QString &text, bool bold, bool italic,
                                    const std::vector<unsigned> *glyphs)
{
    for (qsizetype i = 0; i < text.size();) {
        const char32_t ch = CodePointAt(text, i);
        // glyphs, when given, holds one entry per UTF-16 unit with a pair's glyph on its high
        // unit, matching how i steps here.
        const unsigned glyph = glyphs ? (*glyphs)[size_t(i)] : face.GlyphIndex(ch);
        if (glyph == 0 && TakesAnotherFace(ch, i == 0) && FallbackFont(ch, bold, italic))
            return true;
        i += ch > 0xFFFF ? 2 : 1;
    }
    return false;
}

void TFontService::CutByFace(const TFontFace &face, const QString &text, qsizetype from, qsizetype to, bool bold,
                             bool italic, bool rightToLeft, std::vector<TFacePiece> &out)
{
    // Pieces are cut in logical order within [from, to). A piece changes font only where a
    // character is missing from face and some fallback holds it. A missing character with no
    // fallback stays in the current piece. For example, two letters the face has followed by one
    // it lacks give [from, from+2) with null and [from+2, from+3) with the fallback.
    const TResolvedFont *font = nullptr; // of the current piece; null for the chosen face
    qsizetype start = from;
    const auto close = [&](qsizetype end) {
        if (end > start)
            out.push_back({int(start), int(end - start), rightToLeft, font});
        start = end;
    };
    for (qsizetype i = from; i < to;) {
        const char32_t ch = CodePointAt(text, i);
        // A mark stays in the piece of the character it sits on.
        if (i == from || !IsMark(ch)) {
            const TResolvedFont *wanted =
                TakesAnotherFace(ch, true) && face.GlyphIndex(ch) == 0 ? FallbackFont(ch, bold, italic) : nullptr;
            if (wanted != font) {
                close(i);
                font = wanted;
            }
        }
        i += ch > 0xFFFF ? 2 : 1;
    }
    close(to);
}

void TFontService::ShapeByFace(const TFontFace &face, const QString &text, bool rightToLeft, bool bold, bool italic,
                               TLineShape &out)
{
    out.Pieces.clear();
    out.Glyphs.clear();
    for (const TBidiRun &run : BidiVisualRuns(text, rightToLeft)) {
        const size_t first = out.Pieces.size();
        CutByFace(face, text, run.Start, run.Start + run.Length, bold, italic, run.RightToLeft, out.Pieces);
        // Pieces of a right-to-left run are reversed, so the whole list runs in visual order like
        // the runs.
        if (run.RightToLeft)
            std::reverse(out.Pieces.begin() + qsizetype(first), out.Pieces.end());
    }
    for (TFacePiece &piece : out.Pieces) {
        const TFontFace &drawn = piece.Font ? *piece.Font->Face : face;
        // Every piece's glyphs go into one shared vector: First and Count locate them, and Width
        // sums their advances in units of the face that draws them.
        piece.First = out.Glyphs.size();
        // Without kerning, as a line of the face's own advances is measured.
        drawn.ShapeRange(text, piece.Start, piece.Length, piece.RightToLeft, false, out.Glyphs);
        piece.Count = out.Glyphs.size() - piece.First;
        piece.Width = 0;
        for (size_t g = piece.First; g < out.Glyphs.size(); ++g)
            piece.Width += out.Glyphs[g].XAdvance;
    }
}

// Fills one pixel advance per UTF-16 unit. A line that needs no shaper and that the face maps
// fully, or whose missing characters have no fallback, keeps the face's own rounded advances. Any
// other line is shaped piece by piece.
void TFontService::TextAdvances(const TFontFace &face, const QString &text, int ppem, bool bold, bool italic,
                                bool rightToLeft, std::vector<int> &advances)
{
    const bool shaped = NeedsShaping(text);
    // Every piece of a shaped line is measured below: the face's own
    // advances are looked up only for a line that may keep them.
    if (!shaped && (face.TextAdvances(text, ppem, advances) || !NeedsAnotherFace(face, text, bold, italic)))
        return;
    // A shaped line starts from zeros. An unshaped one keeps the face's advances for its face's
    // own pieces, which the loop skips.
    if (shaped)
        advances.assign(size_t(text.size()), 0);
    thread_local TLineShape shape;
    ShapeByFace(face, text, rightToLeft, bold, italic, shape);
    // Each unit's advance unrounded: a cluster's shaped advances, summed,
    // on its first unit; where a line that needs no shaper is in the face,
    // the face's own.
    thread_local std::vector<double> exact;
    exact.assign(advances.begin(), advances.end());
    for (const TFacePiece &piece : shape.Pieces) {
        if (!piece.Font && !shaped)
            continue;
        const TFontFace &drawn = piece.Font ? *piece.Font->Face : face;
        const double scale = double(ppem) / drawn.Metrics().UnitsPerEm;
        std::fill_n(exact.begin() + piece.Start, piece.Length, 0.0);
        for (size_t g = piece.First; g < piece.First + piece.Count; ++g) {
            const TShapedGlyph &glyph = shape.Glyphs[g];
            // Each glyph's advance goes to its cluster's unit, kept within the piece, so a
            // ligature's width lands on its first unit and the units after it keep 0.
            const qsizetype at = std::clamp<qsizetype>(qsizetype(glyph.Cluster) - piece.Start, 0, piece.Length - 1);
            exact[size_t(piece.Start + at)] += glyph.XAdvance * scale;
        }
    }
    // Rounded along the line, so that rounding never piles up: the canvas
    // and the PDF draw each piece with its unrounded advances from where
    // the layout puts it, and the line ends where they end it.
    double sum = 0;
    int edge = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
        sum += exact[i];
        // Rounding the running sum keeps the total exact. For example, 3.4, 3.4 and 3.4 give edges
        // 3, 7 and 10, and so advances 3, 4 and 3, where rounding each alone would sum to 9. The
        // clamp keeps the int conversion in range.
        const int next = RoundHalfEven(std::clamp(sum, -1e9, 1e9));
        advances[i] = next - edge;
        edge = next;
    }
}

const TResolvedFont &TFontService::Resolve(const QString &name, bool bold, bool italic)
{
    // A single-entry memo of the last request comes first. It compares the name exactly, so "
    // Arial" and "arial" pass on to ResolveKey, which merges them.
    if (m_last && bold == m_lastBold && italic == m_lastItalic && name == m_lastName)
        return *m_last;
    const TResolvedFont &resolved = ResolveKey(name, bold, italic);
    m_lastName = name;
    m_lastBold = bold;
    m_lastItalic = italic;
    m_last = &resolved;
    return resolved;
}

const TResolvedFont &TFontService::ResolveKey(const QString &name, bool bold, bool italic)
{
    // The key is the trimmed, lower-cased name plus a style suffix. For example, ("Arial", bold,
    // not italic) gives "arial|b".
    const QString key = name.trimmed().toLower() + QLatin1String(bold ? "|b" : "|") + QLatin1String(italic ? "i" : "");
    auto it = m_resolved.find(key);
    if (it != m_resolved.end())
        return it->second;

    const QString family = SubstituteName(name);
    FcPattern *pattern = FcPatternCreate();
    // An empty family adds no family to the pattern, so fontconfig's default choice applies.
    if (!family.isEmpty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    FcFontSet *set = SortedScalableFaces(pattern, bold, italic);

    // The first TrueType-outline face in fontconfig's order; a face of any
    // other format only when no TrueType face exists at all.
    FcPattern *chosen = nullptr;
    // The first pass takes only TrueType faces. The second takes the first face with a file, of
    // any format.
    for (int pass = 0; pass < 2 && !chosen && set; ++pass)
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *format = nullptr;
            FcChar8 *file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            const bool trueType = FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch
                && qstrcmp(reinterpret_cast<const char *>(format), "TrueType") == 0;
            if (pass == 1 || trueType) {
                chosen = set->fonts[i];
                break;
            }
        }
    if (!chosen) {
        if (set)
            FcFontSetDestroy(set);
        throw EInvalidOperation(QStringLiteral("Nenhuma fonte instalada para \"%1\"").arg(name));
    }
    FcChar8 *file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetString(chosen, FC_FILE, 0, &file);
    // Only the low 16 bits of the index are used as the face number.
    FcPatternGetInteger(chosen, FC_INDEX, 0, &index);
    FcPatternGetInteger(chosen, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(chosen, FC_SLANT, 0, &slant);
    bool familyFound = family.isEmpty();
    FcChar8 *fam = nullptr;
    // The font counts as substituted unless the asked family is one of the chosen font's family
    // names. An empty name never does.
    for (int n = 0; !familyFound && FcPatternGetString(chosen, FC_FAMILY, n, &fam) == FcResultMatch; ++n)
        familyFound = family.compare(QString::fromUtf8(reinterpret_cast<const char *>(fam)), Qt::CaseInsensitive) == 0;
    // The strings point into the set, so they are converted before the set is destroyed.
    const QString fileName = QString::fromUtf8(reinterpret_cast<const char *>(file));
    FcFontSetDestroy(set);

    TResolvedFont resolved;
    resolved.Face = FaceFromFile(fileName, index & 0xFFFF);
    resolved.RequestedName = name;
    resolved.Bold = bold;
    resolved.Italic = italic;
    resolved.Substituted = !familyFound;
    // Bold is simulated below demibold weight. Italic is simulated only for a roman face, so an
    // oblique face counts as slanted.
    resolved.SimulatedBold = bold && weight < FC_WEIGHT_DEMIBOLD;
    resolved.SimulatedItalic = italic && slant == FC_SLANT_ROMAN;
    return m_resolved.emplace(key, std::move(resolved)).first->second;
}
