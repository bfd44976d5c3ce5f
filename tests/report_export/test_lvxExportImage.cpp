/*
 * Checks the picture writers, which draw report pages into bitmaps and save them as BMP, JPEG, GIF
 * or TIFF, one file per page or joined. PagesReport builds and prepares a report of pages with one
 * red box each, and exports it into its own temporary folder with the dialog off. SizeExport
 * overrides WriteImage to record sizes instead of writing, so joining, resolution, height clamping
 * and cropping are checked without files. Other tests read files back byte by byte, through
 * TiffDirs for TIFF directories, or with the external identify, convert and tiffinfo tools.
 * Failure tests hook the message box and cover each silent mode and a transport that refuses the
 * file.
 */
#include "common/Missing.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/Pictures.h"
#include "report/export/lvxExportImage.h"
#include "report/export/lvxExportImageDialog.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report_export/ExportFixture.h"
#include "report/model/lvxUtils.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

// Merges error output into standard output so warnings can be searched, waits up to 60 seconds,
// and returns whatever was produced.
QString RunTool(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

// Keeps the size of every finished picture instead of writing it.
class SizeExport : public TlvxCustomImageExport {
public:
    // Records the size of the bitmap holding the finished picture; the stream argument is ignored,
    // so nothing is written.
    void WriteImage(TStream *) override { Sizes.push_back(Bitmap()->Image().size()); }
    std::vector<QSize> Sizes;
};

// A report of Pages A4 pages (unless sized otherwise), each with one red
// box at (Left, Top) of Width × Height pixels; no margins.
struct PagesReport {
    explicit PagesReport(int Pages, double PaperWidth = 210, double PaperHeight = 297, int Left = 10, int Top = 30,
                         int Width = 10, int Height = 5)
    {
        for (int i = 0; i < Pages; ++i) {
            // Each page gets a title band on a bare page of the given paper size in millimetres.
            TlvxReportTitle *title = exportfixture::TitleOnBarePage(Report, PaperWidth, PaperHeight, 60, i + 1);
            auto *box = new TlvxMemoView(title);
            box->SetName(QStringLiteral("Caixa%1").arg(i + 1));
            // Bounds are in pixels from the page corner; the default box at 10,30 of 10 × 5
            // reaches x 20 and y 35.
            box->SetBounds(Left, Top, Width, Height);
            box->SetColor(clRed);
        }
        // simReThrow makes report errors reach the test as exceptions unless a test picks another
        // mode.
        Report.EngineOptions()->SetNewSilentMode(simReThrow);
    }
    bool Export(TlvxCustomExportFilter *Filter, const QString &Name = QString())
    {
        // The report is prepared only on the first export, so several filters can export the same
        // pages; a failed preparation returns false and is tried again next time.
        if (!m_prepared && !Report.PrepareReport())
            return false;
        m_prepared = true;
        Filter->SetShowDialog(false);
        if (!Name.isEmpty())
            Filter->SetFileName(Dir.filePath(Name));
        return Report.Export(Filter);
    }
    QTemporaryDir Dir;
    TlvxReport Report;

private:
    bool m_prepared = false;
};

QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    // An unreadable file gives an empty array, which the size checks then reject.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ImageExport, PictureSizesJoinedSeparateClampedAndCropped)
{
    struct Case {
        const char *What;
        int Pages;
        double PaperWidth;
        int Resolution;
        bool Separate, Crop;
        std::vector<QSize> Expected;
    };
    // Joined pages stack vertically: 3 × 1123 = 3369. At 192 dots per inch both sides double.
    // Three 297 mm pages at 960 dots per inch would be over 33000 pixels tall, so the joined
    // height stops at 30000. Cropping keeps only the drawn box.
    const Case cases[] = {
        // An A4 page is 794 × 1123 whole pixels.
        {"three A4 pages joined", 3, 210, 96, false, false, {QSize(794, 3369)}},
        {"separate pages", 2, 210, 96, true, false, {QSize(794, 1123), QSize(794, 1123)}},
        {"twice the resolution", 1, 210, 192, true, false, {QSize(1588, 2246)}},
        {"joined height clamped", 3, 10, 960, false, false, {QSize(380, 30000)}},
        // A box from x 10 to 20 and y 30 to 35: the right and bottom edges count.
        {"cropped to the box", 1, 210, 96, true, true, {QSize(11, 6)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        PagesReport r(c.Pages, c.PaperWidth);
        SizeExport filter;
        filter.SetResolution(c.Resolution);
        filter.SetSeparateFiles(c.Separate);
        filter.SetCropImages(c.Crop);
        filter.SetDefaultExt(QStringLiteral(".x"));
        ASSERT_TRUE(r.Export(&filter, QStringLiteral("report.x")));
        // Separate pages give one size per page, joined pages a single size.
        EXPECT_EQ(filter.Sizes, c.Expected);
    }
}

TEST(ImageExport, EveryFormatOpensInAnImageReader)
{
    struct Case {
        TlvxCustomImageExport *Filter;
        const char *Name, *Format;
    };
    TlvxBMPExport bmp;
    TlvxJPEGExport jpeg;
    TlvxGIFExport gif;
    TlvxTIFFExport tiff;
    const Case cases[] = {{&bmp, "report.bmp", "BMP"}, {&jpeg, "report.jpg", "JPEG"}, {&gif, "report.gif", "GIF"},
                          {&tiff, "report.tif", "TIFF"}};
    REQUIRE_TOOL("identify");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        PagesReport r(3);
        // Joined, so each format holds all three pages as one 794 × 3369 picture.
        c.Filter->SetSeparateFiles(false);
        ASSERT_TRUE(r.Export(c.Filter, QLatin1String(c.Name)));
        const QString path = r.Dir.filePath(QLatin1String(c.Name));
        // The format string prints the format in brackets, the width, the height and the quality,
        // ending each frame with |.
        const QString out = RunTool(QStringLiteral("identify"),
                                    {QStringLiteral("-format"), QStringLiteral("[%m] %w %h %Q|"), path});
        EXPECT_TRUE(out.contains(QLatin1Char('[') + QLatin1String(c.Format))) << out.toStdString();
        EXPECT_FALSE(out.contains(QLatin1String("warning"), Qt::CaseInsensitive)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("] 794 3369 "))) << out.toStdString();
        if (c.Filter == &jpeg) {
            // JPEG is saved at quality 90, the filter's default.
            EXPECT_TRUE(out.contains(QStringLiteral("[JPEG] 794 3369 90|"))) << out.toStdString();
        }
        // The red box is where it was drawn (JPEG within its loss).
        const QString pixel = RunTool(QStringLiteral("convert"),
                                      {path, QStringLiteral("-format"), QStringLiteral("%[pixel:p{15,32}]"),
                                       QStringLiteral("info:")});
        // JPEG colours shift, so only the lossless formats must show pure red.
        if (c.Filter != &jpeg) {
            EXPECT_TRUE(pixel.contains(QLatin1String("red")) || pixel.contains(QLatin1String("255,0,0")))
                << pixel.toStdString();
        }
    }
}

TEST(ImageExport, MonochromeBmpIsOneBit)
{
    REQUIRE_TOOL("identify");
    PagesReport r(1);
    TlvxBMPExport bmp;
    bmp.SetMonochrome(true);
    bmp.SetSeparateFiles(false);
    ASSERT_TRUE(r.Export(&bmp, QStringLiteral("report.bmp")));
    const QString path = r.Dir.filePath(QStringLiteral("report.bmp"));
    const QByteArray file = ReadFile(path);
    ASSERT_GT(file.size(), 62);
    // Bits per pixel sits 28 bytes into the file, inside the info header that follows the 14-byte
    // file header.
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 28), 1u) << "bits per pixel";
    // 794 pixels make rows of 100 bytes (4-byte aligned), 1123 of them.
    EXPECT_EQ(file.size(), 62 + 100 * 1123);
    const QString out = RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h %k"), path});
    // "BMP3": the bitmap with the 40-byte header; two colours.
    EXPECT_TRUE(out.startsWith(QStringLiteral("BMP")) && out.trimmed().endsWith(QStringLiteral(" 794 1123 2")))
        << out.toStdString();
    // Inside the box must turn black and the background must stay white after the reduction to one
    // bit.
    for (const auto &[x, y, colour] : {std::tuple{15, 32, "0,0,0"}, std::tuple{100, 100, "255,255,255"}}) {
        const QString pixel = RunTool(QStringLiteral("convert"),
                                      {path, QStringLiteral("-format"),
                                       QStringLiteral("%[fx:int(255*p{%1,%2}.r)],%[fx:int(255*p{%1,%2}.g)],%[fx:int(255*p{%1,%2}.b)]")
                                           .arg(x)
                                           .arg(y),
                                       QStringLiteral("info:")});
        EXPECT_EQ(pixel.trimmed(), QLatin1String(colour)) << x << "," << y;
    }
}

