/*
 * Exposes the INI file classes to scripts through class binders. TCustomIniFile gets the typed
 * read and write members, the string-list helpers and FileName; TMemIniFile and TIniFile are bound
 * with TCustomIniFile named as their ancestor, and each adds the shared section members plus the
 * stream members. Every handler takes its arguments from the method helper by position and
 * forwards them to the native INI object. The stream members move the whole INI text as lines: the
 * in-memory content for a TMemIniFile, the file on disk otherwise.
 */
#include "script/vp_iinirtti.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "script/vp_ibind.h"
#include <QFileInfo>

// The factory that vpRegisterBindingModules puts in the module list; AddRTTI calls it once for
// each script that adds its bindings.
TvpRTTIModule *vpCreateIniFunctions(TvpScript *AScript)
{
    return new TvpIniFunctions(AScript);
}

namespace {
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
    // An in-memory INI gives its content directly, with no file involved.
    if (auto *mem = dynamic_cast<TMemIniFile *>(Ini))
        mem->GetStrings(&Lines);
    else if (QFileInfo::exists(Ini->FileName())) // a missing file reads as empty, as every INI read does
        Lines.LoadFromFile(Ini->FileName());
}

// The reverse of GetIniLines: a TMemIniFile takes the lines as its new content, and any other INI
// rewrites its file on disk with them.
void SetIniLines(TCustomIniFile *Ini, const TStringList &Lines)
{
    if (auto *mem = dynamic_cast<TMemIniFile *>(Ini))
        mem->SetStrings(&Lines);
    else
        Lines.SaveToFile(Ini->FileName());
}

void SaveIniToStream(TCustomIniFile *Ini, TvpMethodHelper *C)
{
    // When the argument yields no stream object, the call does nothing.
    if (auto *stream = vpVariantToObjectAs<TStream>(C->GetVParam(0))) {
        TStringList lines;
        // The lines go through a TStringList, so the stream receives the text in that list's save
        // format.
        GetIniLines(Ini, lines);
        lines.SaveToStream(stream);
    }
}

void LoadIniFromStream(TCustomIniFile *Ini, TvpMethodHelper *C)
{
    // When the argument yields no stream object, nothing is read and the INI is left as it was.
    if (auto *stream = vpVariantToObjectAs<TStream>(C->GetVParam(0))) {
        TStringList lines;
        lines.LoadFromStream(stream);
        // For a disk INI this replaces the file itself; for a TMemIniFile it replaces only the
        // content held in memory.
        SetIniLines(Ini, lines);
    }
}

// The stream members of both INI classes; called through nil they do
// nothing, as there is nothing to save from or load into.
template <class T> void AddStreamRows(TvpClassBinder<T> B)
{
    // Bound with MethodOnAny, so the handler also receives a nil instance, which it tests before
    // casting.
    B.MethodOnAny("procedure SaveIniFileToStream(oStream: TStream)",
                  [](TObject *I, TvpMethodHelper *C) {
                      if (I)
                          SaveIniToStream(vpInstanceAs<T>(I, C->Name()), C);
                  })
        .MethodOnAny("procedure LoadIniFileFromStream(oStream: TStream)", [](TObject *I, TvpMethodHelper *C) {
            if (I)
                LoadIniFromStream(vpInstanceAs<T>(I, C->Name()), C);
        });
}

