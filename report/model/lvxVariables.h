#pragma once
// Report variables: an ordered list in which items whose name begins with a
// blank mark categories; a variable's value is the text of an expression.
// Also the keyed value collection scripts use as an associative array.
#include "report/model/lvxCollections.h"
#include "platform/core/Variant.h"

class TStream;
class TlvxXMLItem;

class TlvxVariable : public TlvxCollectionItem {
    QUIRAMOR_CLASS(TlvxVariable, TlvxCollectionItem)
public:
    explicit TlvxVariable(TCollection *ACollection = nullptr);

    const QString &Name() const { return m_name; }
    void SetName(const QString &Value) { m_name = Value; }
    const Variant &Value() const { return m_value; }
    void SetValue(const Variant &Value) { m_value = Value; }

    void Assign(TPersistent *Source) override;
    QString InheritedName() const override;
    bool IsUniqueNameStored() const override { return false; }

private:
    static void Publish(TPublisher<TlvxVariable> &P);
    QString m_name;
    Variant m_value = Variant::Null();
};

class TlvxVariables : public TlvxCollection {
    QUIRAMOR_CLASS(TlvxVariables, TlvxCollection)
public:
    TlvxVariables();

    TlvxVariable *Add() { return static_cast<TlvxVariable *>(TCollection::Add()); }
    TlvxVariable *Insert(int Index) { return static_cast<TlvxVariable *>(TCollection::Insert(Index)); }
    TlvxVariable *Items(int Index) const { return static_cast<TlvxVariable *>(TCollection::Items(Index)); }
    // The first variable of that name (any case), -1 when none.
    int IndexOf(const QString &Name) const;
    // Null when absent.
    Variant Variables(const QString &Name) const;
    // Sets an existing variable or appends a new one.
    void SetVariables(const QString &Name, const Variant &Value);

    void AddVariable(const QString &ACategory, const QString &AName, const Variant &AValue);
    void DeleteCategory(const QString &Name);
    void DeleteVariable(const QString &Name);
    void GetCategoriesList(QStringList &List, bool ClearList = true) const;
    void GetVariablesList(const QString &Category, QStringList &List) const;

    void LoadFromFile(const QString &FileName);
    void LoadFromStream(TStream *Stream);
    void LoadFromXMLItem(TlvxXMLItem *Item, bool OldXMLFormat);
    void SaveToFile(const QString &FileName);
    void SaveToStream(TStream *Stream);
    void SaveToXMLItem(TlvxXMLItem *Item);
};

class TlvxVariablesArray : public TCollection {
    QUIRAMOR_CLASS(TlvxVariablesArray, TCollection)
public:
    TlvxVariablesArray();

    TlvxVariable *Items(int Index) const { return static_cast<TlvxVariable *>(TCollection::Items(Index)); }
    // The first item named by the key's text (any case), -1 when none.
    int IndexOf(const Variant &Key) const;
    Variant Variables(const Variant &Key) const;
    void SetVariables(const Variant &Key, const Variant &Value);
};
