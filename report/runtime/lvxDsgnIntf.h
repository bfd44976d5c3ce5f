#pragma once
// The process-wide registries of the runtime: report object classes and
// export filters (kept by the model, which fills and reads them), and
// property editors for an object inspector. Each is created on first use by
// its accessor and freed at shutdown; an accessor called after that makes a
// new, empty one.
#include "platform/core/Classes.h"
#include "report/model/lvxRegistries.h"
#include <memory>

class TStrings;

// ----------------------------------------------------------------- property editors

enum TlvxPropertyAttribute { paValueList, paSortList, paDialog, paMultiSelect, paSubProperties, paReadOnly, paOwnerDraw };
using TlvxPropertyAttributes = TSet<TlvxPropertyAttribute>;

class TlvxPropertyEditor;

// The value-editing facility of an object inspector: the objects edited
// together and their property.
class TlvxPropertyEditor : public TObject {
    QUIRAMOR_CLASS(TlvxPropertyEditor, TObject)
public:
    explicit TlvxPropertyEditor(TObject *Designer = nullptr);
    ~TlvxPropertyEditor() override;

    // Steps to the next entry of the value list (wrapping); false when the
    // list is empty.
    virtual bool Edit();
    virtual TlvxPropertyAttributes GetAttributes() const { return {paMultiSelect}; }
    virtual QString GetName() const;
    virtual int GetExtraLBSize() const { return FItemHeight + 2; }
    virtual QString GetValue() const { return QStringLiteral("(Unknown)"); }
    // Clears the value list (sorted with paSortList) and fills it.
    virtual void GetValues();
    virtual void SetValue(const QString &) {}

    // The edited objects with their property, in step.
    void Add(TPersistent *Instance, const TPropInfo *Prop);
    int Count() const { return int(FCompList.size()); }
    TStrings *Values() const { return FValues.get(); }
    TObject *Designer() const { return FDesigner; }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value) { FItemHeight = Value; }

protected:
    // Every edited object whose property is writable takes the value.
    void SetOrdValue(qint64 Value);
    void SetStrValue(const QString &Value);
    void SetFloatValue(long double Value);
    qint64 GetOrdValue() const;
    QString GetStrValue() const;
    long double GetFloatValue() const;
    virtual void FillValues() {}

    TObject *FDesigner;
    QList<TPersistent *> FCompList;
    QList<const TPropInfo *> FPropList;
    int FItemHeight = 0;
    std::unique_ptr<TStrings> FValues;
};

#define LVX_PROPERTY_EDITOR(Name, Base)                                                      \
    class Name : public Base {                                                               \
        QUIRAMOR_CLASS(Name, Base)                                                           \
    public:                                                                                  \
        using Base::Base;

LVX_PROPERTY_EDITOR(TlvxIntegerProperty, TlvxPropertyEditor)
    QString GetValue() const override;
    void SetValue(const QString &Value) override;
};
LVX_PROPERTY_EDITOR(TlvxStringProperty, TlvxPropertyEditor)
    QString GetValue() const override { return GetStrValue(); }
    void SetValue(const QString &Value) override { SetStrValue(Value); }
};
LVX_PROPERTY_EDITOR(TlvxClassProperty, TlvxPropertyEditor)
    TlvxPropertyAttributes GetAttributes() const override { return {paMultiSelect, paSubProperties, paReadOnly}; }
    QString GetValue() const override;
};
LVX_PROPERTY_EDITOR(TlvxNameProperty, TlvxStringProperty)
    TlvxPropertyAttributes GetAttributes() const override { return {}; }
};
LVX_PROPERTY_EDITOR(TlvxColorProperty, TlvxIntegerProperty)
    TlvxPropertyAttributes GetAttributes() const override { return {paValueList, paMultiSelect, paOwnerDraw}; }
    // The colour dialog.
    bool Edit() override;
    QString GetValue() const override;
    void SetValue(const QString &Value) override;

