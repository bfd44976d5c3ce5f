/*
 * Compresses and decompresses data with zlib, turning every negative zlib code into an
 * EZCompressionError or EZDecompressionError whose text comes from zMessage. TZCompressionStream
 * fills a 64 KB output buffer and writes each full buffer to its target at the position where it
 * last wrote; its destructor finishes the stream. TZBlockCompressor keeps one deflate state and
 * resets it so that each block becomes its own complete stream. lvxDecompressBuffer inflates a
 * whole block, growing its output as it goes, and lvxCompressStream feeds a source stream through
 * a TZCompressionStream.
 */
#include "report/model/lvxZLib.h"

#include <algorithm>
#include <zlib.h>

namespace {

// Size of the compression stream's output buffer: bytes reach the target only when this much has
// piled up, or when the stream is finished.
constexpr int kOutSize = 65536;

QString zMessage(int code)
{
    switch (code) {
    case Z_ERRNO: return QStringLiteral("file error");
    case Z_STREAM_ERROR: return QStringLiteral("stream error");
    case Z_DATA_ERROR: return QStringLiteral("data error");
    case Z_MEM_ERROR: return QStringLiteral("insufficient memory");
    case Z_BUF_ERROR: return QStringLiteral("buffer error");
    case Z_VERSION_ERROR: return QStringLiteral("incompatible version");
    default: return QStringLiteral("zlib error %1").arg(code);
    }
}

// Only negative codes are errors; positive ones such as Z_STREAM_END are returned so that callers
// can loop on them.
int compressCheck(int code)
{
    if (code < 0)
        throw EZCompressionError(zMessage(code));
    return code;
}

[[noreturn]] void invalidOperation()
{
    throw EZCompressionError(QStringLiteral("Invalid ZStream operation!"));
}

// Indexed by a TZCompressionLevel value, so its order has to follow the enum's: zcNone, zcFastest,
// zcDefault, zcMax.
const int kLevels[] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};

} // namespace

struct TZStreamState {
    z_stream z{};
};

// The target's current position is remembered so that every later write lands right after the
// previous one, even if the target was moved in between.
TCustomZStream::TCustomZStream(TStream *dest)
    : m_dest(dest), m_destPos(dest->Position()), m_z(std::make_unique<TZStreamState>()),
      m_buffer(std::make_unique<char[]>(kOutSize))
{
}

TCustomZStream::~TCustomZStream() = default;

TZCompressionStream::TZCompressionStream(TStream *dest, TZCompressionLevel level) : TCustomZStream(dest)
{
    m_z->z.next_out = reinterpret_cast<Bytef *>(m_buffer.get());
    m_z->z.avail_out = kOutSize;
    compressCheck(deflateInit(&m_z->z, kLevels[level]));
}

// Moves the target back to where this stream last wrote and then records the new end, so other
// users of the target between writes cannot interleave with the compressed bytes.
void TZCompressionStream::writeBuffer(qint64 count)
{
    if (m_dest->Position() != m_destPos)
        m_dest->SetPosition(m_destPos);
    m_dest->WriteBuffer(m_buffer.get(), count);
    m_destPos = m_dest->Position();
}

TZCompressionStream::~TZCompressionStream()
{
    try {
        z_stream &z = m_z->z;
        z.next_in = nullptr;
        z.avail_in = 0;
        if (m_dest->Position() != m_destPos)
            m_dest->SetPosition(m_destPos);
        // With Z_FINISH, a return short of Z_STREAM_END means the buffer filled before everything
        // was out: it is written and emptied, and deflate runs again.
        while (compressCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
            writeBuffer(kOutSize - z.avail_out);
            z.next_out = reinterpret_cast<Bytef *>(m_buffer.get());
            z.avail_out = kOutSize;
        }
        // The last, partly filled buffer; an empty one writes nothing. deflateEnd below runs even
        // after a swallowed error, so zlib's state is always freed.
        if (z.avail_out < static_cast<uInt>(kOutSize))
            writeBuffer(kOutSize - z.avail_out);
    } catch (...) {
        // A destructor cannot report; the target's own error state stays.
    }
    deflateEnd(&m_z->z);
}

qint64 TZCompressionStream::Write(const void *buffer, qint64 count)
{
    z_stream &z = m_z->z;
    const char *p = static_cast<const char *>(buffer);
    qint64 left = count;
    if (m_dest->Position() != m_destPos)
        m_dest->SetPosition(m_destPos);
    while (left > 0) {
        // avail_in is a 32-bit count, so input goes in slices of at most 2^30 bytes; a 3 GiB write
        // takes three slices.
        const uInt chunk = static_cast<uInt>(std::min<qint64>(left, 1 << 30));
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(p));
        z.avail_in = chunk;
        // Loops until deflate has taken the whole slice, writing out each full buffer. Output that
        // does not fill a buffer stays pending until later writes or the destructor.
        while (z.avail_in > 0) {
            compressCheck(deflate(&z, Z_NO_FLUSH));
            if (z.avail_out == 0) {
                writeBuffer(kOutSize);
                z.next_out = reinterpret_cast<Bytef *>(m_buffer.get());
                z.avail_out = kOutSize;
                if (OnProgress)
                    OnProgress();
            }
        }
        p += chunk;
        left -= chunk;
    }
    return count;
}

