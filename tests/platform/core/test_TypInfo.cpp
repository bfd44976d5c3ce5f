/*
 * Tests the published-property tables that each class builds in its static Publish function. It
 * checks declaration order with inherited entries first, sorted and case-insensitive lookup, and
 * each property's kind, type name, default and stored rule. It also reads and writes values by
 * name through the property records. TTiBase publishes one property of each kind, TTiDerived adds
 * one and redeclares one, TTiSub is both an owned subobject and a non-component, and TTiVar covers
 * Variant properties. Misuse is expected to raise EPropertyError or EInvalidCast, and the enum and
 * set info objects convert between ordinals, names and set text.
 */
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include <gtest/gtest.h>
#include <memory>

namespace {
enum TTiAlign { taLeft, taRight, taCenter };
enum TTiStyle { stBold, stItalic, stUnderline };
using TTiStyles = TSet<TTiStyle>;

// Returns one function-local static TEnumInfo, so every Publish call and every test compares
// against the same instance. The position in the name list is the ordinal (taLeft 0, taRight 1,
// taCenter 2), which has to match the C++ enum order.
const TEnumInfo &AlignInfo()
{
    static const TEnumInfo info(QStringLiteral("TTiAlign"),
                                {QStringLiteral("taLeft"), QStringLiteral("taRight"), QStringLiteral("taCenter")});
    return info;
}
// The third argument names the set type; KindsDefaultsAndStored expects it as the Style property's
// type name. Set values travel as bit masks by ordinal, so {stBold} is 1 and {stBold, stUnderline}
// is 5.
const TEnumInfo &StyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TTiStyle"),
                                {QStringLiteral("stBold"), QStringLiteral("stItalic"), QStringLiteral("stUnderline")},
                                QStringLiteral("TTiStyles"));
    return info;
}

// A persistent object that is not a component. It backs TTiBase's Sub property, and MisuseRaises
// uses it as the wrong object both for a Link and for reading TTiBase properties.
class TTiSub : public TPersistent {
    QUIRAMOR_CLASS(TTiSub, TPersistent)
public:
    int Size = 10;

private:
    // The same data member serves as getter and setter, and the declared default 10 matches the
    // initializer; ReadAndWriteByName writes Size through this record on the object returned by
    // Sub.
    static void Publish(TPublisher<TTiSub> &P) { P.Integer("Size", &TTiSub::Size, &TTiSub::Size).Default(10); }
};

// One property of every kind, in several accessor styles.
class TTiBase : public TComponent {
    QUIRAMOR_CLASS(TTiBase, TComponent)
public:
    using TComponent::TComponent;
    // TTiBase owns m_sub, which is allocated by its initializer and freed here; the Sub property
    // is published with a getter only, so writes through the property cannot replace it.
    ~TTiBase() override { delete m_sub; }
    double Left() const { return m_left; }
    void SetLeft(double v) { m_left = v; }
    // Stored predicate for Left: a value of 0 is not stored, and any nonzero value such as 2.5 is.
    bool IsLeftStored() const { return m_left != 0; }
    TTiSub *Sub() const { return m_sub; }
    TTiAlign Align = taLeft;
    TTiStyles Style{stBold};
    QString Caption;
    QChar Accel = QLatin1Char('x');
    qint64 Big = 0;
    bool Visible = true;
    TComponent *Link = nullptr;
    // The event slot. SetMethod accepts a TMethod whose Code holds this exact std::function type;
    // a different signature raises EPropertyError, and an empty TMethod clears the slot.
    std::function<void(TObject *)> OnClick;

private:
    static void Publish(TPublisher<TTiBase> &P);
    double m_left = 0;
    TTiSub *m_sub = new TTiSub;
};

// Inherits TTiBase's whole table, adds a read-only Count and redeclares Visible with a new
// default, so lookups on it exercise both inheritance and override.
class TTiDerived : public TTiBase {
    QUIRAMOR_CLASS(TTiDerived, TTiBase)
public:
    using TTiBase::TTiBase;
    // Count has no setter and no default; ReadAndWriteByName reads it through GetOrd and expects
    // 3.
    int Count() const { return 3; }

private:
    static void Publish(TPublisher<TTiDerived> &P)
    {
        P.Integer("Count", &TTiDerived::Count);
        // Redeclare keeps the inherited Visible entry and its slot but gives this class's table
        // the default false. GetPropInfo on TTiBase still reports the default true.
        P.Redeclare("Visible").Default(false);
    }
};

