#include "script/vp_iclassesrtti.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "script/vp_xml.h"
#include <algorithm>

TvpRTTIModule *vpCreateClassesFunctions(TvpScript *AScript)
{
    return new TvpClassesFunctions(AScript);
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

int32_t ArgInt(TvpMethodHelper *C, int I)
{
    return C->GetVParam(I).ToInt32();
}

TObject *ArgObject(TvpMethodHelper *C, int I)
{
    return vpVariantToObject(C->GetVParam(I));
}

template <class T> T *Arg(TvpMethodHelper *C, int I)
{
    return vpVariantToObjectAs<T>(C->GetVParam(I));
}

template <class T> T *Need(TvpMethodHelper *C, int I)
{
    return vpRequiredObjectAs<T>(C->GetVParam(I), C->Name());
}

Variant Int(int32_t V)
{
    return Variant(V);
}

Variant Obj(const TObject *O)
{
    return vpObjectToVariant(O);
}

// The element's data pointer travels as the integer a script stored in it.
int32_t DataAsInt(const void *P)
{
    return int32_t(reinterpret_cast<intptr_t>(P));
}

void *IntAsData(int32_t V)
{
    return reinterpret_cast<void *>(intptr_t(V));
}

// Stream Read and Write carry bytes in a text buffer one byte per
// character (Latin-1), so any byte round-trips; a character above U+00FF
// is written as "?".
Variant StreamRead(TStream *S, TvpMethodHelper *C)
{
    const int32_t count = std::max(ArgInt(C, 1), 0);
    QByteArray bytes(count, '\0');
    const qint64 n = count > 0 ? S->Read(bytes.data(), count) : 0;
    C->SetVParam(0, Variant(QString::fromLatin1(bytes.constData(), qsizetype(n))));
    return Int(int32_t(n));
}

Variant StreamWrite(TStream *S, TvpMethodHelper *C)
{
    const QByteArray bytes = ArgText(C, 0).toLatin1();
    const qsizetype count = std::clamp<qsizetype>(ArgInt(C, 1), 0, bytes.size());
    return Int(int32_t(count > 0 ? S->Write(bytes.constData(), count) : 0));
}
} // namespace

