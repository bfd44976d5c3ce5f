/*
 * Tests for the serializer that turns report components into XML and back: whole documents, single
 * attribute texts, component strings, collections, string lists, references between components,
 * and the format switches. Each test builds its objects through the fixtures in "ModelFixtures.h",
 * runs a read or a write, and checks the properties or the exact text that result. The `load` and
 * `save` helpers pass a component's own LoadFromStream and SaveToStream through in-memory streams,
 * so the document layout is whatever those methods produce. Errors that do not stop a read are
 * collected in the serializer's or the report's error list, and several tests require that list to
 * stay empty.
 */
#include "ModelFixtures.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"

#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// A persistent object with one published string list, used to check how the serializer writes a
// TStringList property. The holder creates the list and frees it in its destructor.
class TLinesHolder : public TPersistent {
    QUIRAMOR_CLASS(TLinesHolder, TPersistent)
public:
    TLinesHolder() : Lines(new TStringList) {}
    ~TLinesHolder() override { delete Lines; }
    TStringList *Lines;

private:
    // Registers the list under "Lines". The serializer writes it as the single attribute
    // "Lines.Text", not as one attribute per line.
    static void Publish(TPublisher<TLinesHolder> &P) { P.Object("Lines", &TLinesHolder::Lines); }
};

// The exact bytes a save must produce, in the indented layout with CRLF line ends. The template
// test compares its output with this text byte for byte, so any change to attribute order, the
// decimal comma in "20,5" or escaping as &#34; must be made here too.
const QByteArray kTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
    "<TTestReport Title=\"Relat\xC3\xB3rio &#34;A&#34;\">\r\n"
    "  <TTestView Name=\"View1\" Left=\"10\" Top=\"20,5\" Width=\"100\" Height=\"30\" Caption=\"Ol\xC3\xA1\" "
    "Align=\"taRight\" Font.Name=\"Arial\">\r\n"
    "    <TTestView Name=\"View2\" Left=\"0\" Top=\"0\" Width=\"5\" Height=\"5\" Visible=\"False\" "
    "Font.Name=\"Arial\" Font.Size=\"12\" Link=\"View1\"/>\r\n"
    "  </TTestView>\r\n"
    "</TTestReport>\r\n";

// The component reads from a string stream wrapped around the raw bytes.
void load(TlvxComponent *root, const QByteArray &xml)
{
    TStringStream s(xml);
    root->LoadFromStream(&s);
}

// Collects everything SaveToStream writes and returns it unchanged, so callers can compare it with
// exact bytes.
QByteArray save(TlvxComponent *root)
{
    TMemoryStream s;
    root->SaveToStream(&s);
    return s.Bytes();
}

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TLinesHolder)

TEST(LvxXMLSerializer, TemplateRoundTripsByteForByte)
{
    TTestReport report;
    load(&report, kTemplate);
    ASSERT_EQ(report.Objects().Count(), 1);
    // The report's own list holds only View1, because View2 is nested inside View1 and is reached
    // through View1's Objects.
    auto *v1 = dynamic_cast<TTestView *>(report.Objects()[0]);
    ASSERT_TRUE(v1);
    auto *v2 = dynamic_cast<TTestView *>(v1->Objects()[0]);
    ASSERT_TRUE(v2);
    EXPECT_EQ(report.Title, QString::fromUtf8("Relatório \"A\""));
    EXPECT_EQ(double(v1->Top()), 20.5);
    EXPECT_EQ(v1->Align, taRight);
    EXPECT_FALSE(v2->Visible());
    EXPECT_EQ(v2->TestFont->Size, 12);
    EXPECT_EQ(v2->Link, v1);  // resolved after the whole tree
    EXPECT_EQ(v1->Owner(), &report);
    EXPECT_EQ(v2->Parent(), v1);
    // The Loaded hook runs exactly once per element, and IsLoading is cleared once the read ends.
    EXPECT_EQ(v1->LoadedCalls, 1);
    EXPECT_FALSE(v1->IsLoading());
    EXPECT_TRUE(report.Errors.isEmpty());
    // Attributes that hold declared defaults are not written, so a template without them saves
    // back to the same bytes.
    EXPECT_EQ(save(&report), kTemplate);
}

