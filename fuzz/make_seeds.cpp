// Writes the generated seeds of the fuzz targets into <dir>/<target>/: our
// own metafile recorder's output, pictures in each format our picture
// classes save, a small hand-built Windows metafile, a small hand-built
// TrueType font (one face, and the same face in a collection) and a prepared
// report as our prepared pages write it.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/core/Streams.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

// Corpus root taken from main's argument; every file Write makes lands in a subdirectory of it
// named after the target.
QString g_dir;

// Creates the target's directory on each call, which mkpath accepts when it already exists, then
// writes the whole seed; a failed open or a short write ends the program with status 1, so no seed
// goes missing without notice.
void Write(const QString &target, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(g_dir + QLatin1Char('/') + target);
    QFile f(g_dir + QLatin1Char('/') + target + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        exit(1);
    }
}

// Big-endian (fonts) and little-endian (metafiles) byte writers.
struct Be {
    // Bytes written so far; each writer appends and returns the writer itself, so fields chain in
    // file order.
    QByteArray b;
    Be &u8(quint8 v) { b.append(char(v)); return *this; }
    Be &u16(quint16 v) { char c[2]; qToBigEndian(v, c); b.append(c, 2); return *this; }
    // Signed values go out as their two's-complement bits, so -500 is written as 0xFE0C.
    Be &i16(qint16 v) { return u16(quint16(v)); }
    Be &u32(quint32 v) { char c[4]; qToBigEndian(v, c); b.append(c, 4); return *this; }
    Be &zeros(int n) { b.append(QByteArray(n, '\0')); return *this; }
};
struct Le {
    QByteArray b;
    Le &u16(quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); return *this; }
    Le &i16(qint16 v) { return u16(quint16(v)); }
    Le &u32(quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); return *this; }
};

// Records a fixed drawing into a metafile; with text set, font and string records are added after
// the same shapes. The canvas lives only in the inner block, so it is gone before m.Data() reads
// what was recorded.
QByteArray Scene(bool text)
{
    TMetafile m;
    {
        TMetafileCanvas c(&m);
        c.Brush()->SetColor(RGB(230, 240, 255));
        c.FillRect(TRect(0, 0, 60, 40));
        c.Pen()->SetColor(clNavy);
        c.Pen()->SetWidth(2);
        c.Rectangle(2, 2, 30, 20);
        c.Ellipse(30, 2, 58, 20);
        c.Polygon({{5, 38}, {15, 25}, {25, 38}});
        c.PolyBezier({{0, 0}, {10, 30}, {20, -10}, {40, 20}});
        c.Arc(30, 20, 58, 38, 58, 20, 30, 38);
        c.Pie(0, 20, 20, 38, 20, 29, 10, 20);
        c.RoundRect(32, 22, 56, 36, 6, 6);
        // The clip rectangle is saved and restored around the image, so the text drawn after it is
        // not cut to (10,10)-(50,30).
        const int saved = c.SaveDC();
        c.SetClipRect(TRect(10, 10, 50, 30));
        QImage pixels(3, 3, QImage::Format_ARGB32);
        pixels.fill(QColor(255, 0, 255, 128));
        c.StretchImage(TRect(40, 25, 55, 38), pixels);
        c.RestoreDC(saved);
        if (text) {
            c.Font()->SetName(QStringLiteral("Arial"));
            c.Font()->SetHeight(-10);
            c.TextOut(4, 4, QStringLiteral("Nota ç 7"));
            c.Font()->SetOrientation(900);
            const TRect box(40, 0, 60, 40);
            c.ExtTextOut(45, 38, ETO_CLIPPED, &box, QStringLiteral("Vence"));
        }
    }
    return m.Data();
}

