/*
 * Implements the field objects, which hold no value of their own and read and write the dataset's
 * current record through Data and SetData. Typed writes go SetAs… → SetValue → CheckWritable →
 * FromVariant of the subclass → SetData → the dataset's SetFieldData. Reads go Data → ToVariant,
 * or a subclass's own direct conversion. Property setters store only real changes and signal an
 * open dataset through PropertyChanged. DefaultFieldClass picks the class for a column type, and
 * DatabaseError raises the field errors.
 */
#include "platform/data/Fields.h"
#include "platform/core/DateUtils.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSet.h"
#include "platform/core/MaskUtils.h"
#include "platform/data/SqlValues.h"
#include <QRegularExpression>
#include <cmath>

QUIRAMOR_IMPLEMENT_CLASS(TField)
QUIRAMOR_IMPLEMENT_CLASS(TStringField)
QUIRAMOR_IMPLEMENT_CLASS(TWideStringField)
QUIRAMOR_IMPLEMENT_CLASS(TNumericField)
QUIRAMOR_IMPLEMENT_CLASS(TIntegerField)
QUIRAMOR_IMPLEMENT_CLASS(TSmallintField)
QUIRAMOR_IMPLEMENT_CLASS(TLargeintField)
QUIRAMOR_IMPLEMENT_CLASS(TFloatField)
QUIRAMOR_IMPLEMENT_CLASS(TCurrencyField)
QUIRAMOR_IMPLEMENT_CLASS(TBCDField)
QUIRAMOR_IMPLEMENT_CLASS(TFMTBCDField)
QUIRAMOR_IMPLEMENT_CLASS(TBooleanField)
QUIRAMOR_IMPLEMENT_CLASS(TDateTimeField)
QUIRAMOR_IMPLEMENT_CLASS(TDateField)
QUIRAMOR_IMPLEMENT_CLASS(TTimeField)
QUIRAMOR_IMPLEMENT_CLASS(TSQLTimeStampField)
QUIRAMOR_IMPLEMENT_CLASS(TBlobField)
QUIRAMOR_IMPLEMENT_CLASS(TMemoField)
QUIRAMOR_IMPLEMENT_CLASS(TWideMemoField)
QUIRAMOR_IMPLEMENT_CLASS(TGraphicField)

void DatabaseError(const QString &Message, const TComponent *Component)
{
    // The name goes in front only when it is non-empty; a component named "Qty" turns the message
    // into "Qty: message".
    if (Component && !Component->Name().isEmpty())
        throw EDatabaseError(Component->Name() + QStringLiteral(": ") + Message);
    throw EDatabaseError(Message);
}

TClass DefaultFieldClass(TFieldType DataType)
{
    // Several types share one class; for example, ftWord and ftAutoInc both get TIntegerField. Any
    // type not listed falls back to plain TField.
    switch (DataType) {
    case ftString: case ftFixedChar: return TStringField::StaticClass();
    case ftWideString: case ftFixedWideChar: return TWideStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: case ftWord: case ftAutoInc: return TIntegerField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftFMTBcd: return TFMTBCDField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftTimeStamp: return TSQLTimeStampField::StaticClass();
    case ftBlob: case ftBytes: case ftVarBytes: case ftTypedBinary: return TBlobField::StaticClass();
    case ftMemo: case ftFmtMemo: return TMemoField::StaticClass();
    case ftWideMemo: return TWideMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    default: return TField::StaticClass();
    }
}

// ---------------------------------------------------------------- TField

TField::TField(TComponent *AOwner) : TComponent(AOwner) {}

TField::~TField()
{
    // Removes the field from its dataset's list so that list no longer refers to a destroyed
    // field.
    if (m_dataSet)
        m_dataSet->RemoveField(this);
}

// m_dataSet is not assigned here. The change is left to the dataset's RemoveField and AddField,
// and TDataSet is a friend of TField.
void TField::SetDataSet(TDataSet *Value)
{
    if (Value == m_dataSet)
        return;
    // Refused if either the old or the new dataset is open. The error names the new dataset when
    // one is given, else the old one.
    if ((m_dataSet && m_dataSet->Active()) || (Value && Value->Active()))
        DatabaseError(QStringLiteral("Não é possível fazer esta operação com o conjunto de dados aberto"), Value ? Value : m_dataSet);
    if (m_dataSet)
        m_dataSet->RemoveField(this);
    if (Value)
        Value->AddField(this);
}

