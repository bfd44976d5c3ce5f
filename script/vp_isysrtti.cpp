/*
 * Builds the system library of the script: the constructor of TvpSysFunctions registers base type
 * names, constants, helper objects, the two exception variables, then every function table, then
 * the variant kind constants. Each table row pairs a declaration text with a handler that reads
 * its arguments by position through the caller and answers a Variant. Parameters declared var are
 * written back with SetVParam, and procedures answer integer 0. Results that would not fit an
 * Integer raise ERangeError instead of wrapping.
 */
#include "script/vp_isysrtti.h"
#include "platform/core/DateUtils.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/MaskUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/os/AutomationRegistry.h"
#include "script/vp_ibind.h"
#include <QDateTime>
#include <cmath>
#include <limits>
#include <random>

// The constructor does all registration against AScript; this only creates the module.
TvpRTTIModule *vpCreateSysFunctions(TvpScript *AScript)
{
    return new TvpSysFunctions(AScript);
}

namespace {
using Caller = TvpMethodHelper;

// The argument readers take the i-th argument of the current call, counted from 0 in declaration
// order, and convert it with the variant's own conversion.
QString ArgText(Caller *c, int i)
{
    return c->GetVParam(i).ToString();
}
int32_t ArgInt(Caller *c, int i)
{
    return c->GetVParam(i).ToInt32();
}
double ArgFloat(Caller *c, int i)
{
    return c->GetVParam(i).ToDouble();
}

Variant Int32Result(double v)
{
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        throw ERangeError(OutOfRangeText());
    return Variant(int32_t(v));
}

// There is a single generator for the process. Until Randomize seeds it, it starts from the fixed
// default seed of std::mt19937_64, so Random gives the same sequence in every run.
std::mt19937_64 &Generator()
{
    static std::mt19937_64 g;
    return g;
}

// Procedures answer 0, as every host procedure does.
Variant None()
{
    return Variant(int32_t(0));
}

// One global function: its declaration and its handler.
struct TFunctionRow {
    const char *Decl;
    Variant (*Call)(Caller *);
};

// The StrTo... date rows wrap their result with Variant::FromDate, so the script gets a date-kind
// variant although the declaration says Extended.
const TFunctionRow kConv[] = {
    {"function IntToStr(i: Integer): String", [](Caller *c) { return Variant(IntToStr(c->GetVParam(0).ToInt64())); }},
    {"function FloatToStr(e: Extended): String", [](Caller *c) { return Variant(FloatToStr(ArgFloat(c, 0))); }},
    {"function DateToStr(e: Extended): String", [](Caller *c) { return Variant(DateToStr(ArgFloat(c, 0))); }},
    {"function TimeToStr(e: Extended): String", [](Caller *c) { return Variant(TimeToStr(ArgFloat(c, 0))); }},
    {"function DateTimeToStr(e: Extended): String", [](Caller *c) { return Variant(DateTimeToStr(ArgFloat(c, 0))); }},
    {"function BoolToStr(B: Boolean): string;", [](Caller *c) { return Variant(BoolToStr(c->GetVParam(0).ToBool())); }},
    {"function VarToStr(v: Variant): String", [](Caller *c) { return Variant(VarToStr(c->GetVParam(0))); }},
    {"function StrToInt(s: String): Integer", [](Caller *c) { return Variant(StrToInt(ArgText(c, 0))); }},
    {"function StrToFloat(s: String): Extended", [](Caller *c) { return Variant(StrToFloat(ArgText(c, 0))); }},
    {"function StrToDate(s: String): Extended", [](Caller *c) { return Variant::FromDate(StrToDate(ArgText(c, 0))); }},
    {"function StrToTime(s: String): Extended", [](Caller *c) { return Variant::FromDate(StrToTime(ArgText(c, 0))); }},
    {"function StrToDateTime(s: String): Extended",
     [](Caller *c) { return Variant::FromDate(StrToDateTime(ArgText(c, 0))); }},
    {"function StrToBool(const S: string): Boolean;", [](Caller *c) { return Variant(c->GetVParam(0).ToBool()); }},
};

const TFunctionRow kFormat[] = {
    {"function Format(Fmt: String; Args: array): String",
     [](Caller *c) {
         // Args must be a script array, and each element becomes one format argument in order.
         // Anything that is not an array gives an empty list, so Format runs with no arguments at
         // all.
         const Variant args = c->GetVParam(1);
         std::vector<TFormatArg> list;
         if (const VarArrayData *d = args.ArrayData())
             for (const Variant &e : d->Elements)
                 list.push_back(TFormatArg::FromVariant(e));
         return Variant(Format(ArgText(c, 0), list.data(), int(list.size())));
     }},
    {"function FormatFloat(Fmt: String; Value: Extended): String",
     [](Caller *c) { return Variant(FormatFloat(ArgText(c, 0), VarMul(c->GetVParam(1), Variant(1.0)).ToDouble())); }},
    {"function FormatDateTime(Fmt: String; DateTime: TDateTime): String",
     [](Caller *c) { return Variant(FormatDateTime(ArgText(c, 0), ArgFloat(c, 1))); }},
    {"function FormatMaskText(EditMask: string; Value: string): string",
     [](Caller *c) { return Variant(FormatMaskText(ArgText(c, 0), ArgText(c, 1))); }},
};

// Parameter 0 of the Decode procedures is the date or time. The parts go back into the var
// parameters from position 1 on, in the declared order.
const TFunctionRow kDate[] = {
    {"function EncodeDate(Year, Month, Day: Word): TDateTime",
     [](Caller *c) { return Variant::FromDate(EncodeDate(ArgInt(c, 0), ArgInt(c, 1), ArgInt(c, 2))); }},
    {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)",
     [](Caller *c) {
         // Each part is stored as a Word-sized variant in its var parameter.
         uint16_t y, m, d;
         DecodeDate(ArgFloat(c, 0), y, m, d);
         c->SetVParam(1, Variant(y));
         c->SetVParam(2, Variant(m));
         c->SetVParam(3, Variant(d));
         return None();
     }},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
     [](Caller *c) { return Variant::FromDate(EncodeTime(ArgInt(c, 0), ArgInt(c, 1), ArgInt(c, 2), ArgInt(c, 3))); }},
    {"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)",
     [](Caller *c) {
         uint16_t h, m, s, ms;
         DecodeTime(ArgFloat(c, 0), h, m, s, ms);
         c->SetVParam(1, Variant(h));
         c->SetVParam(2, Variant(m));
         c->SetVParam(3, Variant(s));
         c->SetVParam(4, Variant(ms));
         return None();
     }},
    {"function Date: TDateTime", [](Caller *) { return Variant::FromDate(Date()); }},
    {"function Time: TDateTime", [](Caller *) { return Variant::FromDate(Time()); }},
    {"function Now: TDateTime", [](Caller *) { return Variant::FromDate(Now()); }},
    {"function DayOfWeek(aDate: TDateTime): Integer",
     [](Caller *c) { return Variant(int32_t(DayOfWeek(ArgFloat(c, 0)))); }},
    {"function IsLeapYear(Year: Word): Boolean", [](Caller *c) { return Variant(IsLeapYear(ArgInt(c, 0))); }},
    {"function DaysInMonth(nYear, nMonth: Integer): Integer",
     [](Caller *c) { return Variant(int32_t(DaysInMonth(ArgInt(c, 0), ArgInt(c, 1)))); }},
};