// The call order here becomes the table order that TableOrderInheritedFirstAndSortedLookup checks,
// after the inherited Name and Tag.
void TTiBase::Publish(TPublisher<TTiBase> &P)
{
    // Getter and setter are member functions rather than a field, and Stored takes a predicate
    // method that is evaluated per instance.
    P.Float("Left", &TTiBase::Left, &TTiBase::SetLeft).Stored(&TTiBase::IsLeftStored);
    P.Enum("Align", AlignInfo(), &TTiBase::Align, &TTiBase::Align).Default(taLeft);
    P.Set("Style", StyleInfo(), &TTiBase::Style, &TTiBase::Style).Default(TTiStyles{stBold});
    // The setter is a free lambda that trims its input, so a write of "  hi  " reads back as "hi".
    P.String("Caption", &TTiBase::Caption, [](TTiBase *o, const QString &v) { o->Caption = v.trimmed(); });
    P.Char("Accel", &TTiBase::Accel, &TTiBase::Accel);
    // Stored(false) means Big is never stored, whatever its value.
    P.Int64("Big", &TTiBase::Big, &TTiBase::Big).Stored(false);
    P.Bool("Visible", &TTiBase::Visible, &TTiBase::Visible).Default(true);
    // Only a getter is given: the property is read-only, it is not a reference, and SetObject on
    // it raises EPropertyError.
    P.Object("Sub", &TTiBase::Sub);
    // Published as a reference, so SetObject may set it to another component or to null, while a
    // non-component raises EPropertyError.
    P.Reference("Link", &TTiBase::Link, &TTiBase::Link);
    // The event's type name is passed explicitly and is reported as TypeName.
    P.Event("OnClick", QStringLiteral("TNotifyEvent"), &TTiBase::OnClick, &TTiBase::OnClick);
}
// Value is a read-write Variant field. Copy reads the same field through a const-reference getter
// and has no setter, so SetVariant on it raises EPropertyError.
class TTiVar : public TObject {
    QUIRAMOR_CLASS(TTiVar, TObject)
public:
    Variant Value;
    const Variant &ReadOnlyValue() const { return Value; }

private:
    static void Publish(TPublisher<TTiVar> &P)
    {
        P.Variant("Value", &TTiVar::Value, &TTiVar::Value);
        P.Variant("Copy", &TTiVar::ReadOnlyValue);
    }
};
} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TTiVar)
QUIRAMOR_IMPLEMENT_CLASS(TTiSub)
QUIRAMOR_IMPLEMENT_CLASS(TTiBase)
QUIRAMOR_IMPLEMENT_CLASS(TTiDerived)

TEST(TypInfo, TableOrderInheritedFirstAndSortedLookup)
{
    // Name and Tag come from TComponent and precede TTiBase's entries, which follow its Publish
    // order; TTiDerived's Count comes last, and the redeclared Visible stays in its inherited
    // slot.
    const TPropList &list = GetPropList(TTiDerived::StaticClass());
    QStringList ordered;
    for (const TPropInfo *p : list)
        ordered << p->Name();
    EXPECT_EQ(ordered.join(QLatin1Char(',')),
              QStringLiteral("Name,Tag,Left,Align,Style,Caption,Accel,Big,Visible,Sub,Link,OnClick,Count"));
    QStringList sorted;
    for (const TPropInfo *p : list.Sorted())
        sorted << p->Name();
    EXPECT_EQ(sorted.join(QLatin1Char(',')),
              QStringLiteral("Accel,Align,Big,Caption,Count,Left,Link,Name,OnClick,Style,Sub,Tag,Visible"));
    // Find ignores case. Items is zero-based in declaration order, so Name 0, Tag 1, Left 2, Align
    // 3, Style 4 makes Caption index 5.
    EXPECT_EQ(list.Find(QStringLiteral("cAPTION")), list.Items(5));
    EXPECT_EQ(list.Find(QStringLiteral("Nope")), nullptr);
    // The redeclared property keeps its place with its new default; the
    // parent's table is untouched.
    EXPECT_EQ(list.Find(QStringLiteral("Visible"))->Default(), 0);
    // Boolean defaults are ordinal values, 1 for true and 0 for false, so the base still reports
    // 1; Count belongs only to the derived table.
    EXPECT_EQ(GetPropInfo(TTiBase::StaticClass(), QStringLiteral("Visible"))->Default(), 1);
    EXPECT_EQ(GetPropInfo(TTiBase::StaticClass(), QStringLiteral("Count")), nullptr);
}

