// The metafile player: enhanced and Windows metafiles (placeable or not),
// loaded and drawn on a small picture.
#include "FuzzCommon.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include <QImage>

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    try {
        TMetafile metafile;
        metafile.LoadFromData(FuzzBytes(data, size));
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        TPainterCanvas canvas(&image);
        metafile.Draw(&canvas, TRect(2, 2, 46, 46));
        (void)metafile.SaveToData();
    } catch (const Exception &) {
    }
    return 0;
}
