/*
 * Tests the XML element tree: TvpXMLDocument loads bytes, a stream or a file into TvpXMLItem nodes
 * and saves them back, either compact or indented with CRLF. Each item's Text holds the raw
 * attribute string, which Prop and SetProp read and edit. Load and Dump reduce a parsed tree to
 * one compact string, so each case is a single comparison. Every format fault surfaces as an
 * Exception with the same message.
 */
#include "script/vp_xml.h"

#include "platform/core/Exceptions.h"
#include "ScriptTestUtil.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Renders an element tree compactly: name[text](children...).
QString Dump(const TvpXMLItem *item)
{
    // Text is printed exactly as stored, so the brackets show which blanks the reader kept. For
    // example, `<a x="1" />` dumps as a[x="1" ]: the blank after the name is dropped, but the one
    // before "/>" stays.
    QString s = item->Name;
    if (!item->Text.isEmpty())
        s += QLatin1Char('[') + item->Text + QLatin1Char(']');
    if (item->Count() > 0) {
        s += QLatin1Char('(');
        for (int i = 0; i < item->Count(); ++i) {
            if (i > 0)
                s += QLatin1Char(',');
            // Recurses once per level; these tests only dump shallow trees.
            s += Dump(item->Items(i));
        }
        s += QLatin1Char(')');
    }
    return s;
}

QString Load(const QByteArray &bytes)
{
    // A fresh document per call keeps cases independent; reader exceptions pass straight out to
    // the caller.
    TvpXMLDocument doc;
    doc.LoadFromBytes(bytes);
    return Dump(doc.Root());
}

} // namespace

TEST(VpXmlReader, TolerantCases)
{
    struct Case { const char *input; const char *tree; } cases[] = {
        {"<?xml version=\"1.0\"?><a/>", "a"},
        {"<?xml version=\"1.0\"?><a x=\"1\"/>", "a[x=\"1\"]"},
        {"<?xml version=\"1.0\"?><a x=\"1\" />", "a[x=\"1\" ]"},
        {"<?xml version=\"1.0\"?><a></a>", "a"},
        {"<?xml version=\"1.0\"?><a><b/><c></c></a>", "a(b,c)"},
        // Text between tags is lost; a comment between two elements is skipped.
        {"<?xml version=\"1.0\"?>\r\n<a>hello<b/><!-- x > y --->z --><c/></a>", "a(b,c)"},
        // A closing tag matches without regard to case.
        {"<?xml version=\"1.0\"?><item><sub></SUB></ITEM>", "item(sub)"},
        // Cut off after some start tags: every open element closes at the end.
        {"<?xml version=\"1.0\"?><a><b><c/>", "a(b(c))"},
        // Attribute text is UTF-8.
        {"<?xml version=\"1.0\"?><a t=\"\xc3\xa7\xc3\xa3o\"/>", "a[t=\"\xc3\xa7\xc3\xa3o\"]"},
    };
    // Streaming the input after the check labels which case failed.
    for (const Case &c : cases)
        EXPECT_EQ(Load(c.input), QString::fromUtf8(c.tree)) << c.input;
}

TEST(VpXmlReader, FormatErrors)
{
    const char *bad[] = {
        "<a/>",                                  // no header
        "<?xml version=\"1.0\"?><a <b/></a>",    // "<" inside a tag
        "<?xml version=\"1.0\"?><a><b x=\"1\"",  // stream ends inside a tag
        "<?xml version=\"1.0\"?><a><b></c></a>", // closing tag of another element
        "<?xml version=\"1.0\"?><!-- open",      // comment never closed
    };
    for (const char *input : bad) {
        try {
            // ADD_FAILURE is reached only if Load returned without throwing.
            Load(input);
            ADD_FAILURE() << "no error for " << input;
        } catch (const Exception &e) {
            // All these faults share one message, so this test cannot tell which check rejected
            // the input.
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format")) << input;
        }
    }
}