TEST(TypInfo, KindsDefaultsAndStored)
{
    // One row of expected metadata per TTiBase property; def is compared even when hasDefault is
    // false, and then it is expected to be 0.
    struct Case {
        const char *name;
        TTypeKind kind;
        const char *typeName;
        bool hasDefault;
        qint64 def;
        bool readOnly;
    };
    // Expected values worth noting: Boolean is an enumeration named Boolean, Float reports the
    // type name Extended, Style's default 1 is the mask of {stBold}, and only Sub is read-only.
    const Case cases[] = {
        {"Name", tkString, "String", false, 0, false},    {"Tag", tkInteger, "Integer", true, 0, false},
        {"Left", tkFloat, "Extended", false, 0, false},   {"Align", tkEnumeration, "TTiAlign", true, 0, false},
        {"Style", tkSet, "TTiStyles", true, 1, false},    {"Accel", tkChar, "Char", false, 0, false},
        {"Big", tkInt64, "Int64", false, 0, false},       {"Visible", tkEnumeration, "Boolean", true, 1, false},
        {"Sub", tkClass, "TTiSub", false, 0, true},       {"Link", tkClass, "TComponent", false, 0, false},
        {"OnClick", tkMethod, "TNotifyEvent", false, 0, false},
    };
    for (const Case &c : cases) {
        const TPropInfo *p = GetPropInfo(TTiBase::StaticClass(), QString::fromLatin1(c.name));
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->Kind(), c.kind) << c.name;
        EXPECT_EQ(p->TypeName(), QString::fromLatin1(c.typeName)) << c.name;
        EXPECT_EQ(p->HasDefault(), c.hasDefault) << c.name;
        EXPECT_EQ(p->Default(), c.def) << c.name;
        EXPECT_EQ(p->IsReadOnly(), c.readOnly) << c.name;
    }
    EXPECT_FALSE(GetPropInfo(TTiBase::StaticClass(), QStringLiteral("Sub"))->IsReference());
    EXPECT_TRUE(GetPropInfo(TTiBase::StaticClass(), QStringLiteral("Link"))->IsReference());

    // IsStored needs an instance because Left's answer depends on its current value; Name is
    // expected unstored and Tag stored on a fresh object.
    TTiBase obj;
    const TPropInfo *left = GetPropInfo(&obj, QStringLiteral("Left"));
    EXPECT_FALSE(left->IsStored(&obj));
    obj.SetLeft(2.5);
    EXPECT_TRUE(left->IsStored(&obj));
    EXPECT_FALSE(GetPropInfo(&obj, QStringLiteral("Big"))->IsStored(&obj));
    EXPECT_FALSE(GetPropInfo(&obj, QStringLiteral("Name"))->IsStored(&obj));
    EXPECT_TRUE(GetPropInfo(&obj, QStringLiteral("Tag"))->IsStored(&obj));
}

TEST(TypInfo, ReadAndWriteByName)
{
    TComponent other;
    TTiDerived obj;
    // Looks each property up through the instance, which resolves against TTiDerived's table, so
    // Count and the redeclared Visible are found.
    auto prop = [&](const char *name) { return GetPropInfo(&obj, QString::fromLatin1(name)); };
    prop("Name")->SetStr(&obj, QStringLiteral("Memo1"));
    EXPECT_EQ(obj.Name(), QStringLiteral("Memo1"));
    prop("Caption")->SetStr(&obj, QStringLiteral("  hi  "));
    EXPECT_EQ(prop("Caption")->GetStr(&obj), QStringLiteral("hi"));
    // SetFloat takes a long double, and the value is narrowed to the double that SetLeft stores.
    prop("Left")->SetFloat(&obj, 12.75L);
    EXPECT_EQ(obj.Left(), 12.75);
    prop("Align")->SetOrd(&obj, taCenter);
    EXPECT_EQ(obj.Align, taCenter);
    // Sets go through SetOrd as a mask; StringToSet accepts a space after the comma.
    prop("Style")->SetOrd(&obj, StyleInfo().StringToSet(QStringLiteral("[stItalic, stUnderline]")));
    EXPECT_EQ(obj.Style, (TTiStyles{stItalic, stUnderline}));
    // SetToString writes the names with no space after the comma, so the text does not round-trip
    // byte for byte.
    EXPECT_EQ(StyleInfo().SetToString(prop("Style")->GetOrd(&obj)), QStringLiteral("[stItalic,stUnderline]"));
    // Char properties use the ordinal interface with the character code.
    prop("Accel")->SetOrd(&obj, 0xE7);
    EXPECT_EQ(obj.Accel, QChar(0xE7));
    prop("Big")->SetOrd(&obj, Q_INT64_C(1) << 40);
    EXPECT_EQ(obj.Big, Q_INT64_C(1) << 40);
    prop("Visible")->SetOrd(&obj, 0);
    EXPECT_FALSE(obj.Visible);
    EXPECT_EQ(prop("Count")->GetOrd(&obj), 3);
    EXPECT_EQ(prop("Sub")->GetObject(&obj), obj.Sub());
    prop("Link")->SetObject(&obj, &other);
    EXPECT_EQ(obj.Link, &other);
    prop("Link")->SetObject(&obj, nullptr);
    EXPECT_EQ(obj.Link, nullptr);

    int clicks = 0;
    TMethod handler;
    // The handler must hold exactly std::function<void(TObject *)> to match OnClick; it counts
    // calls so the test can show that the stored code is the one that runs.
    handler.Code = std::function<void(TObject *)>([&](TObject *) { ++clicks; });
    prop("OnClick")->SetMethod(&obj, handler);
    obj.OnClick(&obj);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(prop("OnClick")->GetMethod(&obj).IsAssigned());
    // An empty TMethod clears the slot, and GetMethod then reports it as not assigned.
    prop("OnClick")->SetMethod(&obj, TMethod());
    EXPECT_FALSE(obj.OnClick);
    EXPECT_FALSE(prop("OnClick")->GetMethod(&obj).IsAssigned());

    const TPropInfo *sub = GetPropInfo(obj.Sub(), QStringLiteral("Size"));
    sub->SetOrd(obj.Sub(), 14);
    EXPECT_EQ(obj.Sub()->Size, 14);
}