TEST(ImageExport, SeparateFilesAreNumberedPerPage)
{
    PagesReport r(2);
    TlvxTIFFExport tiff;
    // TIFF writes separate files unless told otherwise: each page's number goes before the
    // extension, and the given name itself is never created.
    ASSERT_TRUE(r.Export(&tiff, QStringLiteral("report.tif")));
    EXPECT_TRUE(QFile::exists(r.Dir.filePath(QStringLiteral("report.1.tif"))));
    EXPECT_TRUE(QFile::exists(r.Dir.filePath(QStringLiteral("report.2.tif"))));
    EXPECT_FALSE(QFile::exists(r.Dir.filePath(QStringLiteral("report.tif"))));
}

namespace {
// The directories of a little-endian TIFF file: for each, its entries by
// tag (type, count, value) and its next-directory offset.
struct TiffDir {
    std::map<int, std::array<quint32, 3>> Entries;
    quint32 Next = 0;
};

// Parses a little-endian TIFF. It checks the II mark and the number 42, then follows the first
// directory offset at byte 4. Each directory is a two-byte entry count, 12-byte entries of tag,
// type, count and value, then the next offset. A directory that would run past the end stops the
// walk, and at most 16 are read, so a chain that loops back still ends.
std::vector<TiffDir> TiffDirs(const QByteArray &B)
{
    std::vector<TiffDir> dirs;
    const char *d = B.constData();
    if (B.size() < 8 || !B.startsWith("II") || qFromLittleEndian<quint16>(d + 2) != 42)
        return dirs;
    quint32 at = qFromLittleEndian<quint32>(d + 4);
    while (at != 0 && at + 2 <= quint32(B.size()) && dirs.size() < 16) {
        TiffDir dir;
        const int n = qFromLittleEndian<quint16>(d + at);
        if (at + 2 + n * 12 + 4 > quint32(B.size()))
            break;
        for (int i = 0; i < n; ++i) {
            const char *e = d + at + 2 + i * 12;
            const quint16 type = qFromLittleEndian<quint16>(e + 2);
            const quint32 count = qFromLittleEndian<quint32>(e + 4);
            const quint32 value =
                type == 3 && count == 1 ? qFromLittleEndian<quint16>(e + 8) : qFromLittleEndian<quint32>(e + 8);
            dir.Entries[qFromLittleEndian<quint16>(e)] = {type, count, value};
        }
        dir.Next = qFromLittleEndian<quint32>(d + at + 2 + n * 12);
        at = dir.Next;
        dirs.push_back(dir);
    }
    return dirs;
}
} // namespace

