#pragma once
// The one font service: a face name and style resolve to one font file and
// face index (fontconfig behind a fixed substitution table); metrics, glyph
// ids and advances come from the font's own tables (FreeType, unhinted,
// design units), so layout, screen, printer and PDF agree at any resolution.
#include <QByteArray>
#include <QRawFont>
#include <QHashFunctions>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

struct hb_font_t;

// Everything in font design units unless named otherwise.
struct TFontFaceMetrics {
    int UnitsPerEm = 1000;
    int WinAscent = 0;          // OS/2 usWinAscent
    int WinDescent = 0;         // OS/2 usWinDescent (positive)
    int TypoAscender = 0;
    int TypoDescender = 0;      // negative below the baseline
    int TypoLineGap = 0;
    int HheaAscender = 0;
    int HheaDescender = 0;
    int HheaLineGap = 0;
    int CapHeight = 0;
    int XHeight = 0;
    double ItalicAngle = 0;     // degrees, negative leans right
    int AvgCharWidth = 0;
    int MaxAdvance = 0;
    int Weight = 400;           // OS/2 usWeightClass
    int XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    int UnderlinePosition = 0;  // negative below the baseline
    int UnderlineThickness = 0;
    int StrikeoutPosition = 0;
    int StrikeoutSize = 0;
    bool FixedPitch = false;
    int NumGlyphs = 0;
    char16_t DefaultChar = 0;   // OS/2 usDefaultChar (0 when absent)
    char16_t FirstChar = 0, LastChar = 0;
};

// One glyph of a shaped run, in design units.
struct TShapedGlyph {
    unsigned Glyph = 0;
    unsigned Cluster = 0;       // index of the first UTF-16 unit it came from
    int XAdvance = 0, YAdvance = 0;
    int XOffset = 0, YOffset = 0;
    bool Mark = false;          // a combining mark (the font's glyph class)
};

// One face of one font file. Immutable after creation except for its caches;
// shared by every font that resolves to it.
class TFontFace {
public:
    TFontFace(const QString &fileName, int faceIndex, std::shared_ptr<const QByteArray> fileData);
    ~TFontFace();
    TFontFace(const TFontFace &) = delete;
    TFontFace &operator=(const TFontFace &) = delete;

    const QString &FileName() const { return m_fileName; }
    int FaceIndex() const { return m_faceIndex; }
    const QString &FamilyName() const { return m_family; }
    const QString &StyleName() const { return m_style; }
    const QString &PostScriptName() const { return m_postScript; }
    const TFontFaceMetrics &Metrics() const { return m_metrics; }
    bool IsTrueTypeOutline() const { return m_trueType; }
    bool IsBold() const { return m_metrics.Weight >= 600; }
    bool IsItalic() const { return m_italic; }

    // The whole file (a collection file for a face inside one).
    const QByteArray &FileData() const { return *m_data; }
    // One table's bytes by its four-letter tag; empty when the face has none.
    QByteArray TableData(const char tag[4]) const;

    unsigned GlyphIndex(char32_t ch) const;
    // One glyph id per UTF-16 unit (a surrogate pair gives its glyph, then 0).
    void GlyphIndices(const QString &text, std::vector<unsigned> &glyphs) const;
    // Every character the face maps, with its glyph, in character order.
    std::vector<std::pair<char32_t, unsigned>> CharacterMap() const;

    int GlyphAdvanceUnits(unsigned glyph) const;
    // Advances of all glyphs at an em of ppem pixels, each rounded half to
    // even; computed once per size.
    const std::vector<int> &AdvancesAtSize(int ppem) const;
    // Per-UTF-16-unit advances of a text at ppem (0 for a low surrogate).
    // False when the face lacks some character (its box's advance given).
    bool TextAdvances(const QString &text, int ppem, std::vector<int> &advances) const;
    int TextWidth(const QString &text, int ppem) const;

    // A pixel metric from design units, rounded half to even.
    int Scale(int units, int ppem) const;

    // A raw font over the same bytes, unhinted, at a pixel size.
    QRawFont RawFont(double pixelSize) const;

