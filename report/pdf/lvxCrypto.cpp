/*
 * Implements the MD5, SHA-1, Whirlpool and Jenkins hashes on a shared block-buffering base, plus
 * the AES block cipher and the RC4 stream cipher. TCryptoHash keeps the running byte count FLength
 * and one block in FChunk. Each Push fills that block and passes every full block to the
 * subclass's Compress. GetDigest runs the subclass's Finalize and then writes out the state; MD5,
 * SHA-1 and Whirlpool finalize through Pad, which appends the marker byte, zeros and the bit
 * length. Create picks a hash by case-insensitive name, and the static Hash overloads do create,
 * push and digest in one call. The Whirlpool and AES lookup tables are built on first use in
 * function-local statics and shared by every instance.
 */
#include "report/pdf/lvxCrypto.h"

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/pdf/lvxmd5.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

inline quint32 rotl32(quint32 x, unsigned n)
{
    return (x << n) | (x >> (32 - n));
}

// The n == 0 case is needed because x << 64 is undefined for a 64-bit value, and the Whirlpool
// table builder calls this with n = 0 for t = 0.
inline quint64 rotr64(quint64 x, unsigned n)
{
    return n == 0 ? x : (x >> n) | (x << (64 - n));
}

// Multiplication in GF(2^8) modulo the given polynomial (low 8 bits).
quint8 gfMul(quint8 a, quint8 b, quint8 poly)
{
    // Shift-and-add multiplication: for each set bit of b, the current a is XORed in. a is then
    // doubled and reduced by poly whenever its top bit overflows.
    quint8 r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        const bool carry = a & 0x80;
        a = quint8(a << 1);
        if (carry)
            a ^= poly;
        b >>= 1;
    }
    return r;
}

// Whirlpool: the S-box built from its 4-bit mini-boxes and the eight
// combined S-box / diffusion tables, computed once when the unit starts.
struct WhirlpoolTables {
    quint8 S[256];
    quint64 C[8][256];
    quint64 RC[11];
    // Einv must be the inverse permutation of E, so E has to hold each of 0..15 exactly once;
    // otherwise some Einv entries stay uninitialized.
    WhirlpoolTables()
    {
        static const quint8 E[16] = {1, 0xB, 9, 0xC, 0xD, 6, 0xF, 3, 0xE, 8, 7, 4, 0xA, 2, 5, 0};
        static const quint8 R[16] = {7, 0xC, 0xB, 0xD, 0xE, 4, 9, 0xF, 6, 3, 8, 0xA, 2, 5, 1, 0};
        quint8 Einv[16];
        for (int i = 0; i < 16; ++i)
            Einv[E[i]] = quint8(i);
        // Each input byte is split into nibbles: the high nibble goes through E and the low nibble
        // through Einv. R mixes the two, and the result is reassembled with the high nibble again
        // from E and the low from Einv.
        for (int u = 0; u < 256; ++u) {
            const quint8 a = E[u >> 4], b = Einv[u & 15];
            const quint8 r = R[a ^ b];
            S[u] = quint8(E[a ^ r] << 4 | Einv[b ^ r]);
        }
        static const quint8 c[8] = {1, 1, 4, 1, 8, 5, 2, 9};
        // v packs the eight products S[x]*c[j], with j = 0 in the most significant byte. C[t] is v
        // rotated right by 8t bits, so one lookup per table yields the substituted byte already
        // placed and diffused for its row position.
        for (int x = 0; x < 256; ++x) {
            quint64 v = 0;
            for (int j = 0; j < 8; ++j)
                v = v << 8 | gfMul(S[x], c[j], 0x1D);
            for (int t = 0; t < 8; ++t)
                C[t][x] = rotr64(v, unsigned(8 * t));
        }
        // RC[0] is never read because rounds run 1..10. Round r takes S-box entries 8(r-1) to
        // 8(r-1)+7 as one big-endian word, e.g. RC[1] packs S[0]..S[7].
        RC[0] = 0;
        for (int r = 1; r <= 10; ++r) {
            quint64 v = 0;
            for (int j = 0; j < 8; ++j)
                v = v << 8 | S[8 * (r - 1) + j];
            RC[r] = v;
        }
    }
};
// Built on first use, so that hashing during other units' start-up is safe.
const WhirlpoolTables &whirlpoolTables()
{
    // A function-local static is built once, on the first call, and that first construction is
    // thread-safe under C++11.
    static const WhirlpoolTables tables;
    return tables;
}