TEST(TypInfo, MisuseRaises)
{
    TTiBase obj;
    TTiSub notAComponent;
    auto prop = [&](const char *name) { return GetPropInfo(&obj, QString::fromLatin1(name)); };
    // Accessors of the wrong kind raise EPropertyError rather than converting: text through
    // GetOrd, and an integer through GetStr.
    EXPECT_THROW(prop("Caption")->GetOrd(&obj), EPropertyError);
    EXPECT_THROW(prop("Tag")->GetStr(&obj), EPropertyError);
    EXPECT_THROW(prop("Sub")->SetObject(&obj, nullptr), EPropertyError);
    EXPECT_THROW(prop("Link")->SetObject(&obj, &notAComponent), EPropertyError);
    // A null instance raises EPropertyError, while an object of the wrong class raises
    // EInvalidCast.
    EXPECT_THROW(prop("Tag")->GetOrd(nullptr), EPropertyError);
    EXPECT_THROW(prop("Tag")->GetOrd(&notAComponent), EInvalidCast);
    TMethod wrong;
    wrong.Code = std::function<void()>([] {});
    EXPECT_THROW(prop("OnClick")->SetMethod(&obj, wrong), EPropertyError);
    EXPECT_THROW(StyleInfo().StringToSet(QStringLiteral("[stBold,stNope]")), EPropertyError);
    // Ordinals outside 0..2 are rejected before anything is written, so Align keeps taLeft.
    for (qint64 bad : {-1, 3, 1000})
        EXPECT_THROW(prop("Align")->SetOrd(&obj, bad), EPropertyError) << bad;
    EXPECT_EQ(obj.Align, taLeft);
}

TEST(TypInfo, EnumerationNames)
{
    EXPECT_EQ(AlignInfo().NameOf(2), QStringLiteral("taCenter"));
    // NameOf past the last ordinal gives an empty string. ValueOf ignores case and returns -1 for
    // an unknown name.
    EXPECT_EQ(AlignInfo().NameOf(3), QString());
    EXPECT_EQ(AlignInfo().ValueOf(QStringLiteral("TARIGHT")), 1);
    EXPECT_EQ(AlignInfo().ValueOf(QStringLiteral("taNone")), -1);
    EXPECT_TRUE(BooleanInfo().IsBoolean());
    EXPECT_FALSE(AlignInfo().IsBoolean());
    EXPECT_EQ(StyleInfo().SetToString(0), QStringLiteral("[]"));
    // Passing false leaves out the brackets; mask 5 has bits 0 and 2, which are stBold and
    // stUnderline.
    EXPECT_EQ(StyleInfo().SetToString(5, false), QStringLiteral("stBold,stUnderline"));
    EXPECT_EQ(StyleInfo().StringToSet(QStringLiteral("[]")), 0);
    // A bare name without brackets is also accepted; stUnderline is ordinal 2, so its mask is 4.
    EXPECT_EQ(StyleInfo().StringToSet(QStringLiteral("stUnderline")), 4);
}

TEST(TypInfo, VariantProperties)
{
    TTiVar obj;
    const TPropInfo *value = GetPropInfo(&obj, QStringLiteral("Value"));
    ASSERT_EQ(value->Kind(), tkVariant);
    value->SetVariant(&obj, Variant(QStringLiteral("abc")));
    EXPECT_EQ(obj.Value.RawString(), QStringLiteral("abc"));
    Variant read;
    // GetVariant fills an out parameter rather than returning a value; Copy reads the field that
    // Value wrote.
    GetPropInfo(&obj, QStringLiteral("Copy"))->GetVariant(&obj, read);
    EXPECT_EQ(read.RawString(), QStringLiteral("abc"));
    EXPECT_THROW(GetPropInfo(&obj, QStringLiteral("Copy"))->SetVariant(&obj, Variant(1)), EPropertyError);
    // A Variant property rejects the ordinal accessor.
    EXPECT_THROW(value->GetOrd(&obj), EPropertyError);
}
