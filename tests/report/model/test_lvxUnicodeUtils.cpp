/*
 * Checks TlvxWideStrings, a string list with its own line splitting, index rules, stream encodings
 * and streamed property forms, together with the charset conversion helpers. Most cases are tables
 * of input text and expected lines, run through one loop. Streams are loaded from and saved to
 * memory, and properties are written and read with TWriter and TReader.
 */
#include "report/model/lvxUnicodeUtils.h"
#include "platform/core/Exceptions.h"

#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include <gtest/gtest.h>

TEST(LvxWideStrings, TextSplitsEveryLineBreak)
{
    // Cases: CR LF, a lone CR that makes an empty line between two, a lone LF, a U+2028 separator,
    // CR LF directly followed by U+2028 counting as one break, a NUL that ends the text, and empty
    // text giving no lines. A trailing break adds no empty line.
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\nb", {"a", "b"}},
        {QString("a") + QChar(0x2028) + "b", {"a", "b"}},
        {QString("a\r\n") + QChar(0x2028) + "b", {"a", "b"}},
        {QString("a") + QChar(0) + "b", {"a"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        TlvxWideStrings w;
        w.SetText(c.text);
        QStringList got;
        for (int i = 0; i < w.Count(); ++i)
            got << w[i];
        EXPECT_EQ(got, c.lines) << c.text.toStdString();
    }
    // Text joins the lines with CR LF and ends the last line with one as well.
    TlvxWideStrings w;
    w.SetText("a\r\nb\r\n");
    EXPECT_EQ(w.Text(), "a\r\nb\r\n");
}

TEST(LvxWideStrings, InsertReplacesOrAppends)
{
    TlvxWideStrings w;
    w.Add("a");
    w.Add("b");
    // Inserting at an existing index replaces that line (a becomes x), while index 2, equal to
    // Count, appends.
    w.Insert(0, "x");
    w.Insert(2, "y");
    EXPECT_EQ(w.Text(), "x\r\nb\r\ny\r\n");
    // Insert past Count and Delete past the end raise EListError, but Get and GetObject out of
    // range return empty and null instead.
    EXPECT_THROW(w.Insert(5, "z"), EListError);
    EXPECT_THROW(w.Delete(3), EListError);
    EXPECT_EQ(w.Get(9), "");
    EXPECT_EQ(w.GetObject(-1), nullptr);
    // IndexOf matches case-sensitively.
    EXPECT_EQ(w.IndexOf("B"), -1);
    EXPECT_EQ(w.IndexOf("b"), 1);
}

TEST(LvxWideStrings, Streams)
{
    // A byte-order mark followed by 16-bit little-endian text; the line break ends the only line.
    TStringStream in(QByteArray("\xFF\xFE" "a\0\xE7\0\n\0", 8));
    TlvxWideStrings w;
    w.LoadFromStream(&in);
    ASSERT_EQ(w.Count(), 1);
    EXPECT_EQ(w[0], QString::fromUtf8("aç"));

    TMemoryStream out;
    // Saving writes 16-bit text with CR LF line ends.
    w.SaveToStream(&out);
    EXPECT_EQ(out.Bytes(), QByteArray("a\0\xE7\0\r\0\n\0", 8));  // no mark
    out.SetPosition(0);
    TlvxWideStrings back;
    // LoadFromWStream reads 16-bit text that has no mark.
    back.LoadFromWStream(&out);
    EXPECT_EQ(back[0], w[0]);

    // Bytes with no mark are read as single-byte ANSI text, so each high byte becomes one
    // non-ASCII character.
    TStringStream ansi(QByteArray("caf\xE9 \x80"));
    back.LoadFromStream(&ansi);
    EXPECT_EQ(back[0], QString::fromUtf8("café €"));
}

TEST(LvxUnicodeUtils, CharsetTables)
{
    EXPECT_EQ(lvxCharsetToLocale(204), 1049u);
    EXPECT_EQ(lvxCharsetToLocale(0), 1046u); // the thread's: Brazilian Portuguese
    EXPECT_EQ(lvxCharsetToCodePage(1), 1252u);
    EXPECT_EQ(lvxCharsetToCodePage(204), 1251u);
    EXPECT_EQ(lvxCharsetToCodePage(255), 1u);
    // A charset missing from the table raises EConvertError instead of returning a default.
    EXPECT_THROW(lvxCharsetToCodePage(99), EConvertError);
    EXPECT_EQ(lvxUnicodeToAnsi(QString::fromUtf8("ç€")), QByteArray("\xE7\x80"));
}

TEST(LvxWideStrings, ExchangeWithStringLists)
{
    TObject tag;
    TStringList list;
    list.AddObject("um", &tag);
    list.Add(QString::fromUtf8("dois ☃"));
    TlvxWideStrings w;
    w.Add("old");
    // Assign replaces the earlier content ("old" goes) and carries each line's attached object in
    // both directions.
    w.Assign(&list);
    ASSERT_EQ(w.Count(), 2);
    EXPECT_EQ(w.GetObject(0), &tag);
    EXPECT_EQ(w[1], QString::fromUtf8("dois ☃"));

    TStringList back;
    back.Add("old");
    back.Assign(&w);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetObject(0), &tag);
    EXPECT_EQ(back[1], w[1]);
}

TEST(LvxWideStrings, StoredFormsUseUTF8W)
{
    TlvxWideStrings w;
    w.SetText(QString::fromUtf8("linha ç\r\n☃"));
    TMemoryStream data;
    TWriter writer(&data);
    // The lines are stored under a property whose name starts "UTF8W", written with a length byte
    // in front.
    writer.WriteProperties(&w);
    EXPECT_TRUE(data.Bytes().startsWith("\x05UTF8W"));
    data.SetPosition(0);
    TlvxWideStrings back;
    TReader(&data).ReadProperties(&back);
    // operator== compares the content of the two lists.
    EXPECT_TRUE(back == w);

    // Equal to the ancestor, or empty without one: nothing is stored.
    TMemoryStream none;
    TWriter same(&none);
    same.SetAncestor(&back);
    same.WriteProperties(&w);
    TlvxWideStrings empty;
    TWriter(&none).WriteProperties(&empty);
    // Both writes share one stream, so a size of zero proves neither wrote anything.
    EXPECT_EQ(none.Size(), 0);

    // Older forms: "Strings" as they are, "UTF8" decoded from UTF-8 bytes.
    struct Case {
        const char *prop;
        QByteArray value;
        QString line;
    } cases[] = {
        {"Strings", "caf\xE9", QString::fromUtf8("café")},
        {"UTF8", "caf\xC3\xA9", QString::fromUtf8("café")},
    };
    for (const auto &c : cases) {
        TMemoryStream old;
        TWriter ow(&old);
        ow.WriteName(c.prop);
        ow.WriteValue(vaList);
        ow.WriteValue(vaString);
        // A short string written by hand: one length byte and then the raw bytes, which limits
        // each value to 255 bytes.
        old.WriteBuffer(QByteArray(1, char(c.value.size())) + c.value);
        // vaNull closes the list value that was opened with vaList.
        ow.WriteValue(vaNull);
        old.SetPosition(0);
        TlvxWideStrings r;
        TReader(&old).ReadProperties(&r);
        ASSERT_EQ(r.Count(), 1) << c.prop;
        EXPECT_EQ(r[0], c.line) << c.prop;
    }
}
