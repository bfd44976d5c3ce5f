// The memo view: expression expansion and formats, highlights, repeated
// values, macros, layout and splitting through the text drawer, the
// prepared-page difference, templates and style sheets.
#include "ModelFixtures.h"
#include "platform/data/DataFixture.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxXML.h"
#include "report/runtime/lvxGraphicUtils.h"
#include "script/vp_iinterpreter.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Pictures.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stands in for the report: dataset field references are read from the
// datasets, names of the table answer directly, anything else is
// evaluated by the script engine; an error is recorded and raised.
class TMemoReport : public TlvxComponent {
public:
    // The script engine evaluates the expressions that neither a dataset field nor the table
    // answers. Examples are Copy, IntToStr and arithmetic.
    explicit TMemoReport(TComponent *AOwner = nullptr) : TlvxComponent(AOwner), Styles(this)
    {
        Script.SyntaxType = QStringLiteral("PascalScript");
        Script.AddRTTI();
    }
    bool IsReport() const override { return true; }
    QStringList *ReportErrors() override { return &Errors; }
    // Calc tries three sources in order. First, a whole expression of the form Name."FIELD" reads
    // the field from the named dataset. Next, the exact expression text is looked up in Table.
    // Last, the script evaluates it. Calls counts every call, so a test can check how many
    // expressions an expansion evaluated.
    Variant Calc(const QString &Expr) override
    {
        ++Calls;
        // The pattern is word characters, a dot and a double-quoted field name filling the trimmed
        // expression. If no dataset of that name exists, the lookup falls through to Table and
        // then the script.
        static const QRegularExpression field(QStringLiteral("^(\\w+)\\.\"([^\"]+)\"$"));
        const auto m = field.match(Expr.trimmed());
        if (m.hasMatch())
            if (TlvxDataSet *ds = FindDataSet(nullptr, m.captured(1)))
                return ds->Value(m.captured(2));
        // Table is keyed by the untrimmed text, so an entry matches only the expression exactly as
        // written between the delimiters.
        if (Table.contains(Expr))
            return Table.value(Expr);
        const Variant v = Script.Evaluate(Expr);
        // The failing expression is recorded before the throw, so a test can read Errors after
        // catching the exception.
        if (Script.EvaluteRiseError()) {
            Errors << Expr;
            throw Exception(QStringLiteral("erro em ") + Expr);
        }
        return v;
    }
    void SetValueVariable(const Variant &V) override { ValueVariable = V; }
    TlvxStyles *ReportStyles() const override { return const_cast<TlvxStyles *>(&Styles); }
    // Answers false and leaves Value untouched when the name is absent. The copy-name macro relies
    // on this to print nothing.
    bool FindGlobalVariable(const QString &Name, Variant &Value) const override
    {
        if (!Globals.contains(Name))
            return false;
        Value = Globals.value(Name);
        return true;
    }

    TvpScript Script;
    TlvxStyles Styles;
    QMap<QString, Variant> Table;
    QMap<QString, Variant> Globals;
    QStringList Errors;
    Variant ValueVariable;
    int Calls = 0;
};

// The process-wide number and date settings of a test, put back after it.
struct LocaleGuard {
    // The settings are copied at construction and written back by the destructor, so a test that
    // switches locale does not change the ones that follow.
    TFormatSettings saved = FormatSettings();
    ~LocaleGuard() { FormatSettings() = saved; }
};

// Text() ends each line with CRLF. Dropping one trailing pair gives the text as the lines hold it,
// so an empty last line still shows as a final CRLF.
QString lines(const TlvxCustomMemoView *m)
{
    QString t = m->Text();
    if (t.endsWith(QLatin1String("\r\n")))
        t.chop(2);
    return t;
}

// Each call uses a new memo that is deleted after one GetData. That way no suppressed value or
// scanned text carries over between cases. The delimiters are the opening and closing ones
// separated by a comma.
QString expand(TMemoReport &report, const QString &Text, const QString &Delimiters = QStringLiteral("[,]"))
{
    auto *m = new TlvxMemoView(&report);
    m->SetExpressionDelimiters(Delimiters);
    m->SetText(Text);
    m->GetData();
    const QString out = lines(m);
    delete m;
    return out;
}

// Appends a format to the memo's list. The separators stay empty unless given.
TlvxFormat *addFormat(TlvxCustomMemoView *m, TlvxFormatKind Kind, const QString &Str, const QString &Dec = QString(),
                      const QString &Thousand = QString())
{
    TlvxFormat *f = m->Formats()->Add();
    f->Kind = Kind;
    f->FormatStr = Str;
    f->DecimalSeparator = Dec;
    f->ThousandSeparator = Thousand;
    return f;
}

} // namespace

// ---------------------------------------------------------------- expansion