// One Whirlpool round function on eight rows: the substitution, the cyclic
// shift of the columns and the linear diffusion together, through the tables.
inline void whirlpoolRho(const WhirlpoolTables &kWhirlpool, const quint64 in[8], quint64 out[8])
{
    // out[i] XORs eight lookups: table t takes byte t, counted from the most significant end, of
    // row (i - t) mod 8. For example, out[0] uses byte 1 of in[7] and byte 2 of in[6]. This folds
    // the column shift into the indexing.
    for (int i = 0; i < 8; ++i) {
        quint64 v = 0;
        for (int t = 0; t < 8; ++t)
            v ^= kWhirlpool.C[t][(in[(i - t) & 7] >> (56 - 8 * t)) & 0xFF];
        out[i] = v;
    }
}

// AES: the S-box and its inverse (multiplicative inverse in GF(2^8) and the
// affine map), computed once when the unit starts.
struct AESTables {
    quint8 S[256];
    quint8 Si[256];
    AESTables()
    {
        // The inverse of x is found by trying every y until x*y equals 1 in the field. Zero has no
        // inverse and keeps inv = 0.
        for (int x = 0; x < 256; ++x) {
            quint8 inv = 0;
            if (x)
                for (int y = 1; y < 256; ++y)
                    if (gfMul(quint8(x), quint8(y), 0x1B) == 1) {
                        inv = quint8(y);
                        break;
                    }
            quint8 s = inv;
            // Affine step: inv is XORed with its four left rotations by 1 to 4 bits and then with
            // the constant 0x63.
            for (int k = 1; k <= 4; ++k)
                s ^= quint8((inv << k) | (inv >> (8 - k)));
            s ^= 0x63;
            S[x] = s;
            // S is a permutation of 0..255, so filling Si at index s yields the complete inverse
            // table.
            Si[s] = quint8(x);
        }
    }
};
const AESTables &aesTables()
{
    static const AESTables tables;
    return tables;
}