TEST(VpXmlReader, LeavesStreamAfterLastByteConsumed)
{
    QByteArray bytes = "<?xml version=\"1.0\"?><a><b/></a>TAIL";
    // The reader must stop right after the closing root tag, not at the end of whatever block it
    // buffered. Otherwise the next read would not start at TAIL.
    bytes += QByteArray(5000, 'x'); // more than one buffer
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TvpXMLDocument doc;
    doc.LoadFromStream(buffer);
    EXPECT_EQ(buffer.read(4), QByteArray("TAIL"));
}

TEST(VpXmlWriter, BothLayouts)
{
    TvpXMLDocument doc;
    doc.Root()->Name = QStringLiteral("program");
    TvpXMLItem *a = doc.Root()->Add();
    a->Name = QStringLiteral("var");
    // This Text has no leading blank, yet the expected output still shows one blank after "var".
    // The writer therefore supplies the separator itself.
    a->Text = QStringLiteral("pos=\"1:1\"");
    a->Add()->Name = QStringLiteral("ident");
    TvpXMLItem *b = doc.Root()->Add();
    b->Name = QStringLiteral("empty");
    // The expected bytes show the writer encodes this non-ASCII character as UTF-8.
    b->Text = QStringLiteral(" text=\"\xc3\xa9\"").replace(QStringLiteral("\xc3\xa9"), QString(QChar(0xE9)));

    // Compact layout: no whitespace at all, and childless elements self-close.
    EXPECT_EQ(doc.SaveToBytes(),
              QByteArray("<?xml version=\"1.0\"?><program><var pos=\"1:1\"><ident/></var>"
                         "<empty text=\"\xc3\xa9\"/></program>"));
    doc.AutoIndent = true;
    // Indented layout: two spaces per depth, CRLF after the header and after every line.
    EXPECT_EQ(doc.SaveToBytes(),
              QByteArray("<?xml version=\"1.0\"?>\r\n<program>\r\n  <var pos=\"1:1\">\r\n"
                         "    <ident/>\r\n  </var>\r\n  <empty text=\"\xc3\xa9\"/>\r\n</program>\r\n"));

    // The reader takes the blank after the name as the separator.
    TvpXMLDocument again;
    again.LoadFromBytes(doc.SaveToBytes());
    // Reloading drops the leading blank of b's Text, so the in-memory copy must drop it too before
    // the trees can match.
    b->Text = b->Text.mid(1);
    EXPECT_EQ(Dump(again.Root()), Dump(doc.Root()));
}

TEST(VpXmlWriter, LargeDocumentRoundTrip)
{
    TvpXMLDocument doc;
    doc.Root()->Name = QStringLiteral("r");
    // 2000 children make the file large enough that both saving and loading cross buffer
    // boundaries.
    for (int i = 0; i < 2000; ++i)
        doc.Root()->Add()->Name = QStringLiteral("n%1").arg(i);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    doc.SaveToFile(path);
    TvpXMLDocument again;
    again.LoadFromFile(path);
    ASSERT_EQ(again.Root()->Count(), 2000);
    EXPECT_EQ(again.Root()->Items(1999)->Name, QStringLiteral("n1999"));
    // A missing file raises EFOpenError instead of the format error.
    EXPECT_THROW(again.LoadFromFile(dir.filePath(QStringLiteral("missing.xml"))), EFOpenError);
}