// This handler serves both Delete and DeleteStr. It reads the var string, deletes in place and
// writes the result back to parameter 0.
Variant DeleteChars(Caller *c)
{
    QString s = ArgText(c, 0);
    Delete(s, ArgInt(c, 1), ArgInt(c, 2));
    c->SetVParam(0, Variant(s));
    return None();
}

// Chr keeps only the low 16 bits of its argument. For example, Chr(65601) gives the same character
// as Chr(65), since 65601 - 65536 = 65.
const TFunctionRow kString[] = {
    {"function Length(s: Variant): Integer",
     [](Caller *c) {
         const Variant v = c->GetVParam(0);
         // An array is counted on its first dimension, so bounds 1..3 give 3. Any other value is
         // turned into text, and its length is counted in UTF-16 units.
         if (v.IsArray())
             return Variant(int32_t(VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) + 1));
         return Variant(int32_t(v.ToString().size()));
     }},
    {"function Copy(s: String; from, count: Integer): String",
     [](Caller *c) { return Variant(Copy(ArgText(c, 0), ArgInt(c, 1), ArgInt(c, 2))); }},
    {"function Pos(substr, s: String): Integer", [](Caller *c) { return Variant(int32_t(Pos(ArgText(c, 0), ArgText(c, 1)))); }},
    {"procedure Delete(var s: String; from, count: Integer)", DeleteChars},
    {"procedure DeleteStr(var s: String; from, count: Integer)", DeleteChars},
    {"procedure Insert(s: String; var s2: String; pos: Integer)",
     [](Caller *c) {
         QString s2 = ArgText(c, 1);
         Insert(ArgText(c, 0), s2, ArgInt(c, 2));
         c->SetVParam(1, Variant(s2));
         return None();
     }},
    {"function Uppercase(s: String): String", [](Caller *c) { return Variant(AnsiUpperCase(ArgText(c, 0))); }},
    {"function Lowercase(s: String): String", [](Caller *c) { return Variant(AnsiLowerCase(ArgText(c, 0))); }},
    {"function Trim(s: String): String", [](Caller *c) { return Variant(Trim(ArgText(c, 0))); }},
    {"function NameCase(s: String): String", [](Caller *c) { return Variant(NameCase(ArgText(c, 0))); }},
    {"function CompareText(s, s1: String): Integer",
     [](Caller *c) { return Variant(int32_t(AnsiCompareText(ArgText(c, 0), ArgText(c, 1)))); }},
    {"function Chr(i: Integer): Char", [](Caller *c) { return Variant(QString(QChar(char16_t(ArgInt(c, 0))))); }},
    {"function Ord(ch: Char): Integer",
     [](Caller *c) {
         // Only the first UTF-16 unit is answered. An empty text has none, so it raises
         // EConvertError.
         const QString s = ArgText(c, 0);
         if (s.isEmpty())
             throw EConvertError(QStringLiteral("Ord de um texto vazio"));
         return Variant(uint16_t(s.at(0).unicode()));
     }},
    {"procedure SetLength(var S: Variant; L: Integer)",
     [](Caller *c) {
         Variant v = c->GetVParam(0);
         const int len = ArgInt(c, 1);
         // A string is cut or padded with blanks. For example, "abc" with 5 gives "abc  ", with 1
         // gives "a", and with any negative length gives "".
         if (v.IsString()) {
             // As for arrays: a length computed from anything must not
             // ask for gigabytes of blanks.
             if (len > int(kMaxVarArrayElements))
                 throw EOutOfMemory(QStringLiteral("Memória insuficiente"));
             QString s = v.RawString();
             if (len < s.size())
                 s.truncate(std::max(len, 0));
             else
                 s += QString(len - s.size(), QLatin1Char(' '));
             c->SetVParam(0, Variant(s));
         } else {
             // The lowest length has no high bound below it.
             if (len == std::numeric_limits<int>::min())
                 throw EVariantBadIndexError(QStringLiteral("Índice de variante ou de matriz fora dos limites"));
             // An array gets len - 1 as its new high bound, so SetLength(a, 3) sets high bound 2.
             // The min check above exists because len - 1 would overflow there.
             VarArrayRedim(v, len - 1);
             c->SetVParam(0, v);
         }
         return None();
     }},
};

