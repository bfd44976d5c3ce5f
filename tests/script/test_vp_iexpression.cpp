#include "ScriptTestUtil.h"
#include "script/vp_iexpression.h"
#include <gtest/gtest.h>

namespace {
// Builds expressions from tokens as the compiler feeds them: "$name" is a
// variable, "#n" an integer, "'text" a string, anything else an operator.
// Each token takes its index as source position.
struct Builder {
    TvpScript S;
    Builder()
    {
        S.AddRTTI();
        Var(QStringLiteral("x"), fvtInt, QStringLiteral("Integer"));
        Var(QStringLiteral("y"), fvtInt, QStringLiteral("Integer"));
        Var(QStringLiteral("f"), fvtFloat, QStringLiteral("Double"));
        Var(QStringLiteral("s"), fvtString, QStringLiteral("String"));
        Var(QStringLiteral("b"), fvtBool, QStringLiteral("Boolean"));
    }
    void Var(const QString &Name, TvpVarType T, const QString &TypeName)
    {
        S.Add(Name, new TvpVariable(Name, T, TypeName));
    }
    TvpDesignator *Designator(const QString &Name)
    {
        auto *d = new TvpDesignator(&S);
        auto *step = new TvpDesignatorItem;
        step->FRef = S.Find(Name);
        d->Add(step);
        d->Finalize();
        return d;
    }
    std::unique_ptr<TvpExpression> Make(const QStringList &Tokens, QString *ErrPos = nullptr)
    {
        auto e = std::make_unique<TvpExpression>(&S);
        for (int i = 0; i < Tokens.size(); ++i) {
            const QString &t = Tokens[i];
            e->FCurPos = QStringLiteral("1:%1").arg(i + 1);
            if (t.startsWith(QLatin1Char('$')))
                e->AddDesignator(Designator(t.mid(1)));
            else if (t.startsWith(QLatin1Char('#')))
                e->AddConst(Variant(int32_t(t.mid(1).toInt())));
            else if (t.startsWith(QLatin1Char('\'')))
                e->AddConst(Variant(t.mid(1)));
            else
                e->AddOperator(t);
        }
        const QString err = e->Finalize();
        if (ErrPos)
            *ErrPos = err;
        return e;
    }
};
} // namespace

// Result types and the first operator whose operands do not fit.
TEST(VpExpression, FinalizeTypes)
{
    struct Case {
        const char *Tokens;
        TvpVarType Type;
        const char *ErrPos;
    } cases[] = {
        {"#7 / #2", fvtFloat, ""},
        {"#7 div #2", fvtInt, ""},
        {"$x + $f", fvtFloat, ""},
        {"$x < $f", fvtBool, ""},
        {"$s + 'a", fvtString, ""},
        {"$s - #1", fvtString, "1:2"},
        {"$b + $b", fvtBool, "1:2"},
        {"$b and $b", fvtBool, ""},
        {"( $s * 's ) + ( $b - $b )", fvtString, "1:3"},
        {"not $b", fvtBool, ""},
        {"$x in ( #1 )", fvtBool, ""},
    };
    for (const Case &c : cases) {
        Builder b;
        QString err;
        auto e = b.Make(QString::fromLatin1(c.Tokens).split(QLatin1Char(' ')), &err);
        EXPECT_EQ(e->Typ(), c.Type) << c.Tokens;
        EXPECT_EQ(err, QString::fromLatin1(c.ErrPos)) << c.Tokens;
    }
}

