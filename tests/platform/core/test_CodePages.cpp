/*
 * Tests conversion between byte strings and Unicode text in code pages, using only the free
 * functions of CodePages.h, so no state passes between tests. Single-byte pages must map all 256
 * bytes one to one. Characters a page lacks, and broken multibyte input, become '?'. An unknown
 * page number raises EConvertError. Charset numbers must map to page numbers the library supports.
 */
#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"
#include <gtest/gtest.h>

TEST(CodePages, EveryByteOfOwnTablesRoundTrips)
{
    // Holds each byte value 0..255 once, in order, so a page that maps every byte to its own
    // character must give back exactly this array.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // The symbolic CP_ACP and CP_OEMCP must pass the same full round trip as the numbered pages.
    for (int cp : {1252, 850, CP_ACP, CP_OEMCP}) {
        const QString text = CodePageToUnicode(all, cp);
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(UnicodeToCodePage(text, cp), all) << cp;
        // A second '?' would mean some byte had no character and fell back to the substitute,
        // which would also break the round trip above.
        EXPECT_EQ(text.count('?'), 1) << cp; // only 0x3F itself
    }
    // Spot checks against the published tables.
    EXPECT_EQ(CodePageToUnicode("\x80\xE7", 1252), QString::fromUtf8("€ç"));
    EXPECT_EQ(CodePageToUnicode("\x87\xC6\xB5", 850), QString::fromUtf8("çãÁ"));
}

TEST(CodePages, UnmappableBecomesQuestionMark)
{
    struct Case {
        int codePage;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {1252, QString::fromUtf8("a€→b"), "a\x80?b"},
        {850, QString::fromUtf8("€ç"), "?\x87"},
        {1252, QString::fromUtf8("😀"), "?"}, // one character, two UTF-16 units
        {1251, QString::fromUtf8("Да€ç"), "\xC4\xE0\x88?"},
        {932, QString::fromUtf8("日本ç"), "\x93\xFA\x96\x7B?"},
    };
    // Each unmappable character yields exactly one '?', even the emoji made of a surrogate pair,
    // so the output has one byte per character.
    for (const Case &c : cases)
        EXPECT_EQ(UnicodeToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
    EXPECT_EQ(CodePageToUnicode("\x93\xFA\x96\x7B", 932), QString::fromUtf8("日本"));
    // A broken multibyte sequence decodes to "?" instead of being dropped.
    EXPECT_EQ(CodePageToUnicode("a\x93", 932), "a?");
    // OemToAnsi takes no page argument. The byte that decodes to ç in page 850 comes out as the
    // byte for ç in page 1252, and a byte the target page lacks becomes '?'.
    EXPECT_EQ(OemToAnsi("\x87\xB3x"), QByteArray("\xE7?x"));
    // The library knows no page 99999, so decoding raises instead of returning text.
    EXPECT_THROW(CodePageToUnicode("x", 99999), EConvertError);
    // The symbol page keeps its glyph bytes in the private-use block.
    EXPECT_EQ(CodePageToUnicode("\x41\xB7", CharsetToCodePage(2)), QString::fromUtf16(u"\uF041\uF0B7"));
    // Encoding to page 42 turns the private-use character back into its byte, while a plain letter
    // has no byte there and becomes '?'.
    EXPECT_EQ(UnicodeToCodePage(QString::fromUtf16(u"\uF041a"), 42), QByteArray("\x41?"));
}

TEST(CodePages, CharsetsMapToTheirPages)
{
    const std::pair<int, int> cases[] = {{0, 1252}, {1, 1252}, {2, 42}, {77, 10000}, {128, 932}, {134, 936}, {136, 950},
                                         {161, 1253}, {204, 1251}, {222, 874}, {238, 1250}, {255, 850}, {99, 0}};
    for (auto [charset, page] : cases) {
        EXPECT_EQ(CharsetToCodePage(charset), page) << charset;
        // Charset 99 maps to 0, meaning no page, and this guard keeps it out of the support check.
        // Every other page in the table must be supported.
        if (page > 2) {
            EXPECT_TRUE(IsCodePageSupported(page)) << page;
        }
    }
}
