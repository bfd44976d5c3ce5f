/*
 * Maps objects to 32-bit handles and class names to class information. HandleTable hands out a
 * handle the first time an object's Handle is asked for, and the object's destructor gives it
 * back. Lookups read the table without a lock, while allocation and release serialize on one
 * mutex. Each class's information is built once by its StaticClass and entered at static
 * initialization into a case-insensitive registry, which has its own mutex and a generation
 * counter bumped on each change.
 */
#include "platform/core/Object.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameKey.h"
#include <QHash>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Handle layout: 20 bits of slot index, 11 bits of generation (never 0, so no
// live handle is 0), bit 31 clear so a handle stays positive as a script integer.
constexpr int kIndexBits = 20;
// With these values, kIndexMask is 1048575, kChunkSize 4096 and kChunkCount 256. Slot 5 at
// generation 1 has the handle (1 << 20) | 5 = 1048581.
constexpr quint32 kIndexMask = (1u << kIndexBits) - 1;
constexpr quint32 kGenerationMax = (1u << 11) - 1;
constexpr int kChunkBits = 12;
constexpr quint32 kChunkSize = 1u << kChunkBits;
constexpr quint32 kChunkCount = (kIndexMask + 1) / kChunkSize;
// Freed slots wait in a queue until this many are free, so a slot comes back
// only after many other frees and a stale handle keeps failing for long.
constexpr quint32 kMinFreeBeforeReuse = 1024;

struct Slot {
    std::atomic<TObject *> object{nullptr};
    std::atomic<quint32> generation{0};
    quint32 nextFree = 0;
};

// Slots live in fixed chunks that never move, so lookups need no lock; only
// allocation and release take it.
class HandleTable {
public:
    quint32 Allocate(TObject *object)
    {
        std::lock_guard guard(m_lock);
        quint32 index;
        // A freed slot is reused once the queue holds enough, or when every index has been handed
        // out and one is free. Otherwise a fresh index is taken, and only when neither is possible
        // does the call throw.
        if (m_freeCount >= kMinFreeBeforeReuse || (m_used > kIndexMask && m_freeCount > 0)) {
            index = m_freeHead;
            m_freeHead = SlotAt(index).nextFree;
            --m_freeCount;
        } else if (m_used <= kIndexMask) {
            index = m_used;
            Slot *&chunk = m_chunkOwners[index >> kChunkBits];
            if (!chunk) {
                chunk = new Slot[kChunkSize];
                // The chunk is published with release before m_used grows past the new index, so a
                // Lookup that accepts the index also sees its chunk.
                m_chunks[index >> kChunkBits].store(chunk, std::memory_order_release);
            }
            // A fresh slot starts at generation 1, so its first handle is never 0.
            chunk[index & (kChunkSize - 1)].generation.store(1, std::memory_order_relaxed);
            m_used.store(m_used + 1, std::memory_order_release);
        } else {
            throw EOutOfMemory(QStringLiteral("Objetos demais"));
        }
        Slot &slot = SlotAt(index);
        slot.object.store(object, std::memory_order_release);
        return (slot.generation.load(std::memory_order_relaxed) << kIndexBits) | index;
    }

    void Release(quint32 handle)
    {
        std::lock_guard guard(m_lock);
        const quint32 index = handle & kIndexMask;
        Slot &slot = SlotAt(index);
        slot.object.store(nullptr, std::memory_order_release);
        // The generation wraps from kGenerationMax back to 1, skipping 0. A slot's handle
        // therefore repeats only after that many releases of the slot.
        quint32 generation = slot.generation.load(std::memory_order_relaxed) + 1;
        if (generation > kGenerationMax)
            generation = 1;
        slot.generation.store(generation, std::memory_order_release);
        slot.nextFree = 0;
        // Freed slots join the tail and Allocate takes from the head, so the oldest free slot is
        // reused first.
        if (m_freeCount == 0)
            m_freeHead = index;
        else
            SlotAt(m_freeTail).nextFree = index;
        m_freeTail = index;
        ++m_freeCount;
    }

    TObject *Lookup(quint32 handle) const
    {
        const quint32 index = handle & kIndexMask;
        const quint32 generation = handle >> kIndexBits;
        // Generation and index are checked before any chunk is touched, since chunks beyond m_used
        // may not exist yet.
        if (generation == 0 || generation > kGenerationMax || index >= m_used.load(std::memory_order_acquire))
            return nullptr;
        const Slot &slot = m_chunks[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
        // A stale handle fails here: its slot's generation moved on when the object was released.
        if (slot.generation.load(std::memory_order_acquire) != generation)
            return nullptr;
        return slot.object.load(std::memory_order_acquire);
    }

private:
    Slot &SlotAt(quint32 index) { return m_chunkOwners[index >> kChunkBits][index & (kChunkSize - 1)]; }

    std::atomic<Slot *> m_chunks[kChunkCount] = {};
    Slot *m_chunkOwners[kChunkCount] = {};
    std::atomic<quint32> m_used{0};
    quint32 m_freeHead = 0;
    quint32 m_freeTail = 0;
    quint32 m_freeCount = 0;
    std::mutex m_lock;
};

// Process-wide and never destroyed: objects freed during static destruction
// still release their handles.
HandleTable &Handles()
{
    static HandleTable *table = new HandleTable;
    return *table;
}

struct ClassRegistry {
    std::mutex lock;
    QHash<TNameKey, TClass> byName; // without regard to case
    std::atomic<int> generation{0};
};

ClassRegistry &Registry()
{
    static ClassRegistry *registry = new ClassRegistry;
    return *registry;
}

} // namespace

