// Assign and AssignAll copy an element without writing it as text: the copy
// must hold exactly what saving the source into a stream (with default
// values) and loading the copy from it gives.
#include "report/model/lvxBands.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxFillsFrames.h"
#include "report/model/lvxFormats.h"
#include "report/model/lvxLinePictureView.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxXMLSerializer.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "platform/core/Variant.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include <QImage>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Held as a whole number, so that a value outside the names can be held.
enum TProbeKind : int { pkOne, pkTwo, pkThree };

// One static TEnumInfo is shared by Kind and Kinds; its last argument names the set type.
const TEnumInfo &probeKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TProbeKind"), {QStringLiteral("pkOne"), QStringLiteral("pkTwo"),
                                                                  QStringLiteral("pkThree")},
                                QStringLiteral("TProbeKinds"));
    return info;
}

// An element with a property of every kind the serializer writes, and data
// of its own defined as binary.
class TCopyProbe : public TlvxView {
    QUIRAMOR_CLASS(TCopyProbe, TlvxView)
public:
    // The probe owns Lines and deletes it in the destructor; Publish exposes it as an object
    // property, not as a reference.
    explicit TCopyProbe(TComponent *AOwner = nullptr) : TlvxView(AOwner), Lines(new TStringList) {}
    ~TCopyProbe() override { delete Lines; }
    void DefineProperties(TFiler *Filer) override
    {
        TlvxView::DefineProperties(Filer);
        // Blob is written as raw bytes only when it is not empty (the last argument). On reading,
        // it takes every byte left in the stream from the current position.
        Filer->DefineBinaryProperty(
            QStringLiteral("Blob"),
            [this](TStream *S) {
                Blob.resize(int(S->Size() - S->Position()));
                S->ReadBuffer(Blob.data(), Blob.size());
            },
            [this](TStream *S) { S->WriteBuffer(Blob); }, !Blob.isEmpty());
    }

    qint64 Big = 0;
    int Count = 0;
    QChar Letter = QLatin1Char('a');
    TProbeKind Kind = pkOne;
    TSet<TProbeKind> Kinds;
    QString Caption;
    Variant Value;
    TStringList *Lines;
    // Link is published as a reference, so dump compares it by class and name rather than by
    // content.
    TlvxComponent *Link = nullptr;
    QByteArray Blob;

private:
    static void Publish(TPublisher<TCopyProbe> &P)
    {
        P.Int64("Big", &TCopyProbe::Big, &TCopyProbe::Big);
        // Count and Kind declare defaults of 0 and pkOne; the other properties declare none.
        P.Integer("Count", &TCopyProbe::Count, &TCopyProbe::Count).Default(0);
        P.Char("Letter", &TCopyProbe::Letter, &TCopyProbe::Letter);
        P.Enum("Kind", probeKindInfo(), &TCopyProbe::Kind, &TCopyProbe::Kind).Default(pkOne);
        P.Set("Kinds", probeKindInfo(), &TCopyProbe::Kinds, &TCopyProbe::Kinds);
        P.String("Caption", &TCopyProbe::Caption, &TCopyProbe::Caption);
        P.Variant("Value", &TCopyProbe::Value, &TCopyProbe::Value);
        P.Object("Lines", &TCopyProbe::Lines);
        P.Reference("Link", &TCopyProbe::Link, &TCopyProbe::Link);
    }
};

// The copy as Assign stood for it: the source saved into a stream with
// default values and without children, the copy loaded from it.
void assignThroughText(TlvxComponent *Dst, TlvxComponent *Src, bool Children = false)
{
    TMemoryStream buf;
    Src->SaveToStream(&buf, Children, true, false);
    // Rewound so that loading starts from the first byte written.
    buf.SetPosition(0);
    Dst->LoadFromStream(&buf);
}

QByteArray saved(TlvxComponent *C, bool Children = false)
{
    TMemoryStream s;
    // Compares the written form of both copies, which catches differences the dumped values alone
    // could miss.
    C->SaveToStream(&s, Children, true);
    return s.Bytes();
}