TEST(LvxXMLSerializer, UnknownClassIsReportedAndTheRestLoads)
{
    TTestReport report;
    QByteArray xml = kTemplate;
    // Places an element of an unregistered class before View2. Its error is recorded with the
    // class name, and View2 is still loaded. Finding it under "view2" shows that FindObject
    // ignores case.
    xml.replace("<TTestView Name=\"View2\"", "<TNaoExiste Name=\"X\"/><TTestView Name=\"View2\"");
    load(&report, xml);
    EXPECT_EQ(report.Errors, QStringList{QString::fromUtf8("Classe não encontrada TNaoExiste")});
    EXPECT_TRUE(report.FindObject("view2"));
}

TEST(LvxXMLSerializer, AttributeValues)
{
    // One view is reused across all cases, so a case keeps every value an earlier case set and
    // does not set again: Left 1.5 carries into cases three and four, and Size 14 carries into
    // cases four and five.
    TTestView view;
    TlvxXMLSerializer s;
    struct Case {
        const char *attrs;
        bool visible;
        double left;
        int size;
        TTestAlign align;
    } cases[] = {
        {"Visible=\"True\" Left=\"1.5\"", true, 1.5, 10, taNone},
        {"Visible=\"0\" Left=\"1,5\"", false, 1.5, 10, taNone},
        {"Visible=\"1\" Align=\"2\" Font.Size=\"14\"", true, 1.5, 14, taRight},
        {"Align=\"nonsense\" Nonexistent.Name=\"x\" Unknown=\"1\"", true, 1.5, 14, taRight},
        {"l=\"7\"", true, 7, 14, taRight},
    };
    // Booleans are read from "True", "0" or "1", and floats with either separator. An enum is read
    // by name or by ordinal, where "2" gives taRight. An unknown enum name, an unknown property or
    // an unknown nested property changes nothing and adds no error. "l" is a short form of Left.
    for (const auto &c : cases) {
        s.XMLToObj(c.attrs, &view);
        EXPECT_EQ(view.Visible(), c.visible) << c.attrs;
        EXPECT_EQ(double(view.Left()), c.left) << c.attrs;
        EXPECT_EQ(view.TestFont->Size, c.size) << c.attrs;
        EXPECT_EQ(view.Align, c.align) << c.attrs;
    }
    EXPECT_TRUE(s.Errors().isEmpty());
    // A bad value is reported and the other attributes still apply.
    s.XMLToObj("Left=\"abc\" Caption=\"ok\" Font.Size=\"x\"", &view);
    EXPECT_EQ(s.Errors().size(), 2);
    EXPECT_EQ(view.Caption, "ok");
}

TEST(LvxXMLSerializer, DefaultsAndAncestorsAreLeftOut)
{
    TTestView view, ancestor;
    TlvxXMLSerializer s;
    // Floats and non-empty strings are written; declared defaults are not.
    EXPECT_EQ(s.ObjToXML(&view), " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Font.Name=\"Arial\"");
    // Against an identical ancestor, nothing differs, so nothing is written.
    EXPECT_EQ(s.ObjToXML(&view, QString(), &ancestor), "");
    view.Caption = "x";
    view.SetLeft(3);
    EXPECT_EQ(s.ObjToXML(&view, QString(), &ancestor), " Left=\"3\" Caption=\"x\"");
    s.SetSerializeDefaultValues(true);
    // With default values serialized, Visible is written even though it equals the ancestor's
    // value.
    EXPECT_TRUE(s.ObjToXML(&view, QString(), &ancestor).contains("Visible=\"True\""));
}

TEST(LvxXMLSerializer, ComponentStrings)
{
    TTestReport report;
    auto *view = new TTestView(&report);
    view->Caption = "c";
    view->SetWidth(12.25);
    TlvxXMLSerializer s;
    s.SetOwner(&report);
    const QString text = s.WriteComponentStr(view);
    // A component string is the class name followed by the attribute text.
    EXPECT_TRUE(text.startsWith("TTestView Left=")) << text.toStdString();
    TComponent *copy = s.ReadComponentStr(&report, text);
    auto *v = dynamic_cast<TTestView *>(copy);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Caption, "c");
    EXPECT_EQ(double(v->Width()), 12.25);
    // A blank string creates nothing. An unknown class throws here, whereas a document read only
    // records it as an error.
    EXPECT_EQ(s.ReadComponentStr(&report, "  "), nullptr);
    EXPECT_THROW(s.ReadComponentStr(&report, "TNaoExiste a=\"1\""), EClassNotFound);
}

