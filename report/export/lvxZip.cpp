/*
 * Writes a ZIP archive of files on disk or of in-memory streams. The archive gathers names with
 * AddFile and AddDir, then WriteArchive makes two passes over them. The first pass writes each
 * member's local header and data, deflating all but tiny members, and keeps only the header and
 * its offset. The second pass writes a central-directory record for each member from those kept
 * headers, then the end record pointing back at them. All multi-byte fields go out little-endian
 * through Put16 and Put32.
 */
#include "report/export/lvxZip.h"

#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/Streams.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxZLib.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QUIRAMOR_IMPLEMENT_CLASS(TlvxZipArchive)

namespace {

// Members up to this size are stored: deflating them gains nothing.
constexpr qint64 kStoreLimit = 128;
// Version 2.0 is the level that deflate needs; it is written as both "made by" and "needed".
constexpr uint16_t kVersion = 20;
// Standard ZIP compression method codes: 0 stores the bytes as they are, 8 means raw deflate.
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

void Put16(TStream *s, uint16_t v)
{
    // Little-endian, low byte first, as ZIP requires: 0x1234 goes out as the bytes 34 12.
    const unsigned char b[2] = {uchar(v), uchar(v >> 8)};
    s->WriteBuffer(b, 2);
}

void Put32(TStream *s, uint32_t v)
{
    const unsigned char b[4] = {uchar(v), uchar(v >> 8), uchar(v >> 16), uchar(v >> 24)};
    s->WriteBuffer(b, 4);
}

void PutBytes(TStream *s, const QByteArray &bytes)
{
    // Lets callers pass empty optional fields without issuing a zero-length write.
    if (!bytes.isEmpty())
        s->WriteBuffer(bytes);
}

QByteArray ZipName(const QByteArray &value)
{
    // ZIP names use "/" as separator, so "sub\a.pdf" is stored as "sub/a.pdf".
    QByteArray name = value;
    name.replace('\\', '/');
    return name;
}

// The length fields are 16 bits: a longer text would make the record lie
// about its own size and corrupt every record after it.
uint16_t Length16(const QByteArray &value, const char *what)
{
    if (value.size() > 0xFFFF)
        throw EWriteError(QStringLiteral("%1 longo demais para um ZIP (%2 bytes)").arg(QLatin1String(what)).arg(value.size()));
    return uint16_t(value.size());
}

TDateTime ToDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// The time a file on disk was made: its birth time where the file system
// keeps one, else its last change.
TDateTime FileCreationTime(const QString &fileName)
{
    const QFileInfo info(fileName);
    // Birth time can be invalid on file systems that do not record it; the last change then stands
    // in, and Now() is used if neither is valid.
    QDateTime dt = info.birthTime();
    if (!dt.isValid())
        dt = info.lastModified();
    return dt.isValid() ? ToDateTime(dt.toLocalTime()) : Now();
}

} // namespace

uint32_t lvxDateTimeToDosDateTime(double DateTime)
{
    // DOS time keeps the year in 7 bits from 1980 and seconds in 2-second steps, so only 1980 to
    // 2107 fits.
    uint16_t y, m, d, h, n, s, ms;
    DecodeDateTime(DateTime, y, m, d, h, n, s, ms);
    // Earlier dates have no DOS form, so they become the all-zero value.
    if (y < 1980)
        return 0;
    // Later dates are clamped to the last moment DOS time can hold rather than wrapping into an
    // early year.
    if (y > 2107) {
        y = 2107; m = 12; d = 31; h = 23; n = 59; s = 59;
    }
    // For example, 2024-03-15 10:30:46 gives date 44<<9 | 3<<5 | 15 = 22639 and time 10<<11 |
    // 30<<5 | 23 = 21463; the odd second is lost.
    const uint32_t date = uint32_t((y - 1980) << 9 | m << 5 | d);
    const uint32_t time = uint32_t(h << 11 | n << 5 | s / 2);
    return date << 16 | time;
}

// ---- records ----

