/*
 * Appends picture bytes to segment streams and reads them back by their 1-based number. AppendItem
 * uses the last segment and opens a new one once that segment has reached MaxSegmentSize; it
 * records each picture's segment and offset in m_items. A picture's length is the distance to the
 * next record in the same segment, or to the segment's end. To read a picture, PositionAt seeks to
 * its offset, and SetSz makes the segment seem to end after that picture while a loader reads,
 * then resets it. The XML form stores each picture as hex text.
 */
#include "report/runtime/lvxPictureCache.h"
#include "report/model/lvxLinePictureView.h"
#include "platform/core/Files.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxXML.h"

// --- segment streams --------------------------------------------------------

qint64 TlvxMemoryStream::Seek(qint64 offset, int origin)
{
    // Only a seek to the end is redirected. While FSz is set, a loader asking for the end lands at
    // the picture's end; every other seek passes through unchanged.
    if (FSz != 0 && offset == 0 && origin == soFromEnd)
        return TMemoryStream::Seek(FSz, soFromBeginning);
    return TMemoryStream::Seek(offset, origin);
}

qint64 TlvxMemoryStream::Size()
{
    return FSz != 0 ? FSz : TMemoryStream::Size();
}

qint64 TlvxFileStream::Seek(qint64 offset, int origin)
{
    if (FSz != 0 && offset == 0 && origin == soFromEnd)
        return TFileStream::Seek(FSz, soFromBeginning);
    return TFileStream::Seek(offset, origin);
}

qint64 TlvxFileStream::Size()
{
    if (FSz != 0)
        return FSz;
    // The size is found by seeking to the end and then back, so the caller's position survives the
    // call.
    const qint64 position = TFileStream::Seek(0, soFromCurrent);
    const qint64 size = TFileStream::Seek(0, soFromEnd);
    TFileStream::Seek(position, soFromBeginning);
    return size;
}

// --- index ------------------------------------------------------------------

TlvxCacheItem *TlvxCacheList::Add()
{
    m_items.push_back(std::make_unique<TlvxCacheItem>());
    return m_items.back().get();
}

// --- the cache --------------------------------------------------------------

TlvxPictureCache::TlvxPictureCache() = default;

TlvxPictureCache::~TlvxPictureCache()
{
    Clear();
}

void TlvxPictureCache::SetUseFileCache(bool Value)
{
    // The mode decides which kind of stream AddSegment creates and whether Clear deletes files, so
    // it can change only while no segment exists.
    if (m_cacheStreamList.empty())
        m_useFileCache = Value;
}

void TlvxPictureCache::SetTempDir(const QString &Value)
{
    if (m_cacheStreamList.empty())
        m_tempDir = Value;
}

void TlvxPictureCache::Clear()
{
    // Each stream is released before its file is deleted. In file mode the names are taken from
    // the front, one per segment, in segment order.
    for (size_t i = 0; i < m_cacheStreamList.size(); ++i) {
        m_cacheStreamList[i].reset();
        if (m_useFileCache && !m_tempFile.isEmpty())
            DeleteFile(m_tempFile.takeFirst());
    }
    m_cacheStreamList.clear();
    m_tempFile.clear();
    m_items.Clear();
}

void TlvxPictureCache::AddSegment()
{
    std::unique_ptr<TStream> segment;
    if (m_useFileCache) {
        // The platform adds the missing trailing delimiter itself.
        const QString name = GetTempFileName(m_tempDir, QStringLiteral("lvPic"));
        m_tempFile.append(name);
        segment = std::make_unique<TlvxFileStream>(name);
    } else {
        segment = std::make_unique<TlvxMemoryStream>();
    }
    m_cacheStreamList.push_back(std::move(segment));
}

TStream *TlvxPictureCache::AppendItem()
{
    // The limit is checked before writing, so the picture that crosses MaxSegmentSize still goes
    // whole into the old segment; the next picture opens a new one.
    if (m_cacheStreamList.empty() || m_cacheStreamList.back()->Size() >= MaxSegmentSize)
        AddSegment();
    TStream *segment = m_cacheStreamList.back().get();
    TlvxCacheItem *item = m_items.Add();
    // The new picture starts at the segment's current end. For example, after pictures of 100 and
    // 40 bytes in segment 0, the third one gets Segment 0 and Offset 140.
    item->Segment = int(m_cacheStreamList.size()) - 1;
    item->Offset = segment->Size();
    segment->SetPosition(item->Offset);
    return segment;
}

int TlvxPictureCache::AddBytes(const QByteArray &Bytes)
{
    AppendItem()->WriteBuffer(Bytes);
    // The new picture's number is the new count, so numbering starts at 1.
    return Count();
}

void TlvxPictureCache::AddPicture(TGraphic *aGraphic, int &ImageIndex)
{
    // A graphic whose width and height are both zero is skipped, and ImageIndex keeps the value it
    // had.
    if (!aGraphic || (aGraphic->Width() == 0 && aGraphic->Height() == 0))
        return;
    ImageIndex = AddBytes(aGraphic->SaveToData());
}

