/*
 * Turns report components into XML attribute text and back. Writing walks each stored published
 * property of an object, and its sub-objects under dotted names, into a sink: TextSink builds `
 * name="value"` text, and TlvxCopiedProperties::TSink records typed entries that applyCopy later
 * replays onto another root. writeElement fills TlvxXMLItem trees and recurses into children.
 * readElement finds or creates each element, applies its attributes through setAttribute,
 * applyParsed, applyCopy or the applyDiff placement path, then recurses. References met while
 * reading become fixups, which finishLoading or createComponent resolve before clearing IsLoading
 * and calling Loaded; m_owner is the base for reference names throughout.
 */
#include "report/model/lvxXMLSerializer.h"
#include "platform/core/ErrorTexts.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxCollections.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"

#include "platform/core/Classes.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/core/Variant.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// False for null and for objects that are not TlvxComponent; otherwise the component's own
// IsReport answer.
bool isReport(const TObject *o)
{
    auto *c = ClassCast<TlvxComponent>(o);
    return c && c->IsReport();
}

// Appends ' ' add name="value" to Out in place: an object writes a few
// dozen attributes, and a template may hold a hundred thousand objects.
template <class Value> void appendAttr(QString &Out, QStringView add, const QString &name, const Value &value)
{
    // The value is appended as given, so callers escape it first; with add "Frame." and name
    // "Color" the text gains ` Frame.Color="..."`.
    Out += QLatin1Char(' ');
    Out += add;
    Out += name;
    Out += QLatin1String("=\"");
    Out += value;
    Out += QLatin1Char('"');
}

// A component that another one owns and stores as its part counts as a
// sub-object, not as a reference.
bool isSubComponent(const TObject *o)
{
    auto *c = ClassCast<TComponent>(o);
    return c && c->ComponentStyle().Contains(csSubComponent);
}

// Marks a TlvxComponent as writing for the lifetime of the guard and unmarks it in the destructor,
// so the flag is cleared even when the walk throws; for anything else it does nothing.
struct WritingFlag {
    TlvxComponent *c;
    explicit WritingFlag(TPersistent *p) : c(ClassCast<TlvxComponent>(p))
    {
        if (c)
            c->SetIsWriting(true);
    }
    ~WritingFlag()
    {
        if (c)
            c->SetIsWriting(false);
    }
};

} // namespace

// The stream is used only by the whole-document and single-component methods; the item-based and
// string-based methods never touch it.
TlvxXMLSerializer::TlvxXMLSerializer(TStream *Stream) : m_stream(Stream) {}

TlvxXMLSerializer::~TlvxXMLSerializer() = default;