protected:
    void FillValues() override;
};
LVX_PROPERTY_EDITOR(TlvxFontProperty, TlvxClassProperty)
    TlvxPropertyAttributes GetAttributes() const override
    {
        return {paDialog, paMultiSelect, paSubProperties, paReadOnly};
    }
    // The font dialog.
    bool Edit() override;
};
LVX_PROPERTY_EDITOR(TlvxFontNameProperty, TlvxStringProperty)
    TlvxPropertyAttributes GetAttributes() const override { return {paValueList, paSortList, paMultiSelect}; }

protected:
    void FillValues() override;
};
LVX_PROPERTY_EDITOR(TlvxFontCharsetProperty, TlvxIntegerProperty)
    TlvxPropertyAttributes GetAttributes() const override { return {paValueList, paSortList, paMultiSelect}; }
    QString GetValue() const override;
    void SetValue(const QString &Value) override;

protected:
    void FillValues() override;
};
LVX_PROPERTY_EDITOR(TlvxModalResultProperty, TlvxIntegerProperty)
    TlvxPropertyAttributes GetAttributes() const override { return {paValueList, paMultiSelect}; }
    QString GetValue() const override;
    void SetValue(const QString &Value) override;

protected:
    void FillValues() override;
};
LVX_PROPERTY_EDITOR(TlvxShortCutProperty, TlvxIntegerProperty)
    TlvxPropertyAttributes GetAttributes() const override { return {paValueList, paMultiSelect}; }
    QString GetValue() const override;
    void SetValue(const QString &Value) override;

protected:
    void FillValues() override;
};
LVX_PROPERTY_EDITOR(TlvxCursorProperty, TlvxIntegerProperty)
    TlvxPropertyAttributes GetAttributes() const override { return {paValueList, paSortList, paMultiSelect}; }
    QString GetValue() const override;
    void SetValue(const QString &Value) override;

protected:
    void FillValues() override;
};
LVX_PROPERTY_EDITOR(TlvxDateTimeProperty, TlvxPropertyEditor)
    QString GetValue() const override;
    void SetValue(const QString &Value) override;
};
LVX_PROPERTY_EDITOR(TlvxDateProperty, TlvxDateTimeProperty)
    QString GetValue() const override;
};
LVX_PROPERTY_EDITOR(TlvxTimeProperty, TlvxDateTimeProperty)
    QString GetValue() const override;
};
#undef LVX_PROPERTY_EDITOR

// The 108 shortcut texts of the value list, "(None)" first, and the
// framework's key codes of a shortcut text (0 for none or unknown).
const QStringList &lvxShortCutTexts();
int lvxTextToShortCut(const QString &Text);
QString lvxShortCutToText(int ShortCut);

class TlvxPropertyEditorItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxPropertyEditorItem, TCollectionItem)
public:
    explicit TlvxPropertyEditorItem(TCollection *Collection = nullptr) : TCollectionItem(Collection) {}
    // The property's type name; empty for the event editor.
    QString PropertyType;
    TClass ComponentClass = nullptr;
    // Empty: any property.
    QString PropertyName;
    TClass EditorClass = nullptr;
};

class TlvxPropertyEditorCollection : public TCollection {
    QUIRAMOR_CLASS(TlvxPropertyEditorCollection, TCollection)
public:
    TlvxPropertyEditorCollection();
    TlvxPropertyEditorItem *Items(int Index) const { return GetPropertyEditorItem(Index); }
    TlvxPropertyEditorItem *GetPropertyEditorItem(int Index) const;
    void Register(const QString &PropertyType, TClass ComponentClass, const QString &PropertyName,
                  TClass EditorClass);
    void RegisterEventEditor(TClass EditorClass);
    void UnRegister(TClass EditorClass);
    // The editor's index for that property of Component; -1 for none.
    int GetPropertyEditor(const QString &PropertyType, const TObject *Component, const QString &PropertyName) const;
    int EventEditorItem() const { return FEventEditorItem; }

private:
    int FEventEditorItem = -1;
};

TlvxPropertyEditorCollection *lvxPropertyEditors();
// The eleven editors of start-up, in their order.
void lvxRegisterPropertyEditors();
// Frees the three registries (the next accessor call makes new ones).
void lvxFreeDsgnIntfRegistries();