QString exact(long double v)
{
    char text[64];
    // %La prints the long double in hexadecimal floating point, so two values read the same only
    // when every bit agrees; 0 and -0 also differ.
    std::snprintf(text, sizeof text, "%La", v);
    return QString::fromLatin1(text);
}

// Every UTF-16 unit outside printable ASCII by its number, so that a lone
// surrogate survives the comparison.
QString visible(const QString &Text)
{
    QString out;
    for (const QChar c : Text)
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

// Every published value of Obj and of its sub-objects, floats to the last
// bit, references by name and place, plus the element's text and the data
// it defines.
void dump(QString &Out, TPersistent *Obj, const QString &Prefix, int Depth = 0)
{
    // Depth is capped at 4, so sub-objects that lead back into each other cannot recurse without
    // end.
    if (!Obj || Depth > 4)
        return;
    for (const TPropInfo *p : Obj->ClassType()->Properties()) {
        const QString name = Prefix + p->Name();
        Out += name + QLatin1Char('=');
        try {
            switch (p->Kind()) {
            case tkInteger:
            case tkChar:
            case tkEnumeration:
            case tkSet:
            // Ordinal kinds, including 64-bit values and sets, are compared by their number.
            case tkInt64: Out += QString::number(p->GetOrd(Obj)); break;
            case tkFloat: Out += exact(p->GetFloat(Obj)); break;
            case tkString: Out += visible(p->GetStr(Obj)); break;
            case tkVariant: {
                Variant v;
                p->GetVariant(Obj, v);
                // The variant's type number comes first, so an integer 1 and a string "1" dump
                // differently.
                Out += QString::number(v.VarType()) + QLatin1Char(':') + visible(v.IsNull() || v.IsEmpty() ? QString() : v.ToString());
                break;
            }
            case tkClass: {
                TObject *o = p->GetObject(Obj);
                // References are compared by class and name. A sub-component reached through a
                // reference falls through to the branches below and is dumped by content, like an
                // owned object.
                if (p->IsReference() && !(ClassCast<TComponent>(o) && ClassCast<TComponent>(o)->ComponentStyle().Contains(csSubComponent))) {
                    auto *c = ClassCast<TComponent>(o);
                    Out += c ? c->ClassName() + QLatin1Char(':') + c->Name() : QStringLiteral("nil");
                } else if (auto *list = ClassCast<TStrings>(o)) {
                    Out += visible(list->Text());
                } else if (auto *wide = ClassCast<TlvxWideStrings>(o)) {
                    Out += visible(wide->Text());
                } else if (auto *sub = ClassCast<TPersistent>(o)) {
                    Out += QLatin1Char('{');
                    dump(Out, sub, name + QLatin1Char('.'), Depth + 1);
                    Out += QLatin1Char('}');
                }
                break;
            }
            case tkMethod: break;
            }
        } catch (const Exception &e) {
            // A getter that throws records its message instead of aborting, so both copies must
            // fail in the same way.
            Out += QStringLiteral("!") + e.Message();
        }
        Out += QLatin1Char('\n');
    }
    if (auto *element = ClassCast<TlvxComponent>(Obj)) {
        // SerializedLines, when present, adds the element's own text to the comparison.
        if (TlvxWideStrings *lines = element->SerializedLines())
            Out += Prefix + QStringLiteral("<text>=") + visible(lines->Text()) + QLatin1Char('\n');
        // The formats and highlights of a memo are compared by count.
        if (auto *memo = ClassCast<TlvxCustomMemoView>(Obj))
            Out += QStringLiteral("<formats>=%1 <highlights>=%2\n")
                       .arg(memo->Formats()->Count())
                       .arg(memo->Highlights()->Count());
    }
    TMemoryStream data;
    TWriter writer(&data);
    // WriteProperties brings the data an element defines itself, such as Blob or a picture, into
    // the dump as hex.
    writer.WriteProperties(Obj);
    Out += Prefix + QStringLiteral("<data>=") + QString::fromLatin1(data.Bytes().toHex()) + QLatin1Char('\n');
}

QString dumped(TlvxComponent *C, bool Children = false)
{
    QString out;
    dump(out, C, QString());
    // The child count is compared even when children are not descended into, so Assign must leave
    // the same child list that loading leaves.
    out += QStringLiteral("<children>=%1\n").arg(C->Objects().Count());
    if (Children)
        for (TlvxComponent *child : C->Objects().List())
            out += QStringLiteral("[") + child->Name() + QStringLiteral("]\n") + dumped(child, true);
    return out;
}

// Every writable published value of Obj (and of its sub-objects) set to
// something other than what a new object holds.
void vary(TPersistent *Obj, int Seed, int Depth = 0)
{
    if (!Obj || Depth > 3)
        return;
    // k differs for each property and each Seed, so neighbouring properties and nested objects get
    // different values. For example, Seed 7 gives the first integer 3 + 8 % 5 = 6.
    int k = Seed;
    for (const TPropInfo *p : Obj->ClassType()->Properties()) {
        ++k;
        // A window keeps one default button: the copy made next takes it
        // from the source and the copy made before.
        if (p->Name() == QLatin1String("Default"))
            continue;
        try {
            switch (p->Kind()) {
            // Integers land in 3 to 7.
            case tkInteger: p->SetOrd(Obj, 3 + k % 5); break;
            case tkEnumeration:
                if (p->EnumInfo())
                    p->SetOrd(Obj, (p->GetOrd(Obj) + 1) % p->EnumInfo()->Count());
                break;
            // Sets get a bitmask of 1, 2 or 3.
            case tkSet: p->SetOrd(Obj, 1 + k % 3); break;
            // 1/3 + k has no short decimal form, so it shows whether floats keep every bit.
            case tkFloat: p->SetFloat(Obj, 1.0L / 3 + k); break;
            case tkString:
                // Name is left as it is. The text mixes quotes, an entity, a tag, CR LF and an
                // apostrophe so that escaping in the text form is exercised.
                if (p->Name() != QLatin1String("Name"))
                    p->SetStr(Obj, QStringLiteral("v%1 \"a\" &quot; <b>\r\nlinha 'c'").arg(k));
                break;
            case tkClass:
                // References stay as they are; owned sub-objects other than string lists are
                // varied in place.
                if (!p->IsReference())
                    if (auto *sub = ClassCast<TPersistent>(p->GetObject(Obj)); sub && !ClassCast<TStrings>(sub))
                        vary(sub, k, Depth + 1);
                break;
            default: break;
            }
        } catch (const Exception &) {
            // A value the property refuses: the next one.
        }
    }
}

// The element classes the registry knows by name that a template may hold
// (a report copies itself through the text).
QList<TClass> elementClasses()
{
    QList<TClass> out;
    // A class is taken once, and only if it can be created, is an element, is not the report and
    // is not abstract to the serializer.
    auto add = [&](TClass c) {
        if (c && c->CanCreate() && c->InheritsFrom(TlvxComponent::StaticClass()) && c != TlvxReport::StaticClass()
            && !TlvxXMLSerializer::IsAbstractElementClass(c) && !out.contains(c))
            out.append(c);
    };
    for (TClass c : lvxTemplateClasses())
        add(c);
    // These classes are found by name, the probe among them; a name GetClass does not know gives
    // null, which add skips.
    for (const char *name : {"TlvxCheckBoxView", "TlvxButtonControl", "TlvxEditControl", "TlvxUserDataSet",
                             "TlvxDBDataset", "TlvxDMPPage", "TlvxDMPMemoView", "TlvxDMPLineView", "TlvxDMPCommand",
                             "TCopyProbe"})
        add(GetClass(QString::fromLatin1(name)));
    return out;
}

struct TCopyFixture {
    // Outside the report, and gone after it.
    std::unique_ptr<TCopyProbe> Stray = std::make_unique<TCopyProbe>();
    TlvxReport Report;
    TlvxReportPage *Page;
    TlvxMasterData *Band;
    TlvxUserDataSet *Data;

    // Builds Report, then Page1, then Band1, with the dataset Dados on the page; Make creates new
    // elements on Band1.
    TCopyFixture()
    {
        Page = new TlvxReportPage(&Report);
        Page->SetName(QStringLiteral("Page1"));
        Band = new TlvxMasterData(Page);
        Band->SetName(QStringLiteral("Band1"));
        Data = new TlvxUserDataSet(Page);
        Data->SetName(QStringLiteral("Dados"));
    }
    template <class T> T *Make(const QString &Name)
    {
        auto *c = new T(Band);
        c->SetName(Name);
        return c;
    }
};

// The copy through Assign and the copy through the text, made side by side
// under the same parent, hold the same values and report the same errors.
void expectSameCopies(TlvxReport &Report, TlvxComponent *Src, TlvxComponent *Parent, const char *What)
{
    SCOPED_TRACE(What);
    std::unique_ptr<TlvxComponent> byText(static_cast<TlvxComponent *>(Src->ClassType()->Create(Parent)));
    std::unique_ptr<TlvxComponent> byAssign(static_cast<TlvxComponent *>(Src->ClassType()->Create(Parent)));
    // Errors are cleared before each copy, so each list holds only what that copy reported.
    Report.Errors().clear();
    assignThroughText(byText.get(), Src);
    const QStringList textErrors = Report.Errors();
    Report.Errors().clear();
    byAssign->Assign(Src);
    EXPECT_EQ(Report.Errors().join(QLatin1Char('\n')).toStdString(), textErrors.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(dumped(byAssign.get()).toStdString(), dumped(byText.get()).toStdString());
    EXPECT_EQ(saved(byAssign.get()).toStdString(), saved(byText.get()).toStdString());
    // The copy must not stay in loading state once Assign returns.
    EXPECT_FALSE(byAssign->IsLoading());
}

QByteArray pngBytes()
{
    // A 3 by 2 solid image gives real PNG bytes for the picture case.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    TPngImage png;
    png.SetImage(img);
    return png.SaveToData();
}

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TCopyProbe)

TEST(LvxElementCopy, EveryElementClassCopiesAsItsText)
{
    const QList<TClass> classes = elementClasses();
    // Requiring at least 30 classes guards against the lookups quietly finding only a few.
    ASSERT_GE(classes.size(), 30);
    for (TClass cls : classes) {
        SCOPED_TRACE(cls->ClassName().toStdString());
        // Standing alone, and inside a report where references resolve.
        for (const bool varied : {false, true}) {
            // Created with no owner, and copied with a fresh report made for that call, which
            // lives to the end of the full expression.
            std::unique_ptr<TlvxComponent> alone(static_cast<TlvxComponent *>(cls->Create(nullptr)));
            if (varied)
                vary(alone.get(), 0);
            expectSameCopies(*std::make_unique<TlvxReport>(), alone.get(), nullptr, varied ? "alone, varied" : "alone");
        }
        TCopyFixture f;
        auto *inside = static_cast<TlvxComponent *>(cls->Create(f.Band));
        inside->SetName(QStringLiteral("Obj1"));
        // Seed 7 differs from the alone runs, so the in-report case sees other values.
        vary(inside, 7);
        expectSameCopies(f.Report, inside, f.Band, "in a report, varied");
    }
}

TEST(LvxElementCopy, ValuesTheTextChangesOrRefusesAreCopiedAsReadFromIt)
{
    // A lone high surrogate, a letter, then a lone low surrogate: neither surrogate pairs with the
    // other, so the text is not valid UTF-16.
    const QString surrogate = QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC01);
    struct Case {
        const char *What;
        std::function<TlvxComponent *(TCopyFixture &)> Make;
    };
    const Case cases[] = {
        {"floats with many decimals, huge, tiny, negative zero",
         [](TCopyFixture &f) {
             auto *m = f.Make<TlvxMemoView>(QStringLiteral("M1"));
             m->SetLeft(1.0L / 3);
             m->SetTop(12345.678901234567891L);
             m->SetWidth(1e20L);
             // -0 differs from 0 only in its sign bit, which exact shows.
             m->SetHeight(-0.0L);
             m->Frame()->SetWidth(1e-7L);
             return m;
         }},
        {"a float that is not a number is refused on reading",
         [](TCopyFixture &f) {
             auto *m = f.Make<TlvxMemoView>(QStringLiteral("M1"));
             m->SetLeft(std::numeric_limits<long double>::quiet_NaN());
             m->SetWidth(std::numeric_limits<long double>::infinity());
             return m;
         }},
        {"memo text with line breaks, quotes, references, NUL and odd characters",
         [&](TCopyFixture &f) {
             auto *m = f.Make<TlvxMemoView>(QStringLiteral("M1"));
             m->Memo()->SetText(QStringLiteral("linha 1\r\n\"aspas\" &quot; &amp; &#65; <b> 'D\u00C1vila'\tfim\r\n")
                                + QChar(0) + QStringLiteral(" ld=\"0\" ") + surrogate + QStringLiteral("\r\n"));
             return m;
         }},
        {"sub-object values, a dataset reference and nested formats",
         [](TCopyFixture &f) {
             auto *m = f.Make<TlvxMemoView>(QStringLiteral("M1"));
             m->Font()->SetName(QStringLiteral("Times New Roman"));
             m->Font()->SetSize(14);
             m->Font()->SetStyle({fsBold, fsItalic});
             m->Frame()->SetTyp({ftLeft, ftTop});
             m->SetDataSet(f.Data);
             m->SetDataField(QStringLiteral("Nome & \"Sobrenome\""));
             m->Highlight()->SetCondition(QStringLiteral("<Valor> > 0"));
             m->Formats()->Add();
             // The first Add leaves a format as made; the second also sets a format string.
             m->Formats()->Add()->FormatStr = QStringLiteral("%2.2n");
             return m;
         }},
        {"a picture travels as its defined data",
         [](TCopyFixture &f) {
             auto *p = f.Make<TlvxPictureView>(QStringLiteral("P1"));
             TPngImage png;
             png.LoadFromData(pngBytes());
             p->Picture()->Assign(&png);
             return p;
         }},
        {"every kind of value: 64-bit past 32 bits, character, set, variant, list, reference, binary data",
         [&](TCopyFixture &f) {
             // Outro is made first, so P1's reference points to an element already under the band.
             auto *other = f.Make<TCopyProbe>(QStringLiteral("Outro"));
             auto *p = f.Make<TCopyProbe>(QStringLiteral("P1"));
             // 2^40 + 5 does not fit in 32 bits.
             p->Big = (qint64(1) << 40) + 5;
             p->Count = -7;
             p->Letter = QChar(0x00E9);
             p->Kind = pkThree;
             p->Kinds = {pkOne, pkThree};
             p->Caption = QStringLiteral("&quot;") + surrogate;
             p->Value = Variant(QStringLiteral("a&quot;b\r\nc"));
             p->Lines->SetText(QStringLiteral("um\r\n&lt;dois&gt;\r\n"));
             p->Link = other;
             // Four bytes, 0x00, 0x01, 0xFF and 'z', given with an explicit size so the leading
             // zero byte is kept.
             p->Blob = QByteArray("\x00\x01\xFFz", 4);
             return p;
         }},
        {"ordinals at the edges: past 32 bits, outside the enumeration, a set's top bit",
         [](TCopyFixture &f) {
             auto *p = f.Make<TCopyProbe>(QStringLiteral("P1"));
             // -(2^33) - 1 is negative and past 32 bits.
             p->Big = -(qint64(1) << 33) - 1;
             p->Count = std::numeric_limits<int>::min();
             // 9 lies outside pkOne to pkThree and can be held because the enum is an int.
             p->Kind = TProbeKind(9);
             // Bits 0 and 31 are set, so the set's top bit is exercised.
             p->Kinds = TSet<TProbeKind>::FromBits(0x80000001u);
             return p;
         }},
        {"a reference to an element outside the report",
         [](TCopyFixture &f) {
             auto *p = f.Make<TCopyProbe>(QStringLiteral("P1"));
             f.Stray->SetName(QStringLiteral("Solto"));
             // Stray is not owned by the report, so the reference points outside it.
             p->Link = f.Stray.get();
             return p;
         }},
    };
    for (const Case &c : cases) {
        TCopyFixture f;
        TlvxComponent *src = c.Make(f);
        expectSameCopies(f.Report, src, f.Band, c.What);
    }
}