TvpClassesFunctions::TvpClassesFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    auto call = [this](TObject *I, TClass C, const QString &N, TvpMethodHelper *H) { return CallMethod(I, C, N, H); };
    auto get = [this](TObject *I, TClass C, const QString &N) { return GetProp(I, C, N); };
    auto set = [this](TObject *I, TClass C, const QString &N, const Variant &V) { SetProp(I, C, N, V); };
    auto str = [](const char *t) { return QString::fromLatin1(t); };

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
    for (const auto &c : consts)
        s->AddConst(str(c.Name), QStringLiteral("Integer"), Variant(c.Value));

    s->AddEnum(QStringLiteral("TDuplicates"), QStringLiteral("dupIgnore, dupAccept, dupError"));
    s->AddEnum(QStringLiteral("TPrinterOrientation"), QStringLiteral("poPortrait, poLandscape"));

    auto methods = [&](TvpClassVariable *c, std::initializer_list<const char *> decls) {
        for (const char *d : decls)
            c->AddMethod(str(d), call);
    };

    if (TvpClassVariable *c = s->AddClass(TObject::StaticClass(), QString())) {
        c->AddConstructor(QStringLiteral("constructor Create"), call);
        methods(c, {"procedure Free", "function ClassName: String"});
    }
    if (TvpClassVariable *c = s->AddClass(TPersistent::StaticClass(), QStringLiteral("TObject")))
        methods(c, {"procedure Assign(Source: TPersistent)"});
    s->AddClass(TCollectionItem::StaticClass(), QStringLiteral("TPersistent"));
    if (TvpClassVariable *c = s->AddClass(TCollection::StaticClass(), QStringLiteral("TPersistent"))) {
        methods(c, {"procedure Clear"});
        c->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"), get);
        c->AddDefaultProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("TCollectionItem"), call, true);
    }
    if (TvpClassVariable *c = s->AddClass(TList::StaticClass(), QStringLiteral("TObject"))) {
        methods(c, {"function Add(Item: TObject): Integer", "procedure Clear", "procedure Delete(Index: Integer)",
                    "function IndexOf(Item: TObject): Integer", "procedure Insert(Index: Integer; Item: TObject)",
                    "function Remove(Item: TObject): Integer"});
        c->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"), get);
        c->AddDefaultProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("TObject"), call);
    }
    if (TvpClassVariable *c = s->AddClass(TStrings::StaticClass(), QStringLiteral("TPersistent"))) {
        c->AddConstructor(QStringLiteral("constructor Create"), call);
        methods(c, {"function Add(const S: string): Integer", "function AddObject(const S: string; AObject: TObject): Integer",
                    "procedure Clear", "procedure Delete(Index: Integer)", "function IndexOf(const S: string): Integer",
                    "function IndexOfName(const Name: string): Integer", "function IndexOfObject(AObject: TObject): Integer",
                    "procedure Insert(Index: Integer; const S: string)",
                    "procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
                    "procedure LoadFromFile(const FileName: string)", "procedure LoadFromStream(Stream: TStream)",
                    "procedure SaveToFile(const FileName: string)", "procedure Move(CurIndex, NewIndex: Integer)",
                    "procedure SaveToStream(Stream: TStream)"});
        c->AddProperty(QStringLiteral("CommaText"), QStringLiteral("string"), get, set);
        c->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"), get);
        c->AddIndexProperty(QStringLiteral("Names"), QStringLiteral("Integer"), QStringLiteral("string"), call, true);
        c->AddIndexProperty(QStringLiteral("Objects"), QStringLiteral("Integer"), QStringLiteral("TObject"), call);
        c->AddIndexProperty(QStringLiteral("Values"), QStringLiteral("String"), QStringLiteral("string"), call);
        c->AddDefaultProperty(QStringLiteral("Strings"), QStringLiteral("Integer"), QStringLiteral("string"), call);
        c->AddProperty(QStringLiteral("Text"), QStringLiteral("string"), get, set);
    }
    if (TvpClassVariable *c = s->AddClass(TStringList::StaticClass(), QStringLiteral("TStrings"))) {
        methods(c, {"function Find(s: String; var Index: Integer): Boolean", "procedure Sort"});
        c->AddProperty(QStringLiteral("Duplicates"), QStringLiteral("TDuplicates"), get, set);
        c->AddProperty(QStringLiteral("Sorted"), QStringLiteral("Boolean"), get, set);
    }
    if (TvpClassVariable *c = s->AddClass(TStream::StaticClass(), QStringLiteral("TObject"))) {
        methods(c, {"function Read(var Buffer: string; Count: Longint): Longint",
                    "function Write(Buffer: string; Count: Longint): Longint",
                    "function Seek(Offset: Longint; Origin: Word): Longint",
                    "function CopyFrom(Source: TStream; Count: Longint): Longint"});
        c->AddProperty(QStringLiteral("Position"), QStringLiteral("Longint"), get, set);
        c->AddProperty(QStringLiteral("Size"), QStringLiteral("Longint"), get);
    }
    if (TvpClassVariable *c = s->AddClass(TFileStream::StaticClass(), QStringLiteral("TStream")))
        c->AddConstructor(QStringLiteral("constructor Create(Filename: String; Mode: Word)"), call);
    if (TvpClassVariable *c = s->AddClass(TMemoryStream::StaticClass(), QStringLiteral("TStream")))
        methods(c, {"procedure Clear", "procedure LoadFromStream(Stream: TStream)", "procedure LoadFromFile(Filename: String)",
                    "procedure SaveToStream(Stream: TStream)", "procedure SaveToFile(Filename: String)"});
    if (TvpClassVariable *c = s->AddClass(TComponent::StaticClass(), QStringLiteral("TPersistent"))) {
        c->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
        c->AddProperty(QStringLiteral("Owner"), QStringLiteral("TComponent"), get);
    }
    if (TvpClassVariable *c = s->AddClass(TvpXMLItem::StaticClass(), QStringLiteral("TObject"))) {
        c->AddConstructor(QStringLiteral("constructor Create"), call);
        methods(c, {"procedure AddItem(Item: TvpXMLItem)", "procedure Clear", "procedure InsertItem(Index: Integer; Item: TvpXMLItem)",
                    "function Add: TvpXMLItem", "function Find(const Name: String): Integer",
                    "function FindItem(const Name: String): TvpXMLItem", "function Root: TvpXMLItem"});
        c->AddProperty(QStringLiteral("Data"), QStringLiteral("Integer"), get, set);
        c->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"), get);
        c->AddDefaultProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("TvpXMLItem"), call, true);
        c->AddIndexProperty(QStringLiteral("Prop"), QStringLiteral("String"), QStringLiteral("String"), call);
        c->AddProperty(QStringLiteral("Name"), QStringLiteral("String"), get, set);
        c->AddProperty(QStringLiteral("Parent"), QStringLiteral("TvpXMLItem"), get);
        c->AddProperty(QStringLiteral("Text"), QStringLiteral("String"), get, set);
    }
    if (TvpClassVariable *c = s->AddClass(TvpXMLDocument::StaticClass(), QStringLiteral("TObject"))) {
        c->AddConstructor(QStringLiteral("constructor Create"), call);
        methods(c, {"procedure SaveToStream(Stream: TStream)", "procedure LoadFromStream(Stream: TStream)",
                    "procedure SaveToFile(const FileName: String)", "procedure LoadFromFile(const FileName: String)"});
        c->AddProperty(QStringLiteral("Root"), QStringLiteral("TvpXMLItem"), get);
    }
}