// The operations both INI classes answer under the same declarations.
template <class T> TvpClassBinder<T> AddSharedRows(TvpClassBinder<T> B)
{
    // Takes the binder by value and returns it, so the caller can keep chaining members onto the
    // same class.
    B.Method("procedure WriteString(const Section, Ident, Value: String)",
             [](T *o, TvpMethodHelper *C) { o->WriteString(ArgText(C, 0), ArgText(C, 1), ArgText(C, 2)); })
        .Method("function ReadString(const Section, Ident, Default: String): String;",
                [](T *o, TvpMethodHelper *C) {
                    return Variant(o->ReadString(ArgText(C, 0), ArgText(C, 1), ArgText(C, 2)));
                })
        .Method("procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)",
                [](T *o, TvpMethodHelper *C) {
                    // Fills the script's list with the values only, without their names. For
                    // example, a section holding a=1 and b=2 leaves "1" and "2".
                    auto *strings = Need<TStrings>(C, 1);
                    TStringList lines;
                    o->ReadSectionValues(ArgText(C, 0), &lines);
                    // The guard spans both the clearing and the refilling of the target list.
                    TStringsUpdate update(*strings);
                    strings->Clear();
                    // Each value is looked up again by its name through Values(Names(i)).
                    for (int i = 0; i < lines.Count(); ++i)
                        strings->Add(lines.Values(lines.Names(i)));
                })
        .Method("procedure DeleteKey(const Section, Ident: String)",
                [](T *o, TvpMethodHelper *C) { o->DeleteKey(ArgText(C, 0), ArgText(C, 1)); })
        .Method("procedure ReadSection(const Section: String; Strings: TStrings)",
                [](T *o, TvpMethodHelper *C) { o->ReadSection(ArgText(C, 0), Need<TStrings>(C, 1)); })
        .Method("procedure ReadSections(Strings: TStrings)",
                [](T *o, TvpMethodHelper *C) { o->ReadSections(Need<TStrings>(C, 0)); })
        .Method("procedure ReadSectionValues(const Section: String; Strings: TStrings)",
                [](T *o, TvpMethodHelper *C) { o->ReadSectionValues(ArgText(C, 0), Need<TStrings>(C, 1)); })
        .Method("procedure EraseSection(const Section: String)",
                [](T *o, TvpMethodHelper *C) { o->EraseSection(ArgText(C, 0)); });
    // Returned so that AddStreamRows can take the same binder next.
    return B;
}
} // namespace