// A placeable Windows metafile: a pen, a brush, a rectangle, a clip
// region, a polygon and a text line.
QByteArray Wmf()
{
    Le body;
    // Each record is its size in 16-bit words, the function word and one word per parameter; the
    // size field itself counts as two words, so SetWindowExt with two parameters has size 5, ten
    // bytes.
    auto rec = [&](quint16 function, std::initializer_list<qint16> params) {
        body.u32(quint32(3 + params.size())).u16(function);
        for (qint16 p : params)
            body.i16(p);
    };
    rec(0x0103, {8});                    // SetMapMode(MM_ANISOTROPIC)
    rec(0x020C, {100, 100});             // SetWindowExt
    rec(0x02FA, {0, 1, 0, 0x00FF, 0});   // CreatePenIndirect: solid, width 1, red
    rec(0x012D, {0});                    // SelectObject
    rec(0x02FC, {0, 0x7F00, 0x0000, 0}); // CreateBrushIndirect: solid, green
    rec(0x012D, {1});                    // SelectObject
    rec(0x041B, {80, 80, 10, 10});       // Rectangle
    rec(0x0415, {60, 60, 20, 20});       // IntersectClipRect
    rec(0x0324, {3, 10, 90, 50, 10, 90, 90}); // Polygon
    rec(0x0521, {4, 0x6F4E, 0x6174, 20, 20}); // TextOut "Nota"
    rec(0x0000, {});                     // end
    // The 20 bytes before the checksum: a key, a handle, the box 0,0 to 100,100, a units value and
    // a reserved word.
    Le header;
    header.u32(0x9AC6CDD7u).u16(0).i16(0).i16(0).i16(100).i16(100).u16(1440).u32(0);
    // The checksum is the XOR of the header's first ten 16-bit words, read back little-endian.
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= qFromLittleEndian<quint16>(header.b.constData() + 2 * i);
    header.u16(sum);
    Le meta;
    // The size covers the nine-word header and the records but not the placeable header: the
    // eleven records come to 67 words, so words is 76. The object count 2 matches the pen and the
    // brush created.
    const quint32 words = quint32(9 + body.b.size() / 2);
    meta.u16(1).u16(9).u16(0x0300).u32(words).u16(2).u32(8).u16(0);
    return header.b + meta.b + body.b;
}

// Sums the table as big-endian 32-bit words after padding a copy with zeros to a multiple of four,
// wrapping modulo 2^32; a six-byte table counts as two words.
quint32 Checksum(const QByteArray &t)
{
    QByteArray p = t;
    while (p.size() % 4)
        p.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < p.size(); i += 4)
        sum += qFromBigEndian<quint32>(p.constData() + i);
    return sum;
}