// A text read once and applied to many objects sets what the text itself
// sets, also for a second class, a value that does not convert, an
// unclosed quote (which reads on into the text after it) and a memo's text
// in each of its forms, in a current and in an old document (whose 8-bit
// texts hold UTF-8 bytes).
TEST(LvxXMLSerializer, AParsedAttributeTextReadsAsTheTextItself)
{
    struct Case {
        QString Base, Extra;
    };
    const Case cases[] = {
        {"TlvxMemoView Left=\"10\" Width=\"50\" Font.Name=\"Courier New\" Font.Style=\"1\" HAlign=\"haRight\" "
         "Frame.Width=\"2.5\" Text=\"a &amp; b\" Tag=\"7\"",
         " l=\"4\" t=\"7.5\" Text=\"c\" HAlign=\"haCenter\""},
        {"TlvxLineView Left=\"3\" Width=\"40\" Frame.Width=\"2\" Diagonal=\"True\"", " t=\"9\""},
        {"TlvxMemoView Left=\"abc\" Width=\"5\" Font.Nada=\"1\" Nada=\"2\"", ""},
        {"TlvxMemoView Width=\"50\" Text=\"open", " x\" Left=\"2\""},
        {"TlvxMemoView Width=\"50\" Text=\"caf\u00c3\u00a9&#13;&#10;[Nome]\"", " l=\"1\""},
        {"TlvxMemoView Width=\"50\" x=\"um&#13;&#10;dois\"", " u=\"caf\u00c3\u00a9 &amp;\""},
        {"TlvxMemoView Width=\"50\" u=\"caf\u00c3\u00a9\"", " x=\"&lt;tr\u00eas&gt;\""},
        {"TlvxMemoView Width=\"50\" u=\"caf\u00c3\u00a9\"", ""},
    };
    for (const Case &c : cases) {
        // Parsed once for each case, then shared by both formats and both rounds. Whatever the
        // parsed form keeps from one read must not change what a later read sets or which errors
        // it reports.
        TlvxParsedAttributes parsed(c.Base);
        for (const bool old : {false, true}) {
            TTestReport report;
            TlvxXMLSerializer plain;
            plain.SetOldFormat(old);
            // The reference result is a plain read of the base text followed by a space and the
            // extra text. It is rendered with a fresh serializer so that the two results can be
            // compared as text.
            TComponent *expected = plain.ReadComponentStr(&report, c.Base + QLatin1Char(' ') + c.Extra, true);
            ASSERT_NE(expected, nullptr);
            const QString want = TlvxXMLSerializer().WriteComponentStr(expected);
            // The second read goes through what the first one resolved.
            for (int round = 0; round < 2; ++round) {
                TlvxXMLSerializer s;
                s.SetOldFormat(old);
                TComponent *got = s.ReadComponentStr(&report, parsed, c.Extra, true);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(TlvxXMLSerializer().WriteComponentStr(got), want) << c.Base.toStdString() << old;
                EXPECT_EQ(s.Errors(), plain.Errors()) << c.Base.toStdString();
            }
        }
    }
}

