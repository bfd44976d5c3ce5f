#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameKey.h"
#include <QMultiHash>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Records what it hears and drops its reference when the target goes.
class TClsWatcher : public TComponent {
    QUIRAMOR_CLASS(TClsWatcher, TComponent)
public:
    using TComponent::TComponent;
    ~TClsWatcher() override
    {
        if (log)
            *log << QStringLiteral("free %1").arg(Name());
    }
    void SetTarget(TComponent *Value)
    {
        if (target)
            target->RemoveFreeNotification(this);
        target = Value;
        if (target)
            target->FreeNotification(this);
    }
    TComponent *target = nullptr;
    QStringList *log = nullptr;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override
    {
        inherited::Notification(AComponent, Operation);
        if (log)
            *log << QStringLiteral("%1 %2 %3")
                        .arg(Name(), Operation == opInsert ? QStringLiteral("insert") : QStringLiteral("remove"),
                             AComponent->Name());
        if (Operation == opRemove && AComponent == target)
            target = nullptr;
    }
};

// Ignores a change of letter case only, as report elements do.
class TClsRenamer : public TComponent {
    QUIRAMOR_CLASS(TClsRenamer, TComponent)
public:
    using TComponent::TComponent;
    void SetName(const QString &NewName) override
    {
        if (NewName.compare(Name(), Qt::CaseInsensitive) != 0)
            inherited::SetName(NewName);
    }
};

// A watcher whose owner does not pass on its siblings' coming and going:
// it hears only of what it asked a free notification of.
class TClsDeafWatcher : public TClsWatcher {
    QUIRAMOR_CLASS(TClsDeafWatcher, TClsWatcher)
public:
    explicit TClsDeafWatcher(TComponent *AOwner) : TClsWatcher(AOwner, false) {}
};

// Lets its components share a name, as no owner here does: the lookup must
// still find the first of them.
class TClsLaxOwner : public TComponent {
    QUIRAMOR_CLASS(TClsLaxOwner, TComponent)
public:
    using TComponent::TComponent;

protected:
    void ValidateRename(TComponent *, const QString &, const QString &) override {}
};

class TClsColor : public TPersistent {
    QUIRAMOR_CLASS(TClsColor, TPersistent)
public:
    int value = 0;
    void Assign(TPersistent *Source) override
    {
        if (auto *c = dynamic_cast<TClsColor *>(Source)) {
            value = c->value;
            return;
        }
        inherited::Assign(Source);
    }
};

class TClsItem : public TCollectionItem {
    QUIRAMOR_CLASS(TClsItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    QString text;
    void Assign(TPersistent *Source) override
    {
        if (auto *i = dynamic_cast<TClsItem *>(Source)) {
            text = i->text;
            return;
        }
        inherited::Assign(Source);
    }
    void Touch() { Changed(false); }
};

// Counts the updates a collection sends and the notifications of its items.
class TClsCollection : public TCollection {
    QUIRAMOR_CLASS(TClsCollection, TCollection)
public:
    explicit TClsCollection(TPersistent *AOwner = nullptr) : TCollection(TClsItem::StaticClass(), AOwner) {}
    ~TClsCollection() override { log = nullptr; }
    QStringList *log = nullptr;
    TClsItem *Item(int i) const { return static_cast<TClsItem *>(Items(i)); }

protected:
    void Update(TCollectionItem *Item) override
    {
        if (log)
            *log << (Item ? QStringLiteral("update %1").arg(static_cast<TClsItem *>(Item)->text)
                          : QStringLiteral("update all"));
    }
    void Notify(TCollectionItem *Item, TCollectionNotification Action) override
    {
        static const char *names[] = {"added", "extracting", "deleting"};
        if (log)
            *log << QStringLiteral("%1 %2").arg(QLatin1String(names[Action])).arg(Item->ID());
    }
};

class TClsHolder : public TComponent {
    QUIRAMOR_CLASS(TClsHolder, TComponent)
public:
    using TComponent::TComponent;
    TClsCollection *Lines() const { return m_lines.get(); }

private:
    static void Publish(TPublisher<TClsHolder> &P) { P.Object("Lines", &TClsHolder::Lines); }
    std::unique_ptr<TClsCollection> m_lines = std::make_unique<TClsCollection>(this);
};

std::string Joined(const QStringList &log)
{
    return log.join(QLatin1Char('|')).toStdString();
}

QString Texts(const TClsCollection &c)
{
    QStringList out;
    for (int i = 0; i < c.Count(); ++i)
        out << c.Item(i)->text;
    return out.join(QLatin1Char(','));
}
} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TClsWatcher)
QUIRAMOR_IMPLEMENT_CLASS(TClsRenamer)
QUIRAMOR_IMPLEMENT_CLASS(TClsDeafWatcher)
QUIRAMOR_IMPLEMENT_CLASS(TClsLaxOwner)
QUIRAMOR_IMPLEMENT_CLASS(TClsColor)
QUIRAMOR_IMPLEMENT_CLASS(TClsItem)
QUIRAMOR_IMPLEMENT_CLASS(TClsCollection)
QUIRAMOR_IMPLEMENT_CLASS(TClsHolder)

