/*
 * Computes MD5 digests. MD5Transform compresses one 64-byte block into four 32-bit chaining
 * values. TlvxMD5 feeds it from a 64-byte buffer and counts the message length in bits. Update
 * fills the buffer and hashes whole blocks straight from the input. Finalize pads with 0x80, then
 * zeros, then the 64-bit little-endian bit count, and writes the chaining values out as the
 * digest. MD5Digest and MD5HexDigest each wrap one Update and Finalize on a fresh object.
 */
#include "report/pdf/lvxmd5.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// The sine table of RFC 1321: the integer part of |sin(i)| * 2^32, i = 1..64.
// Built on first use, so that digests taken while other units start up
// never meet an empty table.
const std::array<quint32, 64> &sineTable()
{
    // A function-local static is initialised once, on the first call, and C++11 makes that
    // initialisation thread-safe.
    static const std::array<quint32, 64> table = [] {
        std::array<quint32, 64> t{};
        for (int i = 0; i < 64; ++i)
            t[size_t(i)] = quint32(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        return t;
    }();
    return table;
}

// The left-rotation amount of each of the 64 steps. Each round uses four amounts and repeats them
// four times.
constexpr quint8 kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// n is always a kShift amount (4 to 23) here, so neither shift reaches 32.
inline quint32 rotl(quint32 x, unsigned n)
{
    return (x << n) | (x >> (32 - n));
}

inline void storeLE(quint8 *p, quint32 v)
{
    p[0] = quint8(v);
    p[1] = quint8(v >> 8);
    p[2] = quint8(v >> 16);
    p[3] = quint8(v >> 24);
}

} // namespace

void MD5Transform(quint32 State[4], const quint8 *Block)
{
    quint32 x[16];
    // Words are read little-endian: bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = quint32(Block[4 * i]) | quint32(Block[4 * i + 1]) << 8 | quint32(Block[4 * i + 2]) << 16
               | quint32(Block[4 * i + 3]) << 24;
    const std::array<quint32, 64> &k = sineTable();
    quint32 a = State[0], b = State[1], c = State[2], d = State[3];
    // Four rounds of sixteen steps, each round with its own function and
    // message order; separate loops let the compiler unroll them.
    auto step = [&](quint32 f, int i, int g) {
        // Moves the registers one place (a takes the old d, d the old c, c the old b) and gives b
        // the step's new value.
        const quint32 t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + k[size_t(i)] + x[g], kShift[i]);
        a = t;
    };
    for (int i = 0; i < 16; ++i)
        step((b & c) | (~b & d), i, i);
    for (int i = 16; i < 32; ++i)
        step((d & b) | (~d & c), i, (5 * i + 1) & 15);
    for (int i = 32; i < 48; ++i)
        step(b ^ c ^ d, i, (3 * i + 5) & 15);
    for (int i = 48; i < 64; ++i)
        step(c ^ (b | ~d), i, (7 * i) & 15);
    // Feed-forward: the block's result is added to the incoming chaining values, not stored in
    // their place.
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
}

TlvxMD5::TlvxMD5()
{
    std::memset(m_digest, 0, sizeof m_digest);
    Init();
}

TlvxMD5::~TlvxMD5() = default;

void TlvxMD5::Init()
{
    // The RFC 1321 starting chaining values. Without resetting them, Init could not start a new
    // message.
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void TlvxMD5::Update(const void *chInput, quint32 nInputLen)
{
    const quint8 *input = static_cast<const quint8 *>(chInput);
    // Bytes already waiting in m_buffer: the byte count (bits / 8) modulo 64.
    quint32 index = (m_count[0] >> 3) & 0x3F;
    // nInputLen * 8 can overflow 32 bits. The carry of the low word goes into m_count[1], and the
    // top three bits of nInputLen (nInputLen >> 29) are added there directly.
    const quint32 bitsLow = nInputLen << 3;
    m_count[0] += bitsLow;
    if (m_count[0] < bitsLow)
        ++m_count[1];
    m_count[1] += nInputLen >> 29;

    const quint32 partLen = 64 - index;
    quint32 i = 0;
    // Example: with index 10 and 100 input bytes, 54 bytes complete the buffer and are hashed. No
    // whole 64-byte block follows, so the last 46 bytes start the buffer anew.
    if (nInputLen >= partLen) {
        std::memcpy(m_buffer + index, input, partLen);
        MD5Transform(m_state, m_buffer);
        for (i = partLen; i + 63 < nInputLen; i += 64)
            MD5Transform(m_state, input + i);
        index = 0;
    }
    if (nInputLen > i)
        std::memcpy(m_buffer + index, input + i, nInputLen - i);
}

void TlvxMD5::Finalize()
{
    quint8 bits[8];
    // The length is taken before padding, because the Update calls below advance m_count.
    storeLE(bits, m_count[0]);
    storeLE(bits + 4, m_count[1]);
    static const quint8 padding[64] = {0x80};
    const quint32 index = (m_count[0] >> 3) & 0x3F;
    // Pads so that the last block holds 56 bytes, leaving 8 for the length. Index 10 takes 46
    // bytes of padding; index 60 takes 60 bytes and spills into one more block.
    Update(padding, index < 56 ? 56 - index : 120 - index);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i)
        storeLE(m_digest + 4 * i, m_state[i]);
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_count, 0, sizeof m_count);
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void MD5Digest(const void *chInput, int nInputLen, quint8 *Digest)
{
    TlvxMD5 md5;
    // A negative length is hashed as an empty buffer.
    md5.Update(chInput, quint32(qMax(nInputLen, 0)));
    md5.Finalize();
    std::memcpy(Digest, md5.Digest(), 16);
}

QByteArray MD5HexDigest(const QByteArray &s)
{
    quint8 digest[16];
    MD5Digest(s.constData(), int(s.size()), digest);
    static const char hex[] = "0123456789abcdef";
    QByteArray result(32, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        // High nibble first: byte 0xA7 becomes "a7".
        result[2 * i] = hex[digest[i] >> 4];
        result[2 * i + 1] = hex[digest[i] & 15];
    }
    return result;
}