void TlvxPictureCache::AddPicture(TlvxPictureView *Picture)
{
    TGraphic *graphic = Picture->Picture()->Graphic();
    // A view without a graphic gets index 0, which GetPicture treats as out of range and answers
    // by emptying the picture.
    Picture->SetImageIndex(graphic ? AddBytes(graphic->SaveToData()) : 0);
}

void TlvxPictureCache::GetPicture(TlvxPictureView *Picture)
{
    const int index = Picture->ImageIndex();
    if (index < 1 || index > Count()) {
        Picture->Picture()->SetGraphic(nullptr);
        return;
    }
    if (m_cacheStreamList.empty())
        return;
    qint64 length = 0;
    TStream *segment = PositionAt(index, length);
    const int seg = m_items[index - 1]->Segment;
    // The loader measures the stream: let it end with this picture.
    SetSz(seg, segment->Position() + length);
    // ResetSz restores the segment's full length however LoadPictureFromStream ends, including by
    // exception, so later appends measure the real size and pick the right offset.
    struct ResetSz {
        TlvxPictureCache *Cache;
        int Segment;
        ~ResetSz() { Cache->SetSz(Segment, 0); }
    } reset{this, seg};
    Picture->LoadPictureFromStream(segment, false);
}

void TlvxPictureCache::SetSz(int Segment, qint64 Value)
{
    TStream *s = m_cacheStreamList[size_t(Segment)].get();
    if (auto *m = dynamic_cast<TlvxMemoryStream *>(s))
        m->FSz = Value;
    else if (auto *f = dynamic_cast<TlvxFileStream *>(s))
        f->FSz = Value;
}

// The length of picture n is the next record's offset minus this one when picture n+1 lies in the
// same segment; otherwise it is the segment size minus the offset. For example, offsets 0, 100 and
// 140 in a 200-byte segment give lengths 100, 40 and 60. Callers check that 1 <= ImageIndex <=
// Count.
TStream *TlvxPictureCache::PositionAt(int ImageIndex, qint64 &Length)
{
    const TlvxCacheItem *item = m_items[ImageIndex - 1];
    TStream *segment = m_cacheStreamList[size_t(item->Segment)].get();
    if (ImageIndex < Count() && m_items[ImageIndex]->Segment == item->Segment)
        Length = m_items[ImageIndex]->Offset - item->Offset;
    else
        Length = segment->Size() - item->Offset;
    // The stream is left on the picture's first byte for the caller's read.
    segment->SetPosition(item->Offset);
    return segment;
}

QByteArray TlvxPictureCache::PictureBytes(int ImageIndex)
{
    if (ImageIndex < 1 || ImageIndex > Count() || m_cacheStreamList.empty())
        return QByteArray();
    qint64 length = 0;
    TStream *segment = PositionAt(ImageIndex, length);
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    segment->ReadBuffer(bytes.data(), length);
    return bytes;
}

void TlvxPictureCache::GetPicture(TGraphic *aGraphic, int ImageIndex)
{
    if (!aGraphic || ImageIndex < 1 || ImageIndex > Count() || m_cacheStreamList.empty())
        return;
    qint64 length = 0;
    TStream *segment = PositionAt(ImageIndex, length);
    const int seg = m_items[ImageIndex - 1]->Segment;
    // The loader may measure the stream: let it end with this picture.
    SetSz(seg, segment->Position() + length);
    // This is the same reset as in the view variant, written as an explicit catch, so a throwing
    // loader still clears FSz before the exception propagates.
    try {
        aGraphic->LoadFromStream(segment);
    } catch (...) {
        SetSz(seg, 0);
        throw;
    }
    SetSz(seg, 0);
}

QString TlvxPictureCache::WriteHexBytes(const QByteArray &Bytes)
{
    // Each byte becomes two upper-case hex digits; for example, bytes 0x0A 0xFF give "0AFF".
    return QString::fromLatin1(Bytes.toHex().toUpper());
}

QByteArray TlvxPictureCache::ReadHexBytes(const QString &Text)
{
    // The text comes from a file: refuse anything but pairs of hex digits.
    if (Text.size() % 2 != 0)
        throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
    QByteArray bytes(Text.size() / 2, Qt::Uninitialized);
    auto digit = [](QChar c) -> int {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int hi = digit(Text[2 * i]), lo = digit(Text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        // The first digit of the pair is the high half: "4F" gives 4*16+15 = 79.
        bytes[i] = char(hi * 16 + lo);
    }
    return bytes;
}

void TlvxPictureCache::SaveToXML(TlvxXMLItem *Item)
{
    Item->Clear();
    // Pictures are written in number order, so LoadFromXML, which adds them in child order, gives
    // each one the same number again.
    for (int i = 1; i <= Count(); ++i)
        Item->Add(QStringLiteral("item"))->SetText(QStringLiteral(" stream=\"") + WriteHexBytes(PictureBytes(i)) +
                                                   QLatin1Char('"'));
}

void TlvxPictureCache::LoadFromXML(TlvxXMLItem *Item)
{
    // Clearing first makes the loaded pictures take numbers 1 to Count. A bad hex text throws
    // partway through and leaves the pictures added before it.
    Clear();
    for (int i = 0; i < Item->Count(); ++i)
        AddBytes(ReadHexBytes(Item->Items(i)->Prop(QStringLiteral("stream"))));
}