TEST(VpXmlItem, Properties)
{
    TvpXMLItem item;
    item.Text = QStringLiteral("text=\";\" err=\"err5\" xerr=\"no\"");
    // Name lookup ignores case, and a quoted ";" does not end the value.
    EXPECT_EQ(item.Prop(QStringLiteral("ERR")), QStringLiteral("err5"));
    EXPECT_EQ(item.Prop(QStringLiteral("text")), QStringLiteral(";"));
    EXPECT_TRUE(item.PropExists(QStringLiteral("xerr")));
    // Only whole attribute names match; "rr" occurring inside "err" and "xerr" is not found.
    EXPECT_FALSE(item.PropExists(QStringLiteral("rr")));
    EXPECT_EQ(item.Prop(QStringLiteral("missing")), QString());

    // Replacing keeps the place; a new attribute goes at the end.
    item.SetProp(QStringLiteral("Err"), QStringLiteral("err7"));
    EXPECT_EQ(item.Text, QStringLiteral("text=\";\" Err=\"err7\" xerr=\"no\""));
    item.SetProp(QStringLiteral("node"), QStringLiteral("x"));
    EXPECT_EQ(item.Text, QStringLiteral("text=\";\" Err=\"err7\" xerr=\"no\" node=\"x\""));

    TvpXMLItem empty;
    // On empty Text, SetProp prepends a blank before the pair. An empty value still counts as
    // present, whereas Prop returns an empty string both here and for a missing name, so only
    // PropExists tells them apart.
    empty.SetProp(QStringLiteral("a"), QString());
    EXPECT_EQ(empty.Text, QStringLiteral(" a=\"\""));
    EXPECT_TRUE(empty.PropExists(QStringLiteral("a")));
}

TEST(VpXmlItem, ValueEscapes)
{
    // SetProp writes the quote, <, >, CR, LF and & as decimal references, and Prop reverses this.
    // Escaping & keeps text that merely looks like a reference intact. Non-ASCII characters are
    // stored unchanged.
    struct Case { QString value; QString stored; } cases[] = {
        {QStringLiteral("a\"<b>"), QStringLiteral("a&#34;&#60;b&#62;")},
        {QStringLiteral("x\r\ny"), QStringLiteral("x&#13;&#10;y")},
        {QStringLiteral("&#65;"), QStringLiteral("&#38;#65;")},
        {QStringLiteral("&quot;&"), QStringLiteral("&#38;quot;&#38;")},
        {QString(QChar(0xE7)) + QChar(0x20AC), QString(QChar(0xE7)) + QChar(0x20AC)},
    };
    for (const Case &c : cases) {
        TvpXMLItem item;
        item.SetProp(QStringLiteral("v"), c.value);
        EXPECT_EQ(item.Text, QStringLiteral(" v=\"") + c.stored + QLatin1Char('"'));
        EXPECT_EQ(item.Prop(QStringLiteral("v")), c.value);
    }
    // What other writers produce.
    EXPECT_EQ(vpXMLToStr(QStringLiteral("&quot;a&quot;&amp;&#65;&#")), QStringLiteral("\"a\"&amp;A&#"));
    // A code point above 0xFFFF becomes a surrogate pair in the QString.
    EXPECT_EQ(vpXMLToStr(QStringLiteral("&#128512;")), QString::fromUtf8("\xf0\x9f\x98\x80"));
    // The hex form and a number too large for a code point both throw EConvertError.
    EXPECT_THROW(vpXMLToStr(QStringLiteral("&#x1;")), EConvertError);
    EXPECT_THROW(vpXMLToStr(QStringLiteral("&#99999999999;")), EConvertError);
}

TEST(VpXmlItem, TreeOperations)
{
    TvpXMLItem root;
    root.Name = QStringLiteral("root");
    TvpXMLItem *a = root.Add();
    a->Name = QStringLiteral("a");
    TvpXMLItem *b = root.Add();
    b->Name = QStringLiteral("b");

    // Find ignores case and returns the child's index.
    EXPECT_EQ(root.Find(QStringLiteral("B")), 1);
    EXPECT_EQ(root.FindItem(QStringLiteral("b")), b);
    // FindItem creates what it seeks.
    TvpXMLItem *c = root.FindItem(QStringLiteral("c"));
    EXPECT_EQ(root.Count(), 3);
    EXPECT_EQ(c->Parent(), &root);
    EXPECT_EQ(c->Root(), &root);

    // Adding an item that is already a child moves it rather than duplicating it.
    root.AddItem(a); // moves to the end
    EXPECT_EQ(Dump(&root), QStringLiteral("root(b,c,a)"));
    root.InsertItem(0, a);
    EXPECT_EQ(Dump(&root), QStringLiteral("root(a,b,c)"));
    // Adding to another parent first detaches c from root.
    b->AddItem(c);
    EXPECT_EQ(Dump(&root), QStringLiteral("root(a,b(c))"));
    // IndexOf searches direct children only.
    EXPECT_EQ(root.IndexOf(c), -1);

    TvpXMLItem copy;
    // Assign copies the whole subtree, grandchildren included.
    copy.Assign(&root);
    EXPECT_EQ(Dump(&copy), Dump(&root));

    delete b; // takes c with it and leaves its parent's list
    EXPECT_EQ(Dump(&root), QStringLiteral("root(a)"));
    // SetParent(nullptr) detaches a without deleting it, so the test must delete a itself.
    a->SetParent(nullptr);
    EXPECT_EQ(root.Count(), 0);
    delete a;
    // Indexing past the end throws EListError.
    EXPECT_THROW(root.Items(0), EListError);
}