// The old registration is dropped before the new one is made. Registering on Value lets
// Notification clear the pointer when Value is removed.
void TField::SetLookupDataSet(TDataSet *Value)
{
    if (m_lookupDataSet)
        RemoveFreeNotification(m_lookupDataSet);
    m_lookupDataSet = Value;
    if (Value)
        FreeNotification(Value);
}

void TField::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_lookupDataSet)
        m_lookupDataSet = nullptr;
}

// Does nothing without a dataset or while it is closed. Label, width and visibility changes send
// deLayoutChange; mask and format changes send deDataSetChange.
void TField::PropertyChanged(bool LayoutAffected)
{
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange);
}

void TField::SetDisplayLabel(const QString &Value)
{
    // The equality test keeps an unchanged value from sending an event.
    if (Value == m_displayLabel)
        return;
    m_displayLabel = Value;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(int Value)
{
    if (Value == m_displayWidth)
        return;
    m_displayWidth = Value;
    PropertyChanged(true);
}

void TField::SetVisible(bool Value)
{
    if (Value == m_visible)
        return;
    m_visible = Value;
    PropertyChanged(true);
}

void TField::SetEditMask(const QString &Value)
{
    if (Value == m_editMask)
        return;
    m_editMask = Value;
    PropertyChanged(false);
}

void TField::SetDisplayFormat(const QString &Value)
{
    if (Value == m_displayFormat)
        return;
    m_displayFormat = Value;
    PropertyChanged(false);
}

void TField::SetEditFormat(const QString &Value)
{
    if (Value == m_editFormat)
        return;
    m_editFormat = Value;
    PropertyChanged(false);
}

// A linear search of the dataset's list; -1 when there is no dataset or the field is not in it.
int TField::Index() const
{
    if (!m_dataSet)
        return -1;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i)
        if (m_dataSet->Fields(i) == this)
            return i;
    return -1;
}

// The default of -1 means "derive from the type". A string field of size 30 gets 30, one of size 0
// gets 20, and an integer gets 11.
int TField::DisplayWidth() const
{
    if (m_displayWidth >= 0)
        return m_displayWidth;
    switch (m_dataType) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: return m_size > 0 ? m_size : 20;
    case ftSmallint: return 6;
    case ftInteger: case ftWord: case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: case ftTimeStamp: return 18;
    default: return 10;
    }
}

TSqlValue TField::Data() const
{
    // Without a dataset the result is TSqlValue(), which this code uses as Null.
    return m_dataSet ? m_dataSet->FieldData(this) : TSqlValue();
}

void TField::SetData(TSqlValue Value)
{
    // Writing without a dataset raises, while reading without one only yields Null.
    if (!m_dataSet)
        DatabaseError(QStringLiteral("O campo '") + DisplayName() + QStringLiteral("' não tem conjunto de dados"), this);
    m_dataSet->SetFieldData(this, std::move(Value));
}

bool TField::IsNull() const { return m_dataSet ? m_dataSet->FieldIsNull(this) : true; }
// Null stays Variant::Null. Otherwise the subclass's ToVariant picks the kind of variant.
Variant TField::Value() const
{
    const TSqlValue d = Data();
    return SqlIsNull(d) ? Variant::Null() : ToVariant(d);
}
Variant TField::AsVariant() const { return Value(); }

void TField::CheckWritable() const
{
    // Lookup fields and read-only fields are refused; calculated fields are not checked here.
    if (m_readOnly || m_fieldKind == fkLookup)
        DatabaseError(QStringLiteral("O campo '") + DisplayName() + QStringLiteral("' não pode ser alterado"));
}

void TField::SetValue(const Variant &Value)
{
    // The check runs before the conversion, so a read-only field reports that it cannot be changed
    // rather than a conversion error.
    CheckWritable();
    SetData(FromVariantOrNull(Value));
}