qint64 TZCompressionStream::Read(void *, qint64)
{
    invalidOperation();
}

qint64 TZCompressionStream::Seek(qint64 offset, int origin)
{
    if (offset != 0 || origin != soFromCurrent)
        invalidOperation();
    return static_cast<qint64>(m_z->z.total_in);
}

float TZCompressionStream::CompressionRate() const
{
    if (m_z->z.total_in == 0)
        return 0;
    // Counts the bytes deflate has produced, including any still in the buffer. For example, 1000
    // bytes in and 250 out give (1 - 0.25) * 100 = 75; a tiny input can give a negative rate.
    return (1.0f - static_cast<float>(m_z->z.total_out) / static_cast<float>(m_z->z.total_in)) * 100.0f;
}

TZBlockCompressor::TZBlockCompressor(TZCompressionLevel level) : m_z(std::make_unique<TZStreamState>())
{
    compressCheck(deflateInit(&m_z->z, kLevels[level]));
}

TZBlockCompressor::~TZBlockCompressor()
{
    deflateEnd(&m_z->z);
}

QByteArray TZBlockCompressor::Compress(const QByteArray &Data)
{
    QByteArray out;
    Compress(Data, out);
    return out;
}

void TZBlockCompressor::Compress(const QByteArray &Data, QByteArray &Out)
{
    z_stream &z = m_z->z;
    // Reset keeps the allocated state and the level but starts a fresh stream with its own header
    // and checksum. Empty Data still goes through one Z_FINISH call and yields a valid empty
    // stream.
    compressCheck(deflateReset(&z));
    z.avail_in = 0;
    // Input goes in slices that fit zlib's 32-bit counts; each call gets the
    // room deflateBound gives for what it holds, so a page's stream takes
    // one call.
    constexpr qint64 kSlice = qint64(1) << 30;
    const char *p = Data.constData();
    qint64 left = Data.size();
    QByteArray &out = Out;
    out.resize(0);
    qint64 done = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && left > 0) {
            const qint64 chunk = std::min(left, kSlice);
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(p));
            z.avail_in = static_cast<uInt>(chunk);
            p += chunk;
            left -= chunk;
        }
        // Out grows by this room on each pass and is cut back to done at the end, so only the
        // bytes deflate actually wrote remain.
        const qint64 room = static_cast<qint64>(deflateBound(&z, z.avail_in));
        out.resize(done + room);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        z.avail_out = static_cast<uInt>(room);
        // Z_FINISH is passed only once the last slice has been handed over; an earlier slice that
        // is not yet used up keeps the loop going without taking new input.
        rc = compressCheck(deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH));
        done += room - z.avail_out;
    }
    out.resize(done);
}

QByteArray lvxDecompressBuffer(const char *in, qint64 inSize, qint64 outEstimate)
{
    // inSize rounded up to a multiple of 256, or 256 for empty input: 1000 gives 1024. This is
    // both the first guess at the output size and the amount added each time the output runs out.
    const qint64 step = (inSize + 255) / 256 * 256 + (inSize == 0 ? 256 : 0);
    QByteArray out(outEstimate != 0 ? outEstimate : step, Qt::Uninitialized);
    z_stream z{};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
    z.avail_in = static_cast<uInt>(inSize);
    int rc = inflateInit(&z);
    if (rc < 0)
        throw EZDecompressionError(zMessage(rc));
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    while (true) {
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        // Input used up without the stream's end: the data was cut short.
        if (rc >= 0 && z.avail_in == 0 && z.avail_out > 0)
            rc = Z_BUF_ERROR;
        // A buffer error with no output room left only means the output is full; the array grows
        // and inflate continues. Every other error frees zlib's state before throwing.
        if (rc < 0 && !(rc == Z_BUF_ERROR && z.avail_out == 0)) {
            inflateEnd(&z);
            throw EZDecompressionError(zMessage(rc));
        }
        // total_out is everything produced so far. Because the resize may move the array, next_out
        // is set again from out.data().
        const qint64 produced = static_cast<qint64>(z.total_out);
        out.resize(out.size() + step);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
    }
    // Trims the growth room, so the result holds exactly the inflated bytes.
    out.resize(static_cast<qint64>(z.total_out));
    inflateEnd(&z);
    return out;
}

// Always reads source from its start. The complete stream is in dest only when z's destructor runs
// at the end of this function.
void lvxCompressStream(TStream *source, TStream *dest, TZCompressionLevel level)
{
    TZCompressionStream z(dest, level);
    source->SetPosition(0);
    // Copies in 64 KB pieces until Read returns no more bytes.
    char buf[65536];
    qint64 n;
    while ((n = source->Read(buf, sizeof buf)) > 0)
        z.Write(buf, n);
}
