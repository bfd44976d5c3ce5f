/*
 * Checks TlvxRC4 against fixed key and cipher pairs. Start builds the cipher state from a key, and
 * each Crypt call writes its input combined with the next bytes of the key stream. So Start must
 * come before Crypt, and a second Start rewinds the stream. The tests cover short text keys, 40-,
 * 128- and 2048-bit keys, in-place use, and key lengths that Start refuses.
 */
#include "report/pdf/lvxCrypto.h"

#include <gtest/gtest.h>

TEST(RC4, PublishedVectors)
{
    const struct {
        QByteArray key;
        QByteArray plain;
        const char *cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
        // Key stream at offset 0 for 40- and 128-bit keys 01 02 03 ...
        {QByteArray::fromHex("0102030405"), QByteArray(16, '\0'), "b2396305f03dc027ccc3524a0a1118a8"},
        {QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"), QByteArray(16, '\0'),
         "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const auto &c : cases) {
        // A fresh object for each case, so no key stream carries over from the previous case.
        TlvxRC4 rc4;
        rc4.Start(c.key.constData(), int(c.key.size()));
        QByteArray out(c.plain.size(), '\0');
        rc4.Crypt(c.plain.constData(), out.data(), int(c.plain.size()));
        EXPECT_EQ(out.toHex(), QByteArray(c.cipher)) << c.key.toHex().constData();
    }
}

TEST(RC4, LongestKeyIsUsedWhole)
{
    QByteArray key(256, '\0');
    // Key bytes 0, 1, ..., 255 give the longest length accepted, and the expected output depends
    // on every byte of it.
    for (int i = 0; i < 256; ++i)
        key[i] = char(i);
    TlvxRC4 rc4;
    rc4.Start(key.constData(), 256);
    QByteArray out(16, '\0');
    // Encrypting zeros in place leaves the key stream itself in the buffer.
    rc4.Crypt(out.constData(), out.data(), 16);
    EXPECT_EQ(out.toHex(), QByteArray("5e2eb7b20d86864f73d39dd95c5a1525"));
}

TEST(RC4, EncryptingTwiceInPlaceGivesTheTextBack)
{
    QByteArray text(1000, '\0');
    for (int i = 0; i < text.size(); ++i)
        text[i] = char(i * 31 + 7);
    const QByteArray key = QByteArray::fromHex("00ff10ef20df30cf40bf50af609f708f");
    QByteArray buffer = text;
    TlvxRC4 rc4;
    rc4.Start(key.constData(), int(key.size()));
    rc4.Crypt(buffer.constData(), buffer.data(), int(buffer.size()));
    EXPECT_NE(buffer, text);
    // Restarting with the same key rewinds the key stream. Without it, the second pass would use
    // later stream bytes and the text would not come back.
    rc4.Start(key.constData(), int(key.size()));
    rc4.Crypt(buffer.constData(), buffer.data(), int(buffer.size()));
    EXPECT_EQ(buffer, text);
}

TEST(RC4, KeyLengthOutOfRangeLeavesTheStateAlone)
{
    const QByteArray key(300, 'k');
    const QByteArray text("unchanged text");
    // Lengths below 1 and above 256 are refused, and the expectation is that Crypt then copies its
    // input through unchanged.
    for (int length : {0, -1, 257, 300}) {
        TlvxRC4 rc4;
        rc4.Start(key.constData(), length);
        QByteArray out(text.size(), '\0');
        rc4.Crypt(text.constData(), out.data(), int(text.size()));
        EXPECT_EQ(out, text) << length;
    }
}
