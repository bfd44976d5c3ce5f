#pragma once
// Turns objects that publish their properties into XML attribute strings
// and back, and trees of report elements into template documents and back.
// Values equal to the declared default (or to the ancestor's) are left out;
// references to other components are resolved after the whole tree is read.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TStream;
class TMemoryStream;
class TObject;
class TPersistent;
class TComponent;
class TCollection;
class TPropInfo;
class TlvxComponent;
class TlvxXMLItem;
class TlvxXMLDocument;
class TReader;
class TWriter;

struct TlvxFixupItem {
    TObject *Obj = nullptr;
    const TPropInfo *PropInfo = nullptr;
    QString Value;
};

class TClassInfo;

// An attribute text read once for many objects of one class (the prepared
// pages rebuild every object from its source's full attribute text): the
// names are looked up and the values converted on the first use only, and
// the later uses set the same properties in the same order.
class TlvxParsedAttributes {
public:
    // ClassText is "ClassName attr=..." as WriteComponentStr gives it.
    explicit TlvxParsedAttributes(const QString &ClassText);
    ~TlvxParsedAttributes();
    TlvxParsedAttributes(const TlvxParsedAttributes &) = delete;
    TlvxParsedAttributes &operator=(const TlvxParsedAttributes &) = delete;
    const QString &Source() const { return m_source; }

private:
    friend class TlvxXMLSerializer;
    struct TEntry;
    QString m_source;
    QString m_className;
    QString m_rest; // the attributes as read, for a text not read to its end
    std::vector<TEntry> m_entries;
    bool m_complete = true;
    const TClassInfo *m_class = nullptr; // of m_className, found on the first use
    const TClassInfo *m_resolvedFor = nullptr;
    bool m_resolvedOldFormat = false;
};

// One element's stored properties taken as values rather than as an
// attribute text: what Assign copies from one element into another. The
// values are those the text would carry and are set as reading that text
// would set them; the element's nested properties and custom data are
// child elements as a document holds them.
class TlvxCopiedProperties {
public:
    TlvxCopiedProperties();
    ~TlvxCopiedProperties();
    TlvxCopiedProperties(const TlvxCopiedProperties &) = delete;
    TlvxCopiedProperties &operator=(const TlvxCopiedProperties &) = delete;

private:
    friend class TlvxXMLSerializer;
    struct TEntry;
    struct TSink;
    std::vector<TEntry> m_entries;
    std::unique_ptr<TlvxXMLItem> m_item;
    // The class whose properties the root's attributes are.
    const TClassInfo *m_rootClass = nullptr;
    // A value that the text form would not read back as written (a raw
    // reference holding a quote): only the text gives the same result.
    bool m_needsText = false;
};

class TlvxXMLSerializer {
public:
    using TGetAncestorEvent = std::function<void(const QString &ComponentName, TPersistent *&Ancestor)>;
    using TCustomDataEvent = std::function<void(TlvxXMLItem *Item)>;

    explicit TlvxXMLSerializer(TStream *Stream = nullptr);
    ~TlvxXMLSerializer();
    TlvxXMLSerializer(const TlvxXMLSerializer &) = delete;
    TlvxXMLSerializer &operator=(const TlvxXMLSerializer &) = delete;

    // Problems met while reading, sorted, each once.
    const QStringList &Errors() const { return m_errors; }
    void AddError(const QString &Line);

    TlvxComponent *Owner() const { return m_owner; }
    void SetOwner(TlvxComponent *Value) { m_owner = Value; }
    TStream *Stream() const { return m_stream; }
    bool SerializeDefaultValues() const { return m_serializeDefaultValues; }
    void SetSerializeDefaultValues(bool Value) { m_serializeDefaultValues = Value; }
    bool OldFormat() const { return m_oldFormat; }
    void SetOldFormat(bool Value) { m_oldFormat = Value; }
    bool HandleNestedProperties() const { return m_handleNestedProperties; }
    void SetHandleNestedProperties(bool Value) { m_handleNestedProperties = Value; }
    bool SaveAncestorOnly() const { return m_saveAncestorOnly; }
    void SetSaveAncestorOnly(bool Value) { m_saveAncestorOnly = Value; }
    bool IgnoreName() const { return m_ignoreName; }
    void SetIgnoreName(bool Value) { m_ignoreName = Value; }