    // HarfBuzz shaping over the same bytes; glyph order is visual order.
    // The text is cut into runs of one direction by the Unicode
    // bidirectional algorithm, rightToLeft giving the paragraph's direction,
    // and each run is shaped in its own. Without Kerning the advances are
    // the glyphs' own, as the text layout measures them.
    std::vector<TShapedGlyph> Shape(const QString &text, bool rightToLeft, bool kerning = true) const;
    // The same into out, whose room is reused.
    void Shape(const QString &text, bool rightToLeft, bool kerning, std::vector<TShapedGlyph> &out) const;
    // text[start, start + length) shaped in one direction, the rest of text
    // its context; the glyphs (clusters counting from text's start) are
    // added to out.
    void ShapeRange(const QString &text, int start, int length, bool rightToLeft, bool kerning,
                    std::vector<TShapedGlyph> &out) const;

private:
    void ReadFace();
    unsigned CmapGlyph(char32_t ch) const;
    hb_font_t *HarfBuzzFont() const;
    // The characters up to U+00FF that shaping without kerning can only map
    // to their own glyph and advance: glyph 0 for the others.
    struct TPlainGlyph {
        unsigned Glyph = 0;
        int Advance = 0;
    };
    const std::vector<TPlainGlyph> &PlainGlyphs() const;

    QString m_fileName;
    int m_faceIndex;
    std::shared_ptr<const QByteArray> m_data;
    QString m_family, m_style, m_postScript;
    TFontFaceMetrics m_metrics;
    bool m_trueType = false;
    bool m_italic = false;
    void *m_ftFace = nullptr;   // FT_Face; opaque to keep FreeType out of headers
    mutable std::vector<quint32> m_bmpGlyphs; // glyph per BMP character, filled on use
    mutable std::vector<int> m_unitAdvances;
    mutable std::unordered_map<int, std::vector<int>> m_sizeAdvances;
    mutable hb_font_t *m_hbFont = nullptr;
    mutable std::vector<TPlainGlyph> m_plainGlyphs;
    mutable std::once_flag m_plainGlyphsOnce;
    mutable QRawFont m_rawFont;
    mutable QRawFont m_sizedRawFont; // the last size asked for other than m_rawFont's
    mutable bool m_rawFontLoaded = false;
};

using TFontFaceRef = std::shared_ptr<const TFontFace>;

// A run of text in one direction: its UTF-16 start and length.
struct TBidiRun {
    int Start = 0;
    int Length = 0;
    bool RightToLeft = false;
};
// The runs of a line in visual order (left to right on the page), by the
// Unicode bidirectional algorithm with the paragraph's direction given.
std::vector<TBidiRun> BidiVisualRuns(const QString &text, bool rightToLeft);
// A character that is written right to left (or opens such an embedding):
// the line then takes the bidirectional algorithm. Arabic-Indic digits
// count, so that the algorithm orders numbers of them.
bool HasRightToLeftText(const QString &text);
// Some character is right to left, or of a script whose letters join or
// reorder (Arabic, the Indic scripts ...): the line is measured and drawn
// by the shaper's advances. Lines of Latin, Greek, Cyrillic, Georgian and
// the like are not.
bool NeedsShaping(const QString &text);
// A character of a script whose letters join or reorder (the Arabic and
// Syriac family, the Indic and South-East Asian scripts, Mongolian,
// conjoining Hangul): a glyph per character draws it wrong, its shaped
// advances are not the characters' own, and a word of it is drawn whole.
bool InShapedScript(char32_t ch);

