#pragma once
// Builds metafile records byte by byte, for records no drawing produces and
// for records that are deliberately wrong.
#include "platform/graphics/Metafile.h"
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <initializer_list>

struct EmfRec {
    QByteArray b;
    explicit EmfRec(quint32 type) { u32(type).u32(0); }
    EmfRec &u32(quint32 v)
    {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
        return *this;
    }
    EmfRec &i32(qint32 v) { return u32(quint32(v)); }
    EmfRec &u16(quint16 v)
    {
        char x[2];
        qToLittleEndian(v, x);
        b.append(x, 2);
        return *this;
    }
    EmfRec &f32(float v)
    {
        quint32 x;
        std::memcpy(&x, &v, 4);
        return u32(x);
    }
    EmfRec &rect(qint32 l, qint32 t, qint32 r, qint32 bo) { return i32(l).i32(t).i32(r).i32(bo); }
    EmfRec &wide(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    EmfRec &bytes(const QByteArray &x)
    {
        b.append(x);
        return *this;
    }
    // Pads to a multiple of 4 and writes the size, unless Size is given.
    QByteArray done(qint64 size = -1)
    {
        while (b.size() % 4)
            b.append('\0');
        qToLittleEndian<quint32>(quint32(size < 0 ? b.size() : size), b.data() + 4);
        return b;
    }
};

// A header of 108 bytes: 96-dpi device of 1920 × 1440 pixels on 508 × 381 mm.
inline QByteArray EmfHeader(quint16 handles = 4, quint32 palEntries = 0, qint32 frameLeft = 0, qint32 frameTop = 0)
{
    return EmfRec(EMR_HEADER).rect(0, 0, 99, 99).rect(frameLeft, frameTop, 2646, 2646).u32(0x464D4520).u32(0x10000)
        .u32(0).u32(0).u16(handles).u16(0).u32(0).u32(0).u32(palEntries)
        .i32(1920).i32(1440).i32(508).i32(381).u32(0).u32(0).u32(0).i32(508000).i32(381000).done();
}

inline QByteArray EmfEoF()
{
    return EmfRec(EMR_EOF).u32(0).u32(16).u32(20).done();
}

// Header, the records, end of file.
inline QByteArray EmfFile(std::initializer_list<QByteArray> records, quint16 handles = 4)
{
    QByteArray out = EmfHeader(handles);
    for (const QByteArray &r : records)
        out += r;
    return out + EmfEoF();
}