    TGetAncestorEvent OnGetAncestor;
    TCustomDataEvent OnGetCustomDataEvent;
    TCustomDataEvent OnSaveCustomDataEvent;

    // Root and, with SaveChildren, its subtree into XMLItem; without one a
    // new indented document is saved into Stream.
    void WriteRootComponent(TlvxComponent *Root, bool SaveChildren = true, TlvxXMLItem *XMLItem = nullptr,
                            bool Streaming = false);
    // XMLItem, or a document read from Stream, into Root and its subtree.
    void ReadRootComponent(TlvxComponent *Root, TlvxXMLItem *XMLItem = nullptr);
    // The same with Root's own attributes from RootAttributes, XMLItem's
    // class and attribute text parsed once for many roots.
    void ReadRootComponent(TlvxComponent *Root, TlvxXMLItem *XMLItem, TlvxParsedAttributes &RootAttributes);
    // The attributes of one object, each with its leading blank; Add
    // prefixes every name (sub-objects: "Font.").
    QString ObjToXML(TPersistent *Obj, const QString &Add = QString(), TPersistent *Ancestor = nullptr);
    void XMLToObj(const QString &S, TPersistent *Obj);
    // Root's stored properties (without children) as WriteRootComponent
    // would write them, taken as values; false when only the text would
    // give the same result.
    bool CopyRootComponent(TlvxComponent *Root, TlvxCopiedProperties &Out);
    // Such values into Root as ReadRootComponent would read their text.
    void ReadRootCopy(TlvxComponent *Root, TlvxCopiedProperties &In);
    // The same document as WriteRootComponent builds, kept in memory.
    std::unique_ptr<TlvxXMLDocument> WriteRootDocument(TlvxComponent *Root, bool SaveChildren, bool Streaming);
    // The class name directly followed by ObjToXML.
    QString WriteComponentStr(TComponent *C, TPersistent *Ancestor = nullptr);
    // A new component owned by Root from such a text; nullptr for an empty
    // text; an unregistered class raises EClassNotFound.
    TComponent *ReadComponentStr(TComponent *Root, const QString &S, bool DontFixup = false);
    // The same for Base followed by the attribute text Extra (later
    // attributes override earlier ones).
    TComponent *ReadComponentStr(TComponent *Root, TlvxParsedAttributes &Base, const QString &Extra,
                                 bool DontFixup = false);
    // True when the attribute text S sets nothing but an element's place,
    // size and own text (l, t, w, h, x, u); SetsText tells whether the text
    // is among them.
    // Known by name, as every class is, but no element is made of one.
    static bool IsAbstractElementClass(const TClassInfo *Class);
    // Made only as the root of what is read, never as an element inside it:
    // a report, which sets up a script engine of its own (a template or a
    // prepared page holding thousands of them took minutes to read).
    static bool IsRootOnlyClass(const TClassInfo *Class);
    static bool IsPlacementText(const QString &S, bool &SetsText);
    // Such a text split once, its parts pointing into the text, to be
    // applied while the text lives.
    struct TPlacement {
        static constexpr int Most = 8;
        QStringView Names[Most], Values[Most];
        int Count = 0;
        bool SetsText = false;
    };
    // The same test as IsPlacementText, the parts kept; false also for a
    // text of more than TPlacement::Most attributes.
    static bool SplitPlacement(const QString &S, TPlacement &Out);
    // The parts onto an element already read, as a prepared page's
    // difference text sets them.
    void ApplyPlacement(const TPlacement &P, TlvxComponent *Obj);
    void WriteComponent(TComponent *C, TPersistent *Ancestor = nullptr);
    TComponent *ReadComponent(TComponent *Root);
    void ReadPersistentStr(TComponent *Root, TPersistent *Obj, const QString &S);
    // Appends copies of the pending references.
    void CopyFixupList(QList<TlvxFixupItem> &FixList) const;