// A reused element gets its place, size and text from the parts split once;
// it must end as a fresh read of the same text would make it, whatever
// lines it held before.
TEST(LvxXMLSerializer, APlacementSplitOnceSetsWhatTheTextSets)
{
    // The three bases hold a one-line text, a two-line text and no text. The placement's text must
    // replace whatever lines the element held before.
    const QString bases[] = {
        "TlvxMemoView Left=\"3\" Top=\"4\" Width=\"50\" Height=\"9\" Text=\"antes\"",
        "TlvxMemoView Left=\"3\" Top=\"4\" Width=\"50\" Height=\"9\" Text=\"um&#13;&#10;dois\"",
        "TlvxMemoView Left=\"3\" Top=\"4\" Width=\"50\" Height=\"9\"",
    };
    struct Case {
        QString Text;
        bool Placement, SetsText;
    };
    // Placement tells whether the text consists only of placement parts, and SetsText whether one
    // of those parts is a "u" or "x" text. A full attribute such as Text or Font.Name, a name
    // without a value, a value without a name, or an unquoted value makes the text something other
    // than a placement. An empty text is a placement that sets nothing. An unclosed final quote is
    // still accepted.
    const Case cases[] = {
        {" l=\"4\" t=\"7.5\" w=\"-2\" h=\"0\"", true, false},
        {" u=\"um&#13;&#10;dois &amp; tr&#234;s\"", true, true},
        {" x=\"&lt;a&gt;\" h=\"12\"", true, true},
        {"  l =\"8\"   u=\"sem fim", true, true},
        {" u=\"caf\u00c3\u00a9 de sempre, uma linha s\u00c3\u00b3\"", true, true},
        {" x=\"\"", true, true},
        {" u=\"antes\"", true, true},
        {" x=\"dois\"", true, true},
        {" u=\"mais de dezesseis caracteres\" l=\"2\"", true, true},
        {" l=\"2\" u=\"mais de dezesseis caracteres e sem fim", true, true},
        {" x=\"a\tb\u2028c\"", true, true},
        {" l=\"4\" Font.Name=\"Arial\"", false, false},
        {" l=\"4\" Text=\"x\"", false, false},
        {" l=\"4\" t", false, false},
        {" =\"4\"", false, false},
        {" l=\"4\" t=4", false, false},
        {"", true, false},
    };
    for (const Case &c : cases) {
        bool setsText = false;
        EXPECT_EQ(TlvxXMLSerializer::IsPlacementText(c.Text, setsText), c.Placement) << c.Text.toStdString();
        EXPECT_EQ(setsText, c.SetsText) << c.Text.toStdString();
        TlvxXMLSerializer::TPlacement parts;
        // On every case here, SplitPlacement gives the same answer as IsPlacementText. The text
        // with too many parts, tested below, is where the two differ.
        ASSERT_EQ(TlvxXMLSerializer::SplitPlacement(c.Text, parts), c.Placement) << c.Text.toStdString();
        if (!c.Placement)
            continue;
        EXPECT_EQ(parts.SetsText, c.SetsText);
        for (const QString &base : bases)
        for (const bool old : {false, true}) {
            TTestReport report;
            TlvxXMLSerializer s;
            s.SetOldFormat(old);
            // `expected` reads the base and the placement text together. `got` reads the base
            // alone and then applies the parts split earlier. Both must render the same.
            TComponent *expected = s.ReadComponentStr(&report, base + c.Text, true);
            auto *got = static_cast<TlvxComponent *>(s.ReadComponentStr(&report, base, true));
            ASSERT_NE(expected, nullptr);
            ASSERT_NE(got, nullptr);
            s.ApplyPlacement(parts, got);
            EXPECT_EQ(TlvxXMLSerializer().WriteComponentStr(got), TlvxXMLSerializer().WriteComponentStr(expected))
                << base.toStdString() << c.Text.toStdString() << old;
        }
    }
    // More parts than kept: told apart from a placement, though it is one.
    QString many;
    // This builds one more "l" part than TPlacement can hold. IsPlacementText still accepts it,
    // but SplitPlacement refuses it, so a false from SplitPlacement does not mean the text is not
    // a placement.
    for (int i = 0; i <= TlvxXMLSerializer::TPlacement::Most; ++i)
        many += QStringLiteral(" l=\"%1\"").arg(i);
    bool setsText = false;
    EXPECT_TRUE(TlvxXMLSerializer::IsPlacementText(many, setsText));
    TlvxXMLSerializer::TPlacement parts;
    EXPECT_FALSE(TlvxXMLSerializer::SplitPlacement(many, parts));
}

TEST(LvxXMLSerializer, CollectionsAsChildElements)
{
    TlvxCollection items(TTestItem::StaticClass());
    static_cast<TTestItem *>(items.Add())->Caption = "um";
    static_cast<TTestItem *>(items.Add())->Caption = "dois";
    TlvxXMLItem parent;
    // Writes one list element under `parent` with one child element per item. Each child's text
    // holds the changed properties and "uin", the item's unique index, which starts at 1, so the
    // second item has uin 2.
    lvxWriteCollectionXML(&items, "Variables", &parent, nullptr, nullptr);
    ASSERT_EQ(parent.Count(), 1);
    TlvxXMLItem *list = parent.Items(0);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(1)->Text(), " Caption=\"dois\" uin=\"2\"");

    TlvxCollection back(TTestItem::StaticClass());
    // Reading the list back restores each item's properties and its unique index.
    lvxReadCollectionXML(&back, list, nullptr);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(static_cast<TTestItem *>(back.Items(1))->Caption, "dois");
    EXPECT_EQ(static_cast<TlvxCollectionItem *>(back.Items(1))->UniqueIndex(), 2);
}

