#pragma once
// The PDF writer's shared state (object numbers, fonts, protection) and the
// PDF font: a report font's face, the glyphs a document uses, the shaping
// that turns text into glyph ids, and the texts the text operators need.
#include "platform/core/Streams.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <span>
#include <vector>

class TStream;
class TPngImage;
class TrueTypeCollection;
class TrueTypeFont;

// A text remapped to glyph ids of one PDF font.
struct TRemapedString {
    std::vector<quint16> Data;     // glyph ids in drawing order
    int Width = 0;                 // thousandths of an em, attached glyphs left out
    int SpacesCount = 0;
    bool IsValidCharWidth = true;  // every advance below 65535
    std::vector<int> CharWidth;    // advances per glyph position
    bool IsHasLigatures = false;   // fewer glyphs than characters
    // Beside each of Data: the first UTF-16 unit of the characters it
    // draws, and its advance in thousandths of an em (0 for a glyph that
    // attaches to the one before). Both empty where glyph i draws character
    // i alone, left to right (most text): CharWidth then holds the advances,
    // and a line costs no more lists.
    std::vector<int> Clusters;
    std::vector<int> Advances;
};

// Glyph G of RS: the first UTF-16 unit of its characters, and its advance.
int GlyphCluster(const TRemapedString &RS, size_t G);
int GlyphAdvance(const TRemapedString &RS, size_t G);

class TlvxPDFFont;

// A stretch of a line drawn in one PDF font and one direction.
struct TPDFTextPiece {
    TlvxPDFFont *Font = nullptr;
    int Start = 0;                 // UTF-16 index of its text in the line
    QString Text;
    bool RTL = false;
    // Drawn in the font's simple encoding (Codes, one byte per character);
    // RS then holds only the width and the spaces.
    bool Simple = false;
    QByteArray Codes;
    TRemapedString RS;
};

// One shaped glyph in thousandths of an em, in visual order.
struct TPDFShapedGlyph {
    quint16 Glyph = 0;
    int Advance = 0;               // -1: attaches to the glyph before
    int Cluster = 0;               // first UTF-16 index of its characters
};

class TlvxPDFFont {
public:
    explicit TlvxPDFFont(const TFont &Font);
    ~TlvxPDFFont();
    TlvxPDFFont(const TlvxPDFFont &) = delete;
    TlvxPDFFont &operator=(const TlvxPDFFont &) = delete;

    // Text as glyph ids; fonts without ligatures fall back to one glyph per
    // character when the shaper formed ligatures.
    void SoftRemapString(const QString &Text, bool RTL, TRemapedString &RS, bool NoShaping, bool PDFA);
    void RemapString(const QString &Text, bool RTL, TRemapedString &RS, bool NoShaping);
    std::vector<TPDFShapedGlyph> ShapeText(const QString &Text, bool NoShaping, bool RTL) const;
    // The same into Out, whose room is reused.
    void ShapeText(const QString &Text, bool NoShaping, bool RTL, std::vector<TPDFShapedGlyph> &Out) const;
    // Thousandths of an em to add per space so that RS fills TextWidth points.
    long double SpaceAdjustment(const TRemapedString &RS, long double FontSize, long double TextWidth) const;

    // The PDF name, escaped. Embedded: the face's own PostScript name, after
    // a six-letter tag and "+" when it is a subset; otherwise the report
    // font's name with ",Bold", ",Italic" or ",BoldItalic".
    QByteArray GetFontName(bool Embedded = false) const;
    // The subset of the used glyphs replaces FontData; widths follow it.
    void PackTTFFont();
    // After packing: one bit per glyph id the subset holds (its own glyphs,
    // their components and glyph 0), high bit first; empty when the font was
    // not subset.
    QByteArray CIDSet() const;

    // A font that is not embedded is written as a simple TrueType font in
    // WinAnsi, so that any reader can put a face of its own in its place;
    // what that encoding cannot say goes through an embedded subset of the
    // face, the resource GlyphName, object GlyphReference.
    bool Simple = false;
    QByteArray GlyphName;
    int GlyphReference = 0;
    // The byte the character has in the simple encoding: its WinAnsi code,
    // else, for the rest of the standard Latin set, a code WinAnsi leaves
    // free, named in /Differences, taken on first use. False for any other
    // character and for one the face lacks.
    bool SimpleCode(char16_t Ch, quint8 &Code);
    // The codes used so far (0 for a free one) and their widths.
    char16_t CodeChar(quint8 Code) const { return FCodeChar[Code]; }
    int CodeWidth(quint8 Code) const { return FCodeWidth[Code]; }

