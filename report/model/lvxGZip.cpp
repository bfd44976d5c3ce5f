#include "report/model/lvxGZip.h"
#include "report/model/lvxZLib.h"

#include <QIODevice>

void lvxGZipToStream(QIODevice *source, QIODevice *dest)
{
    const QByteArray magic = source->read(4);
    QByteArray adler;
    if (magic.size() == 4 && static_cast<unsigned char>(magic[0]) == 0x1F
        && static_cast<unsigned char>(magic[1]) == 0x8B && magic[2] == 8) {
        adler = source->read(4); // the modification-time field
        source->read(2);         // extra flags, operating system
        if (magic[3] & 8) {      // a NUL-terminated file name
            char c;
            while (source->getChar(&c) && c != 0) {
            }
        }
    }
    QByteArray z = QByteArrayLiteral("\x78\xDA");
    const qint64 bodyEnd = source->size() - 8; // drop the gzip CRC-32 and length
    if (bodyEnd > source->pos())
        z += source->read(bodyEnd - source->pos());
    z += adler;
    const QByteArray data = lvxDecompressBuffer(z.constData(), z.size());
    dest->write(data);
}