// Keeps m_errors sorted without regard to case and free of entries that differ only in case: the
// binary search finds where Line belongs, and an equal entry already there ends the call. For
// example, adding "Bad value" while "bad VALUE" is held changes nothing.
void TlvxXMLSerializer::AddError(const QString &Line)
{
    auto it = std::lower_bound(m_errors.begin(), m_errors.end(), Line, [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    if (it != m_errors.end() && it->compare(Line, Qt::CaseInsensitive) == 0)
        return;
    m_errors.insert(it, Line);
}

void TlvxXMLSerializer::AddFixup(TObject *Obj, const TPropInfo *PropInfo, const QString &Value)
{
    // Value is the reference text as read, not yet looked up; FixupReferences resolves it once
    // every element of the read exists.
    m_fixups.append({Obj, PropInfo, Value});
}

void TlvxXMLSerializer::CopyFixupList(QList<TlvxFixupItem> &FixList) const
{
    // Appends to FixList without clearing it and leaves this serializer's own list as it was.
    FixList.append(m_fixups);
}

// ---------------------------------------------------------------- writing

QString TlvxXMLSerializer::GetReferenceName(TComponent *C) const
{
    return lvxGetReferenceName(m_owner, C);
}

// A plain name is returned when C has no owner, belongs to Owner, or Owner is a report and C
// belongs to the report's own owner. Otherwise the name is qualified by its owner: "DM.Table1" for
// a module whose owner has no owner, or "Form1.Frame1.Table1" when the owner's owner is itself
// owned. A null C, or a foreign owner without a name, gives an empty text.
QString lvxGetReferenceName(TComponent *Owner, TComponent *C)
{
    if (!C)
        return QString();
    TComponent *owner = C->Owner();
    if (!owner || owner == Owner || (isReport(Owner) && owner == Owner->Owner()))
        return C->Name();
    // A component of another top-level window or data module.
    if (!owner->Name().isEmpty()) {
        if (TComponent *frameOwner = owner->Owner(); frameOwner && frameOwner->Owner())
            return frameOwner->Name() + QLatin1Char('.') + owner->Name() + QLatin1Char('.') + C->Name();
        return owner->Name() + QLatin1Char('.') + C->Name();
    }
    return QString();
}

namespace {

// The attribute text of an ordinal: an enumeration by its value's name, a
// 64-bit integer by the part that fits 32 bits.
void appendOrdinal(QString &Out, const TPropInfo *p, qint64 v)
{
    if (p->Kind() == tkEnumeration && p->EnumInfo()) {
        Out += p->EnumInfo()->NameOf(v);
        return;
    }
    // The digits go straight into the text, without a string of their own.
    char digits[24];
    // A tkInt64 value keeps only its low 32 bits as a signed number: 0x100000005 is written as 5.
    // applyCopy repeats this cut so that a copy matches what a read of the text would give.
    const qint64 n = p->Kind() == tkInt64 ? qint64(qint32(v)) : v;
    // 24 characters hold any 64-bit number with its sign, so the conversion cannot run out of
    // room.
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    Out += QLatin1String(digits, end - digits);
}

// Writes what the walk meets as ' ' prefix name="value" into one text.
// The prefix ("Frame.LeftLine.") lives on the stack: it is built for every
// sub-object of every element written.
struct TextSink {
    TextSink(QString &AOut, QStringView AAdd) : Out(AOut) { Add.append(AAdd.data(), AAdd.size()); }
    QString &Out;
    // Add is the current dotted prefix. Marks holds its length before each Enter, so Leave cuts it
    // back exactly: entering Frame and then LeftLine gives "Frame.LeftLine.", and one Leave
    // returns to "Frame.".
    QVarLengthArray<QChar, 64> Add;
    QVarLengthArray<qsizetype, 8> Marks;

    QStringView prefix() const { return QStringView(Add.data(), Add.size()); }
    // Opens an attribute without its value or closing quote; Ordinal and Float write the value
    // straight into Out and then close it.
    void begin(const TPropInfo *p)
    {
        Out += QLatin1Char(' ');
        Out += prefix();
        Out += p->Name();
        Out += QLatin1String("=\"");
    }
    template <class Value> void attr(const QString &name, const Value &value) { appendAttr(Out, prefix(), name, value); }
    // The text needs no class names, since a read finds each property through the object it is
    // reading into.
    void Object(TClass) {}
    void Enter(const TPropInfo *p)
    {
        Marks.append(Add.size());
        Add.append(p->Name().constData(), p->Name().size());
        Add.append(QLatin1Char('.'));
    }
    void Leave()
    {
        Add.resize(Marks.back());
        Marks.removeLast();
    }
    void Ordinal(const TPropInfo *p, qint64 v)
    {
        begin(p);
        appendOrdinal(Out, p, v);
        Out += QLatin1Char('"');
    }
    void Float(const TPropInfo *p, long double v)
    {
        begin(p);
        lvxAppendFloatToXML(Out, v);
        Out += QLatin1Char('"');
    }
    void String(const TPropInfo *p, const QString &v) { attr(p->Name(), lvxXMLEscape(v)); }
    void VariantText(const TPropInfo *p, const QString &v) { attr(p->Name(), lvxXMLEscape(v)); }
    // A reference name goes in unescaped, as the reader passes it on to the fixup list.
    void Reference(const TPropInfo *p, const QString &ref) { attr(p->Name(), ref); }
    void ListText(const TPropInfo *p, const QString &text)
    {
        // A string list becomes one attribute named after its property with ".Text" appended,
        // which setAttribute reads back through the "Text" case on the sub-object.
        attr(p->Name() + QStringLiteral(".Text"), lvxXMLEscape(text));
    }
    void MemoText(const QString &text) { attr(QStringLiteral("Text"), lvxXMLEscape(text)); }
    void PropData(TMemoryStream &data) { attr(QStringLiteral("PropData"), lvxStreamToHex(&data)); }
};

} // namespace

// Returns the attributes that differ from Ancestor or from the declared defaults, each with a
// leading space; a null Obj or an object with nothing to write gives an empty text.
QString TlvxXMLSerializer::ObjToXML(TPersistent *Obj, const QString &Add, TPersistent *Ancestor)
{
    QString out;
    appendObjXML(out, Obj, Add, Ancestor);
    return out;
}

void TlvxXMLSerializer::appendObjXML(QString &out, TPersistent *Obj, const QString &Add, TPersistent *Ancestor)
{
    TextSink sink(out, Add);
    walkObject(sink, Obj, Ancestor);
}

// Shared by both sinks, so a text and a copy hold the same attributes in the same order. Each
// value is compared against Ancestor's when there is one, otherwise against the declared default,
// and m_serializeDefaultValues writes the ordinal, float, string, variant, reference and list
// values even when they are equal. Sub-objects recurse between Enter and Leave with the ancestor's
// matching sub-object.
template <class Sink> void TlvxXMLSerializer::walkObject(Sink &S, TPersistent *Obj, TPersistent *Ancestor)
{
    if (!Obj)
        return;
    auto *element = ClassCast<TlvxComponent>(Obj);
    // Only an element given no ancestor asks OnGetAncestor, by its name; the handler may leave
    // Ancestor null.
    if (element && !Ancestor && OnGetAncestor)
        OnGetAncestor(element->Name(), Ancestor);
    WritingFlag objFlag(element ? Obj : nullptr);
    WritingFlag ancFlag(ClassCast<TlvxComponent>(Ancestor) ? Ancestor : nullptr);
    TPersistent *source = Obj;
    // In this mode the ancestor's own values are written against the defaults, and Obj's values
    // are never read.
    if (m_saveAncestorOnly && Ancestor) {
        // The ancestor's own values, against the declared defaults.
        source = Ancestor;
        Ancestor = nullptr;
    }
    // The ancestor is kept only when its class is the source's class or one the source derives
    // from; otherwise every value is compared against defaults.
    if (Ancestor && Ancestor->ClassType() != source->ClassType()
        && !source->InheritsFrom(Ancestor->ClassType()))
        Ancestor = nullptr;
    S.Object(source->ClassType());

    const bool all = m_serializeDefaultValues;
    for (const TPropInfo *p : source->ClassType()->Properties()) {
        if (!p->IsStored(source))
            continue;
        switch (p->Kind()) {
        case tkInteger:
        case tkChar:
        case tkSet:
        case tkEnumeration:
        case tkInt64: {
            const qint64 v = p->GetOrd(source);
            // Without an ancestor, a value counts as default only when the property declares a
            // default and matches it, so a property with no default is always written.
            bool equal = Ancestor ? v == p->GetOrd(Ancestor) : (p->HasDefault() && v == p->Default());
            if (equal && !all)
                break;
            S.Ordinal(p, v);
            break;
        }
        case tkFloat: {
            const long double v = p->GetFloat(source);
            // Without an ancestor a float is never equal, so it is always written. With one, a
            // difference under 1e-6 counts as equal: 1.0000005 against 1.0 is skipped.
            const bool equal = Ancestor && std::fabs(v - p->GetFloat(Ancestor)) < 1e-6L;
            if (!equal || all)
                S.Float(p, v);
            break;
        }
        case tkString: {
            const QString v = p->GetStr(source);
            const bool equal = Ancestor ? v == p->GetStr(Ancestor) : v.isEmpty();
            if (!equal || all)
                S.String(p, v);
            break;
        }
        case tkVariant: {
            Variant v;
            p->GetVariant(source, v);
            // Without ancestor, a Null or Empty value is the default.
            bool equal = v.IsNull() || v.IsEmpty();
            if (Ancestor) {
                Variant a;
                p->GetVariant(Ancestor, a);
                equal = v.VarType() == a.VarType() && (equal || VarEquals(v, a));
            }
            if (!equal || all)
                S.VariantText(p, v.IsNull() || v.IsEmpty() ? QString() : v.ToString());
            break;
        }
        case tkClass: {
            TObject *value = p->GetObject(source);
            TObject *ancValue = Ancestor ? p->GetObject(Ancestor) : nullptr;
            // Sub-components are owned parts, so they are walked as sub-objects below, not named
            // as references.
            if (p->IsReference() && !isSubComponent(value)) {
                auto *c = ClassCast<TComponent>(value);
                auto *ac = ClassCast<TComponent>(ancValue);
                const QString ref = GetReferenceName(c);
                // With an ancestor, the names must match without regard to case and both values
                // must be set or both unset; without one, only an unset reference is the default.
                const bool equal = Ancestor ? ref.compare(GetReferenceName(ac), Qt::CaseInsensitive) == 0 && bool(c) == bool(ac)
                                            : !c;
                if (equal && !all)
                    break;
                // An unset reference is written as "nil" only when the ancestor has one, so that
                // the inherited link is cleared on reading; a set reference whose name comes out
                // empty is not written.
                if (!c) {
                    if (ac)
                        S.Reference(p, QStringLiteral("nil"));
                } else if (!ref.isEmpty()) {
                    S.Reference(p, ref);
                }
            } else if (auto *list = ClassCast<TStrings>(value)) {
                // Memo-like text: one attribute, written even when empty
                // unless an ancestor holds the same text.
                QString text = list->Text();
                auto *ancList = ClassCast<TStrings>(ancValue);
                if (Ancestor && ancList && ancList->Text() == text && !all)
                    break;
                // The text ends with a line break after its last line; cutting it keeps a read
                // from adding an empty last line. The ancestor comparison above uses the uncut
                // text.
                if (text.endsWith(QLatin1String("\r\n")))
                    text.chop(2);
                S.ListText(p, text);
            } else if (ClassCast<TlvxWideStrings>(value)) {
                // Multi-line text travels as "Text" of its owner.
            } else if (auto *sub = ClassCast<TPersistent>(value)) {
                S.Enter(p);
                walkObject(S, sub, ClassCast<TPersistent>(ancValue));
                S.Leave();
            }
            break;
        }
        case tkMethod:
            break;
        }
    }

    auto *sourceElement = ClassCast<TlvxComponent>(source);
    if (sourceElement) {
        if (TlvxWideStrings *lines = sourceElement->SerializedLines()) {
            // One line, what most memos hold, is its own text: no joined
            // copy to cut again.
            QString text = lines->Count() == 1 ? lines->Get(0) : lines->Text();
            // A joined text carries a break after its last line; a single line taken by itself has
            // none to cut.
            if (lines->Count() != 1 && text.endsWith(QLatin1String("\r\n")))
                text.chop(2);
            bool equal = false;
            if (auto *anc = ClassCast<TlvxComponent>(Ancestor); anc && anc->SerializedLines())
                equal = anc->SerializedLines()->Text() == lines->Text();
            if (!equal || all)
                S.MemoText(text);
        }
    }

    // Data the object defines itself (a picture's graphic, for one) travels
    // as the hexadecimal text of its binary property records.
    if (!(sourceElement && m_handleNestedProperties
          && sourceElement->lvComponentStyle().Contains(csHandlesNestedProperties))) {
        TMemoryStream data;
        definedData(source, &data);
        // Equality is tested with a CRC32 of both binary streams. An equal stream is skipped even
        // when all values are requested, and an empty stream is never written.
        if (data.Size() > 0) {
            bool equal = false;
            if (Ancestor) {
                TMemoryStream ancData;
                definedData(Ancestor, &ancData);
                equal = lvxStreamCRC32(&data) == lvxStreamCRC32(&ancData);
            }
            if (!equal)
                S.PropData(data);
        }
    }
}

// ---------------------------------------------------------------- copies

struct TlvxCopiedProperties::TEntry {
    // Kind defaults to Leave, whose entry carries no property or value.
    enum TKind : quint8 { Enter, Leave, Ordinal, Float, String, VariantText, Reference, ListText, MemoText, PropData };
    TKind Kind = Leave;
    // The attribute's property; for Enter the sub-object's.
    const TPropInfo *Prop = nullptr;
    // Enter: the class whose properties the sub-object's attributes are.
    TClass Class = nullptr;
    // Ord serves Ordinal, Flt serves Float, Str serves the text kinds, and Bytes serves PropData;
    // the others stay at their zero values.
    qint64 Ord = 0;
    long double Flt = 0;
    QString Str;
    QByteArray Bytes;
};

// Takes what the walk meets as values, in the order the text would hold them.
struct TlvxCopiedProperties::TSink {
    TlvxCopiedProperties &C;
    using E = TEntry;

    // Entries are appended in walk order; applyCopy relies on that order to rebuild each dotted
    // path.
    E &add(E::TKind Kind, const TPropInfo *p)
    {
        E &e = C.m_entries.emplace_back();
        e.Kind = Kind;
        e.Prop = p;
        return e;
    }
    // walkObject reports a class first for the root and then once after each Enter, so the last
    // entry is always the Enter of the sub-object whose class this is.
    void Object(TClass Class)
    {
        if (!C.m_rootClass)
            C.m_rootClass = Class;
        else
            C.m_entries.back().Class = Class; // the sub-object just entered
    }
    void Enter(const TPropInfo *p) { add(E::Enter, p); }
    void Leave() { add(E::Leave, nullptr); }
    void Ordinal(const TPropInfo *p, qint64 v) { add(E::Ordinal, p).Ord = v; }
    void Float(const TPropInfo *p, long double v) { add(E::Float, p).Flt = v; }
    void String(const TPropInfo *p, const QString &v) { add(E::String, p).Str = v; }
    void VariantText(const TPropInfo *p, const QString &v) { add(E::VariantText, p).Str = v; }
    void Reference(const TPropInfo *p, const QString &ref)
    {
        // Written as it is: a quote or an angle bracket would end the value
        // or the element early when the text is read.
        for (const QChar c : ref)
            if (c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>'))
                C.m_needsText = true;
        // Such a reference marks the whole copy unusable, and CopyRootComponent then returns false
        // so that the caller can go through text.
        add(E::Reference, p).Str = ref;
    }
    void ListText(const TPropInfo *p, const QString &text) { add(E::ListText, p).Str = text; }
    void MemoText(const QString &text) { add(E::MemoText, nullptr).Str = text; }
    void PropData(TMemoryStream &data)
    {
        // The stream's bytes are copied, so the entry stays valid after the stream is destroyed.
        add(E::PropData, nullptr).Bytes = QByteArray(static_cast<const char *>(data.Memory()), int(data.Size()));
    }
};

namespace {
// The entries' room, kept between copies: every element of a page is copied
// in turn, and each copy would otherwise grow a new array.
template <class Entries> Entries *&spareEntries()
{
    // One spare array per thread and per entries type; only the most recently freed one is kept.
    thread_local Entries *spare = nullptr;
    return spare;
}
} // namespace

TlvxCopiedProperties::TlvxCopiedProperties()
{
    // Takes over the spare array's storage, keeping its capacity, and frees the now empty holder.
    if (auto *&spare = spareEntries<decltype(m_entries)>()) {
        m_entries.swap(*spare);
        delete spare;
        spare = nullptr;
    }
}

TlvxCopiedProperties::~TlvxCopiedProperties()
{
    // If a spare is already held, this array goes away with the object. Otherwise the array is
    // emptied and moved into the spare, so the next copy made on this thread reuses its storage.
    auto *&spare = spareEntries<decltype(m_entries)>();
    if (spare)
        return;
    m_entries.clear();
    spare = new decltype(m_entries)(std::move(m_entries));
}

namespace {

bool isSurrogate(QChar c)
{
    // Covers both high and low surrogate halves, paired or not.
    return c.unicode() >= 0xD800 && c.unicode() <= 0xDFFF;
}

// A value as a document gives it back: its characters pass through UTF-8,
// which has no lone surrogate.
QString asRead(const QString &Value)
{
    // Text with no surrogate is returned unchanged. Text with one is passed through UTF-8 once, so
    // a lone half changes here as it would in a saved document, while a valid pair comes back
    // unchanged.
    for (const QChar c : Value)
        if (isSurrogate(c))
            return QString::fromUtf8(Value.toUtf8());
    return Value;
}

// True when escaping the text, passing it through a document and unescaping
// it gives the text back as it is.
bool readsBackAsIs(const QString &Text)
{
    // Any ampersand or surrogate sends the text the long way, through escaping and unescaping, so
    // that the copy holds what a read of the document would hold.
    for (const QChar c : Text)
        if (c == QLatin1Char('&') || isSurrogate(c))
            return false;
    return true;
}

// A name the reader treats apart from the published property it may also be.
bool isSpecialName(const QString &Name, const TObject *Obj)
{
    // A one-letter name on an element is a place, size or text key that setAttribute handles
    // apart. PropData, Text, and Name on a report are also handled by name, so applyCopy sends all
    // of these through setAttribute rather than setting the property.
    if (Name.size() == 1)
        return ClassCast<TlvxComponent>(Obj) != nullptr;
    return Name == QLatin1String("PropData") || Name == QLatin1String("Text")
           || (Name == QLatin1String("Name") && isReport(Obj));
}

} // namespace

// Fills Out with Root's values as entries rather than text. The item keeps the element name,
// nested-property children and custom data. The result is true only when no reference would end an
// attribute early and lvxXMLItemKept accepts the item; otherwise the caller should copy through
// text.
bool TlvxXMLSerializer::CopyRootComponent(TlvxComponent *Root, TlvxCopiedProperties &Out)
{
    if (!m_owner)
        m_owner = Root;
    Out.m_item = std::make_unique<TlvxXMLItem>();
    writeElement(Root, Out.m_item.get(), false, false, true, &Out);
    if (OnSaveCustomDataEvent)
        OnSaveCustomDataEvent(Out.m_item->Add(QStringLiteral("LvxCustomData")));
    return !Out.m_needsText && lvxXMLItemKept(Out.m_item.get());
}

void TlvxXMLSerializer::ReadRootCopy(TlvxComponent *Root, TlvxCopiedProperties &In)
{
    if (!m_owner)
        m_owner = Root;
    // The item's own text is ignored for the root and the copy's entries are applied instead; the
    // item's child items are read as usual, and fixups and Loaded follow.
    readElement(In.m_item.get(), nullptr, Root, true, nullptr, &In);
    finishLoading();
}

// Replays the entries onto Root. levels mirrors the Enter and Leave entries as a stack of
// (property, class) pairs, whose first pair is the root's class. A value is set directly only when
// every object on the path has the class recorded at copy time; otherwise it goes through
// setAttribute under its dotted name, exactly as a text read would.
void TlvxXMLSerializer::applyCopy(TlvxCopiedProperties &Copy, TlvxComponent *Root)
{
    using E = TlvxCopiedProperties::TEntry;
    // The sub-objects entered, each with the class its attributes come from.
    std::vector<std::pair<const TPropInfo *, TClass>> levels{{nullptr, Copy.m_rootClass}};
    // The object the attribute's dotted name leads to when read, found
    // through the same properties (a class lists each name once); nullptr
    // when the copy's objects differ from the source's, and the name is
    // then read as the text would be.
    auto target = [&]() -> TObject * {
        TObject *obj = Root;
        // A root of another class than the copy's sends every entry the text way, since its
        // property list may differ.
        if (obj->ClassType() != levels[0].second)
            return nullptr;
        for (size_t i = 1; i < levels.size(); ++i) {
            obj = levels[i].first->GetObject(obj);
            if (!obj || obj->ClassType() != levels[i].second)
                return nullptr;
        }
        return obj;
    };
    auto byName = [&](const QString &Leaf, const QString &Value) {
        QString name;
        // With levels Frame and then LeftLine, the leaf "Width" becomes "Frame.LeftLine.Width".
        for (size_t i = 1; i < levels.size(); ++i)
            name += levels[i].first->Name() + QLatin1Char('.');
        setAttribute(Root, name + Leaf, asRead(Value));
    };
    // Rebuilds the attribute text TextSink would have written: ordinals through appendOrdinal,
    // floats through lvxFloatToXML, references as they stand, and every other text escaped.
    auto valueText = [](const E &e) {
        switch (e.Kind) {
        case E::Ordinal: {
            QString text;
            appendOrdinal(text, e.Prop, e.Ord);
            return text;
        }
        case E::Float: return lvxFloatToXML(e.Flt);
        case E::Reference: return e.Str;
        default: return lvxXMLEscape(e.Str);
        }
    };

    for (const E &e : Copy.m_entries) {
        // Enter and Leave are handled outside the try, so a failing value cannot leave the level
        // stack out of step.
        if (e.Kind == E::Enter) {
            levels.emplace_back(e.Prop, e.Class);
            continue;
        }
        if (e.Kind == E::Leave) {
            levels.pop_back();
            continue;
        }
        // A value that throws records its message, and the remaining entries still apply.
        try {
            TObject *obj = target();
            const TPropInfo *p = e.Prop;
            switch (e.Kind) {
            case E::MemoText: {
                auto *element = ClassCast<TlvxComponent>(obj);
                TlvxWideStrings *lines = element ? element->SerializedLines() : nullptr;
                if (!lines)
                    byName(QStringLiteral("Text"), valueText(e));
                else
                    lines->SetText(readsBackAsIs(e.Str) ? e.Str : lvxXMLUnescape(asRead(valueText(e))));
                break;
            }
            case E::PropData:
                // Without a target the bytes become upper-case hexadecimal for setAttribute's
                // "PropData" case; with one they are read straight from memory.
                if (!obj)
                    byName(QStringLiteral("PropData"), QString::fromLatin1(e.Bytes.toHex().toUpper()));
                else
                    readPropBytes(static_cast<TPersistent *>(obj), e.Bytes);
                break;
            case E::ListText: {
                auto *list = obj ? ClassCast<TStrings>(p->GetObject(obj)) : nullptr;
                if (!list)
                    byName(p->Name() + QStringLiteral(".Text"), valueText(e));
                else
                    list->SetText(readsBackAsIs(e.Str) ? e.Str : lvxXMLUnescape(asRead(valueText(e))));
                break;
            }
            default:
                if (!obj || isSpecialName(p->Name(), obj)) {
                    byName(p->Name(), valueText(e));
                    break;
                }
                // Read-only properties are skipped, as setAttribute skips them.
                if (p->IsReadOnly())
                    break;
                // Enumerations with type information fall through to setProperty, which looks up
                // their names as a read does. Other ordinals are cut as appendOrdinal cuts them
                // and set directly when they fit 32 bits; 3000000000 on a tkInteger goes through
                // its digits instead.
                if (e.Kind == E::Ordinal && !(p->Kind() == tkEnumeration && p->EnumInfo())) {
                    // The digits read back as the value when it fits 32 bits.
                    const qint64 n = p->Kind() == tkInt64 ? qint64(qint32(e.Ord)) : e.Ord;
                    if (n == qint64(qint32(n))) {
                        p->SetOrd(obj, n);
                        break;
                    }
                } else if (e.Kind == E::Float) {
                    // A whole number is written as its digits.
                    const double v = double(e.Flt);
                    // A nonzero whole number below 1e15, such as 120.0, reads back from its digits
                    // exactly and is set directly. Fractions and zero go through lvxFloatToXML and
                    // setProperty's conversion so the copy matches the text.
                    if (v != 0 && std::fabs(v) < 1e15 && v == std::trunc(v)) {
                        p->SetFloat(obj, v);
                        break;
                    }
                } else if (e.Kind == E::String && readsBackAsIs(e.Str)) {
                    p->SetStr(obj, e.Str);
                    break;
                } else if (e.Kind == E::VariantText && readsBackAsIs(e.Str)) {
                    p->SetVariant(obj, Variant(e.Str));
                    break;
                }
                // The text form is what the document would hold, and setProperty decodes it
                // exactly as it would on reading.
                setProperty(obj, p, asRead(valueText(e)));
                break;
            }
        } catch (const Exception &ex) {
            AddError(ex.Message());
        }
    }
}

void TlvxXMLSerializer::definedData(TPersistent *Obj, TStream *Stream)
{
    // The binary property records are written by the framework writer, with m_owner as root for
    // the names of any references.
    TWriter writer(Stream);
    writer.SetRoot(m_owner);
    writer.WriteProperties(Obj);
}

void TlvxXMLSerializer::readPropData(TPersistent *Obj, const QString &Hex)
{
    TMemoryStream data;
    // The hexadecimal text is decoded into a memory stream and then read like the in-memory bytes.
    lvxHexToStream(Hex, &data);
    readPropStream(Obj, data);
}

void TlvxXMLSerializer::readPropBytes(TPersistent *Obj, const QByteArray &Bytes)
{
    TMemoryStream data;
    data.WriteBuffer(Bytes);
    readPropStream(Obj, data);
}

void TlvxXMLSerializer::readPropStream(TPersistent *Obj, TMemoryStream &data)
{
    // Writing the bytes leaves the position at the end, so the stream is rewound before the reader
    // starts.
    data.SetPosition(0);
    TReader reader(&data);
    reader.SetRoot(m_owner);
    try {
        reader.ReadProperties(Obj);
    } catch (const Exception &) {
        // Faulty binary data leaves the object as far as it was read; the
        // document's other values still load.
    }
}

// The ancestor comes only from OnGetAncestor, by the element's name. An element that IsAncestor is
// named "inherited" unless Streaming, so a read matches it to an existing element by name. With
// Copy, the values go into the copy and the item's text is left unset. Nested-property children
// come before the child elements, which recurse with SaveChildren on and without Copy.
void TlvxXMLSerializer::writeElement(TlvxComponent *C, TlvxXMLItem *Item, bool SaveChildren, bool Streaming,
                                     bool IsRoot, TlvxCopiedProperties *Copy)
{
    TPersistent *ancestor = nullptr;
    if (OnGetAncestor)
        OnGetAncestor(C->Name(), ancestor);
    Item->SetName(C->IsAncestor() && !Streaming ? QStringLiteral("inherited") : C->ClassName());
    // A saved root carries no name: a copy read back into another element
    // must keep that element's own name.
    QString text;
    // Room for an element's usual attributes: the text is not regrown for
    // each of them.
    text.reserve(128);
    if (!m_ignoreName && !IsRoot) {
        text += QLatin1String("Name=\"");
        text += lvxXMLEscape(C->Name());
        text += QLatin1Char('"');
    }
    if (Copy) {
        // Only a root is copied: it has no name attribute.
        Q_ASSERT(IsRoot);
        TlvxCopiedProperties::TSink sink{*Copy};
        walkObject(sink, C, ancestor);
    } else {
        appendObjXML(text, C, QString(), ancestor);
        Item->SetText(text);
    }
    if (m_handleNestedProperties && C->lvComponentStyle().Contains(csHandlesNestedProperties))
        C->WriteNestedProperties(Item, ClassCast<TlvxComponent>(ancestor));
    if (SaveChildren)
        for (TlvxComponent *child : C->Objects())
            writeElement(child, Item->Add(), true, Streaming, false);
}

void TlvxXMLSerializer::WriteRootComponent(TlvxComponent *Root, bool SaveChildren, TlvxXMLItem *XMLItem,
                                           bool Streaming)
{
    if (!XMLItem) {
        // Without an item, the whole document, custom data included, goes to m_stream; with one,
        // only the element tree is written into it.
        WriteRootDocument(Root, SaveChildren, Streaming)->SaveToStream(m_stream);
        return;
    }
    if (!m_owner)
        m_owner = Root;
    writeElement(Root, XMLItem, SaveChildren, Streaming, true);
}

std::unique_ptr<TlvxXMLDocument> TlvxXMLSerializer::WriteRootDocument(TlvxComponent *Root, bool SaveChildren,
                                                                      bool Streaming)
{
    if (!m_owner)
        m_owner = Root;
    auto doc = std::make_unique<TlvxXMLDocument>();
    // Custom data is added as the last child of the root item, after the element's children.
    doc->SetAutoIndent(true);
    writeElement(Root, doc->Root(), SaveChildren, Streaming, true);
    if (OnSaveCustomDataEvent)
        OnSaveCustomDataEvent(doc->Root()->Add(QStringLiteral("LvxCustomData")));
    return doc;
}

QString TlvxXMLSerializer::WriteComponentStr(TComponent *C, TPersistent *Ancestor)
{
    // The class name is followed directly by the attribute text, which starts with a space, so
    // ReadComponentStr can split them at the first blank.
    return C->ClassName() + ObjToXML(C, QString(), Ancestor);
}

void TlvxXMLSerializer::WriteComponent(TComponent *C, TPersistent *Ancestor)
{
    // The text is wrapped into one empty XML element and written to m_stream as UTF-8.
    m_stream->WriteBuffer(QByteArray("<") + WriteComponentStr(C, Ancestor).toUtf8() + "/>");
}

// ---------------------------------------------------------------- reading

namespace {
// A memo's text as an attribute holds it. An old document's 8-bit text
// holds UTF-8 bytes; character references are decoded only after those
// bytes, or "&#231;" would become a lone, invalid byte.
QString memoText(QStringView Value, bool FromOldBytes)
{
    // Plain ASCII is the same as bytes and as UTF-8.
    if (FromOldBytes && std::any_of(Value.begin(), Value.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        return lvxXMLUnescape(QString::fromUtf8(lvxUnicodeToAnsi(Value.toString())));
    // Any text other than old 8-bit text holding non-ASCII characters only has its character
    // references decoded.
    return lvxXMLUnescape(Value.toString());
}
} // namespace

// Turns attribute text into a property value. Ordinals go through StrToInt. An enumeration takes a
// number first and a value name otherwise, and an unknown name leaves the property as it was.
// Strings and variants are unescaped. A reference is queued as a fixup with its raw text, and
// other object properties are ignored here because their values arrive under dotted names.
void TlvxXMLSerializer::setProperty(TObject *Obj, const TPropInfo *Prop, const QString &Value)
{
    switch (Prop->Kind()) {
    case tkInteger:
    case tkChar:
    case tkSet:
    case tkInt64:
        Prop->SetOrd(Obj, StrToInt(Value));
        break;
    case tkEnumeration: {
        int32_t n = 0;
        if (TryStrToInt(Value, n)) {
            Prop->SetOrd(Obj, n);
        } else if (Prop->EnumInfo()) {
            const int v = Prop->EnumInfo()->ValueOf(Value);
            if (v >= 0)
                Prop->SetOrd(Obj, v);
        }
        break;
    }
    case tkFloat:
        Prop->SetFloat(Obj, lvxStrToFloat(Value));
        break;
    case tkString:
        Prop->SetStr(Obj, lvxXMLUnescape(Value));
        break;
    case tkVariant:
        Prop->SetVariant(Obj, Variant(lvxXMLUnescape(Value)));
        break;
    case tkClass:
        if (Prop->IsReference())
            AddFixup(Obj, Prop, Value);
        break;
    case tkMethod:
        break;
    }
}

namespace {

// Splits an attribute text into (name, value) views in order, without
// copying; false when the text ends in something that is not an attribute.
template <typename F> bool forEachAttributeView(QStringView S, F &&Each)
{
    // Each pair is: leading blanks skipped, a name up to '=' with its ends trimmed, and a value
    // between the next two quotes. For `a="1" b="x y"` the pairs are (a, 1) and (b, x y). A
    // missing '=' or opening quote, or an empty name, stops the walk with false after the earlier
    // pairs have been given. A missing closing quote makes the value run to the end and still
    // returns true.
    const qsizetype n = S.size();
    const QChar *d = S.data();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && d[i] == QLatin1Char(' '))
            ++i;
        if (i >= n)
            break;
        // Names and the quote after them are a few characters away: a plain
        // loop finds them sooner than a general search would start.
        qsizetype eq = i;
        while (eq < n && d[eq] != QLatin1Char('='))
            ++eq;
        if (eq >= n)
            return false;
        QStringView name = S.mid(i, eq - i);
        if (!name.isEmpty() && (name.front().isSpace() || name.back().isSpace()))
            name = name.trimmed();
        if (name.isEmpty())
            return false;
        qsizetype q1 = eq + 1;
        while (q1 < n && d[q1] != QLatin1Char('"'))
            ++q1;
        if (q1 >= n)
            return false;
        // Most values are a number or a short text: a few characters are
        // looked at one by one before a general search takes over.
        qsizetype q2 = q1 + 1;
        // Only the first 16 characters of a value are scanned one by one; a longer value is
        // finished with indexOf from where the scan stopped.
        const qsizetype near = qMin(n, q2 + 16);
        while (q2 < near && d[q2] != QLatin1Char('"'))
            ++q2;
        if (q2 == near && q2 < n) {
            q2 = S.indexOf(QLatin1Char('"'), q2);
            if (q2 < 0)
                q2 = n;
        }
        Each(name, S.mid(q1 + 1, q2 - q1 - 1));
        i = q2 + 1;
    }
    return true;
}

// The same with the pairs as strings.
template <typename F> bool forEachAttribute(const QString &S, F &&Each)
{
    return forEachAttributeView(S, [&](QStringView Name, QStringView Value) { Each(Name.toString(), Value.toString()); });
}

} // namespace

void TlvxXMLSerializer::XMLToObj(const QString &S, TPersistent *Obj)
{
    // Attributes are applied in text order; a malformed tail is ignored, and the attributes before
    // it stay set.
    forEachAttributeView(S, [&](QStringView Name, QStringView Value) { setAttribute(Obj, Name, Value); });
}

namespace {
// An attribute value that reads as one line as it stands: no reference to
// decode, no line break and no NUL.
bool isPlainValue(QStringView Value)
{
    // False when the text holds an ampersand, CR, LF, NUL or U+2028; every other character, a tab
    // among them, keeps it plain.
    const char16_t *p = Value.utf16();
    const char16_t *const end = p + Value.size();
#if defined(__SSE2__)
    // Eight characters at a time while none lies below CR + 1, is an
    // ampersand or a line separator; a block holding one is left to the
    // exact test below.
    const __m128i belowLimit = _mm_set1_epi16(u'\r' + 1);
    const __m128i ampersand = _mm_set1_epi16(u'&');
    const __m128i separator = _mm_set1_epi16(short(0x2028));
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // The saturating subtraction is zero exactly where a character is at least CR + 1, so a
        // lane passes when it is at or above that limit and is neither separator nor ampersand.
        // Any block with a lower character, even a harmless tab, stops the fast loop and is judged
        // character by character below.
        const __m128i atOrAbove = _mm_cmpeq_epi16(_mm_subs_epu16(belowLimit, v), zero);
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, separator), _mm_cmpeq_epi16(v, ampersand));
        if (_mm_movemask_epi8(_mm_andnot_si128(special, atOrAbove)) != 0xFFFF)
            break;
    }
#endif
    for (; p < end; ++p) {
        const char16_t u = *p;
        if (u > u'&' ? u == 0x2028 : (u == u'&' || u == u'\r' || u == u'\n' || u == 0))
            return false;
    }
    return true;
}

// A place or size as a prepared page mostly writes it: a whole number,
// read here as the general conversion would read it, without its copies.
bool wholeNumber(QStringView Value, long double &Out)
{
    // Accepts an optional minus and one to fifteen digits only; "+5", "1.5" and "1e3" return false
    // and go to the general conversion. Fifteen digits stay below 10^15 and so convert to double
    // exactly; "-120" gives -120.0, and "-0" gives negative zero.
    const bool negative = !Value.isEmpty() && Value[0] == QLatin1Char('-');
    const QStringView digits = negative ? Value.mid(1) : Value;
    if (digits.isEmpty() || digits.size() > 15)
        return false;
    qint64 n = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - u'0');
    }
    const double v = double(n);
    Out = negative ? -v : v;
    return true;
}
} // namespace