// A TrueType face with three glyphs: none, a square ("A") and a composite
// of the square ("b"). Offsets start at base, as in a collection.
QByteArray Font(quint32 base)
{
    Be glyf;
    // A simple glyph of one contour with four on-curve points, bounds 100,0 to 600,700 and no
    // instructions; coordinates are deltas, so x 100,500,0,-500 gives 100,600,600,100 and y gives
    // 0,0,700,700.
    glyf.i16(1).i16(100).i16(0).i16(600).i16(700).u16(3).u16(0);
    glyf.u8(1).u8(1).u8(1).u8(1);
    glyf.i16(100).i16(500).i16(0).i16(-500);
    glyf.i16(0).i16(0).i16(700).i16(0);
    // Glyphs start on four-byte boundaries, as in the fonts the PDF embeds.
    auto align = [&] { while (glyf.b.size() % 4) glyf.u8(0); };
    align();
    // The first glyph takes 34 bytes and is padded to 36, so the second starts at 36; it ends at
    // 54, padded to 56.
    const quint16 second = quint16(glyf.b.size());
    // A composite (contour count -1) of glyph 1 with flags 3: word-sized arguments taken as an x,y
    // offset of 10,0, which is why head's xMax is 610.
    glyf.i16(-1).i16(100).i16(0).i16(600).i16(700).u16(0x0003).u16(1).i16(10).i16(0);
    align();
    const quint16 end = quint16(glyf.b.size());
    Be loca;
    // Short offsets store half the byte offset, which is why each glyph starts on an even
    // boundary: byte offsets 0, 0, 36 and 56 are stored as 0, 0, 18 and 28, glyph 0 being empty.
    loca.u16(0).u16(0).u16(second / 2).u16(end / 2);
    Be head;
    // The checksum adjustment is left at zero here and set once the whole font is laid out; the
    // second-to-last field, 0, selects the short loca offsets above.
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(1000).zeros(16)
        .i16(0).i16(0).i16(610).i16(700).u16(0).u16(8).i16(2).i16(0).i16(0);
    Be hhea;
    hhea.u32(0x00010000).i16(800).i16(-200).i16(0).u16(700).i16(0).i16(0).i16(600).i16(1).i16(0).i16(0)
        .zeros(8).i16(0).u16(3);
    Be hmtx;
    hmtx.u16(500).i16(0).u16(700).i16(100).u16(700).i16(100);
    Be maxp;
    // Glyph count 3 agrees with loca, hmtx and hhea's metric count; the maxima are 4 points and 1
    // contour for simple and composite glyphs alike, with one component at depth 1.
    maxp.u32(0x00010000).u16(3).u16(4).u16(1).u16(4).u16(1).u16(2).zeros(12).u16(1).u16(1);
    Be cmap;
    // One Windows Unicode subtable, at offset 12, right after the four-byte header and its
    // eight-byte record.
    cmap.u16(0).u16(1).u16(3).u16(1).u32(12);
    // Format 4 with three segments (segCountX2 6) and length 40: 'A' maps by delta 1-0x41 to glyph
    // 1, 'b' by 2-0x62 to glyph 2, and the closing 0xFFFF segment's delta 1 wraps to glyph 0.
    cmap.u16(4).u16(40).u16(0).u16(6).u16(4).u16(1).u16(2)
        .u16(0x41).u16(0x62).u16(0xFFFF).u16(0)
        .u16(0x41).u16(0x62).u16(0xFFFF)
        .i16(qint16(1 - 0x41)).i16(qint16(2 - 0x62)).i16(1)
        .u16(0).u16(0).u16(0);
    Be name;
    const QString family = QStringLiteral("Fuzz");
    // Two records; the strings start after the six-byte header and two twelve-byte records, at 30.
    name.u16(0).u16(2).u16(6 + 2 * 12);
    // Family and full name (ids 1 and 4) share one string at offset 0: "Fuzz" in UTF-16 is 8
    // bytes, the family the truetype target asks LoadFont for.
    name.u16(3).u16(1).u16(0x409).u16(1).u16(quint16(family.size() * 2)).u16(0);
    name.u16(3).u16(1).u16(0x409).u16(4).u16(quint16(family.size() * 2)).u16(0);
    for (QChar ch : family)
        name.u16(ch.unicode());
    Be post;
    post.u32(0x00030000).u32(0).i16(-100).i16(50).u32(0).zeros(16);
    Be os2;
    // Ten bytes of fields then 76 zeros, 86 bytes in all, the length of a version-1 table.
    os2.u16(1).i16(600).u16(400).u16(5).u16(0).zeros(78 - 10 + 8);
    // Tables are in tag byte order; "OS/2" comes first because uppercase letters sort before
    // lowercase.
    const std::vector<std::pair<const char *, QByteArray>> tables = {
        {"OS/2", os2.b}, {"cmap", cmap.b}, {"glyf", glyf.b}, {"head", head.b}, {"hhea", hhea.b},
        {"hmtx", hmtx.b}, {"loca", loca.b}, {"maxp", maxp.b}, {"name", name.b}, {"post", post.b}};
    Be dir;
    const quint16 n = quint16(tables.size());
    // For ten tables the largest power of two is 8, so searchRange is 8*16=128, entrySelector 3
    // and rangeShift 160-128=32.
    dir.u32(0x00010000).u16(n).u16(128).u16(3).u16(n * 16 - 128);
    // Offsets count from the start of the file: with base 0 the first table is at 12+160=172, in
    // the collection at 188.
    quint32 at = base + 12 + 16 * n;
    QByteArray data;
    qsizetype headAt = -1;
    for (const auto &[tag, bytes] : tables) {
        dir.b.append(tag, 4);
        // Each record gets the unpadded length and its checksum; the data are padded to four bytes
        // so the next offset stays aligned.
        dir.u32(Checksum(bytes)).u32(at).u32(quint32(bytes.size()));
        if (QByteArray(tag) == "head")
            headAt = data.size();
        data.append(bytes);
        while (data.size() % 4)
            data.append('\0');
        at = base + 12 + 16 * n + quint32(data.size());
    }
    QByteArray font = dir.b + data;
    // With the adjustment still zero, the constant minus the whole-font sum is written at head
    // offset 8, so the font then sums to the constant.
    const quint32 adjust = 0xB1B0AFBAu - Checksum(font);
    qToBigEndian(adjust, font.data() + 12 + 16 * n + headAt + 8);
    return font;
}

