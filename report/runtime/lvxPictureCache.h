#pragma once
// Pictures of prepared pages, each stored once: their bytes lie back to back
// in a few large segments (memory streams, or "lvPic" temporary files), and
// objects refer to a picture by its number from 1.
#include "report/model/lvxLinePictureView.h"
#include "platform/core/Streams.h"
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

class TGraphic;
class TlvxXMLItem;
class TlvxPictureView;

// Where one picture lies.
struct TlvxCacheItem {
    int Segment = 0;
    qint64 Offset = 0;
};

class TlvxCacheList {
public:
    // A new zeroed record at the end.
    TlvxCacheItem *Add();
    int Count() const { return int(m_items.size()); }
    TlvxCacheItem *Items(int Index) const { return m_items.at(size_t(Index)).get(); }
    TlvxCacheItem *operator[](int Index) const { return Items(Index); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TlvxCacheItem>> m_items;
};

// While FSz is non-zero the stream pretends to end there, so that a loader
// measuring the stream sees the end of one picture, not of the segment.
class TlvxMemoryStream : public TMemoryStream {
public:
    qint64 Seek(qint64 offset, int origin) override;
    qint64 Size() override;
    qint64 FSz = 0;
};

class TlvxFileStream : public TFileStream {
public:
    explicit TlvxFileStream(const QString &FileName) : TFileStream(FileName, fmOpenReadWrite) {}
    qint64 Seek(qint64 offset, int origin) override;
    qint64 Size() override;
    qint64 FSz = 0;
};

class TlvxPictureCache {
public:
    TlvxPictureCache();
    ~TlvxPictureCache();
    TlvxPictureCache(const TlvxPictureCache &) = delete;
    TlvxPictureCache &operator=(const TlvxPictureCache &) = delete;

    void Clear();
    int Count() const { return m_items.Count(); }

    // A view with a graphic gets ImageIndex := the new picture's number;
    // without one, ImageIndex := 0 and nothing is stored.
    void AddPicture(TlvxPictureView *Picture);
    // An ImageIndex out of range empties the view's picture; otherwise the
    // view loads the cached bytes.
    void GetPicture(TlvxPictureView *Picture);
    // Nothing for nil or a 0 x 0 graphic; otherwise ImageIndex := the new
    // picture's number and its bytes are stored.
    void AddPicture(TGraphic *aGraphic, int &ImageIndex);
    // For 1 <= ImageIndex <= Count the graphic loads the cached bytes;
    // otherwise nothing.
    void GetPicture(TGraphic *aGraphic, int ImageIndex);
    // The stored bytes of picture Index (1-based); empty out of range.
    QByteArray PictureBytes(int ImageIndex);
    // Stores Bytes as the next picture and returns its number.
    int AddBytes(const QByteArray &Bytes);

    // One "item" per picture with "stream" = its bytes in upper-case hex.
    void SaveToXML(TlvxXMLItem *Item);
    // Clear, then the pictures of Item's children. Text that is not an even
    // number of hex digits raises "Invalid file format".
    void LoadFromXML(TlvxXMLItem *Item);

    void AddSegment();

    bool UseFileCache() const { return m_useFileCache; }
    // Ignored once a segment exists.
    void SetUseFileCache(bool Value);
    const QString &TempDir() const { return m_tempDir; }
    void SetTempDir(const QString &Value);
    // The segments' temporary files (file mode), in segment order.
    const QStringList &TempFiles() const { return m_tempFile; }

    // A segment is closed at this size so that offsets stay below 2^31.
    static constexpr qint64 MaxSegmentSize = 1789569706;

private:
    TStream *AppendItem();
    TStream *PositionAt(int ImageIndex, qint64 &Length);
    void SetSz(int Segment, qint64 Value);
    static QString WriteHexBytes(const QByteArray &Bytes);
    static QByteArray ReadHexBytes(const QString &Text);

    TlvxCacheList m_items;
    std::vector<std::unique_ptr<TStream>> m_cacheStreamList;
    QStringList m_tempFile;
    QString m_tempDir;
    bool m_useFileCache = false;
};