// x := x op y becomes an in-place statement whose source is y; only the
// forms that keep the result do.
TEST(VpExpression, InPlaceShortcut)
{
    struct Case {
        const char *Target;
        const char *Tokens;
        const char *Op;
        const char *Rest; // VarToStr of what remains when the shortcut applies
    } cases[] = {
        {"x", "$x + #1", "+", "1"},
        {"x", "#1 + $x", "+", "1"},
        {"x", "#2 * $x", "*", "2"},
        {"x", "$x - #3", "-", "3"},
        {"x", "$x / #4", "/", "4"},
        {"x", "#10 - $x", " ", ""},
        {"x", "$y + #1", " ", ""},
        {"x", "$x + #1 + #2", " ", ""},
        {"s", "'a + $s", " ", ""},
        {"s", "$s STRCAT 'a", " ", ""},
    };
    for (const Case &c : cases) {
        Builder b;
        auto e = b.Make(QString::fromLatin1(c.Tokens).split(QLatin1Char(' ')));
        std::unique_ptr<TvpDesignator> target(b.Designator(QString::fromLatin1(c.Target)));
        const QString op = e->Optimize(target.get());
        EXPECT_EQ(op, QString::fromLatin1(c.Op)) << c.Tokens;
        if (op != QLatin1String(" ")) {
            EXPECT_EQ(VarToStr(e->GetValue()), QString::fromLatin1(c.Rest)) << c.Tokens;
        }
    }
}

// A long flat expression is a chain of operators as deep as it has terms:
// it is type-checked, evaluated and freed without recursion per operator.
TEST(VpExpression, LongFlatExpressions)
{
    const int terms = 50000;
    auto chain = [](const QString &First, const QStringList &Each, int Count, const QString &Last = QString()) {
        QStringList tokens{First};
        for (int i = 0; i < Count; ++i)
            tokens += Each;
        if (!Last.isEmpty())
            tokens << QStringLiteral("+") << Last;
        return tokens;
    };
    Builder b;
    b.S.Find(QStringLiteral("b"))->SetValue(Variant(true));
    b.S.Find(QStringLiteral("x"))->SetValue(Variant(int32_t(2)));
    struct Case {
        QStringList Tokens;
        const char *Text;
        uint16_t Kind;
    } cases[] = {
        {chain(QStringLiteral("#0"), {QStringLiteral("+"), QStringLiteral("#1")}, terms), "50000", varInteger},
        {chain(QStringLiteral("#0"), {QStringLiteral("-"), QStringLiteral("#1"), QStringLiteral("*"), QStringLiteral("#1")}, terms),
         "-50000", varInteger},
        // (Text grows at each step: fewer terms keep the test quick.)
        {chain(QStringLiteral("'"), {QStringLiteral("+"), QStringLiteral("'a")}, 5000), nullptr, varUString},
        {chain(QStringLiteral("$b"), {QStringLiteral("and"), QStringLiteral("$b")}, terms), "True", varBoolean},
    };
    for (const Case &c : cases) {
        QString err;
        auto e = b.Make(c.Tokens, &err);
        EXPECT_TRUE(err.isEmpty());
        const Variant v = e->GetValue();
        EXPECT_EQ(v.VarType(), c.Kind);
        EXPECT_EQ(VarToStr(v), c.Text ? QString::fromLatin1(c.Text) : QString(5000, QLatin1Char('a')));
    }
    // A clash at the far end is found and placed.
    QString err;
    b.Make(chain(QStringLiteral("#0"), {QStringLiteral("+"), QStringLiteral("#1")}, terms, QStringLiteral("'x")), &err);
    EXPECT_EQ(err, QStringLiteral("1:%1").arg(2 * terms + 2));
    // x := e + x on an Integer keeps e, itself a long chain.
    auto e = b.Make(chain(QStringLiteral("#1"), {QStringLiteral("+"), QStringLiteral("#1")}, terms, QStringLiteral("$x")));
    const std::unique_ptr<TvpDesignator> target(b.Designator(QStringLiteral("x")));
    EXPECT_EQ(e->Optimize(target.get()), QStringLiteral("+"));
    EXPECT_EQ(e->GetValue().ToInt32(), terms + 1);

    // The same through the compiler and through Evaluate (the text of a
    // found fault).
    TvpScript s;
    s.AddRTTI();
    EXPECT_EQ(RunForR(s, QStringLiteral("var r: Variant;\nbegin r := 0") + QStringLiteral("+1").repeated(terms) + QStringLiteral("; end.")),
              QString::number(terms));
    EXPECT_EQ(s.Evaluate(QStringLiteral("0") + QStringLiteral("+1").repeated(terms)).ToInt32(), terms);
}
