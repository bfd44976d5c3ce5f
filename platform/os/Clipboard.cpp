#include "platform/os/Clipboard.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {

const QString kPictureMime = QStringLiteral("application/x-quiramor-picture");
const QString kEmfMime = QStringLiteral("image/x-emf");

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

bool ClipboardHasText()
{
    const QMimeData *data = clipboard()->mimeData();
    return data && data->hasText();
}

QString ClipboardText()
{
    return clipboard()->text();
}

void SetClipboardText(const QString &Text)
{
    clipboard()->setText(Text);
}

bool ClipboardHasPicture()
{
    const QMimeData *data = clipboard()->mimeData();
    return data && (data->hasFormat(kPictureMime) || data->hasImage() || data->hasFormat(kEmfMime));
}

void SetClipboardPicture(const TPicture *Picture)
{
    if (!Picture || !Picture->Graphic() || Picture->Graphic()->Empty()) {
        clipboard()->clear();
        return;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(kPictureMime, Picture->SaveToData());
    if (dynamic_cast<const TMetafile *>(Picture->Graphic()))
        data->setData(kEmfMime, Picture->Graphic()->SaveToData());
    data->setImageData(Picture->Graphic()->ToImage());
    clipboard()->setMimeData(data.release());
}

bool ClipboardPicture(TPicture *Picture)
{
    const QMimeData *data = clipboard()->mimeData();
    if (!data || !Picture)
        return false;
    for (const QString &format : {kPictureMime, kEmfMime}) {
        if (!data->hasFormat(format))
            continue;
        // Another program's bytes may be anything: a picture that cannot
        // be read leaves the target as it was.
        TPicture read;
        try {
            read.LoadFromData(data->data(format));
        } catch (const Exception &) {
            continue;
        }
        Picture->Assign(&read);
        return true;
    }
    if (!data->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return false;
    TBitmap bitmap;
    bitmap.SetImage(image);
    Picture->SetGraphic(&bitmap);
    return true;
}
