#pragma once
// Field objects: one per column of a dataset (data fields) or computed
// beside the columns (calculated and lookup fields). A field holds no value
// of its own; it reads and writes the dataset's current record buffer and
// converts between the stored value and the kind its class stands for.
#include "platform/core/Classes.h"
#include "platform/core/Types.h"
#include "platform/data/SqlDriver.h"

class TDataSet;
class TStream;
class Variant;

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

class TField : public TComponent {
    QUIRAMOR_CLASS(TField, TComponent)
public:
    explicit TField(TComponent *AOwner = nullptr);
    // Leaves its dataset's field list.
    ~TField() override;

    TDataSet *DataSet() const { return m_dataSet; }
    // Joins Value's field list (at the end); the dataset must be closed.
    void SetDataSet(TDataSet *Value);

    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &Value) { m_fieldName = Value; }
    // The label of grids and messages: DisplayLabel when set, else FieldName.
    QString DisplayName() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    QString DisplayLabel() const { return DisplayName(); }
    // Changing how a field looks tells the controls of an open dataset.
    void SetDisplayLabel(const QString &Value);
    // Characters a grid column shows; by default from the field's size.
    int DisplayWidth() const;
    void SetDisplayWidth(int Value);
    TFieldType DataType() const { return m_dataType; }
    int Size() const { return m_size; }
    void SetSize(int Value) { m_size = Value; }
    // Position among the dataset's columns (from 1); 0 for computed fields.
    int FieldNo() const { return m_fieldNo + 1; }
    // Position in the dataset's field list.
    int Index() const;
    TFieldKind FieldKind() const { return m_fieldKind; }
    void SetFieldKind(TFieldKind Value) { m_fieldKind = Value; }
    bool Calculated() const { return m_fieldKind == fkCalculated || m_fieldKind == fkInternalCalc; }
    bool Lookup() const { return m_fieldKind == fkLookup; }
    bool Required() const { return m_required; }
    void SetRequired(bool Value) { m_required = Value; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool Value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool Value) { m_readOnly = Value; }
    const QString &EditMask() const { return m_editMask; }
    void SetEditMask(const QString &Value);
    // The format DisplayText applies (numbers and dates); empty for none.
    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &Value);
    // The format of the text an editor shows; empty for the plain value.
    const QString &EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString &Value);

    // Lookup definition: this dataset's KeyFields (";"-separated) are
    // matched against LookupKeyFields of LookupDataSet; the value is that
    // row's LookupResultField, or Null when no row matches.
    TDataSet *LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TDataSet *Value);
    const QString &KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString &Value) { m_keyFields = Value; }
    const QString &LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString &Value) { m_lookupKeyFields = Value; }
    const QString &LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString &Value) { m_lookupResultField = Value; }

    // Values. Reading needs an active dataset; writing needs edit or insert
    // state (or the calculation of computed fields).
    bool IsNull() const;
    Variant Value() const;
    Variant AsVariant() const;
    void SetValue(const Variant &Value);
    void SetAsVariant(const Variant &Value) { SetValue(Value); }
    virtual QString AsString() const;
    virtual void SetAsString(const QString &Value);
    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t Value);
    virtual int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(int64_t Value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double Value);
    virtual Currency AsCurrency() const;
    virtual void SetAsCurrency(Currency Value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime Value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool Value);
    // The text a grid or report shows (DisplayFormat, edit mask) and the
    // text an editor shows (EditFormat).
    QString DisplayText() const { return GetText(true); }
    QString Text() const { return GetText(false); }
    void SetText(const QString &Value) { SetAsString(Value); }
    void Clear();
    // Blob and memo fields answer true.
    virtual bool IsBlob() const { return false; }

    // The raw stored value of the current record (for datasets and links).
    TSqlValue Data() const;
    void SetData(TSqlValue Value);

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // The stored value as the kind this class stands for.
    virtual Variant ToVariant(const TSqlValue &v) const;
    virtual TSqlValue FromVariant(const Variant &v) const;
    virtual QString GetText(bool ForDisplay) const;
    void SetDataType(TFieldType Value) { m_dataType = Value; }
    [[noreturn]] void AccessError(const char *TypeName) const;
    // Tells the controls of an open dataset: the columns (layout) or only
    // the shown texts changed.
    void PropertyChanged(bool LayoutAffected);
    void CheckWritable() const;

