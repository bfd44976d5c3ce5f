/*
 * Puts pictures on the clipboard through Qt and reads them back; a metafile goes out together with
 * its pixel rendering.
 */
#include "platform/os/Clipboard.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
const char kEmfMime[] = "image/x-emf";
}

void ClipboardSetBitmap(const QImage &Image)
{
    QGuiApplication::clipboard()->setImage(Image);
}

void ClipboardSetMetafile(const QByteArray &EmfBytes, const QImage &Rendering)
{
    // One payload carries both formats, and the clipboard takes ownership of it.
    auto *data = new QMimeData;
    data->setData(QLatin1String(kEmfMime), EmfBytes);
    data->setImageData(Rendering);
    QGuiApplication::clipboard()->setMimeData(data);
}

QImage ClipboardImage()
{
    return QGuiApplication::clipboard()->image();
}
