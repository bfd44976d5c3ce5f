#include "report/model/lvxGZip.h"
#include "report/model/lvxZLib.h"

#include "platform/core/Streams.h"
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray deflateBytes(const QByteArray &in, TZCompressionLevel level = zcDefault)
{
    TStringStream src(in);
    TMemoryStream dst;
    lvxCompressStream(&src, &dst, level);
    return dst.Bytes();
}

} // namespace

TEST(LvxZLib, RoundTrips)
{
    QByteArray big;
    for (int i = 0; i < 300000; ++i)
        big.append(char('a' + i % 7));
    const QByteArray inputs[] = {QByteArray(), QByteArray("hello"), big};
    for (const auto &in : inputs) {
        for (TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
            const QByteArray z = deflateBytes(in, level);
            ASSERT_GE(z.size(), 2);
            EXPECT_EQ(uchar(z[0]), 0x78);  // zlib format, not raw or gzip
            EXPECT_EQ(lvxDecompressBuffer(z.constData(), z.size()), in);
        }
    }
    // Output far larger than the input grows the buffer several times.
    const QByteArray z = deflateBytes(big);
    EXPECT_LT(z.size(), big.size() / 50);
    EXPECT_EQ(lvxDecompressBuffer(z.constData(), z.size(), 10).size(), big.size());
}

TEST(LvxZLib, BlockCompressorRepeatsTheStreamBytes)
{
    // Text-like input past the 64 KB read slices and the 32 KB window, so
    // that matches cross both; a long block first leaves the most state
    // behind for the short ones after it.
    QByteArray text;
    quint32 seed = 7;
    const char *const words[] = {"parcela ", "cliente ", "valor ", "R$ 1.234,56 ", "vencimento ", "\r\n"};
    while (text.size() < 200000) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 6];
    }
    const QByteArray inputs[] = {text, QByteArray(), QByteArray("x"), text.left(70000), text.mid(3, 500)};
    for (TZCompressionLevel level : {zcFastest, zcDefault, zcMax}) {
        TZBlockCompressor compressor(level);
        QByteArray reused; // keeps the longest stream's room for the shorter ones after it
        for (const auto &in : inputs) {
            const QByteArray z = compressor.Compress(in);
            EXPECT_EQ(z, deflateBytes(in, level)) << "level " << level << ", " << in.size() << " bytes";
            compressor.Compress(in, reused);
            EXPECT_EQ(reused, z) << "level " << level << ", " << in.size() << " bytes";
        }
    }
    // Stored blocks split where the output room ends, so only the content
    // is the same.
    TZBlockCompressor stored(zcNone);
    for (const auto &in : inputs) {
        const QByteArray z = stored.Compress(in);
        EXPECT_EQ(lvxDecompressBuffer(z.constData(), z.size()), in);
    }
}

TEST(LvxZLib, CutStreamRaisesBufferError)
{
    const QByteArray z = deflateBytes(QByteArray(5000, 'x') + "tail");
    try {
        lvxDecompressBuffer(z.constData(), z.size() - 6);
        ADD_FAILURE();
    } catch (const EZDecompressionError &e) {
        EXPECT_EQ(e.Message(), "buffer error");
    }
    EXPECT_THROW(lvxDecompressBuffer("garbage!", 8), EZDecompressionError);
}

TEST(LvxZLib, StreamOperations)
{
    TMemoryStream dst;
    {
        TZCompressionStream z(&dst);
        EXPECT_EQ(z.CompressionRate(), 0);
        const QByteArray data(1000, 'q');
        z.Write(data.constData(), data.size());
        EXPECT_EQ(z.Seek(0, soFromCurrent), 1000);
        EXPECT_THROW(z.Seek(0, soFromBeginning), EZCompressionError);
        char b;
        EXPECT_THROW(z.Read(&b, 1), EZCompressionError);
    }
    EXPECT_EQ(lvxDecompressBuffer(dst.Memory(), dst.Size()), QByteArray(1000, 'q'));
}

TEST(LvxZLib, GZipFramingCarriesAdler)
{
    const QByteArray payload = "BM picture bytes, repeated repeated repeated";
    const QByteArray z = deflateBytes(payload, zcMax);
    // gzip header with the Adler-32 (big-endian) in the time field and name "1"
    const QByteArray adler = z.right(4);
    QByteArray gz = QByteArray("\x1f\x8b\x08\x08", 4) + adler + QByteArray("\x02\x03", 2) + QByteArray("1\0", 2);
    gz += z.mid(2, z.size() - 6);
    gz += QByteArray(8, '\0');  // gzip CRC and length: ignored
    TStringStream src(gz);
    TMemoryStream dst;
    lvxGZipToStream(&src, &dst);
    EXPECT_EQ(dst.Bytes(), payload);
}
