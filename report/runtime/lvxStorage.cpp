/*
 * Implements growable arrays of fixed-size items over a vector whose length is the capacity, with
 * Count as the used prefix. Every item access goes through ItemPointer, which checks against
 * Count, so a new slot is counted before it is written. Growth, insert, delete, exchange and sort
 * move raw bytes sized by ItemSize. The object list overrides the moving operations to shift a
 * parallel object vector in step with the values. TCachedStream gathers writes in a byte buffer
 * and passes them on when it fills, on Seek and on destruction.
 */
#include "report/runtime/lvxStorage.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include "platform/core/SysUtils.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Every index and count failure in this file ends here, as EAssertionFailed.
[[noreturn]] void IndexOutOfBounds()
{
    throw EAssertionFailed(QStringLiteral("Index out of bounds (lvxStorage.cpp, line 1820)"));
}

// Item Index + Offset of a contiguous block, from the address of item Index
// (the item past the end has no checked address of its own).
char *ItemAt(void *Base, int Offset, int ItemSize)
{
    return static_cast<char *>(Base) + qsizetype(Offset) * ItemSize;
}

} // namespace

lvxStorage::TlvxArray::~TlvxArray() = default;

// -------------------------------------------------------------- TlvxBaseArray

void TlvxBaseArray::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= FCount)
        IndexOutOfBounds();
}

void TlvxBaseArray::SetCount(int Value)
{
    // A negative count would make the next append write before the block.
    if (Value < 0)
        IndexOutOfBounds();
    // Growing past the capacity resizes to exactly Value, not by a growth step; shrinking keeps
    // the capacity and its storage.
    if (Value != FCount && Value > FCapacity)
        ResizeStorage(Value);
    FCount = Value;
}

void TlvxBaseArray::GrowCapacity()
{
    // Under 9 adds 4, 9 to 64 adds 16, above 64 adds a quarter: from 0 the capacities run 4, 8,
    // 12, 28, 44, 60, 76, 95.
    int Delta;
    if (FCapacity > 64)
        Delta = FCapacity / 4;
    else if (FCapacity < 9)
        Delta = 4;
    else
        Delta = 16;
    ResizeStorage(FCapacity + Delta);
}

void TlvxBaseArray::Clear()
{
    SetCount(0);
    ResizeStorage(0);
}

void TlvxBaseArray::Exchange(int Index1, int Index2)
{
    const int Size = ItemSize();
    // Both lookups check their index, so an index outside 0..Count-1 fails before any byte moves.
    char *Item1 = static_cast<char *>(ItemPointer(Index1));
    char *Item2 = static_cast<char *>(ItemPointer(Index2));
    std::vector<char> Temp(static_cast<size_t>(Size));
    std::memcpy(Temp.data(), Item1, size_t(Size));
    std::memcpy(Item1, Item2, size_t(Size));
    std::memcpy(Item2, Temp.data(), size_t(Size));
}

void TlvxBaseArray::Delete(int Index)
{
    const int Size = ItemSize();
    char *Item = static_cast<char *>(ItemPointer(Index));
    // Shifts the Count-Index-1 items after Index down one slot; deleting the last item moves zero
    // bytes.
    std::memmove(Item, ItemAt(Item, 1, Size), size_t(FCount - Index - 1) * size_t(Size));
    SetCount(FCount - 1);
}

void TlvxBaseArray::Sort(TlvxArraySortCompare Compare, int Min, int Max)
{
    // An empty array sorts as Min 0 and Max -1 and returns here.
    if (Min >= Max)
        return;
    const int Size = ItemSize();
    // A copy: the exchanges below may move the pivot item itself.
    std::vector<char> Pivot(static_cast<size_t>(Size));
    std::memcpy(Pivot.data(), ItemPointer((Min + Max) / 2), size_t(Size));
    int i = Min;
    int j = Max;
    // Hoare partition: i stops at an item not below the pivot and j at one not above it;
    // afterwards Min..j and i..Max remain to sort.
    while (i <= j) {
        while (Compare(ItemPointer(i), Pivot.data()) < 0)
            ++i;
        while (Compare(Pivot.data(), ItemPointer(j)) < 0)
            --j;
        if (i <= j) {
            Exchange(i, j);
            ++i;
            --j;
        }
    }
    if (Min < j)
        Sort(Compare, Min, j);
    if (i < Max)
        Sort(Compare, i, Max);
}

