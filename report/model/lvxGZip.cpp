/*
 * Unpacks a gzip-framed resource from source into dest. The gzip header is skipped, keeping its
 * modification-time field, which holds the Adler-32. The body is rebuilt as a zlib stream,
 * decompressed and written out.
 */
#include "report/model/lvxGZip.h"
#include "report/model/lvxZLib.h"

#include "platform/core/Streams.h"

void lvxGZipToStream(TStream *source, TStream *dest)
{
    auto take = [source](qint64 n) {
        QByteArray b(n, Qt::Uninitialized);
        b.resize(source->Read(b.data(), n));
        return b;
    };
    const QByteArray magic = take(4);
    QByteArray adler;
    if (magic.size() == 4 && static_cast<unsigned char>(magic[0]) == 0x1F
        && static_cast<unsigned char>(magic[1]) == 0x8B && magic[2] == 8) {
        adler = take(4); // the modification-time field
        take(2);         // extra flags, operating system
        if (magic[3] & 8) {      // a NUL-terminated file name
            char c;
            while (source->Read(&c, 1) == 1 && c != 0) {
            }
        }
    }
    QByteArray z = QByteArrayLiteral("\x78\xDA");
    // For a 100-byte source whose header ended at position 10, this takes 82 bytes of body.
    const qint64 bodyEnd = source->Size() - 8; // drop the gzip CRC-32 and length
    if (bodyEnd > source->Position())
        z += take(bodyEnd - source->Position());
    z += adler;
    const QByteArray data = lvxDecompressBuffer(z.constData(), z.size());
    dest->WriteBuffer(data);
}
