#pragma once
// The MD5 message digest (RFC 1321): the PDF file identifier and encryption
// keys, and the MIME boundary of mail.
#include <QByteArray>
#include <QtGlobal>

// One MD5 computation: Init, Update any number of times, Finalize, then read
// Digest. Init starts another message on the same object.
class TlvxMD5 {
public:
    TlvxMD5();
    ~TlvxMD5();
    TlvxMD5(const TlvxMD5 &) = delete;
    TlvxMD5 &operator=(const TlvxMD5 &) = delete;

    void Init();
    void Update(const void *chInput, quint32 nInputLen);
    // Pads, stores the digest and wipes everything else (chaining values,
    // counts and buffer), so no trace of the message stays behind.
    void Finalize();
    // The 16 digest bytes; valid until the next Finalize or the object's end.
    const quint8 *Digest() const { return m_digest; }

private:
    quint32 m_state[4];
    quint32 m_count[2]; // bits hashed, low word first
    quint8 m_buffer[64];
    quint8 m_digest[16];
};

// The 16 digest bytes of a buffer into Digest.
void MD5Digest(const void *chInput, int nInputLen, quint8 *Digest);
// The digest of the bytes as 32 lower-case hexadecimal digits, first byte first.
QByteArray MD5HexDigest(const QByteArray &s);

// The MD5 compression of one 64-byte block into the four chaining values;
// shared by every MD5 in the program.
void MD5Transform(quint32 State[4], const quint8 *Block);