TSqlValue TField::FromVariantOrNull(const Variant &v) const
{
    // Null and Empty variants store Null directly, so no FromVariant override ever sees them.
    return v.IsNull() || v.IsEmpty() ? TSqlValue() : FromVariant(v);
}

void TField::Clear() { SetValue(Variant::Null()); }

void TField::AccessError(const char *TypeName) const
{
    DatabaseError(QStringLiteral("Não é possível acessar o campo '") + DisplayName() + QStringLiteral("' como tipo ") + QString::fromLatin1(TypeName));
}

Variant TField::ToVariant(const TSqlValue &v) const { return SqlToVariant(v); }
TSqlValue TField::FromVariant(const Variant &v) const { return VariantToSql(v); }

// The base readers return an empty string, 0, 0.0 or false for Null instead of raising. An empty
// string written through SetAsString stores Null.
QString TField::AsString() const { return IsNull() ? QString() : VarToStr(Value()); }
void TField::SetAsString(const QString &Value) { SetValue(Value.isEmpty() ? Variant::Null() : Variant(Value)); }
int32_t TField::AsInteger() const { return IsNull() ? 0 : Value().ToInt32(); }
void TField::SetAsInteger(int32_t Value) { SetValue(Variant(Value)); }
int64_t TField::AsLargeInt() const { return IsNull() ? 0 : Value().ToInt64(); }
void TField::SetAsLargeInt(int64_t Value) { SetValue(Variant(Value)); }
double TField::AsFloat() const { return IsNull() ? 0.0 : Value().ToDouble(); }
void TField::SetAsFloat(double Value) { SetValue(Variant(Value)); }
// Goes through AsFloat, so a subclass's AsFloat decides the currency value too.
Currency TField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
void TField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }
TDateTime TField::AsDateTime() const { return IsNull() ? 0.0 : Value().ToDateTime(); }
void TField::SetAsDateTime(TDateTime Value) { SetValue(Variant::FromDate(Value)); }
bool TField::AsBoolean() const { return IsNull() ? false : Value().ToBool(); }
void TField::SetAsBoolean(bool Value) { SetValue(Variant(Value)); }
// The base text ignores ForDisplay; display and edit text are the same.
QString TField::GetText(bool) const { return AsString(); }

// ---------------------------------------------------------------- strings

TStringField::TStringField(TComponent *AOwner) : TField(AOwner)
{
    SetDataType(ftString);
    // A new string field starts at size 20, which DisplayWidth then reports as its width.
    SetSize(20);
}

