/*
 * Implements report variables: a named item holding a Variant; an ordered list of such items; and
 * a keyed collection for scripts. In the list, an item whose name starts with a blank is a
 * category heading, and the items after it, up to the next heading, belong to that category. Name
 * lookups ignore case and take the first match. Loading and saving go through an XML document
 * whose root "variables" holds one "item" child per variable, carrying that item's serialized
 * attributes. Loading always clears the list first.
 */
#include "report/model/lvxVariables.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"

#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"

QUIRAMOR_IMPLEMENT_CLASS(TlvxVariable)
QUIRAMOR_IMPLEMENT_CLASS(TlvxVariables)
QUIRAMOR_IMPLEMENT_CLASS(TlvxVariablesArray)

namespace {

// A heading is stored with its leading blank, so the category "Totals" is the item named "
// Totals"; callers add the blank before looking a category up.
bool isCategory(const QString &name)
{
    return name.startsWith(QLatin1Char(' '));
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TlvxVariable::TlvxVariable(TCollection *ACollection) : TlvxCollectionItem(ACollection) {}

void TlvxVariable::Publish(TPublisher<TlvxVariable> &P)
{
    P.String("Name", &TlvxVariable::m_name, &TlvxVariable::m_name);
    P.Variant("Value", &TlvxVariable::m_value, &TlvxVariable::m_value);
}

// Copies the name, the value and the inherited flag from another variable; any other source goes
// to the base class's Assign.
void TlvxVariable::Assign(TPersistent *Source)
{
    if (auto *v = dynamic_cast<TlvxVariable *>(Source)) {
        m_name = v->m_name;
        m_value = v->m_value;
        SetIsInherited(v->IsInherited());
        return;
    }
    TlvxCollectionItem::Assign(Source);
}

// An unnamed variable falls back to the base class's inherited name.
QString TlvxVariable::InheritedName() const
{
    return m_name.isEmpty() ? TlvxCollectionItem::InheritedName() : m_name;
}

TlvxVariables::TlvxVariables() : TlvxCollection(TlvxVariable::StaticClass()) {}

// A linear scan over all items, headings included, so " Totals" finds the heading and "Totals"
// does not.
int TlvxVariables::IndexOf(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (sameName(Items(i)->Name(), Name))
            return i;
    return -1;
}

Variant TlvxVariables::Variables(const QString &Name) const
{
    const int i = IndexOf(Name);
    return i >= 0 ? Items(i)->Value() : Variant::Null();
}

// A new variable is appended after the last item, so in the categorised layout it belongs to
// whichever category comes last.
void TlvxVariables::SetVariables(const QString &Name, const Variant &Value)
{
    const int i = IndexOf(Name);
    TlvxVariable *v = i >= 0 ? Items(i) : Add();
    if (i < 0)
        v->SetName(Name);
    v->SetValue(Value);
}

// Inserts just before the next heading, at the end of the category. For [" A", "x", " B", "y"],
// adding ("A", "z") scans from 1 to end 2 and gives [" A", "x", "z", " B", "y"]. An unknown
// category adds nothing.
void TlvxVariables::AddVariable(const QString &ACategory, const QString &AName, const Variant &AValue)
{
    const int cat = IndexOf(QLatin1Char(' ') + ACategory);
    if (cat < 0)
        return;
    int end = cat + 1;
    while (end < Count() && !isCategory(Items(end)->Name()))
        ++end;
    // The name is searched in the whole list, so a variable of that name in another category only
    // gets the new value and stays where it is.
    const int existing = IndexOf(AName);
    if (existing >= 0) {
        Items(existing)->SetValue(AValue);
        return;
    }
    TlvxVariable *v = end < Count() ? Insert(end) : Add();
    v->SetName(AName);
    v->SetValue(AValue);
}

// Removes the heading, then its variables; each Delete shifts the next item down to index cat, so
// the loop stops at the following heading or the end.
void TlvxVariables::DeleteCategory(const QString &Name)
{
    const int cat = IndexOf(QLatin1Char(' ') + Name);
    if (cat < 0)
        return;
    Delete(cat);
    while (cat < Count() && !isCategory(Items(cat)->Name()))
        Delete(cat);
}

void TlvxVariables::DeleteVariable(const QString &Name)
{
    const int i = IndexOf(Name);
    if (i >= 0)
        Delete(i);
}

// mid(1, 255) drops the leading blank and keeps at most 255 characters of the category name.
void TlvxVariables::GetCategoriesList(QStringList &List, bool ClearList) const
{
    if (ClearList)
        List.clear();
    for (int i = 0; i < Count(); ++i)
        if (isCategory(Items(i)->Name()))
            List << Items(i)->Name().mid(1, 255);
}

// An empty category lists the variables before the first heading. An unknown category leaves the
// list empty. Listing also stops at an item with an empty name.
void TlvxVariables::GetVariablesList(const QString &Category, QStringList &List) const
{
    List.clear();
    int i = 0;
    if (!Category.isEmpty()) {
        const int cat = IndexOf(QLatin1Char(' ') + Category);
        if (cat < 0)
            return;
        i = cat + 1;
    }
    for (; i < Count(); ++i) {
        const QString &name = Items(i)->Name();
        if (name.isEmpty() || isCategory(name))
            break;
        List << name;
    }
}

void TlvxVariables::LoadFromFile(const QString &FileName)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TlvxVariables::SaveToFile(const QString &FileName)
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

// The list is cleared even when the root is not "variables"; such a document leaves it empty.
void TlvxVariables::LoadFromStream(TStream *Stream)
{
    Clear();
    TlvxXMLDocument doc;
    doc.LoadFromStream(Stream);
    if (doc.Root()->Name().compare(QLatin1String("variables"), Qt::CaseInsensitive) == 0)
        LoadFromXMLItem(doc.Root(), doc.OldVersion());
}

// Children named other than "item" are skipped. Each item is added to the list before its text is
// read into it.
void TlvxVariables::LoadFromXMLItem(TlvxXMLItem *Item, bool OldXMLFormat)
{
    Clear();
    // Attributes that cannot be set are dropped with the serializer's errors.
    TlvxXMLSerializer serializer;
    serializer.SetOldFormat(OldXMLFormat);
    for (int i = 0; i < Item->Count(); ++i) {
        TlvxXMLItem *child = Item->Items(i);
        if (child->Name().compare(QLatin1String("item"), Qt::CaseInsensitive) == 0)
            serializer.XMLToObj(child->Text(), Add());
    }
}

// Appends the "item" children to whatever Item already holds; it does not clear it first.
void TlvxVariables::SaveToXMLItem(TlvxXMLItem *Item)
{
    TlvxXMLSerializer serializer;
    for (int i = 0; i < Count(); ++i)
        Item->Add(QStringLiteral("item"))->SetText(serializer.ObjToXML(Items(i)));
}

void TlvxVariables::SaveToStream(TStream *Stream)
{
    TlvxXMLDocument doc;
    doc.SetAutoIndent(true);
    doc.Root()->SetName(QStringLiteral("variables"));
    SaveToXMLItem(doc.Root());
    doc.SaveToStream(Stream);
}

TlvxVariablesArray::TlvxVariablesArray() : TCollection(TlvxVariable::StaticClass()) {}

// A null or empty key looks for an item with an empty name.
int TlvxVariablesArray::IndexOf(const Variant &Key) const
{
    const QString name = Key.IsNull() || Key.IsEmpty() ? QString() : Key.ToString();
    for (int i = 0; i < Count(); ++i)
        if (sameName(Items(i)->Name(), name))
            return i;
    return -1;
}

Variant TlvxVariablesArray::Variables(const Variant &Key) const
{
    const int i = IndexOf(Key);
    return i >= 0 ? Items(i)->Value() : Variant::Null();
}

// As in the list, an existing item is updated and a missing one is appended, named by the key's
// text.
void TlvxVariablesArray::SetVariables(const Variant &Key, const Variant &Value)
{
    const int i = IndexOf(Key);
    TlvxVariable *v = i >= 0 ? Items(i) : static_cast<TlvxVariable *>(Add());
    if (i < 0)
        v->SetName(Key.IsNull() || Key.IsEmpty() ? QString() : Key.ToString());
    v->SetValue(Value);
}
