/*
 * Byte streams built on three virtual primitives, Read, Write and Seek; TStream derives
 * exact-count transfers, Size, CopyFrom and ReadRest from those alone. TMemoryStream keeps its
 * bytes in a QByteArray used as capacity, of which only the first m_size bytes are content. Its
 * position moves freely, and a position outside the content simply gives nothing to read.
 * TStringStream is that memory stream filled and read as UTF-8. TFileStream works on a POSIX
 * descriptor that it opens in its constructor and closes in its destructor, retrying calls that a
 * signal interrupts.
 */
#include "platform/core/Streams.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These throw and never return, so callers can use them in a switch default or a loop in place of
// a return.
[[noreturn]] void ReadError()
{
    throw EReadError(QStringLiteral("Erro de leitura do fluxo de dados"));
}

[[noreturn]] void WriteError()
{
    throw EWriteError(QStringLiteral("Erro de gravação do fluxo de dados"));
}

[[noreturn]] void BadOrigin(int origin)
{
    throw EStreamError(QStringLiteral("Origem de posicionamento inválida no fluxo de dados (%1)").arg(origin));
}

// Turns an errno value into text in the locale's encoding for error messages.
QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TStream)
QUIRAMOR_IMPLEMENT_CLASS(TMemoryStream)
QUIRAMOR_IMPLEMENT_CLASS(TStringStream)
QUIRAMOR_IMPLEMENT_CLASS(TFileStream)

TStream::~TStream() = default;

void TStream::ReadBuffer(void *buffer, qint64 count)
{
    // A count of zero or less does nothing and never reaches Read; any shortfall, end of stream
    // included, raises EReadError.
    if (count > 0 && Read(buffer, count) != count)
        ReadError();
}

void TStream::WriteBuffer(const void *buffer, qint64 count)
{
    if (count > 0 && Write(buffer, count) != count)
        WriteError();
}

