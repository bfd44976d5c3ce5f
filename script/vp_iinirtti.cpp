#include "script/vp_iinirtti.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include <QFileInfo>

TvpRTTIModule *vpCreateIniFunctions(TvpScript *AScript)
{
    return new TvpIniFunctions(AScript);
}

namespace {
bool Is(const QString &Name, const char *What)
{
    return Name == QLatin1String(What);
}

QString ArgText(TvpMethodHelper *C, int I)
{
    return C->GetVParam(I).ToString();
}

template <class T> T *Need(TvpMethodHelper *C, int I)
{
    return vpRequiredObjectAs<T>(C->GetVParam(I), C->Name());
}

// The lines of the whole INI text: the file's for a disk file, the content
// for an in-memory one.
void GetIniLines(TCustomIniFile *Ini, TStringList &Lines)
{
    if (auto *mem = dynamic_cast<TMemIniFile *>(Ini))
        mem->GetStrings(&Lines);
    else if (QFileInfo::exists(Ini->FileName())) // a missing file reads as empty, as every INI read does
        Lines.LoadFromFile(Ini->FileName());
}

void SetIniLines(TCustomIniFile *Ini, const TStringList &Lines)
{
    if (auto *mem = dynamic_cast<TMemIniFile *>(Ini))
        mem->SetStrings(&Lines);
    else
        Lines.SaveToFile(Ini->FileName());
}

// The operations both INI classes answer: the names they share, then the
// two that only the in-memory file has. Returns false for a name that is
// none of them.
bool CallIniMember(TCustomIniFile *O, const QString &N, TvpMethodHelper *C, Variant &Result)
{
    if (Is(N, "WRITESTRING")) {
        O->WriteString(ArgText(C, 0), ArgText(C, 1), ArgText(C, 2));
    } else if (Is(N, "READSTRING")) {
        Result = Variant(O->ReadString(ArgText(C, 0), ArgText(C, 1), ArgText(C, 2)));
    } else if (Is(N, "READSECTIONVALUESEX")) {
        auto *strings = Need<TStrings>(C, 1);
        TStringList lines;
        O->ReadSectionValues(ArgText(C, 0), &lines);
        TStringsUpdate update(*strings);
        strings->Clear();
        for (int i = 0; i < lines.Count(); ++i)
            strings->Add(lines.Values(lines.Names(i)));
    } else if (Is(N, "DELETEKEY")) {
        O->DeleteKey(ArgText(C, 0), ArgText(C, 1));
    } else if (Is(N, "READSECTION")) {
        O->ReadSection(ArgText(C, 0), Need<TStrings>(C, 1));
    } else if (Is(N, "READSECTIONS")) {
        O->ReadSections(Need<TStrings>(C, 0));
    } else if (Is(N, "READSECTIONVALUES")) {
        O->ReadSectionValues(ArgText(C, 0), Need<TStrings>(C, 1));
    } else if (Is(N, "ERASESECTION")) {
        O->EraseSection(ArgText(C, 0));
    } else if (Is(N, "SAVEINIFILETOSTREAM")) {
        if (auto *stream = vpVariantToObjectAs<TStream>(C->GetVParam(0))) {
            TStringList lines;
            GetIniLines(O, lines);
            lines.SaveToStream(stream);
        }
    } else if (Is(N, "LOADINIFILEFROMSTREAM")) {
        if (auto *stream = vpVariantToObjectAs<TStream>(C->GetVParam(0))) {
            TStringList lines;
            lines.LoadFromStream(stream);
            SetIniLines(O, lines);
        }
    } else {
        return false;
    }
    return true;
}
} // namespace

