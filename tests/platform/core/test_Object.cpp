#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include <array>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {
class TObjAbstract : public TObject {
    QUIRAMOR_CLASS(TObjAbstract, TObject)
public:
    virtual int Value() const = 0;
};
class TObjPlain : public TObjAbstract {
    QUIRAMOR_CLASS(TObjPlain, TObjAbstract)
public:
    int Value() const override { return 7; }
};
class TObjComponent : public TComponent {
    QUIRAMOR_CLASS(TObjComponent, TComponent)
public:
    using TComponent::TComponent;
};
// No class information of its own: its StaticClass is TObjPlain's.
class TObjUndeclared : public TObjPlain {};
// The object part does not start the object.
struct TObjOtherBase {
    virtual ~TObjOtherBase() = default;
    int Other = 1;
};
class TObjSecondBase : public TObjOtherBase, public TObjPlain {
    QUIRAMOR_CLASS(TObjSecondBase, TObjPlain)
};
// Names a base further up than the nearest one with class information: the
// cast through the class information would not see TObjPlain in it.
class TObjSkipsBase : public TObjUndeclared {
    QUIRAMOR_CLASS(TObjSkipsBase, TObjAbstract)
};
template <class T>
using NearestClassOf = std::remove_pointer_t<decltype(QuiramorNearestClass_(static_cast<T *>(nullptr),
                                                                             static_cast<T *>(nullptr)))>;
} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TObjAbstract)
QUIRAMOR_IMPLEMENT_CLASS(TObjPlain)
QUIRAMOR_IMPLEMENT_CLASS(TObjComponent)
QUIRAMOR_IMPLEMENT_CLASS(TObjSecondBase)

TEST(Object, ClassInformation)
{
    TObjPlain plain;
    const TObject &asBase = plain;
    EXPECT_EQ(asBase.ClassName(), QStringLiteral("TObjPlain"));
    EXPECT_EQ(asBase.ClassType()->ClassParent(), TObjAbstract::StaticClass());
    EXPECT_TRUE(asBase.InheritsFrom(TObject::StaticClass()));
    EXPECT_TRUE(asBase.Is<TObjAbstract>());
    EXPECT_FALSE(asBase.InheritsFrom(TComponent::StaticClass()));
    EXPECT_FALSE(TObject::StaticClass()->InheritsFrom(nullptr));
    EXPECT_THROW(plain.As<TComponent>(), EInvalidCast);
}

// The cast through the class information answers as dynamic_cast does,
// for a class that declares no class information of its own too.
// What QUIRAMOR_IMPLEMENT_CLASS checks each class's named base against.
TEST(Object, NearestBaseWithClassInformation)
{
    static_assert(std::is_same_v<NearestClassOf<TObjAbstract>, TObject>);
    static_assert(std::is_same_v<NearestClassOf<TObjPlain>, TObjAbstract>);
    static_assert(std::is_same_v<NearestClassOf<TObjUndeclared>, TObjPlain>);
    static_assert(std::is_same_v<NearestClassOf<TObjSecondBase>, TObjPlain>);
    static_assert(std::is_same_v<NearestClassOf<TObjComponent>, TComponent>);
    static_assert(std::is_same_v<NearestClassOf<TObjSkipsBase>, TObjPlain>);
    static_assert(!std::is_same_v<NearestClassOf<TObjSkipsBase>, TObjSkipsBase::inherited>);
}

TEST(Object, ClassCastAgreesWithDynamicCast)
{
    TObjPlain plain;
    TObjUndeclared undeclared;
    TObjSecondBase second;
    TObjComponent component;
    const std::array<TObject *, 5> objects = {&plain, &undeclared, &second, &component, nullptr};
    for (TObject *o : objects) {
        SCOPED_TRACE((o ? o->ClassName() : QStringLiteral("nil")).toStdString());
        EXPECT_EQ(ClassCast<TObjAbstract>(o), dynamic_cast<TObjAbstract *>(o));
        EXPECT_EQ(ClassCast<TObjPlain>(o), dynamic_cast<TObjPlain *>(o));
        EXPECT_EQ(ClassCast<TObjUndeclared>(o), dynamic_cast<TObjUndeclared *>(o));
        EXPECT_EQ(ClassCast<TObjSecondBase>(o), dynamic_cast<TObjSecondBase *>(o));
        EXPECT_EQ(ClassCast<TComponent>(o), dynamic_cast<TComponent *>(o));
        const TObject *constant = o;
        EXPECT_EQ(ClassCast<TObjPlain>(constant), dynamic_cast<const TObjPlain *>(constant));
    }
    EXPECT_EQ(static_cast<TObject *>(&second)->As<TObjSecondBase>(), &second);
    EXPECT_THROW(static_cast<TObject *>(&plain)->As<TObjUndeclared>(), EInvalidCast);
}

