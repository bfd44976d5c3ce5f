#pragma once
// Persistent objects, components and collections: the objects that templates
// store and scripts reach by name; and the binary filers through which an
// object stores what is not a published property (a picture's bytes).
#include "platform/core/Object.h"
#include "platform/core/TypInfo.h"
#include <QList>
#include <functional>
#include <memory>

class TFiler;
class TReader;
class TWriter;
class TStream;

// ---------------------------------------------------------------- TPersistent

class TPersistent : public TObject {
    QUIRAMOR_CLASS(TPersistent, TObject)
public:
    TPersistent() = default;

    // Copies Source into this object. The base asks Source to AssignTo this
    // object; when neither side knows the other, EConvertError
    // "Cannot assign a <source class or nil> to a <this class>".
    virtual void Assign(TPersistent *Source);
    // The dotted path by which designers and messages name the object.
    virtual QString GetNamePath() const;
    // The object that owns this one in the persistence tree (a collection for
    // its items, the owner of an owned collection), or nullptr.
    virtual TPersistent *GetOwner() const;
    // Lets the object store data that is not a published property (a
    // picture's bytes) through a filer. The base defines nothing.
    virtual void DefineProperties(TFiler *Filer);

protected:
    // Copies this object into Dest; the base raises the assignment error.
    virtual void AssignTo(TPersistent *Dest);
    [[noreturn]] void AssignError(const TPersistent *Source) const;
};

// What DefineProperties talks to. The readers and writers of stored forms
// implement it.
class TFiler {
public:
    using TReaderProc = std::function<void(TReader *)>;
    using TWriterProc = std::function<void(TWriter *)>;
    using TStreamProc = std::function<void(TStream *)>;

    virtual ~TFiler();
    // A property with typed values; HasData tells a writer whether to write it.
    virtual void DefineProperty(const QString &Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) = 0;
    // A property stored as raw bytes.
    virtual void DefineBinaryProperty(const QString &Name, TStreamProc ReadData, TStreamProc WriteData,
                                      bool HasData) = 0;
    // The object whose values are compared against when writing, if any.
    TPersistent *Ancestor() const { return m_ancestor; }
    void SetAncestor(TPersistent *Value) { m_ancestor = Value; }
    // The component that owns what is read or written.
    TComponent *Root() const { return m_root; }
    void SetRoot(TComponent *Value) { m_root = Value; }

private:
    TPersistent *m_ancestor = nullptr;
    TComponent *m_root = nullptr;
};

// Value tags of the framework's binary property format.
enum TValueType {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary,
    vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String,
    vaDouble,
};

