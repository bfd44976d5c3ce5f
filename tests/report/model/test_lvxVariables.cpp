/*
 * Checks TlvxVariables, whose entries whose names start with a space act as category headers
 * owning the entries that follow them. It covers listing and editing categories, case-insensitive
 * lookup, saving to XML and loading back, and TlvxVariablesArray lookups keyed by Variant. The
 * fill helper rebuilds a list in order and names reads it back in storage order.
 */
#include "report/model/lvxVariables.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

namespace {

void fill(TlvxVariables &v, const QStringList &names)
{
    // The list is cleared first, so each call leaves exactly the given names in the given order.
    v.Clear();
    for (const QString &n : names)
        v.SetVariables(n, Variant(QStringLiteral("x")));
}

QStringList names(const TlvxVariables &v)
{
    QStringList l;
    for (int i = 0; i < v.Count(); ++i)
        l << v.Items(i)->Name();
    return l;
}

} // namespace

TEST(LvxVariables, Categories)
{
    TlvxVariables v;
    fill(v, {" Totals", "A", "B", " Other", "C"});
    QStringList l;
    v.GetCategoriesList(l);
    // Category names are listed without their leading space.
    EXPECT_EQ(l, (QStringList{"Totals", "Other"}));
    // Category lookup ignores case; an empty category name gives an empty list.
    v.GetVariablesList("TOTALS", l);
    EXPECT_EQ(l, (QStringList{"A", "B"}));
    v.GetVariablesList("", l);
    EXPECT_TRUE(l.isEmpty());
    // D is placed at the end of the Totals group, before the next header.
    v.AddVariable("Totals", "D", Variant(1));
    EXPECT_EQ(names(v), (QStringList{" Totals", "A", "B", "D", " Other", "C"}));
    // An unknown category adds nothing.
    v.AddVariable("Nenhuma", "E", Variant(1));
    EXPECT_EQ(v.Count(), 6);
    // Deleting a category removes its header along with all its entries.
    v.DeleteCategory("Totals");
    EXPECT_EQ(names(v), (QStringList{" Other", "C"}));
    EXPECT_TRUE(v.Variables("ausente").IsNull());
}

TEST(LvxVariables, FileRoundTrip)
{
    TlvxVariables v;
    v.SetVariables("Total", Variant(42));
    v.SetVariables("Vazia", Variant::Null());
    v.SetVariables(" Grupo", Variant(QStringLiteral("a\"b")));
    TMemoryStream s;
    v.SaveToStream(&s);
    // Lines end in CR LF with a two-space indent, and a null value is written with no Value
    // attribute.
    EXPECT_TRUE(s.Bytes().contains("<variables>\r\n  <item Name=\"Total\" Value=\"42\"/>\r\n  <item Name=\"Vazia\"/>"));
    s.SetPosition(0);
    TlvxVariables back;
    back.LoadFromStream(&s);
    ASSERT_EQ(back.Count(), 3);
    // Values come back as strings, and name lookup ignores case.
    EXPECT_TRUE(back.Variables("total").IsString());
    EXPECT_EQ(back.Variables("total").ToString(), "42");
    EXPECT_TRUE(back.Variables("Vazia").IsNull());
    EXPECT_EQ(back.Variables(" grupo").ToString(), "a\"b");

    TlvxVariablesArray arr;
    arr.SetVariables(Variant(7), Variant(QStringLiteral("sete")));
    // The number 7 stored as a key is found by the string "7"; a missing key gives Null.
    EXPECT_EQ(arr.Variables(Variant(QStringLiteral("7"))).ToString(), "sete");
    EXPECT_TRUE(arr.Variables(Variant(8)).IsNull());
}
