/*
 * Checks how a mask text is split into its fields and how a raw value is laid into a mask. A mask
 * text has the form mask, then ";", then a save-literals flag, then ";", then a blank character.
 * FormatMaskText is run over a table of cases. SCOPED_TRACE names the mask and value of each row,
 * so a failure points at its row.
 */
#include "platform/core/MaskUtils.h"
#include <gtest/gtest.h>

TEST(MaskUtils, FormatMaskText)
{
    struct Case { const char *mask, *value, *text; };
    // A leading "!" pads each field on the left instead of the right: "1/2/2026" gives " 1/
    // 2/2026" with it and "1 /2 /2026" without it. With flag 0 the value holds no literals, while
    // with flag 1 it carries them. Unfilled places show as spaces, not as the blank character. An
    // escaped "\(" stays a literal.
    const Case cases[] = {
        {"99999-999;0;_", "12345678", "12345-678"},
        {"99999-999;0;_", "123", "123  -   "},
        {"99.999-999;0;_", "12345678", "12.345-678"},
        {"(99) 999999999;0;_", "11987654321", "(11) 987654321"},
        {"(99) 999999999;0;_", "", "(  )          "},
        {"!99/99/0000;1;_", "12/12/2026", "12/12/2026"},
        {"!99/99/0000;1;_", "1/2/2026", " 1/ 2/2026"},
        {"!99/99/0000;1;_", "", "  /  /    "},
        {"99/99/9999;1;_", "1/2/2026", "1 /2 /2026"},
        {"!999;0;_", "7", "  7"},
        {"\\(000\\);0;_", "123", "(123)"},
        {"00:00;0;_", "1230", "12:30"},
        {"LL-00;0", "ab12", "ab-12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " <- " + c.value);
        EXPECT_EQ(FormatMaskText(QString::fromUtf8(c.mask), QString::fromUtf8(c.value)), QString::fromUtf8(c.text));
    }
}

TEST(MaskUtils, Fields)
{
    // Parse splits the text at unescaped ";" only, so "a\;b;0;*" keeps "a\;b" as the mask. A text
    // with no flag, such as "000", gets SaveLiterals true.
    const TEditMask a = TEditMask::Parse(QStringLiteral("!99/99/0000;1;_"));
    EXPECT_EQ(a.Mask, QStringLiteral("!99/99/0000"));
    EXPECT_TRUE(a.SaveLiterals);
    EXPECT_EQ(a.Blank, QLatin1Char('_'));
    const TEditMask b = TEditMask::Parse(QStringLiteral("a\\;b;0;*"));
    EXPECT_EQ(b.Mask, QStringLiteral("a\\;b"));
    EXPECT_FALSE(b.SaveLiterals);
    EXPECT_EQ(b.Blank, QLatin1Char('*'));
    EXPECT_TRUE(TEditMask::Parse(QStringLiteral("000")).SaveLiterals);
    // The character after a backslash is a plain literal, while the backslash itself counts as a
    // directive. The "/" separator is an IntlLiteral, apart from plain literals.
    EXPECT_EQ(MaskCharType(QStringLiteral("\\0"), 1), TMaskCharType::Literal);
    EXPECT_EQ(MaskCharType(QStringLiteral("\\0"), 0), TMaskCharType::Directive);
    EXPECT_EQ(MaskCharType(QStringLiteral("9/"), 1), TMaskCharType::IntlLiteral);
}