// Binds the base class first, then TMemIniFile with its own constructor and extra members, then
// TIniFile with only the shared and stream members.
TvpIniFunctions::TvpIniFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    using Ini = TCustomIniFile;
    using C_ = TvpMethodHelper;
    TvpClassBinder<Ini>(s, QStringLiteral("TObject"))
        .Constructor("constructor Create(const FileName: String)",
                     [](C_ *C) {
                         // The disk file for TIniFile and its descendants; the
                         // abstract base cannot be made and says so.
                         TClass cls = C->ConstructedClass();
                         // The disk class is tested before the memory class. A script class
                         // derived from TIniFile therefore still gets a native TIniFile, named
                         // after the first argument.
                         if (cls->InheritsFrom(TIniFile::StaticClass()))
                             return vpObjectToVariant(new TIniFile(ArgText(C, 0)));
                         // TMemIniFile and its descendants get an in-memory INI that starts from
                         // the named file.
                         if (cls->InheritsFrom(TMemIniFile::StaticClass()))
                             return vpObjectToVariant(new TMemIniFile(ArgText(C, 0)));
                         return vpObjectToVariant(cls->Create(nullptr));
                     })
        .Method("function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt",
                [](Ini *o, C_ *C) {
                    // The script's LongInt is 32-bit, so the native result is narrowed to int32_t.
                    return Variant(int32_t(o->ReadInteger(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToInt32())));
                })
        .Method("procedure WriteInteger(const Section, Ident: String; Value: LongInt)",
                [](Ini *o, C_ *C) { o->WriteInteger(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToInt32()); })
        .Method("function ReadBool(const Section, Ident: String; Default: Boolean): Boolean",
                [](Ini *o, C_ *C) { return Variant(o->ReadBool(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToBool())); })
        .Method("procedure WriteBool(const Section, Ident: String; Value: Boolean)",
                [](Ini *o, C_ *C) { o->WriteBool(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToBool()); })
        .Method("function ReadDate(const Section, Name: String; Default: TDateTime): TDateTime",
                [](Ini *o, C_ *C) { return Variant(o->ReadDate(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble())); })
        .Method("procedure WriteDate(const Section, Name: String; Value: TDateTime)",
                [](Ini *o, C_ *C) { o->WriteDate(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble()); })
        .Method("function ReadDateTime(const Section, Name: String; Default: TDateTime): TDateTime",
                [](Ini *o, C_ *C) {
                    return Variant(o->ReadDateTime(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble()));
                })
        .Method("procedure WriteDateTime(const Section, Name: String; Value: TDateTime)",
                [](Ini *o, C_ *C) { o->WriteDateTime(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble()); })
        .Method("function ReadFloat(const Section, Name: String; Default: Double): Double",
                [](Ini *o, C_ *C) { return Variant(o->ReadFloat(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble())); })
        .Method("procedure WriteFloat(const Section, Name: String; Value: Double)",
                [](Ini *o, C_ *C) { o->WriteFloat(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble()); })
        .Method("function ReadTime(const Section, Name: String; Default: TDateTime): TDateTime",
                [](Ini *o, C_ *C) { return Variant(o->ReadTime(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble())); })
        .Method("procedure WriteTime(const Section, Name: String; Value: TDateTime);",
                [](Ini *o, C_ *C) { o->WriteTime(ArgText(C, 0), ArgText(C, 1), C->GetVParam(2).ToDouble()); })
        .Method("function ReadBinaryStream(const Section, Name: String; Value: TStream): Integer",
                [](Ini *o, C_ *C) {
                    // The native count is returned as a 32-bit Integer.
                    return Variant(int32_t(o->ReadBinaryStream(ArgText(C, 0), ArgText(C, 1), Need<TStream>(C, 2))));
                })
        .Method("procedure WriteBinaryStream(const Section, Name: String; Value: TStream)",
                [](Ini *o, C_ *C) { o->WriteBinaryStream(ArgText(C, 0), ArgText(C, 1), Need<TStream>(C, 2)); })
        .Method("function SectionExists(const Section: String): Boolean",
                [](Ini *o, C_ *C) { return Variant(o->SectionExists(ArgText(C, 0))); })
        .Method("function ValueExists(const Section, Ident: String): Boolean",
                [](Ini *o, C_ *C) { return Variant(o->ValueExists(ArgText(C, 0), ArgText(C, 1))); })
        .Method("procedure WriteTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True)",
                [](Ini *o, C_ *C) {
                    // Layout: one key per item, named Items0, Items1 and so on, plus a Count key.
                    // For example, the list x, y writes Items0=x, Items1=y and Count=2.
                    const QString section = ArgText(C, 0);
                    auto *value = Need<TStrings>(C, 1);
                    // With IsClear false the section keeps its other keys, including older ItemsN
                    // keys above the new count; ReadTStrings only reads up to Count.
                    if (C->GetVParam(2).ToBool())
                        o->EraseSection(section);
                    for (int i = 0; i < value->Count(); ++i)
                        o->WriteString(section, QStringLiteral("Items") + QString::number(i), value->Strings(i));
                    // Count is written last, after every item.
                    o->WriteInteger(section, QStringLiteral("Count"), value->Count());
                })
        .Method("function ReadTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True): String;",
                [](Ini *o, C_ *C) {
                    const QString section = ArgText(C, 0);
                    auto *value = Need<TStrings>(C, 1);
                    // A section without a Count key reads as 0, so no items are added; the list is
                    // still cleared when IsClear is true.
                    const int count = o->ReadInteger(section, QStringLiteral("Count"), 0);
                    TStringsUpdate update(*value);
                    if (C->GetVParam(2).ToBool())
                        value->Clear();
                    // An ItemsN key that is missing adds an empty string, so the list still grows
                    // to Count entries.
                    for (int i = 0; i < count; ++i)
                        value->Add(o->ReadString(section, QStringLiteral("Items") + QString::number(i), QString()));
                })
        .Property("FileName", "String", [](Ini *o) { return Variant(o->FileName()); });

    // TMemIniFile is bound with its own constructor, the shared and stream members, and Clear,
    // GetStrings and SetStrings, which work on the in-memory content.
    AddStreamRows(
        AddSharedRows(TvpClassBinder<TMemIniFile>(s, QStringLiteral("TCustomIniFile"))
                          .Constructor("constructor Create(const FileName: String)",
                                       [](C_ *C) { return vpObjectToVariant(new TMemIniFile(ArgText(C, 0))); }))
            .Method("procedure Clear", [](TMemIniFile *o, C_ *) { o->Clear(); })
            .Method("procedure GetStrings(List: TStrings)",
                    [](TMemIniFile *o, C_ *C) { o->GetStrings(Need<TStrings>(C, 0)); })
            .Method("procedure SetStrings(List: TStrings)",
                    [](TMemIniFile *o, C_ *C) { o->SetStrings(Need<TStrings>(C, 0)); }));
    // TIniFile declares no constructor of its own here; only the base class binder above declares
    // one.
    AddStreamRows(AddSharedRows(TvpClassBinder<TIniFile>(s, QStringLiteral("TCustomIniFile"))));
}