// One attribute of a prepared page's difference text: mostly the place and
// size of an element, which are set straight away; the rest goes the
// general way.
void TlvxXMLSerializer::applyDiffAttribute(TlvxComponent *Obj, QStringView Name, QStringView Value)
{
    // Only the one-letter keys are handled here; every other name, and x or u on an element
    // without lines, goes to setAttribute.
    if (Name.size() == 1) {
        void (TlvxComponent::*set)(long double) = nullptr;
        switch (Name[0].unicode()) {
        case 'l': set = &TlvxComponent::SetLeft; break;
        case 't': set = &TlvxComponent::SetTop; break;
        case 'w': set = &TlvxComponent::SetWidth; break;
        case 'h': set = &TlvxComponent::SetHeight; break;
        case 'x':
        case 'u':
            // The object's own text, which differs from object to object.
            if (TlvxWideStrings *lines = Obj->SerializedLines()) {
                // Mostly one line with nothing to decode: then it is that
                // line as it stands, copied once.
                if (!(Name[0] == QLatin1Char('u') && m_oldFormat) && isPlainValue(Value)) {
                    // A reused object's one line mostly stays, or changes
                    // its text only.
                    if (lines->Count() == 1 && !Value.isEmpty() && !lines->GetObject(0)) {
                        if (QStringView(lines->Get(0)) != Value)
                            lines->Put(0, Value.toString());
                        return;
                    }
                    lines->Clear();
                    if (!Value.isEmpty())
                        lines->Add(Value.toString());
                    return;
                }
                try {
                    lines->SetText(memoText(Value, Name[0] == QLatin1Char('u') && m_oldFormat));
                } catch (const Exception &e) {
                    AddError(e.Message());
                }
                return;
            }
            break;
        default: break;
        }
        if (set) {
            try {
                long double v;
                // Whole numbers skip the string copy; anything else, fractions included, goes
                // through lvxStrToFloat, and a conversion error is recorded.
                if (!wholeNumber(Value, v))
                    v = lvxStrToFloat(Value.toString());
                (Obj->*set)(v);
            } catch (const Exception &e) {
                AddError(e.Message());
            }
            return;
        }
    }
    setAttribute(Obj, Name, Value);
}