TEST(ImageExport, MultiImageTiffChainsItsMonochromePages)
{
    // Two 50 × 40 mm pages; at 96 dots per inch that is 189 × 151 pixels.
    PagesReport r(2, 50, 40);
    TlvxTIFFExport tiff;
    tiff.SetSeparateFiles(false);
    tiff.SetMultiImage(true);
    tiff.SetMonochrome(true);
    ASSERT_TRUE(r.Export(&tiff, QStringLiteral("multi.tif")));
    const QString path = r.Dir.filePath(QStringLiteral("multi.tif"));
    const QByteArray bytes = ReadFile(path);
    const std::vector<TiffDir> dirs = TiffDirs(bytes);
    ASSERT_EQ(dirs.size(), 2u);
    // The first directory points to the second, and the chain ends with zero.
    EXPECT_NE(dirs[0].Next, 0u);
    EXPECT_EQ(dirs[1].Next, 0u);
    for (const TiffDir &dir : dirs) {
        const quint32 w = dir.Entries.at(256)[2], h = dir.Entries.at(257)[2];
        EXPECT_EQ(w, 189u);
        EXPECT_EQ(h, 151u);
        EXPECT_EQ(dir.Entries.at(258)[2], 1u);  // bits per sample
        EXPECT_EQ(dir.Entries.at(262)[2], 1u);  // black is zero
        // One-bit rows are packed and rounded up to whole bytes: (189 + 7) / 8 = 24, so the strip
        // holds 151 × 24 = 3624 bytes.
        EXPECT_EQ(dir.Entries.at(279)[2], h * ((w + 7) / 8));
        // One NUL ends the text, and the count includes it.
        EXPECT_EQ(dir.Entries.at(305)[1], 7u);
        // A text longer than four bytes is stored elsewhere, and the entry's value is its offset
        // in the file.
        EXPECT_EQ(bytes.mid(dir.Entries.at(305)[2], 7), QByteArray("Lavrix\0", 7));
        // Tag 284 must be absent here, while the RGB directories below set it to 1.
        EXPECT_FALSE(dir.Entries.count(284));
        EXPECT_EQ(dir.Entries.size(), 14u);
    }

    REQUIRE_TOOL("tiffinfo");
    const QString info = RunTool(QStringLiteral("tiffinfo"), {path});
    // tiffinfo walks the whole chain, so it must report both directories.
    EXPECT_EQ(info.count(QStringLiteral("TIFF Directory at offset")), 2) << info.toStdString();
    EXPECT_FALSE(info.contains(QLatin1String("warning"), Qt::CaseInsensitive)) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("Software: Lavrix")), 2) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("Bits/Sample: 1")), 2) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("min-is-black")), 2) << info.toStdString();
    // The box stays black on white.
    const QString pixel = RunTool(QStringLiteral("convert"), {path + QStringLiteral("[1]"), QStringLiteral("-format"),
                                                              QStringLiteral("%[pixel:p{15,32}] %[pixel:p{100,100}]"),
                                                              QStringLiteral("info:")});
    EXPECT_TRUE(pixel.contains(QLatin1String("gray(0) gray(255)")) || pixel.contains(QLatin1String("black white")))
        << pixel.toStdString();
}