TEST(LvxCollections, UniqueIndices)
{
    TlvxCollection items(TTestItem::StaticClass());
    auto *a = static_cast<TlvxCollectionItem *>(items.Add());
    EXPECT_EQ(a->UniqueIndex(), 1);
    // The inherited name is "lvxUIN" followed by the unique index.
    EXPECT_EQ(a->InheritedName(), "lvxUIN1");
    auto *b = static_cast<TlvxCollectionItem *>(items.Add());
    auto *c = static_cast<TlvxCollectionItem *>(items.Add());
    EXPECT_EQ(c->UniqueIndex(), 3);
    delete a;  // 2 and 3 left: the next takes 1
    // In the cases shown, a gap below the lowest index in use is filled. Later, with 1 and 3 in
    // use, the free 2 is passed over and 4 is taken.
    EXPECT_EQ(static_cast<TlvxCollectionItem *>(items.Add())->UniqueIndex(), 1);
    delete b;  // 1 and 3 left: the next takes 4
    EXPECT_EQ(static_cast<TlvxCollectionItem *>(items.Add())->UniqueIndex(), 4);
    EXPECT_EQ(items.FindByName("lvxUIN3"), c);
    // FindByName is case-sensitive, unlike FindObject.
    EXPECT_EQ(items.FindByName("LVXUIN3"), nullptr);
}

TEST(LvxXMLSerializer, StringListsTravelAsText)
{
    TLinesHolder obj, ancestor;
    TlvxXMLSerializer s;
    // With no ancestor, the list is written even when it is empty.
    EXPECT_EQ(s.ObjToXML(&obj), " Lines.Text=\"\"") << "written even when empty";
    EXPECT_EQ(s.ObjToXML(&obj, QString(), &ancestor), "");

    obj.Lines->SetText("primeira \"linha\"\r\nsegunda\r\n");
    const QString text = s.ObjToXML(&obj, QString(), &ancestor);
    // The lines are joined with CRLF, escaped as &#13;&#10;, and the final line break is dropped.
    EXPECT_EQ(text, " Lines.Text=\"primeira &#34;linha&#34;&#13;&#10;segunda\"");
    ancestor.Lines->Assign(obj.Lines);
    EXPECT_EQ(s.ObjToXML(&obj, QString(), &ancestor), "");

    TLinesHolder back;
    back.Lines->SetText("antiga");
    // Reading replaces the list's old contents: "antiga" is gone and two lines remain.
    s.XMLToObj(text, &back);
    ASSERT_EQ(back.Lines->Count(), 2);
    EXPECT_EQ(back.Lines->Get(0), "primeira \"linha\"");
    EXPECT_EQ(back.Lines->Get(1), "segunda");
    EXPECT_TRUE(s.Errors().isEmpty());
}

TEST(LvxXMLSerializer, CollectionsInFormData)
{
    TTestReport report;
    TlvxCollection items(TTestItem::StaticClass());
    static_cast<TTestItem *>(items.Add())->Caption = "um";
    static_cast<TTestItem *>(items.Add())->Caption = QString::fromUtf8("dois ç");

    for (const bool writingXML : {true, false}) {
        // When the report is flagged as writing, the collection is written as a list, starting
        // with vaList. Otherwise it is written as a collection, starting with vaCollection. The
        // flag is cleared before the read, so the reader must recognise both forms on its own.
        report.SetIsWriting(writingXML);
        TMemoryStream data;
        TWriter writer(&data);
        lvxWriteCollection(&items, &writer, &report);
        report.SetIsWriting(false);
        EXPECT_EQ(uchar(data.Bytes().at(0)), writingXML ? vaList : vaCollection);

        TlvxCollection back(TTestItem::StaticClass());
        static_cast<TTestItem *>(back.Add())->Caption = "antigo";
        data.SetPosition(0);
        TReader reader(&data);
        // The read replaces the existing "antigo" item and consumes every byte written, as the
        // final position check confirms.
        lvxReadCollection(&back, &reader, &report);
        ASSERT_EQ(back.Count(), 2) << writingXML;
        EXPECT_EQ(static_cast<TTestItem *>(back.Items(0))->Caption, "um");
        EXPECT_EQ(static_cast<TTestItem *>(back.Items(1))->Caption, QString::fromUtf8("dois ç"));
        EXPECT_EQ(data.Position(), data.Size());
    }

    // Older collection data: code 1 + "A" stands for the character 128 above it.
    const QByteArray old("\x0E\x01\x07" "Caption\x06\x05" "p\x01" "Ao!\x00\x00", 19);
    TMemoryStream data;
    data.WriteBuffer(old);
    data.SetPosition(0);
    TReader reader(&data);
    TlvxCollection back(TTestItem::StaticClass());
    lvxReadCollection(&back, &reader, &report);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(static_cast<TTestItem *>(back.Items(0))->Caption, QString::fromUtf8("pÁo!"));

    // A property the item does not have fails the read.
    TMemoryStream bad;
    // Unlike an unknown XML attribute, which is skipped, a property the item lacks in form data
    // throws EReadError.
    bad.WriteBuffer(QByteArray("\x0E\x01\x03Nao\x06\x01x\x00\x00", 11));
    bad.SetPosition(0);
    TReader badReader(&bad);
    EXPECT_THROW(lvxReadCollection(&back, &badReader, &report), EReadError);
}