// ----------------------------------------------------------- TlvxExtArrayBase

void TlvxExtArrayBase::Append(Extended Value)
{
    if (FCapacity < FCount + 1)
        GrowCapacity();
    // The count rises before SetItem because ItemPointer accepts only indexes below Count.
    SetCount(FCount + 1);
    SetItem(FCount - 1, Value);
}

void TlvxExtArrayBase::Insert(int Index, Extended Value)
{
    if (FCapacity < FCount + 1)
        GrowCapacity();
    // Checked against the old count, so an Index equal to Count fails; adding at the end goes
    // through Append.
    CheckIndex(Index);
    SetCount(FCount + 1);
    const int Size = ItemSize();
    char *Item = static_cast<char *>(ItemPointer(Index));
    // Once the count has risen, Count-Index-1 is the old number of items from Index on, and each
    // moves up one slot to free Index.
    std::memmove(ItemAt(Item, 1, Size), Item, size_t(FCount - Index - 1) * size_t(Size));
    SetItem(Index, Value);
}

// --------------------------------------------------------------- TlvxExtArray

void *TlvxExtArray::ItemPointer(int Index)
{
    CheckIndex(Index);
    return &FArray[size_t(Index)];
}

void TlvxExtArray::ResizeStorage(int NewCapacity)
{
    FArray.resize(size_t(NewCapacity));
    // All bits set is a not-a-number Extended: unset items are recognisable.
    if (NewCapacity > FCount)
        std::memset(FArray.data() + FCount, FZero ? 0 : 0xFF, size_t(NewCapacity - FCount) * sizeof(Extended));
    FCapacity = NewCapacity;
}

Extended TlvxExtArray::GetItem(int Index)
{
    return *static_cast<Extended *>(ItemPointer(Index));
}

void TlvxExtArray::SetItem(int Index, Extended Value)
{
    *static_cast<Extended *>(ItemPointer(Index)) = Value;
}

// ----------------------------------------------------- TlvxExtendedObjectList

TlvxExtendedObjectList::~TlvxExtendedObjectList()
{
    if (FreeObjects)
        Clear();
}

void TlvxExtendedObjectList::ResizeStorage(int NewCapacity)
{
    TlvxExtArray::ResizeStorage(NewCapacity);
    // The object vector keeps the value vector's length, with nullptr in new slots.
    FObjectList.resize(size_t(NewCapacity), nullptr);
}

void TlvxExtendedObjectList::Clear()
{
    if (FreeObjects) {
        for (int i = 0; i < FCount; ++i) {
            // Each freed slot is nulled, so a later Clear cannot free the same object again.
            delete FObjectList[size_t(i)];
            FObjectList[size_t(i)] = nullptr;
        }
    }
    TlvxExtArray::Clear();
}

void TlvxExtendedObjectList::Exchange(int Index1, int Index2)
{
    TlvxExtArray::Exchange(Index1, Index2);
    std::swap(FObjectList[size_t(Index1)], FObjectList[size_t(Index2)]);
}

void TlvxExtendedObjectList::Delete(int Index)
{
    CheckIndex(Index);
    // Objects shift down before the value Delete lowers Count, so the range still reaches the old
    // last item, whose slot is then emptied; the removed object is not freed.
    const auto At = FObjectList.begin() + Index;
    std::move(At + 1, FObjectList.begin() + FCount, At);
    FObjectList[size_t(FCount - 1)] = nullptr;
    TlvxExtArray::Delete(Index);
}

void TlvxExtendedObjectList::AppendObject(Extended Value, TObject *aObject)
{
    Append(Value);
    FObjectList[size_t(FCount - 1)] = aObject;
}