TEST(ImageExport, RgbTiffDirectoryAndOddSizes)
{
    // 37 × 19 pixels: rows of an odd length still leave the directory on a
    // word boundary.
    TlvxTIFFExport tiff;
    TMemoryStream out;
    TBitmap bitmap;
    bitmap.SetSize(37, 19);
    tiff.SetResolution(300);
    // Two calls append two directories to the same stream.
    tiff.WriteTIFFImage(&out, &bitmap, true);
    tiff.WriteTIFFImage(&out, &bitmap, false);
    const QByteArray bytes = out.Bytes();
    const std::vector<TiffDir> dirs = TiffDirs(bytes);
    ASSERT_EQ(dirs.size(), 2u);
    for (const TiffDir &dir : dirs) {
        EXPECT_EQ(dir.Entries.size(), 15u);
        EXPECT_EQ(dir.Entries.at(262)[2], 2u);
        EXPECT_EQ(dir.Entries.at(277)[2], 3u);
        // Uncompressed 8-bit RGB: 37 × 19 × 3 = 2109 bytes, an odd count.
        EXPECT_EQ(dir.Entries.at(279)[2], 37u * 19 * 3);
        EXPECT_EQ(dir.Entries.at(284)[2], 1u);
        const quint32 bps = dir.Entries.at(258)[2];
        EXPECT_EQ(dir.Entries.at(258)[1], 3u);
        // Three bits-per-sample values do not fit in four bytes, so the entry holds the offset of
        // three 16-bit eights.
        EXPECT_EQ(bytes.mid(bps, 6), QByteArray("\x08\x00\x08\x00\x08\x00", 6));
        const quint32 xres = dir.Entries.at(282)[2];
        // The resolution is a ratio: 3000 / 10 = 300, the value set above.
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + xres), 3000u);
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + xres + 4), 10u);
        EXPECT_EQ(xres % 2, 0u);
    }
    // The writer leaves the stream at its end after the second image.
    EXPECT_EQ(out.Position(), out.Size());
}