TEST(LvxXMLSerializer, ReferencesReachTheWindowThatHoldsTheReport)
{
    TComponent window;
    window.SetName("formPrincipal");
    auto *report = new TTestReport(&window);
    auto *inner = new TTestView(report);
    inner->SetName("Memo1");
    auto *outside = new TTestView(&window);
    outside->SetName("Dados");
    auto *frame = new TComponent(&window);
    frame->SetName("Quadro");
    auto *framed = new TTestView(frame);
    framed->SetName("Campo");

    TlvxXMLSerializer s;
    // Names are written relative to this owner. An element of the report is written by its bare
    // name, a component of the report's window also by its bare name, and a component inside a
    // frame of that window as "Frame.Name".
    s.SetOwner(report);
    struct Case {
        TlvxComponent *target;
        const char *text;
    } cases[] = {
        {inner, " Link=\"Memo1\""},          // an element of the report
        {outside, " Link=\"Dados\""},        // a component of the report's window
        {framed, " Link=\"Quadro.Campo\""},  // inside a frame of that window
    };
    for (const auto &c : cases) {
        TTestView view;
        view.Link = c.target;
        const QString attrs = s.ObjToXML(&view);
        EXPECT_TRUE(attrs.endsWith(c.text)) << attrs.toStdString();
        TTestView back;
        s.ReadPersistentStr(report, &back, attrs);
        EXPECT_EQ(back.Link, c.target) << c.text;
    }
    TTestView back;
    // A name prefixed with the window's own name also resolves.
    s.ReadPersistentStr(report, &back, "Link=\"formPrincipal.Dados\"");
    EXPECT_EQ(back.Link, outside);
    back.Link = inner;
    // An unresolved name leaves the existing link in place and adds no error.
    s.ReadPersistentStr(report, &back, "Link=\"Nenhum\"");  // unresolved: left as it was, silently
    EXPECT_EQ(back.Link, inner);

    // Another window of the application, found through the global lookup
    // while it lives, and no longer once it is gone.
    auto other = std::make_unique<TComponent>();
    other->SetName("formBanco");
    auto *clientes = new TTestView(other.get());
    clientes->SetName("Clientes");
    RegisterGlobalComponent(other.get());
    back.Link = nullptr;
    // A registered global component is found by its name in any case. Once it is destroyed, lookup
    // fails and the link stays null.
    s.ReadPersistentStr(report, &back, "Link=\"FORMBANCO.Clientes\"");
    EXPECT_EQ(back.Link, clientes);
    other.reset();
    EXPECT_EQ(FindGlobalComponent("formBanco"), nullptr);
    back.Link = nullptr;
    s.ReadPersistentStr(report, &back, "Link=\"formBanco.Clientes\"");
    EXPECT_EQ(back.Link, nullptr);
    EXPECT_TRUE(s.Errors().isEmpty());

    // A document whose elements name, many times each, one another, a
    // component of the window and nothing: each name is looked up once
    // and every reference gets what its name finds.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TTestReport>";
    // Sixty elements cycle through five names: an element defined last in the document (Memo1), a
    // window component, a name that resolves to nothing, an element defined early in the same
    // document (V0), and a lowercase frame path. Resolution waits until the whole tree is read,
    // and a frame path is matched regardless of case.
    const char *links[] = {"Memo1", "Dados", "Nenhum", "V0", "quadro.campo"};
    for (int i = 0; i < 60; ++i)
        xml += QStringLiteral("<TTestView Name=\"V%1\" Link=\"%2\"/>").arg(i).arg(QLatin1String(links[i % 5])).toUtf8();
    xml += "<TTestView Name=\"Memo1\"/></TTestReport>";
    // The old Memo1 is deleted so that the one in the document is a new element, and FindObject
    // returns that one.
    delete inner;
    load(report, xml);
    TlvxComponent *memo = report->FindObject("Memo1");
    ASSERT_TRUE(memo);
    const TlvxComponent *expected[] = {memo, outside, nullptr, report->FindObject("V0"), framed};
    for (int i = 0; i < 60; ++i) {
        auto *view = dynamic_cast<TTestView *>(report->FindObject(QStringLiteral("V%1").arg(i)));
        ASSERT_TRUE(view) << i;
        EXPECT_EQ(view->Link, expected[i % 5]) << i;
    }
}