void TlvxXMLSerializer::applyDiff(const QString &S, TlvxComponent *Obj)
{
    forEachAttributeView(S, [&](QStringView Name, QStringView Value) { applyDiffAttribute(Obj, Name, Value); });
}

namespace {
// 0 for a name that is not one of an element's place, size or text.
char16_t placementName(QStringView Name)
{
    if (Name.size() != 1)
        return 0;
    const char16_t c = Name[0].unicode();
    return c == 'l' || c == 't' || c == 'w' || c == 'h' || c == 'x' || c == 'u' ? c : 0;
}
} // namespace

// True when the text parses completely and names only placement letters; an empty text gives true.
// SetsText reports whether x or u occurs.
bool TlvxXMLSerializer::IsPlacementText(const QString &S, bool &SetsText)
{
    SetsText = false;
    bool placement = true;
    const bool complete = forEachAttributeView(S, [&](QStringView Name, QStringView) {
        const char16_t c = placementName(Name);
        if (c == 'x' || c == 'u')
            SetsText = true;
        else if (!c)
            placement = false;
    });
    return complete && placement;
}

// The names and values are views into S, so Out is valid only while S lives unchanged. More than
// TPlacement::Most pairs, or any other name, gives false; Count may then hold a partial set that
// callers should ignore.
bool TlvxXMLSerializer::SplitPlacement(const QString &S, TPlacement &Out)
{
    Out.Count = 0;
    Out.SetsText = false;
    bool placement = true;
    const bool complete = forEachAttributeView(S, [&](QStringView Name, QStringView Value) {
        const char16_t c = placementName(Name);
        if (!c || Out.Count == TPlacement::Most) {
            placement = false;
            return;
        }
        if (c == 'x' || c == 'u')
            Out.SetsText = true;
        Out.Names[Out.Count] = Name;
        Out.Values[Out.Count] = Value;
        ++Out.Count;
    });
    return complete && placement;
}