// A folder that takes no file stops the export at its first page, and the
// failure is reported once by the silent mode, whatever the pages or format.
TEST(ImageExport, WriteFailuresStopTheExportAndAreReportedOnce)
{
    QStringList boxes;
    // Each message box is recorded instead of shown and answered with IDOK.
    SetMessageBoxHook([&](const QString &Text, const QString &, unsigned) {
        boxes << Text;
        return IDOK;
    });
    // Six runs: three silent modes, each with separate and joined files.
    for (TlvxSilentMode mode : {simMessageBoxes, simSilent, simReThrow}) {
        for (bool separate : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << (separate ? " separate" : " joined"));
            PagesReport r(3);
            r.Report.EngineOptions()->SetNewSilentMode(mode);
            TlvxJPEGExport jpeg;
            jpeg.SetSeparateFiles(separate);
            boxes.clear();
            bool exported = true;
            int thrown = 0;
            try {
                // The folder does not exist inside the temporary folder, so the first page cannot
                // be saved.
                exported = r.Export(&jpeg, QStringLiteral("no/such/folder/report.jpg"));
            } catch (const Exception &e) {
                ++thrown;
                // The reason carries the target's name.
                EXPECT_TRUE(e.Message().contains(QStringLiteral("report"))) << e.Message().toStdString();
            }
            // The working bitmap is released even after a failure.
            EXPECT_EQ(jpeg.Bitmap(), nullptr);
            QStringList *errors = r.Report.ReportErrors();
            ASSERT_NE(errors, nullptr);
            // Silent is not lost: the caller still finds why nothing was written.
            EXPECT_EQ(errors->size(), 1);
            switch (mode) {
            case simMessageBoxes:
                EXPECT_FALSE(exported);
                // Only one box despite three pages, because the export stopped at the first.
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_TRUE(boxes[0].contains(QStringLiteral("report"))) << boxes[0].toStdString();
                break;
            case simSilent:
                EXPECT_FALSE(exported);
                EXPECT_TRUE(boxes.isEmpty());
                break;
            case simReThrow:
                // Only simReThrow lets the exception out of Export.
                EXPECT_EQ(thrown, 1);
                EXPECT_TRUE(boxes.isEmpty());
                break;
            }
        }
    }
    SetMessageBoxHook({});
}

namespace {
// A destination that takes the joined file's bytes and then cannot keep
// them (a full disk, a server that refuses the upload).
class RefusingTransport : public TlvxIOTransportFile {
public:
    // Every save through this transport throws the write error that the test then expects among
    // the report's errors.
    bool DoFilterSave(TStream *) override { throw EWriteError(QStringLiteral("Disco cheio ao gravar multi.tif")); }
};

class WatchedTiff : public TlvxTIFFExport {
public:
    // Counts requests to open the result instead of opening it.
    void OpenResult() override { ++Opened; }
    int Opened = 0;
};
} // namespace