// Round and Trunc pass through Int32Result, so a value outside the Integer range raises
// ERangeError.
const TFunctionRow kMath[] = {
    {"function Round(e: Extended): Integer", [](Caller *c) { return Int32Result(double(Round(ArgFloat(c, 0)))); }},
    {"function Trunc(e: Extended): Integer", [](Caller *c) { return Int32Result(double(Trunc(ArgFloat(c, 0)))); }},
    {"function Int(e: Extended): Integer", [](Caller *c) { return Variant(Int(ArgFloat(c, 0))); }},
    {"function Frac(X: Extended): Extended", [](Caller *c) { return Variant(Frac(ArgFloat(c, 0))); }},
    {"function Sqrt(e: Extended): Extended", [](Caller *c) { return Variant(std::sqrt(ArgFloat(c, 0))); }},
    {"function Abs(e: Extended): Extended", [](Caller *c) { return Variant(std::fabs(ArgFloat(c, 0))); }},
    {"function Sin(e: Extended): Extended", [](Caller *c) { return Variant(std::sin(ArgFloat(c, 0))); }},
    {"function Cos(e: Extended): Extended", [](Caller *c) { return Variant(std::cos(ArgFloat(c, 0))); }},
    {"function ArcTan(X: Extended): Extended", [](Caller *c) { return Variant(std::atan(ArgFloat(c, 0))); }},
    {"function Tan(X: Extended): Extended",
     [](Caller *c) {
         const double x = ArgFloat(c, 0);
         return Variant(std::sin(x) / std::cos(x));
     }},
    {"function Exp(X: Extended): Extended", [](Caller *c) { return Variant(std::exp(ArgFloat(c, 0))); }},
    {"function Ln(X: Extended): Extended", [](Caller *c) { return Variant(std::log(ArgFloat(c, 0))); }},
    {"function Pi: Extended", [](Caller *) { return Variant(3.1415926535897932385); }},
};

