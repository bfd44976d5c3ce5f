#pragma once
// Pictures: the abstract graphic and its bitmap, JPEG, PNG, icon and
// metafile kinds, and TPicture, which holds one of them chosen by the data's
// signature. Picture data comes from templates and database blobs, so every
// reader checks sizes and offsets and refuses bad data with EInvalidGraphic.
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Regions.h"
#include <QByteArray>
#include <QImage>
#include <memory>

class TCanvas;
class TPainterCanvas;
class TStream;

class TGraphic : public TPersistent {
    QUIRAMOR_CLASS(TGraphic, TPersistent)
public:
    TGraphic();
    ~TGraphic() override;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;
    // Draws the picture stretched into R on the canvas.
    virtual void Draw(TCanvas *ACanvas, const TRect &R) = 0;

    // The picture's own file format.
    virtual void LoadFromData(const QByteArray &Data) = 0;
    virtual QByteArray SaveToData() const = 0;
    void LoadFromFile(const QString &FileName);
    void SaveToFile(const QString &FileName) const;
    // The rest of the stream from its position; writes at the position.
    void LoadFromStream(TStream *Stream);
    void SaveToStream(TStream *Stream) const;

    // The picture as pixels (metafiles are played at their size).
    virtual QImage ToImage() const = 0;
    // The extension the format is saved under, without the point.
    virtual QString DefaultExtension() const = 0;

    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool Value);

    TNotifyEvent OnChange;

protected:
    void Changed();

private:
    bool m_transparent = false;
};

// Pixels in memory with a canvas to draw on; saved as a BMP file.
class TBitmap : public TGraphic {
    QUIRAMOR_CLASS(TBitmap, TGraphic)
public:
    TBitmap();
    ~TBitmap() override;
    void Assign(TPersistent *Source) override;

    bool Empty() const override { return m_image.isNull(); }
    int Width() const override { return m_image.isNull() ? m_width : m_image.width(); }
    int Height() const override { return m_image.isNull() ? m_height : m_image.height(); }
    void SetWidth(int Value) override { SetSize(Value, Height()); }
    void SetHeight(int Value) override { SetSize(Width(), Value); }
    void SetSize(int AWidth, int AHeight);
    void Draw(TCanvas *ACanvas, const TRect &R) override;
    void LoadFromData(const QByteArray &Data) override;
    QByteArray SaveToData() const override;
    QImage ToImage() const override;
    QString DefaultExtension() const override { return QStringLiteral("bmp"); }

    // The colour drawn as background when Transparent is on: the bottom-left
    // pixel unless set (clDefault).
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Value) { m_transparentColor = Value; }
    // The image with every pixel of Color made fully transparent.
    static QImage MaskColor(const QImage &Image, TColor Color);

    // The bitmap's own canvas; drawing ends when the bitmap is read or resized.
    TCanvas *Canvas();
    void SetImage(const QImage &Image);
    const QImage &Image() const;

private:
    void EndCanvas() const;
    mutable QImage m_image;
    // The size asked for while one side is still 0 (no pixels yet), so that
    // setting Width and then Height sizes the bitmap.
    int m_width = 0;
    int m_height = 0;
    mutable std::unique_ptr<TPainterCanvas> m_canvas;
    TColor m_transparentColor = clDefault;
};

// Shared base of the formats that keep the loaded file's bytes, so that
// saving an unchanged picture writes the original file again.
class TRasterFileGraphic : public TGraphic {
    QUIRAMOR_CLASS(TRasterFileGraphic, TGraphic)
public:
    bool Empty() const override { return m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    void Draw(TCanvas *ACanvas, const TRect &R) override;
    QImage ToImage() const override { return m_image; }
    QByteArray SaveToData() const override;
    void Assign(TPersistent *Source) override;
    void SetImage(const QImage &Image);

protected:
    virtual QByteArray Encode(const QImage &Image) const = 0;
    QImage m_image;
    QByteArray m_original;
};

class TJPEGImage : public TRasterFileGraphic {
    QUIRAMOR_CLASS(TJPEGImage, TRasterFileGraphic)
public:
    TJPEGImage();
    void LoadFromData(const QByteArray &Data) override;
    QString DefaultExtension() const override { return QStringLiteral("jpg"); }
    // 1..100; a change makes the next save encode again.
    int CompressionQuality() const { return m_quality; }
    void SetCompressionQuality(int Value);
    bool Grayscale() const { return m_grayscale; }
    void SetGrayscale(bool Value);

