#include "report/model/lvxXML.h"

#include "platform/core/Streams.h"
#include "platform/core/Variant.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TlvxXMLDocument> parse(const QByteArray &data, bool partial = false)
{
    auto doc = std::make_unique<TlvxXMLDocument>();
    auto buf = std::make_unique<TMemoryStream>();
    buf->WriteBuffer(data);
    buf->SetPosition(0);
    if (partial)
        doc->LoadFromStream(buf.release(), true); // the document owns it now
    else
        doc->LoadFromStream(buf.get());
    return doc;
}

QByteArray save(TlvxXMLDocument &doc)
{
    TMemoryStream buf;
    doc.SaveToStream(&buf);
    return buf.Bytes();
}

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

} // namespace

TEST(LvxXML, TolerantReaderCases)
{
    struct Case {
        const char *body;
        const char *text;  // root's Text
        int children;
    } cases[] = {
        {"<a/>", "", 0},
        {"<a />", "", 0},
        {"<a x=\"1\"/>", "x=\"1\"", 0},
        {"<a x=\"1\"></A>", "x=\"1\"", 0},
    };
    for (const auto &c : cases) {
        auto doc = parse(kHead + c.body);
        SCOPED_TRACE(c.body);
        EXPECT_EQ(doc->Root()->Name(), "a");
        EXPECT_EQ(doc->Root()->Text(), c.text);
        EXPECT_EQ(doc->Root()->Count(), c.children);
    }
    // An element left open at the end of the data simply ends.
    auto doc = parse(kHead + "<a><b x=\"2\">");
    ASSERT_EQ(doc->Root()->Count(), 1);
    EXPECT_EQ(doc->Root()->Items(0)->Name(), "b");
    EXPECT_EQ(doc->Root()->Items(0)->Prop("x"), "2");
    // BOM, comments and text between tags are skipped; values are never read.
    doc = parse("\xEF\xBB\xBF<!-- c > -->" + kHead + "\r\n<r>junk<!-- x --><v>text</v></r>");
    ASSERT_EQ(doc->Root()->Count(), 1);
    EXPECT_EQ(doc->Root()->Items(0)->Value(), "");
}

// Ordinary XML that quotes with apostrophes or spaces its attributes out
// reads as the same attributes the writer's own form gives.
TEST(LvxXML, AttributesInAnyOrdinaryLayoutReadTheSame)
{
    struct Case {
        const char *body;
        const char *text;
    } cases[] = {
        {"<a x='1' y=\"2\"/>", "x=\"1\" y=\"2\""},
        {"<a Text='[Dados.\"N\"]' Name='M1'/>", "Text=\"[Dados.&#34;N&#34;]\" Name=\"M1\""},
        {"<a t='it&apos;s' u=\"don't\"/>", "t=\"it's\" u=\"don't\""},
        {"<a\tx = \"1\"\r\n  y=\t'2'></a>", "x=\"1\" y=\"2\""},
        {"<a\nx='1'\n/>", "x=\"1\" "}, // as <a x="1" /> reads
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        auto doc = parse(kHead + c.body);
        EXPECT_EQ(doc->Root()->Name(), "a");
        EXPECT_EQ(doc->Root()->Text(), c.text);
        EXPECT_EQ(doc->Root()->Count(), 0);
    }
    auto doc = parse(kHead + "<a Text='[Dados.\"N\"]' Name='M1'/>");
    EXPECT_EQ(doc->Root()->Prop("Text"), "[Dados.\"N\"]");
    EXPECT_EQ(doc->Root()->Prop("Name"), "M1");
}

TEST(LvxXML, InvalidFormat)
{
    const QByteArray bad[] = {
        "",
        "<root/>",
        kHead + "<a><b></a>",   // b never closed before a's end tag
        kHead + "<a x=\"<\"/>",
        kHead + "<a x=\"1\"",
        kHead + "<a x='1/>",    // an apostrophe value never closed
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.constData());
        try {
            parse(b);
            ADD_FAILURE() << "no exception";
        } catch (const TlvxInvalidXMLException &e) {
            EXPECT_EQ(e.Message(), "Invalid file format");
        }
    }
}