// A multi-image TIFF that cannot be saved at its end was not written: the
// export fails like any other, reported once and not opened.
TEST(ImageExport, MultiImageTiffNotSavedIsAFailedExport)
{
    QStringList boxes;
    SetMessageBoxHook([&](const QString &Text, const QString &, unsigned) {
        boxes << Text;
        return IDOK;
    });
    for (TlvxSilentMode mode : {simMessageBoxes, simSilent}) {
        SCOPED_TRACE(int(mode));
        PagesReport r(2, 50, 40);
        r.Report.EngineOptions()->SetNewSilentMode(mode);
        RefusingTransport transport;
        WatchedTiff tiff;
        tiff.SetSeparateFiles(false);
        tiff.SetMultiImage(true);
        // Opening is requested, so Opened staying 0 shows the failed export skipped it.
        tiff.SetOpenAfterExport(true);
        tiff.SetIOTransport(&transport);
        boxes.clear();
        // The pages are drawn, but the refused save at the end makes Export return false.
        EXPECT_FALSE(r.Export(&tiff, QStringLiteral("multi.tif")));
        EXPECT_EQ(tiff.Opened, 0);
        ASSERT_EQ(r.Report.ReportErrors()->size(), 1);
        EXPECT_TRUE(r.Report.ReportErrors()->at(0).contains(QStringLiteral("Disco cheio")));
        EXPECT_EQ(boxes.size(), mode == simMessageBoxes ? 1 : 0) << boxes.join(u'\n').toStdString();
    }
    SetMessageBoxHook({});
}

TEST(ImageExport, StartNeedsAFileOrAStream)
{
    TlvxGIFExport gif;
    // With no file name and no stream, Start refuses.
    EXPECT_FALSE(gif.Start());
    TMemoryStream out;
    gif.SetStream(&out);
    EXPECT_TRUE(gif.Start());
    TlvxTIFFExport tiff;
    tiff.SetMultiImage(true);
    EXPECT_FALSE(tiff.Start());
    EXPECT_FALSE(tiff.MultiImage()) << "separate files switch multi-image off";
}

TEST(ImageExportDialog, OptionsPerFormatAndRefusedNumbers)
{
    TlvxJPEGExport jpeg;
    TlvxGIFExport gif;
    // Both formats load the same default quality and resolution into the form; quality is editable
    // only for JPEG, and monochrome is not offered for GIF.
    for (TlvxCustomImageExport *f : {static_cast<TlvxCustomImageExport *>(&jpeg), static_cast<TlvxCustomImageExport *>(&gif)}) {
        TlvxIMGExportDialog dialog;
        dialog.ReadFilterOptions(f);
        EXPECT_EQ(dialog.Quality->text(), QStringLiteral("90"));
        EXPECT_EQ(dialog.Resolution->text(), QStringLiteral("96"));
        EXPECT_EQ(dialog.Quality->isEnabled(), f == &jpeg);
        EXPECT_EQ(dialog.Mono->isEnabled(), f != &gif);
        EXPECT_TRUE(dialog.SeparateCB->isChecked());
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Configurações de Exportação"));
        EXPECT_EQ(dialog.GroupQuality->title(), QString::fromUtf8("Configurações da Imagem"));
        EXPECT_EQ(dialog.Mono->text(), QString::fromUtf8("Monocromático"));
    }
    TlvxIMGExportDialog dialog;
    dialog.ReadFilterOptions(&jpeg);
    dialog.Quality->setText(QStringLiteral("75"));
    dialog.Resolution->setText(QStringLiteral("150"));
    dialog.CropPage->setChecked(true);
    dialog.Mono->setChecked(true);
    dialog.SeparateCB->setChecked(false);
    // Each control's value lands on its matching option.
    dialog.WriteFilterOptions(&jpeg);
    EXPECT_EQ(jpeg.JPEGQuality(), 75);
    EXPECT_EQ(jpeg.Resolution(), 150);
    EXPECT_TRUE(jpeg.CropImages());
    EXPECT_TRUE(jpeg.Monochrome());
    EXPECT_FALSE(jpeg.SeparateFiles());

    dialog.Resolution->setText(QStringLiteral("abc"));
    dialog.Mono->setChecked(false);
    // A resolution that is not a number makes WriteFilterOptions throw.
    EXPECT_THROW(dialog.WriteFilterOptions(&jpeg), Exception);
    EXPECT_TRUE(jpeg.Monochrome()) << "a refused form changes no option";

    // In slave mode the form neither checks nor shows separate files.
    jpeg.SetSlaveExport(true);
    TlvxIMGExportDialog slave;
    slave.ReadFilterOptions(&jpeg);
    EXPECT_FALSE(slave.SeparateCB->isChecked());
    EXPECT_TRUE(slave.SeparateCB->isHidden());
}
