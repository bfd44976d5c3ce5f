#include "script/vp_isysrtti.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/MaskUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/os/AutomationRegistry.h"
#include <QDateTime>
#include <cmath>
#include <random>

TvpRTTIModule *vpCreateSysFunctions(TvpScript *AScript)
{
    return new TvpSysFunctions(AScript);
}

namespace {
using Caller = TvpMethodHelper;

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
        throw ERangeError(QStringLiteral("Valor fora do intervalo permitido"));
    return Variant(int32_t(v));
}

std::mt19937_64 &Generator()
{
    static std::mt19937_64 g;
    return g;
}

Variant CallConv(const QString &Name, Caller *c)
{
    if (Name == QLatin1String("INTTOSTR")) return Variant(IntToStr(c->GetVParam(0).ToInt64()));
    if (Name == QLatin1String("FLOATTOSTR")) return Variant(FloatToStr(ArgFloat(c, 0)));
    if (Name == QLatin1String("DATETOSTR")) return Variant(DateToStr(ArgFloat(c, 0)));
    if (Name == QLatin1String("TIMETOSTR")) return Variant(TimeToStr(ArgFloat(c, 0)));
    if (Name == QLatin1String("DATETIMETOSTR")) return Variant(DateTimeToStr(ArgFloat(c, 0)));
    if (Name == QLatin1String("BOOLTOSTR")) return Variant(BoolToStr(c->GetVParam(0).ToBool()));
    if (Name == QLatin1String("VARTOSTR")) return Variant(VarToStr(c->GetVParam(0)));
    if (Name == QLatin1String("STRTOINT")) return Variant(StrToInt(ArgText(c, 0)));
    if (Name == QLatin1String("STRTOFLOAT")) return Variant(StrToFloat(ArgText(c, 0)));
    if (Name == QLatin1String("STRTODATE")) return Variant::FromDate(StrToDate(ArgText(c, 0)));
    if (Name == QLatin1String("STRTOTIME")) return Variant::FromDate(StrToTime(ArgText(c, 0)));
    if (Name == QLatin1String("STRTODATETIME")) return Variant::FromDate(StrToDateTime(ArgText(c, 0)));
    if (Name == QLatin1String("STRTOBOOL")) return Variant(c->GetVParam(0).ToBool());
    return Variant(int32_t(0));
}

Variant CallFormat(const QString &Name, Caller *c)
{
    if (Name == QLatin1String("FORMAT")) {
        const Variant args = c->GetVParam(1);
        std::vector<TFormatArg> list;
        if (const VarArrayData *d = args.ArrayData())
            for (const Variant &e : d->Elements)
                list.push_back(TFormatArg::FromVariant(e));
        return Variant(Format(ArgText(c, 0), list.data(), int(list.size())));
    }
    if (Name == QLatin1String("FORMATFLOAT"))
        return Variant(FormatFloat(ArgText(c, 0), VarMul(c->GetVParam(1), Variant(1.0)).ToDouble()));
    if (Name == QLatin1String("FORMATDATETIME")) return Variant(FormatDateTime(ArgText(c, 0), ArgFloat(c, 1)));
    if (Name == QLatin1String("FORMATMASKTEXT")) return Variant(FormatMaskText(ArgText(c, 0), ArgText(c, 1)));
    return Variant(int32_t(0));
}

Variant CallDate(const QString &Name, Caller *c)
{
    if (Name == QLatin1String("ENCODEDATE")) return Variant::FromDate(EncodeDate(ArgInt(c, 0), ArgInt(c, 1), ArgInt(c, 2)));
    if (Name == QLatin1String("ENCODETIME"))
        return Variant::FromDate(EncodeTime(ArgInt(c, 0), ArgInt(c, 1), ArgInt(c, 2), ArgInt(c, 3)));
    if (Name == QLatin1String("DECODEDATE") || Name == QLatin1String("DECODETIME")) {
        uint16_t a, b, d, e = 0;
        if (Name == QLatin1String("DECODEDATE"))
            DecodeDate(ArgFloat(c, 0), a, b, d);
        else
            DecodeTime(ArgFloat(c, 0), a, b, d, e);
        c->SetVParam(1, Variant(a));
        c->SetVParam(2, Variant(b));
        c->SetVParam(3, Variant(d));
        if (Name == QLatin1String("DECODETIME"))
            c->SetVParam(4, Variant(e));
        return Variant(int32_t(0));
    }
    if (Name == QLatin1String("DATE")) return Variant::FromDate(Date());
    if (Name == QLatin1String("TIME")) return Variant::FromDate(Time());
    if (Name == QLatin1String("NOW")) return Variant::FromDate(Now());
    if (Name == QLatin1String("DAYOFWEEK")) return Variant(int32_t(DayOfWeek(ArgFloat(c, 0))));
    if (Name == QLatin1String("ISLEAPYEAR")) return Variant(IsLeapYear(ArgInt(c, 0)));
    if (Name == QLatin1String("DAYSINMONTH")) return Variant(int32_t(DaysInMonth(ArgInt(c, 0), ArgInt(c, 1))));
    return Variant(int32_t(0));
}