    // The text by which C is referred to from this serializer's owner.
    QString GetReferenceName(TComponent *C) const;

private:
    void ClearFixups() { m_fixups.clear(); }
    void AddFixup(TObject *Obj, const TPropInfo *PropInfo, const QString &Value);
    void FixupReferences();
    // A new component of ClassName owned by Root, its attributes set by Fill,
    // the pending references resolved (or dropped) whether Fill throws or not.
    TComponent *createComponent(TComponent *Root, const TClassInfo *Class, bool DontFixup,
                                const std::function<void(TComponent *)> &Fill);
    // Copy, when given, takes the attributes as values instead of Item's text.
    void writeElement(TlvxComponent *C, TlvxXMLItem *Item, bool SaveChildren, bool Streaming, bool IsRoot,
                      TlvxCopiedProperties *Copy = nullptr);
    // ObjToXML appending to Out: an element, its sub-objects and their
    // attributes are written into one text.
    void appendObjXML(QString &Out, TPersistent *Obj, const QString &Add, TPersistent *Ancestor);
    // The stored properties of Obj, in the order they are written, handed
    // to Sink one attribute at a time (the text writer and the copy share it).
    template <class Sink> void walkObject(Sink &S, TPersistent *Obj, TPersistent *Ancestor);
    void readElement(TlvxXMLItem *Item, TlvxComponent *Parent, TlvxComponent *Root, bool IsRoot,
                     TlvxParsedAttributes *Attributes = nullptr, TlvxCopiedProperties *Copy = nullptr);
    void applyCopy(TlvxCopiedProperties &Copy, TlvxComponent *Root);
    void setProperty(TObject *Obj, const TPropInfo *Prop, const QString &Value);
    // One attribute of an attribute text, errors kept in the error list.
    void setAttribute(TPersistent *Obj, QStringView Name, QStringView Value);
    void applyDiff(const QString &S, TlvxComponent *Obj);
    void applyDiffAttribute(TlvxComponent *Obj, QStringView Name, QStringView Value);
    void resolve(TlvxParsedAttributes &Attrs, TPersistent *Obj);
    void applyParsed(TlvxParsedAttributes &Attrs, TPersistent *Obj);
    void finishLoading();
    // The binary property records Obj defines (empty when it defines none).
    void definedData(TPersistent *Obj, TStream *Stream);
    void readPropData(TPersistent *Obj, const QString &Hex);
    void readPropBytes(TPersistent *Obj, const QByteArray &Bytes);
    void readPropStream(TPersistent *Obj, TMemoryStream &Data);

    QStringList m_errors;
    QList<TlvxFixupItem> m_fixups;
    QList<TComponent *> m_loaded;
    TlvxComponent *m_owner = nullptr;
    bool m_serializeDefaultValues = false;
    TStream *m_stream;
    bool m_oldFormat = false;
    bool m_handleNestedProperties = false;
    bool m_saveAncestorOnly = false;
    bool m_ignoreName = false;
};

// A reference outside the report: the owner's components, then (for a
// report) its owner's components.
TComponent *lvxFindComponent(TComponent *Owner, const QString &Name);
// The reference text of C as seen from Owner ("" for nil or unreachable).
QString lvxGetReferenceName(TComponent *Owner, TComponent *C);
// A collection as the child element Name of Parent, one "item" per item.
void lvxWriteCollectionXML(TCollection *Collection, const QString &Name, TlvxXMLItem *Parent,
                           TCollection *Ancestor, TlvxComponent *Owner);
void lvxReadCollectionXML(TCollection *Collection, TlvxXMLItem *Item, TlvxComponent *Owner);
// A collection inside form data: while Owner writes itself as XML, a list
// of item attribute strings; otherwise the framework's collection form.
// Reading accepts both and replaces the collection's items.
void lvxWriteCollection(TCollection *Collection, TWriter *Writer, TlvxComponent *Owner);
void lvxReadCollection(TCollection *Collection, TReader *Reader, TlvxComponent *Owner);
