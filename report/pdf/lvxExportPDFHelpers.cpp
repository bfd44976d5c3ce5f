/*
 * Provides the pieces the PDF export uses to write text, fonts and images. TlvxPDFFont resolves a
 * report font to a face, shapes text with a small cache, records each glyph used with its width
 * and Unicode text, gives single-byte codes to non-embedded fonts, and subsets and names the
 * embedded font file. SplitByFace and SplitBySimpleEncoding cut a line into pieces by face and by
 * whether the single-byte encoding can hold them, and the hex helpers write glyphs or codes with
 * the numbers that justify or place them. TPDFBufferedStream batches writes to the output, and
 * TPDFObjectsHelper numbers objects for the cross-reference table, keeps the font lists, and
 * writes, deduplicates and optionally encrypts image objects.
 */
#include "report/pdf/lvxExportPDFHelpers.h"

#include "platform/core/CodePages.h"
#include "platform/core/Streams.h"
#include "report/model/lvxUtils.h"
#include "platform/graphics/GlyphPlacement.h"
#include "platform/graphics/Pictures.h"
#include "report/pdf/lvxCrypto.h"
#include "report/pdf/lvxExportHelpers.h"
#include "report/pdf/lvxPDFSimulatedStyle.h"
#include "report/pdf/lvxTrueTypeFont.h"
#include "report/pdf/lvxmd5.h"

#include <QPainter>
#include <algorithm>
#include <iterator>
#include <numeric>
#include <cmath>

namespace {

// A face name stored as UTF-8 bytes, with whether its bold and its italic must be simulated.
struct TPDFFontSimulation {
    const char *FName; // UTF-8
    bool Bold, Italic;
};

// Faces whose bold or italic the system draws itself: the families have no
// such face of their own.
const TPDFFontSimulation kSimulations[] = {
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", true, true},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", true, true},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", true, true},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", true, true},
    {"MS UI Gothic", true, true},
    {"Arial Black", true, true},
    {"Tahoma", false, true},
};

// Families matched case-insensitively by IsLigatureless; when shaping forms ligatures in them,
// SoftRemapString falls back to one glyph per character.
const char *const kLigatureless[] = {"CADiagram", "Calibri", "Calibri Light", "Carlito", "EmojiOne Color",
                                     "Gabriola", "OpenSymbol", "Segoe Script", "ZWAdobeF"};

// Exact, case-sensitive comparison over the table; null when the name is not listed.
const TPDFFontSimulation *findSimulation(const QString &Name)
{
    // The names decoded once: every text drawn asks.
    static const std::vector<QString> names = [] {
        std::vector<QString> v;
        for (const TPDFFontSimulation &s : kSimulations)
            v.push_back(QString::fromUtf8(s.FName));
        return v;
    }();
    for (size_t i = 0; i < names.size(); ++i)
        if (Name == names[i])
            return &kSimulations[i];
    return nullptr;
}

const char kHex[] = "0123456789ABCDEF";

// Four uppercase hex digits, most significant first: glyph 0x01A3 is written as 01A3.
void appendGlyphHex(QByteArray &Out, quint16 Glyph)
{
    Out.append(kHex[(Glyph >> 12) & 15]);
    Out.append(kHex[(Glyph >> 8) & 15]);
    Out.append(kHex[(Glyph >> 4) & 15]);
    Out.append(kHex[Glyph & 15]);
}

// Checks the code points from From up to but not including To; an empty range gives false.
bool hasDefaultIgnorable(const QString &Text, int From, int To)
{
    for (int i = From; i < To; ++i)
        if (IsDefaultIgnorable(CodePointAt(Text, i)))
            return true;
    return false;
}

} // namespace

// True only for a listed face whose bold flag is set; a listed face may need only one of the two
// styles.
bool IsNeedsBold(const QString &FontName)
{
    const TPDFFontSimulation *s = findSimulation(FontName);
    return s && s->Bold;
}

bool IsNeedsItalic(const QString &FontName)
{
    const TPDFFontSimulation *s = findSimulation(FontName);
    return s && s->Italic;
}