const TFunctionRow kOther[] = {
    {"procedure Inc(var i: Integer; incr: Integer = 1)",
     [](Caller *c) {
         // The current value and the increment are added with variant arithmetic, and the sum
         // replaces the var parameter 0. Dec below does the same with subtraction.
         c->SetVParam(0, c->GetVParam(0) + c->GetVParam(1));
         return None();
     }},
    {"procedure Dec(var i: Integer; decr: Integer = 1)",
     [](Caller *c) {
         c->SetVParam(0, c->GetVParam(0) - c->GetVParam(1));
         return None();
     }},
    {"procedure RaiseException(Param: String)", [](Caller *c) -> Variant { throw Exception(ArgText(c, 0)); }},
    {"procedure ShowMessage(Msg: Variant)",
     [](Caller *c) {
         ShowMessage(VarToStr(c->GetVParam(0)));
         return None();
     }},
    {"procedure Randomize",
     [](Caller *) {
         // Seeding from the current milliseconds makes each run's sequence differ. Calling
         // Randomize twice within the same millisecond gives the same sequence again.
         Generator().seed(quint64(QDateTime::currentMSecsSinceEpoch()));
         return None();
     }},
    {"function Random: Extended",
     [](Caller *) { return Variant(std::uniform_real_distribution<double>(0.0, 1.0)(Generator())); }},
    {"function ValidInt(cInt: String): Boolean",
     [](Caller *c) {
         // Only success of the conversion matters; the converted value is thrown away.
         int32_t v;
         return Variant(TryStrToInt(ArgText(c, 0), v));
     }},
    {"function ValidFloat(cFlt: String): Boolean",
     [](Caller *c) {
         double v;
         return Variant(TryStrToFloat(ArgText(c, 0), v));
     }},
    {"function ValidDate(cDate: String): Boolean",
     [](Caller *c) {
         // A value that is already a date is formatted with DateToStr and parsed back. A date
         // argument is therefore valid exactly when its own text form parses.
         const Variant a = c->GetVParam(0);
         TDateTime d;
         if (a.VarType() == varDate)
             return Variant(TryStrToDate(DateToStr(a.ToDateTime()), d));
         return Variant(TryStrToDate(a.ToString(), d));
     }},
    {"function ExtractFilePath(const FileName: string): string;",
     [](Caller *c) { return Variant(ExtractFilePath(ArgText(c, 0))); }},
    {"function CreateOleObject(ClassName: String): Variant",
     [](Caller *c) { return Variant(CreateOleObject(ArgText(c, 0))); }},
    {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant",
     [](Caller *c) {
         // Bounds is a flat list of low, high pairs, one pair per dimension. For example, [0, 9,
         // 1, 3] gives two dimensions, 0..9 and 1..3. An odd last element is ignored.
         const Variant b = c->GetVParam(0);
         std::vector<VarArrayBound> bounds;
         if (const VarArrayData *d = b.ArrayData())
             for (size_t i = 0; i + 1 < d->Elements.size(); i += 2)
                 bounds.push_back({d->Elements[i].ToInt32(), d->Elements[i + 1].ToInt32()});
         return VarArrayCreate(bounds, uint16_t(ArgInt(c, 1)));
     }},
    {"function VarType(V: Variant): Integer", [](Caller *c) { return Variant(int32_t(c->GetVParam(0).VarType())); }},
};