Variant TvpClassesFunctions::CallMethod(TObject *Instance, TClass ClassType, const QString &N, TvpMethodHelper *C)
{
    Variant result = Int(0);
    if (ClassType == TObject::StaticClass()) {
        if (Is(N, "CREATE"))
            result = Obj(C->ConstructedClass()->Create(nullptr));
        else if (Is(N, "FREE"))
            delete Instance;
        else if (Is(N, "CLASSNAME"))
            result = Variant(vpCheckInstance(Instance, C->Name())->ClassName());
    } else if (ClassType == TPersistent::StaticClass()) {
        if (Is(N, "ASSIGN"))
            vpInstanceAs<TPersistent>(Instance, C->Name())->Assign(Arg<TPersistent>(C, 0));
    } else if (ClassType == TCollection::StaticClass()) {
        auto *o = vpInstanceAs<TCollection>(Instance, C->Name());
        if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "ITEMS.GET"))
            result = Obj(o->Items(ArgInt(C, 0)));
    } else if (ClassType == TList::StaticClass()) {
        auto *o = vpInstanceAs<TList>(Instance, C->Name());
        if (Is(N, "ADD"))
            result = Int(o->Add(ArgObject(C, 0)));
        else if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "DELETE"))
            o->Delete(ArgInt(C, 0));
        else if (Is(N, "INDEXOF"))
            result = Int(o->IndexOf(ArgObject(C, 0)));
        else if (Is(N, "INSERT"))
            o->Insert(ArgInt(C, 0), ArgObject(C, 1));
        else if (Is(N, "REMOVE"))
            result = Int(o->Remove(ArgObject(C, 0)));
        else if (Is(N, "ITEMS.GET"))
            result = Obj(static_cast<TObject *>(o->Items(ArgInt(C, 0))));
        else if (Is(N, "ITEMS.SET"))
            o->SetItems(ArgInt(C, 0), ArgObject(C, 1));
    } else if (ClassType == TStrings::StaticClass()) {
        if (Is(N, "CREATE"))
            return Obj(C->ConstructedClass()->Create(nullptr));
        auto *o = vpInstanceAs<TStrings>(Instance, C->Name());
        if (Is(N, "ADD"))
            result = Int(o->Add(ArgText(C, 0)));
        else if (Is(N, "ADDOBJECT"))
            result = Int(o->AddObject(ArgText(C, 0), ArgObject(C, 1)));
        else if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "DELETE"))
            o->Delete(ArgInt(C, 0));
        else if (Is(N, "INDEXOF"))
            result = Int(o->IndexOf(ArgText(C, 0)));
        else if (Is(N, "INDEXOFNAME"))
            result = Int(o->IndexOfName(ArgText(C, 0)));
        else if (Is(N, "INDEXOFOBJECT"))
            result = Int(o->IndexOfObject(ArgObject(C, 0)));
        else if (Is(N, "INSERT"))
            o->Insert(ArgInt(C, 0), ArgText(C, 1));
        else if (Is(N, "INSERTOBJECT"))
            o->InsertObject(ArgInt(C, 0), ArgText(C, 1), ArgObject(C, 2));
        else if (Is(N, "LOADFROMFILE"))
            o->LoadFromFile(ArgText(C, 0));
        else if (Is(N, "LOADFROMSTREAM"))
            o->LoadFromStream(Need<TStream>(C, 0));
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(ArgText(C, 0));
        else if (Is(N, "MOVE"))
            o->Move(ArgInt(C, 0), ArgInt(C, 1));
        else if (Is(N, "SAVETOSTREAM"))
            o->SaveToStream(Need<TStream>(C, 0));
        else if (Is(N, "NAMES.GET"))
            result = Variant(o->Names(ArgInt(C, 0)));
        else if (Is(N, "OBJECTS.GET"))
            result = Obj(o->Objects(ArgInt(C, 0)));
        else if (Is(N, "OBJECTS.SET"))
            o->SetObjects(ArgInt(C, 0), ArgObject(C, 1));
        else if (Is(N, "VALUES.GET"))
            result = Variant(o->Values(ArgText(C, 0)));
        else if (Is(N, "VALUES.SET"))
            o->SetValues(ArgText(C, 0), ArgText(C, 1));
        else if (Is(N, "STRINGS.GET"))
            result = Variant(o->Strings(ArgInt(C, 0)));
        else if (Is(N, "STRINGS.SET"))
            o->SetStrings(ArgInt(C, 0), ArgText(C, 1));
    } else if (ClassType == TStringList::StaticClass()) {
        auto *o = vpInstanceAs<TStringList>(Instance, C->Name());
        if (Is(N, "FIND")) {
            int index = ArgInt(C, 1);
            result = Variant(o->Find(ArgText(C, 0), index));
            C->SetVParam(1, Int(index));
        } else if (Is(N, "SORT")) {
            o->Sort();
        }
    } else if (ClassType == TStream::StaticClass()) {
        auto *o = vpInstanceAs<TStream>(Instance, C->Name());
        if (Is(N, "READ"))
            result = StreamRead(o, C);
        else if (Is(N, "WRITE"))
            result = StreamWrite(o, C);
        else if (Is(N, "SEEK"))
            result = Variant(int64_t(o->Seek(C->GetVParam(0).ToInt64(), ArgInt(C, 1))));
        else if (Is(N, "COPYFROM"))
            result = Variant(int64_t(o->CopyFrom(Need<TStream>(C, 0), C->GetVParam(1).ToInt64())));
    } else if (ClassType == TFileStream::StaticClass()) {
        if (Is(N, "CREATE"))
            result = Obj(new TFileStream(ArgText(C, 0), unsigned(ArgInt(C, 1))));
    } else if (ClassType == TMemoryStream::StaticClass()) {
        auto *o = vpInstanceAs<TMemoryStream>(Instance, C->Name());
        if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "LOADFROMSTREAM"))
            o->LoadFromStream(Need<TStream>(C, 0));
        else if (Is(N, "LOADFROMFILE"))
            o->LoadFromFile(ArgText(C, 0));
        else if (Is(N, "SAVETOSTREAM"))
            o->SaveToStream(Need<TStream>(C, 0));
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(ArgText(C, 0));
    } else if (ClassType == TComponent::StaticClass()) {
        if (Is(N, "CREATE"))
            result = Obj(C->ConstructedClass()->Create(Arg<TComponent>(C, 0)));
    } else if (ClassType == TvpXMLItem::StaticClass()) {
        if (Is(N, "CREATE"))
            return Obj(C->ConstructedClass()->Create(nullptr));
        auto *o = vpInstanceAs<TvpXMLItem>(Instance, C->Name());
        if (Is(N, "ADDITEM"))
            o->AddItem(Need<TvpXMLItem>(C, 0));
        else if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "INSERTITEM"))
            o->InsertItem(ArgInt(C, 0), Need<TvpXMLItem>(C, 1));
        else if (Is(N, "ADD"))
            result = Obj(o->Add());
        else if (Is(N, "FIND"))
            result = Int(o->Find(ArgText(C, 0)));
        else if (Is(N, "FINDITEM"))
            result = Obj(o->FindItem(ArgText(C, 0)));
        else if (Is(N, "ROOT"))
            result = Obj(o->Root());
        else if (Is(N, "ITEMS.GET"))
            result = Obj(o->Items(ArgInt(C, 0)));
        else if (Is(N, "PROP.GET"))
            result = Variant(o->Prop(ArgText(C, 0)));
        else if (Is(N, "PROP.SET"))
            o->SetProp(ArgText(C, 0), ArgText(C, 1));
    } else if (ClassType == TvpXMLDocument::StaticClass()) {
        if (Is(N, "CREATE"))
            return Obj(C->ConstructedClass()->Create(nullptr));
        auto *o = vpInstanceAs<TvpXMLDocument>(Instance, C->Name());
        if (Is(N, "SAVETOSTREAM"))
            Need<TStream>(C, 0)->WriteBuffer(o->SaveToBytes());
        else if (Is(N, "LOADFROMSTREAM"))
            o->LoadFromBytes(Need<TStream>(C, 0)->ReadRest());
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(ArgText(C, 0));
        else if (Is(N, "LOADFROMFILE"))
            o->LoadFromFile(ArgText(C, 0));
    }
    return result;
}