// A class tells its ancestors apart at any depth, past the depth it keeps
// at hand too.
TEST(Object, InheritsFromAtAnyDepth)
{
    static const std::array<const char *, 24> names = {
        "TD0",  "TD1",  "TD2",  "TD3",  "TD4",  "TD5",  "TD6",  "TD7",  "TD8",  "TD9",  "TD10", "TD11",
        "TD12", "TD13", "TD14", "TD15", "TD16", "TD17", "TD18", "TD19", "TD20", "TD21", "TD22", "TD23"};
    std::deque<TClassInfo> chain;
    std::deque<TClassInfo> side;
    for (size_t i = 0; i < names.size(); ++i) {
        chain.emplace_back(names[i], i == 0 ? TObject::StaticClass() : &chain.back(), nullptr, nullptr);
        // A sibling at every depth: derived from the same parent, never an
        // ancestor of the chain.
        side.emplace_back(names[i], chain.back().ClassParent(), nullptr, nullptr);
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        EXPECT_TRUE(chain[i].InheritsFrom(TObject::StaticClass())) << i;
        EXPECT_FALSE(chain[i].InheritsFrom(TComponent::StaticClass())) << i;
        EXPECT_FALSE(chain[i].InheritsFrom(nullptr)) << i;
        for (size_t j = 0; j < chain.size(); ++j) {
            EXPECT_EQ(chain[i].InheritsFrom(&chain[j]), j <= i) << i << " " << j;
            EXPECT_FALSE(chain[i].InheritsFrom(&side[j])) << i << " " << j;
            EXPECT_EQ(side[i].InheritsFrom(&chain[j]), j < i) << i << " " << j;
        }
    }
}

TEST(Object, RegistryCreatesByNameIgnoringCase)
{
    EXPECT_EQ(FindClass(QStringLiteral("tobjplain")), TObjPlain::StaticClass());
    EXPECT_EQ(GetClass(QStringLiteral("TCOMPONENT")), TComponent::StaticClass());
    EXPECT_EQ(GetClass(QStringLiteral("TNoSuchClass")), nullptr);
    EXPECT_THROW(FindClass(QStringLiteral("TNoSuchClass")), EClassNotFound);

    std::unique_ptr<TObject> plain(FindClass(QStringLiteral("TObjPlain"))->Create());
    EXPECT_EQ(plain->ClassName(), QStringLiteral("TObjPlain"));
    EXPECT_FALSE(TObjAbstract::StaticClass()->CanCreate());
    EXPECT_THROW(TObjAbstract::StaticClass()->Create(), EAbstractError);

    TComponent owner;
    TObject *child = TObjComponent::StaticClass()->Create(&owner);
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), child);
    EXPECT_THROW(TObjComponent::StaticClass()->Create(plain.get()), EInvalidCast);

    // A second registration of the same class is harmless; another class
    // under a taken name is refused.
    RegisterClass(TObjPlain::StaticClass());
    static const TClassInfo impostor("TObjPlain", TObject::StaticClass(), nullptr, nullptr);
    EXPECT_THROW(RegisterClass(&impostor), EFilerError);
}

TEST(Object, HandlesNameLiveObjectsOnly)
{
    auto first = std::make_unique<TObjPlain>();
    auto second = std::make_unique<TObjPlain>();
    const quint32 h1 = first->Handle();
    EXPECT_NE(h1, 0u);
    EXPECT_NE(h1, second->Handle());
    EXPECT_LT(h1, 0x80000000u);
    EXPECT_EQ(TObject::FromHandle(h1), first.get());
    EXPECT_EQ(TObject::FromHandle(0), nullptr);
    EXPECT_EQ(TObject::FromHandleAs<TObjPlain>(h1), first.get());
    EXPECT_THROW(TObject::FromHandleAs<TComponent>(h1), EInvalidCast);

    first.reset();
    EXPECT_FALSE(TObject::IsValidHandle(h1));
    EXPECT_THROW(TObject::FromHandle(h1), EInvalidHandle);
    // Many objects later the freed handle still names nothing, while freed
    // indexes do get reused (the table does not grow without end).
    std::set<quint32> indexes;
    for (int i = 0; i < 5000; ++i) {
        TObjPlain temp;
        ASSERT_NE(temp.Handle(), h1);
        indexes.insert(temp.Handle() & 0xFFFFFu);
    }
    EXPECT_LT(indexes.size(), 2500u);
    EXPECT_THROW(TObject::FromHandle(h1), EInvalidHandle);
    for (quint32 bogus : {0x7fffffffu, 0xffffffffu, 0x00000001u, h1 ^ 0x00400000u})
        EXPECT_THROW(TObject::FromHandle(bogus), EInvalidHandle) << bogus;
}

// A handle is taken when first asked for; threads asking for the same
// object's first handle at once all get one handle, and the object keeps it.
TEST(Object, FirstHandleAskedFromManyThreadsIsOne)
{
    for (int round = 0; round < 20; ++round) {
        TObjPlain object;
        std::vector<quint32> seen(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&object, &seen, t] { seen[t] = object.Handle(); });
        for (std::thread &thread : threads)
            thread.join();
        for (quint32 handle : seen)
            ASSERT_EQ(handle, seen.front());
        EXPECT_EQ(object.Handle(), seen.front());
        EXPECT_EQ(TObject::FromHandle(seen.front()), &object);
    }
}
