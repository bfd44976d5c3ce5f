/*
 * Checks the TvpParser scanner by setting it up in one of three language styles, feeding it a text
 * and running a string of scanner calls whose joined results are compared with expected output.
 * Other tests check that character codes too large for 32 bits throw EConvertError. They also
 * check conversions between plain positions and line:column positions, and that LastPosition marks
 * where the last token began.
 */
#include "script/vp_iparser.h"

#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "script/vp_itools.h"

#include <gtest/gtest.h>

namespace {

// Pascal gets no settings in Configure beyond the shared keyword, so it runs on whatever Clear
// leaves.
enum Style { Pascal, Cpp, Basic };

void Configure(TvpParser &p, Style style)
{
    // Clear runs first so each style's settings start from the same reset state.
    p.Clear();
    if (style == Cpp) {
        p.StringQuotes = QStringLiteral("\"");
        p.HexSequence = QStringLiteral("0x");
        // Turns on backslash escapes inside strings, as the Cpp cases with \n, \x41 and \" expect.
        p.SpecStrChar = true;
        // Open and close markers are passed as one string joined by a comma.
        p.SetCommentBlock1(QStringLiteral("/*,*/"));
    } else if (style == Basic) {
        p.StringQuotes = QStringLiteral("\"");
        p.HexSequence = QStringLiteral("0x");
        p.CommentLine1 = QStringLiteral("'");
        p.CommentLine2 = QStringLiteral("rem");
        // With SkipEOL false, line ends stay as tokens for GetEOL, and "_" before a line end joins
        // the next line, as in the "a _" case.
        p.SkipEOL = false;
        p.SkipChar = QStringLiteral("_");
    }
    // The tests expect GetIdent to refuse "Begin" while GetWord still returns it, so keyword
    // matching ignores case.
    p.AddKeyword(QStringLiteral("begin"));
}

// Runs a script of scanner calls: each letter is one call (w GetWord,
// i GetIdent, c GetChar, n GetNumber, s GetString, e GetEOL, f GetFRString),
// the results joined by "|".
QString Scan(Style style, const QString &text, const char *calls)
{
    TvpParser p;
    Configure(p, style);
    p.SetText(text);
    QStringList out;
    // Letters outside the listed set add nothing to the output.
    for (const char *c = calls; *c; ++c) {
        switch (*c) {
        case 'w': out << p.GetWord(); break;
        case 'i': out << p.GetIdent(); break;
        case 'c': out << p.GetChar(); break;
        case 'n': out << p.GetNumber(); break;
        case 's': out << p.GetString(); break;
        // GetEOL returns a bool, so it is turned into text to fit the joined output.
        case 'e': out << (p.GetEOL() ? QStringLiteral("EOL") : QStringLiteral("-")); break;
        case 'f': out << p.GetFRString(); break;
        }
    }
    // Empty results still take a slot, so an unterminated string followed by a word gives "|".
    return out.join(QLatin1Char('|'));
}

} // namespace