    // The face has a glyph for the character.
    bool Covers(char32_t Ch)
    {
        // Asked for every character of every line: answered in place once known.
        if (Ch < FCoverage.size() && FCoverage[Ch] != 0)
            return FCoverage[Ch] == 1;
        return LookUpCoverage(Ch);
    }

    bool SimulatedBold() const;   // of the current use
    bool SimulatedItalic() const;

    const TFont &SourceFont() const { return FSourceFont; }
    const TFontFace &Face() const { return *FFace; }
    bool Substituted() const { return FSubstituted; }
    const QByteArray &FontData() const { return FFontData; }

    std::vector<quint16> UsedAlphabet;
    std::vector<int> Widths;
    // What each used glyph stands for: its cluster's whole text (empty for
    // a glyph that shares its cluster with a glyph met before).
    std::vector<QString> UsedAlphabetUnicode;
    QByteArray Name;               // "/F" + index
    int Reference = 0;             // number of the Type0 object
    bool Saved = false;
    bool PackFont = true;

    // Per use.
    QByteArray FFontName;
    long double FSize = 0;
    TColor FColor = clBlack;
    TFontStyles FUseStyle;
    bool FForceAnsi = false;
    bool FIsLigatureless = false;

private:
    void GetFontData();
    int ToThousandths(int Units) const;
    bool IsUsed(quint16 Glyph, size_t &Index) const;
    bool LookUpCoverage(char32_t Ch);
    // ShapeText remembered per text, with the text's remapping once it was
    // made: report pages repeat the same texts (a city, a caption, a
    // column's few values) on every row, and a second remapping of a text
    // adds nothing to the used glyphs. A text has one slot, chosen by its
    // hash; the next text on that slot takes its place and its buffers, so
    // the memory stays the same however many distinct texts a report has.
    // The reference stays valid until the next call.
    struct TShapeEntry {
        QString Text;
        bool Filled = false;
        std::vector<TPDFShapedGlyph> Glyphs;
        bool Remapped = false;
        TRemapedString RS;
    };
    TShapeEntry &CachedShape(const QString &Text, bool RTL);

    TFont FSourceFont;
    TFontFaceRef FFace;
    bool FSubstituted = false;
    bool FFaceSimulatedBold = false;
    bool FFaceSimulatedItalic = false;
    QByteArray FFontData;
    bool FFontDataFetched = false;
    bool FIsSubset = false;        // FontData holds a subset
    std::unique_ptr<TrueTypeCollection> FTrueTypeTables;
    TrueTypeFont *Fttf = nullptr;
    std::vector<int> FUsedIndex; // glyph id -> position in UsedAlphabet + 1
    std::vector<TShapeEntry> FShapes[2]; // left-to-right, right-to-left; slots made on first use
    TShapeEntry FLongShape;                // a text too long to keep, shaped anew each time
    mutable std::vector<TShapedGlyph> FShaped; // ShapeText's scratch
    // Per code point of the basic plane: 0 not asked yet, 1 the face has a
    // glyph for it, 2 it has none.
    std::vector<quint8> FCoverage;
    bool FLigaturelessFace = false; // of the source font, fixed with it
    // Scratch of RemapString, kept so that a line costs no allocation.
    std::vector<int> FClusterStarts;
    std::vector<char> FClusterTaken;
    std::vector<TPDFShapedGlyph> FUnshaped;
    std::array<char16_t, 256> FCodeChar{};
    std::array<int, 256> FCodeWidth{};
    std::vector<std::pair<char16_t, quint8>> FDifferences; // in the order taken
};

// An image object of the current page: its number and the MD5 of its bytes.
using TlvxPDFXObjectHash = std::array<quint8, 16>;
struct TlvxPDFXObject {
    int ObjId = 0;
    TlvxPDFXObjectHash Hash{};
};
// A soft mask: one byte per pixel, rows from top to bottom.
using TMaskArray = QByteArray;