TWideStringField::TWideStringField(TComponent *AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

// Reads the raw stored value, bypassing Value and ToVariant.
QString TStringField::AsString() const { return SqlToString(Data()); }
// Skips SetValue and FromVariant but still checks that the field is writable.
void TStringField::SetAsString(const QString &Value)
{
    CheckWritable();
    SetData(Value.isEmpty() ? TSqlValue() : TSqlValue(Value));
}
// Null gives 0; any other text is handed to the string parsers.
int32_t TStringField::AsInteger() const { return IsNull() ? 0 : StrToInt(AsString()); }
int64_t TStringField::AsLargeInt() const { return IsNull() ? 0 : StrToInt64(AsString()); }
double TStringField::AsFloat() const { return IsNull() ? 0.0 : StrToFloat(AsString()); }
TDateTime TStringField::AsDateTime() const { return IsNull() ? 0.0 : StrToDateTime(AsString()); }
bool TStringField::AsBoolean() const
{
    // Only the first letter decides, after trimming and upper-casing. " sim" becomes "SIM" and
    // gives true; any other first letter, or no text at all, gives false.
    const QString s = AsString().trimmed().toUpper();
    return s.startsWith(QLatin1Char('T')) || s.startsWith(QLatin1Char('Y')) || s.startsWith(QLatin1Char('S'));
}
Variant TStringField::ToVariant(const TSqlValue &v) const { return Variant(SqlToString(v)); }
TSqlValue TStringField::FromVariant(const Variant &v) const
{
    const QString s = VarToStr(v);
    return s.isEmpty() ? TSqlValue() : TSqlValue(s);
}
QString TStringField::GetText(bool ForDisplay) const
{
    const QString s = AsString();
    // The mask applies only to display text of a non-null value; editors get the unmasked string.
    if (ForDisplay && !EditMask().isEmpty() && !IsNull())
        return FormatMaskText(EditMask(), s);
    return s;
}

// ---------------------------------------------------------------- numbers

TNumericField::TNumericField(TComponent *AOwner) : TField(AOwner) {}

QString TNumericField::GetText(bool ForDisplay) const
{
    if (IsNull())
        return QString();
    // DisplayFormat serves grids and EditFormat serves editors. With no format the subclass's
    // PlainText is used; otherwise the value is formatted as a double, integers included.
    const QString &fmt = ForDisplay ? DisplayFormat() : EditFormat();
    if (fmt.isEmpty())
        return PlainText(Data());
    return FormatFloat(fmt, AsFloat());
}

// The range starts as the full 32-bit range; subclasses narrow or widen it, and FromVariant checks
// writes against it.
TIntegerField::TIntegerField(TComponent *AOwner)
    : TNumericField(AOwner), m_min(INT32_MIN), m_max(INT32_MAX)
{
    SetDataType(ftInteger);
}

TSmallintField::TSmallintField(TComponent *AOwner) : TIntegerField(AOwner)
{
    SetDataType(ftSmallint);
    // A smallint field accepts −32768 to 32767.
    m_min = INT16_MIN;
    m_max = INT16_MAX;
}

TLargeintField::TLargeintField(TComponent *AOwner) : TIntegerField(AOwner)
{
    SetDataType(ftLargeint);
    // The 64-bit limits make the range check in FromVariant unable to fail for this class.
    m_min = INT64_MIN;
    m_max = INT64_MAX;
}

namespace {
// Builds, for example, "40000 não é um valor válido para o campo 'Qtd'. Os valores permitidos vão
// de -32768 a 32767".
QString RangeMessage(const QString &Field, const QString &Shown, int64_t Min, int64_t Max)
{
    return Shown + QStringLiteral(" não é um valor válido para o campo '") + Field
           + QStringLiteral("'. Os valores permitidos vão de ") + IntToStr(Min) + QStringLiteral(" a ") + IntToStr(Max);
}
} // namespace

QString TIntegerField::AsString() const { return IsNull() ? QString() : IntToStr(AsLargeInt()); }
void TIntegerField::SetAsString(const QString &Value)
{
    // A blank text clears the field instead of trying to parse it.
    if (Value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    // A whole number with more digits than 64 bits hold is out of the
    // field's range, not "no number": the message says which values fit.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    int64_t n = 0;
    // Only digit-only text that still fails to parse is reported as out of range. Other unparsable
    // text falls through to StrToInt64.
    if (!TryStrToInt64(Value, n) && wholeNumber.match(Value).hasMatch())
        throw ERangeError(RangeMessage(DisplayName(), Value.trimmed(), m_min, m_max));
    // A value that fits in 64 bits is checked against the field's own range in FromVariant via
    // SetValue. For a smallint field, "40000" parses here and is then refused there.
    SetAsLargeInt(StrToInt64(Value));
}
int64_t TIntegerField::AsLargeInt() const { return SqlToInt64(Data()); }
int32_t TIntegerField::AsInteger() const
{
    const int64_t v = AsLargeInt();
    // The stored value may exceed 32 bits. A largeint holding 3000000000 raises here rather than
    // wrapping.
    if (v < INT32_MIN || v > INT32_MAX)
        throw ERangeError(OutOfRangeText());
    return int32_t(v);
}
double TIntegerField::AsFloat() const { return double(AsLargeInt()); }
bool TIntegerField::AsBoolean() const { return AsLargeInt() != 0; }
QString TIntegerField::PlainText(const TSqlValue &v) const { return IntToStr(SqlToInt64(v)); }
// Gives the narrowest kind: 5 becomes a 32-bit variant and 3000000000 a 64-bit one. TLargeintField
// overrides this to always give 64 bits.
Variant TIntegerField::ToVariant(const TSqlValue &v) const
{
    const int64_t n = SqlToInt64(v);
    if (n >= INT32_MIN && n <= INT32_MAX)
        return Variant(int32_t(n));
    return Variant(n);
}
Variant TLargeintField::ToVariant(const TSqlValue &v) const { return Variant(SqlToInt64(v)); }

TSqlValue TIntegerField::FromVariant(const Variant &v) const
{
    // Strings are parsed as 64-bit integers; other kinds are converted with ToInt64.
    const int64_t n = v.IsString() ? StrToInt64(v.RawString()) : v.ToInt64();
    if (n < m_min || n > m_max)
        throw ERangeError(RangeMessage(DisplayName(), IntToStr(n), m_min, m_max));
    // Every integer width is stored as a 64-bit value.
    return qint64(n);
}

TFloatField::TFloatField(TComponent *AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }
TCurrencyField::TCurrencyField(TComponent *AOwner) : TFloatField(AOwner)
{
    SetDataType(ftCurrency);
    // With the currency flag set, PlainText uses the currency format when there is no
    // DisplayFormat.
    SetCurrency(true);
}
TBCDField::TBCDField(TComponent *AOwner) : TFloatField(AOwner)
{
    SetDataType(ftBCD);
    SetSize(4);
}
TFMTBCDField::TFMTBCDField(TComponent *AOwner) : TFloatField(AOwner)
{
    SetDataType(ftFMTBcd);
    SetSize(8);
}

double TFloatField::AsFloat() const { return SqlToDouble(Data()); }
Currency TFloatField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
// Null gives 0; any other value is rounded, not truncated.
int32_t TFloatField::AsInteger() const { return IsNull() ? 0 : int32_t(Round(AsFloat())); }
int64_t TFloatField::AsLargeInt() const { return IsNull() ? 0 : Round(AsFloat()); }
QString TFloatField::AsString() const { return IsNull() ? QString() : FloatToStr(AsFloat()); }
void TFloatField::SetAsString(const QString &Value)
{
    // A blank text clears the field. Other text is parsed here and then passes through FromVariant
    // as a double.
    if (Value.trimmed().isEmpty())
        Clear();
    else
        SetAsFloat(StrToFloat(Value));
}
Variant TFloatField::ToVariant(const TSqlValue &v) const { return Variant(SqlToDouble(v)); }
// BCD values are presented as Currency, converted from the stored double.
Variant TBCDField::ToVariant(const TSqlValue &v) const { return Variant(Currency::FromDouble(SqlToDouble(v))); }
TSqlValue TFloatField::FromVariant(const Variant &v) const
{
    const double d = v.IsString() ? StrToFloat(v.RawString()) : v.ToDouble();
    // NaN and infinities are refused before anything is stored.
    if (!std::isfinite(d))
        throw EDatabaseError(QStringLiteral("Valor inválido para o campo '") + DisplayName() + QStringLiteral("'"));
    return d;
}
QString TFloatField::PlainText(const TSqlValue &v) const
{
    // Called for display and edit alike: money shows in the currency
    // format, everything else in the general format.
    const double d = SqlToDouble(v);
    // The decimals come from FormatSettings().CurrencyDecimals, and m_precision (15 by default)
    // bounds the significant digits.
    if (m_currency)
        return FloatToStrF(d, TFloatFormat::ffCurrency, m_precision, FormatSettings().CurrencyDecimals);
    return FloatToStrF(d, TFloatFormat::ffGeneral, m_precision, 0);
}

// ---------------------------------------------------------------- Boolean

TBooleanField::TBooleanField(TComponent *AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

bool TBooleanField::AsBoolean() const { return IsNull() ? false : SqlToBool(Data()); }
int32_t TBooleanField::AsInteger() const { return AsBoolean() ? 1 : 0; }
QString TBooleanField::AsString() const { return GetText(false); }
QString TBooleanField::GetText(bool) const
{
    if (IsNull())
        return QString();
    // DisplayValues is split at ';': part 0 is the true text and part 1 the false text. A missing
    // part gives empty text, because value() returns an empty string out of range.
    const QStringList parts = m_displayValues.split(QLatin1Char(';'));
    // Display and edit text are the same, so AsString and Text round-trip through SetAsString.
    return AsBoolean() ? parts.value(0) : parts.value(1);
}
void TBooleanField::SetAsString(const QString &Value)
{
    const QStringList parts = m_displayValues.split(QLatin1Char(';'));
    const QString v = Value.trimmed();
    if (v.isEmpty()) {
        Clear();
    } else if (!parts.value(0).isEmpty() && parts.value(0).startsWith(v, Qt::CaseInsensitive)) {
        SetAsBoolean(true);
    } else if (!parts.value(1).isEmpty() && parts.value(1).startsWith(v, Qt::CaseInsensitive)) {
        SetAsBoolean(false);
    } else {
        // Text that matches neither part raises instead of storing anything.
        DatabaseError(QStringLiteral("'") + Value + QStringLiteral("' não é um valor lógico válido para o campo '") + DisplayName() + QStringLiteral("'"));
    }
}
Variant TBooleanField::ToVariant(const TSqlValue &v) const { return Variant(SqlToBool(v)); }
// Booleans are stored as the integers 1 and 0.
TSqlValue TBooleanField::FromVariant(const Variant &v) const { return qint64(v.ToBool() ? 1 : 0); }

// ---------------------------------------------------------------- dates

TDateTimeField::TDateTimeField(TComponent *AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent *AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent *AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }
TSQLTimeStampField::TSQLTimeStampField(TComponent *AOwner) : TDateTimeField(AOwner) { SetDataType(ftTimeStamp); }

TDateTime TDateTimeField::AsDateTime() const { return IsNull() ? 0.0 : SqlToDateTime(Data(), this); }
double TDateTimeField::AsFloat() const { return AsDateTime(); }
void TDateTimeField::SetAsDateTime(TDateTime Value) { SetValue(Variant::FromDate(Value)); }
QString TDateTimeField::AsString() const { return GetText(false); }
void TDateTimeField::SetAsString(const QString &Value)
{
    const QString v = Value.trimmed();
    if (v.isEmpty()) {
        Clear();
        return;
    }
    TDateTime dt = 0;
    // Each type uses its own locale parser. TSQLTimeStampField, like TDateTimeField, takes the
    // date-and-time branch.
    const bool ok = DataType() == ftDate ? TryStrToDate(v, dt)
                  : DataType() == ftTime ? TryStrToTime(v, dt)
                                         : TryStrToDateTime(v, dt);
    // ISO text is the fallback, tried only after the locale parse fails. The error message names a
    // date, a time or a date and time according to the type.
    if (!ok && !TryParseIsoDateTime(v, dt))
        throw EConvertError(QStringLiteral("'") + Value + QStringLiteral("' não é uma ")
                            + (DataType() == ftDate ? QStringLiteral("data válida") : DataType() == ftTime ? QStringLiteral("hora válida") : QStringLiteral("data e hora válida")));
    SetAsDateTime(dt);
}
QString TDateTimeField::DefaultText(TDateTime v) const { return DateTimeToStr(v); }
QString TDateField::DefaultText(TDateTime v) const { return DateToStr(v); }
QString TTimeField::DefaultText(TDateTime v) const { return FormatDateTime(FormatSettings().LongTimeFormat, v); }
QString TDateTimeField::GetText(bool ForDisplay) const
{
    if (IsNull())
        return QString();
    const TDateTime v = AsDateTime();
    // DisplayFormat applies only to display text. Editors and AsString get DefaultText: the date
    // only, the long time format, or date and time, depending on the subclass.
    if (ForDisplay && !DisplayFormat().isEmpty())
        return FormatDateTime(DisplayFormat(), v);
    return DefaultText(v);
}
Variant TDateTimeField::ToVariant(const TSqlValue &v) const { return Variant::FromDate(SqlToDateTime(v, this)); }
TSqlValue TDateTimeField::FromVariant(const Variant &v) const
{
    TDateTime dt = 0;
    // For strings, ISO is tried first and then the locale format; non-string variants convert
    // directly.
    if (v.IsString()) {
        if (!TryParseIsoDateTime(v.RawString(), dt))
            dt = StrToDateTime(v.RawString());
    } else {
        dt = v.ToDateTime();
    }
    // The stored form is ISO text shaped by DataType, so the same instant is stored differently
    // for date, time and timestamp fields.
    return IsoDateTimeText(dt, DataType());
}

// ---------------------------------------------------------------- blobs

TBlobField::TBlobField(TComponent *AOwner) : TField(AOwner)
{
    SetDataType(ftBlob);
    // Blobs have no fixed size, so 0 is set.
    SetSize(0);
}
TMemoField::TMemoField(TComponent *AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }
TWideMemoField::TWideMemoField(TComponent *AOwner) : TMemoField(AOwner) { SetDataType(ftWideMemo); }
TGraphicField::TGraphicField(TComponent *AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

QByteArray TBlobField::AsBytes() const { return SqlToBytes(Data()); }
void TBlobField::SetAsBytes(const QByteArray &Value)
{
    CheckWritable();
    // Zero bytes are stored as Null, just as empty text is for strings.
    SetData(Value.isEmpty() ? TSqlValue() : TSqlValue(Value));
}
// A blob's text is its bytes one to one, as the framework's 8-bit strings.
QString TBlobField::AsString() const { return QString::fromLatin1(AsBytes()); }
void TBlobField::SetAsString(const QString &Value) { SetAsBytes(Value.toLatin1()); }
// The variant is an 8-bit string, one character per byte.
Variant TBlobField::ToVariant(const TSqlValue &v) const { return Variant::FromString(QString::fromLatin1(SqlToBytes(v)), varString); }
TSqlValue TBlobField::FromVariant(const Variant &v) const
{
    const QByteArray b = VarToStr(v).toLatin1();
    return b.isEmpty() ? TSqlValue() : TSqlValue(b);
}
QString TBlobField::GetText(bool) const
{
    // Shows "(Blob)" when Null and "(BLOB)" when it holds data ("(Memo)"/"(MEMO)" for memos), for
    // display and editing alike.
    const QString name = QLatin1Char('(') + BlobTypeName() + QLatin1Char(')');
    return IsNull() ? name : name.toUpper();
}
void TBlobField::SaveToStream(TStream *Stream) const
{
    const QByteArray bytes = AsBytes();
    // Null or empty content writes nothing. The bytes go at the stream's current position.
    if (!bytes.isEmpty())
        Stream->WriteBuffer(bytes);
}
void TBlobField::LoadFromStream(TStream *Stream)
{
    // Rewinds first, so the whole stream is loaded whatever its position; an empty stream stores
    // Null.
    Stream->SetPosition(0);
    SetAsBytes(Stream->ReadRest());
}

// A memo reads its text directly rather than through Latin-1 bytes as a blob does.
QString TMemoField::AsString() const { return SqlToString(Data()); }
void TMemoField::SetAsString(const QString &Value)
{
    CheckWritable();
    SetData(Value.isEmpty() ? TSqlValue() : TSqlValue(Value));
}
// Bytes are the text's UTF-8 encoding and go back through SetAsString, so empty bytes store Null.
QByteArray TMemoField::AsBytes() const { return AsString().toUtf8(); }
void TMemoField::SetAsBytes(const QByteArray &Value) { SetAsString(QString::fromUtf8(Value)); }
Variant TMemoField::ToVariant(const TSqlValue &v) const { return Variant(SqlToString(v)); }
TSqlValue TMemoField::FromVariant(const Variant &v) const
{
    const QString s = VarToStr(v);
    return s.isEmpty() ? TSqlValue() : TSqlValue(s);
}
QByteArray TWideMemoField::AsBytes() const
{
    const QString s = AsString();
    // Two bytes per UTF-16 code unit, in host byte order; "AB" gives 4 bytes.
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
}
void TWideMemoField::SetAsBytes(const QByteArray &Value)
{
    // Integer division drops an odd trailing byte, so 5 bytes give 2 characters.
    SetAsString(QString(reinterpret_cast<const QChar *>(Value.constData()), Value.size() / qsizetype(sizeof(QChar))));
}