Variant TvpClassesFunctions::GetProp(TObject *Instance, TClass ClassType, const QString &N)
{
    if (ClassType == TCollection::StaticClass()) {
        if (Is(N, "COUNT"))
            return Int(Instance->As<TCollection>()->Count());
    } else if (ClassType == TList::StaticClass()) {
        if (Is(N, "COUNT"))
            return Int(Instance->As<TList>()->Count());
    } else if (ClassType == TStrings::StaticClass()) {
        auto *o = Instance->As<TStrings>();
        if (Is(N, "COMMATEXT"))
            return Variant(o->CommaText());
        if (Is(N, "COUNT"))
            return Int(o->Count());
        if (Is(N, "TEXT"))
            return Variant(o->Text());
    } else if (ClassType == TStringList::StaticClass()) {
        auto *o = Instance->As<TStringList>();
        if (Is(N, "DUPLICATES"))
            return Int(int32_t(o->Duplicates()));
        if (Is(N, "SORTED"))
            return Variant(o->Sorted());
    } else if (ClassType == TStream::StaticClass()) {
        auto *o = Instance->As<TStream>();
        if (Is(N, "POSITION"))
            return Variant(int64_t(o->Position()));
        if (Is(N, "SIZE"))
            return Variant(int64_t(o->Size()));
    } else if (ClassType == TComponent::StaticClass()) {
        if (Is(N, "OWNER"))
            return Obj(Instance->As<TComponent>()->Owner());
    } else if (ClassType == TvpXMLItem::StaticClass()) {
        auto *o = Instance->As<TvpXMLItem>();
        if (Is(N, "DATA"))
            return Int(DataAsInt(o->Data));
        if (Is(N, "COUNT"))
            return Int(o->Count());
        if (Is(N, "NAME"))
            return Variant(o->Name);
        if (Is(N, "PARENT"))
            return Obj(o->Parent());
        if (Is(N, "TEXT"))
            return Variant(o->Text);
    } else if (ClassType == TvpXMLDocument::StaticClass()) {
        if (Is(N, "ROOT"))
            return Obj(Instance->As<TvpXMLDocument>()->Root());
    }
    return Int(0);
}