bool IsLigatureless(const QString &FontName)
{
    for (const char *name : kLigatureless)
        if (FontName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Two decimals for line widths and similar values; the rounding is PdfAppendNumber's.
QByteArray PdfF2(long double X)
{
    // As lvxFloatToStrFixed: rounded as the decimal a person reads.
    QByteArray out;
    PdfAppendNumber(out, X, 2, false);
    return out;
}

QByteArray PdfF3(long double X)
{
    QByteArray out;
    PdfAppendNumber(out, X, 3, true);
    return out;
}

// clNone is written as black. Otherwise each 0..255 channel is scaled to 0..1 with three decimals,
// so 128 becomes 128/255, about 0.502.
QByteArray PdfColor3(TColor Color)
{
    if (Color == clNone)
        return QByteArrayLiteral("0 0 0");
    const TColor c = ColorToRGB(Color);
    return PdfF3(GetRValue(c) / 255.0L) + ' ' + PdfF3(GetGValue(c) / 255.0L) + ' ' + PdfF3(GetBValue(c) / 255.0L);
}

// Only bytes of 128 and above are escaped as #XY (0xE9 gives #E9). ASCII delimiters pass through,
// which is why GetFontName escapes those itself first.
QByteArray PdfNameEscape(const QByteArray &Name)
{
    QByteArray out;
    out.reserve(Name.size());
    for (const char ch : Name) {
        const auto b = quint8(ch);
        if (b >= 128) {
            out.append('#');
            out.append(kHex[b >> 4]);
            out.append(kHex[b & 15]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

// The output grows once, by four characters per glyph, and is then written in place.
void AppendGlyphsHex(QByteArray &Out, const std::vector<quint16> &Data)
{
    const qsizetype at = Out.size();
    Out.resize(at + qsizetype(Data.size() * 4));
    char *p = Out.data() + at;
    for (const quint16 g : Data) {
        *p++ = kHex[(g >> 12) & 15];
        *p++ = kHex[(g >> 8) & 15];
        *p++ = kHex[(g >> 4) & 15];
        *p++ = kHex[g & 15];
    }
}

namespace {

// The whole part of a justified line's adjustment after each space, the
// fractions carried on so that the spaces add up to the whole.
class TSpaceAdjuster {
public:
    // Splits the adjustment into a whole part a and a fraction f; for 2.5, Next gives 2, 3, 2, 3,
    // so four spaces add up to exactly 10.
    explicit TSpaceAdjuster(long double Adjustment) : a(std::trunc(Adjustment)), f(Adjustment - a) {}
    // The next space's share.
    long long Next()
    {
        // The carried fraction adds one whole unit (toward zero for negative adjustments) each
        // time it crosses an integer; the rest is kept for the next space.
        const long long t = (long long)(a + std::trunc(carry + f));
        carry = (carry + f) - std::trunc(carry + f);
        return t;
    }
    // Written between '>' and '<' so the number sits inside an open hex string as a TJ operand; a
    // positive share moves the next glyph left by that many thousandths of an em. A zero share
    // writes nothing.
    long long AfterSpace(QByteArray &Out)
    {
        const long long t = Next();
        if (t != 0) {
            Out += '>';
            Out += QByteArray::number(t);
            Out += '<';
        }
        return t;
    }

private:
    long double a, f, carry = 0;
};

} // namespace

namespace {

// The glyphs that know their clusters and advances: all of them, as the
// font's remapping fills the lists side by side.
size_t PlacedCount(const TRemapedString &RS)
{
    // With no cluster list, glyph g is character g and its width is CharWidth[g]. The asserts
    // state that the lists are filled in step, and the minimum keeps indexing in range when
    // asserts are off.
    if (RS.Clusters.empty()) {
        Q_ASSERT(RS.CharWidth.size() >= RS.Data.size());
        return std::min(RS.Data.size(), RS.CharWidth.size());
    }
    Q_ASSERT(RS.Clusters.size() == RS.Data.size() && RS.Advances.size() == RS.Data.size());
    return std::min({RS.Data.size(), RS.Clusters.size(), RS.Advances.size()});
}

} // namespace

int GlyphCluster(const TRemapedString &RS, size_t G)
{
    // With no cluster list, each glyph belongs to the character at its own index.
    return RS.Clusters.empty() ? int(G) : RS.Clusters[G];
}

int GlyphAdvance(const TRemapedString &RS, size_t G)
{
    // A -1 advance, which marks a glyph folded into the glyph before it, counts as 0.
    return std::max(RS.Clusters.empty() ? RS.CharWidth[G] : RS.Advances[G], 0);
}

// Adds each glyph's advance to the character its cluster starts at. After the last glyph of a
// cluster on a space, that space's share is taken off, so for "a b" with advances 500, 250, 500
// and an adjustment of -100, the space's room becomes 350. The per-character widths then go to
// RunningSpans.
void OwnSpans(const QString &Text, const TRemapedString &RS, long double Adjustment, std::vector<double> &Spans)
{
    const size_t n = size_t(Text.size());
    // Reused per thread so a line costs no allocation; assign clears it to zeros.
    thread_local std::vector<long long> room;
    room.assign(n, 0);
    // Spaces take their shares in drawing order, as a reader meets them.
    TSpaceAdjuster spaces(Adjustment);
    const size_t count = PlacedCount(RS);
    for (size_t g = 0; g < count && n > 0; ++g) {
        // A cluster outside the text is clamped to its nearest character; an empty text adds
        // nothing.
        const size_t at = size_t(std::clamp(GlyphCluster(RS, g), 0, int(n) - 1));
        room[at] += GlyphAdvance(RS, g);
        const bool lastOfCluster = g + 1 == count || GlyphCluster(RS, g + 1) != GlyphCluster(RS, g);
        if (lastOfCluster && Text.at(qsizetype(at)) == QLatin1Char(' '))
            room[at] -= spaces.Next();
    }
    RunningSpans(room.data(), n, 1, Spans);
}

// Places each glyph at the pen position PlaceRunGlyphs derives from the spans, then moves the pen
// to the distance between the last and first span entries. It returns the sum of the numbers
// written.
long long AppendPlacedGlyphs(QByteArray &Out, const QString &Text, const TRemapedString &RS,
                             std::span<const double> Spans)
{
    const size_t count = PlacedCount(RS);
    thread_local std::vector<TRunGlyph> run;
    thread_local std::vector<double> pens;
    run.clear();
    for (size_t g = 0; g < count; ++g)
        run.push_back({unsigned(std::max(GlyphCluster(RS, g), 0)), double(GlyphAdvance(RS, g))});
    PlaceRunGlyphs(Text, 0, unsigned(Text.size()), run, Spans, pens);
    // Where the reader's pen stands, in thousandths of an em, and the
    // numbers that move it to each glyph's place (kept to what a number
    // operand can say: advances come from files).
    long double placed = 0;
    long long moved = 0;
    const auto moveTo = [&](long double Target) {
        // The rounded gap between where the pen is and where the glyph belongs: at placed 1000 and
        // target 1050, k is -50, written >-50<, and placed becomes 1050.
        const long long k = (long long)std::clamp(std::nearbyint(placed - Target), -1e9L, 1e9L);
        if (k != 0) {
            Out += '>';
            Out += QByteArray::number(k);
            Out += '<';
        }
        placed -= k;
        moved += k;
    };
    // The width the whole text must end at, so that anything drawn after it starts in the right
    // place.
    const long double end = Spans.empty() ? 0 : Spans.back() - Spans.front();
    for (size_t g = 0; g < count; ++g) {
        moveTo(pens[g]);
        appendGlyphHex(Out, RS.Data[g]);
        placed += GlyphAdvance(RS, g);
    }
    // Nothing is written for a text with no placed glyphs.
    if (count > 0)
        moveTo(end);
    return moved;
}

long long AppendGlyphsHexJustified(QByteArray &Out, const QString &Text, const TRemapedString &RS,
                                   long double Adjustment)
{
    thread_local std::vector<double> spans;
    OwnSpans(Text, RS, Adjustment, spans);
    return AppendPlacedGlyphs(Out, Text, RS, spans);
}

// Writes each single-byte code as two hex digits (0x41 gives 41). When Justify is set, each code
// 32 is followed by that space's share, and the shares written are returned.
long long AppendCodesHex(QByteArray &Out, const QByteArray &Codes, bool Justify, long double Adjustment)
{
    TSpaceAdjuster spaces(Adjustment);
    long long moved = 0;
    for (const char c : Codes) {
        const auto b = quint8(c);
        Out.append(kHex[b >> 4]);
        Out.append(kHex[b & 15]);
        if (Justify && b == ' ')
            moved += spaces.AfterSpace(Out);
    }
    return moved;
}

QByteArray GlyphsToHex(const std::vector<quint16> &Data)
{
    QByteArray out;
    AppendGlyphsHex(out, Data);
    return out;
}

QByteArray GlyphsToHexJustified(const QString &Text, const TRemapedString &RS, long double Adjustment)
{
    QByteArray out;
    AppendGlyphsHexJustified(out, Text, RS, Adjustment);
    return out;
}

// Before glyph i, writes the rounded difference between Desired[i] and CharWidth[i] times Scale:
// 600 and 500 at scale 1 give >100<. SkipFirst drops the number before the first glyph, and glyphs
// beyond either list get no number.
QByteArray GlyphsToHexKerned(const std::vector<quint16> &Data, const std::vector<int> &CharWidth, bool SkipFirst,
                             const std::vector<long double> &Desired, long double Scale)
{
    QByteArray out;
    for (size_t i = 0; i < Data.size(); ++i) {
        if (i < Desired.size() && i < CharWidth.size()) {
            // Kept to what a number operand can say: advances come from files.
            const long long k = (long long)std::clamp(std::nearbyint(Desired[i] - CharWidth[i] * Scale), -1e9L, 1e9L);
            if (k != 0 && !(i == 0 && SkipFirst))
                out += '>' + QByteArray::number(k) + '<';
        }
        appendGlyphHex(out, Data[i]);
    }
    return out;
}

// Render mode 2 fills and strokes each outline; a stroke of the size divided by 35, in the fill
// colour, thickens the glyphs.
QByteArray SimulatedBoldText(const TlvxPDFFont &Font)
{
    if (!Font.SimulatedBold())
        return QByteArray();
    return "2 Tr " + PdfF2(Font.FSize / 35) + " w " + PdfColor3(Font.FColor) + " RG";
}

// Empty unless italic must be simulated; the slant itself comes from SlantText.
QByteArray SimulatedItalicText(const TlvxPDFFont &Font)
{
    return Font.SimulatedItalic() ? SlantText(true) : QByteArray();
}

// ---------------------------------------------------------------------------

TlvxPDFFont::TlvxPDFFont(const TFont &Font)
{
    // Assign takes a non-const pointer; the source font itself is only copied from.
    FSourceFont.Assign(const_cast<TFont *>(&Font));
    FLigaturelessFace = IsLigatureless(FSourceFont.Name());
    const bool bold = FSourceFont.Style().Contains(fsBold);
    const bool italic = FSourceFont.Style().Contains(fsItalic);
    // Resolved by name and requested style; when the face lacks TrueType outlines, the same style
    // of a fixed fallback family is used instead.
    const TResolvedFont *resolved = &TFontService::Instance().Resolve(FSourceFont.Name(), bold, italic);
    // Only TrueType outlines can go into a FontFile2 stream.
    if (!resolved->Face->IsTrueTypeOutline())
        resolved = &TFontService::Instance().Resolve(QStringLiteral("Liberation Sans"), bold, italic);
    FFace = resolved->Face;
    // The resolver's substitution and simulation flags are kept for naming the font and drawing
    // the styles.
    FSubstituted = resolved->Substituted;
    FFaceSimulatedBold = resolved->SimulatedBold;
    FFaceSimulatedItalic = resolved->SimulatedItalic;
}

TlvxPDFFont::~TlvxPDFFont() = default;

// Font units to thousandths of an em, the unit PDF widths and TJ numbers use.
int TlvxPDFFont::ToThousandths(int Units) const
{
    return FFace->Scale(Units, 1000);
}

bool TlvxPDFFont::SimulatedBold() const
{
    // True when bold is asked for in the use style and either the face is listed as needing it or
    // the resolved face is not bold itself.
    return FUseStyle.Contains(fsBold) && (IsNeedsBold(FSourceFont.Name()) || !FFace->IsBold());
}

bool TlvxPDFFont::SimulatedItalic() const
{
    return FUseStyle.Contains(fsItalic) && (IsNeedsItalic(FSourceFont.Name()) || !FFace->IsItalic());
}

std::vector<TPDFShapedGlyph> TlvxPDFFont::ShapeText(const QString &Text, bool NoShaping, bool RTL) const
{
    std::vector<TPDFShapedGlyph> out;
    ShapeText(Text, NoShaping, RTL, out);
    return out;
}

// Out is cleared first, so a reused vector holds only this text's glyphs.
void TlvxPDFFont::ShapeText(const QString &Text, bool NoShaping, bool RTL, std::vector<TPDFShapedGlyph> &Out) const
{
    std::vector<TPDFShapedGlyph> &out = Out;
    out.clear();
    if (Text.isEmpty())
        return;
    if (NoShaping) {
        // The text's units are glyph ids already.
        out.reserve(size_t(Text.size()));
        // Each UTF-16 unit is taken as the glyph id, with its advance from the face and its own
        // index as cluster.
        for (int i = 0; i < Text.size(); ++i) {
            const quint16 g = Text.at(i).unicode();
            out.push_back({g, ToThousandths(FFace->GlyphAdvanceUnits(g)), i});
        }
        return;
    }
    // Kerning stays off: the text layout places characters by their own
    // advances, and each glyph gets one width in the font.
    std::vector<TShapedGlyph> &shaped = FShaped;
    // FShaped is reused between calls to keep allocations down.
    FFace->Shape(Text, RTL, false, shaped);
    out.reserve(shaped.size());
    for (size_t i = 0; i < shaped.size(); ++i) {
        const TShapedGlyph &s = shaped[i];
        TPDFShapedGlyph g{quint16(s.Glyph), ToThousandths(s.XAdvance), int(s.Cluster)};
        const int offset = ToThousandths(s.XOffset);
        // A glyph drawn at a positive offset, or any mark, gets advance -1; the glyph before it
        // widens to cover it unless that glyph is itself -1. A base of 500 followed by a mark at
        // offset 400 with advance 200 becomes 600.
        if (i > 0 && (offset > 0 || s.Mark)) {
            TPDFShapedGlyph &before = out.back();
            if (before.Advance != -1)
                before.Advance = std::max(before.Advance, offset + g.Advance);
            g.Advance = -1;
        }
        out.push_back(g);
    }
}

bool TlvxPDFFont::IsUsed(quint16 Glyph, size_t &Index) const
{
    // FUsedIndex holds a position plus one, with 0 meaning unused: the first glyph used, say 37,
    // gets FUsedIndex[37] = 1 and Index 0.
    if (Glyph >= FUsedIndex.size() || FUsedIndex[Glyph] == 0)
        return false;
    Index = size_t(FUsedIndex[Glyph] - 1);
    return true;
}

TlvxPDFFont::TShapeEntry &TlvxPDFFont::CachedShape(const QString &Text, bool RTL)
{
    // Slots per direction, and the longest text a slot keeps: the room the
    // cache holds stays small whatever the report.
    constexpr size_t kSlots = 1024;
    constexpr qsizetype kMaxChars = 512;
    // Texts over 512 characters share one entry that is reshaped on every call and never marked
    // remapped.
    if (Text.size() > kMaxChars) {
        ShapeText(Text, false, RTL, FLongShape.Glyphs);
        FLongShape.Remapped = false;
        return FLongShape;
    }
    std::vector<TShapeEntry> &table = FShapes[RTL ? 1 : 0];
    if (table.empty())
        table.resize(kSlots);
    // Direct-mapped: the hash's low ten bits pick one of 1024 slots, and a different text in that
    // slot is overwritten. A returned entry therefore stays valid only until the next call that
    // lands in the same slot.
    TShapeEntry &entry = table[qHash(Text) & (kSlots - 1)];
    if (entry.Filled && entry.Text == Text)
        return entry;
    entry.Text = Text;
    entry.Filled = true;
    entry.Remapped = false;
    ShapeText(Text, false, RTL, entry.Glyphs);
    return entry;
}

bool TlvxPDFFont::LookUpCoverage(char32_t Ch)
{
    // Beyond the basic plane the face is asked every time; glyph index 0 means the face lacks the
    // character.
    if (Ch > 0xFFFF)
        return FFace->GlyphIndex(Ch) != 0;
    if (FCoverage.empty())
        FCoverage.resize(0x10000, 0);
    // Results are cached per character: 0 not yet asked, 1 covered, 2 not covered.
    quint8 &known = FCoverage[Ch];
    if (known == 0)
        known = FFace->GlyphIndex(Ch) != 0 ? 1 : 2;
    return known == 1;
}

namespace {

// WinAnsi's own characters of the codes 128 to 159, and the codes it leaves
// free (the controls, and the five codes the code page does not define).
struct TWinAnsiTables {
    std::vector<std::pair<char16_t, quint8>> High; // by character
    std::vector<quint8> Free;
    // Bytes 0x80..0x9F are decoded with code page 1252. A byte that comes back as the same value
    // is counted as undefined and joins the free codes. The others are kept sorted by character
    // for binary search.
    TWinAnsiTables()
    {
        QByteArray bytes;
        for (int b = 0x80; b < 0xA0; ++b)
            bytes.append(char(b));
        const QString chars = CodePageToUnicode(bytes, 1252);
        // Free codes go in order 1..31, then 0x7F, then the undefined high bytes, and SimpleCode
        // hands them out in that order.
        for (int i = 1; i < 0x20; ++i)
            Free.push_back(quint8(i));
        Free.push_back(0x7F);
        for (int i = 0; i < chars.size(); ++i) {
            const char16_t ch = chars.at(i).unicode();
            if (ch == 0x80 + i)
                Free.push_back(quint8(0x80 + i));
            else
                High.emplace_back(ch, quint8(0x80 + i));
        }
        std::sort(High.begin(), High.end());
    }
};

// Built on first use; a function-local static is initialized once even with several threads.
const TWinAnsiTables &winAnsi()
{
    static const TWinAnsiTables tables;
    return tables;
}

// The characters of the standard Latin set that WinAnsi lacks, by their
// standard names, in character order. A reader puts a face of its own in
// place of a font that is not embedded and finds its glyphs by name; only
// the standard Latin set is in every such face, under names every reader
// knows. A "uni" name, or a glyph beyond that set (Armenian, the shekel
// sign), is drawn blank by some readers: such characters go through the
// embedded subset.
constexpr std::pair<char16_t, const char *> kStandardLatinNames[] = {
    {0x0131, "dotlessi"},  {0x0141, "Lslash"}, {0x0142, "lslash"}, {0x02C7, "caron"},
    {0x02D8, "breve"},     {0x02D9, "dotaccent"}, {0x02DA, "ring"}, {0x02DB, "ogonek"},
    {0x02DD, "hungarumlaut"}, {0x2044, "fraction"}, {0x2212, "minus"}, {0xFB01, "fi"},
    {0xFB02, "fl"},
};

} // namespace

// Binary search, which relies on the table being in character order; null for characters without a
// standard name.
const char *StandardGlyphName(char16_t Ch)
{
    const auto it = std::lower_bound(std::begin(kStandardLatinNames), std::end(kStandardLatinNames), Ch,
                                     [](const auto &Entry, char16_t C) { return Entry.first < C; });
    return it != std::end(kStandardLatinNames) && it->first == Ch ? it->second : nullptr;
}

bool WinAnsiCode(char16_t Ch, quint8 &Code)
{
    // The soft hyphen draws nothing where the line did not break there.
    if ((Ch >= 0x20 && Ch < 0x7F) || (Ch >= 0xA0 && Ch <= 0xFF && Ch != 0xAD)) {
        Code = quint8(Ch);
        return true;
    }
    const std::vector<std::pair<char16_t, quint8>> &high = winAnsi().High;
    const auto it = std::lower_bound(high.begin(), high.end(), std::make_pair(Ch, quint8(0)));
    if (it == high.end() || it->first != Ch)
        return false;
    Code = it->second;
    return true;
}

// Tries the WinAnsi code first, then a code this font has already assigned to the character.
// Failing both, it takes the next free code, but only while free codes remain and the character
// has a standard name and is in the face. False means the character needs the embedded glyph path.
bool TlvxPDFFont::SimpleCode(char16_t Ch, quint8 &Code)
{
    if (!WinAnsiCode(Ch, Code)) {
        const auto taken = std::find_if(FDifferences.begin(), FDifferences.end(),
                                        [&](const auto &d) { return d.first == Ch; });
        if (taken != FDifferences.end()) {
            Code = taken->second;
        } else {
            const std::vector<quint8> &free = winAnsi().Free;
            if (FDifferences.size() >= free.size() || !StandardGlyphName(Ch) || !Covers(Ch))
                return false;
            Code = free[FDifferences.size()];
            FDifferences.emplace_back(Ch, Code);
        }
    }
    // The first use of a code records its character and its width in thousandths; later uses keep
    // them.
    if (FCodeChar[Code] == 0) {
        if (!Covers(Ch))
            return false;
        FCodeChar[Code] = Ch;
        FCodeWidth[Code] = ToThousandths(FFace->GlyphAdvanceUnits(FFace->GlyphIndex(Ch)));
    }
    return true;
}

void TlvxPDFFont::RemapString(const QString &Text, bool RTL, TRemapedString &RS, bool NoShaping)
{
    // Emptied with their room kept: a line costs no allocation.
    RS.Data.clear();
    RS.CharWidth.clear();
    RS.Clusters.clear();
    RS.Advances.clear();
    RS.Width = 0;
    RS.SpacesCount = 0;
    RS.IsValidCharWidth = true;
    RS.IsHasLigatures = false;
    // Unshaped text goes through a scratch list, while shaped text goes through the cache so
    // repeated lines are shaped once.
    if (NoShaping)
        ShapeText(Text, true, RTL, FUnshaped);
    TShapeEntry *entry = NoShaping ? nullptr : &CachedShape(Text, RTL);
    const std::vector<TPDFShapedGlyph> &glyphs = entry ? entry->Glyphs : FUnshaped;
    const int count = int(glyphs.size());
    // Fewer glyphs than UTF-16 units counts as ligatures.
    RS.IsHasLigatures = count < Text.size();
    // For a ligatureless face the result is left empty here, so SoftRemapString can redo the text
    // one character at a time.
    if (FIsLigatureless && RS.IsHasLigatures)
        return;
    // A cached result is copied whole; its glyphs were added to the used alphabet when it was
    // first remapped.
    if (entry && entry->Remapped) {
        RS.Data = entry->RS.Data;
        RS.CharWidth = entry->RS.CharWidth;
        RS.Clusters = entry->RS.Clusters;
        RS.Advances = entry->RS.Advances;
        RS.Width = entry->RS.Width;
        RS.SpacesCount = entry->RS.SpacesCount;
        RS.IsValidCharWidth = entry->RS.IsValidCharWidth;
        return;
    }

    // Each cluster's text ends where the next cluster (in text order) starts.
    // Most text has a glyph per character, in order: cluster k is then
    // character k, and nothing needs sorting.
    bool oneToOne = count == Text.size();
    // One-to-one means one glyph per unit with clusters 0, 1, 2, ... or, right to left, count-1
    // down to 0: "abc" shaped right to left gives clusters 2, 1, 0.
    for (int k = 0; oneToOne && k < count; ++k)
        oneToOne = glyphs[size_t(k)].Cluster == (RTL ? count - 1 - k : k);
    std::vector<int> &starts = FClusterStarts;
    starts.clear();
    // Sorted, unique cluster starts: glyphs with clusters 0 and 3 in "ffix" give starts {0, 3}, so
    // the first cluster's text is "ffi".
    if (!oneToOne) {
        for (const TPDFShapedGlyph &g : glyphs)
            starts.push_back(g.Cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    }
    std::vector<char> &clusterTaken = FClusterTaken;
    clusterTaken.assign(oneToOne ? size_t(count) : starts.size(), 0);

    RS.CharWidth.assign(glyphs.size(), 0);
    RS.Data.reserve(glyphs.size());
    // Glyph i draws character i alone, left to right, until a glyph
    // drawing nothing is left out: the clusters and advances are then
    // listed (GlyphCluster, GlyphAdvance).
    bool listed = !oneToOne || RTL;
    for (int k = 0; k < count; ++k) {
        const TPDFShapedGlyph &g = glyphs[size_t(k)];
        const int position = RTL ? count - 1 - k : k;
        // Widths are stored in text order, reversed for right-to-left glyphs.
        RS.CharWidth[size_t(position)] = g.Advance;
        // A width this large is flagged as unusable for the widths list.
        if (g.Advance >= 65535)
            RS.IsValidCharWidth = false;
        if (g.Advance != -1)
            RS.Width += g.Advance;

        // Clamped for indexing the text; c and end below use the raw cluster, which is exact in
        // the one-to-one case.
        const int cluster = std::clamp(g.Cluster, 0, int(Text.size()) - 1);
        size_t c = size_t(g.Cluster);
        int end = g.Cluster + 1;
        if (!oneToOne) {
            c = size_t(std::lower_bound(starts.begin(), starts.end(), g.Cluster) - starts.begin());
            end = c + 1 < starts.size() ? starts[c + 1] : int(Text.size());
        }
        // Joiners, selectors and the like draw nothing: the shaper leaves an
        // empty glyph of no width for them.
        if (!NoShaping && g.Advance == 0 && hasDefaultIgnorable(Text, cluster, end)) {
            // The glyphs before it drew their own characters: they are
            // listed now that the pairing ends.
            for (size_t before = RS.Clusters.size(); !listed && before < RS.Data.size(); ++before) {
                RS.Clusters.push_back(int(before));
                RS.Advances.push_back(std::max(RS.CharWidth[before], 0));
            }
            listed = true;
            continue;
        }
        RS.Data.push_back(g.Glyph);
        if (listed) {
            RS.Clusters.push_back(cluster);
            RS.Advances.push_back(std::max(g.Advance, 0));
        }
        // Only a cluster's first glyph counts a space or carries the cluster's text.
        const bool firstOfCluster = !clusterTaken[c];
        clusterTaken[c] = 1;
        // The spaces a justified line widens, however the shaper joined
        // the characters around them.
        if (firstOfCluster && Text.at(cluster) == QLatin1Char(' '))
            ++RS.SpacesCount;

        size_t used;
        const bool known = IsUsed(g.Glyph, used);
        // The text is cut only for a glyph that still needs one.
        if (known && !UsedAlphabetUnicode[used].isEmpty())
            continue;
        QString unicode;
        if (firstOfCluster && !NoShaping) {
            // The glyph's Unicode text is the whole cluster, from its start to the next cluster's
            // start; other glyphs of the cluster get an empty text.
            unicode = Text.mid(cluster, end - cluster);
            // Keeps only each unit's low byte.
            if (FForceAnsi)
                for (QChar &ch : unicode)
                    ch = QChar(ch.unicode() & 0xFF);
        }
        if (!known) {
            // The used alphabet, its widths and its texts grow side by side; FUsedIndex points
            // back into them.
            if (FUsedIndex.size() <= g.Glyph)
                FUsedIndex.resize(size_t(g.Glyph) + 1, 0);
            UsedAlphabet.push_back(g.Glyph);
            Widths.push_back(g.Advance);
            UsedAlphabetUnicode.push_back(unicode);
            FUsedIndex[g.Glyph] = int(UsedAlphabet.size());
        } else if (UsedAlphabetUnicode[used].isEmpty()) {
            // A glyph first seen without text gets one the first time it starts a cluster.
            UsedAlphabetUnicode[used] = unicode;
        }
    }
    if (entry) {
        entry->RS = RS;
        entry->Remapped = true;
    }
    // The font file is read on the first remap that gets this far.
    if (!FFontDataFetched)
        GetFontData();
}

void TlvxPDFFont::SoftRemapString(const QString &Text, bool RTL, TRemapedString &RS, bool NoShaping, bool PDFA)
{
    RS.Data.clear();
    if (Text.isEmpty())
        return;
    // For PDF/A, a family name containing this substring has each character remapped alone first,
    // so each glyph enters the used alphabet with its own character.
    if (PDFA && FSourceFont.Name().contains(QLatin1String("Arial"))) {
        TRemapedString scratch;
        for (int i = 0; i < Text.size(); ++i)
            RemapString(Text.mid(i, 1), RTL, scratch, NoShaping);
    }
    // Set before the remap so RemapString can stop early on ligatures.
    FIsLigatureless = FLigaturelessFace;
    RemapString(Text, RTL, RS, NoShaping);
    if (!(FIsLigatureless && RS.IsHasLigatures))
        return;
    // One glyph per character: the ligatures the shaper formed are not the font's.
    RS.Data.clear();
    RS.CharWidth.clear();
    RS.Clusters.clear();
    RS.Advances.clear();
    RS.Width = 0;
    RS.SpacesCount = 0;
    TRemapedString single;
    for (int i = 0; i < Text.size(); ++i) {
        // A surrogate pair is remapped as one character and counted as one cluster at its first
        // unit.
        const int length = Text.at(i).isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        RemapString(Text.mid(i, length), RTL, single, NoShaping);
        if (Text.at(i) == QLatin1Char(' '))
            ++RS.SpacesCount;
        // A character that yields no glyph (an ignorable one) adds nothing.
        if (!single.Data.empty()) {
            RS.Data.push_back(single.Data.front());
            RS.Clusters.push_back(i);
            RS.Advances.push_back(GlyphAdvance(single, 0));
            RS.CharWidth.push_back(single.CharWidth.front());
            RS.Width += std::max(single.CharWidth.front(), 0);
        }
        i += length - 1;
    }
    RS.IsHasLigatures = false;
}

long double TlvxPDFFont::SpaceAdjustment(const TRemapedString &RS, long double FontSize, long double TextWidth) const
{
    // No spaces means no adjustment. At size 0 the whole natural width is shared out.
    if (RS.SpacesCount == 0)
        return 0;
    if (FontSize == 0)
        return (long double)RS.Width / RS.SpacesCount;
    // In thousandths per space, positive to shrink: a width of 5000 at size 10 with a target width
    // of 40 is 1000 too wide, and two spaces give 500 each.
    return (RS.Width - TextWidth * 1000 / FontSize) / RS.SpacesCount;
}

void TlvxPDFFont::GetFontData()
{
    // Marked first, so it is read only once whatever follows.
    FFontDataFetched = true;
    FFontData = FFace->FileData();
    if (!PackFont)
        return;
    // The subsetter rewrites its buffer: it works on a copy of its own.
    FFontData.detach();
    FTrueTypeTables = std::make_unique<TrueTypeCollection>();
    FTrueTypeTables->Initialize(reinterpret_cast<quint8 *>(FFontData.data()), int(FFontData.size()));
    // Picks the face's own family and style within the file, since a collection can hold several
    // faces.
    TFont chosen;
    chosen.SetName(FFace->FamilyName());
    TFontStyles style;
    if (FFace->IsBold())
        style.Include(fsBold);
    if (FFace->IsItalic())
        style.Include(fsItalic);
    chosen.SetStyle(style);
    Fttf = FTrueTypeTables->LoadFont(chosen);
}

void TlvxPDFFont::PackTTFFont()
{
    if (!FFontDataFetched)
        GetFontData();
    // Without a loaded subsettable font, the whole file stays as read.
    if (!Fttf || !PackFont)
        return;
    const QByteArray subset = FTrueTypeTables->PackFont(Fttf, UsedAlphabet);
    // An empty subset leaves the full file in place and the name untagged.
    if (!subset.isEmpty()) {
        FFontData = subset;
        FIsSubset = true;
    }
    for (size_t i = 0; i < UsedAlphabet.size(); ++i) {
        const QString &u = UsedAlphabetUnicode[i];
        // Spaces, no-break spaces and folded glyphs keep their shaped widths. The others take the
        // loaded font's width, and a width that cannot be read becomes 0.
        if (u == QLatin1String(" ") || u == QString(QChar(0xA0)) || Widths[i] == -1)
            continue;
        try {
            Widths[i] = Fttf->Width(UsedAlphabet[i]);
        } catch (const Exception &) {
            Widths[i] = 0;
        }
    }
}

// One bit per glyph, most significant first, covering the font's own glyph list, the used glyphs
// and glyph 0. Glyph 9 sets 0x40 of byte 1, and a highest glyph of 9 gives two bytes.
QByteArray TlvxPDFFont::CIDSet() const
{
    if (!Fttf || !PackFont)
        return QByteArray();
    std::vector<quint16> glyphs = Fttf->GlyphIndices();
    glyphs.insert(glyphs.end(), UsedAlphabet.begin(), UsedAlphabet.end());
    glyphs.push_back(0);
    const quint16 last = *std::max_element(glyphs.begin(), glyphs.end());
    QByteArray bits(last / 8 + 1, '\0');
    for (const quint16 g : glyphs)
        bits[g / 8] = char(quint8(bits[g / 8]) | (0x80 >> (g % 8)));
    return bits;
}

QByteArray TlvxPDFFont::GetFontName(bool Embedded) const
{
    // An embedded face is named by its PostScript name, escaped; untagged unless the file was
    // subset.
    if (Embedded && !FFace->PostScriptName().isEmpty()) {
        QByteArray name = PdfNameEscape(FFace->PostScriptName().toLatin1());
        if (!FIsSubset)
            return name;
        // Readers tell a subset by its tag: six capitals, here drawn from
        // the glyphs it holds, so that different subsets of a face differ.
        QByteArray glyphs;
        // Glyph ids go big-endian into the digest, so the same face with other glyphs gets another
        // tag.
        for (const quint16 g : UsedAlphabet) {
            glyphs.append(char(g >> 8));
            glyphs.append(char(g & 0xFF));
        }
        quint8 digest[16];
        MD5Digest((name + glyphs).constData(), int(name.size() + glyphs.size()), digest);
        QByteArray tag;
        for (int i = 0; i < 6; ++i)
            tag += char('A' + digest[i] % 26);
        return tag + '+' + name;
    }
    QByteArray name = FSourceFont.Name().toUtf8();
    // A substituted face is named by its own family unless that family is empty or contains '?'.
    if (FSubstituted && !FFace->FamilyName().isEmpty() && !FFace->FamilyName().contains(QLatin1Char('?')))
        name = FFace->FamilyName().toUtf8();
    static const struct { char ch; const char *escape; } escapes[] = {
        {'#', "#23"}, {' ', "#20"}, {'(', "#28"}, {')', "#29"}, {'%', "#25"}, {'<', "#3C"}, {'>', "#3E"},
        {'[', "#5B"}, {']', "#5D"}, {'{', "#7B"}, {'}', "#7D"}, {'/', "#2F"},
    };
    // Each byte is replaced independently, so a '#' inserted by an escape is not escaped again.
    // The final PdfNameEscape touches only bytes of 128 and above: "My Font" becomes "My#20Font".
    QByteArray escaped;
    for (const char ch : name) {
        const char *replacement = nullptr;
        for (const auto &e : escapes)
            if (e.ch == ch)
                replacement = e.escape;
        if (replacement)
            escaped += replacement;
        else
            escaped += ch;
    }
    QByteArray suffix;
    const TFontStyles style = FSourceFont.Style();
    // A suffix is added only when the style is requested, not simulated by the list, and present
    // in the face: ",Bold", ",Italic" or ",BoldItalic".
    if (style.Contains(fsBold) && !IsNeedsBold(FSourceFont.Name()) && FFace->IsBold())
        suffix += "Bold";
    if (style.Contains(fsItalic) && !IsNeedsItalic(FSourceFont.Name()) && FFace->IsItalic())
        suffix += "Italic";
    if (!suffix.isEmpty())
        escaped += ',' + suffix;
    return PdfNameEscape(escaped);
}

// ---------------------------------------------------------------------------

void SplitByFace(TPDFObjectsHelper &Helper, const TFont &Font, TlvxPDFFont *Primary, const QString &Text, bool RTL,
                 std::vector<TPDFTextPiece> &Pieces)
{
    const bool bold = Font.Style().Contains(fsBold), italic = Font.Style().Contains(fsItalic);
    TFontService &service = TFontService::Instance();
    if (!Text.isEmpty() && service.NeedsAnotherFace(Primary->Face(), Text, bold, italic)) {
        // The pieces in the faces that draw them, as the text layout and the
        // canvas cut the line; each takes its own glyphs' width, as the
        // layout measured it.
        thread_local TLineShape shape;
        // Pieces is resized and each piece reset, so a reused vector keeps its room but no old
        // values.
        service.ShapeByFace(Primary->Face(), Text, RTL, bold, italic, shape);
        Pieces.resize(shape.Pieces.size());
        for (size_t k = 0; k < shape.Pieces.size(); ++k) {
            const TFacePiece &face = shape.Pieces[k];
            TPDFTextPiece &piece = Pieces[k];
            piece = TPDFTextPiece();
            piece.Start = face.Start;
            piece.Text = Text.mid(face.Start, face.Length);
            piece.RTL = face.RightToLeft;
            piece.Font = Primary;
            if (face.Font) {
                // The family in the style whose face the font service found
                // holding the piece; the use's style simulates the rest.
                TFont fallback;
                fallback.Assign(const_cast<TFont *>(&Font));
                fallback.SetName(face.Font->RequestedName);
                // The requested bold and italic are dropped and replaced by those of the face the
                // service found.
                TFontStyles style = Font.Style() - TFontStyles{fsBold, fsItalic};
                if (face.Font->Bold)
                    style.Include(fsBold);
                if (face.Font->Italic)
                    style.Include(fsItalic);
                fallback.SetStyle(style);
                // The fallback font is shared by every use of that family and style, so each piece
                // sets its size, colour and use style from the primary just before it is drawn.
                piece.Font = Helper.GetPageFonts(Helper.GetObjFontNumber(fallback));
                piece.Font->FFontName = piece.Font->Name;
                piece.Font->FSize = Primary->FSize;
                piece.Font->FColor = Primary->FColor;
                piece.Font->FUseStyle = Primary->FUseStyle;
            }
        }
        return;
    }
    // Most lines are all in the primary face: one piece, no copy of the text.
    Pieces.resize(1);
    TPDFTextPiece &piece = Pieces.front();
    piece.Font = Primary;
    piece.Start = 0;
    piece.Text = Text;
    piece.RTL = RTL;
    // Simple is reset because a reused vector may hold a piece that was encoded before.
    piece.Simple = false;
}

std::vector<TPDFTextPiece> SplitByFace(TPDFObjectsHelper &Helper, const TFont &Font, TlvxPDFFont *Primary,
                                       const QString &Text, bool RTL)
{
    std::vector<TPDFTextPiece> pieces;
    SplitByFace(Helper, Font, Primary, Text, RTL, pieces);
    return pieces;
}

namespace {

// Most lines are all in the encoding: the piece stays whole, its codes
// written in place. False when some character is not (no character written
// right to left is).
bool encodeWhole(TlvxPDFFont &Font, TPDFTextPiece &Piece)
{
    // Right-to-left text is never single-byte encoded here.
    if (Piece.RTL)
        return false;
    const qsizetype n = Piece.Text.size();
    const char16_t *text = reinterpret_cast<const char16_t *>(Piece.Text.utf16());
    Piece.Codes.resize(n);
    char *codes = Piece.Codes.data();
    int width = 0, spaces = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // The 0x300 and soft-hyphen test is a quick filter before the mark and ignorable checks.
        const char16_t next = i + 1 < n ? text[i + 1] : 0;
        // A character with marks or joiners after it is shaped with them.
        if ((next >= 0x300 || next == 0xAD) && (IsMark(next) || IsDefaultIgnorable(next)))
            return false;
        quint8 code = 0;
        // Surrogates are refused: the single-byte codes cover only the basic plane.
        if (QChar::isSurrogate(text[i]) || !Font.SimpleCode(text[i], code))
            return false;
        codes[i] = char(code);
        width += Font.CodeWidth(code);
        spaces += code == ' ';
    }
    // Simple pieces carry no glyphs, only their width and space count in the encoding's
    // thousandths.
    Piece.Simple = true;
    Piece.RS.Data.clear();
    Piece.RS.CharWidth.clear();
    Piece.RS.Width = width;
    Piece.RS.SpacesCount = spaces;
    return true;
}

} // namespace

void SplitBySimpleEncoding(std::vector<TPDFTextPiece> &Pieces, std::vector<TPDFTextPiece> &Scratch)
{
    Scratch.clear();
    for (TPDFTextPiece &piece : Pieces) {
        // Pieces in embedded fonts, empty pieces and pieces that encode whole pass through
        // unchanged.
        if (!piece.Font->Simple || piece.Text.isEmpty() || encodeWhole(*piece.Font, piece)) {
            Scratch.push_back(std::move(piece));
            continue;
        }
        const QString &text = piece.Text;
        TlvxPDFFont &font = *piece.Font;
        const auto add = [&](qsizetype From, qsizetype To, bool RTL, bool Simple) {
            TPDFTextPiece part;
            part.Font = piece.Font;
            part.Start = piece.Start + int(From);
            part.Text = text.mid(From, To - From);
            part.RTL = RTL;
            part.Simple = Simple;
            if (Simple) {
                part.Codes.reserve(To - From);
                for (qsizetype i = From; i < To; ++i) {
                    quint8 code = 0;
                    font.SimpleCode(text.at(i).unicode(), code);
                    part.Codes.append(char(code));
                    part.RS.Width += font.CodeWidth(code);
                    if (code == ' ')
                        ++part.RS.SpacesCount;
                }
            }
            Scratch.push_back(std::move(part));
        };
        std::vector<TBidiRun> runs;
        // Bidi analysis runs only when there is right-to-left text; otherwise the whole piece is
        // one left-to-right run.
        if (piece.RTL || HasRightToLeftText(text))
            runs = BidiVisualRuns(text, piece.RTL);
        else
            runs.push_back({0, int(text.size()), false});
        for (const TBidiRun &run : runs) {
            const qsizetype end = run.Start + run.Length;
            if (run.RightToLeft) {
                // Right-to-left runs stay shaped, since encodeWhole refuses them too.
                add(run.Start, end, true, false);
                continue;
            }
            // Cut where characters leave or enter the encoding, as above.
            qsizetype start = run.Start;
            bool simple = false;
            for (qsizetype i = run.Start; i < end; ++i) {
                const QChar next = i + 1 < end ? text.at(i + 1) : QChar();
                quint8 code = 0;
                // A character followed by a mark or ignorable stays with it in the shaped part;
                // "ab", a character without a code, then "c" give pieces "ab" (simple), that
                // character (shaped) and "c" (simple).
                const bool s = !text.at(i).isSurrogate() && !IsMark(next.unicode()) && !IsDefaultIgnorable(next.unicode())
                               && font.SimpleCode(text.at(i).unicode(), code);
                if (i > start && s != simple) {
                    add(start, i, false, simple);
                    start = i;
                }
                simple = s;
            }
            if (end > start)
                add(start, end, false, simple);
        }
    }
    // The moved-from pieces end up in Scratch, which the next call clears and reuses.
    std::swap(Pieces, Scratch);
}

// ---------------------------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TPDFBufferedStream)

namespace {
// Large enough that a page's objects mostly go in one write, small enough
// to stay in the cache.
constexpr qsizetype kPdfWriteBuffer = 64 * 1024;
} // namespace

// FBase is the target's position for the start of the buffer, so the current position is FBase
// plus the bytes buffered.
TPDFBufferedStream::TPDFBufferedStream(TStream *Target) : FTarget(Target), FBase(Target->Position())
{
    FBuffer.reserve(kPdfWriteBuffer);
}

TPDFBufferedStream::~TPDFBufferedStream() = default;

void TPDFBufferedStream::Flush()
{
    if (FBuffer.isEmpty())
        return;
    FTarget->WriteBuffer(FBuffer);
    FBase += FBuffer.size();
    // resize(0) keeps the 64 KiB capacity for the next batch.
    FBuffer.resize(0); // keeps its room
}

qint64 TPDFBufferedStream::Write(const void *Buffer, qint64 Count)
{
    if (Count <= 0)
        return 0;
    // A write that would overflow flushes first: 60 KiB buffered plus 10 KiB writes the 60, then
    // buffers the 10. A write of 64 KiB or more then goes straight to the target.
    if (FBuffer.size() + Count > kPdfWriteBuffer) {
        Flush();
        if (Count >= kPdfWriteBuffer) {
            FTarget->WriteBuffer(Buffer, Count);
            FBase += Count;
            return Count;
        }
    }
    FBuffer.append(static_cast<const char *>(Buffer), qsizetype(Count));
    return Count;
}

qint64 TPDFBufferedStream::Read(void *Buffer, qint64 Count)
{
    // Reads, sizes and resizes flush first and take the target's position afterwards, so FBase
    // matches it again.
    Flush();
    const qint64 read = FTarget->Read(Buffer, Count);
    FBase = FTarget->Position();
    return read;
}

qint64 TPDFBufferedStream::Seek(qint64 Offset, int Origin)
{
    // The position asked for after each object is answered without a flush.
    if (Offset == 0 && Origin == soFromCurrent)
        return FBase + FBuffer.size();
    Flush();
    FBase = FTarget->Seek(Offset, Origin);
    return FBase;
}

qint64 TPDFBufferedStream::Size()
{
    Flush();
    const qint64 size = FTarget->Size();
    FBase = FTarget->Position();
    return size;
}

void TPDFBufferedStream::SetSize(qint64 NewSize)
{
    Flush();
    FTarget->SetSize(NewSize);
    FBase = FTarget->Position();
}

// ---------------------------------------------------------------------------

TPDFObjectsHelper::TPDFObjectsHelper() = default;
TPDFObjectsHelper::~TPDFObjectsHelper() = default;

int TPDFObjectsHelper::UpdateXRef()
{
    // Records where the next object starts and returns its 1-based number: the third call returns
    // 3.
    FXRef.push_back(OutStream->Position());
    return int(FXRef.size());
}

void TPDFObjectsHelper::SetXRef(int Number)
{
    // Number is 1-based, as UpdateXRef returned it.
    FXRef[size_t(Number - 1)] = OutStream->Position();
}

int TPDFObjectsHelper::GetObjFontNumber(const TFont &Font)
{
    // Styles the listed faces simulate are dropped first, so such a font with and without them
    // maps to one entry.
    TFontStyles style = Font.Style();
    if (IsNeedsBold(Font.Name()))
        style.Exclude(fsBold);
    if (IsNeedsItalic(Font.Name()))
        style.Exclude(fsItalic);
    for (size_t i = 0; i < FPageFonts.size(); ++i)
        if (FPageFonts[i]->SourceFont().Name() == Font.Name() && FPageFonts[i]->SourceFont().Style() == style)
            return int(i);
    TFont effective;
    effective.Assign(const_cast<TFont *>(&Font));
    effective.SetStyle(style);
    FPageFonts.push_back(GetGlobalFont(effective));
    return int(FPageFonts.size()) - 1;
}

TlvxPDFFont *TPDFObjectsHelper::GetGlobalFont(const TFont &Font)
{
    for (const auto &f : FFonts)
        if (f->SourceFont().Name() == Font.Name() && f->SourceFont().Style() == Font.Style())
            return f.get();
    auto font = std::make_unique<TlvxPDFFont>(Font);
    // Resource names follow creation order: /F0, /F1, and so on.
    font->Name = "/F" + QByteArray::number(qsizetype(FFonts.size()));
    // Fonts are single-byte encoded only when fonts are not embedded. Those fonts get a second
    // resource name with a 'G' suffix, for text drawn by glyph.
    font->Simple = !EmbeddedFonts;
    font->GlyphName = font->Simple ? font->Name + 'G' : font->Name;
    FFonts.push_back(std::move(font));
    return FFonts.back().get();
}

void TPDFObjectsHelper::Clear()
{
    FXRef.clear();
    // Page font pointers are dropped before the fonts that own their targets.
    FPageFonts.clear();
    FFonts.clear();
    FXObjects.clear();
    FUsedXObjects.clear();
    EncKey.clear();
}

// ---------------------------------------------------------------- images

TlvxPDFXObjectHash PdfStreamMD5(const QByteArray &Bytes)
{
    TlvxPDFXObjectHash hash;
    MD5Digest(Bytes.constData(), int(Bytes.size()), hash.data());
    return hash;
}

QByteArray TPDFObjectsHelper::ObjectKey(int ObjectNumber) const
{
    // The key is MD5 over the document key, the object number's low three bytes least significant
    // first, and generation 0 as two zero bytes. Object 300 appends 2C 01 00 00 00.
    QByteArray seed = EncKey;
    seed.append(char(ObjectNumber & 0xFF));
    seed.append(char((ObjectNumber >> 8) & 0xFF));
    seed.append(char((ObjectNumber >> 16) & 0xFF));
    seed.append('\0');
    seed.append('\0');
    quint8 digest[16];
    MD5Digest(seed.constData(), int(seed.size()), digest);
    return QByteArray(reinterpret_cast<const char *>(digest), 16);
}

QByteArray TPDFObjectsHelper::EncryptBytes(const QByteArray &Bytes, int ObjectNumber) const
{
    // RC4 keeps the length, so an object's /Length is the same encrypted or not.
    const QByteArray key = ObjectKey(ObjectNumber);
    QByteArray out(Bytes.size(), Qt::Uninitialized);
    TlvxRC4 cipher;
    cipher.Start(key.constData(), int(key.size()));
    cipher.Crypt(Bytes.constData(), out.data(), int(Bytes.size()));
    return out;
}

int TPDFObjectsHelper::FindXObject(const TlvxPDFXObjectHash &Hash) const
{
    // Linear search by content hash; -1 when absent.
    for (size_t i = 0; i < FXObjects.size(); ++i)
        if (FXObjects[i].Hash == Hash)
            return int(i);
    return -1;
}

int TPDFObjectsHelper::AddXObject(int ObjId, const TlvxPDFXObjectHash &Hash)
{
    FXObjects.push_back({ObjId, Hash});
    return int(FXObjects.size()) - 1;
}

void TPDFObjectsHelper::ClearXObject()
{
    // Entries are reset in place, so the count and every index already handed out remain.
    for (TlvxPDFXObject &x : FXObjects)
        x = TlvxPDFXObject();
}

int TPDFObjectsHelper::OutXObjectImage(const TlvxPDFXObjectHash &Hash, const QByteArray &Jpeg, int Width,
                                       int Height, int MaskNumber, bool HasMask)
{
    // The object number comes from UpdateXRef before anything is written, so its recorded offset
    // is the object's start. The returned value is the position in the XObject list, which
    // OutUsedXObjects turns into /Im names.
    const int n = UpdateXRef();
    const int index = AddXObject(n, Hash);
    QByteArray head = QByteArray::number(n) + " 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n"
                      "/ColorSpace /DeviceRGB\r\n/BitsPerComponent 8\r\n/Filter /DCTDecode\r\n/Width "
                      + QByteArray::number(Width) + "\r\n/Height " + QByteArray::number(Height) + "\r\n";
    if (HasMask)
        head += "/SMask " + QByteArray::number(MaskNumber) + " 0 R\r\n";
    head += "/Length " + QByteArray::number(Jpeg.size()) + "\r\n>>\r\nstream\r\n";
    OutStream->WriteBuffer(head);
    OutStream->WriteBuffer(Protection ? EncryptBytes(Jpeg, n) : Jpeg);
    OutStream->WriteBuffer("\r\nendstream\r\nendobj\r\n");
    return index;
}

void TPDFObjectsHelper::WriteSoftMaskXObject(const QByteArray &Jpeg, const TMaskArray &Mask, int Width, int Height,
                                             int &ImageIndex, int &MaskNumber, TlvxPDFXObjectHash &Hash)
{
    const TlvxPDFXObjectHash maskHash = PdfStreamMD5(Mask);
    // A mask already written is reused by its hash.
    const int found = FindXObject(maskHash);
    if (found < 0) {
        MaskNumber = UpdateXRef();
        AddXObject(MaskNumber, maskHash);
        OutStream->WriteBuffer(QByteArray::number(MaskNumber) + " 0 obj\r\n<< /Type /XObject\r\n/Subtype /Image\r\n"
                               "/Width " + QByteArray::number(Width) + "\r\n/Height " + QByteArray::number(Height)
                               + "\r\n/ColorSpace /DeviceGray/Matte[ 0 0 0] \r\n/BitsPerComponent 8\r\n"
                                 "/Interpolate false\r\n /Length "
                               + QByteArray::number(Mask.size()) + " >>\r\nstream\r\n");
        OutStream->WriteBuffer(Protection ? EncryptBytes(Mask, MaskNumber) : Mask);
        OutStream->WriteBuffer("\r\nendstream\r\nendobj\r\n");
    } else {
        MaskNumber = FXObjects[size_t(found)].ObjId;
    }
    // The image is keyed on mask and JPEG together, so the same picture under a different mask is
    // a separate object. ImageIndex is -1 when that pair is not yet written.
    Hash = PdfStreamMD5(Mask + Jpeg);
    ImageIndex = FindXObject(Hash);
}

int TPDFObjectsHelper::OutTransparentPNG(const TPngImage &Png, int Width, int Height)
{
    // Sizes are at least 1, so an empty placement still makes a valid image.
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
    QImage canvas(Width, Height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, Width, Height), Png.ToImage());
    }
    // One alpha byte per pixel, row by row, as the /DeviceGray mask stream.
    TMaskArray mask(qsizetype(Width) * Height, Qt::Uninitialized);
    for (int y = 0; y < Height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        for (int x = 0; x < Width; ++x)
            mask[qsizetype(y) * Width + x] = char(qAlpha(row[x]));
    }
    // Drawn over black: the colours are premultiplied, as the mask's /Matte says.
    const QByteArray jpeg = TJPEGImage::EncodeJpeg(canvas.convertToFormat(QImage::Format_RGB32), Quality, false);
    int index = -1, maskNumber = 0;
    TlvxPDFXObjectHash hash;
    WriteSoftMaskXObject(jpeg, mask, Width, Height, index, maskNumber, hash);
    // Written only when no identical image and mask pair exists.
    if (index == -1)
        index = OutXObjectImage(hash, jpeg, Width, Height, maskNumber, true);
    return index;
}

void TPDFObjectsHelper::OutUsedXObjects()
{
    if (FUsedXObjects.empty())
        return;
    // An image placed twice is named once: a dictionary takes each key once.
    QByteArray line = "/XObject << ";
    std::vector<int> named;
    for (const int index : FUsedXObjects) {
        if (std::find(named.begin(), named.end(), index) != named.end())
            continue;
        named.push_back(index);
        line += "/Im" + QByteArray::number(index) + ' ' + QByteArray::number(FXObjects[size_t(index)].ObjId) + " 0 R ";
    }
    OutStream->WriteBuffer(line + ">>\r\n");
}