TEST(VpParser, Tokens)
{
    // Strings come back wrapped in single quotes whatever quote the source used. "#65537" yields
    // QChar(1), since 65537 is 65536 + 1.
    struct Case { Style style; QString text; const char *calls; QString expected; } cases[] = {
        // Strings: parts that touch join; codes; doubled quotes.
        {Pascal, QStringLiteral("'a'#13#10'b'"), "s", QStringLiteral("'a\r\nb'")},
        {Pascal, QStringLiteral("'it''s'"), "s", QStringLiteral("'it's'")},
        {Pascal, QStringLiteral("#$41'x'#66"), "s", QStringLiteral("'AxB'")},
        {Pascal, QStringLiteral("'a' 'b'"), "ss", QStringLiteral("'a'|'b'")},
        {Pascal, QStringLiteral("'abc"), "sw", QStringLiteral("|")},        // unterminated: no string
        {Pascal, QStringLiteral("'ab\ncd'"), "s", QString()},               // control character
        {Pascal, QStringLiteral("# 1"), "sc", QStringLiteral("|#")},       // "#" without digits
        {Pascal, QStringLiteral("#65537"), "s", QStringLiteral("'") + QChar(1) + QLatin1Char('\'')},
        {Cpp, QStringLiteral("\"a\\n\\x41\\\"\\q\\R\""), "s", QStringLiteral("'a\nA\"q\r'")},
        {Cpp, QStringLiteral("\"a\"\"b\""), "s", QStringLiteral("'ab'")},
        {Cpp, QStringLiteral("\"\\x\""), "s", QStringLiteral("''")},
        {Basic, QStringLiteral("\"x\"\"y\""), "s", QStringLiteral("'x\"y'")},
        // Numbers.
        {Pascal, QStringLiteral("$1F 12"), "nn", QStringLiteral("$1F|12")},
        {Cpp, QStringLiteral("0x1F"), "n", QStringLiteral("$1F")},
        {Cpp, QStringLiteral("0X1F"), "nw", QStringLiteral("0|X1F")},
        {Pascal, QStringLiteral("1..5"), "nccn", QStringLiteral("1|.|.|5")},
        {Pascal, QStringLiteral("1.5e+3x 2e 3.x"), "nwnwncw", QStringLiteral("1.5e+3|x|2|e|3|.|x")},
        {Pascal, QStringLiteral("x"), "n", QString()},
        // Words, keywords, comments.
        {Pascal, QStringLiteral("  {c} (*d*) // e\n abc"), "w", QStringLiteral("abc")},
        {Pascal, QStringLiteral("Begin x"), "ii", QStringLiteral("|x")},
        {Pascal, QStringLiteral("Begin"), "w", QStringLiteral("Begin")},
        {Pascal, QString::fromUtf8("a\xc3\xa7\xc3\xa3o9 _x 9a"), "wwwn", QString::fromUtf8("a\xc3\xa7\xc3\xa3o9|_x||9")},
        {Pascal, QStringLiteral("{ never closed"), "w", QString()},
        {Pascal, QStringLiteral("(*)x*) y"), "w", QStringLiteral("y")},
        // Punctuation is taken without skipping blanks.
        {Pascal, QStringLiteral("+ +"), "cc", QStringLiteral("+|")},
        {Pascal, QStringLiteral("a"), "c", QString()},
        // Line ends when carriage return is not white space.
        {Basic, QStringLiteral("x ' c\r\ny"), "wew", QStringLiteral("x|EOL|y")},
        {Basic, QStringLiteral("' c\r\ny"), "ew", QStringLiteral("-|y")},
        {Basic, QStringLiteral("remark\r\ny"), "w", QStringLiteral("y")},
        {Basic, QStringLiteral("REM x"), "w", QStringLiteral("REM")},
        {Basic, QStringLiteral("a _\r\n b\r\n\r\nc"), "wwew", QStringLiteral("a|b|EOL|c")},
        {Pascal, QStringLiteral("a\r\nb"), "we", QStringLiteral("a|-")},
        // Report strings: nesting and quotes.
        {Pascal, QStringLiteral("a<b>[c]'>'\">\"> rest"), "f", QStringLiteral("a<b>[c]'>'\">\"")},
        {Pascal, QStringLiteral("open"), "f", QStringLiteral("open")},
    };
    // The source text is streamed into the failure message so a failing case can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(Scan(c.style, c.text, c.calls), c.expected) << c.text.toStdString();
}

TEST(VpParser, CodesTooLargeRaise)
{
    // 2147483648 is one past the largest signed 32-bit value, and $1FFFFFFFF needs 33 bits.
    const QString texts[] = {QStringLiteral("#99999999999"), QStringLiteral("#$1FFFFFFFF"), QStringLiteral("#2147483648")};
    for (const QString &t : texts) {
        // No Configure call here, so these run with default settings.
        TvpParser p;
        p.SetText(t);
        EXPECT_THROW(p.GetString(), EConvertError) << t.toStdString();
    }
    TvpParser p;
    Configure(p, Cpp);
    // A \x escape with a code wider than 32 bits must throw as well.
    p.SetText(QStringLiteral("\"\\x1FFFFFFFF\""));
    EXPECT_THROW(p.GetString(), EConvertError);
}

TEST(VpParser, Positions)
{
    TvpParser p;
    p.SetText(QStringLiteral("ab\r\ncd\nef"));
    // Positions are 1-based and both "\r\n" and "\n" end a line. Position 10, one past the last
    // character, still maps to 3:3.
    struct { int pos; const char *xy; } cases[] = {{1, "1:1"}, {4, "1:4"}, {5, "2:1"}, {7, "2:3"}, {8, "3:1"}, {10, "3:3"}};
    for (const auto &c : cases) {
        p.SetPosition(c.pos);
        EXPECT_EQ(p.GetXYPosition(), QLatin1String(c.xy)) << c.pos;
    }
    EXPECT_EQ(p.GetPlainPosition(QPoint(1, 2)), 5);
    EXPECT_EQ(p.GetPlainPosition(QPoint(2, 3)), 9);
    EXPECT_EQ(p.GetPlainPosition(QPoint(1, 4)), -1);
    EXPECT_EQ(p.GetPlainPosition(QPoint(1, 0)), -1);

    // The "line:col" text is swapped into QPoint(col, line), and an empty string gives (0, 0).
    EXPECT_EQ(vpLineColToPoint(QStringLiteral("12:7")), QPoint(7, 12));
    EXPECT_EQ(vpLineColToPoint(QString()), QPoint(0, 0));
}

TEST(VpParser, LastPositionIsTokenStart)
{
    TvpParser p;
    p.SetText(QStringLiteral("  { c }  word"));
    EXPECT_EQ(p.GetWord(), QStringLiteral("word"));
    // Blanks and the comment are skipped first, so LastPosition is the 1-based start of "word"
    // (10), while Position is one past the end of the 13-character text.
    EXPECT_EQ(p.LastPosition(), 10);
    EXPECT_EQ(p.Position(), 14);
}