TEST(LvxXML, NestingDepthIsBounded)
{
    auto nested = [](int depth) {
        QByteArray body = kHead;
        for (int i = 0; i < depth; ++i)
            body += "<a>";
        for (int i = 0; i < depth; ++i)
            body += "</a>";
        return body;
    };
    // Deeper than any report: refused before the stack runs out.
    try {
        parse(nested(50000));
        ADD_FAILURE() << "no exception";
    } catch (const TlvxInvalidXMLException &e) {
        EXPECT_EQ(e.Message(), "Invalid file format");
    }
    // A thousand levels still load, save and are freed.
    auto doc = parse(nested(1000));
    TlvxXMLItem *item = doc->Root();
    int depth = 1;
    while (item->Count() > 0) {
        item = item->Items(0);
        ++depth;
    }
    EXPECT_EQ(depth, 1000);
    EXPECT_EQ(parse(save(*doc))->Root()->Count(), 1);
    // A tree built in memory is freed without recursion, however deep. Built
    // from the bottom up: each element added under a chain this deep would
    // mark every element above it changed, a walk as long as the chain.
    TlvxXMLDocument built;
    auto *chain = new TlvxXMLItem;
    for (int i = 0; i < 200000; ++i) {
        auto *above = new TlvxXMLItem;
        above->AddItem(chain);
        chain = above;
    }
    built.Root()->AddItem(chain);
    built.Clear();
    EXPECT_EQ(built.Root()->Count(), 0);
}

TEST(LvxXML, OldFormatDecodesAnsiAttributes)
{
    auto doc = parse("<?xml version=\"1.0\"?><a t=\"\xE7\x80\"/>");
    EXPECT_TRUE(doc->OldVersion());
    EXPECT_EQ(doc->Root()->Prop("t"), QString::fromUtf8("ç€"));
    doc = parse(kHead + "<a t=\"\xC3\xA7\"/>");
    EXPECT_FALSE(doc->OldVersion());
    EXPECT_EQ(doc->Root()->Prop("t"), QString::fromUtf8("ç"));
}

TEST(LvxXML, AttributeAccess)
{
    TlvxXMLItem item;
    item.SetText("Top=\"5\"");
    item.SetProp("Left", "10");
    EXPECT_EQ(item.Text(), "Top=\"5\" Left=\"10\"");
    item.SetProp("Left", "12");
    EXPECT_EQ(item.Prop("LEFT"), "12");
    EXPECT_EQ(item.Text(), "Top=\"5\" Left=\"12\"");
    item.DeleteProp("Top");
    EXPECT_EQ(item.Text(), "Left=\"12\"");
    EXPECT_FALSE(item.PropExists("Top"));
    item.SetProp("e", "");
    EXPECT_TRUE(item.PropExists("E"));
    EXPECT_EQ(item.Prop("e"), "");
    // a name that is only the tail of another attribute's name is not it
    item.SetText("xLeft=\"1\"");
    EXPECT_FALSE(item.PropExists("Left"));
    item.SetText("a=\"&#34;q&#34;\"");
    EXPECT_EQ(item.Prop("a"), "\"q\"");
}

TEST(LvxXML, EscapeAndUnescape)
{
    struct Case {
        QString plain, escaped;
    } cases[] = {
        {"a\"b<c>&d", "a&#34;b&#60;c&#62;&#38;d"},
        {"l1\r\nl2", "l1&#13;&#10;l2"},
        {QString("x") + QChar(0) + "y", "x&#0;y"},
        {QString(40, 'z') + QChar(0), QString(40, 'z') + "&#0;"}, // long strings too
        {QString::fromUtf8("ção ☃"), QString::fromUtf8("ção ☃")},
        // Long texts are scanned in blocks: a character to escape at a
        // block's edges, several in one block, one only in the short tail.
        {"abcdefg<hijklmno>qrstuvw\"", "abcdefg&#60;hijklmno&#62;qrstuvw&#34;"},
        {"abcdefgh&ijklmnopq\n", "abcdefgh&#38;ijklmnopq&#10;"},
        {"<>&\"\r\nabcdefghijklmnop<", "&#60;&#62;&#38;&#34;&#13;&#10;abcdefghijklmnop&#60;"},
        {QString::fromUtf8("çãõáéíóúâêô 0123456789 ;:=?@"), QString::fromUtf8("çãõáéíóúâêô 0123456789 ;:=?@")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lvxXMLEscape(c.plain), c.escaped);
        EXPECT_EQ(lvxXMLUnescape(c.escaped), c.plain);
    }
    EXPECT_EQ(lvxXMLEscape("&quot;"), "&#34;");
    EXPECT_EQ(lvxXMLEscape("abcdefg&quot;abcdefgh"), "abcdefg&#34;abcdefgh");
    struct U {
        const char *in, *out;
    } un[] = {
        {"&quot;&amp;&lt;&gt;", "\"&<>"},
        {"&amp;lt;", "&lt;"},
        {"&apos;", "&apos;"},
        {"a&#65", "aA"},   // unterminated reference ends with the text
        {"&", "&"},
        {"x&#9", "x&#9"},  // too short to be a reference
    };
    for (const auto &u : un)
        EXPECT_EQ(lvxXMLUnescape(u.in), u.out) << u.in;
    EXPECT_THROW(lvxXMLUnescape("&#zz;"), EConvertError);
}