// Doubles a in the AES field: a left shift, reduced by 0x1B when the top bit was set.
inline quint8 xtime(quint8 a)
{
    return quint8((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

} // namespace

// ---------------------------------------------------------------- TCryptoHash

TCryptoHash::TCryptoHash(int BlockSize) : FChunk(BlockSize, '\0') {}

TCryptoHash::~TCryptoHash() = default;

// Names are matched without regard to case, so "sha1" and "SHA1" both select SHA-1. Any other
// spelling returns nullptr instead of throwing.
std::unique_ptr<TCryptoHash> TCryptoHash::Create(const QString &Name)
{
    if (Name.compare(QLatin1String("MD5"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TCryptoMD5>();
    if (Name.compare(QLatin1String("SHA1"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TCryptoSHA1>();
    if (Name.compare(QLatin1String("Whirlpool"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TCryptoWhirlpool>();
    if (Name.compare(QLatin1String("Jenkins"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TCryptoJenkins>();
    return nullptr;
}

namespace {
// Wraps Create for the static Hash helpers and turns an unknown name into an ECryptoHashUnknown
// exception.
std::unique_ptr<TCryptoHash> createKnown(const QString &Name)
{
    std::unique_ptr<TCryptoHash> h = TCryptoHash::Create(Name);
    if (!h)
        throw ECryptoHashUnknown(Format(QStringLiteral("Hash function %s is unknown"), {Name}));
    return h;
}
} // namespace

QByteArray TCryptoHash::Hash(const QString &Name, const void *Data, int Size)
{
    std::unique_ptr<TCryptoHash> h = createKnown(Name);
    h->Push(Data, Size);
    // The buffer is sized from DigestSize, so the size check inside GetDigest always passes here.
    QByteArray digest(h->DigestSize(), Qt::Uninitialized);
    h->GetDigest(digest.data(), int(digest.size()));
    return digest;
}

QByteArray TCryptoHash::Hash(const QString &Name, TStream *Stream)
{
    std::unique_ptr<TCryptoHash> h = createKnown(Name);
    h->Push(Stream);
    QByteArray digest(h->DigestSize(), Qt::Uninitialized);
    h->GetDigest(digest.data(), int(digest.size()));
    return digest;
}

// Writes one byte at position FLength mod ChunkSize. When that fills the last slot, the block is
// compressed at once. The second Compress argument is the last valid index, not a length.
void TCryptoHash::Push(quint8 b)
{
    const int size = ChunkSize();
    const int pos = int(FLength % size);
    quint8 *chunk = reinterpret_cast<quint8 *>(FChunk.data());
    chunk[pos] = b;
    ++FLength;
    if (pos == size - 1)
        Compress(chunk, size - 1);
}

void TCryptoHash::Push(const void *Data, int Size)
{
    const quint8 *p = static_cast<const quint8 *>(Data);
    const int size = ChunkSize();
    quint8 *chunk = reinterpret_cast<quint8 *>(FChunk.data());
    while (Size > 0) {
        const int pos = int(FLength % size);
        // Fast path: at a block boundary, each whole block is compressed straight from the
        // caller's memory and FChunk is left untouched. Only partial blocks are copied into
        // FChunk.
        if (pos == 0 && Size >= size) {
            // Whole blocks straight from the caller's buffer.
            Compress(p, size - 1);
            p += size;
            Size -= size;
            FLength += size;
            continue;
        }
        // n copies only up to the end of the current block. For example, with 64-byte blocks, pos
        // 60 and Size 10, four bytes complete and compress the block and the other six start the
        // next one.
        const int n = qMin(size - pos, Size);
        std::memcpy(chunk + pos, p, size_t(n));
        p += n;
        Size -= n;
        FLength += n;
        if (pos + n == size)
            Compress(chunk, size - 1);
    }
}

void TCryptoHash::Push(TStream *Stream)
{
    // The stream is rewound first, so its whole content is hashed whatever the caller's position.
    // Reading stops at the first read that returns zero or less.
    Stream->SetPosition(0);
    quint8 buffer[4096];
    for (;;) {
        const qint64 got = Stream->Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        Push(buffer, int(got));
    }
}

void TCryptoHash::Reset()
{
    FChunk.fill('\0');
    FLength = 0;
}

// The bit count is taken before any padding byte is pushed. Then 0x80 and zeros follow until
// exactly LengthSize bytes remain in the block, and the length is written into those bytes without
// advancing FLength. With MD5 and FLength 3, there are 52 zeros after the marker. With FLength 56,
// the zeros run past the block end, compress it, and continue to byte 56 of the next block.
void TCryptoHash::Pad(int LengthSize, bool LittleEndian)
{
    const int size = ChunkSize();
    const quint64 bits = quint64(FLength) * 8;
    Push(quint8(0x80));
    while (FLength % size != size - LengthSize)
        Push(quint8(0));
    quint8 *field = reinterpret_cast<quint8 *>(FChunk.data()) + (size - LengthSize);
    for (int i = 0; i < LengthSize; ++i) {
        const int shift = 8 * (LittleEndian ? i : LengthSize - 1 - i);
        // Length fields wider than eight bytes, such as Whirlpool's 32, get their high bytes
        // zeroed because the count has only 64 bits.
        field[i] = shift < 64 ? quint8(bits >> shift) : 0;
    }
    Compress(reinterpret_cast<const quint8 *>(FChunk.constData()), size - 1);
}

// Throws EAssertionFailed with the caller's line number when Size differs from DigestSize, so a
// wrong-sized buffer is never written.
void TCryptoHash::CheckDigestSize(int Size, int Line) const
{
    if (Size != DigestSize())
        throw EAssertionFailed(Format(QStringLiteral("Falha de verificação (lvxCrypto.cpp, linha %d)"), {Line}));
}

// ----------------------------------------------------------------- TCryptoMD5

TCryptoMD5::TCryptoMD5() : TCryptoHash(64)
{
    // The qualified call runs this class's own Reset, so the initial state words are set before
    // any Push.
    TCryptoMD5::Reset();
}

void TCryptoMD5::Reset()
{
    TCryptoHash::Reset();
    FState[0] = 0x67452301;
    FState[1] = 0xefcdab89;
    FState[2] = 0x98badcfe;
    FState[3] = 0x10325476;
}

void TCryptoMD5::Compress(const quint8 *Block, int)
{
    // MD5Transform updates the four state words from one 64-byte block in place.
    MD5Transform(FState, Block);
}

void TCryptoMD5::Finalize()
{
    Pad(8, true);
}

// Finalize pads into the running state. Getting another digest from the same object therefore
// needs Reset first. The four state words are written low byte first.
void TCryptoMD5::GetDigest(void *Digest, int Size)
{
    CheckDigestSize(Size, __LINE__);
    Finalize();
    quint8 *out = static_cast<quint8 *>(Digest);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = quint8(FState[i] >> (8 * k));
}

// ---------------------------------------------------------------- TCryptoSHA1

TCryptoSHA1::TCryptoSHA1() : TCryptoHash(64)
{
    TCryptoSHA1::Reset();
}

void TCryptoSHA1::Reset()
{
    TCryptoHash::Reset();
    FState[0] = 0x67452301;
    FState[1] = 0xEFCDAB89;
    FState[2] = 0x98BADCFE;
    FState[3] = 0x10325476;
    FState[4] = 0xC3D2E1F0;
}

void TCryptoSHA1::Compress(const quint8 *Block, int)
{
    quint32 w[80];
    // Message words are read big-endian, and words 16..79 are expanded from earlier ones with a
    // 1-bit rotation.
    for (int i = 0; i < 16; ++i)
        w[i] = quint32(Block[4 * i]) << 24 | quint32(Block[4 * i + 1]) << 16 | quint32(Block[4 * i + 2]) << 8
               | quint32(Block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = rotl32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    quint32 a = FState[0], b = FState[1], c = FState[2], d = FState[3], e = FState[4];
    for (int i = 0; i < 80; ++i) {
        quint32 f, k;
        // The 80 steps fall into four groups of 20, each with its own boolean function and
        // constant.
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const quint32 t = rotl32(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl32(b, 30);
        b = a;
        a = t;
    }
    // The state is updated by adding the block's result to the previous words, modulo 2^32.
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
    FState[4] += e;
}

void TCryptoSHA1::Finalize()
{
    Pad(8, false);
}

void TCryptoSHA1::GetDigest(void *Digest, int Size)
{
    CheckDigestSize(Size, __LINE__);
    Finalize();
    quint8 *out = static_cast<quint8 *>(Digest);
    // Each of the five words is written most significant byte first, giving 20 bytes.
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = quint8(FState[i] >> (24 - 8 * k));
}

// ----------------------------------------------------------- TCryptoWhirlpool

TCryptoWhirlpool::TCryptoWhirlpool() : TCryptoHash(64)
{
    TCryptoWhirlpool::Reset();
}

void TCryptoWhirlpool::Reset()
{
    TCryptoHash::Reset();
    std::memset(FState, 0, sizeof FState);
}

void TCryptoWhirlpool::Compress(const quint8 *Block, int)
{
    const WhirlpoolTables &kWhirlpool = whirlpoolTables();
    quint64 m[8], key[8], state[8], tmp[8];
    // Each 8-byte group of the block becomes one big-endian word. The previous hash state serves
    // as the starting key, and the cipher state starts as message XOR key.
    for (int i = 0; i < 8; ++i) {
        quint64 v = 0;
        for (int j = 0; j < 8; ++j)
            v = v << 8 | Block[8 * i + j];
        m[i] = v;
        key[i] = FState[i];
        state[i] = v ^ key[i];
    }
    // Each round first advances the key schedule, using the round function plus the round constant
    // in row 0, then applies the round function to the state and XORs in the new key.
    for (int r = 1; r <= 10; ++r) {
        whirlpoolRho(kWhirlpool, key, tmp);
        tmp[0] ^= kWhirlpool.RC[r];
        std::memcpy(key, tmp, sizeof key);
        whirlpoolRho(kWhirlpool, state, tmp);
        for (int i = 0; i < 8; ++i)
            state[i] = tmp[i] ^ key[i];
    }
    // The result, the message and the old state are XORed together to form the new chaining value.
    for (int i = 0; i < 8; ++i)
        FState[i] ^= state[i] ^ m[i];
}

void TCryptoWhirlpool::Finalize()
{
    // Whirlpool appends a 32-byte big-endian length field.
    Pad(32, false);
}

void TCryptoWhirlpool::GetDigest(void *Digest, int Size)
{
    CheckDigestSize(Size, __LINE__);
    Finalize();
    quint8 *out = static_cast<quint8 *>(Digest);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k)
            out[8 * i + k] = quint8(FState[i] >> (56 - 8 * k));
}

// ------------------------------------------------------------- TCryptoJenkins

TCryptoJenkins::TCryptoJenkins() : TCryptoHash(1) {}

void TCryptoJenkins::Reset()
{
    TCryptoHash::Reset();
    FHash = 0;
}

// Block size is 1, so this runs for every byte pushed, with LastIndex 0. Each byte is added and
// then mixed with a shift-left-10 add and a shift-right-6 XOR.
void TCryptoJenkins::Compress(const quint8 *Block, int LastIndex)
{
    for (int i = 0; i <= LastIndex; ++i) {
        FHash += Block[i];
        FHash += FHash << 10;
        FHash ^= FHash >> 6;
    }
}

// No padding is applied; only the final avalanche shifts by 3, 11 and 15 run.
void TCryptoJenkins::Finalize()
{
    FHash += FHash << 3;
    FHash ^= FHash >> 11;
    FHash += FHash << 15;
}

void TCryptoJenkins::GetDigest(void *Digest, int Size)
{
    CheckDigestSize(Size, __LINE__);
    Finalize();
    quint8 *out = static_cast<quint8 *>(Digest);
    // The 32-bit result is written low byte first.
    for (int k = 0; k < 4; ++k)
        out[k] = quint8(FHash >> (8 * k));
}

// ------------------------------------------------------------------ TCryptoAES

TCryptoAES::TCryptoAES(const void *Key, int KeyLength)
{
    const AESTables &kAES = aesTables();
    // Only 16, 24 and 32 byte keys are accepted. Any other length throws, and the message reports
    // the length in bits.
    if (KeyLength != 16 && KeyLength != 24 && KeyLength != 32)
        throw ECryptoAESInvalidKeyLength(Format(QStringLiteral("AES-%d is undefined"), {KeyLength * 8}));
    // nk is 4, 6 or 8 key words, giving 10, 12 or 14 rounds and 44, 52 or 60 schedule words. These
    // are stored as bytes, 16 per round key.
    const int nk = KeyLength / 4;
    FRounds = nk + 6;
    const int words = 4 * (FRounds + 1);
    std::memcpy(FRoundKeys, Key, size_t(KeyLength));
    // rcon takes the values 1, 2, 4 and so on by doubling in the field. After 0x80 it reduces to
    // 0x1B and then 0x36.
    quint8 rcon = 1;
    for (int i = nk; i < words; ++i) {
        quint8 t[4];
        std::memcpy(t, FRoundKeys + 4 * (i - 1), 4);
        // Every nk-th word is the previous word rotated by one byte, substituted, and XORed with
        // rcon in its first byte. For AES-128, i = 4 is built from word 3 with rcon 1.
        if (i % nk == 0) {
            const quint8 first = t[0];
            t[0] = quint8(kAES.S[t[1]] ^ rcon);
            t[1] = kAES.S[t[2]];
            t[2] = kAES.S[t[3]];
            t[3] = kAES.S[first];
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (quint8 &b : t)
                b = kAES.S[b];
        }
        // Each new word is the previous word, as transformed above, XORed with the word nk
        // positions back.
        for (int k = 0; k < 4; ++k)
            FRoundKeys[4 * i + k] = quint8(FRoundKeys[4 * (i - nk) + k] ^ t[k]);
    }
}

void TCryptoAES::Encrypt(const void *Source, void *Target) const
{
    const AESTables &kAES = aesTables();
    quint8 s[16];
    // The block is copied in before any work and Target is written only at the end, so Source and
    // Target may be the same 16 bytes. Byte 4*c+r holds row r of column c.
    std::memcpy(s, Source, 16);
    for (int i = 0; i < 16; ++i)
        s[i] ^= FRoundKeys[i];
    for (int round = 1; round <= FRounds; ++round) {
        quint8 t[16];
        // SubBytes and ShiftRows: column c of row r comes from column c + r.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[4 * c + r] = kAES.S[s[4 * ((c + r) & 3) + r]];
        // The last round skips column mixing, as the standard cipher does.
        if (round != FRounds)
            for (int c = 0; c < 4; ++c) {
                quint8 *col = t + 4 * c;
                const quint8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                const quint8 all = a0 ^ a1 ^ a2 ^ a3;
                // Each output is a0 ^ all ^ 2(a0^a1), which works out to 2*a0 ^ 3*a1 ^ a2 ^ a3 for
                // row 0, and likewise for the rotated rows.
                col[0] = quint8(a0 ^ all ^ xtime(a0 ^ a1));
                col[1] = quint8(a1 ^ all ^ xtime(a1 ^ a2));
                col[2] = quint8(a2 ^ all ^ xtime(a2 ^ a3));
                col[3] = quint8(a3 ^ all ^ xtime(a3 ^ a0));
            }
        for (int i = 0; i < 16; ++i)
            s[i] = quint8(t[i] ^ FRoundKeys[16 * round + i]);
    }
    std::memcpy(Target, s, 16);
}

void TCryptoAES::Decrypt(const void *Source, void *Target) const
{
    const AESTables &kAES = aesTables();
    quint8 s[16];
    std::memcpy(s, Source, 16);
    // Decryption walks the schedule backwards: first the last round key, then rounds FRounds-1
    // down to 0.
    for (int i = 0; i < 16; ++i)
        s[i] ^= FRoundKeys[16 * FRounds + i];
    for (int round = FRounds - 1; round >= 0; --round) {
        quint8 t[16];
        // Inverse ShiftRows and SubBytes: column c of row r goes back to c + r.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[4 * ((c + r) & 3) + r] = kAES.Si[s[4 * c + r]];
        // The round key is removed before the inverse column mixing, which undoes the forward
        // order of mixing followed by key addition.
        for (int i = 0; i < 16; ++i)
            t[i] ^= FRoundKeys[16 * round + i];
        // Round 0 is the initial key addition only, so it has no column mixing to undo. The
        // factors 14, 11, 13 and 9 invert the forward mix.
        if (round != 0)
            for (int c = 0; c < 4; ++c) {
                quint8 *col = t + 4 * c;
                const quint8 a[4] = {col[0], col[1], col[2], col[3]};
                for (int r = 0; r < 4; ++r)
                    col[r] = quint8(gfMul(a[r], 14, 0x1B) ^ gfMul(a[(r + 1) & 3], 11, 0x1B)
                                    ^ gfMul(a[(r + 2) & 3], 13, 0x1B) ^ gfMul(a[(r + 3) & 3], 9, 0x1B));
            }
        std::memcpy(s, t, 16);
    }
    std::memcpy(Target, s, 16);
}

// -------------------------------------------------------------------- TlvxRC4

TlvxRC4::TlvxRC4()
{
    // With no Start, or a Start with a rejected key length, FKey stays all zeros.
    std::memset(FKey, 0, sizeof FKey);
}

void TlvxRC4::Start(const void *Key, int KeyLength)
{
    // A key length outside 1..256 returns without touching FKey, so the previous permutation stays
    // in use.
    if (KeyLength < 1 || KeyLength > 256)
        return;
    const quint8 *key = static_cast<const quint8 *>(Key);
    for (int i = 0; i < 256; ++i)
        FKey[i] = quint8(i);
    // The permutation starts as the identity. Each position is swapped with j, which accumulates
    // the entry and the key byte, wrapping modulo 256 through quint8.
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = quint8(j + FKey[i] + key[i % KeyLength]);
        std::swap(FKey[i], FKey[j]);
    }
}

void TlvxRC4::Crypt(const void *Source, void *Target, int Length)
{
    const quint8 *in = static_cast<const quint8 *>(Source);
    quint8 *out = static_cast<quint8 *>(Target);
    // i and j start at zero on each call, while FKey keeps the swaps of earlier calls.
    quint8 i = 0, j = 0;
    for (int n = 0; n < Length; ++n) {
        i = quint8(i + 1);
        j = quint8(j + FKey[i]);
        std::swap(FKey[i], FKey[j]);
        // Each input byte is read before its output byte is written, so Source and Target may be
        // the same buffer. A Length of zero or less writes nothing.
        out[n] = quint8(FKey[quint8(FKey[i] + FKey[j])] ^ in[n]);
    }
}