class MemoReceberTest : public DataFileTest {
protected:
    // Three rows are inserted. The first two share the document 'NF [12]', which holds delimiters,
    // and the second has the near-zero total 0.00001. The third is 'NF 13' with 99. The query,
    // data source and report dataset chain exposes them under the name Receber, positioned on the
    // first row.
    void SetUp() override
    {
        DataFileTest::SetUp();
        conn = new TDBConnection(&form);
        conn->SetProtocol(QStringLiteral("sqlite-3"));
        conn->SetDatabase(m_path);
        Exec("INSERT INTO RECEBER (REC_CLIENTE, REC_DOCUMENTO, REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL, "
             "REC_VR_RECEBIDO) VALUES (1, 'NF [12]', '2024-01-01', '10:00:00', 150.5, 0), "
             "(1, 'NF [12]', '2024-01-01', '10:00:00', 0.00001, 0), "
             "(2, 'NF 13', '2024-01-01', '10:00:00', 99, 0)");
        query = new TQuery(&form);
        query->SetConnection(conn);
        query->SetSQL(QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO"));
        source = new TDataSource(&form);
        source->SetDataSet(query);
        receber = new TlvxDBDataset(&form);
        receber->SetUserName(QStringLiteral("Receber"));
        receber->SetDataSource(source);
        receber->Initialize();
        receber->First();
    }
    void TearDown() override
    {
        // The dataset is finalised while the form, and the query it reads, still exist.
        receber->Finalize();
    }

    TComponent form;
    TMemoReport report;
    TDBConnection *conn = nullptr;
    TQuery *query = nullptr;
    TDataSource *source = nullptr;
    TlvxDBDataset *receber = nullptr;
};

TEST_F(MemoReceberTest, FieldReferencesAndInsertedValues)
{
    // The quoted field name hides nothing from the scan, and a value that
    // holds delimiters is inserted as it is.
    EXPECT_EQ(expand(report, QStringLiteral("Doc. [Receber.\"REC_DOCUMENTO\"]")), QStringLiteral("Doc. NF [12]"));
    // One Calc for the first text and two for this one make the 3 counted below. The inserted "NF
    // [12]" is not scanned again. The inline format %2,2f uses a comma as the decimal separator,
    // giving 150,50.
    EXPECT_EQ(expand(report, QStringLiteral("[Receber.\"REC_DOCUMENTO\"][Receber.\"REC_VR_TOTAL\" #n%2,2f]")),
              QStringLiteral("NF [12]150,50"));
    EXPECT_EQ(report.Calls, 3);
}

// Each row runs the print cycle: BeforePrint and GetData for both memos, read, then AfterPrint. On
// the second row the repeated document prints empty and the total 0.00001 is hidden as a zero.
// ValueVariable is left holding the last value printed, 99.
TEST_F(MemoReceberTest, DataFieldMemoHidesZerosAndSuppressesRepeats)
{
    auto *doc = new TlvxMemoView(&report);
    doc->SetDataSet(receber);
    doc->SetDataField(QStringLiteral("REC_DOCUMENTO"));
    doc->SetSuppressRepeated(true);
    auto *total = new TlvxMemoView(&report);
    total->SetDataSet(receber);
    total->SetDataField(QStringLiteral("REC_VR_TOTAL"));
    total->SetHideZeros(true);
    addFormat(total, fkNumeric, QStringLiteral("%2.2f"), QStringLiteral(","));
    QStringList docs, totals;
    for (receber->First(); !receber->Eof(); receber->Next()) {
        for (TlvxCustomMemoView *m : {doc, total}) {
            m->BeforePrint();
            m->GetData();
        }
        docs << lines(doc);
        totals << lines(total);
        doc->AfterPrint();
        total->AfterPrint();
    }
    EXPECT_EQ(docs, (QStringList{"NF [12]", "", "NF 13"}));
    EXPECT_EQ(totals, (QStringList{"150,50", "", "99,00"}));
    EXPECT_EQ(report.ValueVariable.ToDouble(), 99.0);
}

// A closing delimiter inside a quoted string does not end the expression, as in 'a]b'. A value is
// inserted without being expanded again, so v gives "[w]" and never "nunca". A lone closing
// delimiter stays as it is.
TEST(LvxMemoView, Expansion)
{
    TMemoReport report;
    report.Table[QStringLiteral("v")] = Variant(QStringLiteral("[w]"));
    report.Table[QStringLiteral("w")] = Variant(QStringLiteral("nunca"));
    struct Case {
        const char16_t *text, *expected;
    } cases[] = {
        {u"[Copy('a]b', 2, 1)]", u"]"},
        {u"[1 + 2] e [v] e [v]", u"3 e [w] e [w]"},
        {u"sem nada", u"sem nada"},
        {u"fim ] solto [2*3]", u"fim ] solto 6"},
        // An opening delimiter without its closing one: the rest stays.
        {u"[1 + 1] e [Copy('x', 1", u"2 e [Copy('x', 1"},
        {u"a [", u"a ["},
        // A ")" after " #" makes the whole text one expression.
        {u"[Copy('a #b', 1, 3)]", u"a #"},
        {u"[IntToStr(Length('[x]'))]", u"3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(report, QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();

    // Other delimiters, and a value without a comma expanding nothing.
    EXPECT_EQ(expand(report, QStringLiteral("x <%1+1%> [9]"), QStringLiteral("<%,%>")), QStringLiteral("x 2 [9]"));
    // "[]" has no comma, so there is no pair and nothing expands.
    EXPECT_EQ(expand(report, QStringLiteral("[1+1]"), QStringLiteral("[]")), QStringLiteral("[1+1]"));

    auto *m = new TlvxMemoView(&report);
    // With expressions off, both the expression and the macro stay verbatim, including the macro's
    // spelling.
    m->SetAllowExpressions(false);
    m->SetText(QStringLiteral("[1+1] [TotalPages#]"));
    m->GetData();
    EXPECT_EQ(lines(m), QStringLiteral("[1+1] [TotalPages#]"));
}

// Expansion and the text put back after printing give the lines that
// joining the memo's lines, expanding and splitting the result again gives,
// whether a line or a value holds a line break or not.
TEST(LvxMemoView, ExpansionAndRestoreKeepTheLinesOfTheJoinedText)
{
    // q holds a CRLF, r ends with a lone CR and e is empty. A trailing CR gives an empty second
    // line: [r] expands to "a" and "".
    TMemoReport report;
    report.Table[QStringLiteral("q")] = Variant(QStringLiteral("x\r\ny"));
    report.Table[QStringLiteral("r")] = Variant(QStringLiteral("a\r"));
    report.Table[QStringLiteral("e")] = Variant(QString());
    struct Case {
        QStringList lines, expanded, restored;
    } cases[] = {
        {{"[1+1] e [2+2]"}, {"2 e 4"}, {"[1+1] e [2+2]"}},
        {{"[q]!"}, {"x", "y!"}, {"[q]!"}},
        {{"[r]"}, {"a", ""}, {"[r]"}},
        {{"[e]"}, {""}, {"[e]"}},
        {{"sem nada"}, {"sem nada"}, {"sem nada"}},
        {{""}, {""}, {""}},
        // A line holding a break of its own splits there, as the joined text does.
        {{"[1+1]\rz"}, {"2", "z"}, {"[1+1]", "z"}},
        {{"[1+1]", "[2+2]"}, {"2", "4"}, {"[1+1]", "[2+2]"}},
        {{"[1+", "1]"}, {"2"}, {"[1+", "1]"}},
    };
    // The lines are read directly instead of through Text(), so how they are split is compared
    // exactly.
    auto linesOf = [](TlvxCustomMemoView *m) {
        QStringList out;
        for (int i = 0; i < m->Lines()->Count(); ++i)
            out << m->Lines()->Get(i);
        return out;
    };
    for (const Case &c : cases) {
        auto *m = new TlvxMemoView(&report);
        m->Lines()->Clear();
        for (const QString &l : c.lines)
            m->Lines()->Add(l);
        // AfterPrint must bring back the lines of the joined text. For "[1+1]\rz" those are two
        // lines, not the single one added.
        m->BeforePrint();
        m->GetData();
        EXPECT_EQ(linesOf(m), c.expanded) << c.lines.join(u'|').toStdString();
        m->AfterPrint();
        EXPECT_EQ(linesOf(m), c.restored) << c.lines.join(u'|').toStdString();
        delete m;
    }
}

// One memo printed row after row keeps what it scanned of its text only
// while that text, its form and its delimiters stay the same: a script
// changing any of them between rows is expanded anew.
TEST(LvxMemoView, ExpansionFollowsTextChangedBetweenRows)
{
    // One memo is reused across rows while its text and delimiters change. Step 4 keeps the text
    // but switches to "<%,%>", so nothing expands. Step 6 switches back and the old "<%1+1%>"
    // stays literal. Any scan kept from an earlier row must not answer for these.
    TMemoReport report;
    report.Table[QStringLiteral("q")] = Variant(QStringLiteral("x\r\ny"));
    struct Step {
        QStringList lines;
        const char *delimiters;
        QStringList expanded;
    } steps[] = {
        {{"[1+1] e [2+2]"}, "[,]", {"2 e 4"}},
        {{"[1+1] e [2+2]"}, "[,]", {"2 e 4"}},
        {{"[1+1] e [3+3]"}, "[,]", {"2 e 6"}},
        {{"[1+1] e [3+3]"}, "<%,%>", {"[1+1] e [3+3]"}},
        {{"<%1+1%> e [3+3]"}, "<%,%>", {"2 e [3+3]"}},
        {{"<%1+1%> e [3+3]"}, "[,]", {"<%1+1%> e 6"}},
        // Two lines, then one of them alone.
        {{"[1+1]", "[2+2]"}, "[,]", {"2", "4"}},
        {{"[1+1]"}, "[,]", {"2"}},
        // A value with a line break after a plain one, in the same text.
        {{"[q]"}, "[,]", {"x", "y"}},
        {{"[q]"}, "[,]", {"x", "y"}},
        {{"sem nada"}, "[,]", {"sem nada"}},
        {{"[1+"}, "[,]", {"[1+"}},
    };
    auto linesOf = [](TlvxCustomMemoView *m) {
        QStringList out;
        for (int i = 0; i < m->Lines()->Count(); ++i)
            out << m->Lines()->Get(i);
        return out;
    };
    // The same memo goes through every step, so what it kept from earlier rows is carried over.
    auto *m = new TlvxMemoView(&report);
    for (const Step &step : steps) {
        m->SetExpressionDelimiters(QString::fromLatin1(step.delimiters));
        m->Lines()->Clear();
        for (const QString &l : step.lines)
            m->Lines()->Add(l);
        m->BeforePrint();
        m->GetData();
        EXPECT_EQ(linesOf(m), step.expanded) << step.lines.join(u'|').toStdString() << " " << step.delimiters;
        m->AfterPrint();
        EXPECT_EQ(linesOf(m), step.lines) << step.lines.join(u'|').toStdString();
    }
    delete m;
}

// A one-line memo keeps its value as its single line only when no line
// break is in it, wherever in a long value the break stands.
TEST(LvxMemoView, ALineBreakAnywhereInAValueSplitsTheMemo)
{
    // A 31-character value has one character replaced at offsets from the start to the end. LF,
    // CR, NUL and U+2028 split the memo. Tab, 0x0E, U+2029 and U+FFFF do not.
    TMemoReport report;
    auto *m = new TlvxMemoView(&report);
    struct Char { char16_t c; bool breaks; };
    const Char chars[] = {{u'\n', true}, {u'\r', true}, {0, true}, {0x2028, true},
                          {u'\t', false}, {0x0E, false}, {0x2029, false}, {0xFFFF, false}};
    for (const Char &ch : chars)
        for (int at : {0, 7, 8, 9, 15, 16, 23, 30}) {
            QString value(31, QLatin1Char('a'));
            value[at] = QChar(ch.c);
            report.Table[QStringLiteral("q")] = Variant(value);
            m->Lines()->Clear();
            m->Lines()->Add(QStringLiteral("[q]"));
            m->BeforePrint();
            m->GetData();
            QStringList expected{value};
            // The expected lines are what TlvxWideStrings gives for the value plus CRLF, so the
            // memo splits exactly as the string list does.
            if (ch.breaks) {
                TlvxWideStrings split;
                split.SetText(value + QStringLiteral("\r\n"));
                expected.clear();
                for (int i = 0; i < split.Count(); ++i)
                    expected << split.Get(i);
            }
            QStringList got;
            for (int i = 0; i < m->Lines()->Count(); ++i)
                got << m->Lines()->Get(i);
            EXPECT_EQ(got, expected) << int(ch.c) << " at " << at;
            m->AfterPrint();
        }
    delete m;
}

// The unknown name makes the script fail, so GetData throws. The text stays unexpanded, Errors
// holds only the failing expression, and no last value is recorded for suppressing repeats.
TEST(LvxMemoView, ExpressionErrorLeavesTheTextUnexpanded)
{
    TMemoReport report;
    auto *m = new TlvxMemoView(&report);
    m->SetText(QStringLiteral("[1+1] [nosuchname + 1]"));
    m->SetSuppressRepeated(true);
    EXPECT_THROW(m->GetData(), Exception);
    EXPECT_EQ(lines(m), QStringLiteral("[1+1] [nosuchname + 1]"));
    EXPECT_EQ(report.Errors, QStringList{QStringLiteral("nosuchname + 1")});
    EXPECT_TRUE(m->LastValue().IsNull());
}

// An inline format follows " #". The letter n or N is numeric, and the character between width and
// precision is the decimal separator: "%2-1f" gives 1234-5. A d starts a date mask and a b takes
// the true and false texts. The expected texts are checked in both locales.
TEST(LvxMemoView, InlineFormatsInAnyLocale)
{
    LocaleGuard guard;
    TMemoReport report;
    report.Table[QStringLiteral("x")] = Variant(1234.5);
    report.Table[QStringLiteral("d")] = Variant::FromDate(EncodeDate(2024, 3, 5));
    report.Table[QStringLiteral("t")] = Variant(true);
    report.Table[QStringLiteral("f")] = Variant(false);
    struct Case {
        const char16_t *text, *expected;
    } cases[] = {
        {u"[x #n%2.2f]", u"1234.50"},
        {u"[x #n%2,2f]", u"1234,50"},
        {u"[x #N%2-1f]", u"1234-5"},
        {u"[x #n%d]", u"1234"},
        {u"[d #ddd/mm/yyyy]", u"05/03/2024"},
        {u"[t #bSim,Não] [f #bSim,Não]", u"Sim Não"},
    };
    for (const TFormatSettings &locale : {TFormatSettings::Brazilian(), TFormatSettings::UnitedStates()}) {
        FormatSettings() = locale;
        for (const Case &c : cases)
            EXPECT_EQ(expand(report, QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
                << QString::fromUtf16(c.text).toStdString() << " decimal " << QString(locale.DecimalSeparator).toStdString();
    }
}

// Formats pair with expressions by position. [1.5] takes "%2.1f" and [2.5] takes "%2.3f" with a
// point. [3.5] has no format of its own and takes the last one, printing 3.500.
TEST(LvxMemoView, FormatsServeTheirExpressions)
{
    TMemoReport report;
    auto *m = new TlvxMemoView(&report);
    addFormat(m, fkNumeric, QStringLiteral("%2.1f"));
    addFormat(m, fkNumeric, QStringLiteral("%2.3f"), QStringLiteral("."));
    m->SetText(QStringLiteral("[1.5] [2.5] [3.5]"));
    m->GetData();
    EXPECT_EQ(lines(m), QStringLiteral("1,5 2.500 3.500"));

    // One format serves every expression; none gives plain text.
    m->Formats()->Delete(1);
    m->SetText(QStringLiteral("[1.5] [2.5]"));
    m->GetData();
    EXPECT_EQ(lines(m), QStringLiteral("1,5 2,5"));
}

// pointLocale selects the US settings, otherwise the Brazilian ones. In the first case the
// format's comma wins over the US point. In the third, the empty decimal separator takes the
// locale's comma while the given blank groups thousands, giving 1 234 567,50.
TEST(LvxMemoView, FormatData)
{
    LocaleGuard guard;
    TlvxMemoView m;
    TlvxFormat f;
    struct Case {
        TlvxFormatKind kind;
        const char16_t *str, *dec, *thousand;
        Variant value;
        const char16_t *expected;
        bool pointLocale;
    } cases[] = {
        {fkNumeric, u"%2.2f", u",", u"", Variant(12.5), u"12,50", true},
        {fkNumeric, u"#,##0.00", u".", u",", Variant(1234.56), u"1,234.56", false},
        {fkNumeric, u"#,##0.00", u"", u" ", Variant(1234567.5), u"1 234 567,50", false},
        {fkNumeric, u"%d", u"", u"", Variant(7), u"7", false},
        // A value the format cannot take prints as its plain text.
        {fkNumeric, u"%2.2f", u".", u"", Variant(QStringLiteral("abc")), u"abc", false},
        {fkDateTime, u"dd/mm/yy", u"", u"", Variant::FromDate(EncodeDate(2024, 3, 5)), u"05/03/24", false},
        {fkDateTime, u"dd/mm/yy", u"", u"", Variant(QStringLiteral("x")), u"x", false},
        {fkBoolean, u"pago,aberto", u"", u"", Variant(false), u"aberto", false},
        {fkText, u"", u"", u"", Variant::Null(), u"", false},
    };
    for (const Case &c : cases) {
        FormatSettings() = c.pointLocale ? TFormatSettings::UnitedStates() : TFormatSettings::Brazilian();
        f.Kind = c.kind;
        f.FormatStr = QString::fromUtf16(c.str);
        f.DecimalSeparator = QString::fromUtf16(c.dec);
        f.ThousandSeparator = QString::fromUtf16(c.thousand);
        EXPECT_EQ(m.FormatData(c.value, &f), QString::fromUtf16(c.expected)) << f.FormatStr.toStdString();
    }

    // Formats read from a file make no text longer than an inline format
    // (255 characters) or a width (kMaxFormatWidth) allows.
    FormatSettings() = TFormatSettings::Brazilian();
    f.DecimalSeparator.clear();
    f.ThousandSeparator.clear();
    const struct {
        TlvxFormatKind Kind;
        QString Str;
        Variant Value;
        qsizetype Length;
    } huge[] = {
        {fkDateTime, QString(100000, QLatin1Char('#')), Variant::FromDate(EncodeDate(2024, 3, 5)), 255},
        {fkNumeric, QString(100000, QLatin1Char('0')), Variant(7), 255},
        {fkNumeric, QStringLiteral("%999999999d"), Variant(7), kMaxFormatWidth},
        {fkNumeric, QStringLiteral("%.2147483647f"), Variant(0.5), 20},
    };
    for (const auto &c : huge) {
        f.Kind = c.Kind;
        f.FormatStr = c.Str;
        EXPECT_EQ(m.FormatData(c.Value, &f).size(), c.Length) << c.Str.left(20).toStdString();
    }
}

// 0.00001 and 0 are hidden but 0.001 prints as 0,001. The string "0" is not hidden.
TEST(LvxMemoView, HideZerosAndSuppressRepeated)
{
    TMemoReport report;
    auto *m = new TlvxMemoView(&report);
    m->SetText(QStringLiteral("[v]"));
    m->SetHideZeros(true);
    struct Case {
        Variant value;
        const char16_t *expected;
    } zeros[] = {
        {Variant(0.00001), u""}, {Variant(0), u""}, {Variant(0.001), u"0,001"}, {Variant(QStringLiteral("0")), u"0"},
    };
    for (const Case &c : zeros) {
        report.Table[QStringLiteral("v")] = c.value;
        m->BeforePrint();
        m->GetData();
        EXPECT_EQ(lines(m), QString::fromUtf16(c.expected)) << VarToStr(c.value).toStdString();
        m->AfterPrint();
    }

    m->SetHideZeros(false);
    m->SetSuppressRepeated(true);
    QStringList printed;
    // "A", "A", "B", "A" prints the second A blank but not the last one, which follows a B. After
    // each AfterPrint the memo holds "[v]" again.
    for (const char *v : {"A", "A", "B", "A"}) {
        report.Table[QStringLiteral("v")] = Variant(QString::fromLatin1(v));
        m->BeforePrint();
        m->GetData();
        printed << lines(m);
        m->AfterPrint();
        EXPECT_EQ(lines(m), QStringLiteral("[v]"));
    }
    EXPECT_EQ(printed, (QStringList{"A", "", "B", "A"}));
    // ResetSuppress forgets the last value, so "A" prints even though the previous row was also A.
    m->ResetSuppress();
    m->GetData();
    EXPECT_EQ(lines(m), QStringLiteral("A"));
}

// GetData expands Page# from the table. The total-pages macro is kept for later, with its spelling
// normalised to [TotalPages#], and CopyName# is kept too. ExtractMacros fills them from
// FTotalPages and from the global named CopyName followed by FCopyNo.
TEST(LvxMemoView, MacrosResolvedAtDrawTime)
{
    TMemoReport report;
    report.Globals[QStringLiteral("CopyName2")] = Variant(QStringLiteral("Via do cliente"));
    auto *m = new TlvxMemoView(&report);
    m->SetText(QStringLiteral("Página [Page#] de [totalpages#] - [CopyName#]"));
    report.Table[QStringLiteral("Page#")] = Variant(3);
    m->GetData();
    EXPECT_EQ(lines(m), QStringLiteral("Página 3 de [TotalPages#] - [CopyName#]"));
    m->FTotalPages = 12;
    m->FCopyNo = 2;
    m->ExtractMacros();
    EXPECT_EQ(lines(m), QStringLiteral("Página 3 de 12 - Via do cliente"));

    m->SetText(QStringLiteral("[COPYNAME#][TOTALPAGES#]"));
    // Copy 1 has no CopyName1 global, so the macro becomes empty.
    m->FCopyNo = 1; // no such variable: nothing
    m->ExtractMacros();
    EXPECT_EQ(lines(m), QStringLiteral("12"));
    m->SetText(QStringLiteral("de [TOTALPAGES]"));
    // GetComponentText also resolves [TOTALPAGES] written without #, using the 12 set above.
    EXPECT_EQ(m->GetComponentText(), QStringLiteral("de 12\r\n"));
}

// The first memo is 20 high and keeps one line. Its other lines are expanded there and the rest is
// handed to next, which has expressions turned off. That is why the value "[x]" reaches it
// unexpanded.
TEST(LvxMemoView, FlowToTakesTheRestUnexpanded)
{
    TMemoReport report;
    auto *first = new TlvxMemoView(&report);
    auto *next = new TlvxMemoView(&report);
    first->SetBounds(0, 0, 200, 20);
    next->SetBounds(0, 30, 200, 200);
    first->SetFlowTo(next);
    first->SetText(QStringLiteral("linha [1]\r\nlinha [2]\r\nlinha [3]\r\n[fica]"));
    report.Table[QStringLiteral("fica")] = Variant(QStringLiteral("[x]"));
    first->GetData();
    EXPECT_EQ(lines(first), QStringLiteral("linha 1"));
    EXPECT_EQ(lines(next), QStringLiteral("linha 2\r\nlinha 3\r\n[x]"));
    EXPECT_FALSE(next->AllowExpressions());
    // Deleting the target clears the source's FlowTo, so the source holds no dangling pointer.
    delete next;
    EXPECT_EQ(first->FlowTo(), nullptr);
}

// ---------------------------------------------------------------- highlights

TEST(LvxMemoView, Highlights)
{
    TMemoReport report;
    auto *m = new TlvxMemoView(&report);
    m->SetText(QStringLiteral("[v]"));
    m->Frame()->SetTyp({ftLeft});
    TlvxHighlight *never = m->Highlights()->Add();
    never->SetCondition(QStringLiteral("1 > 2"));
    m->Highlights()->Add(); // without condition: skipped
    TlvxHighlight *h = m->Highlights()->Add();
    h->SetCondition(QStringLiteral("Value > 10"));
    report.Table[QStringLiteral("Value > 10")] = Variant(true);
    report.Table[QStringLiteral("v")] = Variant(20);

    m->BeforePrint();
    m->GetData();
    EXPECT_EQ(m->Font()->Name(), QStringLiteral("Arial"));
    EXPECT_EQ(m->Font()->Size(), 10);
    EXPECT_EQ(m->Font()->Color(), clRed);
    EXPECT_EQ(m->FillType(), ftBrush);
    EXPECT_EQ(m->Color(), clNone);
    EXPECT_EQ(m->Frame()->Typ(), TlvxFrameTypes{ftLeft});
    EXPECT_TRUE(m->Visible());
    m->AfterPrint();
    EXPECT_EQ(m->Font()->Color(), clBlack);
    EXPECT_TRUE(m->ParentFont());

    // Copies take the fill's kind; Active stays.
    TlvxHighlightCollection other;
    TlvxHighlight *copy = other.Add();
    copy->SetActive(true);
    h->SetFillType(ftGlass);
    static_cast<TlvxGlassFill *>(h->Fill())->SetColor(clBlue);
    h->SetVisible(false);
    copy->Assign(h);
    ASSERT_EQ(copy->FillType(), ftGlass);
    EXPECT_EQ(static_cast<TlvxGlassFill *>(copy->Fill())->Color(), clBlue);
    EXPECT_TRUE(copy->Active());
    EXPECT_FALSE(copy->Visible());
    EXPECT_EQ(copy->Color(), clNone);
}

// ---------------------------------------------------------------- layout

TEST(LvxMemoView, TextRectangleWithFrames)
{
    // Bounds 10, 20, 100, 30 end at 110, 50. A frame of width 1 gives the text rectangle (12, 21,
    // 109, 50), and width 3 gives (13, 22, 107, 48).
    TlvxMemoView m;
    m.SetBounds(10, 20, 100, 30);
    m.Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    EXPECT_EQ(m.GetTextRect(1, 1, 0, 0), TRect(12, 21, 109, 50));
    m.Frame()->SetWidth(3);
    EXPECT_EQ(m.GetTextRect(1, 1, 0, 0), TRect(13, 22, 107, 48));
    m.Frame()->SetTyp({});
    // With no frame and a drop shadow, at scale 2 and offset 5, the rectangle becomes (29, 47,
    // 214, 96). The shadow adds 6 to the vertical extra.
    m.Frame()->SetDropShadow(true);
    EXPECT_EQ(m.GetTextRect(2, 2, 5, 5), TRect(29, 47, 214, 96));
    EXPECT_EQ(double(m.CalcVerticalExtra()), 6.0);
}

TEST(LvxMemoView, RotationAndAutoWidth)
{
    TlvxMemoView m;
    // SetRotation keeps the sign and reduces by whole turns, so -450 becomes -90. ReducedAngle
    // maps that into 0 to 359, giving 270. 720 becomes 0.
    for (const auto &[set, kept, reduced] : {std::tuple{-450, -90, 270}, {450, 90, 90}, {720, 0, 0}}) {
        m.SetRotation(set);
        EXPECT_EQ(m.Rotation(), kept);
        EXPECT_EQ(m.ReducedAngle(), reduced);
    }
    m.SetRotation(0);
    m.SetText(QStringLiteral("Um texto razoavelmente largo"));
    m.SetBounds(10, 0, 40, 20);
    const long double natural = m.CalcWidth();
    EXPECT_GT(double(natural), 100.0);

    // Rotated by 90 degrees, the height needed is the text's width.
    m.SetRotation(90);
    // At 90 degrees the needed height is the text width with the horizontal gaps swapped for
    // vertical ones.
    EXPECT_EQ(double(m.CalcHeight()), double(natural - 2 * m.GapX() + 2 * m.GapY()));
    m.SetRotation(0);

    m.SetAutoWidth(true);
    // BeginDraw with AutoWidth widens the memo to its natural width. It keeps the left edge at 10
    // for haLeft, the right edge at 50 for haRight and the centre at 30 for haCenter.
    for (const auto &[align, anchor] : {std::pair{haLeft, 10.0L}, {haRight, 50.0L}, {haCenter, 30.0L}}) {
        m.SetBounds(10, 0, 40, 20);
        m.SetHAlign(align);
        m.BeginDraw(nullptr, 1, 1, 0, 0);
        EXPECT_NEAR(double(m.Width()), double(natural), 0.5);
        const long double edge = align == haLeft ? m.Left() : align == haRight ? m.Left() + m.Width()
                                                                                 : m.Left() + m.Width() / 2;
        EXPECT_NEAR(double(edge), double(anchor), 1e-9) << int(align);
    }
    // While designing, BeginDraw leaves the width as set.
    m.SetIsDesigning(true);
    m.SetBounds(10, 0, 40, 20);
    m.BeginDraw(nullptr, 1, 1, 0, 0);
    EXPECT_EQ(double(m.Width()), 40.0);
}

// DrawPart keeps the lines that fit the current height and keeps the rest for the next call. Its
// result, under 60 and at least 2, is taken as the height left over. Together the pieces must give
// back all twelve lines in order, in more than two parts. The loop stops after 20 parts at most.
TEST(LvxMemoView, DrawPartGivesConsecutivePieces)
{
    TlvxMemoView m;
    QStringList all;
    for (int i = 1; i <= 12; ++i)
        all << QStringLiteral("Linha %1").arg(i);
    m.SetText(all.join(QStringLiteral("\r\n")));
    m.SetBounds(0, 0, 300, 60);
    const long double full = m.CalcHeight();

    m.InitPart();
    QStringList got;
    int parts = 0;
    while (got.size() < all.size() && parts < 20) {
        m.SetHeight(60);
        const long double left = m.DrawPart();
        ASSERT_LT(double(left), 60.0);
        ASSERT_GE(double(left), 2.0);
        got << lines(&m).split(QStringLiteral("\r\n"));
        ++parts;
        m.Diff(&m); // hands the paragraph flag on, as the prepared pages do
    }
    EXPECT_GT(parts, 2);
    EXPECT_EQ(got, all);
    EXPECT_GT(double(full), 60.0);

    // A height that holds no line refuses the part and keeps the text.
    m.SetText(all.join(QStringLiteral("\r\n")));
    // A height of 5 holds no line, so DrawPart returns it unchanged and keeps the text. A height
    // of 400 then takes all the text, and less than 400 is left.
    m.InitPart();
    m.SetHeight(5);
    EXPECT_EQ(double(m.DrawPart()), 5.0);
    m.SetHeight(400);
    const long double room = m.DrawPart();
    EXPECT_EQ(lines(&m), all.join(QStringLiteral("\r\n")));
    EXPECT_LT(double(room), 400.0);
}

// A long text is laid out a piece at a time, part by part: each part must
// be what laying out all that is left gives.
TEST(LvxMemoView, APartOfALongTextIsTheSameLaidOutInPieces)
{
    QStringList words, shortLines, mixed;
    for (int i = 0; i < 700; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    for (int i = 0; i < 300; ++i)
        shortLines << QStringLiteral("linha %1 do contrato").arg(i);
    for (int i = 0; i < 200; ++i)
        mixed << (i % 7 == 0 ? QString() : QStringLiteral("item %1 com texto ").arg(i));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QStringList cyrillic;
    for (int i = 0; i < 500; ++i)
        cyrillic << QStringLiteral("достопримечательность") << QStringLiteral("выход");
    struct Case {
        const char *name;
        QString text;
        long double width;
        bool wordBreak, wordWrap;
    } cases[] = {
        {"one paragraph", words.join(QLatin1Char(' ')), 300, false, true},
        {"short lines", shortLines.join(QStringLiteral("\r\n")), 300, false, true},
        {"empty lines, a blank before each break", mixed.join(QStringLiteral("\r\n")), 120, false, true},
        {"other line breaks", words.join(QLatin1Char(' ')).replace(QStringLiteral("0 "), QStringLiteral("0\n"))
                                  .replace(QStringLiteral("5 "), QString(QChar(0x2028))), 200, false, true},
        {"a NUL further on", words.join(QLatin1Char(' ')) + QChar(0) + QStringLiteral(" ignored"), 300, false, true},
        {"a word without blanks", QString(6000, QLatin1Char('x')), 120, false, true},
        // 16 characters a line: a piece of 16, 32... ends with a line break.
        {"lines without blanks", QString(QStringLiteral("linha_sem_espa\r\n")).repeated(400), 120, false, true},
        {"pictographs without blanks", emoji.repeated(2000), 90, false, true},
        // The syllable rule reads Cyrillic letters; whether a syllable may
        // end a line depends on a vowel as far as the word's end.
        {"syllables broken", cyrillic.join(QLatin1Char(' ')), 150, true, true},
        {"a long word broken by syllables", QStringLiteral("ба") + QString(6000, QChar(0x445)) + QStringLiteral("а"),
         150, true, true},
        {"no wrapping", shortLines.join(QStringLiteral(" e mais\r\n")), 100, false, false},
    };
    // Tags in force from one line to the next, blanks inside tags, a bracket
    // that opens no tag.
    QStringList tagged;
    for (int i = 0; i < 150; ++i)
        tagged << QStringLiteral("<b>Cláusula %1</b> o comprador <font color=\"#FF0000\">pagará %2 &lt; 3 "
                                 "parcelas</font> <i>nas datas").arg(i).arg(i % 2 ? QStringLiteral("<u>") : QString())
               << QStringLiteral("combinadas</i> e %1 a < b").arg(i % 2 ? QStringLiteral("</u>") : QString());
    const Case tagCases[] = {
        {"tags", tagged.join(QLatin1Char(' ')), 250, false, true},
        {"tags over lines", tagged.join(QStringLiteral("\r\n")), 250, false, true},
    };
    // Collects the text the flow keeps and the text it hands on, then each part's text, height
    // left and Diff, up to an empty part. PartChars is a global setting, so it is put back before
    // returning.
    auto parts = [](const Case &c, qsizetype Chars, bool Tags) {
        const qsizetype saved = TlvxMemoView::PartChars();
        TlvxMemoView::SetPartChars(Chars);
        // What a flow hands on, then what each part of a split holds.
        QStringList got;
        TMemoReport report;
        auto *first = new TlvxMemoView(&report);
        auto *next = new TlvxMemoView(&report);
        first->SetBounds(0, 0, c.width, 200);
        first->SetWordBreak(c.wordBreak);
        first->SetWordWrap(c.wordWrap);
        first->SetAllowHTMLTags(Tags);
        first->SetAllowExpressions(false);
        first->SetFlowTo(next);
        first->SetText(c.text);
        first->GetData();
        got << first->Text() << next->Text();
        TlvxMemoView m;
        m.SetWordBreak(c.wordBreak);
        m.SetWordWrap(c.wordWrap);
        m.SetAllowHTMLTags(Tags);
        m.SetText(c.text);
        m.SetBounds(0, 0, c.width, 200);
        m.InitPart();
        for (int i = 0; i < 400; ++i) {
            m.SetHeight(200);
            const long double left = m.DrawPart();
            got << lines(&m) + QStringLiteral(" | ") + QString::number(double(left)) + QStringLiteral(" | ")
                    + m.Diff(&m);
            if (lines(&m).isEmpty())
                break;
        }
        TlvxMemoView::SetPartChars(saved);
        return got;
    };
    for (const Case &c : cases) {
        // 2^40 characters is more than any text here, so the whole text is laid out at once. This
        // is the reference that 16-character pieces must match.
        const QStringList whole = parts(c, qsizetype(1) << 40, false);
        EXPECT_GT(whole.size(), 5) << c.name;
        EXPECT_EQ(parts(c, 16, false), whole) << c.name;
    }
    for (const Case &c : tagCases) {
        const QStringList whole = parts(c, qsizetype(1) << 40, true);
        EXPECT_GT(whole.size(), 5) << c.name;
        EXPECT_EQ(parts(c, 16, true), whole) << c.name;
    }
}

// Each memo of a flow hands on the rest of its text: the same lines as when
// every memo lays out all it gets, and the text the next memo holds is the
// end of the one received, not a copy (a copy each would cost the square of
// the text's length over a long chain). A text whose lines the hand-on
// changes (lone line feeds, empty lines) is copied once, then shared.
TEST(LvxMemoView, AFlowHandsOnTheRestOfItsTextWithoutCopyingIt)
{
    QStringList words;
    for (int i = 0; i < 3000; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    QStringList mixed = words;
    for (int i = 0; i < mixed.size(); i += 9)
        mixed[i].clear();
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"one paragraph", words.join(QLatin1Char(' '))},
        {"lines", words.join(QStringLiteral("\r\n"))},
        {"lines of a few words", words.join(QLatin1Char(' ')).replace(QStringLiteral("0 "), QStringLiteral("0\r\n"))},
        {"line feeds and empty lines", mixed.join(QLatin1Char('\n'))},
    };
    // Six memos of 300 by 60 form a chain, each one flowing to the next.
    constexpr int kLinks = 6;
    auto chain = [&](const QString &Text, qsizetype Chars, bool Shared) {
        const qsizetype saved = TlvxMemoView::PartChars();
        TlvxMemoView::SetPartChars(Chars);
        TMemoReport report;
        std::vector<TlvxMemoView *> memos;
        for (int i = 0; i < kLinks; ++i) {
            memos.push_back(new TlvxMemoView(&report));
            memos.back()->SetBounds(0, 0, 300, 60);
            memos.back()->SetAllowExpressions(false);
            if (i > 0)
                memos[size_t(i - 1)]->SetFlowTo(memos.back());
        }
        memos.front()->SetText(Text);
        QStringList got;
        // Where a memo's text ends in memory, read without holding it (a
        // holder more would make the hand-on copy it).
        auto textEnd = [](TlvxMemoView *m) -> const QChar * {
            TlvxWideStrings *lines = m->Memo();
            const QString t = lines->HasJoinedText() ? lines->Text() : lines->Count() == 1 ? lines->Get(0) : QString();
            return t.isEmpty() ? nullptr : t.constData() + t.size();
        };
        // As a band prints its objects: each readied and filled in turn,
        // all put back after (a memo keeps the text it had before).
        for (int i = 0; i < kLinks; ++i) {
            TlvxMemoView *m = memos[size_t(i)];
            const QChar *end = textEnd(m);
            m->BeforePrint();
            m->GetData();
            got << m->Text();
            // The first memo's text is its lines, joined anew to be split
            // (and, with line feeds or empty lines, made over).
            if (Shared && i > 0 && i + 1 < kLinks) {
                EXPECT_NE(end, nullptr) << i;
                EXPECT_EQ(textEnd(memos[size_t(i + 1)]), end) << i;
            }
        }
        for (TlvxMemoView *m : memos) {
            m->AfterPrint();
            got << m->Text();
        }
        TlvxMemoView::SetPartChars(saved);
        return got;
    };
    // whole has one text per memo while printing and one after AfterPrint, and the last memo still
    // receives text. The default PartChars with the sharing checks must give the same texts.
    for (const auto &c : cases) {
        const QStringList whole = chain(c.text, qsizetype(1) << 40, false);
        EXPECT_EQ(whole.size(), 2 * kLinks) << c.name;
        EXPECT_FALSE(whole[kLinks - 1].isEmpty()) << c.name;
        EXPECT_EQ(chain(c.text, TlvxMemoView::PartChars(), true), whole) << c.name;
    }
}

TEST(LvxMemoView, WrapTextMarksParagraphs)
{
    TlvxMemoView m;
    m.SetBounds(0, 0, 80, 100);
    m.SetAllowHTMLTags(true);
    m.SetText(QStringLiteral("<b>um dois tres quatro cinco seis</b>\r\nfim"));
    TlvxWideStrings para;
    // para gets one entry per wrapped line, each with a flags value stored as its object. The
    // wrapped text must split into the same number of lines.
    const QString wrapped = m.WrapText(true, &para);
    ASSERT_GT(para.Count(), 2);
    EXPECT_EQ(wrapped.split(QStringLiteral("\r\n")).size(), para.Count());
    // The paragraph marks; the first line also says the wrap broke it at a
    // blank.
    EXPECT_EQ(quintptr(para.GetObject(0)), quintptr(1 | TlvxDrawText::kLineBrokeAtBlank));
    // The last line's mark is 3, while the first has 1 combined with kLineBrokeAtBlank.
    EXPECT_EQ(quintptr(para.GetObject(para.Count() - 1)), quintptr(3));
    // With false, the result is the text without tags, unwrapped, with a CRLF after each line.
    EXPECT_EQ(m.WrapText(false), QStringLiteral("um dois tres quatro cinco seis\r\nfim\r\n"));
}

// The lines handed over are the wrapped text's lines, blank ones, tagged
// ones and a lone one alike.
TEST(LvxMemoView, WrapTextLinesAreTheWrappedTextsLines)
{
    // These include an empty text, an empty middle line, a trailing empty line, tags and a single
    // line.
    const char *const texts[] = {"um dois tres quatro cinco seis\r\nfim", "a\r\n\r\nb", "a\r\n\r\n", "",
                                 "<b>um</b> dois tres quatro cinco seis", "x"};
    for (const char *text : texts) {
        TlvxMemoView m;
        m.SetBounds(0, 0, 80, 100);
        m.SetAllowHTMLTags(true);
        m.SetText(QString::fromUtf8(text));
        TlvxWideStrings para, split;
        split.SetText(m.WrapText(true, &para));
        ASSERT_EQ(para.Count(), split.Count()) << text;
        for (int i = 0; i < para.Count(); ++i)
            EXPECT_EQ(para.Get(i), split.Get(i)) << text;
    }
}

// Draw resolves the total-pages macro from FTotalPages. Of the 1200 pixels, more than 500 must be
// pure yellow background and more than 5 dark ones text.
TEST(LvxMemoView, DrawsBackgroundFrameAndText)
{
    TMemoReport report;
    auto *m = new TlvxMemoView(&report);
    m->SetBounds(0, 0, 60, 20);
    m->SetColor(clYellow);
    m->SetText(QStringLiteral("[TotalPages#]"));
    m->FTotalPages = 7;
    TBitmap bmp;
    bmp.SetSize(60, 20);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 60, 20));
    m->Draw(bmp.Canvas(), 1, 1, 0, 0);
    EXPECT_EQ(lines(m), QStringLiteral("7"));
    const QImage img = bmp.ToImage();
    int dark = 0, yellow = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            dark += c.lightness() < 100;
            yellow += c == QColor(255, 255, 0);
        }
    EXPECT_GT(dark, 5);
    EXPECT_GT(yellow, 500);
}

// ---------------------------------------------------------------- prepared pages and templates

TEST(LvxMemoView, DiffWritesAttributesInOrder)
{
    // Diff writes, in a fixed order, only the attributes that differ from source. The text goes
    // under "u", with quotes and CR LF as numeric entities.
    TlvxMemoView source;
    TlvxMemoView copy;
    copy.SetGapX(3);
    copy.SetHAlign(haCenter);
    copy.SetAutoWidth(true);
    copy.SetRotation(90);
    copy.SetWordWrap(false);
    copy.SetHint(QStringLiteral("dica"));
    copy.SetText(QStringLiteral("a\"b\r\nc"));
    addFormat(&copy, fkNumeric, QStringLiteral("%2.2f"), QStringLiteral(","));
    copy.SetLastParaBreak(true);
    EXPECT_EQ(copy.Diff(&source),
              QStringLiteral(" AutoWidth=\"1\" GapX=\"3\" HAlign=\"2\" u=\"a&#34;b&#13;&#10;c\" Hint=\"dica\""
                             " Rotation=\"90\" WordWrap=\"0\" DisplayFormat.Kind=\"1\""
                             " DisplayFormat.DecimalSeparator=\",\" DisplayFormat.FormatStr=\"%2.2f\""
                             " LastParaBreak=\"1\""));
    // After Diff, the last-paragraph flag has moved to FirstParaBreak and LastParaBreak is
    // cleared. The next Diff therefore writes FirstParaBreak.
    EXPECT_TRUE(copy.FirstParaBreak());
    EXPECT_FALSE(copy.LastParaBreak());
    copy.SetText(QString());
    EXPECT_TRUE(copy.Diff(&source).endsWith(QStringLiteral(" FirstParaBreak=\"1\"")));
    // The lines joined without a break after the last one; an empty last
    // line keeps the break before it.
    copy.SetFirstParaBreak(false);
    copy.SetHint(QString());
    copy.SetText(QStringLiteral("x<y\r\n\r\n"));
    EXPECT_TRUE(copy.Diff(&source).contains(QStringLiteral(" u=\"x&#60;y&#13;&#10;\" Rotation=")));
}

// GapY is at its default and is not written. The format list gets its own element, and the flow's
// display-format kind is written by name. On load, FlowTo is resolved by name to the loaded Memo2.
TEST(LvxMemoView, TemplateRoundTrip)
{
    TMemoReport report;
    auto *m = new TlvxMemoView(&report);
    m->SetName(QStringLiteral("Memo1"));
    auto *flow = new TlvxMemoView(&report);
    flow->SetName(QStringLiteral("Memo2"));
    m->SetBounds(1, 2, 300, 40);
    m->SetText(QStringLiteral("Valor: <%x%>\r\nsegunda"));
    m->SetExpressionDelimiters(QStringLiteral("<%,%>"));
    m->SetGapX(4);
    m->SetHAlign(haBlock);
    m->SetFlowTo(flow);
    m->SetStretchMode(smMaxHeight);
    addFormat(m, fkNumeric, QStringLiteral("#,##0.00"), QStringLiteral(","), QStringLiteral("."));
    addFormat(m, fkDateTime, QStringLiteral("dd/mm/yyyy"));
    for (const char *cond : {"a > 1", "b > 2"}) {
        TlvxHighlight *h = m->Highlights()->Add();
        h->SetCondition(QString::fromLatin1(cond));
        h->SetApplyFrame(true);
    }
    m->Highlights()->Items(1)->SetFillType(ftGradient);
    flow->DisplayFormat()->Kind = fkBoolean;
    flow->DisplayFormat()->FormatStr = QStringLiteral("S,N");
    flow->Highlight()->SetCondition(QStringLiteral("c"));

    TMemoryStream stream;
    report.SaveToStream(&stream);
    const QString xml = QString::fromUtf8(stream.Bytes());
    EXPECT_FALSE(xml.contains(QStringLiteral("GapY"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Formats>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("DisplayFormat.Kind=\"fkBoolean\""))) << xml.toStdString();

    TMemoReport loaded;
    stream.SetPosition(0);
    loaded.LoadFromStream(&stream);
    EXPECT_TRUE(loaded.Errors.isEmpty()) << loaded.Errors.join(QLatin1Char('\n')).toStdString();
    auto *m2 = dynamic_cast<TlvxMemoView *>(loaded.FindObject(QStringLiteral("Memo1")));
    auto *f2 = dynamic_cast<TlvxMemoView *>(loaded.FindObject(QStringLiteral("Memo2")));
    ASSERT_TRUE(m2 && f2);
    EXPECT_EQ(m2->Text(), m->Text());
    EXPECT_EQ(m2->ExpressionDelimiters(), QStringLiteral("<%,%>"));
    EXPECT_EQ(double(m2->GapX()), 4.0);
    EXPECT_EQ(double(m2->GapY()), 1.0);
    EXPECT_EQ(m2->HAlign(), haBlock);
    EXPECT_EQ(m2->FlowTo(), f2);
    EXPECT_EQ(m2->StretchMode(), smMaxHeight);
    ASSERT_EQ(m2->Formats()->Count(), 2);
    EXPECT_EQ(m2->Formats()->Items(0)->ThousandSeparator, QStringLiteral("."));
    EXPECT_EQ(m2->Formats()->Items(1)->Kind, fkDateTime);
    ASSERT_EQ(m2->Highlights()->Count(), 2);
    EXPECT_EQ(m2->Highlights()->Items(1)->Condition(), QStringLiteral("b > 2"));
    EXPECT_EQ(m2->Highlights()->Items(1)->FillType(), ftGradient);
    EXPECT_TRUE(m2->Highlights()->Items(0)->ApplyFrame());
    ASSERT_EQ(f2->Formats()->Count(), 1);
    EXPECT_EQ(f2->DisplayFormat()->FormatStr, QStringLiteral("S,N"));
    ASSERT_EQ(f2->Highlights()->Count(), 1);
    EXPECT_EQ(f2->Highlight()->Condition(), QStringLiteral("c"));

    // The system-value memo publishes only its own set.
    TlvxSysMemoView sys;
    // Only HideZeros of these three properties is published on the system-value memo.
    EXPECT_NE(GetPropInfo(&sys, QStringLiteral("HideZeros")), nullptr);
    EXPECT_EQ(GetPropInfo(&sys, QStringLiteral("DataField")), nullptr);
    EXPECT_EQ(GetPropInfo(&sys, QStringLiteral("ExpressionDelimiters")), nullptr);
    EXPECT_EQ(sys.GetDescription(), lvxResources()->Get(QStringLiteral("obSysText")));
}

// ---------------------------------------------------------------- styles

TEST(LvxStyles, SheetRoundTripAndRules)
{
    TlvxStyles sheet;
    sheet.SetName(QStringLiteral("Folha"));
    TlvxStyleItem *a = sheet.Add();
    a->SetName(QStringLiteral("Style1"));
    TlvxStyleItem *b = sheet.Add();
    b->SetName(QStringLiteral("Style3"));
    b->Font()->SetName(QStringLiteral("Courier New"));
    b->Font()->SetStyle(TFontStyles{fsBold});
    b->SetFillType(ftGlass);
    static_cast<TlvxGlassFill *>(b->Fill())->SetBlend(0.25L);
    b->Frame()->SetTyp({ftTop, ftBottom});
    b->Frame()->SetWidth(2);
    b->SetApplyFont(false);
    TlvxStyleItem *c = sheet.Add();
    // Style1 and Style3 exist, so the first free number gives Style2.
    c->CreateUniqueName();
    EXPECT_EQ(c->Name(), QStringLiteral("Style2"));
    c->SetColor(clAqua);

    // A name another style has (any case) is refused; its own is accepted.
    EXPECT_THROW(c->SetName(QStringLiteral("style3")), EDuplicateName);
    EXPECT_EQ(c->Name(), QStringLiteral("Style2"));
    c->SetName(QStringLiteral("STYLE2"));
    EXPECT_EQ(b->Color(), clNone);
    // With the glass fill, Color reads clNone and setting it does not change that.
    b->SetColor(clRed);
    EXPECT_EQ(b->Color(), clNone);

    TMemoryStream stream;
    sheet.SaveToStream(&stream);
    TlvxStyles loaded;
    stream.SetPosition(0);
    loaded.LoadFromStream(&stream);
    EXPECT_EQ(loaded.Name(), QStringLiteral("Folha"));
    ASSERT_EQ(loaded.Count(), 3);
    QStringList names;
    // Loading keeps the sheet's order and names, and Find ignores case.
    loaded.GetList(names);
    EXPECT_EQ(names, (QStringList{"Style1", "Style3", "STYLE2"}));
    TlvxStyleItem *b2 = loaded.Find(QStringLiteral("style3"));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->Font()->Name(), QStringLiteral("Courier New"));
    EXPECT_EQ(b2->Font()->Style(), TFontStyles{fsBold});
    EXPECT_EQ(b2->FillType(), ftGlass);
    EXPECT_EQ(double(static_cast<TlvxGlassFill *>(b2->Fill())->Blend()), 0.25);
    EXPECT_EQ(b2->Frame()->Typ(), (TlvxFrameTypes{ftTop, ftBottom}));
    EXPECT_EQ(double(b2->Frame()->Width()), 2.0);
    EXPECT_FALSE(b2->ApplyFont());
    EXPECT_TRUE(b2->ApplyFill());
    EXPECT_EQ(loaded.Items(2)->Color(), clAqua);
    EXPECT_EQ(loaded.Items(0)->Font()->Name(), QStringLiteral("Arial"));

    // A document of another kind leaves the sheet empty.
    TStringStream other(QByteArray("<?xml version=\"1.0\"?><report Name=\"x\"><item Name=\"S\"/></report>"));
    // The root element here is "report", not a style sheet, and loading empties the sheet.
    loaded.LoadFromStream(&other);
    EXPECT_EQ(loaded.Count(), 0);
}

// Find answers as comparing every name of the sheet in turn, in the
// sheet's order, would, after any change of the sheet: styles added,
// renamed, moved, deleted, named anew or taken from another sheet.
TEST(LvxStyles, FindFollowsEveryChangeOfTheSheet)
{
    TlvxStyles sheet;
    // The reference search lowercases both names and takes the first locale-aware match in sheet
    // order. The queries include a combining accent, a control character and an empty string.
    const auto compared = [&](const QString &Name) -> TlvxStyleItem * {
        for (int i = 0; i < sheet.Count(); ++i)
            if (QString::localeAwareCompare(sheet.Items(i)->Name().toLower(), Name.toLower()) == 0)
                return sheet.Items(i);
        return nullptr;
    };
    const QString queries[] = {QStringLiteral("Título"), QStringLiteral("TI\u0301TULO"), QStringLiteral("Titulo"),
                               QStringLiteral("Total\u0001"), QStringLiteral("total"), QStringLiteral("Style1"),
                               QStringLiteral("Style2"), QStringLiteral("Rodapé"), QStringLiteral("Extra"),
                               QStringLiteral("total2"), QString()};
    TlvxStyles other;
    other.Add()->SetName(QStringLiteral("Rodapé"));
    const std::vector<std::function<void()>> steps = {
        [&] { sheet.Add()->SetName(QStringLiteral("Título")); },
        [&] { sheet.Add()->SetName(QStringLiteral("Total")); },
        [&] { sheet.Add()->CreateUniqueName(); },
        [&] { sheet.Items(0)->SetName(QStringLiteral("Titulo")); },
        [&] { sheet.Items(2)->SetIndex(0); },
        [&] { sheet.Delete(1); },
        [&] {
            sheet.Add()->SetName(QStringLiteral("Extra"));
            // The lookup comes right before the rename, so a name found once must not still answer
            // after it changes.
            EXPECT_NE(sheet.Find(QStringLiteral("extra")), nullptr);
            sheet.Items(sheet.Count() - 1)->SetName(QStringLiteral("Total2"));
        },
        [&] { sheet.Delete(sheet.Count() - 1); },
        [&] { sheet.Items(0)->Assign(other.Items(0)); },
        [&] { sheet.Assign(&other); },
        [&] { sheet.Clear(); },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        for (const QString &q : queries)
            EXPECT_EQ(sheet.Find(q), compared(q)) << "step " << i << " " << q.toStdString();
    }
}

TEST(LvxStyles, ApplyToTheReportsMemos)
{
    TMemoReport report;
    TlvxStyleItem *s = report.Styles.Add();
    s->SetName(QStringLiteral("Titulo"));
    s->Font()->SetSize(16);
    s->SetColor(clYellow);
    s->Frame()->SetTyp({ftBottom});
    s->SetApplyFont(false);
    auto *m = new TlvxMemoView(&report);
    // The style is found despite the lower case. ApplyFont is false, so the font size stays 10
    // while colour and frame are applied.
    m->SetStyle(QStringLiteral("titulo"));
    EXPECT_EQ(m->Font()->Size(), 10);
    EXPECT_EQ(m->Color(), clYellow);
    EXPECT_EQ(m->Frame()->Typ(), TlvxFrameTypes{ftBottom});

    s->SetApplyFont(true);
    // Apply applies the sheet to the report's memos again, now with the font.
    report.Styles.Apply();
    EXPECT_EQ(m->Font()->Size(), 16);
    EXPECT_EQ(m->Style(), QStringLiteral("titulo"));

    // A style gone from the sheet: the name goes, the look stays.
    report.Styles.Clear();
    // The style is gone, so the memo's style name is cleared but its look stays as last applied.
    report.Styles.Apply();
    EXPECT_TRUE(m->Style().isEmpty());
    EXPECT_EQ(m->Font()->Size(), 16);
    EXPECT_EQ(m->Color(), clYellow);
}

TEST(LvxMemoView, FormDataKeepsFormatsAndHighlights)
{
    TlvxMemoView m;
    addFormat(&m, fkNumeric, QStringLiteral("%2.2f"), QStringLiteral(","));
    addFormat(&m, fkBoolean, QStringLiteral("S,N"));
    m.Highlights()->Add()->SetCondition(QStringLiteral("a"));
    m.Highlights()->Add()->SetCondition(QStringLiteral("b"));
    TMemoryStream s;
    {
        // The writer and reader are scoped so they are finished with the stream before it is
        // rewound and read back.
        TWriter w(&s);
        w.WriteProperties(&m);
    }
    s.SetPosition(0);
    TlvxMemoView r;
    {
        TReader rd(&s);
        rd.ReadProperties(&r);
    }
    ASSERT_EQ(r.Formats()->Count(), 2);
    EXPECT_EQ(r.Formats()->Items(0)->DecimalSeparator, QStringLiteral(","));
    EXPECT_EQ(r.Formats()->Items(1)->Kind, fkBoolean);
    ASSERT_EQ(r.Highlights()->Count(), 2);
    EXPECT_EQ(r.Highlights()->Items(1)->Condition(), QStringLiteral("b"));
}

TEST(LvxMemoView, DrawTextObjectIsTheReportsOrTheGlobalOne)
{
    struct DrawerReport : TMemoReport {
        TlvxDrawText Drawer;
        // The override returns a mutable pointer from a const method, hence the const_cast.
        TlvxDrawText *ReportDrawText() const override { return const_cast<TlvxDrawText *>(&Drawer); }
    } report;
    auto *m = new TlvxMemoView(&report);
    EXPECT_EQ(m->GetDrawTextObject(), &report.Drawer);
    TlvxMemoView free;
    // A memo without a report falls back to the global drawer.
    EXPECT_EQ(free.GetDrawTextObject(), lvxGlobalDrawText());
}

// Two memos whose texts flow to each other share one free-notification
// link: whichever goes first, the other stops pointing at it, also after
// one of them was pointed elsewhere and back.
TEST(LvxMemoView, MemosFlowingToEachOtherForgetTheOneThatGoes)
{
    // The memos point at each other, and deleting either must clear the other's FlowTo. Pointing
    // the first at a third memo and back must not drop that link. The third memo is destroyed at
    // the end of each pass, after both are deleted.
    struct Case {
        bool FirstGoes;   // the memo freed first: the first or the second
        bool Retargeted;  // the first pointed at a third memo and back
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.FirstGoes << c.Retargeted);
        auto *a = new TlvxMemoView;
        auto *b = new TlvxMemoView;
        TlvxMemoView third;
        a->SetFlowTo(b);
        b->SetFlowTo(a);
        if (c.Retargeted) {
            a->SetFlowTo(&third);
            a->SetFlowTo(b);
        }
        TlvxMemoView *gone = c.FirstGoes ? a : b;
        TlvxMemoView *kept = c.FirstGoes ? b : a;
        delete gone;
        EXPECT_EQ(kept->FlowTo(), nullptr);
        delete kept;
    }
}
