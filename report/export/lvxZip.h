#pragma once
// A write-only ZIP archive: members of up to 128 bytes are stored, larger
// ones deflated; no encryption, no ZIP64, no data descriptors, one disk.
// Offsets are positions in the target stream, so an archive written after
// other data records offsets from the stream's start.
#include "platform/core/Lists.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class TStream;
class TMemoryStream;

class TlvxZipLocalFileHeader {
public:
    TlvxZipLocalFileHeader();
    void SaveToStream(TStream *Stream) const;

    // Backslashes become "/"; the length field follows.
    void SetFileName(const QByteArray &Value);
    void SetExtraField(const QByteArray &Value);
    const QByteArray &FileName() const { return m_fileName; }
    const QByteArray &ExtraField() const { return m_extraField; }

    uint32_t LocalFileHeaderSignature;
    uint16_t Version;
    uint16_t GeneralPurpose = 0;
    uint16_t CompressionMethod = 0;
    uint16_t LastModFileTime = 0;
    uint16_t LastModFileDate = 0;
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UnCompressedSize = 0;
    uint16_t FileNameLength = 0;
    uint16_t ExtraFieldLength = 0;

private:
    QByteArray m_fileName;
    QByteArray m_extraField;
};

class TlvxZipFileHeader {
public:
    TlvxZipFileHeader();
    void SaveToStream(TStream *Stream) const;

    void SetFileName(const QByteArray &Value);
    void SetExtraField(const QByteArray &Value);
    void SetFileComment(const QByteArray &Value);
    const QByteArray &FileName() const { return m_fileName; }

    uint32_t CentralFileHeaderSignature;
    uint16_t VersionMadeBy;
    uint16_t VersionNeeded;
    uint16_t GeneralPurpose = 0;
    uint16_t CompressionMethod = 0;
    uint16_t LastModFileTime = 0;
    uint16_t LastModFileDate = 0;
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UnCompressedSize = 0;
    uint16_t FileNameLength = 0;
    uint16_t ExtraFieldLength = 0;
    uint16_t FileCommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalFileAttribute = 0;
    uint32_t ExternalFileAttribute = 0;
    uint32_t RelativeOffsetLocalHeader = 0;

private:
    QByteArray m_fileName;
    QByteArray m_extraField;
    QByteArray m_fileComment;
};

// The end of central directory record.
class TlvxZipCentralDirectory {
public:
    TlvxZipCentralDirectory();
    void SaveToStream(TStream *Stream) const;

    void SetComment(const QByteArray &Value);
    const QByteArray &Comment() const { return m_comment; }

    uint32_t EndOfChentralDirSignature;
    uint16_t NumberOfTheDisk = 0;
    uint16_t NumberOfTheDiskStartCentralDir = 0;
    uint16_t TotalOfEntriesCentralDirOnDisk = 0;
    uint16_t TotalOfEntriesCentralDir = 0;
    uint32_t SizeOfCentralDir = 0;
    uint32_t OffsetStartingDiskDir = 0;
    uint16_t CommentLength = 0;

private:
    QByteArray m_comment;
};

// One member while the archive is written: its local header and its stored
// or deflated bytes.
class TlvxZipLocalFile {
public:
    TlvxZipLocalFile();
    ~TlvxZipLocalFile();
    void SaveToStream(TStream *Stream);

    TlvxZipLocalFileHeader LocalFileHeader;
    std::unique_ptr<TMemoryStream> FileData;
    uint32_t Offset = 0;
};

class TlvxZipArchive : public TObject {
    QUIRAMOR_CLASS(TlvxZipArchive, TObject)
public:
    TlvxZipArchive();
    ~TlvxZipArchive() override;

    void Clear();
    // A missing file is not added; "File <name> not found!" goes to Errors.
    // The first file added sets an empty RootFolder to its folder.
    void AddFile(const QString &FileName);
    // Every visible file of the folder and, recursively, of its sub-folders.
    void AddDir(const QString &DirName);
    void SaveToFile(const QString &FileName);
    // Writes the listed files from disk.
    void SaveToStream(TStream *Stream);
    // Members named by the list's strings, their data in the list's objects
    // (streams, read from their start).
    void SaveToStreamFromList(TStream *Stream, TStringList *FileStreams);

    int FileCount() const;
    TStringList *Errors() const { return m_errors.get(); }
    TStringList *FileList() const { return m_fileList.get(); }

    // Single-byte text removed from each path to form the member name.
    QByteArray RootFolder;
    // Kept, but not written to the archive.
    QByteArray Comment;
    // Called with the archive after each member's local entry is written.
    TNotifyEvent OnProgress;

private:
    void WriteArchive(TStream *Stream, TStrings *Names, bool FromList);

    std::unique_ptr<TStringList> m_errors;
    std::unique_ptr<TStringList> m_fileList;
};

// The MS-DOS date (high word) and time (low word) of a local date-time;
// 0 before 1980, the last representable moment after 2107.
uint32_t lvxDateTimeToDosDateTime(double DateTime);