private:
    friend class TDataSet;
    TSqlValue FromVariantOrNull(const Variant &v) const;
    TDataSet *m_dataSet = nullptr;
    TDataSet *m_lookupDataSet = nullptr;
    QString m_fieldName, m_displayLabel, m_editMask, m_displayFormat, m_editFormat;
    QString m_keyFields, m_lookupKeyFields, m_lookupResultField;
    TFieldType m_dataType = ftUnknown;
    TFieldKind m_fieldKind = fkData;
    int m_size = 0;
    int m_displayWidth = -1;
    int m_fieldNo = -1;      // column of the record buffer, data fields only
    int m_calcIndex = -1;    // slot of the calculated-values buffer
    bool m_required = false;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_persistent = true; // false for the fields a dataset makes on open
};

class TStringField : public TField {
    QUIRAMOR_CLASS(TStringField, TField)
public:
    explicit TStringField(TComponent *AOwner = nullptr);
    bool FixedChar() const { return m_fixedChar; }
    void SetFixedChar(bool Value) { m_fixedChar = Value; }
    QString AsString() const override;
    // An empty text stores Null, as the framework's string fields do.
    void SetAsString(const QString &Value) override;
    int32_t AsInteger() const override;
    int64_t AsLargeInt() const override;
    double AsFloat() const override;
    TDateTime AsDateTime() const override;
    bool AsBoolean() const override;
protected:
    Variant ToVariant(const TSqlValue &v) const override;
    TSqlValue FromVariant(const Variant &v) const override;
    QString GetText(bool ForDisplay) const override;
private:
    bool m_fixedChar = false;
};

class TWideStringField : public TStringField {
    QUIRAMOR_CLASS(TWideStringField, TStringField)
public:
    explicit TWideStringField(TComponent *AOwner = nullptr);
};

// Integers of every width; values beyond the width raise on write.
class TNumericField : public TField {
    QUIRAMOR_CLASS(TNumericField, TField)
public:
    explicit TNumericField(TComponent *AOwner = nullptr);
protected:
    QString GetText(bool ForDisplay) const override;
    virtual QString PlainText(const TSqlValue &v) const = 0;
};

class TIntegerField : public TNumericField {
    QUIRAMOR_CLASS(TIntegerField, TNumericField)
public:
    explicit TIntegerField(TComponent *AOwner = nullptr);
    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    int32_t AsInteger() const override;
    int64_t AsLargeInt() const override;
    double AsFloat() const override;
    bool AsBoolean() const override;
protected:
    Variant ToVariant(const TSqlValue &v) const override;
    TSqlValue FromVariant(const Variant &v) const override;
    QString PlainText(const TSqlValue &v) const override;
    int64_t m_min, m_max;
};

class TSmallintField : public TIntegerField {
    QUIRAMOR_CLASS(TSmallintField, TIntegerField)
public:
    explicit TSmallintField(TComponent *AOwner = nullptr);
};

class TLargeintField : public TIntegerField {
    QUIRAMOR_CLASS(TLargeintField, TIntegerField)
public:
    explicit TLargeintField(TComponent *AOwner = nullptr);
protected:
    Variant ToVariant(const TSqlValue &v) const override;
};

class TFloatField : public TNumericField {
    QUIRAMOR_CLASS(TFloatField, TNumericField)
public:
    explicit TFloatField(TComponent *AOwner = nullptr);
    // Money: without DisplayFormat the text is the currency format.
    bool IsCurrency() const { return m_currency; }
    void SetCurrency(bool Value) { m_currency = Value; }
    int Precision() const { return m_precision; }
    void SetPrecision(int Value) { m_precision = Value; }
    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    int32_t AsInteger() const override;
    int64_t AsLargeInt() const override;
    double AsFloat() const override;
    Currency AsCurrency() const override;
protected:
    Variant ToVariant(const TSqlValue &v) const override;
    TSqlValue FromVariant(const Variant &v) const override;
    QString PlainText(const TSqlValue &v) const override;
private:
    bool m_currency = false;
    int m_precision = 15;
};

class TCurrencyField : public TFloatField {
    QUIRAMOR_CLASS(TCurrencyField, TFloatField)
public:
    explicit TCurrencyField(TComponent *AOwner = nullptr);
};

// Fixed-point numbers; the value is a currency (four decimals).
class TBCDField : public TFloatField {
    QUIRAMOR_CLASS(TBCDField, TFloatField)
public:
    explicit TBCDField(TComponent *AOwner = nullptr);
protected:
    Variant ToVariant(const TSqlValue &v) const override;
};