void TlvxXMLSerializer::ApplyPlacement(const TPlacement &P, TlvxComponent *Obj)
{
    // Applied in text order, each one as applyDiff would apply it.
    for (int i = 0; i < P.Count; ++i)
        applyDiffAttribute(Obj, P.Names[i], P.Values[i]);
}

namespace {
// A place, size or other number as a template mostly holds it: a whole
// number is read without a copy of its text.
long double floatValue(QStringView Value)
{
    long double v;
    if (!wholeNumber(Value, v))
        v = lvxStrToFloat(Value.toString());
    return v;
}
} // namespace

// Applies one attribute by name and records any error instead of throwing. Each dotted part must
// name an object property, or the attribute is ignored silently; a null sub-object raises an error
// that AddError records. On an element, any one-letter name is consumed here even when it matches
// no key. "Text" prefers a string list, then wide strings, then the element's own lines. The name
// of a report, unknown names and read-only properties are ignored.
void TlvxXMLSerializer::setAttribute(TPersistent *Obj, QStringView name, QStringView value)
{
    try {
        TObject *obj = Obj;
        QStringView prop = name;
        // "Font.Name": each part but the last names a sub-object.
        for (qsizetype dot = prop.indexOf(QLatin1Char('.')); dot >= 0; dot = prop.indexOf(QLatin1Char('.'))) {
            const QStringView part = prop.left(dot);
            const TPropInfo *p = obj->ClassType()->Properties().Find(part);
            if (!p || p->Kind() != tkClass)
                return;
            obj = p->GetObject(obj);
            if (!obj)
                throw EPropertyError(
                    QStringLiteral("Não foi possível atribuir %1: %2 é nulo").arg(name.toString(), part.toString()));
            prop = prop.mid(dot + 1);
        }
        auto *element = ClassCast<TlvxComponent>(obj);
        if (prop.size() == 1 && element) {
            const QChar c = prop[0];
            if (c == QLatin1Char('l'))
                element->SetLeft(floatValue(value));
            else if (c == QLatin1Char('t'))
                element->SetTop(floatValue(value));
            else if (c == QLatin1Char('w'))
                element->SetWidth(floatValue(value));
            else if (c == QLatin1Char('h'))
                element->SetHeight(floatValue(value));
            else if ((c == QLatin1Char('x') || c == QLatin1Char('u')) && element->SerializedLines())
                element->SerializedLines()->SetText(memoText(value, c == QLatin1Char('u') && m_oldFormat));
            return;
        }
        if (prop == QLatin1String("PropData")) {
            // Only persistent objects take binary data; on any other object the attribute is
            // dropped.
            if (auto *target = ClassCast<TPersistent>(obj))
                readPropData(target, value.toString());
            return;
        }
        if (prop == QLatin1String("Text")) {
            if (auto *list = ClassCast<TStrings>(obj)) {
                list->SetText(lvxXMLUnescape(value.toString()));
                return;
            }
            if (auto *lines = ClassCast<TlvxWideStrings>(obj)) {
                lines->SetText(lvxXMLUnescape(value.toString()));
                return;
            }
            if (element && element->SerializedLines()) {
                element->SerializedLines()->SetText(memoText(value, m_oldFormat));
                return;
            }
        }
        // A report keeps the name it has when a document is read into it.
        if (prop == QLatin1String("Name") && isReport(obj))
            return;
        const TPropInfo *p = obj->ClassType()->Properties().Find(prop);
        if (!p || p->IsReadOnly())
            return;
        // Floats use floatValue for its whole-number shortcut, while every other kind goes through
        // setProperty's text conversion.
        if (p->Kind() == tkFloat)
            p->SetFloat(obj, floatValue(value));
        else
            setProperty(obj, p, value.toString());
    } catch (const Exception &e) {
        AddError(e.Message());
    }
}

// ---------------------------------------------------------------- parsed attribute texts

struct TlvxParsedAttributes::TEntry {
    // What setAttribute would do with this attribute on an object of the
    // class it was resolved for; Generic runs setAttribute itself.
    enum TKind { Generic, Skip, Left, Top, Width, Height, Ord, Float, Str, Var, MemoText };
    // Name and Value are the raw attribute text; the other fields hold what resolve worked out for
    // one class and are reset on each resolve.
    QString Name, Value;
    TKind Kind = Generic;
    // Sub-objects from the object to the leaf, each with the class it is
    // read from.
    std::vector<std::pair<const TPropInfo *, TClass>> Path;
    TClass LeafClass = nullptr;
    const TPropInfo *Prop = nullptr;
    qint64 OrdValue = 0;
    long double FloatValue = 0;
    QString StrValue;
};

// The class name is the text up to the first space, and the rest is split into entries that stay
// unresolved until applied to an object. m_complete is false when the split fails or the quotes
// are unbalanced: in `TlvxMemoView x="a" l="1` three quotes make it incomplete.
TlvxParsedAttributes::TlvxParsedAttributes(const QString &ClassText) : m_source(ClassText)
{
    const QString s = ClassText.trimmed();
    const int blank = s.indexOf(QLatin1Char(' '));
    m_className = blank < 0 ? s : s.left(blank);
    m_rest = blank < 0 ? QString() : s.mid(blank + 1);
    m_complete = forEachAttribute(m_rest, [&](const QString &Name, const QString &Value) {
        TEntry e;
        e.Name = Name;
        e.Value = Value;
        m_entries.push_back(std::move(e));
    });
    // An unclosed quote takes in what follows it: such a text is read
    // together with the text after it, as one.
    if (m_complete && !m_rest.isEmpty()) {
        const int quotes = int(m_rest.count(QLatin1Char('"')));
        m_complete = quotes % 2 == 0;
    }
}

TlvxParsedAttributes::~TlvxParsedAttributes() = default;

