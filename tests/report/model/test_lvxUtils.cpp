/*
 * Checks the lvxUtils helpers: stream CRC and hex conversion, float parsing and formatting, string
 * splitting, bracket extraction, page lists, colour text, temporary files, rectangle overlap, the
 * checker overlay, independence from the C number locale, and how lvxReportError follows a
 * report's silent mode. Most tests feed a table of inputs through one loop and report the input on
 * failure. The error test installs a message box hook to capture dialogs and removes it again
 * before it ends.
 */
#include "common/Missing.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxClass.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
#include <memory>
#include "platform/graphics/Canvas.h"
#include <QImage>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include <QFile>
#include <clocale>
#include <gtest/gtest.h>

TEST(LvxUtils, StreamCRC32AndHex)
{
    TStringStream buf(QStringLiteral("abc"));
    // Starting at position 1 shows that the CRC and the hex text both cover the whole stream (the
    // hex has all three bytes), and that the CRC leaves the position as it was.
    buf.SetPosition(1);
    EXPECT_EQ(lvxStreamCRC32(&buf), 0x352441C2u);
    EXPECT_EQ(buf.Position(), 1);
    EXPECT_EQ(lvxStreamToHex(&buf), "616263");

    TMemoryStream out;
    lvxHexToStream("0aFfz12", &out);  // stops at the first non-digit
    EXPECT_EQ(out.Bytes(), QByteArray("\x0a\xff"));
    lvxHexToStream("41424", &out);    // an odd last digit is dropped
    // Only the first two bytes are checked; they show that the second call writes from the start
    // of the stream instead of after the earlier bytes.
    EXPECT_EQ(out.Bytes().left(2), QByteArray("AB"));
}

