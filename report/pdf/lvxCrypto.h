#pragma once
// A small hash framework (chunked input, the usual padding) with MD5, SHA-1,
// Whirlpool and Jenkins one-at-a-time, and the AES block cipher. The PDF
// writer fingerprints picture data with MD5 so that a picture repeated in a
// report is stored once.
#include "platform/core/Exceptions.h"
#include <QByteArray>
#include <QString>
#include <memory>

class TStream;

QUIRAMOR_EXCEPTION(ECryptoHashUnknown, Exception)
QUIRAMOR_EXCEPTION(ECryptoAESInvalidKeyLength, Exception)

class TCryptoHash {
public:
    virtual ~TCryptoHash();
    TCryptoHash(const TCryptoHash &) = delete;
    TCryptoHash &operator=(const TCryptoHash &) = delete;

    // The hash of that name ("MD5", "SHA1", "Whirlpool", "Jenkins", any
    // case); nullptr for any other name.
    static std::unique_ptr<TCryptoHash> Create(const QString &Name);
    // One-shot digests; ECryptoHashUnknown "Hash function %s is unknown" for
    // a name Create does not know.
    static QByteArray Hash(const QString &Name, const void *Data, int Size);
    static QByteArray Hash(const QString &Name, TStream *Stream);

    void Push(quint8 b);
    void Push(const void *Data, int Size);
    // The whole stream, from its beginning whatever its position.
    void Push(TStream *Stream);

    // Starts a new message.
    virtual void Reset();
    // Finalizes the message and writes the digest; Size must be DigestSize
    // (EAssertionFailed otherwise). Further input needs Reset first.
    virtual void GetDigest(void *Digest, int Size) = 0;
    virtual int DigestSize() const = 0;
    int ChunkSize() const { return int(FChunk.size()); }

protected:
    explicit TCryptoHash(int BlockSize);
    // Compresses one full block; LastIndex is the block's last byte index.
    virtual void Compress(const quint8 *Block, int LastIndex) = 0;
    // Padding and length; the default is the Merkle–Damgård padding of
    // MD5 and SHA-1 (see Pad).
    virtual void Finalize() = 0;
    // Pushes 0x80, zeros until LengthSize bytes remain in the block, then
    // the message length in bits in those bytes, and compresses the block.
    void Pad(int LengthSize, bool LittleEndian);
    // Raises EAssertionFailed unless Size is the digest size.
    void CheckDigestSize(int Size, int Line) const;

    QByteArray FChunk;
    // Bytes pushed so far. 64 bits, so that messages past 512 MB still get
    // their true bit length.
    qint64 FLength = 0;
};

class TCryptoMD5 : public TCryptoHash {
public:
    TCryptoMD5();
    void Reset() override;
    void GetDigest(void *Digest, int Size) override;
    int DigestSize() const override { return 16; }

protected:
    void Compress(const quint8 *Block, int LastIndex) override;
    void Finalize() override;

private:
    quint32 FState[4];
};

class TCryptoSHA1 : public TCryptoHash {
public:
    TCryptoSHA1();
    void Reset() override;
    void GetDigest(void *Digest, int Size) override;
    int DigestSize() const override { return 20; }

protected:
    void Compress(const quint8 *Block, int LastIndex) override;
    void Finalize() override;

private:
    quint32 FState[5];
};

class TCryptoWhirlpool : public TCryptoHash {
public:
    TCryptoWhirlpool();
    void Reset() override;
    void GetDigest(void *Digest, int Size) override;
    int DigestSize() const override { return 64; }

protected:
    void Compress(const quint8 *Block, int LastIndex) override;
    void Finalize() override;

private:
    quint64 FState[8]; // rows, first byte most significant
};

// Jenkins one-at-a-time: four bytes, the 32-bit value low byte first.
class TCryptoJenkins : public TCryptoHash {
public:
    TCryptoJenkins();
    void Reset() override;
    void GetDigest(void *Digest, int Size) override;
    int DigestSize() const override { return 4; }

protected:
    void Compress(const quint8 *Block, int LastIndex) override;
    void Finalize() override;

private:
    quint32 FHash = 0;
};

// The AES block cipher on 16-byte blocks with a key of 16, 24 or 32 bytes;
// ECryptoAESInvalidKeyLength "AES-%d is undefined" (the length in bits)
// for any other key.
class TCryptoAES {
public:
    TCryptoAES(const void *Key, int KeyLength);
    void Encrypt(const void *Source, void *Target) const;
    void Decrypt(const void *Source, void *Target) const;

private:
    int FRounds;
    quint8 FRoundKeys[15 * 16];
};

// The RC4 stream cipher of the PDF standard security handler. Start with a
// key, then Crypt one buffer: every Crypt begins the key stream anew from
// the current permutation, so callers Start before each Crypt.
class TlvxRC4 {
public:
    TlvxRC4();
    // The key schedule; a key length outside 1 to 256 leaves the state as it is.
    void Start(const void *Key, int KeyLength);
    // Length bytes of Source XOR the key stream into Target (may be Source).
    void Crypt(const void *Source, void *Target, int Length);

private:
    quint8 FKey[256];
};