void TvpClassesFunctions::SetProp(TObject *Instance, TClass ClassType, const QString &N, const Variant &Value)
{
    if (ClassType == TStrings::StaticClass()) {
        auto *o = Instance->As<TStrings>();
        if (Is(N, "COMMATEXT"))
            o->SetCommaText(Value.ToString());
        else if (Is(N, "TEXT"))
            o->SetText(Value.ToString());
    } else if (ClassType == TStringList::StaticClass()) {
        auto *o = Instance->As<TStringList>();
        if (Is(N, "DUPLICATES")) {
            const int32_t d = Value.ToInt32();
            if (d < dupIgnore || d > dupError)
                throw ERangeError(QStringLiteral("Valor fora do intervalo permitido"));
            o->SetDuplicates(TDuplicates(d));
        } else if (Is(N, "SORTED")) {
            o->SetSorted(Value.ToBool());
        }
    } else if (ClassType == TStream::StaticClass()) {
        if (Is(N, "POSITION"))
            Instance->As<TStream>()->SetPosition(Value.ToInt64());
    } else if (ClassType == TvpXMLItem::StaticClass()) {
        auto *o = Instance->As<TvpXMLItem>();
        if (Is(N, "DATA"))
            o->Data = IntAsData(Value.ToInt32());
        else if (Is(N, "NAME"))
            o->Name = Value.ToString();
        else if (Is(N, "TEXT"))
            o->Text = Value.ToString();
    }
}