TEST(Classes, AssignWithoutSupportRaises)
{
    TClsColor a, b;
    TComponent c;
    a.value = 5;
    b.Assign(&a);
    EXPECT_EQ(b.value, 5);
    struct Case {
        TPersistent *dest;
        TPersistent *source;
        const char *message;
    };
    const Case cases[] = {
        {&b, &c, "Não é possível atribuir TComponent a TClsColor"},
        {&c, &a, "Não é possível atribuir TClsColor a TComponent"},
        {&b, nullptr, "Não é possível atribuir nil a TClsColor"},
    };
    for (const Case &k : cases) {
        try {
            k.dest->Assign(k.source);
            ADD_FAILURE() << k.message;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(k.message));
        }
    }
}

TEST(Classes, NameRule)
{
    const struct {
        const char *name;
        bool valid;
    } cases[] = {{"Memo1", true}, {"_x", true},  {"a_b9", true},     {"1abc", false}, {"a b", false},
                 {"a.b", false},  {"ação", false}, {"Memo-1", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsValidIdent(QString::fromUtf8(c.name)), c.valid) << c.name;

    TComponent owner;
    auto *a = new TComponent(&owner);
    auto *b = new TComponent(&owner);
    a->SetName(QStringLiteral("Memo1"));
    try {
        b->SetName(QStringLiteral("1Memo"));
        ADD_FAILURE();
    } catch (const EComponentError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'1Memo' não é um nome de componente válido"));
    }
    try {
        b->SetName(QStringLiteral("MEMO1"));
        ADD_FAILURE();
    } catch (const EComponentError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Já existe um componente chamado MEMO1"));
    }
    EXPECT_EQ(b->Name(), QString());
    a->SetName(QStringLiteral("MEMO1")); // its own name in other case
    EXPECT_EQ(a->Name(), QStringLiteral("MEMO1"));
    b->SetName(QString());
    EXPECT_EQ(owner.FindComponent(QStringLiteral("memo1")), a);
    EXPECT_EQ(owner.FindComponent(QString()), nullptr);

    // Moving a component to an owner that already has its name is refused.
    TComponent other;
    auto *c = new TComponent(&other);
    c->SetName(QStringLiteral("Memo1"));
    EXPECT_THROW(owner.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->Owner(), &other);
    // Components of different owners may share a name.
    EXPECT_EQ(other.FindComponent(QStringLiteral("Memo1")), c);

    // The published Name goes through the overridden setter.
    TClsRenamer renamer;
    const TPropInfo *name = GetPropInfo(&renamer, QStringLiteral("Name"));
    name->SetStr(&renamer, QStringLiteral("Band1"));
    name->SetStr(&renamer, QStringLiteral("BAND1"));
    EXPECT_EQ(renamer.Name(), QStringLiteral("Band1"));
    EXPECT_THROW(name->SetStr(&renamer, QStringLiteral("Band 2")), EComponentError);
}

TEST(Classes, OwnerFreesInReverseOrderAndTellsReferenceHolders)
{
    QStringList log;
    auto form = std::make_unique<TClsWatcher>();
    form->SetName(QStringLiteral("Form"));
    auto make = [&](TComponent *owner, const char *name) {
        auto *w = new TClsWatcher(owner);
        w->SetName(QString::fromLatin1(name));
        w->log = &log;
        return w;
    };
    TClsWatcher *a = make(form.get(), "A");
    TClsWatcher *b = make(form.get(), "B");
    TClsWatcher *c = make(form.get(), "C");
    EXPECT_EQ(Joined(log), "A insert |B insert |A insert ");
    ASSERT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(c->ComponentIndex(), 2);
    c->SetComponentIndex(0);
    EXPECT_EQ(form->Components(0), c);
    c->SetComponentIndex(2);
    EXPECT_THROW(form->Components(3), EListError);

    // A watcher outside the form hears of the form's component going.
    TClsWatcher outside;
    outside.SetName(QStringLiteral("Outside"));
    outside.log = &log;
    outside.SetTarget(b);
    a->SetTarget(c); // a sibling freed after it
    log.clear();
    delete b;
    EXPECT_EQ(outside.target, nullptr);
    EXPECT_EQ(Joined(log), "free B|Outside remove B|C remove B|A remove B");
    EXPECT_EQ(form->ComponentCount(), 2);

    // The owner frees the rest, last first; A still hears of C.
    log.clear();
    outside.SetTarget(a);
    form.reset();
    EXPECT_EQ(Joined(log), "free C|A remove C|free A|Outside remove A");
    EXPECT_EQ(outside.target, nullptr);
}

TEST(Classes, NameLookupFollowsRenamesRemovalsAndOwners)
{
    TComponent owner, other;
    auto *a = new TComponent(&owner);
    auto *b = new TComponent(&owner);
    auto *c = new TComponent(&owner);
    a->SetName(QStringLiteral("Memo1"));
    b->SetName(QStringLiteral("Band1"));
    auto *d = new TComponent(&other);
    d->SetName(QStringLiteral("Outro"));
    // Each step, then what each owner finds by name (nullptr: nothing).
    struct Lookup {
        TComponent *owner;
        const char *name;
        TComponent *expected;
    };
    auto check = [](const char *step, std::initializer_list<Lookup> lookups) {
        for (const Lookup &l : lookups)
            EXPECT_EQ(l.owner->FindComponent(QString::fromUtf8(l.name)), l.expected) << step << ": " << l.name;
    };
    check("named", {{&owner, "memo1", a}, {&owner, "BAND1", b}, {&owner, "Memo", nullptr}, {&owner, "", nullptr},
                    {&owner, "Outro", nullptr}, {&other, "outro", d}});

    a->SetName(QStringLiteral("Memo2"));
    check("renamed", {{&owner, "Memo1", nullptr}, {&owner, "MEMO2", a}});
    a->SetName(QStringLiteral("MEMO2")); // its own name in other case
    EXPECT_EQ(a->Name(), QStringLiteral("MEMO2"));
    check("case changed", {{&owner, "memo2", a}});

    EXPECT_THROW(b->SetName(QStringLiteral("memo2")), EComponentError);
    c->SetName(QStringLiteral("Sem"));
    c->SetName(QString());
    check("refused and cleared", {{&owner, "Band1", b}, {&owner, "memo2", a}, {&owner, "Sem", nullptr}});

    other.InsertComponent(b);
    check("moved", {{&owner, "band1", nullptr}, {&other, "band1", b}});
    b->SetName(QStringLiteral("Band2")); // checked and indexed by its new owner
    check("renamed after the move", {{&other, "Band2", b}, {&other, "Band1", nullptr}});
    auto *e = new TComponent(&owner);
    e->SetName(QStringLiteral("Outro"));
    EXPECT_THROW(other.InsertComponent(e), EComponentError);
    check("refused move", {{&owner, "outro", e}, {&other, "outro", d}});

    delete a;
    check("freed", {{&owner, "Memo2", nullptr}});
    c->SetName(QStringLiteral("Memo2")); // the name is free again
    check("name reused", {{&owner, "memo2", c}});

    // A lookup folds case as the names' comparison does, beyond ASCII too.
    auto *k = new TComponent(&owner);
    k->SetName(QStringLiteral("kelvin"));
    check("folded", {{&owner, "KELVIN", k}, {&owner, "\u212Aelvin", k}});

    // Where an owner lets a name be shared, the first in component order is
    // found, through moves and frees.
    TClsLaxOwner lax;
    auto *x1 = new TComponent(&lax);
    auto *x2 = new TComponent(&lax);
    x1->SetName(QStringLiteral("X"));
    x2->SetName(QStringLiteral("x"));
    check("shared", {{&lax, "X", x1}});
    x2->SetComponentIndex(0);
    check("shared, moved", {{&lax, "X", x2}});
    delete x2;
    check("shared, one freed", {{&lax, "x", x1}});
}

// A name is found in any case, as compare(CaseInsensitive) finds it, also
// outside ASCII: each pair of names equal that way lands on one key.
TEST(Classes, NameKeysFindANameInAnyCase)
{
    struct Case {
        const char16_t *stored, *asked;
        bool found;
    } cases[] = {
        {u"Memo1", u"MEMO1", true},
        {u"memo1", u"Memo1", true},
        {u"Memo1", u"Memo2", false},
        {u"Memo", u"Memo1", false},
        {u"A\u00e7\u00e3o", u"A\u00c7\u00c3O", true},
        {u"\u00df", u"\u1e9e", true}, // capital sharp s folds to the small one
        {u"\u01c5", u"\u01c6", true}, // title case
        {u"\U00010400x", u"\U00010428X", true}, // a pair folds as its character
        {u"\xd801", u"\xd801", true}, // a lone half stays as it is
        {u"\xd801" u"a", u"\xd801" u"b", false},
        {u"", u"", true},
    };
    for (const Case &c : cases) {
        const QString stored = QString::fromUtf16(c.stored), asked = QString::fromUtf16(c.asked);
        ASSERT_EQ(stored.compare(asked, Qt::CaseInsensitive) == 0, c.found) << stored.toStdString();
        QMultiHash<TNameKey, int> hash;
        // Enough other names that a bucket is not found by chance.
        for (int i = 0; i < 200; ++i)
            hash.insert(TNameKey{QStringLiteral("Outro%1").arg(i)}, i);
        hash.insert(TNameKey{stored}, -1);
        EXPECT_EQ(hash.value(TNameKey{asked}, 0) == -1, c.found) << stored.toStdString() << " " << asked.toStdString();
        if (c.found) {
            EXPECT_EQ(qHash(TNameKey{stored}, 7), qHash(TNameKey{asked}, 7)) << stored.toStdString();
        }
    }
}

TEST(Classes, OwnerPassesNoticesOnlyToComponentsThatHearTheirSiblings)
{
    QStringList log;
    TClsWatcher form;
    form.SetName(QStringLiteral("Form"));
    auto make = [&](TClsWatcher *w, const char *name) {
        w->SetName(QString::fromLatin1(name));
        w->log = &log;
        return w;
    };
    TClsWatcher *a = make(new TClsWatcher(&form), "A");
    TClsWatcher *deaf = make(new TClsDeafWatcher(&form), "D");
    TClsWatcher *b = make(new TClsWatcher(&form), "B");
    TClsWatcher *c = make(new TClsWatcher(&form), "C");
    EXPECT_EQ(Joined(log), "A insert |A insert |B insert |A insert ");

    // The deaf one hears only of what it refers to; the others hear of all,
    // last in component order first, also after a move.
    deaf->SetTarget(b);
    c->SetComponentIndex(0);
    log.clear();
    delete b;
    EXPECT_EQ(deaf->target, nullptr);
    EXPECT_EQ(Joined(log), "free B|D remove B|A remove B|C remove B");
    log.clear();
    delete deaf;
    EXPECT_EQ(Joined(log), "free D|A remove D|C remove D");
    ASSERT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(form.Components(0), c);
    EXPECT_EQ(form.Components(1), a);
}

TEST(Classes, FreeNotificationsOfAComponentManyReferTo)
{
    // Many components refer to one; most let go again or are freed, one
    // asks again: the rest hear of its end once each, the latest first.
    QStringList log;
    TComponent form;
    auto *target = new TClsWatcher; // not their sibling: only free notifications tell
    target->SetName(QStringLiteral("T"));
    QList<TClsWatcher *> live;
    for (int i = 0; i < 60; ++i) {
        auto *w = new TClsWatcher(&form);
        w->SetName(QStringLiteral("W%1").arg(i));
        w->SetTarget(target);
        live << w;
    }
    for (int i = 59; i >= 0; --i) {
        if (i % 4 == 2) {
            delete live.takeAt(i);
        } else if (i % 4 != 1) {
            live[i]->SetTarget(nullptr);
            live.removeAt(i);
        }
    }
    auto *again = static_cast<TClsWatcher *>(form.FindComponent(QStringLiteral("W0")));
    again->SetTarget(target);
    QStringList expected{QStringLiteral("W0 remove T")};
    for (int i = 57; i >= 1; i -= 4)
        expected << QStringLiteral("W%1 remove T").arg(i);
    for (TClsWatcher *w : live)
        w->log = &log;
    again->log = &log;
    delete target;
    EXPECT_EQ(log, expected);
    for (TClsWatcher *w : live)
        EXPECT_EQ(w->target, nullptr);
}

TEST(Classes, StateFlagsAndLoaded)
{
    TComponent owner;
    auto *child = new TComponent(&owner);
    owner.SetDesigning(true);
    EXPECT_TRUE(child->IsDesigning());
    auto *late = new TComponent(&owner); // joins a designing owner
    EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
    child->SetState(csLoading, true);
    EXPECT_TRUE(child->IsLoading());
    child->Loaded();
    EXPECT_FALSE(child->IsLoading());
    child->SetSubComponent(true);
    EXPECT_TRUE(child->ComponentStyle().Contains(csSubComponent));
    owner.Destroying();
    EXPECT_TRUE(late->IsDestroying());
    EXPECT_EQ(child->GetOwner(), &owner);
    const TPropInfo *tag = GetPropInfo(child, QStringLiteral("tag"));
    tag->SetOrd(child, 318);
    EXPECT_EQ(child->Tag(), 318);
}

TEST(Classes, CollectionItemsIndexesAndIDs)
{
    QStringList log;
    TClsCollection coll;
    coll.log = &log;
    for (const char *t : {"a", "b", "c"})
        static_cast<TClsItem *>(coll.Add())->text = QString::fromLatin1(t);
    EXPECT_EQ(Joined(log), "added 0|update all|added 1|update all|added 2|update all");
    auto *x = static_cast<TClsItem *>(coll.Insert(1));
    x->text = QStringLiteral("x");
    EXPECT_EQ(Texts(coll), QStringLiteral("a,x,b,c"));
    EXPECT_EQ(x->ID(), 3);
    EXPECT_EQ(x->Index(), 1);
    EXPECT_THROW(coll.Insert(9), EListError);
    EXPECT_EQ(coll.Count(), 4);

    coll.Item(3)->SetIndex(0);
    EXPECT_EQ(Texts(coll), QStringLiteral("c,a,x,b"));
    EXPECT_THROW(coll.Item(0)->SetIndex(4), EListError);

    log.clear();
    coll.Delete(2);
    EXPECT_EQ(Texts(coll), QStringLiteral("c,a,b"));
    EXPECT_EQ(Joined(log), "deleting 3|extracting 3|update all");
    EXPECT_EQ(coll.FindItemID(3), nullptr);
    EXPECT_EQ(coll.FindItemID(2), coll.Item(0));
    EXPECT_THROW(coll.Delete(3), EListError);
    EXPECT_THROW(coll.Items(-1), EListError);

    // A new item never takes an old ID.
    EXPECT_EQ(coll.Add()->ID(), 4);

    // Updates are held until the last EndUpdate; one item's change names it.
    log.clear();
    coll.BeginUpdate();
    coll.BeginUpdate();
    coll.Item(0)->Touch();
    coll.EndUpdate();
    coll.EndUpdate();
    coll.Item(1)->Touch();
    EXPECT_EQ(Joined(log), "update all|update a");

    log.clear();
    coll.Clear();
    EXPECT_EQ(coll.Count(), 0);
    EXPECT_EQ(log.count(QStringLiteral("update all")), 1);

    // An item freed on its own leaves the collection.
    auto *lone = new TClsItem(&coll);
    delete lone;
    EXPECT_EQ(coll.Count(), 0);
}

TEST(Classes, CollectionAssignAndNamePath)
{
    TClsHolder holder;
    holder.SetName(QStringLiteral("Report1"));
    TClsCollection source;
    for (const char *t : {"p", "q"})
        static_cast<TClsItem *>(source.Add())->text = QString::fromLatin1(t);
    static_cast<TClsItem *>(holder.Lines()->Add())->text = QStringLiteral("old");
    holder.Lines()->Assign(&source);
    EXPECT_EQ(Texts(*holder.Lines()), QStringLiteral("p,q"));
    EXPECT_EQ(holder.Lines()->GetOwner(), &holder);
    EXPECT_EQ(holder.Lines()->Item(1)->GetOwner(), holder.Lines());
    EXPECT_EQ(holder.Lines()->Item(1)->GetNamePath(), QStringLiteral("Report1.Lines[1]"));
    TClsColor color;
    EXPECT_THROW(holder.Lines()->Assign(&color), EConvertError);
    EXPECT_THROW((void)TCollection(TClsColor::StaticClass()), EInvalidCast);
}