TvpIniFunctions::TvpIniFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    auto call = [this](TObject *I, TClass C, const QString &N, TvpMethodHelper *H) { return CallMethod(I, C, N, H); };
    auto get = [this](TObject *I, TClass C, const QString &N) { return GetProp(I, C, N); };
    auto methods = [&](TvpClassVariable *c, std::initializer_list<const char *> decls) {
        for (const char *d : decls)
            c->AddMethod(QString::fromLatin1(d), call);
    };

    if (TvpClassVariable *c = s->AddClass(TCustomIniFile::StaticClass(), QStringLiteral("TObject"))) {
        c->AddConstructor(QStringLiteral("constructor Create(const FileName: String)"), call);
        methods(c, {"function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt",
                    "procedure WriteInteger(const Section, Ident: String; Value: LongInt)",
                    "function ReadBool(const Section, Ident: String; Default: Boolean): Boolean",
                    "procedure WriteBool(const Section, Ident: String; Value: Boolean)",
                    "function ReadDate(const Section, Name: String; Default: TDateTime): TDateTime",
                    "procedure WriteDate(const Section, Name: String; Value: TDateTime)",
                    "function ReadDateTime(const Section, Name: String; Default: TDateTime): TDateTime",
                    "procedure WriteDateTime(const Section, Name: String; Value: TDateTime)",
                    "function ReadFloat(const Section, Name: String; Default: Double): Double",
                    "procedure WriteFloat(const Section, Name: String; Value: Double)",
                    "function ReadTime(const Section, Name: String; Default: TDateTime): TDateTime",
                    "procedure WriteTime(const Section, Name: String; Value: TDateTime);",
                    "function ReadBinaryStream(const Section, Name: String; Value: TStream): Integer",
                    "procedure WriteBinaryStream(const Section, Name: String; Value: TStream)",
                    "function SectionExists(const Section: String): Boolean",
                    "function ValueExists(const Section, Ident: String): Boolean",
                    "procedure WriteTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True)",
                    "function ReadTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True): String;"});
        c->AddProperty(QStringLiteral("FileName"), QStringLiteral("String"), get);
    }
    const std::initializer_list<const char *> shared = {
        "procedure WriteString(const Section, Ident, Value: String)",
        "function ReadString(const Section, Ident, Default: String): String;",
        "procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)",
        "procedure DeleteKey(const Section, Ident: String)",
        "procedure ReadSection(const Section: String; Strings: TStrings)",
        "procedure ReadSections(Strings: TStrings)",
        "procedure ReadSectionValues(const Section: String; Strings: TStrings)",
        "procedure EraseSection(const Section: String)"};
    if (TvpClassVariable *c = s->AddClass(TMemIniFile::StaticClass(), QStringLiteral("TCustomIniFile"))) {
        c->AddConstructor(QStringLiteral("constructor Create(const FileName: String)"), call);
        methods(c, shared);
        methods(c, {"procedure Clear", "procedure GetStrings(List: TStrings)", "procedure SetStrings(List: TStrings)",
                    "procedure SaveIniFileToStream(oStream: TStream)", "procedure LoadIniFileFromStream(oStream: TStream)"});
    }
    if (TvpClassVariable *c = s->AddClass(TIniFile::StaticClass(), QStringLiteral("TCustomIniFile"))) {
        methods(c, shared);
        methods(c, {"procedure SaveIniFileToStream(oStream: TStream)", "procedure LoadIniFileFromStream(oStream: TStream)"});
    }
}