void TlvxExtendedObjectList::InsertObject(int Index, Extended Value, TObject *aObject)
{
    // An empty list has no index that Insert accepts, so the first item goes through AppendObject.
    if (FCount == 0) {
        AppendObject(Value, aObject);
        return;
    }
    Insert(Index, Value);
    const auto At = FObjectList.begin() + Index;
    // Insert has already raised Count, so the objects from Index to the old last one move up one
    // slot, leaving Index free for aObject.
    std::move_backward(At, FObjectList.begin() + FCount - 1, FObjectList.begin() + FCount);
    FObjectList[size_t(Index)] = aObject;
}

TObject *TlvxExtendedObjectList::GetObject(int Index)
{
    CheckIndex(Index);
    return FObjectList[size_t(Index)];
}

void TlvxExtendedObjectList::SetObject(int Index, TObject *aObject)
{
    CheckIndex(Index);
    FObjectList[size_t(Index)] = aObject;
}

void TlvxExtendedObjectList::SortList()
{
    // Positions closer than a hundredth count as the same place.
    Sort(
        [](const void *Item1, const void *Item2) -> int {
            // Example: 2.003 and 2.001 both become 200 and compare equal, so their order depends
            // on the quicksort's exchanges.
            const Extended a = std::nearbyint(*static_cast<const Extended *>(Item1) * 100);
            const Extended b = std::nearbyint(*static_cast<const Extended *>(Item2) * 100);
            if (a < b)
                return -1;
            if (a > b)
                return 1;
            return 0;
        },
        0, FCount - 1);
}

// -------------------------------------------------------------- TCachedStream

QUIRAMOR_IMPLEMENT_CLASS(TCachedStream)

TCachedStream::TCachedStream(TStream *Stream, bool DeleteOnDestroy)
    : FStream(Stream), FDeleteOnDestroy(DeleteOnDestroy)
{
    SetCacheSize(4096);
}

TCachedStream::~TCachedStream()
{
    // A destructor cannot pass the target's write error on; callers that
    // need to know write out with Seek before freeing the stream.
    try {
        Flush();
    } catch (const Exception &) {
    }
    if (FDeleteOnDestroy)
        delete FStream;
}

void TCachedStream::Flush()
{
    if (FUsed == 0)
        return;
    const int Used = FUsed;
    // Emptied first: after a failed write the bytes must not be written again.
    FUsed = 0;
    FStream->WriteBuffer(FChunk.constData(), Used);
}

qint64 TCachedStream::Read(void *, qint64)
{
    throw EStreamError(Format(QStringLiteral("%s does not support reading"), {ClassName()}));
}

qint64 TCachedStream::Write(const void *Buffer, qint64 Count)
{
    if (Count <= 0)
        return 0;
    const int Size = CacheSize();
    // A zero-size cache writes straight through and never touches FChunk.
    if (Size == 0) {
        FStream->WriteBuffer(Buffer, Count);
        return Count;
    }
    const char *From = static_cast<const char *>(Buffer);
    qint64 Left = Count;
    // With a 4096-byte cache, 5000 bytes written into an empty cache copy 4096, write them out,
    // and keep the other 904 cached; the full Count is reported.
    while (Left > 0) {
        const int Piece = int(std::min<qint64>(Left, Size - FUsed));
        std::memcpy(FChunk.data() + FUsed, From, size_t(Piece));
        FUsed += Piece;
        From += Piece;
        Left -= Piece;
        if (FUsed == Size)
            Flush();
    }
    return Count;
}

qint64 TCachedStream::Seek(qint64 Offset, int Origin)
{
    // Cached bytes reach the target before it moves, so they land where they were written.
    Flush();
    return FStream->Seek(Offset, Origin);
}

void TCachedStream::SetCacheSize(int Value)
{
    // FUsed indexes into FChunk, so resizing while bytes are cached is refused.
    if (FUsed > 0)
        throw EStreamError(QStringLiteral("Changing cache size is allowed only when the cache is empty"));
    if (Value < 0)
        throw ERangeError(OutOfRangeText());
    FChunk.resize(Value);
}