// Encodes the same 5 by 4 gradient in the picture's own format; channels stay within 0..255 (x*50
// up to 200, y*60 up to 180). Any graphic that is not a TBitmap must be a TRasterFileGraphic, as
// the static_cast assumes.
QByteArray Raster(TGraphic &g)
{
    QImage image(5, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelColor(x, y, QColor(x * 50, y * 60, 128, 200));
    if (auto *b = dynamic_cast<TBitmap *>(&g))
        b->SetImage(image);
    else
        static_cast<TRasterFileGraphic &>(g).SetImage(image);
    return g.SaveToData();
}

} // namespace

// Two pages of one source page: a band with a memo, a picture and a
// hyperlinked shape, an anchor, an outline entry and a picture in the cache.
QByteArray PreparedReport()
{
    // Started before the report exists and shut down in PreparedReportSeed only after the bytes
    // are taken.
    lvxRuntimeStartup();
    TlvxReport report;
    report.ReportOptions()->SetName(QStringLiteral("Carnê \"1\""));
    auto *page = new TlvxReportPage(&report);
    page->SetName(QStringLiteral("Page1"));
    auto *band = new TlvxMasterData(page);
    band->SetName(QStringLiteral("MasterData1"));
    band->SetBounds(0, 0, 700, 40);
    auto *memo = new TlvxMemoView(band);
    memo->SetName(QStringLiteral("Memo1"));
    memo->SetBounds(10, 5, 200, 20);
    auto *picture = new TlvxPictureView(band);
    picture->SetName(QStringLiteral("Picture1"));
    picture->SetBounds(300, 2, 30, 30);
    TBitmap bmp;
    bmp.SetSize(4, 3);
    picture->Picture()->SetGraphic(&bmp);
    auto *shape = new TlvxShapeView(band);
    shape->SetName(QStringLiteral("Shape1"));
    shape->SetBounds(400, 5, 50, 20);
    // The anchor name matches the one added with AddAnchor after the pages, so the link has a
    // target.
    shape->Hyperlink()->Kind = hkAnchor;
    shape->Hyperlink()->Value = QStringLiteral("fim");

    auto *pages = static_cast<TlvxPreviewPages *>(report.PreviewPages());
    // Final pass, clear, initialize, source page and a begun pass, in this order, before any page
    // is added.
    report.Engine()->SetFinalPass(true);
    pages->Clear();
    pages->Initialize();
    pages->AddSourcePage(page);
    pages->BeginPass();
    // Two pages, each with the picture added and the band placed at tops 0 and 40; the memo reads
    // Parcela 1 and 2 on the first page, 3 and 4 on the second (p*2+row+1).
    for (int p = 0; p < 2; ++p) {
        pages->AddPage(page);
        pages->AddPicture(picture);
        for (int row = 0; row < 2; ++row) {
            memo->SetText(QStringLiteral("Parcela %1").arg(p * 2 + row + 1));
            band->SetTop(row * 40);
            pages->AddObject(band);
        }
        band->SetTop(0);
    }
    pages->AddAnchor(QStringLiteral("fim"));
    pages->Outline()->AddItem(QStringLiteral("Parcelas"), 3);
    // Finish comes before SaveToStream writes the pages.
    pages->Finish();
    TMemoryStream out;
    pages->SaveToStream(&out);
    return out.Bytes();
}