TEST(LvxElementCopy, AssignClearsTheCopysChildrenAndKeepsItsName)
{
    TCopyFixture f;
    auto *src = f.Make<TlvxMemoView>(QStringLiteral("Fonte"));
    src->Memo()->SetText(QStringLiteral("texto"));
    auto *band = new TlvxMasterData(f.Page);
    band->SetName(QStringLiteral("Band2"));
    auto *dst = new TlvxMemoView(band);
    dst->SetName(QStringLiteral("Destino"));
    auto *child = new TlvxMemoView(dst);
    child->SetName(QStringLiteral("Filho"));
    // Assign removes Filho from the destination and keeps the name Destino; the memo text comes
    // back with a trailing CR LF.
    dst->Assign(src);
    EXPECT_EQ(dst->Name(), QStringLiteral("Destino"));
    EXPECT_EQ(dst->Objects().Count(), 0);
    EXPECT_EQ(dst->Memo()->Text(), QStringLiteral("texto\r\n"));
    // Filho is gone from the whole report, not only from dst's list.
    EXPECT_EQ(f.Report.FindObject(QStringLiteral("Filho")), nullptr);
}

TEST(LvxElementCopy, AssignAllCopiesTheSubtreeAsItsText)
{
    TCopyFixture f;
    // 40.25 and 2/3 check that floats keep every bit in the band and in a child.
    f.Band->SetHeight(40.25L);
    auto *m = f.Make<TlvxMemoView>(QStringLiteral("Memo1"));
    m->Memo()->SetText(QStringLiteral("D'\u00C1vila \"x\"\r\n"));
    m->SetLeft(2.0L / 3);
    auto *inner = new TlvxShapeView(f.Band);
    inner->SetName(QStringLiteral("Shape1"));
    auto *probe = f.Make<TCopyProbe>(QStringLiteral("Probe1"));
    // probe links to a sibling inside the copied subtree, so the copy's reference must resolve
    // among the copied children.
    probe->Link = m;
    probe->Caption = QStringLiteral("\u00E7\u00E3o");

    for (const bool withOddText : {false, true}) {
        SCOPED_TRACE(withOddText ? "a text the document form changes" : "plain texts");
        // On the second pass the caption becomes a lone low surrogate followed by a tab.
        if (withOddText)
            probe->Caption = QString(QChar(0xDC00)) + QStringLiteral("tab\there");
        // Both new bands sit on the page that holds the source, so both copies land in the same
        // report.
        auto byText = std::make_unique<TlvxMasterData>(f.Page);
        auto byAssign = std::make_unique<TlvxMasterData>(f.Page);
        f.Report.Errors().clear();
        // The text copy also writes children, matching AssignAll.
        assignThroughText(byText.get(), f.Band, true);
        const QStringList textErrors = f.Report.Errors();
        f.Report.Errors().clear();
        byAssign->AssignAll(f.Band);
        EXPECT_EQ(f.Report.Errors().join(QLatin1Char('\n')).toStdString(), textErrors.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(dumped(byAssign.get(), true).toStdString(), dumped(byText.get(), true).toStdString());
        EXPECT_EQ(saved(byAssign.get(), true).toStdString(), saved(byText.get(), true).toStdString());
    }
}