// Writes the properties an object defines (DefineProperties) in the
// framework's binary format: per property its name (one length byte, then
// the bytes) and one tagged value. A binary property is vaBinary, a 32-bit
// little-endian count and the bytes.
class TWriter : public TFiler {
public:
    explicit TWriter(TStream *Stream) : m_stream(Stream) {}
    // Every property Instance defines that has data, one after another.
    void WriteProperties(TPersistent *Instance);
    void DefineProperty(const QString &Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
    void DefineBinaryProperty(const QString &Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

    // Values, for the WriteData procedures: the smallest integer tag that
    // holds the value; vaFalse/vaTrue; vaString for ASCII up to 255 bytes,
    // else vaUTF8String; vaExtended (10 bytes); vaDouble; vaIdent.
    void WriteInteger(qint64 Value);
    void WriteBoolean(bool Value);
    void WriteString(const QString &Value);
    void WriteFloat(long double Value);
    void WriteDouble(double Value);
    void WriteIdent(const QString &Ident);
    // The raw pieces, for writers of lists and collections: one value tag,
    // a property name (length byte and bytes).
    void WriteValue(TValueType Value);
    void WriteName(const QString &Name);

private:
    TStream *m_stream;
};

// Reads what TWriter writes. Raises EReadError for a property the object
// does not define ("Property %s does not exist"), a value of the wrong kind
// ("Invalid property value") and data that ends early.
class TReader : public TFiler {
public:
    explicit TReader(TStream *Stream) : m_stream(Stream) {}
    // Property records from the position to the end of the stream.
    void ReadProperties(TPersistent *Instance);
    void DefineProperty(const QString &Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
    void DefineBinaryProperty(const QString &Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

    // The tag of the next value, without reading it / reading it.
    TValueType NextValue();
    TValueType ReadValue();
    qint64 ReadInteger(); // any integer tag
    bool ReadBoolean();
    QString ReadString(); // any string tag (8-bit ones as code page 1252)
    long double ReadFloat(); // vaExtended, vaDouble, vaSingle or an integer
    QString ReadIdent(); // also vaFalse, vaTrue, vaNil, vaNull as their names
    void SkipValue();
    // A property name as WriteName writes it.
    QString ReadName();

private:
    QByteArray ReadBytes(qint64 Count);
    TStream *m_stream;
    QString m_propName; // the property being read; cleared once consumed
};

// ---------------------------------------------------------------- TComponent

enum TComponentStateFlag {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance,
};
using TComponentState = TSet<TComponentStateFlag>;

enum TComponentStyleFlag {
    csInheritable,
    csCheckPropAvail,
    csSubComponent, // owned by another component and stored as part of it
    csTransient,
};
using TComponentStyle = TSet<TComponentStyleFlag>;

enum TOperation { opInsert, opRemove };

// The framework's identifier rule: a letter or underscore, then letters,
// digits and underscores (ASCII).
bool IsValidIdent(const QString &Ident);

class TComponent : public TPersistent {
    QUIRAMOR_CLASS(TComponent, TPersistent)
public:
    // Joins AOwner's components; the owner frees it.
    explicit TComponent(TComponent *AOwner = nullptr);
    // Tells every component registered for free notification, frees the owned
    // components in reverse order and leaves the owner.
    ~TComponent() override;

    TComponent *Owner() const { return m_owner; }
    int ComponentCount() const { return int(m_components.size()); }
    // EListError ("List index out of bounds (%d)") outside 0..Count-1.
    TComponent *Components(int Index) const;
    // The position among the owner's components; -1 without owner.
    int ComponentIndex() const;
    void SetComponentIndex(int Value);
    // The owned component of that name, any case; nullptr for none or "".
    TComponent *FindComponent(const QString &AName) const;
    // Takes AComponent over from its current owner (name checked first).
    void InsertComponent(TComponent *AComponent);
    void RemoveComponent(TComponent *AComponent);
    // Frees every owned component, last first.
    void DestroyComponents();
    // Marks this component and every owned one as being destroyed.
    void Destroying();

    const QString &Name() const { return m_name; }
    // EComponentError "'%s' is not a valid component name" or
    // "A component named %s already exists" (among the owner's components).
    virtual void SetName(const QString &NewName);
    int Tag() const { return m_tag; }
    void SetTag(int Value) { m_tag = Value; }

    TComponentState ComponentState() const { return m_state; }
    TComponentStyle ComponentStyle() const { return m_style; }
    bool IsLoading() const { return m_state.Contains(csLoading); }
    bool IsDesigning() const { return m_state.Contains(csDesigning); }
    bool IsDestroying() const { return m_state.Contains(csDestroying); }
    // For readers and writers of stored forms: mark loading, reading,
    // writing, fixups. Loaded clears csLoading.
    void SetState(TComponentStateFlag Flag, bool On);
    void SetDesigning(bool Value, bool SetChildren = true);
    void SetAncestor(bool Value);
    void SetInline(bool Value);
    // Marks a component that another component owns and stores as its part.
    void SetSubComponent(bool Value);

    // Asks AComponent to tell this component (through Notification with
    // opRemove) when it is destroyed, and the other way round.
    void FreeNotification(TComponent *AComponent);
    void RemoveFreeNotification(TComponent *AComponent);

    // For writers of stored component trees: hands Proc the components
    // stored as this one's children, in order (the base hands none), and
    // names the owner of children read back (the base: none).
    virtual void GetChildren(const std::function<void(TComponent *)> &Proc, TComponent *Root) const;
    virtual TComponent *GetChildOwner() const;

    // Called once every property of a loaded tree is set and its references
    // are resolved; the base clears csLoading.
    virtual void Loaded();

    QString GetNamePath() const override;
    TPersistent *GetOwner() const override;

protected:
    // For a component that keeps every reference to another component as a
    // free notification, HearsSiblings false: its owner then does not pass
    // on to it the coming and going of its other components, so that an
    // owner of very many such components does not tell each of every other.
    TComponent(TComponent *AOwner, bool HearsSiblings);

    // opInsert / opRemove of AComponent. The base passes it on to every owned
    // component that hears its siblings, so siblings that refer to each other
    // hear of it. With opRemove, AComponent is already being destroyed:
    // compare the pointer, do not call it.
    virtual void Notification(TComponent *AComponent, TOperation Operation);
    // Called on the owner before AComponent changes its name from CurName to
    // NewName; raises when the name is taken.
    virtual void ValidateRename(TComponent *AComponent, const QString &CurName, const QString &NewName);
    // Stores the name without checks (SetName's last step).
    void ChangeName(const QString &NewName);

private:
    static void Publish(TPublisher<TComponent> &P);
    void Insert(TComponent *AComponent);
    void Remove(TComponent *AComponent);
    void AddFreeNotify(TComponent *AComponent);
    void RemoveFreeNotify(TComponent *AComponent);
    struct TOwnedIndex;
    struct TFreeNotifies;
    TOwnedIndex &Owned();
    TFreeNotifies &FreeNotifies();

    TComponent *m_owner = nullptr;
    QString m_name;
    int m_tag = 0;
    TComponentState m_state;
    TComponentStyle m_style;
    QList<TComponent *> m_components;
    // Made when first needed: the owned components by name and those that
    // hear their siblings; the components to tell when this one goes.
    std::unique_ptr<TOwnedIndex> m_owned;
    std::unique_ptr<TFreeNotifies> m_freeNotifies;
    bool m_hearsSiblings = true;
    bool m_global = false;

    friend void RegisterGlobalComponent(TComponent *Component);
    friend void UnregisterGlobalComponent(TComponent *Component);
};

// The framework's global component lookup: top-level windows and data
// modules put themselves on it, so that stored references of the form
// "window.component" find them by name (any case). A component leaves the
// list when it is destroyed.
void RegisterGlobalComponent(TComponent *Component);
void UnregisterGlobalComponent(TComponent *Component);
TComponent *FindGlobalComponent(const QString &Name);

// ---------------------------------------------------------------- collections

class TCollection;

class TCollectionItem : public TPersistent {
    QUIRAMOR_CLASS(TCollectionItem, TPersistent)
public:
    // Appends itself to Collection when given.
    explicit TCollectionItem(TCollection *Collection = nullptr);
    // Leaves its collection.
    ~TCollectionItem() override;

    TCollection *Collection() const { return m_collection; }
    // Moves the item to another collection (or out of any, with nullptr).
    virtual void SetCollection(TCollection *Value);
    // Unique in its collection, never reused: 0, 1, 2 … in order of adding.
    int ID() const { return m_id; }
    // Position in the collection; -1 without collection.
    int Index() const;
    // Moves the item within its collection; EListError when out of range.
    virtual void SetIndex(int Value);
    virtual QString DisplayName() const;
    virtual void SetDisplayName(const QString &Value);
    QString GetNamePath() const override;
    TPersistent *GetOwner() const override;

protected:
    // Tells the collection that this item (or, with AllItems, every item)
    // changed, unless it is inside BeginUpdate/EndUpdate.
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection *m_collection = nullptr;
    int m_id = 0;
};

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
    QUIRAMOR_CLASS(TCollection, TPersistent)
public:
    // ItemClass must derive from TCollectionItem (EInvalidCast otherwise);
    // AOwner is what GetOwner returns (the object publishing the collection).
    explicit TCollection(TClass ItemClass, TPersistent *AOwner = nullptr);
    ~TCollection() override;

    TClass ItemClass() const { return m_itemClass; }
    int Count() const { return int(m_items.size()); }
    // EListError ("List index out of bounds (%d)") outside 0..Count-1.
    TCollectionItem *Items(int Index) const;
    // Assigns Value to the item at Index.
    void SetItem(int Index, TCollectionItem *Value);
    // A new item of ItemClass at the end / at Index.
    TCollectionItem *Add();
    TCollectionItem *Insert(int Index);
    void Delete(int Index);
    void Clear();
    // The item with that ID; nullptr for none.
    TCollectionItem *FindItemID(int ID) const;

    // Between BeginUpdate and the matching EndUpdate no Update is sent; the
    // last EndUpdate sends one for all items.
    virtual void BeginUpdate();
    virtual void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // From another collection: its items, each assigned, replace these.
    void Assign(TPersistent *Source) override;
    TPersistent *GetOwner() const override { return m_owner; }
    QString GetNamePath() const override;

protected:
    // Item changed, or all items with nullptr. The base does nothing.
    virtual void Update(TCollectionItem *Item);
    // Item was added, is leaving the collection, or is about to be deleted.
    virtual void Notify(TCollectionItem *Item, TCollectionNotification Action);
    // Sends Update(nullptr) unless updates are held.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem *Item);
    void RemoveItem(TCollectionItem *Item);

    TClass m_itemClass;
    TPersistent *m_owner;
    QList<TCollectionItem *> m_items;
    int m_updateCount = 0;
    int m_nextID = 0;
};