namespace {

// An element whose multi-line text travels as "Text" and the short forms.
class TLinesView : public TTestView {
    // A view whose multi-line text is read and written through SerializedLines, so the short forms
    // "u" and "x" fill `Lines`.
    QUIRAMOR_CLASS(TLinesView, TTestView)
public:
    using TTestView::TTestView;
    TlvxWideStrings *SerializedLines() override { return &Lines; }
    TlvxWideStrings Lines;
};

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TLinesView)

TEST(LvxXMLSerializer, OldFormatShortTextIsDecodedBeforeUnescaping)
{
    TLinesView view;
    TlvxXMLSerializer s;
    struct Case {
        bool oldFormat;
        QString attrs;
        QString text;
    } cases[] = {
        {true, QStringLiteral("u=\"&#231;\""), QString::fromUtf8("ç")},
        // 8-bit text of an old document holds the UTF-8 bytes one by one.
        {true, QStringLiteral("u=\"a\u00C3\u00A7&#38;b\""), QString::fromUtf8("aç&b")},
        {false, QStringLiteral("u=\"&#231;\""), QString::fromUtf8("ç")},
        {false, QStringLiteral("x=\"&#231;&#13;&#10;z\""), QString::fromUtf8("ç\r\nz")},
    };
    // In the old format, a "u" value is first decoded from 8-bit text holding UTF-8 bytes, and
    // only then are its references expanded. An escaped & is therefore not part of the decoding.
    // In the current format, "u" and "x" are only unescaped. "x" keeps its CRLF. The comparison
    // trims `Lines` because its text may end in a line break.
    for (const auto &c : cases) {
        s.SetOldFormat(c.oldFormat);
        s.XMLToObj(c.attrs, &view);
        EXPECT_EQ(view.Lines.Text().trimmed(), c.text) << qPrintable(c.attrs);
    }
}

// Places, sizes and other numbers are read with either separator, whole
// numbers straight from the text; a bad number is an error and leaves the
// value as it was.
TEST(LvxXMLSerializer, NumbersReadAsTheyStand)
{
    struct Case {
        QString attrs;
        long double left, width, frameWidth;
        int errors;
    } cases[] = {
        {QStringLiteral("Left=\"12\" Width=\"-3\" Frame.Width=\"2\""), 12, -3, 2, 0},
        {QStringLiteral("Left=\"1,5\" Width=\"2.25\" Frame.Width=\"0,5\""), 1.5L, 2.25L, 0.5L, 0},
        {QStringLiteral("Left=\"007\" Width=\"-0\""), 7, 0, 1, 0},
        {QStringLiteral("Left=\"1234567890123456\" Width=\" 4 \""), 1234567890123456.0L, 4, 1, 0},
        {QStringLiteral("l=\"4\" w=\"5,5\""), 4, 5.5L, 1, 0},
        {QStringLiteral("Left=\"abc\" Width=\"\" Frame.Width=\"-\" w=\"1e\""), 0, 0, 1, 4},
    };
    // Each case uses a fresh memo, so an unset Frame.Width shows its default of 1. Leading zeros
    // are read, "-0" gives 0, a sixteen-digit whole number is kept exactly, and spaces around a
    // number are accepted. In the last case, each of the four bad values adds one error and leaves
    // its field unchanged.
    for (const Case &c : cases) {
        TTestReport report;
        auto *memo = new TlvxMemoView(&report);
        TlvxXMLSerializer s;
        s.XMLToObj(c.attrs, memo);
        EXPECT_EQ(double(memo->Left()), double(c.left)) << c.attrs.toStdString();
        EXPECT_EQ(double(memo->Width()), double(c.width)) << c.attrs.toStdString();
        EXPECT_EQ(double(memo->Frame()->Width()), double(c.frameWidth)) << c.attrs.toStdString();
        EXPECT_EQ(s.Errors().size(), c.errors) << c.attrs.toStdString() << s.Errors().join('|').toStdString();
    }
}

