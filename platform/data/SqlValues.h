#pragma once
// Conversions between stored values and variants, and the ISO text in
// which dates and times are stored.
#include "platform/core/Types.h"
#include "platform/data/SqlDriver.h"

class Variant;
class TField;

Variant SqlToVariant(const TSqlValue &v);
// Null and Empty give the stored null; dates become ISO date-time text.
TSqlValue VariantToSql(const Variant &v);
QString SqlToString(const TSqlValue &v);
qint64 SqlToInt64(const TSqlValue &v);
double SqlToDouble(const TSqlValue &v);
bool SqlToBool(const TSqlValue &v);
QByteArray SqlToBytes(const TSqlValue &v);
// ISO text or a day number; a text that is neither raises EConvertError
// naming the field.
TDateTime SqlToDateTime(const TSqlValue &v, const TField *Field);

// "yyyy-mm-dd", "hh:nn:ss[.zzz]" or both joined by a blank or "T".
bool TryParseIsoDateTime(const QString &s, TDateTime &Value);
// The ISO text of a value for a date (date only), time (time only) or any
// other field type (both).
QString IsoDateTimeText(TDateTime Value, TFieldType DataType);