void TlvxXMLSerializer::resolve(TlvxParsedAttributes &Attrs, TPersistent *Obj)
{
    using E = TlvxParsedAttributes::TEntry;
    for (E &e : Attrs.m_entries) {
        // Each entry is reset except for its name and value, so nothing from an earlier resolution
        // for another class remains.
        E fresh;
        fresh.Name = std::move(e.Name);
        fresh.Value = std::move(e.Value);
        e = std::move(fresh);
        TObject *obj = Obj;
        QString prop = e.Name;
        if (e.Name.contains(QLatin1Char('.'))) {
            const QStringList parts = e.Name.split(QLatin1Char('.'));
            bool skip = false, nil = false;
            for (int k = 0; k < parts.size() - 1; ++k) {
                const TPropInfo *p = GetPropInfo(obj, parts[k]);
                if (!p || p->Kind() != tkClass) {
                    skip = true;
                    break;
                }
                e.Path.emplace_back(p, obj->ClassType());
                obj = p->GetObject(obj);
                // A null sub-object leaves the entry Generic, so each apply goes through
                // setAttribute, which records the error again.
                if (!obj) {
                    nil = true;
                    break;
                }
            }
            if (skip)
                e.Kind = E::Skip;
            if (skip || nil)
                continue;
            prop = parts.last();
        }
        e.LeafClass = obj->ClassType();
        auto *element = ClassCast<TlvxComponent>(obj);
        try {
            if (prop.size() == 1 && element) {
                const QChar c = prop[0];
                // Place and size are converted once; x or u on an element without lines stays
                // Generic, which setAttribute ignores, and any other single letter is skipped, as
                // setAttribute skips it.
                if (c == QLatin1Char('l') || c == QLatin1Char('t') || c == QLatin1Char('w') || c == QLatin1Char('h')) {
                    e.FloatValue = lvxStrToFloat(e.Value);
                    e.Kind = c == QLatin1Char('l')   ? E::Left
                             : c == QLatin1Char('t') ? E::Top
                             : c == QLatin1Char('w') ? E::Width
                                                     : E::Height;
                } else if (c == QLatin1Char('x') || c == QLatin1Char('u')) {
                    // The same text for every object of the source: decoded once.
                    if (element->SerializedLines()) {
                        e.StrValue = memoText(e.Value, c == QLatin1Char('u') && m_oldFormat);
                        e.Kind = E::MemoText;
                    }
                } else {
                    e.Kind = E::Skip;
                }
                continue;
            }
            if (prop == QLatin1String("Text") && element && element->SerializedLines()) {
                e.StrValue = memoText(e.Value, m_oldFormat);
                e.Kind = E::MemoText;
                continue;
            }
            // PropData, and Text without element lines, stay Generic because their reading depends
            // on the object at hand.
            if (prop == QLatin1String("PropData") || prop == QLatin1String("Text"))
                continue;
            if (prop == QLatin1String("Name") && isReport(obj)) {
                e.Kind = E::Skip;
                continue;
            }
            const TPropInfo *p = GetPropInfo(obj, prop);
            if (!p || p->IsReadOnly()) {
                e.Kind = E::Skip;
                continue;
            }
            e.Prop = p;
            switch (p->Kind()) {
            case tkInteger:
            case tkChar:
            case tkSet:
            case tkInt64:
                e.OrdValue = StrToInt(e.Value);
                e.Kind = E::Ord;
                break;
            // A number is taken first, then a value name; an unknown name is skipped, matching
            // setProperty, which leaves the property unchanged.
            case tkEnumeration: {
                int32_t n = 0;
                if (TryStrToInt(e.Value, n)) {
                    e.OrdValue = n;
                    e.Kind = E::Ord;
                } else if (p->EnumInfo()) {
                    const int v = p->EnumInfo()->ValueOf(e.Value);
                    e.OrdValue = v;
                    e.Kind = v >= 0 ? E::Ord : E::Skip;
                } else {
                    e.Kind = E::Skip;
                }
                break;
            }
            case tkFloat:
                e.FloatValue = lvxStrToFloat(e.Value);
                e.Kind = E::Float;
                break;
            case tkString:
                e.StrValue = lvxXMLUnescape(e.Value);
                e.Kind = E::Str;
                break;
            case tkVariant:
                e.StrValue = lvxXMLUnescape(e.Value);
                e.Kind = E::Var;
                break;
            case tkClass:
                // A reference stays Generic so that each apply queues its own fixup for the object
                // being read.
                e.Kind = p->IsReference() ? E::Generic : E::Skip;
                break;
            case tkMethod:
                e.Kind = E::Skip;
                break;
            }
        } catch (const Exception &) {
            // A value that does not convert raises its error on each use.
            e.Kind = E::Generic;
        }
    }
    // The class and format are remembered; applyParsed resolves again only when either one
    // changes.
    Attrs.m_resolvedFor = Obj->ClassType();
    Attrs.m_resolvedOldFormat = m_oldFormat;
}

void TlvxXMLSerializer::applyParsed(TlvxParsedAttributes &Attrs, TPersistent *Obj)
{
    using E = TlvxParsedAttributes::TEntry;
    // Resolution depends on the class and on the old-format flag, which changes how u and Text are
    // decoded.
    if (Attrs.m_resolvedFor != Obj->ClassType() || Attrs.m_resolvedOldFormat != m_oldFormat)
        resolve(Attrs, Obj);
    for (const E &e : Attrs.m_entries) {
        if (e.Kind == E::Skip)
            continue;
        if (e.Kind == E::Generic) {
            setAttribute(Obj, e.Name, e.Value);
            continue;
        }
        TObject *obj = Obj;
        for (const auto &[p, cls] : e.Path) {
            // Each step is checked against the class seen when resolving; any difference sends the
            // attribute the general way through setAttribute.
            if (!obj || obj->ClassType() != cls) {
                obj = nullptr;
                break;
            }
            obj = p->GetObject(obj);
        }
        // A sub-object missing or of another class than when resolved: the
        // general way decides.
        if (!obj || obj->ClassType() != e.LeafClass) {
            setAttribute(Obj, e.Name, e.Value);
            continue;
        }
        try {
            switch (e.Kind) {
            case E::Left: static_cast<TlvxComponent *>(obj)->SetLeft(e.FloatValue); break;
            case E::Top: static_cast<TlvxComponent *>(obj)->SetTop(e.FloatValue); break;
            case E::Width: static_cast<TlvxComponent *>(obj)->SetWidth(e.FloatValue); break;
            case E::Height: static_cast<TlvxComponent *>(obj)->SetHeight(e.FloatValue); break;
            case E::Ord: e.Prop->SetOrd(obj, e.OrdValue); break;
            case E::Float: e.Prop->SetFloat(obj, e.FloatValue); break;
            case E::Str: e.Prop->SetStr(obj, e.StrValue); break;
            case E::Var: e.Prop->SetVariant(obj, Variant(e.StrValue)); break;
            case E::MemoText:
                // Whether an element has lines can differ between objects of one class, so a
                // missing list falls back to setAttribute.
                if (TlvxWideStrings *lines = static_cast<TlvxComponent *>(obj)->SerializedLines())
                    lines->SetText(e.StrValue);
                else
                    setAttribute(Obj, e.Name, e.Value);
                break;
            case E::Generic:
            case E::Skip: break;
            }
        } catch (const Exception &ex) {
            AddError(ex.Message());
        }
    }
}

// The bases every element class derives from; no element is one of them.
bool TlvxXMLSerializer::IsAbstractElementClass(const TClassInfo *Class)
{
    // The match is exact: a class derived from one of these bases is not abstract here.
    static const TClass bases[] = {
        TlvxComponent::StaticClass(),       TlvxReportComponent::StaticClass(), TlvxView::StaticClass(),
        TlvxStretcheable::StaticClass(),    TlvxPage::StaticClass(),            TlvxBand::StaticClass(),
        TlvxDataBand::StaticClass(),        TlvxDialogComponent::StaticClass(), TlvxDataSet::StaticClass(),
        TlvxCustomDBDataSet::StaticClass(), TlvxCustomDatabase::StaticClass(),  TlvxDialogControl::StaticClass(),
    };
    return std::find(std::begin(bases), std::end(bases), Class) != std::end(bases);
}

// Null gives false; a report class, or any class derived from one, can only be read into as the
// root.
bool TlvxXMLSerializer::IsRootOnlyClass(const TClassInfo *Class)
{
    return Class && Class->InheritsFrom(TlvxReport::StaticClass());
}

// Custom data is handed to its event, matched regardless of case. A non-root element is first
// looked up by its Name among m_owner's components unless names are ignored, and is created with
// Parent only when none is found. An "inherited" element with no match is skipped together with
// its children, since it has no class to create. Only the root receives parsed attributes or a
// copy, and the recursive calls pass neither.
void TlvxXMLSerializer::readElement(TlvxXMLItem *Item, TlvxComponent *Parent, TlvxComponent *Root, bool IsRoot,
                                    TlvxParsedAttributes *Attributes, TlvxCopiedProperties *Copy)
{
    const QString &name = Item->Name();
    if (name.compare(QLatin1String("LvxCustomData"), Qt::CaseInsensitive) == 0) {
        if (OnGetCustomDataEvent)
            OnGetCustomDataEvent(Item);
        return;
    }
    const bool inherited = name == QLatin1String("inherited");
    TClass cls = nullptr;
    if (!inherited) {
        cls = GetClass(name);
        // Every class is known by name, the abstract bases too; an element
        // names only a class it can be made of, whatever is read (a report,
        // a page or an object loaded by a script). The root is the object
        // being read into, made already.
        if (!cls || (!IsRoot && (IsAbstractElementClass(cls) || IsRootOnlyClass(cls)))) {
            AddError(lvxResources()->Get(QStringLiteral("xrCantFindClass")) + QLatin1Char(' ') + name);
            return;
        }
    }
    TlvxComponent *obj = nullptr;
    if (IsRoot) {
        // The root is read into as it is, even when the element names another class; the class
        // check above only rejects unknown names.
        obj = Root;
    } else {
        if (!m_ignoreName && m_owner) {
            const QString objName = Item->Prop(QStringLiteral("Name"));
            if (!objName.isEmpty())
                obj = ClassCast<TlvxComponent>(m_owner->FindComponent(objName));
        }
        if (!obj) {
            if (inherited)
                return;
            TObject *created = cls->Create(Parent);
            obj = ClassCast<TlvxComponent>(created);
            if (!obj) {
                // Create may return something that is not an element; it is destroyed before the
                // error is recorded, and the children are skipped.
                delete created;
                AddError(lvxResources()->Get(QStringLiteral("xrCantFindClass")) + QLatin1Char(' ') + name);
                return;
            }
        }
    }
    obj->SetIsLoading(true);
    // Elements are listed in reading order, parents before their children, for finishLoading.
    m_loaded.append(obj);
    if (Copy)
        applyCopy(*Copy, obj);
    else if (Attributes && Attributes->m_complete && !Attributes->m_className.isEmpty())
        applyParsed(*Attributes, obj);
    else
        XMLToObj(Item->Text(), obj);
    for (int i = 0; i < Item->Count(); ++i) {
        TlvxXMLItem *child = Item->Items(i);
        // A handler that accepts a child item consumes it; otherwise the child is read as an
        // element owned by obj.
        if (m_handleNestedProperties && obj->lvComponentStyle().Contains(csHandlesNestedProperties)
            && obj->ReadNestedProperty(child))
            continue;
        readElement(child, obj, Root, false);
    }
}