Variant CallString(const QString &Name, Caller *c)
{
    if (Name == QLatin1String("LENGTH")) {
        const Variant v = c->GetVParam(0);
        if (v.IsArray())
            return Variant(int32_t(VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) + 1));
        return Variant(int32_t(v.ToString().size()));
    }
    if (Name == QLatin1String("COPY")) return Variant(Copy(ArgText(c, 0), ArgInt(c, 1), ArgInt(c, 2)));
    if (Name == QLatin1String("POS")) return Variant(int32_t(Pos(ArgText(c, 0), ArgText(c, 1))));
    if (Name == QLatin1String("DELETE") || Name == QLatin1String("DELETESTR")) {
        QString s = ArgText(c, 0);
        Delete(s, ArgInt(c, 1), ArgInt(c, 2));
        c->SetVParam(0, Variant(s));
        return Variant(int32_t(0));
    }
    if (Name == QLatin1String("INSERT")) {
        QString s2 = ArgText(c, 1);
        Insert(ArgText(c, 0), s2, ArgInt(c, 2));
        c->SetVParam(1, Variant(s2));
        return Variant(int32_t(0));
    }
    if (Name == QLatin1String("UPPERCASE")) return Variant(AnsiUpperCase(ArgText(c, 0)));
    if (Name == QLatin1String("LOWERCASE")) return Variant(AnsiLowerCase(ArgText(c, 0)));
    if (Name == QLatin1String("TRIM")) return Variant(Trim(ArgText(c, 0)));
    if (Name == QLatin1String("NAMECASE")) return Variant(NameCase(ArgText(c, 0)));
    if (Name == QLatin1String("COMPARETEXT")) return Variant(int32_t(AnsiCompareText(ArgText(c, 0), ArgText(c, 1))));
    if (Name == QLatin1String("CHR")) return Variant(QString(QChar(char16_t(ArgInt(c, 0)))));
    if (Name == QLatin1String("ORD")) {
        const QString s = ArgText(c, 0);
        if (s.isEmpty())
            throw EConvertError(QStringLiteral("Ord of an empty text"));
        return Variant(uint16_t(s.at(0).unicode()));
    }
    if (Name == QLatin1String("SETLENGTH")) {
        Variant v = c->GetVParam(0);
        const int len = ArgInt(c, 1);
        if (v.IsString()) {
            QString s = v.RawString();
            if (len < s.size())
                s.truncate(std::max(len, 0));
            else
                s += QString(len - s.size(), QLatin1Char(' '));
            c->SetVParam(0, Variant(s));
        } else {
            VarArrayRedim(v, len - 1);
            c->SetVParam(0, v);
        }
        return Variant(int32_t(0));
    }
    return Variant(int32_t(0));
}

Variant CallMath(const QString &Name, Caller *c)
{
    if (Name == QLatin1String("PI")) return Variant(3.1415926535897932385);
    const double x = ArgFloat(c, 0);
    if (Name == QLatin1String("ROUND")) return Int32Result(double(Round(x)));
    if (Name == QLatin1String("TRUNC")) return Int32Result(double(Trunc(x)));
    if (Name == QLatin1String("INT")) return Variant(Int(x));
    if (Name == QLatin1String("FRAC")) return Variant(Frac(x));
    if (Name == QLatin1String("SQRT")) return Variant(std::sqrt(x));
    if (Name == QLatin1String("ABS")) return Variant(std::fabs(x));
    if (Name == QLatin1String("SIN")) return Variant(std::sin(x));
    if (Name == QLatin1String("COS")) return Variant(std::cos(x));
    if (Name == QLatin1String("ARCTAN")) return Variant(std::atan(x));
    if (Name == QLatin1String("TAN")) return Variant(std::sin(x) / std::cos(x));
    if (Name == QLatin1String("EXP")) return Variant(std::exp(x));
    if (Name == QLatin1String("LN")) return Variant(std::log(x));
    return Variant(int32_t(0));
}

