/*
 * Tests a parser and serializer for RTF text. Each case builds a TGmlRtf from raw bytes, walks or
 * edits its tree of groups, control words, numbers, symbols and text, and compares what Serialize
 * writes back. The tests also cover the font and colour tables read from the document, and the
 * messages of the Exceptions thrown for bad input or bad indices. RoundTrip and ErrorOf reduce
 * each case to a comparison of bytes or of messages.
 */
#include "report/export/lvxGmlRtf.h"
#include "platform/core/Exceptions.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

// Parses Text and returns its serialization, so a case only has to compare input bytes with output
// bytes.
QByteArray RoundTrip(const QByteArray &Text)
{
    TGmlRtf doc(Text);
    QByteArray out;
    doc.Serialize(out);
    return out;
}

// Returns the message of the Exception F throws, or "(no error)" when F returns normally, so a
// case that fails to throw shows up as a mismatched message.
QString ErrorOf(const std::function<void()> &F)
{
    try {
        F();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(GmlRtf, SerializesWhatItParsed)
{
    // Hex escapes come back in lower case and a plus sign is dropped from an argument. Line breaks
    // are left out, and nothing after a NUL byte or after an empty, unclosed or extra group is
    // kept.
    const struct {
        QByteArray in, out;
    } cases[] = {
        // blank after a word consumed and written again; a group after
        // another node on a line of its own; "\par" on a line of its own
        {"{\\b bold}\\par x", "{\\b bold}\n\\par x"},
        {"\\'e9", "\\'e9"},
        {"\\'E9", "\\'e9"},
        {"\\\\\\{\\}", "\\\\\\{\\}"},
        {"\\fs-20 a\\fi+5 b", "\\fs-20 a\\fi5 b"},
        // more than ten digits end the argument; the rest is text
        {"\\x12345678901 a", "\\x1234567890 1 a"},
        {"a{}b", "a"},
        {"a{b", "a"},
        {"{a}}b", "{a}"},
        {"x\r\ny", "xy"},
        {QByteArray("ab\0c", 4), "ab"},
        // bytes that only stand for markup in other tables are text here
        {"a\x82\x81\x83{b}", "a\x82\x81\x83\n{b}"},
        {"{\\rtf1{\\fonttbl{\\f0 A;}}x}", "{\\rtf1\n{\\fonttbl\n{\\f0 A;}}x}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundTrip(c.in), c.out) << c.in.toStdString();
}

TEST(GmlRtf, NodesCarryTheirParts)
{
    TGmlRtf doc("{\\b bold}\\par x\\'e9\\~");
    TGmlRtfNode *root = doc.Root();
    // The five nodes are the group, \par, the text x, the \'e9 escape and the \~ symbol; Node(5),
    // one past the end, gives nullptr.
    ASSERT_EQ(root->NodesCount(), 5);
    auto *group = dynamic_cast<TGmlRtfGroup *>(root->Node(0));
    ASSERT_TRUE(group);
    auto *b = dynamic_cast<TGmlRtfControl *>(group->Node(0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetHeader(), "b");
    EXPECT_FALSE(b->HasValue());
    EXPECT_EQ(group->Node(1)->GetBody(), "bold");
    EXPECT_EQ(root->Node(2)->GetBody(), "x");
    // The escape \'e9 becomes a number node holding 0xe9, which is 233.
    EXPECT_EQ(dynamic_cast<TGmlRtfNumber *>(root->Node(3))->Value, 233);
    EXPECT_EQ(dynamic_cast<TGmlRtfSymbol *>(root->Node(4))->Symbol, '~');
    EXPECT_EQ(b->Parent, group);
    EXPECT_EQ(group->Parent, root);
    EXPECT_EQ(root->Node(5), nullptr);
    EXPECT_EQ(root->Find("b"), b);
    EXPECT_EQ(root->FindAll("par", 0).size(), 1u);
    EXPECT_EQ(root->FindAll(QByteArray(), 2).size(), 2u);
    EXPECT_EQ(b->SelfSubIndex(), 0);

    // An edited word serializes with its new value; a removed node is gone.
    b->SetValue(0);
    // Node 3 is the \'e9 escape, so it vanishes from the output; SetValue(0) makes \b serialize as
    // \b0.
    root->Node(3)->Remove(true);
    QByteArray out;
    doc.Serialize(out);
    EXPECT_EQ(out, "{\\b0 bold}\n\\par x\\~");
}

TEST(GmlRtf, FontAndColourTables)
{
    TGmlRtf doc("{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f3\\fcharset204 Times New Roman;}}"
                "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}\\pard x}");
    // Fonts come in table order, and Index is the \f number: 3 for the second font, not its
    // position 1.
    ASSERT_EQ(doc.FontsCount(), 2);
    EXPECT_EQ(doc.Font(0)->Index(), 0);
    EXPECT_EQ(doc.Font(0)->Name(), "Arial");
    EXPECT_EQ(doc.Font(1)->Index(), 3);
    EXPECT_EQ(doc.Font(1)->Charset(), 204);
    EXPECT_EQ(doc.Font(1)->Name(), "Times New Roman");
    EXPECT_EQ(doc.Font(2), nullptr);
    // The empty entry before the first ';' is not counted, so Color(1) is the second colour,
    // 0/128/255.
    ASSERT_EQ(doc.ColorsCount(), 2);
    EXPECT_EQ(doc.Color(1)->Serialize(), "\\red0\\green128\\blue255");
    EXPECT_EQ(doc.Color(2), nullptr);
}

TEST(GmlRtf, FailuresNameTheirCause)
{
    // Each case runs code that throws and names the message expected: a colour entry with a
    // repeated or missing component, an index past the last byte, a reversed or too long range,
    // and nesting past 256 levels.
    const struct {
        std::function<void()> run;
        const char *message;
    } cases[] = {
        {[] { TGmlRtf doc(""); }, "Range for parsing [0, 0) is out of bounds [0, 0)"},
        {[] { TGmlRtf doc("x"); }, "Range for parsing [0, 1) is out of bounds [0, 1)"},
        {[] { TGmlRtf doc("{\\colortbl;\\red1\\red2\\green3\\blue4;}"); }, "Invalid RTF color table"},
        {[] { TGmlRtf doc("{\\colortbl;\\red1\\green2;}"); }, "Invalid RTF color table"},
        {[] { TGmlRtf doc("ab"); doc.Char(2); }, "The specified index 2 is out of bounds [0, 1]"},
        {[] {
             // The \b control word has no numeric argument, so Value() throws instead of
             // returning.
             TGmlRtf doc("\\b x");
             (void)dynamic_cast<TGmlRtfControl *>(doc.Root()->Node(0))->Value();
         },
         "RTF control word doesn't have a value"},
        {[] { TGmlRtf doc("ab"); doc.Root()->Select(1, 0); }, "Invalid range of subnodes [1, 0]"},
        {[] {
             TGmlRtf doc("ab");
             QByteArray out;
             doc.Root()->SerializeSubNodes(out, 0, 3);
         },
         "Invalid range [0, 3] for serialization"},
        {[] { TGmlRtf doc(QByteArray(300, '{') + 'a' + QByteArray(300, '}')); },
         "RTF groups are nested deeper than 256 levels"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.run), QLatin1String(c.message));
}

TEST(GmlRtf, DeepButAllowedNestingRoundTrips)
{
    // Nesting exactly kMaxDepth deep parses and serializes unchanged, while 300 levels throws.
    const QByteArray text = QByteArray(TGmlRtf::kMaxDepth, '{') + 'a' + QByteArray(TGmlRtf::kMaxDepth, '}');
    EXPECT_EQ(RoundTrip(text), text);
}