QByteArray PreparedReportSeed()
{
    const QByteArray bytes = PreparedReport();
    // The unit's hidden form goes while the application still exists.
    lvxRuntimeShutdown();
    return bytes;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    // Set before the QApplication is made, so the seeds can be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_dir = QString::fromLocal8Bit(argv[1]);
    // Each metafile is built once and the same bytes go to every target that uses it.
    const QByteArray plain = Scene(false), text = Scene(true), wmf = Wmf();
    Write(QStringLiteral("metafile"), QStringLiteral("shapes.emf"), plain);
    Write(QStringLiteral("metafile"), QStringLiteral("text.emf"), text);
    Write(QStringLiteral("metafile"), QStringLiteral("shapes.wmf"), wmf);
    // These targets take the first byte as an option byte and the metafile after it; each seed
    // name keeps one fixed value.
    Write(QStringLiteral("emfwalk"), QStringLiteral("shapes"), QByteArray(1, '\0') + plain);
    Write(QStringLiteral("emfwalk"), QStringLiteral("text-described"), QByteArray(1, '\1') + text);
    Write(QStringLiteral("emfwalk"), QStringLiteral("text-untransformed"), QByteArray(1, '\2') + text);
    Write(QStringLiteral("emftopdf"), QStringLiteral("shapes"), QByteArray(1, '\0') + plain);
    Write(QStringLiteral("emftopdf"), QStringLiteral("shapes-transparent"), QByteArray(1, '\1') + plain);
    Write(QStringLiteral("emftopdf"), QStringLiteral("text-pdfa"), QByteArray(1, '\6') + text);
    Write(QStringLiteral("emftopdf"), QStringLiteral("text-protected"), QByteArray(1, '\x30') + text);
    TBitmap bmp;
    TJPEGImage jpeg;
    TPngImage png;
    TIcon icon;
    Write(QStringLiteral("pictures"), QStringLiteral("pixels.bmp"), Raster(bmp));
    Write(QStringLiteral("pictures"), QStringLiteral("pixels.jpg"), Raster(jpeg));
    Write(QStringLiteral("pictures"), QStringLiteral("pixels.png"), Raster(png));
    Write(QStringLiteral("pictures"), QStringLiteral("pixels.ico"), Raster(icon));
    Write(QStringLiteral("pictures"), QStringLiteral("shapes.emf"), plain);
    Write(QStringLiteral("pictures"), QStringLiteral("shapes.wmf"), wmf);
    const QByteArray font = Font(0);
    // The truetype target reads the low bit of the first byte: 1 packs by glyph ids, 0 by
    // characters.
    Write(QStringLiteral("truetype"), QStringLiteral("face-glyphs"), QByteArray(1, '\1') + font);
    Write(QStringLiteral("truetype"), QStringLiteral("face-chars"), QByteArray(1, '\0') + font);
    // A 16-byte collection header (tag, version, one face, its offset 16) precedes the face, so
    // Font(16) counts table offsets from the start of the collection.
    Be ttc;
    ttc.b.append("ttcf", 4);
    ttc.u32(0x00010000).u32(1).u32(16);
    Write(QStringLiteral("truetype"), QStringLiteral("collection"), QByteArray(1, '\1') + ttc.b + Font(16));
    const QByteArray prepared = PreparedReportSeed();
    Write(QStringLiteral("lp3"), QStringLiteral("two-pages.lp3"), prepared);
    // The lp3_pdf target loads these same prepared pages before exporting them to PDF.
    Write(QStringLiteral("lp3_pdf"), QStringLiteral("two-pages.lp3"), prepared);
    return 0;
}
