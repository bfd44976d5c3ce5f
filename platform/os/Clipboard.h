#pragma once
// The clipboard's picture formats: a bitmap, or a metafile with its
// rendering for readers that take pixels only.
#include <QByteArray>
#include <QImage>

void ClipboardSetBitmap(const QImage &Image);
void ClipboardSetMetafile(const QByteArray &EmfBytes, const QImage &Rendering);
// The picture on the clipboard; a null image when there is none.
QImage ClipboardImage();