TlvxZipLocalFileHeader::TlvxZipLocalFileHeader() : LocalFileHeaderSignature(0x04034B50), Version(kVersion) {}

void TlvxZipLocalFileHeader::SetFileName(const QByteArray &Value)
{
    const QByteArray name = ZipName(Value);
    // The length is taken from the converted name, so the field always matches the bytes written.
    FileNameLength = Length16(name, "file name");
    m_fileName = name;
}

void TlvxZipLocalFileHeader::SetExtraField(const QByteArray &Value)
{
    ExtraFieldLength = Length16(Value, "extra field");
    m_extraField = Value;
}

void TlvxZipLocalFileHeader::SaveToStream(TStream *Stream) const
{
    Put32(Stream, LocalFileHeaderSignature);
    Put16(Stream, Version);
    Put16(Stream, GeneralPurpose);
    Put16(Stream, CompressionMethod);
    Put16(Stream, LastModFileTime);
    Put16(Stream, LastModFileDate);
    Put32(Stream, Crc32);
    Put32(Stream, CompressedSize);
    Put32(Stream, UnCompressedSize);
    Put16(Stream, FileNameLength);
    Put16(Stream, ExtraFieldLength);
    // The name and extra field follow the fixed part directly, and their lengths above tell
    // readers where the data begins.
    if (FileNameLength != 0)
        PutBytes(Stream, m_fileName);
    if (ExtraFieldLength != 0)
        PutBytes(Stream, m_extraField);
}

TlvxZipFileHeader::TlvxZipFileHeader()
    : CentralFileHeaderSignature(0x02014B50), VersionMadeBy(kVersion), VersionNeeded(kVersion)
{
}

void TlvxZipFileHeader::SetFileName(const QByteArray &Value)
{
    const QByteArray name = ZipName(Value);
    FileNameLength = Length16(name, "file name");
    m_fileName = name;
}

void TlvxZipFileHeader::SetExtraField(const QByteArray &Value)
{
    ExtraFieldLength = Length16(Value, "extra field");
    m_extraField = Value;
}

void TlvxZipFileHeader::SetFileComment(const QByteArray &Value)
{
    FileCommentLength = Length16(Value, "file comment");
    m_fileComment = Value;
}

void TlvxZipFileHeader::SaveToStream(TStream *Stream) const
{
    Put32(Stream, CentralFileHeaderSignature);
    Put16(Stream, VersionMadeBy);
    Put16(Stream, VersionNeeded);
    Put16(Stream, GeneralPurpose);
    Put16(Stream, CompressionMethod);
    Put16(Stream, LastModFileTime);
    Put16(Stream, LastModFileDate);
    Put32(Stream, Crc32);
    Put32(Stream, CompressedSize);
    Put32(Stream, UnCompressedSize);
    Put16(Stream, FileNameLength);
    Put16(Stream, ExtraFieldLength);
    Put16(Stream, FileCommentLength);
    Put16(Stream, DiskNumberStart);
    Put16(Stream, InternalFileAttribute);
    Put32(Stream, ExternalFileAttribute);
    Put32(Stream, RelativeOffsetLocalHeader);
    // Unlike the local header, this record also carries attributes and the member's local-header
    // offset, which let readers find the member without scanning the archive.
    PutBytes(Stream, m_fileName);
    PutBytes(Stream, m_extraField);
    PutBytes(Stream, m_fileComment);
}

TlvxZipCentralDirectory::TlvxZipCentralDirectory() : EndOfChentralDirSignature(0x06054B50) {}

void TlvxZipCentralDirectory::SetComment(const QByteArray &Value)
{
    CommentLength = Length16(Value, "comment");
    m_comment = Value;
}

void TlvxZipCentralDirectory::SaveToStream(TStream *Stream) const
{
    Put32(Stream, EndOfChentralDirSignature);
    Put16(Stream, NumberOfTheDisk);
    Put16(Stream, NumberOfTheDiskStartCentralDir);
    Put16(Stream, TotalOfEntriesCentralDirOnDisk);
    Put16(Stream, TotalOfEntriesCentralDir);
    Put32(Stream, SizeOfCentralDir);
    Put32(Stream, OffsetStartingDiskDir);
    Put16(Stream, CommentLength);
    if (CommentLength != 0)
        PutBytes(Stream, m_comment);
}

