/*
 * Registers script bindings for the core object, list, string, stream, component and XML classes,
 * plus the file-mode and seek-origin constants and two enums, with a TvpScript. Small helpers turn
 * the script's Variant parameters into native strings, integers and object pointers and wrap
 * native results back into Variants. All of this runs in the TvpClassesFunctions constructor,
 * which declares each class after the ancestor it names, so ancestors always come before their
 * descendants. Each bound lambda receives the native instance plus the method helper, and reads
 * its arguments by position from that helper.
 */
#include "script/vp_iclassesrtti.h"
#include "platform/core/Classes.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "script/vp_ibind.h"
#include "script/vp_xml.h"
#include <algorithm>

// Builds the module; all registration happens inside its constructor, so the returned module
// already carries every binding below.
TvpRTTIModule *vpCreateClassesFunctions(TvpScript *AScript)
{
    return new TvpClassesFunctions(AScript);
}

namespace {
QString ArgText(TvpMethodHelper *C, int I)
{
    return C->GetVParam(I).ToString();
}

int32_t ArgInt(TvpMethodHelper *C, int I)
{
    return C->GetVParam(I).ToInt32();
}

TObject *ArgObject(TvpMethodHelper *C, int I)
{
    return vpVariantToObject(C->GetVParam(I));
}

// Typed but optional object argument, used where nil is passed on to the native call (Assign, a
// component owner).
template <class T> T *Arg(TvpMethodHelper *C, int I)
{
    return vpVariantToObjectAs<T>(C->GetVParam(I));
}

// Like Arg, but also passes the calling method's name from the helper; used for the stream and
// XML-item arguments the native call works on.
template <class T> T *Need(TvpMethodHelper *C, int I)
{
    return vpRequiredObjectAs<T>(C->GetVParam(I), C->Name());
}

// Wraps a 32-bit integer result as a Variant.
Variant Int(int32_t V)
{
    return Variant(V);
}

// Wraps a native object pointer for the script through vpObjectToVariant.
Variant Obj(const TObject *O)
{
    return vpObjectToVariant(O);
}

// The element's data pointer travels as the integer a script stored in it.
int32_t DataAsInt(const void *P)
{
    // Round trip example: a script storing 42 gets pointer value 0x2A, and reading it back yields
    // 42 again.
    return int32_t(reinterpret_cast<intptr_t>(P));
}

// Inverse of DataAsInt, used by the Data property setter.
void *IntAsData(int32_t V)
{
    return reinterpret_cast<void *>(intptr_t(V));
}

// Stream Read and Write carry bytes in a text buffer one byte per
// character (Latin-1), so any byte round-trips; a character above U+00FF
// is written as "?".
Variant StreamRead(TStream *S, TvpMethodHelper *C)
{
    // A negative Count is treated as zero, and the buffer is sized to the requested count, not to
    // what the stream holds.
    const int32_t count = std::max(ArgInt(C, 1), 0);
    QByteArray bytes(count, '\0');
    // The string is built from only the n bytes actually read: asking for 10 with 4 left gives a
    // 4-character Buffer and a result of 4.
    const qint64 n = count > 0 ? S->Read(bytes.data(), count) : 0;
    // Parameter 0 is the script's var Buffer, so the read bytes are written back into the caller's
    // variable.
    C->SetVParam(0, Variant(QString::fromLatin1(bytes.constData(), qsizetype(n))));
    return Int(int32_t(n));
}

Variant StreamWrite(TStream *S, TvpMethodHelper *C)
{
    // The text is converted to Latin-1 first, so the byte count is the character count.
    const QByteArray bytes = ArgText(C, 0).toLatin1();
    // Count is clamped to [0, buffer size], so Write("abc", 10) writes 3 bytes and a negative
    // count writes nothing; the result is what the stream's Write reports.
    const qsizetype count = std::clamp<qsizetype>(ArgInt(C, 1), 0, bytes.size());
    return Int(int32_t(count > 0 ? S->Write(bytes.constData(), count) : 0));
}
} // namespace

