/*
 * Walks a ZIP buffer header by header from offset 0. Each member's name is decoded; stored data is
 * copied and deflated data is inflated with zlib into the size the header gives. Find then looks
 * up a member's data by name.
 */
#pragma once
// Reads the members of a ZIP package written by the exports (stored or
// deflated, no data descriptors) so tests can look inside without tools.
#include <QByteArray>
#include <QString>
#include <vector>
#include <zlib.h>

namespace odfpackage {

struct Member {
    QString Name;
    // The header's compression method: 0 means stored, and any other value is inflated.
    int Method = -1;
    qint64 LocalOffset = 0;
    QByteArray Data;
};

// Reads Width little-endian bytes at At, e.g. bytes 50 4B 03 04 give 0x04034B50.
inline uint32_t Le(const QByteArray &b, qint64 at, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}

inline QByteArray Inflate(const QByteArray &Raw, uint32_t Size)
{
    QByteArray out(qsizetype(Size), '\0');
    z_stream z{};
    // -15 selects raw deflate without a zlib header, as ZIP stores it.
    if (inflateInit2(&z, -15) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Raw.constData()));
    z.avail_in = uInt(Raw.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // The result is empty unless the data ends exactly within Size bytes.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// The members in the order of their local headers.
inline std::vector<Member> Read(const QByteArray &Zip)
{
    std::vector<Member> out;
    qint64 at = 0;
    // Stops at the first bytes that are not a local header, such as the central directory, or
    // fewer than 30 left.
    while (at + 30 <= Zip.size() && Le(Zip, at, 4) == 0x04034B50) {
        Member m;
        m.LocalOffset = at;
        m.Method = int(Le(Zip, at + 8, 2));
        const uint32_t csize = Le(Zip, at + 18, 4), usize = Le(Zip, at + 22, 4);
        const int nameLen = int(Le(Zip, at + 26, 2)), extraLen = int(Le(Zip, at + 28, 2));
        m.Name = QString::fromLatin1(Zip.mid(at + 30, nameLen));
        const QByteArray raw = Zip.mid(at + 30 + nameLen + extraLen, csize);
        m.Data = m.Method == 0 ? raw : Inflate(raw, usize);
        out.push_back(m);
        // Skips the 30-byte fixed header, the name, the extra field and the compressed data.
        at += 30 + nameLen + extraLen + csize;
    }
    return out;
}

// Returns the first member with that name, or empty when none matches.
inline QByteArray Find(const std::vector<Member> &Members, const QString &Name)
{
    for (const Member &m : Members)
        if (m.Name == Name)
            return m.Data;
    return {};
}

} // namespace odfpackage