// N is deduced from the array, so every row of a table is registered under the one category.
template <size_t N> void AddFunctions(TvpScript *S, const TFunctionRow (&Rows)[N], const QString &Category)
{
    for (const TFunctionRow &r : Rows)
        vpAddFunction(S, r.Decl, r.Call, Category);
}
} // namespace

// The types come first. A declaration parsed by vpParseDeclaration maps each type name through the
// script, and a name not yet added would come out as fvtClass.
TvpSysFunctions::TvpSysFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    // Several integer-like names share fvtInt, so they are interchangeable in assignments.
    for (const char *t : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor", "TAlphaColor"})
        s->AddType(QString::fromLatin1(t), fvtInt);
    s->AddType(QStringLiteral("Boolean"), fvtBool);
    for (const char *t : {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
        s->AddType(QString::fromLatin1(t), fvtFloat);
    s->AddType(QStringLiteral("Char"), fvtChar);
    s->AddType(QStringLiteral("String"), fvtString);
    s->AddType(QStringLiteral("Variant"), fvtVariant);
    s->AddType(QStringLiteral("Pointer"), fvtVariant);
    s->AddType(QStringLiteral("Array"), fvtArray);
    s->AddType(QStringLiteral("Constructor"), fvtConstructor);

    s->AddConst(QStringLiteral("True"), QStringLiteral("Boolean"), Variant(true));
    s->AddConst(QStringLiteral("False"), QStringLiteral("Boolean"), Variant(false));
    // nil is the integer 0, and it is distinct from Null, which is the null variant.
    s->AddConst(QStringLiteral("nil"), QStringLiteral("Variant"), Variant(int32_t(0)));
    s->AddConst(QStringLiteral("Null"), QStringLiteral("Variant"), Variant::Null());

    s->Add(QStringLiteral("__StringHelper"), new TvpStringHelper);
    s->Add(QStringLiteral("__ArrayHelper"), new TvpArrayHelper(QStringLiteral("__ArrayHelper"), -1, fvtVariant, QString()));

    // Both exception variables start as empty strings.
    s->AddVariable(QStringLiteral("ExceptionClassName"), QStringLiteral("String"), Variant(QString()));
    s->AddVariable(QStringLiteral("ExceptionMessage"), QStringLiteral("String"), Variant(QString()));

    AddFunctions(s, kConv, FCatConv);
    AddFunctions(s, kFormat, FCatFormat);
    AddFunctions(s, kDate, FCatDate);
    AddFunctions(s, kString, FCatStr);
    AddFunctions(s, kMath, FCatMath);
    AddFunctions(s, kOther, FCatOther);

    // These are the usual variant type codes. varArray and varByRef are flag bits on top of a
    // kind, and varTypeMask isolates the kind from a VarType result.
    const std::pair<const char *, int32_t> kinds[] = {
        {"varEmpty", 0},      {"varNull", 1},        {"varSmallint", 2}, {"varInteger", 3},  {"varSingle", 4},
        {"varDouble", 5},     {"varCurrency", 6},    {"varDate", 7},     {"varOleStr", 8},   {"varDispatch", 9},
        {"varError", 10},     {"varBoolean", 11},    {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16},
        {"varByte", 17},      {"varWord", 18},       {"varLongWord", 19}, {"varInt64", 20},  {"varStrArg", 72},
        {"varString", 256},   {"varAny", 257},       {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384}};
    for (const auto &[name, value] : kinds)
        s->AddConst(QString::fromLatin1(name), QStringLiteral("Integer"), Variant(value));
}