TvpClassesFunctions::TvpClassesFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    // Each constant is registered under its Pascal name as an Integer, with the native enum or
    // flag value as its value.
    TvpScript *s = AScript;
    const struct {
        const char *Name;
        int32_t Value;
    } consts[] = {
        {"fmCreate", int32_t(fmCreate)},
        {"fmOpenRead", int32_t(fmOpenRead)},
        {"fmOpenWrite", int32_t(fmOpenWrite)},
        {"fmOpenReadWrite", int32_t(fmOpenReadWrite)},
        {"fmShareExclusive", int32_t(fmShareExclusive)},
        {"fmShareDenyWrite", int32_t(fmShareDenyWrite)},
        {"fmShareDenyNone", int32_t(fmShareDenyNone)},
        {"soFromBeginning", soFromBeginning},
        {"soFromCurrent", soFromCurrent},
        {"soFromEnd", soFromEnd},
    };
    // Every entry in the table is added in order by this loop.
    for (const auto &c : consts)
        s->AddConst(QString::fromLatin1(c.Name), QStringLiteral("Integer"), Variant(c.Value));

    // Enum names are listed as comma-separated ordinals; the Duplicates setter below range-checks
    // values against the TDuplicates names.
    s->AddEnum(QStringLiteral("TDuplicates"), QStringLiteral("dupIgnore, dupAccept, dupError"));
    s->AddEnum(QStringLiteral("TPrinterOrientation"), QStringLiteral("poPortrait, poLandscape"));

    // The class the script named makes itself.
    auto createNamed = [](TvpMethodHelper *C) { return Obj(C->ConstructedClass()->Create(nullptr)); };

    // TObject is the root, registered with an empty ancestor name; Free deletes the native
    // instance, and ClassName reports the native class name.
    TvpClassBinder<TObject>(s, QString())
        .Constructor("constructor Create", createNamed)
        .MethodOnAny("procedure Free", [](TObject *I, TvpMethodHelper *) { delete I; })
        .Method("function ClassName: String", [](TObject *o, TvpMethodHelper *) { return Variant(o->ClassName()); });
    // Assign accepts nil because its source goes through Arg rather than Need.
    TvpClassBinder<TPersistent>(s, QStringLiteral("TObject"))
        .Method("procedure Assign(Source: TPersistent)",
                [](TPersistent *o, TvpMethodHelper *C) { o->Assign(Arg<TPersistent>(C, 0)); });
    // TCollectionItem is declared with no members of its own, only so it can be named as the Items
    // type of TCollection.
    s->AddClass(TCollectionItem::StaticClass(), QStringLiteral("TPersistent"));
    // Items is the default indexed property and is read-only here; Count is read-only too.
    TvpClassBinder<TCollection>(s, QStringLiteral("TPersistent"))
        .Method("procedure Clear", [](TCollection *o, TvpMethodHelper *) { o->Clear(); })
        .Property("Count", "Integer", [](TCollection *o) { return Int(o->Count()); })
        .Default("Items", "Integer", "TCollectionItem",
                 [](TCollection *o, TvpMethodHelper *C) { return Obj(o->Items(ArgInt(C, 0))); });
    // List slots hold untyped pointers: Add, IndexOf, Insert, Remove and the Items setter store
    // any object, and the Items getter casts the slot back to TObject.
    TvpClassBinder<TList>(s, QStringLiteral("TObject"))
        .Method("function Add(Item: TObject): Integer",
                [](TList *o, TvpMethodHelper *C) { return Int(o->Add(ArgObject(C, 0))); })
        .Method("procedure Clear", [](TList *o, TvpMethodHelper *) { o->Clear(); })
        .Method("procedure Delete(Index: Integer)", [](TList *o, TvpMethodHelper *C) { o->Delete(ArgInt(C, 0)); })
        .Method("function IndexOf(Item: TObject): Integer",
                [](TList *o, TvpMethodHelper *C) { return Int(o->IndexOf(ArgObject(C, 0))); })
        .Method("procedure Insert(Index: Integer; Item: TObject)",
                [](TList *o, TvpMethodHelper *C) { o->Insert(ArgInt(C, 0), ArgObject(C, 1)); })
        .Method("function Remove(Item: TObject): Integer",
                [](TList *o, TvpMethodHelper *C) { return Int(o->Remove(ArgObject(C, 0))); })
        .Property("Count", "Integer", [](TList *o) { return Int(o->Count()); })
        .Default(
            "Items", "Integer", "TObject",
            [](TList *o, TvpMethodHelper *C) { return Obj(static_cast<TObject *>(o->Items(ArgInt(C, 0)))); },
            [](TList *o, TvpMethodHelper *C) { o->SetItems(ArgInt(C, 0), ArgObject(C, 1)); });
    // Create uses createNamed, so the class the script names is the one created rather than always
    // TStrings itself.
    TvpClassBinder<TStrings>(s, QStringLiteral("TPersistent"))
        .Constructor("constructor Create", createNamed)
        .Method("function Add(const S: string): Integer",
                [](TStrings *o, TvpMethodHelper *C) { return Int(o->Add(ArgText(C, 0))); })
        .Method("function AddObject(const S: string; AObject: TObject): Integer",
                [](TStrings *o, TvpMethodHelper *C) { return Int(o->AddObject(ArgText(C, 0), ArgObject(C, 1))); })
        .Method("procedure Clear", [](TStrings *o, TvpMethodHelper *) { o->Clear(); })
        .Method("procedure Delete(Index: Integer)", [](TStrings *o, TvpMethodHelper *C) { o->Delete(ArgInt(C, 0)); })
        .Method("function IndexOf(const S: string): Integer",
                [](TStrings *o, TvpMethodHelper *C) { return Int(o->IndexOf(ArgText(C, 0))); })
        .Method("function IndexOfName(const Name: string): Integer",
                [](TStrings *o, TvpMethodHelper *C) { return Int(o->IndexOfName(ArgText(C, 0))); })
        .Method("function IndexOfObject(AObject: TObject): Integer",
                [](TStrings *o, TvpMethodHelper *C) { return Int(o->IndexOfObject(ArgObject(C, 0))); })
        .Method("procedure Insert(Index: Integer; const S: string)",
                [](TStrings *o, TvpMethodHelper *C) { o->Insert(ArgInt(C, 0), ArgText(C, 1)); })
        .Method("procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
                [](TStrings *o, TvpMethodHelper *C) { o->InsertObject(ArgInt(C, 0), ArgText(C, 1), ArgObject(C, 2)); })
        .Method("procedure LoadFromFile(const FileName: string)",
                [](TStrings *o, TvpMethodHelper *C) { o->LoadFromFile(ArgText(C, 0)); })
        .Method("procedure LoadFromStream(Stream: TStream)",
                [](TStrings *o, TvpMethodHelper *C) { o->LoadFromStream(Need<TStream>(C, 0)); })
        .Method("procedure SaveToFile(const FileName: string)",
                [](TStrings *o, TvpMethodHelper *C) { o->SaveToFile(ArgText(C, 0)); })
        .Method("procedure Move(CurIndex, NewIndex: Integer)",
                [](TStrings *o, TvpMethodHelper *C) { o->Move(ArgInt(C, 0), ArgInt(C, 1)); })
        .Method("procedure SaveToStream(Stream: TStream)",
                [](TStrings *o, TvpMethodHelper *C) { o->SaveToStream(Need<TStream>(C, 0)); })
        .Property(
            "CommaText", "string", [](TStrings *o) { return Variant(o->CommaText()); },
            [](TStrings *o, const Variant &V) { o->SetCommaText(V.ToString()); })
        .Property("Count", "Integer", [](TStrings *o) { return Int(o->Count()); })
        .Indexed("Names", "Integer", "string",
                 [](TStrings *o, TvpMethodHelper *C) { return Variant(o->Names(ArgInt(C, 0))); })
        .Indexed(
            "Objects", "Integer", "TObject", [](TStrings *o, TvpMethodHelper *C) { return Obj(o->Objects(ArgInt(C, 0))); },
            [](TStrings *o, TvpMethodHelper *C) { o->SetObjects(ArgInt(C, 0), ArgObject(C, 1)); })
        .Indexed(
            "Values", "String", "string", [](TStrings *o, TvpMethodHelper *C) { return Variant(o->Values(ArgText(C, 0))); },
            [](TStrings *o, TvpMethodHelper *C) { o->SetValues(ArgText(C, 0), ArgText(C, 1)); })
        .Default(
            "Strings", "Integer", "string",
            [](TStrings *o, TvpMethodHelper *C) { return Variant(o->Strings(ArgInt(C, 0))); },
            [](TStrings *o, TvpMethodHelper *C) { o->SetStrings(ArgInt(C, 0), ArgText(C, 1)); })
        .Property(
            "Text", "string", [](TStrings *o) { return Variant(o->Text()); },
            [](TStrings *o, const Variant &V) { o->SetText(V.ToString()); });
    TvpClassBinder<TStringList>(s, QStringLiteral("TStrings"))
        .Method("function Find(s: String; var Index: Integer): Boolean",
                [](TStringList *o, TvpMethodHelper *C) {
                    // Index is a var parameter: its incoming value is seeded, Find updates it, and
                    // the result is written back to parameter 1 before returning the found flag.
                    int index = ArgInt(C, 1);
                    const Variant found(o->Find(ArgText(C, 0), index));
                    C->SetVParam(1, Int(index));
                    return found;
                })
        .Method("procedure Sort", [](TStringList *o, TvpMethodHelper *) { o->Sort(); })
        .Property(
            "Duplicates", "TDuplicates", [](TStringList *o) { return Int(int32_t(o->Duplicates())); },
            [](TStringList *o, const Variant &V) {
                // The ordinal is checked before the cast, so an out-of-range value raises
                // ERangeError instead of reaching SetDuplicates as an invalid TDuplicates.
                const int32_t d = V.ToInt32();
                if (d < dupIgnore || d > dupError)
                    throw ERangeError(OutOfRangeText());
                o->SetDuplicates(TDuplicates(d));
            })
        .Property(
            "Sorted", "Boolean", [](TStringList *o) { return Variant(o->Sorted()); },
            [](TStringList *o, const Variant &V) { o->SetSorted(V.ToBool()); });
    // Read and Write use the byte-per-character helpers defined above.
    TvpClassBinder<TStream>(s, QStringLiteral("TObject"))
        .Method("function Read(var Buffer: string; Count: Longint): Longint", StreamRead)
        .Method("function Write(Buffer: string; Count: Longint): Longint", StreamWrite)
        .Method("function Seek(Offset: Longint; Origin: Word): Longint",
                [](TStream *o, TvpMethodHelper *C) {
                    // The offset is read as 64-bit although the script signature says Longint, and
                    // the new position is returned as int64.
                    return Variant(int64_t(o->Seek(C->GetVParam(0).ToInt64(), ArgInt(C, 1))));
                })
        .Method("function CopyFrom(Source: TStream; Count: Longint): Longint",
                [](TStream *o, TvpMethodHelper *C) {
                    // The source stream is required, and the copy count is read as 64-bit; the
                    // returned count is widened to int64.
                    return Variant(int64_t(o->CopyFrom(Need<TStream>(C, 0), C->GetVParam(1).ToInt64())));
                })
        .Property(
            "Position", "Longint", [](TStream *o) { return Variant(int64_t(o->Position())); },
            [](TStream *o, const Variant &V) { o->SetPosition(V.ToInt64()); })
        .Property("Size", "Longint", [](TStream *o) { return Variant(int64_t(o->Size())); });
    TvpClassBinder<TFileStream>(s, QStringLiteral("TStream"))
        .Constructor("constructor Create(Filename: String; Mode: Word)", [](TvpMethodHelper *C) {
            // Mode takes the fm constants registered above and is passed as unsigned to the native
            // TFileStream constructor.
            return Obj(new TFileStream(ArgText(C, 0), unsigned(ArgInt(C, 1))));
        });
    // TMemoryStream adds its loading, saving and clearing calls to the inherited TStream members.
    TvpClassBinder<TMemoryStream>(s, QStringLiteral("TStream"))
        .Method("procedure Clear", [](TMemoryStream *o, TvpMethodHelper *) { o->Clear(); })
        .Method("procedure LoadFromStream(Stream: TStream)",
                [](TMemoryStream *o, TvpMethodHelper *C) { o->LoadFromStream(Need<TStream>(C, 0)); })
        .Method("procedure LoadFromFile(Filename: String)",
                [](TMemoryStream *o, TvpMethodHelper *C) { o->LoadFromFile(ArgText(C, 0)); })
        .Method("procedure SaveToStream(Stream: TStream)",
                [](TMemoryStream *o, TvpMethodHelper *C) { o->SaveToStream(Need<TStream>(C, 0)); })
        .Method("procedure SaveToFile(Filename: String)",
                [](TMemoryStream *o, TvpMethodHelper *C) { o->SaveToFile(ArgText(C, 0)); });
    // The owner is optional (nil allowed) and goes to the Create of whatever class the script
    // named; Owner is read-only.
    TvpClassBinder<TComponent>(s, QStringLiteral("TPersistent"))
        .Constructor("constructor Create(AOwner: TComponent)",
                     [](TvpMethodHelper *C) { return Obj(C->ConstructedClass()->Create(Arg<TComponent>(C, 0))); })
        .Property("Owner", "TComponent", [](TComponent *o) { return Obj(o->Owner()); });
    // Child items must be given as required TvpXMLItem objects; Add instead returns a new child
    // from the native call.
    TvpClassBinder<TvpXMLItem>(s, QStringLiteral("TObject"))
        .Constructor("constructor Create", createNamed)
        .Method("procedure AddItem(Item: TvpXMLItem)",
                [](TvpXMLItem *o, TvpMethodHelper *C) { o->AddItem(Need<TvpXMLItem>(C, 0)); })
        .Method("procedure Clear", [](TvpXMLItem *o, TvpMethodHelper *) { o->Clear(); })
        .Method("procedure InsertItem(Index: Integer; Item: TvpXMLItem)",
                [](TvpXMLItem *o, TvpMethodHelper *C) { o->InsertItem(ArgInt(C, 0), Need<TvpXMLItem>(C, 1)); })
        .Method("function Add: TvpXMLItem", [](TvpXMLItem *o, TvpMethodHelper *) { return Obj(o->Add()); })
        .Method("function Find(const Name: String): Integer",
                [](TvpXMLItem *o, TvpMethodHelper *C) { return Int(o->Find(ArgText(C, 0))); })
        .Method("function FindItem(const Name: String): TvpXMLItem",
                [](TvpXMLItem *o, TvpMethodHelper *C) { return Obj(o->FindItem(ArgText(C, 0))); })
        .Method("function Root: TvpXMLItem", [](TvpXMLItem *o, TvpMethodHelper *) { return Obj(o->Root()); })
        .Property(
            "Data", "Integer", [](TvpXMLItem *o) { return Int(DataAsInt(o->Data)); },
            [](TvpXMLItem *o, const Variant &V) { o->Data = IntAsData(V.ToInt32()); })
        .Property("Count", "Integer", [](TvpXMLItem *o) { return Int(o->Count()); })
        .Default("Items", "Integer", "TvpXMLItem",
                 [](TvpXMLItem *o, TvpMethodHelper *C) { return Obj(o->Items(ArgInt(C, 0))); })
        .Indexed(
            "Prop", "String", "String", [](TvpXMLItem *o, TvpMethodHelper *C) { return Variant(o->Prop(ArgText(C, 0))); },
            [](TvpXMLItem *o, TvpMethodHelper *C) { o->SetProp(ArgText(C, 0), ArgText(C, 1)); })
        .Property(
            "Name", "String", [](TvpXMLItem *o) { return Variant(o->Name); },
            [](TvpXMLItem *o, const Variant &V) { o->Name = V.ToString(); })
        .Property("Parent", "TvpXMLItem", [](TvpXMLItem *o) { return Obj(o->Parent()); })
        .Property(
            "Text", "String", [](TvpXMLItem *o) { return Variant(o->Text); },
            [](TvpXMLItem *o, const Variant &V) { o->Text = V.ToString(); });
    // SaveToStream serializes the document to bytes and writes them all into the stream;
    // LoadFromStream parses whatever ReadRest returns from the stream.
    TvpClassBinder<TvpXMLDocument>(s, QStringLiteral("TObject"))
        .Constructor("constructor Create", createNamed)
        .Method("procedure SaveToStream(Stream: TStream)",
                [](TvpXMLDocument *o, TvpMethodHelper *C) { Need<TStream>(C, 0)->WriteBuffer(o->SaveToBytes()); })
        .Method("procedure LoadFromStream(Stream: TStream)",
                [](TvpXMLDocument *o, TvpMethodHelper *C) { o->LoadFromBytes(Need<TStream>(C, 0)->ReadRest()); })
        .Method("procedure SaveToFile(const FileName: String)",
                [](TvpXMLDocument *o, TvpMethodHelper *C) { o->SaveToFile(ArgText(C, 0)); })
        .Method("procedure LoadFromFile(const FileName: String)",
                [](TvpXMLDocument *o, TvpMethodHelper *C) { o->LoadFromFile(ArgText(C, 0)); })
        .Property("Root", "TvpXMLItem", [](TvpXMLDocument *o) { return Obj(o->Root()); });
}