void TlvxXMLSerializer::finishLoading()
{
    // References are set first, while every element is still marked as loading.
    FixupReferences();
    // The list is taken and cleared before any Loaded call, so anything those calls add to it
    // waits for a later pass.
    const QList<TComponent *> loaded = m_loaded;
    m_loaded.clear();
    for (TComponent *c : loaded) {
        if (auto *element = ClassCast<TlvxComponent>(c))
            element->SetIsLoading(false);
        // Reports are not given Loaded here.
        if (!isReport(c))
            c->Loaded();
    }
}

void TlvxXMLSerializer::ReadRootComponent(TlvxComponent *Root, TlvxXMLItem *XMLItem)
{
    if (!m_owner)
        m_owner = Root;
    std::unique_ptr<TlvxXMLDocument> doc;
    if (!XMLItem) {
        // The document lives until this method returns, which keeps XMLItem valid throughout the
        // read; its old-version flag chooses how u and Text values are decoded.
        doc = std::make_unique<TlvxXMLDocument>();
        doc->LoadFromStream(m_stream, false);
        m_oldFormat = doc->OldVersion();
        XMLItem = doc->Root();
    }
    readElement(XMLItem, nullptr, Root, true);
    finishLoading();
}

void TlvxXMLSerializer::ReadRootComponent(TlvxComponent *Root, TlvxXMLItem *XMLItem,
                                          TlvxParsedAttributes &RootAttributes)
{
    if (!m_owner)
        m_owner = Root;
    // m_oldFormat is left as the caller set it, since no document is loaded here.
    readElement(XMLItem, nullptr, Root, true, &RootAttributes);
    finishLoading();
}

void TlvxXMLSerializer::FixupReferences()
{
    // The list is copied and cleared first, so fixups added while these references are set are not
    // handled in this pass.
    const QList<TlvxFixupItem> fixups = m_fixups;
    m_fixups.clear();
    // Many references are resolved against one walk of the tree, taking the
    // first element of each name as FindObject would; a name the tree lacks
    // still goes to FindObject, which may know more (a report's datasets).
    // Setting a reference neither names nor frees an element.
    QHash<QString, TlvxComponent *> byName;
    // The tree is walked only when there is an owner and more than one reference; names are
    // case-folded, and the first element met under a name wins.
    const bool walked = m_owner && fixups.size() > 1;
    if (walked)
        for (TlvxComponent *c : m_owner->AllObjects())
            if (!c->Name().isEmpty()) {
                const QString key = c->Name().toCaseFolded();
                if (!byName.contains(key))
                    byName.insert(key, c);
            }
    const auto findOutside = [this](const QString &Name) -> TComponent * {
        if (m_owner)
            if (TComponent *found = m_owner->FindObject(Name))
                return found;
        // An exception from lvxFindComponent becomes EClassNotFound naming the object; it
        // propagates out of FixupReferences.
        try {
            return lvxFindComponent(m_owner, Name);
        } catch (const Exception &) {
            throw EClassNotFound(QStringLiteral("Objeto %1 não encontrado").arg(Name));
        }
    };
    // A name outside the tree walks all of it again: thousands of bands
    // naming one dataset ask that once.
    QHash<QString, TComponent *> outside;
    for (const TlvxFixupItem &f : fixups) {
        TComponent *found = walked ? byName.value(f.Value.toCaseFolded()) : nullptr;
        if (!found) {
            // Searches outside the tree are cached by the exact reference text, including searches
            // that found nothing, so repeated misses cost one search.
            auto known = outside.constFind(f.Value);
            if (known == outside.constEnd())
                known = outside.insert(f.Value, findOutside(f.Value));
            found = known.value();
        }
        // A reference that resolves to nothing leaves the property as it was.
        if (found)
            f.PropInfo->SetObject(f.Obj, found);
    }
}

// Sets m_owner to Root, or to null when Root is not an element. The class must derive from
// TComponent, or EClassNotFound is raised before anything is created. The guard resolves or drops
// the pending fixups once Fill ends, even when Fill throws; after a normal return, IsLoading is
// cleared and Loaded runs for everything but a report.
TComponent *TlvxXMLSerializer::createComponent(TComponent *Root, TClass Class, bool DontFixup,
                                               const std::function<void(TComponent *)> &Fill)
{
    m_owner = ClassCast<TlvxComponent>(Root);
    // Classes are known by their class information: no casts per object.
    if (!Class->InheritsFrom(TComponent::StaticClass()))
        throw EClassNotFound(ClassNotFoundText(Class->ClassName()));
    auto *c = static_cast<TComponent *>(Class->Create(Root));
    auto *element =
        Class->InheritsFrom(TlvxComponent::StaticClass()) ? static_cast<TlvxComponent *>(c) : nullptr;
    if (element)
        element->SetIsLoading(true);
    {
        TScopeGuard fixups([&] {
            if (DontFixup)
                ClearFixups();
            else
                FixupReferences();
        });
        Fill(c);
    }
    if (element)
        element->SetIsLoading(false);
    if (!element || !element->IsReport())
        c->Loaded();
    return c;
}

TComponent *TlvxXMLSerializer::ReadComponentStr(TComponent *Root, const QString &S, bool DontFixup)
{
    m_owner = ClassCast<TlvxComponent>(Root);
    const QString s = S.trimmed();
    // A blank text creates nothing and returns null.
    if (s.isEmpty())
        return nullptr;
    const int blank = s.indexOf(QLatin1Char(' '));
    // For example "TlvxMemoView l=\"10\"" makes a TlvxMemoView and applies l=10; a text with no
    // blank makes the class with no attributes.
    return createComponent(Root, FindClass(blank < 0 ? s : s.left(blank)), DontFixup,
                           [&](TComponent *c) { XMLToObj(blank < 0 ? QString() : s.mid(blank + 1), c); });
}

TComponent *TlvxXMLSerializer::ReadComponentStr(TComponent *Root, TlvxParsedAttributes &Base, const QString &Extra,
                                               bool DontFixup)
{
    if (!Base.m_complete || Base.m_className.isEmpty())
        return ReadComponentStr(Root, Base.m_source + QLatin1Char(' ') + Extra, DontFixup);
    if (!Base.m_class)
        Base.m_class = FindClass(Base.m_className);
    return createComponent(Root, Base.m_class, DontFixup, [&](TComponent *c) {
        applyParsed(Base, c);
        // Extra holds the per-object differences; elements take them through applyDiff's placement
        // path, and other components through XMLToObj.
        if (auto *element = c->ClassType()->InheritsFrom(TlvxComponent::StaticClass()) ? static_cast<TlvxComponent *>(c) : nullptr)
            applyDiff(Extra, element);
        else
            XMLToObj(Extra, c);
    });
}

TComponent *TlvxXMLSerializer::ReadComponent(TComponent *Root)
{
    // Only the first element of the stream is read, decoded in the format this serializer was set
    // to.
    TlvxXMLReader reader(m_stream);
    reader.SetOldFormat(m_oldFormat);
    TlvxXMLItem item;
    reader.ReadRootItem(&item);
    return ReadComponentStr(Root, item.Name() + QLatin1Char(' ') + item.Text(), false);
}

void TlvxXMLSerializer::ReadPersistentStr(TComponent *Root, TPersistent *Obj, const QString &S)
{
    m_owner = ClassCast<TlvxComponent>(Root);
    // References are resolved right after the attributes, with Root as the owner for name lookups.
    XMLToObj(S, Obj);
    FixupReferences();
}

// ---------------------------------------------------------------- free functions