Variant TvpIniFunctions::CallMethod(TObject *Instance, TClass ClassType, const QString &N, TvpMethodHelper *C)
{
    Variant result = Variant(int32_t(0));
    if (ClassType == TCustomIniFile::StaticClass()) {
        if (Is(N, "CREATE")) {
            // The disk file for TIniFile and its descendants; the abstract
            // base cannot be made and says so.
            TClass cls = C->ConstructedClass();
            if (cls->InheritsFrom(TIniFile::StaticClass()))
                return vpObjectToVariant(new TIniFile(ArgText(C, 0)));
            if (cls->InheritsFrom(TMemIniFile::StaticClass()))
                return vpObjectToVariant(new TMemIniFile(ArgText(C, 0)));
            return vpObjectToVariant(cls->Create(nullptr));
        }
        auto *o = vpInstanceAs<TCustomIniFile>(Instance, C->Name());
        const QString section = ArgText(C, 0);
        if (Is(N, "READINTEGER"))
            result = Variant(int32_t(o->ReadInteger(section, ArgText(C, 1), C->GetVParam(2).ToInt32())));
        else if (Is(N, "WRITEINTEGER"))
            o->WriteInteger(section, ArgText(C, 1), C->GetVParam(2).ToInt32());
        else if (Is(N, "READBOOL"))
            result = Variant(o->ReadBool(section, ArgText(C, 1), C->GetVParam(2).ToBool()));
        else if (Is(N, "WRITEBOOL"))
            o->WriteBool(section, ArgText(C, 1), C->GetVParam(2).ToBool());
        else if (Is(N, "READDATE"))
            result = Variant(o->ReadDate(section, ArgText(C, 1), C->GetVParam(2).ToDouble()));
        else if (Is(N, "WRITEDATE"))
            o->WriteDate(section, ArgText(C, 1), C->GetVParam(2).ToDouble());
        else if (Is(N, "READDATETIME"))
            result = Variant(o->ReadDateTime(section, ArgText(C, 1), C->GetVParam(2).ToDouble()));
        else if (Is(N, "WRITEDATETIME"))
            o->WriteDateTime(section, ArgText(C, 1), C->GetVParam(2).ToDouble());
        else if (Is(N, "READFLOAT"))
            result = Variant(o->ReadFloat(section, ArgText(C, 1), C->GetVParam(2).ToDouble()));
        else if (Is(N, "WRITEFLOAT"))
            o->WriteFloat(section, ArgText(C, 1), C->GetVParam(2).ToDouble());
        else if (Is(N, "READTIME"))
            result = Variant(o->ReadTime(section, ArgText(C, 1), C->GetVParam(2).ToDouble()));
        else if (Is(N, "WRITETIME"))
            o->WriteTime(section, ArgText(C, 1), C->GetVParam(2).ToDouble());
        else if (Is(N, "READBINARYSTREAM"))
            result = Variant(int32_t(o->ReadBinaryStream(section, ArgText(C, 1), Need<TStream>(C, 2))));
        else if (Is(N, "WRITEBINARYSTREAM"))
            o->WriteBinaryStream(section, ArgText(C, 1), Need<TStream>(C, 2));
        else if (Is(N, "SECTIONEXISTS"))
            result = Variant(o->SectionExists(section));
        else if (Is(N, "VALUEEXISTS"))
            result = Variant(o->ValueExists(section, ArgText(C, 1)));
        else if (Is(N, "WRITETSTRINGS")) {
            auto *value = Need<TStrings>(C, 1);
            if (C->GetVParam(2).ToBool())
                o->EraseSection(section);
            for (int i = 0; i < value->Count(); ++i)
                o->WriteString(section, QStringLiteral("Items") + QString::number(i), value->Strings(i));
            o->WriteInteger(section, QStringLiteral("Count"), value->Count());
        } else if (Is(N, "READTSTRINGS")) {
            auto *value = Need<TStrings>(C, 1);
            const int count = o->ReadInteger(section, QStringLiteral("Count"), 0);
            TStringsUpdate update(*value);
            if (C->GetVParam(2).ToBool())
                value->Clear();
            for (int i = 0; i < count; ++i)
                value->Add(o->ReadString(section, QStringLiteral("Items") + QString::number(i), QString()));
        }
    } else if (!Instance && (Is(N, "SAVEINIFILETOSTREAM") || Is(N, "LOADINIFILEFROMSTREAM"))) {
        // Nothing to save from or load into.
    } else if (ClassType == TMemIniFile::StaticClass()) {
        if (Is(N, "CREATE"))
            return vpObjectToVariant(new TMemIniFile(ArgText(C, 0)));
        auto *o = vpInstanceAs<TMemIniFile>(Instance, C->Name());
        if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "GETSTRINGS"))
            o->GetStrings(Need<TStrings>(C, 0));
        else if (Is(N, "SETSTRINGS"))
            o->SetStrings(Need<TStrings>(C, 0));
        else
            CallIniMember(o, N, C, result);
    } else if (ClassType == TIniFile::StaticClass()) {
        CallIniMember(vpInstanceAs<TIniFile>(Instance, C->Name()), N, C, result);
    }
    return result;
}

Variant TvpIniFunctions::GetProp(TObject *Instance, TClass ClassType, const QString &N)
{
    if (ClassType == TCustomIniFile::StaticClass() && Is(N, "FILENAME"))
        return Variant(Instance->As<TCustomIniFile>()->FileName());
    return Variant(int32_t(0));
}
