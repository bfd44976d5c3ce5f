// Digests and ciphers against published vectors; the pattern messages'
// digests come from an independent implementation.
#include "platform/core/Streams.h"
#include "report/pdf/lvxCrypto.h"
#include "report/pdf/lvxmd5.h"

#include <gtest/gtest.h>

namespace {

// Byte i is (7i + 3) mod 256: 3, 10, 17, and so on up to 255 at i = 36, then 6 at i = 37.
QByteArray pattern(int n)
{
    QByteArray d(n, '\0');
    for (int i = 0; i < n; ++i)
        d[i] = char((i * 7 + 3) & 255);
    return d;
}

// Lower-case hex of n bytes, the form the digest tables are written in.
QByteArray hex(const quint8 *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n).toHex();
}

// Feeds the message in uneven pieces so that every buffer position is met.
QByteArray md5Chunked(const QByteArray &m)
{
    // Pieces grow 1, 2, … 13, then start again at 1, and the last piece is clipped to what
    // remains: a 5-byte message goes in as 1, 2 and 2 bytes, and an empty one reaches Finalize
    // with no Update at all.
    TlvxMD5 md5;
    int pos = 0;
    for (int piece = 1; pos < m.size(); piece = piece % 13 + 1) {
        const int n = qMin(piece, int(m.size()) - pos);
        md5.Update(m.constData() + pos, quint32(n));
        pos += n;
    }
    md5.Finalize();
    return hex(md5.Digest(), 16);
}

// Pieces cycle from 1 to 70 bytes, past the 64-byte chunk of MD5 and SHA1, so some pushes span a
// whole block; a 1-byte piece goes through the single-byte Push. The buffer is sized by
// DigestSize, so one helper serves every hash.
QByteArray hashChunked(TCryptoHash &h, const QByteArray &m)
{
    int pos = 0;
    for (int piece = 1; pos < m.size(); piece = piece % 70 + 1) {
        const int n = qMin(piece, int(m.size()) - pos);
        if (n == 1)
            h.Push(quint8(m[pos]));
        else
            h.Push(m.constData() + pos, n);
        pos += n;
    }
    QByteArray digest(h.DigestSize(), '\0');
    // GetDigest finalizes the hash, so each caller hands in a fresh object;
    // DigestFinalizesUntilReset shows that a second call gives another value.
    h.GetDigest(digest.data(), h.DigestSize());
    return digest.toHex();
}

} // namespace