TlvxPDFXObjectHash PdfStreamMD5(const QByteArray &Bytes);

// Writes go to Target through a buffer: a PDF page is dozens of short
// lines and a stream, and each write to a file is a system call. Reading the
// position answers without touching Target; every other seek, a read or a
// size writes the buffer out first. Nothing is written by the destructor:
// the writer flushes when it finishes, before Target is closed.
class TPDFBufferedStream : public TStream {
    QUIRAMOR_CLASS(TPDFBufferedStream, TStream)
public:
    explicit TPDFBufferedStream(TStream *Target);
    ~TPDFBufferedStream() override;

    qint64 Read(void *Buffer, qint64 Count) override;
    qint64 Write(const void *Buffer, qint64 Count) override;
    qint64 Seek(qint64 Offset, int Origin) override;
    qint64 Size() override;
    void SetSize(qint64 NewSize) override;
    void Flush();
    TStream *Target() const { return FTarget; }

private:
    TStream *FTarget;
    QByteArray FBuffer;
    qint64 FBase = 0; // Target's position, where the buffer's bytes go
};

// The writer's numbering, fonts, images and protection state for one export.
class TPDFObjectsHelper {
public:
    TPDFObjectsHelper();
    ~TPDFObjectsHelper();

    // Appends the stream's position as the next object's entry; returns its number.
    int UpdateXRef();
    // Puts the current position into object Number's entry.
    void SetXRef(int Number);
    // Each object's offset in the file, by number from 1.
    const std::vector<qint64> &XRef() const { return FXRef; }

    int GetObjFontNumber(const TFont &Font);
    TlvxPDFFont *GetGlobalFont(const TFont &Font);
    int FontCount() const { return int(FFonts.size()); }
    TlvxPDFFont *Font(int Index) const { return FFonts[size_t(Index)].get(); }
    // The font GetObjFontNumber numbered.
    TlvxPDFFont *GetPageFonts(int Index) const { return FPageFonts[size_t(Index)]; }

    // ----- images; an image is the resource "/Im" + its index.
    int FindXObject(const TlvxPDFXObjectHash &Hash) const;
    int AddXObject(int ObjId, const TlvxPDFXObjectHash &Hash);
    void AddUsedObject(int Index) { FUsedXObjects.push_back(Index); }
    void ClearUsedXObjects() { FUsedXObjects.clear(); }
    // Forgets every number and hash; the indices stay taken.
    void ClearXObject();
    const std::vector<TlvxPDFXObject> &XObjects() const { return FXObjects; }
    const std::vector<int> &UsedXObjects() const { return FUsedXObjects; }
    // Writes a JPEG as an image object (never deflated); returns its index.
    int OutXObjectImage(const TlvxPDFXObjectHash &Hash, const QByteArray &Jpeg, int Width, int Height,
                        int MaskNumber, bool HasMask);
    // Writes the mask object unless an equal one exists; ImageIndex is the
    // index of an image with these JPEG bytes and this mask, or -1.
    void WriteSoftMaskXObject(const QByteArray &Jpeg, const TMaskArray &Mask, int Width, int Height,
                              int &ImageIndex, int &MaskNumber, TlvxPDFXObjectHash &Hash);
    // A PNG with alpha drawn at Width x Height, with its alpha as soft mask.
    int OutTransparentPNG(const TPngImage &Png, int Width, int Height);
    // Writes the page's image resource line, when it placed images.
    void OutUsedXObjects();

    // The RC4 key of an object (the document key with its number).
    QByteArray ObjectKey(int ObjectNumber) const;
    QByteArray EncryptBytes(const QByteArray &Bytes, int ObjectNumber) const;

    void Clear();

    TStream *OutStream = nullptr;
    int Quality = 95;
    bool EmbeddedFonts = false;
    bool Protection = false;
    QByteArray EncKey;             // 16 bytes when protected

private:
    std::vector<qint64> FXRef; // offsets, not their text: the table grows with the pages
    std::vector<std::unique_ptr<TlvxPDFFont>> FFonts;
    std::vector<TlvxPDFFont *> FPageFonts;
    std::vector<TlvxPDFXObject> FXObjects;
    std::vector<int> FUsedXObjects;
};