TEST(LvxUtils, StrToFloatAcceptsBothSeparators)
{
    EXPECT_DOUBLE_EQ(double(lvxStrToFloat("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(double(lvxStrToFloat("1,5")), 1.5);
    // A space is accepted as a thousands separator next to a comma decimal, but "1.000,5" with
    // mixed separators is rejected.
    EXPECT_DOUBLE_EQ(double(lvxStrToFloat("1 000,5")), 1000.5);
    EXPECT_DOUBLE_EQ(double(lvxStrToFloat("-2")), -2.0);
    // Non-finite words, hexadecimal, a bare exponent, a lone comma and an exponent out of range
    // all raise EConvertError.
    for (const char *bad : {"1.000,5", "", "abc", "1x", "inf", "nan", "0x10", "1e", ",", "1e99999"})
        EXPECT_THROW(lvxStrToFloat(bad), EConvertError) << bad;
    EXPECT_DOUBLE_EQ(double(lvxStrToFloat("+2,5e2")), 250.0);
    // The tolerance of lvxFloatsDiffer lies between 0.00005 and 0.0002.
    EXPECT_FALSE(lvxFloatsDiffer(1.0, 1.00005));
    EXPECT_TRUE(lvxFloatsDiffer(1.0, 1.0002));
}

TEST(LvxUtils, Splitting)
{
    // split is lvxSplitString's result; values is lvxSplitValues' result for the same text,
    // written into the same list.
    struct Case {
        const char *text;
        QStringList split, values;
    } cases[] = {
        {"", {}, {}},
        {"a,,b", {"a", "", "b"}, {"a", ",b"}},
        {"a,", {"a"}, {"a"}},
        {"a,b,", {"a", "b"}, {"a", "b,"}},
        {"a,b", {"a", "b"}, {"a", "b"}},
        {"ab", {"ab"}, {}},
        {",", {""}, {}},
    };
    for (const auto &c : cases) {
        QStringList l;
        lvxSplitString(c.text, l, ',');
        EXPECT_EQ(l, c.split) << c.text;
        lvxSplitValues(l, c.text, ',');
        EXPECT_EQ(l, c.values) << c.text;
    }
}

TEST(LvxUtils, BracketedText)
{
    // start goes in as the 1-based position of the opening delimiter; end comes out as the 1-based
    // position of the last character of the matching close, or equal to start when no bracket is
    // found.
    struct Case {
        const char *text;
        int start, wantStart, wantEnd;
        const char *result;
    } cases[] = {
        {"[a\"]\"b]", 1, 1, 7, "a\"]\"b"},
        {"x[a[b]c]y", 2, 2, 8, "a[b]c"},
        {"['x]']", 1, 1, 6, "'x]'"},
        {"ab", 1, 1, 1, ""},
        {"", 1, 1, 1, ""},
        {"<%a%>", 1, 1, 5, "a"},
        {"<%a%b>%>", 1, 1, 8, "a%b>"},
    };
    for (const auto &c : cases) {
        int start = c.start, end = 0;
        QString r;
        // Picks the delimiter pair that the case text opens with.
        const bool twoChar = QString(c.text).startsWith("<%");
        lvxGetBracketedText(c.text, twoChar ? "<%" : "[", twoChar ? "%>" : "]", start, end, r);
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(start, c.wantStart) << c.text;
        EXPECT_EQ(end, c.wantEnd) << c.text;
    }
}

TEST(LvxUtils, PageList)
{
    // Pages are listed singly or as ranges; an open range runs to the last page, spaces are
    // trimmed, and a reversed range gives nothing.
    struct Case {
        const char *text;
        int pages;
        QStringList want;
    } cases[] = {
        {"1,3,5-7", 10, {"1", "3", "5", "6", "7"}},
        {"3-", 5, {"3", "4", "5"}},
        {" 2 ", 5, {"2"}},
        {"", 5, {}},
        {"4-2", 5, {}},
        {"1-999999999", 3, {"1", "2", "3"}},  // clamped to the document
    };
    for (const auto &c : cases) {
        QStringList l;
        lvxParsePageList(c.text, l, c.pages);
        EXPECT_EQ(l, c.want) << c.text;
    }
    QStringList l;
    // A leading dash, an empty item and letters raise EConvertError.
    for (const char *bad : {"-5", "1,,2", "a"})
        EXPECT_THROW(lvxParsePageList(bad, l, 5), EConvertError) << bad;
}

TEST(LvxUtils, SmallHelpers)
{
    // The colour value keeps red in its lowest byte, while the HTML text puts red first, so
    // 0x030201 gives "#010203".
    EXPECT_EQ(lvxColorToHTMLRGB(0x030201), "#010203");
    EXPECT_EQ(lvxColorToHTMLRGB(0x0000FF), "#ff0000");
    EXPECT_EQ(lvxSlashToBackslash("a/b/c"), "a\\b\\c");
    EXPECT_TRUE(lvxGetTempPath().endsWith('/'));
    // The temporary file already exists on disk when its name is returned, so the test deletes it
    // afterwards.
    const QString t = lvxGetTempFileName();
    EXPECT_TRUE(QFile::exists(t));
    EXPECT_TRUE(t.section('/', -1).startsWith("lv"));
    QFile::remove(t);
}

TEST(LvxUtils, RectAreaOverlap)
{
    TlvxRectArea a(0, 0, 10, 10);
    // Rectangles that only touch at x = 10 do not overlap; 9.9 does.
    EXPECT_FALSE(a.InterceptsX(TlvxRectArea(10, 0, 20, 10)));
    EXPECT_TRUE(a.InterceptsX(TlvxRectArea(9.9, 0, 20, 10)));
    // InterceptX returns a new rectangle owned by the caller, covering the shared X range 5 to 10,
    // and returns null when there is no overlap, as the touching case for Y shows.
    std::unique_ptr<TlvxRectArea> x(a.InterceptX(TlvxRectArea(5, 0, 20, 10)));
    ASSERT_TRUE(x);
    EXPECT_EQ(double(x->X), 5.0);
    EXPECT_EQ(double(x->X1), 10.0);
    EXPECT_EQ(a.InterceptY(TlvxRectArea(0, 10, 5, 20)), nullptr);
}

TEST(LvxUtils, FloatTexts)
{
    // Whole numbers lose their decimals; any other value gets two decimals and a comma.
    EXPECT_EQ(lvxFloatToStr(2.0), "2");
    EXPECT_EQ(lvxFloatToStr(2.5), "2,50");
    EXPECT_EQ(lvxFloatToStrFixed(1234.5, 2, '.'), "1234.50");
    EXPECT_EQ(lvxFloatToStrFixed(595.275L, 2, '.'), "595.28"); // as read, not as stored in binary
    // The last argument chooses the decimal separator.
    EXPECT_EQ(lvxFloatToStrFixed(-0.125, 1, ','), "-0,1");
    // The XML text of a whole number takes a short way; it must read as the
    // general float text does, at the edges of that way too.
    for (long double v : {1.0L, -1.0L, 18.0L, 718.0L, -42.0L, 0.0L, -0.0L, 0.5L, 18.897637795L, 1e14L,
                          999999999999999.0L, 1e15L, -1e15L, 1e16L, 123456789012345.0L, 1e-7L})
        EXPECT_EQ(lvxFloatToXML(v), FloatToStr(double(v))) << double(v);
}

TEST(LvxUtils, CheckerOverlay)
{
    // The image is 3 by 2, so the expected pixels form the checker pattern, with the top-left
    // pixel left unmarked.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TPainterCanvas canvas(&img);
        lvxDrawCheckerOverlay(&canvas, 0, 0, 3, 2, 0x0000FF);  // red
    }
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(2, 1), qRgb(255, 0, 0));
}

TEST(LvxUtils, StrToFloatIgnoresTheDesktopNumberLocale)
{
    // The application object adopts the desktop's locale; a Brazilian
    // LC_NUMERIC expects a comma in the C library's conversions.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"))
        SKIP_MISSING("locale pt_BR.UTF-8 is not installed (tools/install-deps.sh installs it)");
    long double dot = 0, comma = 0;
    try {
        dot = lvxStrToFloat("12.5");
        comma = lvxStrToFloat("12,5");
    } catch (...) {
        std::setlocale(LC_NUMERIC, saved.c_str());
        throw;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(double(dot), 12.5);
    EXPECT_EQ(double(comma), 12.5);
}

namespace {

// A component that calls itself a report, reports the silent mode held in Mode, and collects the
// errors it is given.
class TSilentModeReport : public TlvxComponent {
public:
    bool IsReport() const override { return true; }
    int NewSilentMode() const override { return Mode; }
    QStringList *ReportErrors() override { return &Errors; }
    int Mode = simSilent;
    QStringList Errors;
};

} // namespace

TEST(LvxUtils, ReportErrorFollowsTheSilentMode)
{
    QStringList caixas;
    // The hook records caption, text and the 0xF0 bits of the flags as hex, and answers IDOK, so
    // no real dialog opens.
    SetMessageBoxHook([&](const QString &text, const QString &caption, unsigned flags) {
        caixas << caption + u'|' + text + u'|' + QString::number(flags & 0xF0, 16);
        return IDOK;
    });
    // Silent: a report's error goes nowhere, an export's failure stays in
    // the report's errors.
    const struct {
        TlvxErrorSource Source;
        QStringList Errors;
    } silent[] = {{TlvxErrorSource::Report, {}}, {TlvxErrorSource::Export, {QStringLiteral("falhou")}}};
    for (const auto &c : silent) {
        TSilentModeReport report;
        lvxReportError(&report, "falhou", c.Source);
        EXPECT_TRUE(caixas.isEmpty());
        EXPECT_EQ(report.Errors, c.Errors);
    }
    TSilentModeReport report;
    report.Mode = simMessageBoxes;
    lvxReportError(&report, "falhou");
    // The message box mode shows one box captioned "Erro" and leaves the report's error list
    // empty.
    EXPECT_EQ(caixas, QStringList{QStringLiteral("Erro|falhou|10")});
    EXPECT_TRUE(report.Errors.isEmpty());
    // The hook is removed before the rethrow case so it cannot affect any later test.
    SetMessageBoxHook({});
    report.Mode = simReThrow;
    try {
        lvxReportError(&report, "falhou");
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "falhou");
    }
}