TEST(MD5, RfcSuiteAsHexDigest)
{
    const struct {
        const char *message;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each message goes through three routes that must agree: the one-call hex function, TlvxMD5
    // fed in uneven pieces, and TCryptoMD5 through hashChunked.
    for (const auto &c : cases) {
        const QByteArray m(c.message);
        EXPECT_EQ(MD5HexDigest(m), QByteArray(c.digest)) << c.message;
        EXPECT_EQ(md5Chunked(m), QByteArray(c.digest)) << c.message;
        TCryptoMD5 h;
        EXPECT_EQ(hashChunked(h, m), QByteArray(c.digest)) << c.message;
    }
}

// Lengths around the padding boundaries (55, 56 and 64 bytes modulo 64).
TEST(MD5, PaddingBoundariesAgreeInEveryForm)
{
    const struct {
        int size;
        const char *md5;
        const char *sha1;
    } cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b", "ddf57317ef34bfee3b6df83d359098930eb278bc"},
        {56, "46c9907fc908ee68b1e7b8e71286a518", "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
        {63, "a62f6d59e837867693f042f5b8f5a236", "c55856749bef509bdfe6bfebfc7bf4e793e82132"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead", "bede92be29c3874e1b54ddc77988d606fc857a8e"},
        {65, "70bd662e7aefbda85a0f7244167b7897", "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143", "504e27376a6e0f0dba8295b85cb25dc4dfa17d23"},
        {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc", "82134b02fb3f702491be9bed581eeab59334acb2"},
        {128, "10b2da1a82f16d99a81a7203fe9f02cb", "a09133e6730ffe899efb70204cb5646cd5dc24ee"},
        {1000, "10046f077f2082ac19676b8079f1cb1a", "4231a8a50a10fa9758db8ec71fdef855b751048a"},
    };
    // MD5 is checked four ways, including by factory name, and SHA-1 over the same pattern, since
    // both pad to 64-byte blocks.
    for (const auto &c : cases) {
        const QByteArray m = pattern(c.size);
        quint8 digest[16];
        MD5Digest(m.constData(), int(m.size()), digest);
        EXPECT_EQ(hex(digest, 16), QByteArray(c.md5)) << c.size;
        EXPECT_EQ(md5Chunked(m), QByteArray(c.md5)) << c.size;
        TCryptoMD5 md5;
        EXPECT_EQ(hashChunked(md5, m), QByteArray(c.md5)) << c.size;
        TCryptoSHA1 sha1;
        EXPECT_EQ(hashChunked(sha1, m), QByteArray(c.sha1)) << c.size;
        EXPECT_EQ(TCryptoHash::Hash(QStringLiteral("MD5"), m.constData(), int(m.size())).toHex(), QByteArray(c.md5));
    }
}

TEST(MD5, NegativeLengthHashesNothing)
{
    quint8 digest[16];
    // A negative length gives the digest of the empty message, the first entry of the table above.
    MD5Digest("abc", -3, digest);
    EXPECT_EQ(hex(digest, 16), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(MD5, ObjectHashesAnotherMessageAfterInit)
{
    TlvxMD5 md5;
    md5.Update("abc", 3);
    md5.Finalize();
    EXPECT_EQ(hex(md5.Digest(), 16), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    // Init after Finalize starts the object afresh for the next message.
    md5.Init();
    md5.Update("a", 1);
    md5.Finalize();
    EXPECT_EQ(hex(md5.Digest(), 16), QByteArray("0cc175b9c0f1b6a831c399e269772661"));
}

TEST(CryptoHash, StreamIsHashedFromItsStart)
{
    const QByteArray m = pattern(1000);
    TMemoryStream stream;
    stream.WriteBuffer(m);
    // Push(&stream) reads from the start whatever the position: the digest matches pattern(1000)
    // in the padding table, although the position was already 700.
    stream.SetPosition(700);
    TCryptoMD5 h;
    h.Push(&stream);
    quint8 digest[16];
    h.GetDigest(digest, 16);
    EXPECT_EQ(hex(digest, 16), QByteArray("10046f077f2082ac19676b8079f1cb1a"));
    // The named one-call form likewise ignores the position of 3 and gives the table's SHA-1 of
    // all 1000 bytes.
    stream.SetPosition(3);
    EXPECT_EQ(TCryptoHash::Hash(QStringLiteral("SHA1"), &stream).toHex(),
              QByteArray("4231a8a50a10fa9758db8ec71fdef855b751048a"));
}

TEST(CryptoHash, DigestFinalizesUntilReset)
{
    TCryptoMD5 h;
    h.Push("abc", 3);
    quint8 first[16], second[16];
    h.GetDigest(first, 16);
    // The first GetDigest finalized the state, so a second call without Reset returns another
    // value; after Reset the same input gives the first digest again.
    h.GetDigest(second, 16);
    EXPECT_EQ(hex(first, 16), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_NE(hex(second, 16), hex(first, 16));
    h.Reset();
    h.Push("abc", 3);
    h.GetDigest(second, 16);
    EXPECT_EQ(hex(second, 16), hex(first, 16));
}

TEST(CryptoHash, WrongDigestSizeFailsAnAssertion)
{
    TCryptoMD5 h;
    quint8 digest[20];
    try {
        // MD5's digest is 16 bytes, so asking for 20 raises EAssertionFailed; only the start of
        // the message is compared, since a line number follows it.
        h.GetDigest(digest, 20);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Falha de verificação (lvxCrypto.cpp, linha "))) << e.what();
    }
}

TEST(CryptoHash, FactoryKnowsFourNames)
{
    const struct {
        const char *name;
        int digestSize;
        int chunkSize;
    } cases[] = {{"MD5", 16, 64}, {"SHA1", 20, 64}, {"Whirlpool", 64, 64}, {"Jenkins", 4, 1}};
    for (const auto &c : cases) {
        auto h = TCryptoHash::Create(QString::fromLatin1(c.name));
        ASSERT_TRUE(h) << c.name;
        EXPECT_EQ(h->DigestSize(), c.digestSize) << c.name;
        EXPECT_EQ(h->ChunkSize(), c.chunkSize) << c.name;
    }
    // An unknown name gives a null object from Create but an ECryptoHashUnknown exception from
    // Hash.
    EXPECT_FALSE(TCryptoHash::Create(QStringLiteral("SHA256")));
    try {
        TCryptoHash::Hash(QStringLiteral("SHA256"), "x", 1);
        FAIL() << "no error";
    } catch (const ECryptoHashUnknown &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Hash function SHA256 is unknown"));
    }
}

TEST(CryptoHash, WhirlpoolVectors)
{
    const struct {
        QByteArray message;
        const char *digest;
    } cases[] = {
        {QByteArray(), "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a73e83be698b288febcf88e3e03c4f0757"
                       "ea8964e59b63d93708b138cc42a66eb3"},
        {QByteArray("abc"), "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c7181eebdb6c57e277d0e34957114"
                            "cbd6c797fc9d95d8b582d225292076d4eef5"},
        {pattern(31), "f5955a69d2a91178a080e82c01e926f7a1af95896a33a6a65604875447eea4cc5c45c03edf7fd72f4a75483f7b2161f1"
                      "383878b4545494fe5fc4b2470aa800ec"},
        {pattern(32), "c7faf637a891dcc975d06d72ac3b11af5a31a894fe338ba86dbf0b29667e9737155c58b51bbd826b811f9614b200d014"
                      "eb02f82ea37a4877a0d7571e65f38455"},
        {pattern(56), "ce08bd26d1bae698fdf22420c6dbd11267097839503b05d9f5b520e7d1da5c35258bc3b78a6e99637080ca3e9d31fb00"
                      "bb975481c8d9aa11dae1eedaa1afccc3"},
        {pattern(63), "ec4cfc4d8df48186253eb657efdf65c9bc39f46d95de48f3c516e68fe1f3606ddf0d92f8063611d7317439cff16f3962"
                      "92a083c1f69e22a2c80c252d5fe9e494"},
        {pattern(64), "015fa29ae06ddf8283a0ceb0694dc2b3fde2389255339480ca0e89b71423f9d88d32beb038fa9e5cf554627d26a8104f"
                      "dac59c8b04a04f227f3c02d0e660116c"},
        {pattern(200), "2f525d6f27c9219128b629df87f38eaef68b4e35090d368ceaf79ba37357aa146976f3cc2637aeefce05603255eb225c"
                       "d8c187f8d38c82124563a6c3c005ea0d"},
    };
    // Whirlpool also works in 64-byte blocks but ends with a 32-byte length, so 31 bytes still pad
    // into one block while 32 need a second; 63, 64 and 200 cross further block edges.
    for (const auto &c : cases) {
        TCryptoWhirlpool h;
        EXPECT_EQ(hashChunked(h, c.message), QByteArray(c.digest)) << c.message.size();
    }
}

TEST(CryptoHash, JenkinsOneAtATime)
{
    const struct {
        const char *message;
        quint32 value;
    } cases[] = {{"a", 0xca2e9442}, {"The quick brown fox jumps over the lazy dog", 0x519e91f5}};
    for (const auto &c : cases) {
        const QByteArray d = TCryptoHash::Hash(QStringLiteral("Jenkins"), c.message, int(qstrlen(c.message)));
        ASSERT_EQ(d.size(), 4);
        // The four digest bytes are read low byte first into one 32-bit value to compare with the
        // table.
        const quint32 v = quint32(quint8(d[0])) | quint32(quint8(d[1])) << 8 | quint32(quint8(d[2])) << 16
                          | quint32(quint8(d[3])) << 24;
        EXPECT_EQ(v, c.value) << c.message;
    }
}

TEST(CryptoAES, FipsVectorsBothWays)
{
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // One 32-byte key serves all three cases: its first 16, 24 or 32 bytes are the AES-128,
    // AES-192 and AES-256 keys.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const struct {
        int keyLength;
        const char *cipher;
    } cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                 {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                 {32, "8ea2b7ca516745bfeafc49904b496089"}};
    for (const auto &c : cases) {
        TCryptoAES aes(key.constData(), c.keyLength);
        quint8 out[16], back[16];
        aes.Encrypt(plain.constData(), out);
        EXPECT_EQ(hex(out, 16), QByteArray(c.cipher)) << c.keyLength;
        // Decrypting the cipher text must give back the plain block.
        aes.Decrypt(out, back);
        EXPECT_EQ(hex(back, 16), plain.toHex()) << c.keyLength;
    }
    // These lengths throw, and the message names the bits: 20 bytes gives "AES-160 is undefined".
    for (int bad : {0, 8, 20, 33}) {
        try {
            TCryptoAES aes(key.constData(), bad);
            FAIL() << bad;
        } catch (const ECryptoAESInvalidKeyLength &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("AES-%1 is undefined").arg(bad * 8));
        }
    }
}
