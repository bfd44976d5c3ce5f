#include "report/export/lvxImageConverter.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "report/export/GIF.h"
#include <QImage>

QString PictureTypeExtension(TlvxPictureType PicType)
{
    switch (PicType) {
    case gpPNG: return QStringLiteral("png");
    case gpBMP: return QStringLiteral("bmp");
    case gpEMF: return QStringLiteral("emf");
    case gpWMF: return QStringLiteral("wmf");
    case gpJPG: return QStringLiteral("jpg");
    case gpGIF: return QStringLiteral("gif");
    }
    return QString();
}

namespace {

// A bitmap of the graphic's size with the graphic drawn at the origin. With
// a background the canvas is filled with it first; without one the bitmap's
// own start colour stays where the graphic leaves pixels alone.
void DrawIntoBitmap(TBitmap &Bitmap, TGraphic *Graphic, const TColor *Background)
{
    Bitmap.SetSize(Graphic->Width(), Graphic->Height());
    TCanvas *canvas = Bitmap.Canvas();
    if (Background) {
        Bitmap.SetTransparentColor(*Background);
        canvas->Brush()->SetColor(*Background);
        canvas->FillRect(TRect(0, 0, Bitmap.Width(), Bitmap.Height()));
    }
    canvas->Draw(0, 0, Graphic);
}

void WritePng(TGraphic *Graphic, TStream *Stream)
{
    // 8-bit RGB pixels; white becomes transparent only when saved, so that a
    // white drawn by the graphic itself reads as transparent too.
    QImage pixels(Graphic->Width(), Graphic->Height(), QImage::Format_RGB888);
    {
        TPainterCanvas canvas(&pixels);
        canvas.Brush()->SetColor(clWhite);
        canvas.FillRect(TRect(0, 0, pixels.width(), pixels.height()));
        canvas.Draw(0, 0, Graphic);
    }
    TPngImage png;
    png.SetImage(TBitmap::MaskColor(pixels, clWhite));
    png.SaveToStream(Stream);
}

void WriteMetafile(TGraphic *Graphic, TStream *Stream, bool Enhanced)
{
    TMetafile metafile;
    metafile.SetWidth(Graphic->Width());
    metafile.SetHeight(Graphic->Height());
    {
        TMetafileCanvas canvas(&metafile);
        canvas.Draw(0, 0, Graphic);
    }
    // The records are handed over when the canvas closes, which makes the
    // metafile enhanced again.
    metafile.SetEnhanced(Enhanced);
    metafile.SaveToStream(Stream);
}

} // namespace

void WritePictureAs(TGraphic *Graphic, TStream *Stream, TlvxPictureType PicType)
{
    if (!Graphic || Graphic->Empty() || Graphic->Width() <= 0 || Graphic->Height() <= 0)
        throw EInvalidGraphic(QStringLiteral("Não é possível converter uma imagem vazia"));
    switch (PicType) {
    case gpPNG:
        WritePng(Graphic, Stream);
        return;
    case gpBMP: {
        TBitmap bitmap;
        const TColor white = clWhite;
        DrawIntoBitmap(bitmap, Graphic, &white);
        bitmap.SaveToStream(Stream);
        return;
    }
    case gpEMF:
    case gpWMF:
        WriteMetafile(Graphic, Stream, PicType == gpEMF);
        return;
    case gpJPG: {
        TBitmap bitmap;
        DrawIntoBitmap(bitmap, Graphic, nullptr);
        TJPEGImage jpeg;
        jpeg.Assign(&bitmap);
        jpeg.SaveToStream(Stream);
        return;
    }
    case gpGIF: {
        TBitmap bitmap;
        DrawIntoBitmap(bitmap, Graphic, nullptr);
        WriteGif89a(Stream, &bitmap);
        return;
    }
    }
    throw EInvalidGraphic(QStringLiteral("Tipo de imagem desconhecido: %1").arg(int(PicType)));
}