TEST(LvxXMLSerializer, SavedElementRootCarriesNoName)
{
    TTestReport report;
    auto *a = new TTestView(&report);
    a->SetName("View1");
    a->Caption = "texto";
    auto *b = new TTestView(&report);
    b->SetName("View2");

    TStringStream single;
    // An element saved on its own is written without its Name.
    a->SaveToStream(&single);
    EXPECT_FALSE(single.DataString().contains(" Name=\"View1\"")) << single.DataString().toStdString();

    // Copies inside one report keep their own names and add no error.
    b->Assign(a);
    EXPECT_EQ(b->Name(), "View2");
    EXPECT_EQ(b->Caption, "texto");
    b->AssignAll(a);
    EXPECT_EQ(b->Name(), "View2");
    EXPECT_TRUE(report.Errors.isEmpty()) << report.Errors.join('|').toStdString();

    // A copy outside any report does not take the source's name.
    TTestView loose;
    loose.Assign(a);
    EXPECT_EQ(loose.Name(), QString());
    EXPECT_EQ(loose.Caption, "texto");

    // Children saved below the root still carry theirs.
    auto *child = new TTestView(a);
    child->SetName("Child1");
    TStringStream tree;
    a->SaveToStream(&tree);
    EXPECT_TRUE(tree.DataString().contains("Name=\"Child1\"")) << tree.DataString().toStdString();
}

TEST(LvxXMLSerializer, InheritedElements)
{
    // Written: an element that comes from the ancestor report is named
    // "inherited", except in a document written for streaming.
    TTestReport report;
    auto *fromAncestor = new TTestView(&report);
    fromAncestor->SetName("View1");
    fromAncestor->SetIsAncestor(true);
    auto *own = new TTestView(&report);
    own->SetName("View2");
    for (bool streaming : {false, true}) {
        TlvxXMLDocument doc;
        TlvxXMLSerializer s;
        s.SetOwner(&report);
        // When not streaming, an element flagged as coming from the ancestor is written under the
        // tag "inherited". When streaming, it is written under its class name. Its Name attribute
        // is written in both cases.
        s.WriteRootComponent(&report, true, doc.Root(), streaming);
        ASSERT_EQ(doc.Root()->Count(), 2);
        EXPECT_EQ(doc.Root()->Items(0)->Name(), streaming ? "TTestView" : "inherited");
        EXPECT_EQ(doc.Root()->Items(0)->Prop("Name"), "View1");
        EXPECT_EQ(doc.Root()->Items(1)->Name(), "TTestView");
    }

    // Read: an "inherited" element loads into the element of its name; one
    // whose element is missing is skipped with its children, silently.
    TTestReport target;
    auto *existing = new TTestView(&target);
    existing->SetName("View1");
    TStringStream xml(QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                      "<TTestReport><inherited Name=\"View1\" Caption=\"herdado\"/>"
                      "<inherited Name=\"Sumiu\" Caption=\"y\"><TTestView Name=\"Filho\"/></inherited></TTestReport>"));
    TlvxXMLSerializer reader(&xml);
    reader.SetOwner(&target);
    // An "inherited" element only applies its attributes to the existing element of its name. One
    // with no such element is dropped together with its children, and no error is recorded, so the
    // report still holds a single element.
    reader.ReadRootComponent(&target);
    EXPECT_EQ(existing->Caption, "herdado");
    EXPECT_EQ(target.FindObject("Sumiu"), nullptr);
    EXPECT_EQ(target.FindObject("Filho"), nullptr);
    EXPECT_EQ(target.Objects().Count(), 1);
    EXPECT_TRUE(reader.Errors().isEmpty()) << reader.Errors().join('\n').toStdString();
}