// Fixed-point numbers of any scale.
class TFMTBCDField : public TFloatField {
    QUIRAMOR_CLASS(TFMTBCDField, TFloatField)
public:
    explicit TFMTBCDField(TComponent *AOwner = nullptr);
};

class TBooleanField : public TField {
    QUIRAMOR_CLASS(TBooleanField, TField)
public:
    explicit TBooleanField(TComponent *AOwner = nullptr);
    // "TrueText;FalseText"; default "True;False".
    const QString &DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString &Value) { m_displayValues = Value; }
    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    bool AsBoolean() const override;
    int32_t AsInteger() const override;
protected:
    Variant ToVariant(const TSqlValue &v) const override;
    TSqlValue FromVariant(const Variant &v) const override;
    QString GetText(bool ForDisplay) const override;
private:
    QString m_displayValues = QStringLiteral("True;False");
};

// Dates and times are stored as ISO text ("yyyy-mm-dd", "hh:nn:ss",
// "yyyy-mm-dd hh:nn:ss").
class TDateTimeField : public TField {
    QUIRAMOR_CLASS(TDateTimeField, TField)
public:
    explicit TDateTimeField(TComponent *AOwner = nullptr);
    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime Value) override;
    double AsFloat() const override;
protected:
    Variant ToVariant(const TSqlValue &v) const override;
    TSqlValue FromVariant(const Variant &v) const override;
    QString GetText(bool ForDisplay) const override;
    virtual QString DefaultText(TDateTime v) const;
};

class TDateField : public TDateTimeField {
    QUIRAMOR_CLASS(TDateField, TDateTimeField)
public:
    explicit TDateField(TComponent *AOwner = nullptr);
protected:
    QString DefaultText(TDateTime v) const override;
};

class TTimeField : public TDateTimeField {
    QUIRAMOR_CLASS(TTimeField, TDateTimeField)
public:
    explicit TTimeField(TComponent *AOwner = nullptr);
protected:
    QString DefaultText(TDateTime v) const override;
};

class TSQLTimeStampField : public TDateTimeField {
    QUIRAMOR_CLASS(TSQLTimeStampField, TDateTimeField)
public:
    explicit TSQLTimeStampField(TComponent *AOwner = nullptr);
};

class TBlobField : public TField {
    QUIRAMOR_CLASS(TBlobField, TField)
public:
    explicit TBlobField(TComponent *AOwner = nullptr);
    // The data type the blob holds: ftBlob, ftMemo, ftGraphic, ftWideMemo.
    TFieldType BlobType() const { return DataType(); }
    bool IsBlob() const override { return true; }
    // The bytes; a memo's text is UTF-8, a wide memo's UTF-16.
    virtual QByteArray AsBytes() const;
    virtual void SetAsBytes(const QByteArray &Value);
    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    void SaveToStream(TStream *Stream) const;
    void LoadFromStream(TStream *Stream);
protected:
    Variant ToVariant(const TSqlValue &v) const override;
    TSqlValue FromVariant(const Variant &v) const override;
    QString GetText(bool ForDisplay) const override;
    virtual QString BlobTypeName() const { return QStringLiteral("Blob"); }
};

class TMemoField : public TBlobField {
    QUIRAMOR_CLASS(TMemoField, TBlobField)
public:
    explicit TMemoField(TComponent *AOwner = nullptr);
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray &Value) override;
    QString AsString() const override;
    void SetAsString(const QString &Value) override;
protected:
    Variant ToVariant(const TSqlValue &v) const override;
    TSqlValue FromVariant(const Variant &v) const override;
    QString BlobTypeName() const override { return QStringLiteral("Memo"); }
};

class TWideMemoField : public TMemoField {
    QUIRAMOR_CLASS(TWideMemoField, TMemoField)
public:
    explicit TWideMemoField(TComponent *AOwner = nullptr);
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray &Value) override;
protected:
    QString BlobTypeName() const override { return QStringLiteral("WideMemo"); }
};

class TGraphicField : public TBlobField {
    QUIRAMOR_CLASS(TGraphicField, TBlobField)
public:
    explicit TGraphicField(TComponent *AOwner = nullptr);
protected:
    QString BlobTypeName() const override { return QStringLiteral("Graphic"); }
};

// The field class the framework uses for a data type (TWideStringField for
// ftWideString, ...); TField's own class for types it has none for.
TClass DefaultFieldClass(TFieldType DataType);
// "Field '%s' not found" and the other field errors, with the component's
// name in front when it has one.
[[noreturn]] void DatabaseError(const QString &Message, const TComponent *Component = nullptr);