Variant CallOther(const QString &Name, Caller *c)
{
    if (Name == QLatin1String("INC")) {
        c->SetVParam(0, c->GetVParam(0) + c->GetVParam(1));
        return Variant(int32_t(0));
    }
    if (Name == QLatin1String("DEC")) {
        c->SetVParam(0, c->GetVParam(0) - c->GetVParam(1));
        return Variant(int32_t(0));
    }
    if (Name == QLatin1String("RAISEEXCEPTION")) throw Exception(ArgText(c, 0));
    if (Name == QLatin1String("SHOWMESSAGE")) {
        ShowMessage(VarToStr(c->GetVParam(0)));
        return Variant(int32_t(0));
    }
    if (Name == QLatin1String("RANDOMIZE")) {
        Generator().seed(quint64(QDateTime::currentMSecsSinceEpoch()));
        return Variant(int32_t(0));
    }
    if (Name == QLatin1String("RANDOM"))
        return Variant(std::uniform_real_distribution<double>(0.0, 1.0)(Generator()));
    if (Name == QLatin1String("VALIDINT")) {
        int32_t v;
        return Variant(TryStrToInt(ArgText(c, 0), v));
    }
    if (Name == QLatin1String("VALIDFLOAT")) {
        double v;
        return Variant(TryStrToFloat(ArgText(c, 0), v));
    }
    if (Name == QLatin1String("VALIDDATE")) {
        const Variant a = c->GetVParam(0);
        TDateTime d;
        if (a.VarType() == varDate)
            return Variant(TryStrToDate(DateToStr(a.ToDateTime()), d));
        return Variant(TryStrToDate(a.ToString(), d));
    }
    if (Name == QLatin1String("EXTRACTFILEPATH")) return Variant(ExtractFilePath(ArgText(c, 0)));
    if (Name == QLatin1String("CREATEOLEOBJECT")) return Variant(CreateOleObject(ArgText(c, 0)));
    if (Name == QLatin1String("VARARRAYCREATE")) {
        const Variant b = c->GetVParam(0);
        std::vector<VarArrayBound> bounds;
        if (const VarArrayData *d = b.ArrayData())
            for (size_t i = 0; i + 1 < d->Elements.size(); i += 2)
                bounds.push_back({d->Elements[i].ToInt32(), d->Elements[i + 1].ToInt32()});
        return VarArrayCreate(bounds, uint16_t(ArgInt(c, 1)));
    }
    if (Name == QLatin1String("VARTYPE")) return Variant(int32_t(c->GetVParam(0).VarType()));
    return Variant(int32_t(0));
}

template <Variant (*Fn)(const QString &, Caller *)>
TvpCallMethodNewEvent Handler()
{
    return [](TObject *, TClass, const QString &Name, TvpMethodHelper *C) { return Fn(Name, C); };
}
} // namespace