TEST(LvxXML, ValuesAsAttributeText)
{
    struct Case {
        Variant value;
        QString text;
    } cases[] = {
        {Variant(true), "1"},
        {Variant(false), "0"},
        {Variant(int32_t(-42)), "-42"},
        {Variant(uint8_t(7)), "7"},
        {Variant(1.5), "1,5"},  // the process's Brazilian format
        {Variant::FromDate(45000.75), "15/03/2023"},  // the date part only
        {Variant(QStringLiteral("a\"<b")), "a&#34;&#60;b"},
        {Variant(int64_t(5)), ""},
        {Variant(uint16_t(5)), ""},
        {Variant::Null(), ""},
        {Variant(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lvxValueToXML(c.value), c.text) << c.text.toStdString();
}

TEST(LvxXML, BothLayouts)
{
    TlvxXMLDocument doc;
    doc.Root()->SetName("r");
    doc.Root()->SetText("a=\"1\"");
    TlvxXMLItem *c = doc.Root()->Add("c");
    c->SetProp("x", "2");
    c->Add("d");
    doc.Root()->Add("v")->SetValue("val");
    EXPECT_EQ(save(doc), kHead + "<r a=\"1\"><c x=\"2\"><d/></c><v>val</v></r>");
    doc.SetAutoIndent(true);
    EXPECT_EQ(save(doc), kHead + "\r\n<r a=\"1\">\r\n  <c x=\"2\">\r\n    <d/>\r\n  </c>\r\n  <v>val</v>\r\n</r>\r\n");
}

TEST(LvxXML, UnloadableRoundTrip)
{
    TlvxXMLDocument doc;
    doc.Root()->SetName("pages");
    for (int i = 0; i < 3; ++i) {
        TlvxXMLItem *p = doc.Root()->Add("page");
        p->SetProp("n", QString::number(i));
        p->SetUnloadable(true);
        p->Add("obj")->SetProp("v", QString::number(i * 10));
    }
    const QByteArray data = save(doc);
    EXPECT_TRUE(data.contains("<page n=\"1\" ld=\"0\">"));

    auto full = parse(data);
    EXPECT_EQ(full->Root()->Items(1)->Count(), 1);
    EXPECT_EQ(full->Root()->Items(1)->Text(), "n=\"1\"");

    auto part = parse(data, true);
    TlvxXMLItem *p1 = part->Root()->Items(1);
    EXPECT_FALSE(p1->Loaded());
    EXPECT_TRUE(p1->Unloadable());
    EXPECT_EQ(p1->Count(), 0);
    part->LoadItem(p1);
    ASSERT_EQ(p1->Count(), 1);
    EXPECT_EQ(p1->Items(0)->Prop("v"), "10");
    // Unload to the temporary file, while page 2 stays in the source stream.
    p1->Items(0)->SetProp("v", "99");
    part->UnloadItem(p1);
    EXPECT_FALSE(p1->Loaded());
    part->LoadItem(p1);
    EXPECT_EQ(p1->Items(0)->Prop("v"), "99");
    part->UnloadItem(p1);
    // Saving copies parked children from both places.
    auto again = parse(save(*part));
    EXPECT_EQ(again->Root()->Items(1)->Items(0)->Prop("v"), "99");
    EXPECT_EQ(again->Root()->Items(2)->Items(0)->Prop("v"), "20");
}

// A page read back and parked again unchanged is not written out anew; any
// change below it, however deep, is.
TEST(LvxXML, ParkedAgainOnlyWhenChanged)
{
    struct Case {
        const char *what;
        std::function<void(TlvxXMLItem *)> change;
        const char *expected; // the page's children as saved
    };
    const Case cases[] = {
        {"nothing", [](TlvxXMLItem *) {}, "<b><m v=\"1\"/></b>"},
        {"attribute two levels down", [](TlvxXMLItem *p) { p->Items(0)->Items(0)->SetProp("v", "2"); },
         "<b><m v=\"2\"/></b>"},
        {"text of a child", [](TlvxXMLItem *p) { p->Items(0)->SetText("k=\"3\""); }, "<b k=\"3\"><m v=\"1\"/></b>"},
        {"name of a child", [](TlvxXMLItem *p) { p->Items(0)->SetName("c"); }, "<c><m v=\"1\"/></c>"},
        {"element added deep", [](TlvxXMLItem *p) { p->Items(0)->Items(0)->Add("n"); }, "<b><m v=\"1\"><n/></m></b>"},
        {"element freed deep", [](TlvxXMLItem *p) { delete p->Items(0)->Items(0); }, "<b/>"},
        {"child cleared", [](TlvxXMLItem *p) { p->Items(0)->Clear(); }, "<b/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TlvxXMLDocument doc;
        doc.Root()->SetName("r");
        TlvxXMLItem *page = doc.Root()->Add("p");
        page->SetUnloadable(true);
        page->Add("b")->Add("m")->SetProp("v", "1");
        doc.UnloadItem(page);
        const qint64 first = page->Offset();
        doc.LoadItem(page);
        c.change(page);
        doc.UnloadItem(page);
        EXPECT_FALSE(page->Loaded());
        EXPECT_EQ(page->Offset() == first, std::string(c.what) == "nothing");
        EXPECT_EQ(save(doc), kHead + "<r><p ld=\"0\">" + c.expected + "</p></r>");
        // Parked from the stream the document was partly read from.
        auto part = parse(save(doc), true);
        TlvxXMLItem *p = part->Root()->Items(0);
        const qint64 inSource = p->Offset();
        part->LoadItem(p);
        part->UnloadItem(p);
        EXPECT_EQ(p->Offset(), inSource);
        EXPECT_EQ(save(*part), kHead + "<r><p ld=\"0\">" + c.expected + "</p></r>");
    }
}

TEST(LvxXML, ReloadFromTheStreamTheDocumentHolds)
{
    const QByteArray data = kHead + "<r><p ld=\"0\"><c/></p></r>";
    auto *held = new TMemoryStream;
    held->WriteBuffer(data);
    held->SetPosition(0);
    TlvxXMLDocument doc;
    doc.LoadFromStream(held, true);
    for (const bool partial : {true, false}) {
        held->SetPosition(0);
        doc.LoadFromStream(held, partial);  // the document still owns (or frees) it
        EXPECT_EQ(doc.Root()->Items(0)->Count(), partial ? 0 : 1);
    }
}

TEST(LvxXML, MarkerMustBeItsOwnAttribute)
{
    auto doc = parse(kHead + "<a><b Fld=\"0\"><c/></b></a>", true);
    EXPECT_EQ(doc->Root()->Items(0)->Text(), "Fld=\"0\"");
    EXPECT_EQ(doc->Root()->Items(0)->Count(), 1);
}

TEST(LvxXML, SaveToFileReplacesAndReloads)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("doc.lp3");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    TlvxXMLDocument doc;
    doc.Root()->SetName("r");
    TlvxXMLItem *p = doc.Root()->Add("p");
    p->SetUnloadable(true);
    p->Add("x")->SetProp("k", "v");
    doc.UnloadItem(p);
    doc.SaveToFile(name);
    EXPECT_FALSE(QFile::exists(name + ".tmp"));
    TlvxXMLItem *q = doc.Root()->Items(0);
    EXPECT_FALSE(q->Loaded());
    doc.LoadItem(q);
    EXPECT_EQ(q->Items(0)->Prop("k"), "v");
    // A name spelt with the Windows separator lands on the same file.
    doc.SaveToFile(dir.path() + "\\doc.lp3");
    EXPECT_FALSE(QFile::exists(name + ".tmp"));
    TlvxXMLDocument other;
    other.LoadFromFile(name);
    EXPECT_EQ(other.Root()->Name(), "r");
}

TEST(LvxXML, ItemTree)
{
    TlvxXMLItem root;
    TlvxXMLItem *a = root.Add("A");
    TlvxXMLItem *b = root.Add("b");
    EXPECT_EQ(root.Find("a"), 0);
    EXPECT_EQ(root.FindItem("B"), b);
    TlvxXMLItem *c = root.FindItem("c");
    EXPECT_EQ(root.Count(), 3);
    root.AddItem(a); // moves to the end
    EXPECT_EQ(root.IndexOf(a), 2);
    root.InsertItem(0, c);
    EXPECT_EQ(root.IndexOf(c), 0);
    EXPECT_EQ(a->Add("deep")->Root(), &root);
    delete b;
    EXPECT_EQ(root.Count(), 2);
    EXPECT_THROW(root.Items(5), EListError);
}

// Children live in an array of the element's own: order must survive its
// growth, removal from any place, insertion and moves between parents.
TEST(LvxXML, ChildrenKeepOrderThroughGrowthAndRemoval)
{
    TlvxXMLItem root;
    for (int i = 0; i < 40; ++i)
        root.Add(QString::number(i));
    auto names = [](const TlvxXMLItem &item) {
        QStringList out;
        for (int i = 0; i < item.Count(); ++i)
            out << item.Items(i)->Name();
        return out.join(u',');
    };
    delete root.Items(0);
    delete root.Items(19); // "20"
    delete root.Items(root.Count() - 1);
    root.InsertItem(5, root.Items(0)); // "1" moves behind "6"
    root.InsertItem(99, root.Items(1)); // "3", past the end: appended
    EXPECT_EQ(root.Count(), 37);
    EXPECT_TRUE(names(root).startsWith("2,4,5,6,1,7,8,"));
    EXPECT_TRUE(names(root).contains(",19,21,"));
    EXPECT_TRUE(names(root).endsWith(",37,38,3"));
    EXPECT_EQ(root.Find("20"), -1);

    TlvxXMLItem other;
    TlvxXMLItem *moved = root.Items(2);
    moved->Add("child")->Add("grandchild");
    other.AddItem(moved);
    EXPECT_EQ(root.Count(), 36);
    EXPECT_EQ(root.IndexOf(moved), -1);
    for (int i = 0; i < root.Count(); ++i)
        EXPECT_EQ(root.IndexOf(root.Items(i)), i);
    EXPECT_EQ(moved->Parent(), &other);
    EXPECT_EQ(moved->Items(0)->Items(0)->Root(), &other);
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    root.Add("again");
    EXPECT_EQ(names(root), "again");
}

// Elements live in large blocks that are handed back once empty: a report's
// worth of elements, freed in an order that empties some blocks and leaves
// others partly used, must keep the survivors whole and serve new elements
// from the room left.
TEST(LvxXML, ManyElementsFreedAndMadeAgainKeepTheirContents)
{
    constexpr int kCount = 100000; // several blocks
    auto root = std::make_unique<TlvxXMLItem>();
    for (int i = 0; i < kCount; ++i)
        root->Add(QString::number(i))->SetText(QStringLiteral("t=\"%1\"").arg(i));
    std::vector<TlvxXMLItem *> keep;
    for (int i = 0; i < kCount; ++i) {
        TlvxXMLItem *item = root->Items(i);
        // The first half goes entirely (whole blocks empty); of the rest
        // every third one stays.
        if (i >= kCount / 2 && i % 3 == 0)
            keep.push_back(item);
    }
    auto other = std::make_unique<TlvxXMLItem>();
    for (TlvxXMLItem *item : keep)
        other->AddItem(item);
    root.reset();
    ASSERT_EQ(other->Count(), int(keep.size()));
    for (int i = 0; i < kCount; ++i)
        other->Add(QStringLiteral("n%1").arg(i));
    for (int i = 0; i < int(keep.size()); ++i) {
        const int n = kCount / 2 + ((kCount / 2) % 3 ? 3 - (kCount / 2) % 3 : 0) + 3 * i;
        ASSERT_EQ(other->Items(i)->Name(), QString::number(n));
        ASSERT_EQ(other->Items(i)->Text(), QStringLiteral("t=\"%1\"").arg(n));
    }
    EXPECT_EQ(other->Items(other->Count() - 1)->Name(), QStringLiteral("n%1").arg(kCount - 1));
}

TEST(LvxXML, RarelyUsedFieldsDefaultAndKeepValues)
{
    TlvxXMLItem item;
    EXPECT_TRUE(item.Value().isEmpty());
    EXPECT_EQ(item.Offset(), 0);
    EXPECT_EQ(item.Data(), nullptr);
    int marker = 0;
    item.SetValue("texto");
    item.SetOffset(1234567890123);
    item.SetData(&marker);
    EXPECT_EQ(item.Value(), "texto");
    EXPECT_EQ(item.Offset(), 1234567890123);
    EXPECT_EQ(item.Data(), &marker);
}