// Nesting: the reader accepts what the report engine's reader accepts and
// refuses deeper documents with the same message; what a program builds
// deeper is still written and copied without recursion per level.
TEST(VpXmlDocument, Nesting)
{
    auto nested = [](int levels) {
        return QByteArray("<?xml version=\"1.0\"?>") + QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
    };
    TvpXMLDocument doc;
    // 1001 nested elements is the deepest input accepted. Depth counts the steps below the root,
    // giving 1000.
    doc.LoadFromBytes(nested(1001)); // the root and 1000 levels below it
    int depth = 0;
    for (TvpXMLItem *i = doc.Root(); i->Count() > 0; i = i->Items(0))
        ++depth;
    EXPECT_EQ(depth, 1000);
    doc.AutoIndent = true;
    const QByteArray indented = doc.SaveToBytes();
    EXPECT_TRUE(indented.endsWith("\r\n  </a>\r\n</a>\r\n"));
    // The innermost element sits 1000 levels down, hence 2000 spaces of indent.
    EXPECT_TRUE(indented.contains("\r\n" + QByteArray(2000, ' ') + "<a/>\r\n"));
    // 1002 is just past the limit; 50000 checks that rejection happens without deep recursion.
    for (int levels : {1002, 50000}) {
        try {
            doc.LoadFromBytes(nested(levels));
            ADD_FAILURE() << levels;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format")) << levels;
        }
    }

    TvpXMLDocument deep;
    TvpXMLItem *item = deep.Root();
    item->Name = QStringLiteral("a");
    // Building the tree in code bypasses the reader's depth limit.
    for (int i = 0; i < 50000; ++i) {
        item = item->Add();
        item->Name = QStringLiteral("a");
        item->Text = QStringLiteral("n=\"%1\"").arg(i);
    }
    const QByteArray saved = deep.SaveToBytes();
    EXPECT_TRUE(saved.endsWith("</a></a>"));
    // The root plus 50000 descendants make 50001 matches; closing tags begin "</", so they are not
    // counted.
    EXPECT_EQ(saved.count("<a"), 50001);
    QTemporaryDir dir;
    deep.SaveToFile(dir.filePath(QStringLiteral("deep.xml")));
    TvpXMLDocument copy;
    copy.Root()->Assign(deep.Root());
    EXPECT_EQ(copy.SaveToBytes(), deep.SaveToBytes());
    // The saved file is deeper than the reader allows, so loading it throws.
    EXPECT_THROW(copy.LoadFromFile(dir.filePath(QStringLiteral("deep.xml"))), Exception);

    // Copies keep the order of children.
    TvpXMLItem small;
    small.Name = QStringLiteral("r");
    for (const char *n : {"x", "y", "z"})
        small.Add()->Name = QLatin1String(n);
    // A grandchild under the middle child checks that nesting and sibling order survive together.
    small.Items(1)->Add()->Name = QStringLiteral("w");
    TvpXMLItem smallCopy;
    smallCopy.Assign(&small);
    EXPECT_EQ(Dump(&smallCopy), QStringLiteral("r(x,y(w),z)"));
}
