#pragma once
// The picture exports: prepared pages drawn into bitmaps at a chosen
// resolution and written as BMP, JPEG, GIF or TIFF files, one per page or
// all pages joined one below the other.
#include "report/model/lvxPage.h"
#include "report/model/lvxExportFilter.h"
#include <QString>
#include <memory>

class TBitmap;
class TStream;
class TlvxBaseExportDialog;
class TlvxCustomIOTransport;

class TlvxCustomImageExport : public TlvxBaseDialogExportFilter {
    QUIRAMOR_CLASS(TlvxCustomImageExport, TlvxBaseDialogExportFilter)
public:
    explicit TlvxCustomImageExport(TComponent *AOwner = nullptr);
    ~TlvxCustomImageExport() override;

    bool Start() override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    void ExportObject(TlvxComponent *Obj) override;
    void FinishPage(TlvxReportPage *Page, int Index) override;
    void Finish() override;
    bool IsProcessInternal() override { return false; }
    TlvxBaseExportDialog *CreateExportDialog() override;

    // Writes the finished bitmap in the format (nothing in the base).
    virtual void WriteImage(TStream *Stream) { (void)Stream; }
    // Crops when asked, stores the picture and frees the bitmap.
    virtual void FinishImage();

    int JPEGQuality() const { return FJPEGQuality; }
    void SetJPEGQuality(int Value) { FJPEGQuality = Value; }
    int Resolution() const { return FResolution; }
    void SetResolution(int Value) { FResolution = Value; }
    bool SeparateFiles() const { return FSeparateFiles; }
    void SetSeparateFiles(bool Value) { FSeparateFiles = Value; }
    bool CropImages() const { return FCropImages; }
    void SetCropImages(bool Value) { FCropImages = Value; }
    bool Monochrome() const { return FMonochrome; }
    void SetMonochrome(bool Value) { FMonochrome = Value; }

    // The bitmap being drawn (nullptr between pictures).
    TBitmap *Bitmap() const { return FBitmap.get(); }
    long double Scale() const { return FDiv; }
    double PaperWidth() const { return FPaperWidth; }
    double PaperHeight() const { return FPaperHeight; }

protected:
    // A white bitmap of that size at the export's scale; the covered area
    // starts empty.
    void NewBitmap(int Width, int Height);
    // The bitmap in black and white only, when Monochrome asks for it.
    void ApplyMonochrome();
    // The picture into the caller's stream or the transport's file for
    // FileName with FFileSuffix + DefaultExt; a failure goes on to the
    // caller.
    void StorePicture();
    void ReportError(const QString &Message);

    std::unique_ptr<TBitmap> FBitmap;
    int FCurrentPage = 0;
    int FMinX = 0, FMinY = 0, FMaxX = 0, FMaxY = 0;
    int FCurrentRes = 96;
    long double FDiv = 1;
    int FYOffset = 0;
    QString FFileSuffix;
    bool FFirstPage = false;
    double FPaperWidth = 0, FPaperHeight = 0;

private:
    static void Publish(TPublisher<TlvxCustomImageExport> &P);
    int FJPEGQuality = 90;
    int FResolution = 96;
    bool FSeparateFiles = true;
    bool FCropImages = false;
    bool FMonochrome = false;
};

class TlvxBMPExport : public TlvxCustomImageExport {
    QUIRAMOR_CLASS(TlvxBMPExport, TlvxCustomImageExport)
public:
    explicit TlvxBMPExport(TComponent *AOwner = nullptr);
    QString GetDescription() const override;
    void WriteImage(TStream *Stream) override;
};

class TlvxJPEGExport : public TlvxCustomImageExport {
    QUIRAMOR_CLASS(TlvxJPEGExport, TlvxCustomImageExport)
public:
    explicit TlvxJPEGExport(TComponent *AOwner = nullptr);
    QString GetDescription() const override;
    void WriteImage(TStream *Stream) override;
};

class TlvxGIFExport : public TlvxCustomImageExport {
    QUIRAMOR_CLASS(TlvxGIFExport, TlvxCustomImageExport)
public:
    explicit TlvxGIFExport(TComponent *AOwner = nullptr);
    QString GetDescription() const override;
    void WriteImage(TStream *Stream) override;
};

// TIFF with its own writer; MultiImage puts every page into one file (only
// without separate files).
class TlvxTIFFExport : public TlvxCustomImageExport {
    QUIRAMOR_CLASS(TlvxTIFFExport, TlvxCustomImageExport)
public:
    explicit TlvxTIFFExport(TComponent *AOwner = nullptr);
    ~TlvxTIFFExport() override;
    QString GetDescription() const override;
    bool Start() override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    void FinishPage(TlvxReportPage *Page, int Index) override;
    void Finish() override;
    void WriteImage(TStream *Stream) override;

    // Appends the bitmap as one uncompressed image (1-bit when Monochrome,
    // else 24-bit RGB). First writes the file header; otherwise the previous
    // image's next-directory field is linked to the new directory.
    void WriteTIFFImage(TStream *Stream, TBitmap *Bitmap, bool First);

    bool MultiImage() const { return FMultiImage; }
    void SetMultiImage(bool Value) { FMultiImage = Value; }

private:
    static void Publish(TPublisher<TlvxTIFFExport> &P);
    bool Multi() const { return FMultiImage && !SeparateFiles(); }
    // Saves and hands back the joined file's stream. A file that cannot be
    // saved was not written: the failure goes on to the export's run, which
    // reports it once, opens nothing and answers false.
    void CloseMultiStream();

    bool FMultiImage = false;
    bool FIsStreamCreated = false;
    TStream *FMultiStream = nullptr;
    TlvxCustomIOTransport *FTransport = nullptr;
};