// Each member starts with an empty in-memory buffer that WriteArchive fills with stored or
// deflated bytes.
TlvxZipLocalFile::TlvxZipLocalFile() : FileData(std::make_unique<TMemoryStream>()) {}

TlvxZipLocalFile::~TlvxZipLocalFile() = default;

void TlvxZipLocalFile::SaveToStream(TStream *Stream)
{
    LocalFileHeader.SaveToStream(Stream);
    // The data must follow its header immediately; the header's CompressedSize says how many bytes
    // to read.
    if (FileData && FileData->Size() > 0)
        Stream->WriteBuffer(FileData->Memory(), FileData->Size());
}

// ---- archive ----

TlvxZipArchive::TlvxZipArchive() : m_errors(std::make_unique<TStringList>()), m_fileList(std::make_unique<TStringList>())
{
}

TlvxZipArchive::~TlvxZipArchive() = default;

void TlvxZipArchive::Clear()
{
    m_errors->Clear();
    m_fileList->Clear();
    // RootFolder is cleared too, so the first file added afterwards sets it again.
    RootFolder.clear();
    Comment.clear();
}

int TlvxZipArchive::FileCount() const
{
    return m_fileList->Count();
}

void TlvxZipArchive::AddFile(const QString &FileName)
{
    // A missing file is recorded in the error list rather than raising, and it is left out of the
    // archive.
    if (!FileExists(FileName)) {
        m_errors->Add(QStringLiteral("File ") + FileName + QStringLiteral(" not found!"));
        return;
    }
    m_fileList->Add(FileName);
    // The folder of the first file added becomes the prefix stripped from stored names. It is kept
    // in the ANSI code page because WriteArchive compares it against names already converted to
    // that code page.
    if (RootFolder.isEmpty())
        RootFolder = UnicodeToCodePage(ExtractFilePath(FileName), CP_ACP);
}

void TlvxZipArchive::AddDir(const QString &DirName)
{
    if (!DirectoryExists(DirName))
        return;
    const QString folder = IncludeTrailingPathDelimiter(DirName);
    // Hidden entries and special files (devices, pipes, sockets) are left
    // out, as are "." and "..".
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString path = folder + entry.fileName();
        if (entry.isDir()) {
            // A linked folder may contain its own ancestor: following it
            // would never end.
            if (!entry.isSymLink())
                AddDir(path);
        } else {
            AddFile(path);
        }
    }
}

void TlvxZipArchive::SaveToFile(const QString &FileName)
{
    // Creating the file truncates any existing archive, and the exclusive share mode keeps other
    // writers out while it is built.
    TFileStream stream(FileName, fmCreate | fmShareExclusive);
    SaveToStream(&stream);
}

void TlvxZipArchive::SaveToStream(TStream *Stream)
{
    WriteArchive(Stream, m_fileList.get(), false);
}

void TlvxZipArchive::SaveToStreamFromList(TStream *Stream, TStringList *FileStreams)
{
    // Each string is the member name and its object must be a TStream holding the data;
    // WriteArchive raises for an entry without one.
    WriteArchive(Stream, FileStreams, true);
}