TClassInfo::TClassInfo(const char *Name, TClass Parent, TClassFactory Factory, TPublishFunction Publish)
    : m_name(QString::fromLatin1(Name)), m_parent(Parent), m_factory(Factory), m_publish(Publish),
      m_depth(Parent ? Parent->m_depth + 1 : 0)
{
    // The parent's information is made first: it is an argument here.
    if (Parent)
        std::copy(Parent->m_chain, Parent->m_chain + std::min(Parent->m_depth + 1, kChainDepth), m_chain);
    // For a class under TObject, depth is 1: the parent's chain [TObject] is copied and the class
    // adds itself at index 1. From depth 16 on there is no entry, and InheritsFrom walks parents
    // through InheritsFromDeep.
    if (m_depth < kChainDepth)
        m_chain[m_depth] = this;
}

bool TClassInfo::InheritsFromDeep(TClass Ancestor) const
{
    for (TClass c = this; c; c = c->m_parent)
        if (c == Ancestor)
            return true;
    return false;
}

TObject *TClassInfo::Create(TObject *AOwner) const
{
    // Only a class whose factory is null is refused; otherwise the factory builds the instance and
    // handles AOwner.
    if (!m_factory)
        throw EAbstractError(QStringLiteral("Não é possível criar uma instância da classe abstrata %1").arg(m_name));
    return m_factory(AOwner);
}

void RegisterClass(TClass Class)
{
    ClassRegistry &registry = Registry();
    std::lock_guard guard(registry.lock);
    const TNameKey key{Class->ClassName()};
    auto it = registry.byName.constFind(key);
    if (it != registry.byName.cend()) {
        // Registering the very same class again is a no-op. A different class under a name that
        // matches ignoring case raises.
        if (*it == Class)
            return;
        throw EFilerError(QStringLiteral("Já existe uma classe chamada %1").arg(Class->ClassName()));
    }
    registry.byName.insert(key, Class);
    ++registry.generation;
}

void UnRegisterClass(TClass Class)
{
    ClassRegistry &registry = Registry();
    std::lock_guard guard(registry.lock);
    const TNameKey key{Class->ClassName()};
    auto it = registry.byName.find(key);
    // The entry is removed only when the name maps to this class, so another class of the same
    // name stays registered.
    if (it != registry.byName.end() && *it == Class) {
        registry.byName.erase(it);
        ++registry.generation;
    }
}

int ClassRegistryGeneration() { return Registry().generation.load(); }

TClass GetClass(const QString &ClassName)
{
    ClassRegistry &registry = Registry();
    std::lock_guard guard(registry.lock);
    return registry.byName.value(TNameKey{ClassName}, nullptr);
}

TClass FindClass(const QString &ClassName)
{
    TClass result = GetClass(ClassName);
    if (!result)
        throw EClassNotFound(ClassNotFoundText(ClassName));
    return result;
}

void RaiseInvalidCast()
{
    throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
}

TObject::TObject() = default;

TObject::~TObject()
{
    // Only an object whose handle was ever taken touches the table.
    if (const quint32 handle = m_handle.load(std::memory_order_acquire))
        Handles().Release(handle);
}

quint32 TObject::TakeHandle() const
{
    const quint32 handle = Handles().Allocate(const_cast<TObject *>(this));
    quint32 taken = 0;
    // The handle is stored only if none is set yet. When another thread got there first, taken
    // receives its handle and this one goes back to the table.
    if (m_handle.compare_exchange_strong(taken, handle, std::memory_order_acq_rel))
        return handle;
    // Another thread asked at the same moment and won.
    Handles().Release(handle);
    return taken;
}

TClass TObject::StaticClass()
{
    static const TClassInfo info("TObject", nullptr, quiramor_detail::FactoryOf<TObject>(), &TObject::PublishAll_);
    return &info;
}

TClass TObject::ClassType() const
{
    return StaticClass();
}

// Registers TObject during static initialization, like the classes that use
// QUIRAMOR_IMPLEMENT_CLASS.
[[maybe_unused]] static const bool quiramor_registered_TObject = (RegisterClass(TObject::StaticClass()), true);

TObject *TObject::FromHandle(quint32 Handle)
{
    // A handle of 0 means no object rather than an error.
    if (Handle == 0)
        return nullptr;
    TObject *object = Handles().Lookup(Handle);
    if (!object)
        throw EInvalidHandle(QStringLiteral("Identificador de objeto inválido: %1").arg(Handle));
    return object;
}

bool TObject::IsValidHandle(quint32 Handle)
{
    return Handle != 0 && Handles().Lookup(Handle) != nullptr;
}
