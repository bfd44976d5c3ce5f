#pragma once
// Two small storage blocks of the engine:
// - growable arrays of fixed-size items kept in one block (amortized growth,
//   in-place insert, delete, exchange and quicksort); the Extended array with
//   an object per item keeps the positions of shifted objects;
// - TCachedStream, a write-only wrapper that gathers small writes into
//   CacheSize-byte writes to its target stream.
#include "platform/core/Streams.h"
#include "platform/core/Types.h"
#include <QByteArray>
#include <vector>

class TObject;

// Compares two items given by their addresses: < 0, 0 or > 0.
using TlvxArraySortCompare = int (*)(const void *Item1, const void *Item2);

// The report model has a variables collection of the same name; this one
// lives in the unit's namespace so the two never meet.
namespace lvxStorage {

class TlvxArray {
public:
    TlvxArray() = default;
    TlvxArray(const TlvxArray &) = delete;
    TlvxArray &operator=(const TlvxArray &) = delete;
    virtual ~TlvxArray();

    // Whether new storage reads as zeros (true) or as not-a-number (false).
    virtual bool Zero() const = 0;
    virtual void SetZero(bool Value) = 0;
    virtual int ItemSize() const = 0;
    virtual int Count() const = 0;
    virtual void SetCount(int Value) = 0;
    // The address of item Index; fails the index check outside 0..Count-1.
    virtual void *ItemPointer(int Index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int Index1, int Index2) = 0;
    virtual void Delete(int Index) = 0;
    // Quicksort of the items Min..Max.
    virtual void Sort(TlvxArraySortCompare Compare, int Min, int Max) = 0;
};

} // namespace lvxStorage

class TlvxBaseArray : public lvxStorage::TlvxArray {
public:
    int Count() const override { return FCount; }
    void SetCount(int Value) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    void Delete(int Index) override;
    void Sort(TlvxArraySortCompare Compare, int Min, int Max) override;

    int Capacity() const { return FCapacity; }

    virtual void GrowCapacity();
    virtual void ResizeStorage(int NewCapacity) = 0;

protected:
    // Raises EAssertionFailed "Index out of bounds" unless 0 <= Index < Count.
    void CheckIndex(int Index) const;

    int FCapacity = 0;
    bool FSorted = false;
    int FCount = 0;
};

class TlvxExtArrayBase : public TlvxBaseArray {
public:
    virtual Extended GetItem(int Index) = 0;
    virtual void SetItem(int Index, Extended Value) = 0;
    Extended Items(int Index) { return GetItem(Index); }
    Extended operator[](int Index) { return GetItem(Index); }

    void Append(Extended Value);
    // Index must name an existing item; it and the ones after move up.
    void Insert(int Index, Extended Value);
};

class TlvxExtArray : public TlvxExtArrayBase {
public:
    bool Zero() const override { return FZero; }
    void SetZero(bool Value) override { FZero = Value; }
    int ItemSize() const override { return int(sizeof(Extended)); }
    void *ItemPointer(int Index) override;
    void ResizeStorage(int NewCapacity) override;
    Extended GetItem(int Index) override;
    void SetItem(int Index, Extended Value) override;

protected:
    std::vector<Extended> FArray;
    bool FZero = false;
};

// Extended values, each with an object; the objects follow their values
// through every move.
class TlvxExtendedObjectList : public TlvxExtArray {
public:
    // Frees the objects when FreeObjects is set.
    ~TlvxExtendedObjectList() override;

    void ResizeStorage(int NewCapacity) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    void Delete(int Index) override;

    void AppendObject(Extended Value, TObject *aObject);
    // On an empty list this appends; otherwise Index must name an existing item.
    void InsertObject(int Index, Extended Value, TObject *aObject);
    TObject *GetObject(int Index);
    void SetObject(int Index, TObject *aObject);
    TObject *Objects(int Index) { return GetObject(Index); }
    // Ascending by value rounded to hundredths.
    void SortList();

    // Clear (and destruction) free the objects.
    bool FreeObjects = false;

protected:
    std::vector<TObject *> FObjectList;
};

// Write-only buffering over another stream. Seek writes out the cache first,
// so Position and Size are the target's. Destruction writes out what is left;
// a caller that must see a failing final write calls Seek (or Position) first.
class TCachedStream : public TStream {
    QUIRAMOR_CLASS(TCachedStream, TStream)
public:
    // With DeleteOnDestroy the wrapper owns and frees Stream.
    TCachedStream(TStream *Stream, bool DeleteOnDestroy);
    ~TCachedStream() override;

    // Raises EStreamError "TCachedStream does not support reading".
    qint64 Read(void *Buffer, qint64 Count) override;
    qint64 Write(const void *Buffer, qint64 Count) override;
    qint64 Seek(qint64 Offset, int Origin) override;

    int CacheSize() const { return int(FChunk.size()); }
    // Raises EStreamError while bytes are cached; a size of 0 writes through.
    void SetCacheSize(int Value);

private:
    void Flush();

    TStream *FStream;
    bool FDeleteOnDestroy;
    QByteArray FChunk;
    int FUsed = 0;
};