void TlvxZipArchive::WriteArchive(TStream *Stream, TStrings *Names, bool FromList)
{
    std::vector<std::unique_ptr<TlvxZipLocalFile>> files;
    const int count = Names->Count();
    files.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto file = std::make_unique<TlvxZipLocalFile>();
        TlvxZipLocalFileHeader &header = file->LocalFileHeader;
        const QString path = Names->Strings(i);

        QByteArray name = UnicodeToCodePage(path, CP_ACP);
        if (!RootFolder.isEmpty()) {
            // With RootFolder "C:\Rel\", the path "C:\Rel\sub\a.pdf" becomes "sub\a.pdf", which
            // SetFileName then stores as "sub/a.pdf".
            const qsizetype at = name.indexOf(RootFolder);
            if (at >= 0)
                name.remove(at, RootFolder.size());
        }
        // A name must be relative: readers refuse or strip a leading "/".
        qsizetype lead = 0;
        while (lead < name.size() && (name[lead] == '/' || name[lead] == '\\'))
            ++lead;
        header.SetFileName(name.mid(lead));

        std::unique_ptr<TFileStream> fileStream;
        TStream *source;
        if (FromList) {
            source = dynamic_cast<TStream *>(Names->Objects(i));
            if (!source)
                throw EWriteError(QStringLiteral("O membro \"%1\" do ZIP não tem dados").arg(path));
        } else {
            fileStream = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
            source = fileStream.get();
        }

        // The uncompressed size comes from the source itself, both for the store-or-deflate choice
        // and for the header.
        const qint64 size = source->Size();
        // Stored members are copied verbatim; a zero-byte member gets a header and no data.
        if (size <= kStoreLimit) {
            if (size > 0)
                file->FileData->CopyFrom(source, 0);
            header.CompressionMethod = kStored;
        } else {
            TMemoryStream packed;
            lvxCompressStream(source, &packed, zcDefault);
            // The zlib frame is a 2-byte header and a 4-byte Adler-32
            // trailer around the raw deflate data a ZIP member holds.
            if (packed.Size() < 6)
                throw EZCompressionError(QStringLiteral("Dados comprimidos incompletos"));
            // With 106 packed bytes, the 100 bytes from offset 2 are kept, dropping the zlib
            // header and the Adler-32 trailer.
            file->FileData->WriteBuffer(packed.Memory() + 2, packed.Size() - 6);
            header.CompressionMethod = kDeflated;
        }
        header.CompressedSize = uint32_t(file->FileData->Size());
        header.UnCompressedSize = uint32_t(size);
        header.Crc32 = lvxStreamCRC32(source);
        // The offset is taken before the header is written, because the central record must point
        // at the header's first byte.
        file->Offset = uint32_t(Stream->Position());

        // Streams from a list have no file on disk, so they are stamped with the current time.
        const uint32_t dos = lvxDateTimeToDosDateTime(FromList ? Now() : FileCreationTime(path));
        header.LastModFileDate = uint16_t(dos >> 16);
        header.LastModFileTime = uint16_t(dos);

        file->SaveToStream(Stream);
        if (OnProgress)
            OnProgress(this);
        // Only the header is needed for the second pass; dropping the data keeps memory to one
        // member at a time.
        file->FileData.reset();
        files.push_back(std::move(file));
    }

    // The central directory starts right after the last member's data; its start and length go
    // into the end record.
    const qint64 start = Stream->Position();
    for (auto &file : files) {
        const TlvxZipLocalFileHeader &local = file->LocalFileHeader;
        TlvxZipFileHeader header;
        header.CompressionMethod = local.CompressionMethod;
        header.LastModFileTime = local.LastModFileTime;
        header.LastModFileDate = local.LastModFileDate;
        header.GeneralPurpose = local.GeneralPurpose;
        header.Crc32 = local.Crc32;
        header.CompressedSize = local.CompressedSize;
        header.UnCompressedSize = local.UnCompressedSize;
        header.RelativeOffsetLocalHeader = file->Offset;
        // The name passes through ZipName again; since it already holds no "\", it stays identical
        // to the local header's name.
        header.SetFileName(local.FileName());
        header.SaveToStream(Stream);
        // Each member is freed once its central record is written, as nothing else reads it later.
        file.reset();
    }

    TlvxZipCentralDirectory end;
    // The archive is written as a single disk, so the per-disk and total counts are the same.
    end.TotalOfEntriesCentralDirOnDisk = uint16_t(count);
    end.TotalOfEntriesCentralDir = uint16_t(count);
    end.SizeOfCentralDir = uint32_t(Stream->Position() - start);
    end.OffsetStartingDiskDir = uint32_t(start);
    end.SaveToStream(Stream);
}