// A text cut where the primary font's face lacks characters: those come from
// the face fontconfig offers for them, set up for the same use as Primary.
// When faces change inside the text the pieces follow its runs of one
// direction (right-to-left runs from their end); the pieces are not remapped.
std::vector<TPDFTextPiece> SplitByFace(TPDFObjectsHelper &Helper, const TFont &Font, TlvxPDFFont *Primary,
                                       const QString &Text, bool RTL);
// The same into Pieces, whose elements (and their buffers) are reused.
void SplitByFace(TPDFObjectsHelper &Helper, const TFont &Font, TlvxPDFFont *Primary, const QString &Text, bool RTL,
                 std::vector<TPDFTextPiece> &Pieces);

// Beside a font that is not embedded: each piece cut where its characters
// leave or enter the font's simple encoding, runs of one direction kept in
// their visual order (right-to-left runs and shaped text stay glyph pieces).
// Pieces of embedded fonts pass as they are. Scratch keeps its room.
void SplitBySimpleEncoding(std::vector<TPDFTextPiece> &Pieces, std::vector<TPDFTextPiece> &Scratch);

// The character's own code in WinAnsi.
bool WinAnsiCode(char16_t Ch, quint8 &Code);
// The standard name of a character of the standard Latin set that WinAnsi
// lacks (Lslash, minus ...); null for any other character.
const char *StandardGlyphName(char16_t Ch);

// Styles a face name gets only by simulation.
bool IsNeedsBold(const QString &FontName);
bool IsNeedsItalic(const QString &FontName);
bool IsLigatureless(const QString &FontName);

// Glyph strings as upper-case hex, four digits per glyph; the Append forms
// write into the caller's buffer.
void AppendGlyphsHex(QByteArray &Out, const std::vector<quint16> &Data);
// The room each UTF-16 unit of Text takes as RS draws it, as running sums
// (Text.size() + 1 of them) in thousandths of an em: a cluster's glyphs'
// own advances on its first unit and, on each space in drawing order, its
// share of a justified line's Adjustment (in a TJ array's sense: a positive
// one takes room away), the fractions carried on so that the spaces add up
// to the whole.
void OwnSpans(const QString &Text, const TRemapedString &RS, long double Adjustment, std::vector<double> &Spans);
// RS's glyphs as the inside of a TJ array ("<" to ">"), each put where
// PlaceRunGlyphs puts it over Spans (as OwnSpans gives them): the numbers
// between the glyphs move the pen from where their own advances leave it,
// rounded along the run so that no rounding piles up, and the last brings
// the pen to the end of the run's room.
// These forms return the sum of the numbers they wrote (thousandths of an
// em, a positive one moving the pen back).
long long AppendPlacedGlyphs(QByteArray &Out, const QString &Text, const TRemapedString &RS,
                             std::span<const double> Spans);
// The inside of a justified line's TJ array: OwnSpans, then AppendPlacedGlyphs.
long long AppendGlyphsHexJustified(QByteArray &Out, const QString &Text, const TRemapedString &RS,
                                   long double Adjustment);
// Simple codes as hex, two digits per code; Justify: the codes of a
// justified line, each space followed by its share of Adjustment.
long long AppendCodesHex(QByteArray &Out, const QByteArray &Codes, bool Justify, long double Adjustment);
QByteArray GlyphsToHex(const std::vector<quint16> &Data);
QByteArray GlyphsToHexJustified(const QString &Text, const TRemapedString &RS, long double Adjustment);
QByteArray GlyphsToHexKerned(const std::vector<quint16> &Data, const std::vector<int> &CharWidth, bool SkipFirst,
                             const std::vector<long double> &Desired, long double Scale);
QByteArray SimulatedBoldText(const TlvxPDFFont &Font);
QByteArray SimulatedItalicText(const TlvxPDFFont &Font);
// "r g b", each with up to three decimals; clNone is black.
QByteArray PdfColor3(TColor Color);
// Bytes of 128 and above as "#" and two hex digits.
QByteArray PdfNameEscape(const QByteArray &Name);
// Numbers as PDF operands: two decimals, and up to three.
QByteArray PdfF2(long double X);
QByteArray PdfF3(long double X);
