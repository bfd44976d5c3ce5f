#pragma once
// The base of every collection a report keeps and that inherited reports
// must match item by item: an inheritance flag, a unique index and a stable
// inherited name ("lvxUIN" + index) by which items are paired.
#include "platform/core/Classes.h"

class TlvxCollection;
class TlvxComponent;
class TlvxXMLSerializer;

class TlvxCollectionItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxCollectionItem, TCollectionItem)
public:
    explicit TlvxCollectionItem(TCollection *ACollection = nullptr);

    int UniqueIndex() const { return m_uniqueIndex; }
    void SetUniqueIndex(int Value) { m_uniqueIndex = Value; }
    bool IsInherited() const { return m_isInherited; }
    void SetIsInherited(bool Value) { m_isInherited = Value; }

    virtual QString InheritedName() const;
    virtual void SetInheritedName(const QString &Value);
    // Items that answer True get unique indices, written as "uin".
    virtual bool IsUniqueNameStored() const;

    // Picks UniqueIndex among the items already in ACollection.
    void CreateUniqueIName(TCollection *ACollection);

protected:
    // Subclasses that store unique names call this from their constructor
    // (before joining the collection) instead of passing the collection to
    // the base constructor; a virtual cannot be asked from the base's.
    void JoinCollection(TCollection *ACollection);

private:
    int m_uniqueIndex = 0;
    bool m_isInherited = false;
};

class TlvxCollection : public TCollection {
    QUIRAMOR_CLASS(TlvxCollection, TCollection)
public:
    explicit TlvxCollection(TClass ItemClass, TPersistent *AOwner = nullptr);

    // Hooks for collections that keep properties of their own beside their
    // items; the base keeps none, so both do nothing.
    virtual void SerializeProperties(TlvxXMLSerializer *Writer, TlvxCollection *Ancestor, TlvxComponent *Owner);
    virtual void DeserializeProperties(const QString &PropName, TlvxXMLSerializer *Reader, TlvxCollection *Ancestor);
    // The first item whose InheritedName equals Name exactly, or nullptr.
    virtual TlvxCollectionItem *FindByName(const QString &Name) const;
};
