// The picture loaders (bitmap, JPEG, PNG, icon, metafiles, and the stored
// forms with a class name or a field header in front), loaded and drawn.
#include "FuzzCommon.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Pictures.h"
#include <QImage>

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    try {
        TPicture picture;
        picture.LoadFromData(FuzzBytes(data, size));
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::white);
        TPainterCanvas canvas(&image);
        if (TGraphic *graphic = picture.Graphic())
            graphic->Draw(&canvas, TRect(0, 0, 32, 32));
        (void)picture.SaveToData();
    } catch (const Exception &) {
    }
    return 0;
}
