#pragma once
// Byte streams with the framework's semantics: 64-bit positions, seeks from
// the beginning, the current position or the end, and reads that return how
// much they got (ReadBuffer/WriteBuffer raise when short).
#include "platform/core/Object.h"
#include <QString>
#include <QByteArray>

// Seek origins.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

// File open modes: one access mode, optionally or-ed with one share mode.
// fmCreate creates or truncates the file and opens it for reading and writing.
constexpr unsigned fmCreate = 0xFF00;
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;
// Share modes are accepted for compatibility; this platform has no
// mandatory file sharing, so they do not restrict other openers.
constexpr unsigned fmShareCompat = 0x0000;
constexpr unsigned fmShareExclusive = 0x0010;
constexpr unsigned fmShareDenyWrite = 0x0020;
constexpr unsigned fmShareDenyRead = 0x0030;
constexpr unsigned fmShareDenyNone = 0x0040;

class TStream : public TObject {
    QUIRAMOR_CLASS(TStream, TObject)
public:
    ~TStream() override;

    // Reads up to count bytes; returns the number read (0 at the end).
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    // Writes up to count bytes; returns the number written.
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    // Moves the position; origin is soFromBeginning, soFromCurrent or soFromEnd.
    // Returns the new position.
    virtual qint64 Seek(qint64 offset, int origin) = 0;

    // Reads or writes exactly count bytes, else EReadError / EWriteError.
    void ReadBuffer(void *buffer, qint64 count);
    void WriteBuffer(const void *buffer, qint64 count);
    void WriteBuffer(const QByteArray &bytes) { WriteBuffer(bytes.constData(), bytes.size()); }

    qint64 Position() { return Seek(0, soFromCurrent); }
    void SetPosition(qint64 position) { Seek(position, soFromBeginning); }
    virtual qint64 Size();
    virtual void SetSize(qint64 newSize);

    // Copies count bytes from source's position; count <= 0 copies the whole
    // of source from its beginning. Returns the number of bytes copied.
    qint64 CopyFrom(TStream *source, qint64 count);

    // The bytes from the position to the end.
    QByteArray ReadRest();
};

class TMemoryStream : public TStream {
    QUIRAMOR_CLASS(TMemoryStream, TStream)
public:
    TMemoryStream();
    ~TMemoryStream() override;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, int origin) override;
    qint64 Size() override { return m_size; }
    void SetSize(qint64 newSize) override;

    // The stream's bytes: valid until the next write or size change.
    char *Memory() { return m_data.data(); }
    const char *Memory() const { return m_data.constData(); }
    // A copy of the stream's bytes.
    QByteArray Bytes() const { return QByteArray(m_data.constData(), qsizetype(m_size)); }
    void Clear();

    void LoadFromStream(TStream *stream);
    void LoadFromFile(const QString &fileName);
    void SaveToStream(TStream *stream);
    void SaveToFile(const QString &fileName);

protected:
    void SetBytes(const QByteArray &bytes);

private:
    void Reserve(qint64 capacity);

    QByteArray m_data; // capacity; the first m_size bytes are the content
    qint64 m_size = 0;
    qint64 m_position = 0;
};

// A memory stream over text; the bytes are the text in UTF-8.
class TStringStream : public TMemoryStream {
    QUIRAMOR_CLASS(TStringStream, TMemoryStream)
public:
    explicit TStringStream(const QString &text = QString());
    explicit TStringStream(const QByteArray &bytes);

    QString DataString() const;
    // Reads count bytes from the position as UTF-8 text.
    QString ReadString(qint64 count);
    void WriteString(const QString &text);
};

class TFileStream : public TStream {
    QUIRAMOR_CLASS(TFileStream, TStream)
public:
    // Raises EFOpenError / EFCreateError naming the file and the reason.
    TFileStream(const QString &fileName, unsigned mode);
    ~TFileStream() override;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, int origin) override;
    void SetSize(qint64 newSize) override;

    const QString &FileName() const { return m_fileName; }
    int Handle() const { return m_fd; }

private:
    QString m_fileName;
    int m_fd = -1;
};