TvpSysFunctions::TvpSysFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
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
    s->AddConst(QStringLiteral("nil"), QStringLiteral("Variant"), Variant(int32_t(0)));
    s->AddConst(QStringLiteral("Null"), QStringLiteral("Variant"), Variant::Null());

    s->Add(QStringLiteral("__StringHelper"), new TvpStringHelper);
    s->Add(QStringLiteral("__ArrayHelper"), new TvpArrayHelper(QStringLiteral("__ArrayHelper"), -1, fvtVariant, QString()));

    s->AddVariable(QStringLiteral("ExceptionClassName"), QStringLiteral("String"), Variant(QString()));
    s->AddVariable(QStringLiteral("ExceptionMessage"), QStringLiteral("String"), Variant(QString()));

    const TvpCallMethodNewEvent conv = Handler<CallConv>();
    for (const char *d :
         {"function IntToStr(i: Integer): String", "function FloatToStr(e: Extended): String",
          "function DateToStr(e: Extended): String", "function TimeToStr(e: Extended): String",
          "function DateTimeToStr(e: Extended): String", "function BoolToStr(B: Boolean): string;",
          "function VarToStr(v: Variant): String", "function StrToInt(s: String): Integer",
          "function StrToFloat(s: String): Extended", "function StrToDate(s: String): Extended",
          "function StrToTime(s: String): Extended", "function StrToDateTime(s: String): Extended",
          "function StrToBool(const S: string): Boolean;"})
        s->AddMethod(QString::fromLatin1(d), conv, FCatConv);
    const TvpCallMethodNewEvent format = Handler<CallFormat>();
    for (const char *d : {"function Format(Fmt: String; Args: array): String",
                          "function FormatFloat(Fmt: String; Value: Extended): String",
                          "function FormatDateTime(Fmt: String; DateTime: TDateTime): String",
                          "function FormatMaskText(EditMask: string; Value: string): string"})
        s->AddMethod(QString::fromLatin1(d), format, FCatFormat);
    const TvpCallMethodNewEvent date = Handler<CallDate>();
    for (const char *d : {"function EncodeDate(Year, Month, Day: Word): TDateTime",
                          "procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)",
                          "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
                          "procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)",
                          "function Date: TDateTime", "function Time: TDateTime", "function Now: TDateTime",
                          "function DayOfWeek(aDate: TDateTime): Integer", "function IsLeapYear(Year: Word): Boolean",
                          "function DaysInMonth(nYear, nMonth: Integer): Integer"})
        s->AddMethod(QString::fromLatin1(d), date, FCatDate);
    const TvpCallMethodNewEvent str = Handler<CallString>();
    for (const char *d :
         {"function Length(s: Variant): Integer", "function Copy(s: String; from, count: Integer): String",
          "function Pos(substr, s: String): Integer", "procedure Delete(var s: String; from, count: Integer)",
          "procedure DeleteStr(var s: String; from, count: Integer)",
          "procedure Insert(s: String; var s2: String; pos: Integer)", "function Uppercase(s: String): String",
          "function Lowercase(s: String): String", "function Trim(s: String): String",
          "function NameCase(s: String): String", "function CompareText(s, s1: String): Integer",
          "function Chr(i: Integer): Char", "function Ord(ch: Char): Integer",
          "procedure SetLength(var S: Variant; L: Integer)"})
        s->AddMethod(QString::fromLatin1(d), str, FCatStr);
    const TvpCallMethodNewEvent math = Handler<CallMath>();
    for (const char *d :
         {"function Round(e: Extended): Integer", "function Trunc(e: Extended): Integer",
          "function Int(e: Extended): Integer", "function Frac(X: Extended): Extended",
          "function Sqrt(e: Extended): Extended", "function Abs(e: Extended): Extended",
          "function Sin(e: Extended): Extended", "function Cos(e: Extended): Extended",
          "function ArcTan(X: Extended): Extended", "function Tan(X: Extended): Extended",
          "function Exp(X: Extended): Extended", "function Ln(X: Extended): Extended", "function Pi: Extended"})
        s->AddMethod(QString::fromLatin1(d), math, FCatMath);
    const TvpCallMethodNewEvent other = Handler<CallOther>();
    for (const char *d :
         {"procedure Inc(var i: Integer; incr: Integer = 1)", "procedure Dec(var i: Integer; decr: Integer = 1)",
          "procedure RaiseException(Param: String)", "procedure ShowMessage(Msg: Variant)", "procedure Randomize",
          "function Random: Extended", "function ValidInt(cInt: String): Boolean",
          "function ValidFloat(cFlt: String): Boolean", "function ValidDate(cDate: String): Boolean",
          "function ExtractFilePath(const FileName: string): string;",
          "function CreateOleObject(ClassName: String): Variant",
          "function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", "function VarType(V: Variant): Integer"})
        s->AddMethod(QString::fromLatin1(d), other, FCatOther);

    const std::pair<const char *, int32_t> kinds[] = {
        {"varEmpty", 0},      {"varNull", 1},        {"varSmallint", 2}, {"varInteger", 3},  {"varSingle", 4},
        {"varDouble", 5},     {"varCurrency", 6},    {"varDate", 7},     {"varOleStr", 8},   {"varDispatch", 9},
        {"varError", 10},     {"varBoolean", 11},    {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16},
        {"varByte", 17},      {"varWord", 18},       {"varLongWord", 19}, {"varInt64", 20},  {"varStrArg", 72},
        {"varString", 256},   {"varAny", 257},       {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384}};
    for (const auto &[name, value] : kinds)
        s->AddConst(QString::fromLatin1(name), QStringLiteral("Integer"), Variant(value));
}