    static QImage Decode(const QByteArray &Data);
    static QByteArray EncodeJpeg(const QImage &Image, int Quality, bool Grayscale);

protected:
    QByteArray Encode(const QImage &Image) const override;

private:
    static void Publish(TPublisher<TJPEGImage> &P);
    int m_quality = 90;
    bool m_grayscale = false;
};

class TPngImage : public TRasterFileGraphic {
    QUIRAMOR_CLASS(TPngImage, TRasterFileGraphic)
public:
    void LoadFromData(const QByteArray &Data) override;
    QString DefaultExtension() const override { return QStringLiteral("png"); }

protected:
    QByteArray Encode(const QImage &Image) const override;
};

class TIcon : public TRasterFileGraphic {
    QUIRAMOR_CLASS(TIcon, TRasterFileGraphic)
public:
    void LoadFromData(const QByteArray &Data) override;
    QString DefaultExtension() const override { return QStringLiteral("ico"); }

protected:
    QByteArray Encode(const QImage &Image) const override;
};

// Pixels of a device-independent bitmap (info header, colour table, bits as
// they follow each other in BMP files and metafile records).
// KeepAlpha keeps the fourth byte of 32-bit pixels as alpha.
QImage DecodeDib(const char *Info, qsizetype InfoSize, const char *Bits, qsizetype BitsSize, bool KeepAlpha = false);
// A BMP file's pixels; EInvalidGraphic when the file is not valid.
QImage DecodeBmp(const QByteArray &Data);
// Bottom-up BMP file of an image: 1-bit with its two colours for a
// monochrome image, else 24-bit (32-bit with alpha).
QByteArray EncodeBmp(const QImage &Image);

class TMetafile;

// Holds one graphic of any kind.
class TPicture : public TPersistent {
    QUIRAMOR_CLASS(TPicture, TPersistent)
public:
    TPicture();
    ~TPicture() override;
    void Assign(TPersistent *Source) override;

    TGraphic *Graphic() const { return m_graphic.get(); }
    // Takes a copy of Value (nullptr empties the picture).
    void SetGraphic(TGraphic *Value);
    // The graphic as a bitmap / metafile, replacing another kind.
    TBitmap *Bitmap();
    TMetafile *Metafile();
    int Width() const { return m_graphic ? m_graphic->Width() : 0; }
    int Height() const { return m_graphic ? m_graphic->Height() : 0; }

    // By signature (BMP, JPEG, PNG, ICO, EMF, WMF), also behind the
    // framework's graphic-field header or a stored class name. An unknown
    // signature empties the picture and raises EInvalidGraphic.
    void LoadFromData(const QByteArray &Data);
    QByteArray SaveToData() const;
    void LoadFromFile(const QString &FileName);
    void SaveToFile(const QString &FileName) const;
    void LoadFromStream(TStream *Stream);
    void SaveToStream(TStream *Stream) const;
    // Stored forms keep the picture as binary "Data": the graphic's class
    // name as a short string, then its data (a bitmap's behind its size).
    void DefineProperties(TFiler *Filer) override;
    QByteArray StoredData() const;

    // The class to use for data with that signature; nullptr when unknown.
    static TClass ClassForData(const QByteArray &Data);

    // Picture formats known by a file extension (case ignored), beside the
    // signatures: LoadFromFile hands a file whose signature is unknown to
    // the class registered for its extension. Registering an extension
    // again replaces its entry.
    static void RegisterFileFormat(const QString &Extension, const QString &Description, TClass GraphicClass);
    // Removes every format of that class.
    static void UnregisterGraphicClass(TClass GraphicClass);
    // nullptr when no format has that extension.
    static TClass FileFormatClass(const QString &Extension);
    static QString FileFormatDescription(const QString &Extension);

    TNotifyEvent OnChange;

private:
    void Changed();
    // A new graphic of that class from Data; the picture is empty when it fails.
    void LoadGraphic(TClass GraphicClass, const QByteArray &Data);
    std::unique_ptr<TGraphic> m_graphic;
};