// The character at a UTF-16 index, a surrogate pair read whole (a lone
// surrogate as itself).
inline char32_t CodePointAt(const QString &text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

// The characters no glyph is drawn for (joiners, variation selectors ...).
bool IsDefaultIgnorable(char32_t ch);
// A combining mark (non-spacing, spacing or enclosing).
bool IsMark(char32_t ch);
// A character that a face lacking it has drawn from another face: a
// printable one that is not default-ignorable, and not a mark after another
// character (a mark stays in the face of the character it sits on).
bool TakesAnotherFace(char32_t ch, bool atStart);

struct TResolvedFont;

// A piece of a line drawn from one face in one direction: the line's own
// face (Font null) or the font that draws characters it lacks
// (TFontService::FallbackFont).
struct TFacePiece {
    int Start = 0;              // UTF-16 range in the line
    int Length = 0;
    bool RightToLeft = false;
    const TResolvedFont *Font = nullptr;
    // Its glyphs in TLineShape::Glyphs, shaped in its face without kerning
    // (clusters counting from the line's start), and the sum of their
    // advances, in that face's design units.
    size_t First = 0, Count = 0;
    int Width = 0;
};

// A line cut by face within its runs of one direction, the pieces in
// visual order (left to right on the page).
struct TLineShape {
    std::vector<TFacePiece> Pieces;
    std::vector<TShapedGlyph> Glyphs;
};

// What a (name, bold, italic) request resolved to.
struct TResolvedFont {
    TFontFaceRef Face;
    QString RequestedName;
    // The style asked of RequestedName. A font that draws what another face
    // lacks may be the family's face of another style than the text's, the
    // text's slant or weight then simulated.
    bool Bold = false, Italic = false;
    bool Substituted = false;   // no face of the requested family exists
    bool SimulatedBold = false; // bold asked, the face is not bold
    bool SimulatedItalic = false;
};

class TFontService {
public:
    // The process-wide service.
    static TFontService &Instance();

    // The fixed table: Arial → Liberation Sans and so on; other names as given.
    static QString SubstituteName(const QString &name);

    // Resolves and caches; never fails while any font is installed
    // (EInvalidOperation otherwise).
    const TResolvedFont &Resolve(const QString &name, bool bold, bool italic);
    // The font that draws a character the chosen face lacks, in text of the
    // style bold and italic ask for: of the installed TrueType-outline
    // families that fontconfig prefers for it, the first with a face that
    // has a glyph for it, that face of the nearest style (what it lacks of
    // the text's style simulated); null when no face has it. Cached per
    // character and style.
    const TResolvedFont *FallbackFont(char32_t ch, bool bold, bool italic);
    // That font's family; empty when there is none.
    QString FallbackFamily(char32_t ch, bool bold, bool italic);
    // Some character of text is one face lacks and another installed face
    // has (in the style bold and italic ask for). Glyphs, when given, are
    // face's glyphs of text, one per UTF-16 unit.
    bool NeedsAnotherFace(const TFontFace &face, const QString &text, bool bold, bool italic,
                          const std::vector<unsigned> *glyphs = nullptr);
    // The line laid out by face: cut into runs of one direction (by the
    // bidirectional algorithm, rightToLeft the paragraph's direction), each
    // run cut where the face its characters are drawn from changes, the
    // pieces of a right-to-left run from its end; every piece shaped in its
    // face. Out keeps its room.
    void ShapeByFace(const TFontFace &face, const QString &text, bool rightToLeft, bool bold, bool italic,
                     TLineShape &out);
    // Per-UTF-16-unit advances of text at ppem as the line is drawn, in a
    // paragraph of the direction rightToLeft gives. A line that needs
    // shaping (NeedsShaping) is measured by the shaped advances of the faces
    // that draw it, what face lacks by another face's; a cluster's advance
    // goes to its first unit, and the advances are rounded along the line,
    // so that each piece ends where its unrounded advances end it. Any other
    // line keeps face's own advances but for what face lacks.
    void TextAdvances(const TFontFace &face, const QString &text, int ppem, bool bold, bool italic,
                      bool rightToLeft, std::vector<int> &advances);
    // A face from a file (and face index) directly, cached by path.
    TFontFaceRef FaceFromFile(const QString &fileName, int faceIndex);

    TFontService();
    ~TFontService();

private:
    const TResolvedFont &ResolveKey(const QString &name, bool bold, bool italic);
    // Family's face of the nearest style that has a glyph for ch, as
    // FallbackFont draws it; null when none has.
    const TResolvedFont *NearestStyleHolding(const QString &family, char32_t ch, bool bold, bool italic);
    // Own drawn in text of another style than its own.
    const TResolvedFont &Restyled(const TResolvedFont &own, bool bold, bool italic);
    // The pieces of text[from, to) in logical order, cut where the face its
    // characters are drawn from changes; added to out.
    void CutByFace(const TFontFace &face, const QString &text, qsizetype from, qsizetype to, bool bold, bool italic,
                   bool rightToLeft, std::vector<TFacePiece> &out);

    // Keyed by QString: node-based, so references handed out stay valid.
    std::unordered_map<QString, TResolvedFont> m_resolved;
    // The last font asked for: fonts of one name are made and resolved one
    // after another (every object of a rebuilt page has its own), and the
    // answer is then found without making the key.
    QString m_lastName;
    bool m_lastBold = false, m_lastItalic = false;
    const TResolvedFont *m_last = nullptr;
    std::unordered_map<QString, TFontFaceRef> m_faces;
    std::unordered_map<quint64, const TResolvedFont *> m_fallbacks; // character and style -> font
    // Node-based, so references handed out stay valid.
    std::map<std::tuple<const TResolvedFont *, bool, bool>, TResolvedFont> m_restyled;
    std::unordered_map<QString, std::shared_ptr<const QByteArray>> m_files;
};
