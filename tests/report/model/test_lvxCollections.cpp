/*
 * Checks the unique index and the inherited name that a collection gives each new item, and checks
 * that the base collection's own property serialization leaves the items and the ancestor
 * unchanged. Each case builds a fresh TlvxCollection of TTestItem, sets the indices of the
 * existing items by hand with SetUniqueIndex, then adds one more item and reads the index it was
 * given. The inherited name is derived from that index and is found again by FindByName, which
 * compares letter case exactly.
 */
#include "report/model/lvxCollections.h"
#include "report/model/lvxXMLSerializer.h"
#include "ModelFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {
// Used to test the index chosen when one past the largest would overflow.
constexpr int kMax = std::numeric_limits<int>::max();
}

TEST(LvxCollections, UniqueIndexAndInheritedName)
{
    // An item gets index 1 when no item holds it, else one past the largest; with {1, 3} the gap
    // at 2 stays unused and 4 is chosen.
    struct Case {
        std::vector<int> existing;
        int expected;
    } const cases[] = {
        {{}, 1},
        {{2, 3}, 1},  // index 1 was freed: taken again
        {{1, 3}, 4},
        {{1, 2}, 3},
    };
    for (const Case &c : cases) {
        TlvxCollection items(TTestItem::StaticClass());
        for (const int index : c.existing)
            static_cast<TlvxCollectionItem *>(items.Add())->SetUniqueIndex(index);
        auto *added = static_cast<TlvxCollectionItem *>(items.Add());
        EXPECT_EQ(added->UniqueIndex(), c.expected) << c.existing.size() << " items";
        // The inherited name is lvxUIN followed by the index.
        EXPECT_EQ(added->InheritedName(), "lvxUIN" + QString::number(c.expected));
        EXPECT_EQ(items.FindByName(added->InheritedName()), added);
        EXPECT_EQ(items.FindByName(added->InheritedName().toUpper()), nullptr);  // letter case counts
    }
    // An item class that stores no unique names keeps index 0.
    TlvxCollection plain(TlvxCollectionItem::StaticClass());
    EXPECT_EQ(static_cast<TlvxCollectionItem *>(plain.Add())->UniqueIndex(), 0);
}

TEST(LvxCollections, NewIndexNextToLargestOne)
{
    struct Case {
        std::vector<int> existing;
        int expected;
    };
    // Indices read from a template can reach the largest integer; the next
    // item must still get an index no other item has.
    const Case cases[] = {
        {{1, kMax}, 2},
        {{1, 2, 4, kMax}, 3},
        {{kMax}, 1},
        {{1, kMax - 1}, kMax},
    };
    // When one past the largest would overflow, the smallest unused index is taken, so {1, 2, 4,
    // kMax} gives 3; {1, kMax - 1} still gets kMax because that value fits.
    for (const Case &c : cases) {
        TlvxCollection items(TTestItem::StaticClass());
        for (const int index : c.existing)
            static_cast<TlvxCollectionItem *>(items.Add())->SetUniqueIndex(index);
        auto *added = static_cast<TlvxCollectionItem *>(items.Add());
        EXPECT_EQ(added->UniqueIndex(), c.expected) << c.existing.size() << " items, last " << c.existing.back();
    }
}

TEST(LvxCollections, BaseKeepsNoPropertiesOfItsOwn)
{
    TlvxCollection items(TTestItem::StaticClass());
    static_cast<TTestItem *>(items.Add())->Caption = "um";
    TlvxCollection ancestor(TTestItem::StaticClass());
    ancestor.Add();
    TTestReport owner;
    TlvxXMLSerializer serializer;

    // Both calls on the base collection are expected to change nothing and to record no error.
    items.SerializeProperties(&serializer, &ancestor, &owner);
    items.DeserializeProperties("Caption", &serializer, &ancestor);

    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(static_cast<TTestItem *>(items.Items(0))->Caption, "um");
    EXPECT_EQ(ancestor.Count(), 1);
    EXPECT_TRUE(serializer.Errors().isEmpty());
}