qint64 TStream::Size()
{
    // The position is taken before seeking to the end and restored afterwards, so Size leaves it
    // unchanged at the cost of three seeks.
    const qint64 position = Seek(0, soFromCurrent);
    const qint64 size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

// Streams that cannot change size ignore the request.
void TStream::SetSize(qint64) {}

qint64 TStream::CopyFrom(TStream *source, qint64 count)
{
    // The source is rewound before its size is taken, so the whole of it is copied from its start.
    if (count <= 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    constexpr qint64 kChunk = 64 * 1024;
    // One buffer of at most 64 KiB is reused for every chunk: copying 150000 bytes moves 65536,
    // 65536 and 18928.
    QByteArray buffer(qsizetype(std::min(count, kChunk)), Qt::Uninitialized);
    const qint64 total = count;
    while (count > 0) {
        const qint64 n = std::min(count, kChunk);
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.constData(), n);
        count -= n;
    }
    // total equals the count requested, because any short read or write has already thrown.
    return total;
}

QByteArray TStream::ReadRest()
{
    // Size() restores the position, so left is exactly what remains; the array is then trimmed to
    // what Read returned.
    const qint64 left = Size() - Position();
    if (left <= 0)
        return QByteArray();
    QByteArray bytes(qsizetype(left), Qt::Uninitialized);
    bytes.resize(qsizetype(Read(bytes.data(), left)));
    return bytes;
}

// --- TMemoryStream ---------------------------------------------------------

TMemoryStream::TMemoryStream() = default;
TMemoryStream::~TMemoryStream() = default;

qint64 TMemoryStream::Read(void *buffer, qint64 count)
{
    // A negative position, a position at or past the end, or a non-positive count reads nothing.
    if (m_position < 0 || count <= 0 || m_position >= m_size)
        return 0;
    const qint64 n = std::min(count, m_size - m_position);
    memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

qint64 TMemoryStream::Write(const void *buffer, qint64 count)
{
    // A negative position, which Seek allows, makes the write return 0 instead of touching memory
    // before the buffer.
    if (m_position < 0 || count <= 0)
        return 0;
    const qint64 end = m_position + count;
    if (end > m_size) {
        // Reserve grows only the capacity, and m_size marks the end of the content; with size 10
        // and position 20, writing 5 bytes zeroes bytes 10 to 19 and sets the size to 25.
        Reserve(end);
        // A write past the end fills the gap with zeros.
        if (m_position > m_size)
            memset(m_data.data() + m_size, 0, size_t(m_position - m_size));
        m_size = end;
    }
    memcpy(m_data.data() + m_position, buffer, size_t(count));
    m_position = end;
    return count;
}

qint64 TMemoryStream::Seek(qint64 offset, int origin)
{
    switch (origin) {
    case soFromBeginning:
        // Seek does not clamp, so the position can become negative or lie past the end; Read and
        // Write handle both.
        m_position = offset;
        break;
    case soFromCurrent:
        m_position += offset;
        break;
    case soFromEnd:
        m_position = m_size + offset;
        break;
    default:
        BadOrigin(origin);
    }
    return m_position;
}

void TMemoryStream::Reserve(qint64 capacity)
{
    if (capacity <= m_data.size())
        return;
    // Grow geometrically so that many small writes stay linear.
    const qint64 grown = std::max<qint64>(capacity, qint64(m_data.size()) + m_data.size() / 2 + 256);
    // With 1000 bytes of capacity, a need of 1001 grows to 1000 + 500 + 256 = 1756; a larger need
    // is taken exactly.
    m_data.resize(qsizetype(grown));
}

void TMemoryStream::SetSize(qint64 newSize)
{
    // Negative sizes are taken as 0.
    newSize = std::max<qint64>(newSize, 0);
    const qint64 old = m_size;
    Reserve(newSize);
    // Bytes between the old and the new size are zeroed, because capacity left from earlier,
    // larger content can still hold old data.
    if (newSize > old)
        memset(m_data.data() + old, 0, size_t(newSize - old));
    m_size = newSize;
    // A position past the new end is pulled back to it.
    if (m_position > newSize)
        m_position = newSize;
}

void TMemoryStream::Clear()
{
    // Releases the buffer itself, not just the content.
    m_data.clear();
    m_size = 0;
    m_position = 0;
}

void TMemoryStream::SetBytes(const QByteArray &bytes)
{
    // Afterwards capacity equals content, so the first write that grows the stream goes through
    // Reserve.
    m_data = bytes;
    m_size = bytes.size();
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream *stream)
{
    // The source is rewound and read whole, straight into this stream's buffer once SetSize has
    // made room; the source ends at its end and this stream at position 0.
    stream->SetPosition(0);
    const qint64 size = stream->Size();
    SetSize(size);
    if (size > 0)
        stream->ReadBuffer(m_data.data(), size);
    m_position = 0;
}

void TMemoryStream::LoadFromFile(const QString &fileName)
{
    // The file is closed when file leaves scope at the end of the call, also when LoadFromStream
    // throws.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

void TMemoryStream::SaveToStream(TStream *stream)
{
    // Writes the whole content from offset 0 at the target's position, whatever this stream's own
    // position is, and leaves that position unchanged.
    if (m_size > 0)
        stream->WriteBuffer(m_data.constData(), m_size);
}

void TMemoryStream::SaveToFile(const QString &fileName)
{
    // fmCreate truncates an existing file, so afterwards it holds exactly these bytes.
    TFileStream file(fileName, fmCreate);
    SaveToStream(&file);
}

// --- TStringStream ---------------------------------------------------------

TStringStream::TStringStream(const QString &text)
{
    SetBytes(text.toUtf8());
}

TStringStream::TStringStream(const QByteArray &bytes)
{
    SetBytes(bytes);
}

QString TStringStream::DataString() const
{
    // Returns the whole content, regardless of the position.
    return QString::fromUtf8(Bytes());
}

QString TStringStream::ReadString(qint64 count)
{
    // count is clamped to the bytes left, so asking for more than remains returns the rest without
    // error.
    const qint64 left = Size() - Position();
    count = std::min(count, left);
    if (count <= 0)
        return QString();
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    ReadBuffer(bytes.data(), count);
    return QString::fromUtf8(bytes);
}

void TStringStream::WriteString(const QString &text)
{
    // Writes at the current position and overwrites what is there; it appends only when the
    // position is at the end.
    WriteBuffer(text.toUtf8());
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const QString &fileName, unsigned mode) : m_fileName(fileName)
{
    const QByteArray path = QFile::encodeName(NormalizePath(fileName));
    // fmCreate sets several bits, so the test compares against the full mask; otherwise the low
    // two bits choose the access mode.
    const bool create = (mode & fmCreate) == fmCreate;
    int flags = O_CLOEXEC;
    if (create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // The value 3 names no access mode and is reported as EINVAL before anything is opened.
        switch (mode & 3u) {
        case fmOpenRead:
            flags |= O_RDONLY;
            break;
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            throw EFOpenError(OpenFileErrorText(fileName, ErrnoText(EINVAL)));
        }
    }
    int error = 0;
    // An empty path is reported as ENOENT without calling open.
    if (path.isEmpty()) {
        error = ENOENT;
    } else {
        do {
            // Mode 0666, narrowed by the umask, applies only when O_CREAT creates the file; open
            // is retried while a signal interrupts it.
            m_fd = ::open(path.constData(), flags, 0666);
        } while (m_fd < 0 && errno == EINTR);
        error = m_fd < 0 ? errno : 0;
        struct stat st;
        // A directory can be opened read-only, so fstat catches it; the descriptor is closed and
        // the error becomes EISDIR.
        if (m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            error = EISDIR;
        }
    }
    if (m_fd < 0) {
        // Failures raise EFCreateError under fmCreate and EFOpenError otherwise, each with the
        // errno text.
        if (create)
            throw EFCreateError(CreateFileErrorText(fileName, ErrnoText(error)));
        throw EFOpenError(OpenFileErrorText(fileName, ErrnoText(error)));
    }
}

TFileStream::~TFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 TFileStream::Read(void *buffer, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        // Loops until count bytes are in or read reports end of file with 0, so a short result
        // means the file ended; EINTR retries and any other error raises.
        const ssize_t n = ::read(m_fd, static_cast<char *>(buffer) + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ReadError();
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 TFileStream::Write(const void *buffer, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        // Partial writes continue from where they stopped, so a successful call returns count.
        const ssize_t n = ::write(m_fd, static_cast<const char *>(buffer) + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            WriteError();
        }
        done += n;
    }
    return done;
}

qint64 TFileStream::Seek(qint64 offset, int origin)
{
    int whence = SEEK_SET;
    switch (origin) {
    case soFromBeginning:
        whence = SEEK_SET;
        break;
    case soFromCurrent:
        whence = SEEK_CUR;
        break;
    case soFromEnd:
        whence = SEEK_END;
        break;
    default:
        BadOrigin(origin);
    }
    // lseek errors, such as a negative resulting offset, raise EStreamError naming the file.
    const off_t result = ::lseek(m_fd, off_t(offset), whence);
    if (result < 0)
        throw EStreamError(QStringLiteral("Não foi possível posicionar no arquivo \"%1\". %2").arg(m_fileName, ErrnoText(errno)));
    return qint64(result);
}

void TFileStream::SetSize(qint64 newSize)
{
    // The position is read first because ftruncate does not move it; it is pulled back only when
    // it lies past the new end, and growing the file adds bytes that read as zero.
    const qint64 position = Position();
    if (::ftruncate(m_fd, off_t(newSize)) != 0)
        WriteError();
    if (position > newSize)
        Seek(newSize, soFromBeginning);
}