namespace {

// The serializer of the report being read or written, else a temporary one
// (kept in Temp) owned by the report.
TlvxXMLSerializer *serializerFor(TlvxComponent *Owner, std::unique_ptr<TlvxXMLSerializer> &Temp)
{
    // While a report is being read or written, its serializer is shared, so fixups and errors join
    // that ongoing operation. Otherwise a new serializer, owned by Temp, uses the report, or Owner
    // when there is none, as its owner.
    TlvxComponent *report = Owner ? Owner->Report() : nullptr;
    if (TlvxXMLSerializer *current = report ? report->CurrentSerializer() : nullptr)
        return current;
    Temp = std::make_unique<TlvxXMLSerializer>();
    Temp->SetOwner(report ? report : Owner);
    return Temp.get();
}

// The framework's own collection form: per item a list of its stored
// published values, sub-objects under dotted names.
void writeItemProperties(TWriter *Writer, TPersistent *Obj, const QString &Prefix)
{
    // Ordinals equal to their declared default are skipped. Boolean enumerations are written as
    // booleans and other enumerations as identifiers; floats are always written; strings and
    // variants only when their text is not empty. Non-reference sub-objects recurse under dotted
    // names such as "Font.Size", while references and methods are never written.
    for (const TPropInfo *p : Obj->ClassType()->Properties()) {
        if (!p->IsStored(Obj))
            continue;
        const QString name = Prefix + p->Name();
        switch (p->Kind()) {
        case tkInteger:
        case tkChar:
        case tkSet:
        case tkEnumeration:
        case tkInt64: {
            const qint64 v = p->GetOrd(Obj);
            if (p->HasDefault() && v == p->Default())
                break;
            Writer->WriteName(name);
            if (p->Kind() == tkEnumeration && p->EnumInfo() && p->EnumInfo()->IsBoolean())
                Writer->WriteBoolean(v != 0);
            else if (p->Kind() == tkEnumeration && p->EnumInfo())
                Writer->WriteIdent(p->EnumInfo()->NameOf(v));
            else
                Writer->WriteInteger(v);
            break;
        }
        case tkFloat:
            Writer->WriteName(name);
            Writer->WriteFloat(p->GetFloat(Obj));
            break;
        case tkString:
        case tkVariant: {
            Variant v;
            if (p->Kind() == tkString)
                v = p->GetStr(Obj);
            else
                p->GetVariant(Obj, v);
            const QString text = v.IsNull() || v.IsEmpty() ? QString() : v.ToString();
            if (text.isEmpty())
                break;
            Writer->WriteName(name);
            Writer->WriteString(text);
            break;
        }
        case tkClass:
            if (!p->IsReference())
                if (auto *sub = ClassCast<TPersistent>(p->GetObject(Obj)))
                    writeItemProperties(Writer, sub, name + QLatin1Char('.'));
            break;
        case tkMethod:
            break;
        }
    }
}

// Older form data kept characters above 127 as code 1 followed by the
// character 128 below.
QString decodeHighCharacters(QString Text)
{
    // Each code 1 and the character after it become one character: 1 followed by 'A' (65) becomes
    // the character 193. A code 1 at the very end is kept as it is.
    for (qsizetype i = Text.indexOf(QChar(1)); i >= 0 && i + 1 < Text.size(); i = Text.indexOf(QChar(1), i + 1))
        Text.replace(i, 2, QChar(Text[i + 1].unicode() + 128));
    return Text;
}

// Walks the dotted name through object properties. A missing property, a non-object part before
// the last one, or a null sub-object raises EReadError. An identifier or a boolean is read as an
// enumeration name, and a property without enumeration information, or an unknown name, raises.
// Object and method values are skipped.
void readItemProperty(TReader *Reader, TPersistent *Obj, const QString &Name)
{
    TObject *obj = Obj;
    const QStringList parts = Name.split(QLatin1Char('.'));
    const TPropInfo *p = nullptr;
    for (int k = 0; obj && k < parts.size(); ++k) {
        p = GetPropInfo(obj, parts[k]);
        if (!p || (k + 1 < parts.size() && p->Kind() != tkClass))
            throw EReadError(PropertyMissingText(Name));
        if (k + 1 < parts.size())
            obj = p->GetObject(obj);
    }
    if (!obj)
        throw EReadError(PropertyMissingText(Name));
    switch (p->Kind()) {
    case tkInteger:
    case tkChar:
    case tkSet:
    case tkEnumeration:
    case tkInt64: {
        const TValueType next = Reader->NextValue();
        if (next == vaIdent || next == vaFalse || next == vaTrue) {
            const QString ident = Reader->ReadIdent();
            const int v = p->EnumInfo() ? p->EnumInfo()->ValueOf(ident) : -1;
            if (v < 0)
                throw EReadError(InvalidPropertyValueText());
            p->SetOrd(obj, v);
        } else {
            p->SetOrd(obj, Reader->ReadInteger());
        }
        break;
    }
    case tkFloat:
        p->SetFloat(obj, Reader->ReadFloat());
        break;
    case tkString:
        p->SetStr(obj, decodeHighCharacters(Reader->ReadString()));
        break;
    case tkVariant:
        p->SetVariant(obj, Variant(decodeHighCharacters(Reader->ReadString())));
        break;
    default:
        Reader->SkipValue();
        break;
    }
}

} // namespace

void lvxWriteCollection(TCollection *Collection, TWriter *Writer, TlvxComponent *Owner)
{
    // While the owner is being written as XML, each item becomes one string of attribute text;
    // otherwise the framework's own collection form is written. lvxReadCollection tells the two
    // apart by their first value.
    if (Owner && Owner->IsWriting()) {
        std::unique_ptr<TlvxXMLSerializer> temp;
        TlvxXMLSerializer *serializer = serializerFor(Owner, temp);
        Writer->WriteValue(vaList);
        for (int i = 0; i < Collection->Count(); ++i)
            Writer->WriteString(serializer->ObjToXML(Collection->Items(i)));
        Writer->WriteValue(vaNull);
        return;
    }
    Writer->WriteValue(vaCollection);
    for (int i = 0; i < Collection->Count(); ++i) {
        Writer->WriteValue(vaList);
        writeItemProperties(Writer, Collection->Items(i), QString());
        Writer->WriteValue(vaNull);
    }
    Writer->WriteValue(vaNull);
}

void lvxReadCollection(TCollection *Collection, TReader *Reader, TlvxComponent *Owner)
{
    // The first value selects the form: vaCollection for the framework form, vaList for attribute
    // strings, and anything else raises EReadError. The collection is cleared before items are
    // added, and EndUpdate runs on both the normal and the failing path.
    const TValueType form = Reader->ReadValue();
    if (form != vaCollection && form != vaList)
        throw EReadError(InvalidPropertyValueText());
    Collection->BeginUpdate();
    try {
        Collection->Clear();
        if (form == vaCollection) {
            while (Reader->NextValue() != vaNull) {
                const TValueType next = Reader->NextValue();
                if (next == vaInt8 || next == vaInt16 || next == vaInt32)
                    Reader->ReadInteger(); // the item's index; items come in order
                if (Reader->ReadValue() != vaList)
                    throw EReadError(InvalidPropertyValueText());
                TCollectionItem *item = Collection->Add();
                while (Reader->NextValue() != vaNull)
                    readItemProperty(Reader, item, Reader->ReadName());
                Reader->ReadValue();
            }
        } else {
            TlvxComponent *report = Owner ? Owner->Report() : nullptr;
            TlvxXMLSerializer *current = report ? report->CurrentSerializer() : nullptr;
            while (Reader->NextValue() != vaNull) {
                const QString text = Reader->ReadString();
                TCollectionItem *item = Collection->Add();
                // A shared serializer collects the item's references into the ongoing read; a
                // temporary one resolves them at once against the report or Owner.
                if (current) {
                    current->XMLToObj(text, item);
                } else {
                    TlvxXMLSerializer temp;
                    temp.ReadPersistentStr(report ? report : Owner, item, text);
                }
            }
        }
        // Consumes the vaNull that closes the collection or the list.
        Reader->ReadValue();
    } catch (...) {
        Collection->EndUpdate();
        throw;
    }
    Collection->EndUpdate();
}

TComponent *lvxFindComponent(TComponent *Owner, const QString &Name)
{
    // A null owner or an empty name finds nothing.
    if (!Owner || Name.isEmpty())
        return nullptr;
    if (Name.contains(QLatin1Char('.'))) {
        // window.component or window.frame.component: the window is the top
        // of the owner chain, one of its components, or any window or data
        // module of the application
        TComponent *top = Owner;
        while (top->Owner())
            top = top->Owner();
        const QStringList parts = Name.split(QLatin1Char('.'));
        // The first part matches the top owner's own name, then a component of the top owner, then
        // a global component; each later part must be a component of the one before it.
        TComponent *c = top->Name().compare(parts[0], Qt::CaseInsensitive) == 0 ? top : top->FindComponent(parts[0]);
        if (!c)
            c = FindGlobalComponent(parts[0]);
        for (int i = 1; c && i < parts.size(); ++i)
            c = c->FindComponent(parts[i]);
        return c;
    }
    TComponent *c = Owner->FindComponent(Name);
    // A report also searches its owner's components, matching the plain names lvxGetReferenceName
    // writes for them.
    if (!c && isReport(Owner) && Owner->Owner())
        c = Owner->Owner()->FindComponent(Name);
    return c;
}

// Adds a child item under Name and one "item" child per collection item. An item whose
// InheritedName matches an ancestor item gets an InheritedName attribute first and is written
// against that ancestor; items that store a unique name end with a uin attribute holding their
// index.
void lvxWriteCollectionXML(TCollection *Collection, const QString &Name, TlvxXMLItem *Parent, TCollection *Ancestor,
                           TlvxComponent *Owner)
{
    TlvxXMLItem *item = Parent->Add(Name);
    std::unique_ptr<TlvxXMLSerializer> temp;
    TlvxXMLSerializer *serializer = serializerFor(Owner, temp);
    auto *ancestorEngine = ClassCast<TlvxCollection>(Ancestor);
    for (int i = 0; i < Collection->Count(); ++i) {
        TCollectionItem *ci = Collection->Items(i);
        auto *lci = ClassCast<TlvxCollectionItem>(ci);
        TlvxCollectionItem *anc = (lci && ancestorEngine) ? ancestorEngine->FindByName(lci->InheritedName()) : nullptr;
        QString text;
        if (anc)
            text = QStringLiteral(" InheritedName=\"") + lvxXMLEscape(anc->InheritedName()) + QLatin1Char('"');
        text += serializer->ObjToXML(ci, QString(), anc);
        if (lci && lci->IsUniqueNameStored())
            text += QStringLiteral(" uin=\"") + QString::number(lci->UniqueIndex()) + QLatin1Char('"');
        item->Add(QStringLiteral("item"))->SetText(text);
    }
}

// Only "item" children are read, regardless of case. When the owner is an ancestor, a collection
// that can search by name updates its existing items that match InheritedName and marks them
// inherited; unmatched ones are dropped. A collection that cannot search is cleared first. In
// every other case, items are appended after those already present.
void lvxReadCollectionXML(TCollection *Collection, TlvxXMLItem *Item, TlvxComponent *Owner)
{
    std::unique_ptr<TlvxXMLSerializer> temp;
    TlvxXMLSerializer *serializer = serializerFor(Owner, temp);
    auto *engine = ClassCast<TlvxCollection>(Collection);
    const bool inheritedOwner = Owner && Owner->IsAncestor();
    if (inheritedOwner && !engine)
        Collection->Clear();
    for (int i = 0; i < Item->Count(); ++i) {
        TlvxXMLItem *child = Item->Items(i);
        if (child->Name().compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
            continue;
        if (engine && inheritedOwner && child->PropExists(QStringLiteral("InheritedName"))) {
            TlvxCollectionItem *found = engine->FindByName(child->Prop(QStringLiteral("InheritedName")));
            if (found) {
                found->SetIsInherited(true);
                serializer->XMLToObj(child->Text(), found);
            }
            continue;
        }
        TCollectionItem *ci = Collection->Add();
        serializer->XMLToObj(child->Text(), ci);
        auto *lci = ClassCast<TlvxCollectionItem>(ci);
        if (lci && lci->IsUniqueNameStored() && child->PropExists(QStringLiteral("uin")))
            lci->SetUniqueIndex(StrToIntDef(child->Prop(QStringLiteral("uin")), lci->UniqueIndex()));
    }
}
