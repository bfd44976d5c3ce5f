/*
 * Tests TvpILParser, which turns script text into an XML intermediate-language tree. The text can
 * be PascalScript, C++Script, JScript, BasicScript or a grammar registered at run time. Dump and
 * DumpProgram flatten that tree into compact name:text(children) strings, and Compile selects a
 * language, runs MakeILScript and collects the success flag, the error message and position. The
 * tests check exact XML with positions, golden IL per language, syntax errors, the #language
 * directive, per-language settings, units read through OnGetUnit or IncludePath, grammar
 * registration, the nesting limit and repeated compilation. Every test calls SelectLanguage before
 * MakeILScript.
 */
#include "script/vp_iilparser.h"

#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "script/vp_iparser.h"
#include "script/vp_itools.h"
#include "script/vp_xml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The IL as name:text(children...), without positions and without the
// types copy at the end.
QString Dump(const TvpXMLItem *item)
{
    // Starts from the element name, appends ':text' and '=unit' when those properties exist, then
    // the children recursively. For example, a number element with text 1 inside an expr gives
    // expr(number:1).
    QString s = item->Name;
    if (item->PropExists(QStringLiteral("text")))
        s += QLatin1Char(':') + item->Prop(QStringLiteral("text"));
    if (item->PropExists(QStringLiteral("unit")))
        s += QLatin1Char('=') + item->Prop(QStringLiteral("unit"));
    // Leaf elements get no parentheses, so an empty compound statement prints as plain
    // compoundstmt.
    if (item->Count() > 0) {
        QStringList children;
        for (int i = 0; i < item->Count(); ++i)
            children << Dump(item->Items(i));
        s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return s;
}

QString DumpProgram(const TvpXMLItem *root)
{
    QStringList children;
    // Stops one short of Count(), leaving out the trailing types element, and joins the top-level
    // blocks with newlines. Nested programs go through Dump and still show their own types
    // element.
    for (int i = 0; i < root->Count() - 1; ++i)
        children << Dump(root->Items(i));
    return children.join(QLatin1Char('\n'));
}

// ok is MakeILScript's return value. il is filled only on success, while msg and pos are copied
// either way.
struct Result {
    bool ok;
    QString il;
    QString msg;
    QString pos;
};

Result Compile(const QString &lang, const QString &text, TvpILParser *parser = nullptr)
{
    // A local parser is used unless the caller passes one, so each call starts from a fresh
    // selection.
    TvpILParser own;
    TvpILParser &p = parser ? *parser : own;
    p.SelectLanguage(lang);
    Result r;
    r.ok = p.MakeILScript(text);
    r.msg = p.ErrorMsg;
    r.pos = p.ErrorPos;
    if (r.ok)
        r.il = DumpProgram(p.ILScript()->Root());
    return r;
}

} // namespace

TEST(VpILParser, ExactXmlWithPositions)
{
    TvpILParser p;
    p.SelectLanguage(QStringLiteral("PascalScript"));
    // The <x> shorthand becomes a call to Get with the quoted text as its argument. Each expr
    // carries pos and pos1, and pos1 matches the pos of its last token, such as 2:19 for the 3.
    ASSERT_TRUE(p.MakeILScript(QStringLiteral("begin\n  a := (1 + 2) * 3;\n  F(<x>)\nend.")));
    EXPECT_EQ(p.ILScript()->SaveToBytes(),
              QByteArray("<?xml version=\"1.0\"?><program><compoundstmt pos=\"1:1\">"
                         "<assignstmt pos=\"2:3\"><dsgn pos=\"2:3\"><node text=\"a\" pos=\"2:4\"/></dsgn>"
                         "<expr pos=\"2:8\" pos1=\"2:19\"><op text=\"(\" pos=\"2:9\"/>"
                         "<expr pos=\"2:9\" pos1=\"2:14\"><number text=\"1\" pos=\"2:10\"/><op text=\"+\" pos=\"2:12\"/>"
                         "<number text=\"2\" pos=\"2:14\"/></expr><op text=\")\" pos=\"2:15\"/><op text=\"*\" pos=\"2:17\"/>"
                         "<number text=\"3\" pos=\"2:19\"/></expr></assignstmt>"
                         "<callstmt pos=\"3:3\"><dsgn pos=\"3:3\"><node text=\"F\" pos=\"3:4\"/>"
                         "<expr pos=\"3:5\" pos1=\"3:8\"><dsgn pos=\"3:7\"><node text=\"Get\" pos=\"3:7\"/>"
                         "<expr pos=\"3:7\"><string text=\"'x'\" pos=\"3:7\"/></expr></dsgn></expr></dsgn></callstmt>"
                         "</compoundstmt><types/></program>"));
}

// Attribute values are escaped as the XML model writes them, positions
// count lines and columns of the source, and a unit's name travels to its
// reader and back into the "uses" element unchanged.
TEST(VpILParser, ExactXmlEscapesAndUnits)
{
    // The first case checks that >, &, < and " in attribute values are written as numeric
    // character references and that the string keeps its quotes. The second checks that the unit
    // text returned by OnGetUnit is parsed as a complete program, with its own types, and embedded
    // inside the uses element.
    struct Case { const char *text; const char *xml; } cases[] = {
        {"begin\n  b := a >=\n    'x&<\"y>';\nend.",
         "<?xml version=\"1.0\"?><program><compoundstmt pos=\"1:1\"><assignstmt pos=\"2:3\"><dsgn pos=\"2:3\">"
         "<node text=\"b\" pos=\"2:4\"/></dsgn><expr pos=\"2:8\" pos1=\"3:13\"><dsgn pos=\"2:8\">"
         "<node text=\"a\" pos=\"2:9\"/></dsgn><op text=\"&#62;=\" pos=\"2:12\"/>"
         "<string text=\"'x&#38;&#60;&#34;y&#62;'\" pos=\"3:13\"/></expr></assignstmt></compoundstmt><types/></program>"},
        {"uses 'a&b.pas';\nbegin end.",
         "<?xml version=\"1.0\"?><program><uses unit=\"a&#38;b.pas\"><program><procedure pos=\"1:1\">"
         "<name text=\"P\" pos=\"1:12\"/><compoundstmt pos=\"1:14\"/></procedure><compoundstmt pos=\"2:1\"/><types/>"
         "</program></uses><compoundstmt pos=\"2:1\"/><types/></program>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TvpILParser p;
        QString requested;
        // Records the requested name and always returns the same small unit, so the embedded
        // program is predictable.
        p.OnGetUnit = [&](const QString &name, QString &text) {
            requested = name;
            text = QStringLiteral("procedure P; begin end;\nbegin end.");
        };
        p.SelectLanguage(QStringLiteral("PascalScript"));
        ASSERT_TRUE(p.MakeILScript(QString::fromUtf8(c.text))) << qPrintable(p.ErrorMsg);
        EXPECT_EQ(p.ILScript()->SaveToBytes(), QByteArray(c.xml));
        // Only the uses case reads a unit, and the callback must receive the name unescaped as
        // a&b.pas.
        if (QByteArray(c.text).startsWith("uses")) {
            EXPECT_EQ(requested, QStringLiteral("a&b.pas"));
        }
    }
}

TEST(VpILParser, GoldenPerLanguage)
{
    // Each language gets one program covering its declarations and statements. All of them map
    // onto one IL vocabulary: C++ and JScript operators take Pascal names (&& and, != <>, % mod,
    // << shl, == =), and compound assignments and ++/-- become a modificator child. do-while
    // becomes repeatstmt marked inverse:, and Pascal 'x'#65 folds into the single string 'xA'.
    // PascalScript and C++Script declarations stand as separate top-level blocks, while JScript
    // and BasicScript wrap everything in one compoundstmt.
    struct Case { const char *lang; const char *text; const char *il; } cases[] = {
        {"PascalScript",
         "program P;\n"
         "var a, b: Integer;\n"
         "  arr: array[0..2] of String;\n"
         "  v: Variant = 5;\n"
         "const C = $10;\n"
         "procedure Q(var x: Integer; const y: Integer);\n"
         "begin x := y end;\n"
         "function F(s: String = 'a'): String;\n"
         "begin Result := s + 'x'#65 end;\n"
         "begin\n"
         "  a := (1 + 2) * 3;\n"
         "  if a >= 2 then b := -a else b := not a;\n"
         "  case a of 1, 3..5: b := 1; 6: ; else b := 2 end;\n"
         "  for a := 10 downto 1 do Q(b, a);\n"
         "  while a < 3 do begin a := a + 1; break end;\n"
         "  repeat continue until a <> 0;\n"
         "  try exit except b := 0 end;\n"
         "  try b := 1 finally b := 2 end;\n"
         "  with a, b do v := 1;\n"
         "  arr[1] := F(<Cliente.\"Nome\">);\n"
         "  v := @Q;\n"
         "  a := b.c[1, 2].d(3) div 2 mod 3 and 4 shl 1 or 2 xor 3 in [1] is TObject;\n"
         "end.",
         "var(ident:a,ident:b,type:Integer)\n"
         "var(ident:arr,array(dim(expr(number:0),expr(number:2))),type:String)\n"
         "var(ident:v,type:Variant,init(expr(number:5)))\n"
         "const(ident:C,expr(number:$10))\n"
         "procedure(name:Q,parameters(varparams,var(ident:x,type:Integer),var(ident:y,type:Integer)),"
         "compoundstmt(assignstmt(dsgn(node:x),expr(dsgn(node:y)))))\n"
         "function(name:F,parameters(var(ident:s,type:String,init(expr(string:'a')))),type:String,"
         "compoundstmt(assignstmt(dsgn(node:Result),expr(dsgn(node:s),op:+,string:'xA'))))\n"
         "compoundstmt("
         "assignstmt(dsgn(node:a),expr(op:(,expr(number:1,op:+,number:2),op:),op:*,number:3)),"
         "ifstmt(expr(dsgn(node:a),op:>=,number:2),thenstmt(assignstmt(dsgn(node:b),expr(op:unminus,dsgn(node:a)))),"
         "elsestmt(assignstmt(dsgn(node:b),expr(op:not,dsgn(node:a))))),"
         "casestmt(expr(dsgn(node:a)),caseselector(set(expr(number:1),expr(number:3),range:.,expr(number:5)),"
         "assignstmt(dsgn(node:b),expr(number:1))),caseselector(set(expr(number:6))),assignstmt(dsgn(node:b),expr(number:2))),"
         "forstmt(ident:a,expr(number:10),downto:downto,expr(number:1),callstmt(dsgn(node:Q,expr(dsgn(node:b)),expr(dsgn(node:a))))),"
         "whilestmt(expr(dsgn(node:a),op:<,number:3),compoundstmt(assignstmt(dsgn(node:a),expr(dsgn(node:a),op:+,number:1)),break)),"
         "repeatstmt(continue,expr(dsgn(node:a),op:<>,number:0)),"
         "trystmt(exit,exceptstmt(assignstmt(dsgn(node:b),expr(number:0)))),"
         "trystmt(assignstmt(dsgn(node:b),expr(number:1)),finallystmt(assignstmt(dsgn(node:b),expr(number:2)))),"
         "with(dsgn(node:a),dsgn(node:b),assignstmt(dsgn(node:v),expr(number:1))),"
         "assignstmt(dsgn(node:arr,node:[,expr(number:1)),expr(dsgn(node:F,expr(dsgn(node:Get,expr(string:'Cliente.\"Nome\"')))))),"
         "assignstmt(dsgn(node:v),expr(dsgn(addr:@,node:Q))),"
         "assignstmt(dsgn(node:a),expr(dsgn(node:b,node:c,node:[,expr(number:1),expr(number:2),node:d,expr(number:3)),"
         "op:div,number:2,op:mod,number:3,op:and,number:4,op:shl,number:1,op:or,number:2,op:xor,number:3,"
         "op:in,set(expr(number:1)),op:is,dsgn(node:TObject))))"},
        {"C++Script",
         "#define MAX 0x10\n"
         "int a = 1, b[2][3], c;\n"
         "string s = \"x\\\\ty\";\n"
         "void f(int &x, int y = 2) { x += y; x -= 1; x *= 2; x /= 2; return; }\n"
         "int g() { return a % 2; }\n"
         "{\n"
         "  a = !(a != 1) && b || c ^ 1;\n"
         "  f(a, 1); a++; c--;\n"
         "  if (a >= 2) a = 3; else { a = 4; }\n"
         "  for (int i = 0, j; i <= 3; i++) a = a + i;\n"
         "  for (; a < 1;) break;\n"
         "  while (a > 0) { a--; continue; }\n"
         "  do a--; while (a > 0);\n"
         "  switch (a) { case 1, 2..3: a = 2; default: a = 0; }\n"
         "  try { delete c; } finally { c = new TObject(); }\n"
         "  try { exit; } except { }\n"
         "  s = &f;\n"
         "  a = a << 1 >> 2;\n"
         "  ;\n"
         "}",
         "const(ident:MAX,expr(number:$10))\n"
         "var(type:int,ident:a,init(expr(number:1)),ident:b,array(dim(expr(number:2)),dim(expr(number:3))),ident:c)\n"
         "var(type:string,ident:s,init(expr(string:'x\\ty')))\n"
         "function(type:void,name:f,parameters(var(type:int,varparam:&,ident:x),var(type:int,ident:y,init(expr(number:2)))),"
         "compoundstmt(assignstmt(dsgn(node:x),modificator:+,expr(dsgn(node:y))),assignstmt(dsgn(node:x),modificator:-,expr(number:1)),"
         "assignstmt(dsgn(node:x),modificator:*,expr(number:2)),assignstmt(dsgn(node:x),modificator:/,expr(number:2)),return))\n"
         "function(type:int,name:g,parameters,compoundstmt(return(expr(dsgn(node:a),op:mod,number:2))))\n"
         "compoundstmt("
         "assignstmt(dsgn(node:a),expr(op:not,op:(,expr(dsgn(node:a),op:<>,number:1),op:),op:and,dsgn(node:b),op:or,dsgn(node:c),op:xor,number:1)),"
         "callstmt(dsgn(node:f,expr(dsgn(node:a)),expr(number:1))),callstmt(dsgn(node:a),modificator:+),callstmt(dsgn(node:c),modificator:-),"
         "ifstmt(expr(dsgn(node:a),op:>=,number:2),thenstmt(assignstmt(dsgn(node:a),expr(number:3))),"
         "elsestmt(compoundstmt(assignstmt(dsgn(node:a),expr(number:4))))),"
         "cppforstmt(compoundstmt(var(type:int,ident:i,init(expr(number:0)),ident:j)),expr(dsgn(node:i),op:<=,number:3),"
         "compoundstmt(callstmt(dsgn(node:i),modificator:+)),assignstmt(dsgn(node:a),expr(dsgn(node:a),op:+,dsgn(node:i)))),"
         "cppforstmt(compoundstmt(empty),expr(dsgn(node:a),op:<,number:1),compoundstmt(empty),break),"
         "whilestmt(expr(dsgn(node:a),op:>,number:0),compoundstmt(callstmt(dsgn(node:a),modificator:-),continue)),"
         "repeatstmt(callstmt(dsgn(node:a),modificator:-),expr(dsgn(node:a),op:>,number:0),inverse:),"
         "casestmt(expr(dsgn(node:a)),caseselector(set(expr(number:1),expr(number:2),range:.,expr(number:3)),"
         "assignstmt(dsgn(node:a),expr(number:2))),assignstmt(dsgn(node:a),expr(number:0))),"
         "trystmt(compoundstmt(delete(dsgn(node:c))),finallystmt(compoundstmt(assignstmt(dsgn(node:c),expr(new(dsgn(node:TObject))))))),"
         "trystmt(compoundstmt(exit),exceptstmt(compoundstmt)),"
         "assignstmt(dsgn(node:s),expr(dsgn(addr:&,node:f))),"
         "assignstmt(dsgn(node:a),expr(dsgn(node:a),op:shl,number:1,op:shr,number:2)),"
         "empty)"},
        {"JScript",
         "var a = 1, b, arr[3];\n"
         "function f(&x, y) { return x + y; }\n"
         "a = f(a, 2)\n"
         "if (a == 3) b = 1; else b = 2\n"
         "for (var i = 0; i < 3; i++) { continue; }\n"
         "while (a > 0) a--\n"
         "do { a++; } while (a < 3);\n"
         "switch (a) { case 1: b = 0; default: break; }\n"
         "with (a) b = 1;\n"
         "try { delete b; } except { b = new TObject(); }\n"
         "b = \"q\\\"uote\" + \"z\";\n",
         "compoundstmt(var(ident:a,init(expr(number:1))),var(ident:b),var(ident:arr,array(dim(expr(number:3)))),"
         "function(name:f,parameters(var(varparam:&,ident:x),var(ident:y)),compoundstmt(return(expr(dsgn(node:x),op:+,dsgn(node:y))))),"
         "assignstmt(dsgn(node:a),expr(dsgn(node:f,expr(dsgn(node:a)),expr(number:2)))),"
         "ifstmt(expr(dsgn(node:a),op:=,number:3),thenstmt(assignstmt(dsgn(node:b),expr(number:1))),elsestmt(assignstmt(dsgn(node:b),expr(number:2)))),"
         "cppforstmt(var(ident:i,init(expr(number:0))),expr(dsgn(node:i),op:<,number:3),callstmt(dsgn(node:i),modificator:+),compoundstmt(continue)),"
         "whilestmt(expr(dsgn(node:a),op:>,number:0),callstmt(dsgn(node:a),modificator:-)),"
         "repeatstmt(compoundstmt(callstmt(dsgn(node:a),modificator:+)),expr(dsgn(node:a),op:<,number:3),inverse:),"
         "casestmt(expr(dsgn(node:a)),caseselector(set(expr(number:1)),assignstmt(dsgn(node:b),expr(number:0))),break),"
         "with(dsgn(node:a),assignstmt(dsgn(node:b),expr(number:1))),"
         "trystmt(compoundstmt(delete(dsgn(node:b))),exceptstmt(compoundstmt(assignstmt(dsgn(node:b),expr(new(dsgn(node:TObject))))))),"
         "assignstmt(dsgn(node:b),expr(string:'q\"uote',op:+,string:'z')))"},
        {"BasicScript",
         "dim a as integer = 5, b[2]\n"
         "sub p(byref x, byval y)\n"
         "  x = x + y _\n"
         "    + 1\n"
         "end sub\n"
         "function g(z) as decimal\n"
         "  return z * 2\n"
         "end function\n"
         "if a > 1 then\n"
         "  a = 2\n"
         "elseif a < 0 then\n"
         "  a = 3\n"
         "else\n"
         "  a = 4\n"
         "end if\n"
         "if a = 1 then b = 2 : a = 3\n"
         "for i = 1 to 10 step 2 ' comment\n"
         "  a = a \\ 2 & \"x\"\"y\"\n"
         "next\n"
         "rem whole line\n"
         "select case a\n"
         "case 1, 2: a = 1\n"
         "case else: a = 0\n"
         "end select\n"
         "do\n"
         "  a = a - 1\n"
         "loop while a > 0\n"
         "do\n"
         "loop until a = 0\n"
         "while a < 3\n"
         "  a = a + 1\n"
         "wend\n"
         "try\n"
         "  exit\n"
         "catch\n"
         "  set a = 0\n"
         "end try\n"
         "with a\n"
         "  b = addressof p\n"
         "end with\n",
         "compoundstmt(var(ident:a,type:integer,init(expr(number:5))),var(ident:b,array(dim(expr(number:2)))),"
         "procedure(name:p,parameters(varparams,var(ident:x),var(ident:y)),"
         "compoundstmt(assignstmt(dsgn(node:x),expr(dsgn(node:x),op:+,dsgn(node:y),op:+,number:1))),exit),"
         "function(name:g,parameters(var(ident:z)),type:decimal,compoundstmt(return(expr(dsgn(node:z),op:*,number:2))),exit),"
         "ifstmt(expr(dsgn(node:a),op:>,number:1),thenstmt(compoundstmt(assignstmt(dsgn(node:a),expr(number:2)))),"
         "elsestmt(ifstmt(expr(dsgn(node:a),op:<,number:0),thenstmt(compoundstmt(assignstmt(dsgn(node:a),expr(number:3)))),"
         "elsestmt(compoundstmt(assignstmt(dsgn(node:a),expr(number:4))))))),"
         "ifstmt(expr(dsgn(node:a),op:=,number:1),thenstmt(assignstmt(dsgn(node:b),expr(number:2)),assignstmt(dsgn(node:a),expr(number:3)))),"
         "vbforstmt(ident:i,expr(number:1),expr(number:10),expr(number:2),"
         "compoundstmt(assignstmt(dsgn(node:a),expr(dsgn(node:a),op:div,number:2,op:strcat,string:'x\"y')))),"
         "casestmt(expr(dsgn(node:a)),caseselector(set(expr(number:1),expr(number:2)),compoundstmt(assignstmt(dsgn(node:a),expr(number:1)))),"
         "compoundstmt(assignstmt(dsgn(node:a),expr(number:0)))),"
         "repeatstmt(compoundstmt(assignstmt(dsgn(node:a),expr(dsgn(node:a),op:-,number:1))),expr(dsgn(node:a),op:>,number:0),inverse:),"
         "repeatstmt(compoundstmt,expr(dsgn(node:a),op:=,number:0)),"
         "whilestmt(expr(dsgn(node:a),op:<,number:3),compoundstmt(assignstmt(dsgn(node:a),expr(dsgn(node:a),op:+,number:1)))),"
         "trystmt(compoundstmt(exit),exceptstmt(compoundstmt(assignstmt(dsgn(node:a),expr(number:0))))),"
         "with(dsgn(node:a),compoundstmt(assignstmt(dsgn(node:b),expr(dsgn(addr:addressof,node:p))))))"},
    };
    for (const Case &c : cases) {
        const Result r = Compile(QLatin1String(c.lang), QString::fromUtf8(c.text));
        // Parsing success is expected but not asserted, so a failure still reports the IL mismatch
        // along with the message and position.
        EXPECT_TRUE(r.ok) << c.lang << ": " << r.msg.toStdString() << " at " << r.pos.toStdString();
        EXPECT_EQ(r.il, QString::fromUtf8(c.il)) << c.lang;
    }
}

TEST(VpILParser, SyntaxErrorsAndPositions)
{
    // pos is the line:column where parsing stopped. A token missing at the end of the text is
    // reported on the line after the last, as 2:1 for the one-line 'begin a := 1 end'. Numbers
    // that are out of range raise the integer-conversion message, and the C++ escape is shown in $
    // hex form.
    struct Case { const char *lang; const char *text; const char *msg; const char *pos; } cases[] = {
        {"PascalScript", "var a: Integer\nbegin end.", "';' expected", "2:1"},
        {"PascalScript", "begin a := ; end.", "Expression expected", "1:12"},
        {"PascalScript", "begin if a b := 1 end.", "'THEN' expected", "1:12"},
        {"PascalScript", "begin\n  for i = 1 to 2 do ;\nend.", "':' expected", "2:9"},
        {"PascalScript", "begin a := 1 end", "'.' expected", "2:1"},
        {"PascalScript", "begin x := #99999999999 end.", "'99999999999' não é um número inteiro válido", "1:12"},
        {"C++Script", "{ a = 1 }", "';' expected", "1:9"},
        // Upper-case IF is a name, not the keyword: a call missing its ";".
        {"C++Script", "{ IF (a) b = 1; }", "';' expected", "1:10"},
        {"C++Script", "{ s = \"\\x1FFFFFFFF\"; }", "'$1FFFFFFFF' não é um número inteiro válido", "1:7"},
        {"BasicScript", "if a > 1 then a = 2 else a = 3\n", "End of line expected", "1:21"},
        {"BasicScript", "a = 1\n)\n", "Statement expected", "2:1"},
        {"BasicScript", ")", "Statement expected", "1:1"},
        {"BasicScript", "for i = 1 to 3\n  a = i\n", "'NEXT' expected", "3:1"},
        {"JScript", "a = 1; )", "Statement expected", "1:8"},
        {"JScript", "function f(a) { return a; ", "'}' expected", "2:1"},
    };
    for (const Case &c : cases) {
        const Result r = Compile(QLatin1String(c.lang), QString::fromUtf8(c.text));
        // A syntax error makes MakeILScript return false instead of throwing, leaving the message
        // and position in ErrorMsg and ErrorPos.
        EXPECT_FALSE(r.ok) << c.lang << ": " << c.text;
        EXPECT_EQ(r.msg, QString::fromUtf8(c.msg)) << c.lang << ": " << c.text;
        EXPECT_EQ(r.pos, QLatin1String(c.pos)) << c.lang << ": " << c.text;
    }
}

TEST(VpILParser, AcceptedTexts)
{
    // Text after Pascal's final 'end.' or after the C++ main block is ignored. A JScript text may
    // be empty, and BasicScript accepts CRLF endings. The vpEvaluateFUNC wrappers must compile in
    // every language.
    struct Case { const char *lang; const char *text; } cases[] = {
        {"PascalScript", "begin end. anything after the end"},
        {"PascalScript", "const a = 1; b = 2;\nbegin end."},
        {"PascalScript", "begin case 1 of 1: ; 2: a := 1; else a := 2; end end."},
        {"PascalScript", "BEGIN A := 1 END."},
        {"C++Script", "{} anything after the main block"},
        {"BasicScript", "' only a comment\n\n"},
        {"JScript", ""},
        // The wrappers in which expressions are evaluated.
        {"PascalScript", "function vpEvaluateFUNC: Variant; begin Result := 1 + 2 end; begin end."},
        {"C++Script", "Variant vpEvaluateFUNC() { return 0x10 + 1; } {}"},
        {"BasicScript", "function vpEvaluateFUNC\r\nreturn 7 \\ 2\r\nend function"},
        {"JScript", "function vpEvaluateFUNC() { return (1 + 2); }"},
    };
    for (const Case &c : cases) {
        const Result r = Compile(QLatin1String(c.lang), QString::fromUtf8(c.text));
        EXPECT_TRUE(r.ok) << c.lang << ": " << c.text << " -> " << r.msg.toStdString();
    }
    // An empty BasicScript text gives no program and no message.
    const Result empty = Compile(QStringLiteral("BasicScript"), QString());
    EXPECT_FALSE(empty.ok);
    EXPECT_TRUE(empty.msg.isEmpty());
}

TEST(VpILParser, LanguageLine)
{
    TvpILParser p;
    p.SelectLanguage(QStringLiteral("PascalScript"));
    // A first line of the form '#Language name' switches the language for this text and is not
    // parsed as code. LangName then reports the switched language.
    ASSERT_TRUE(p.MakeILScript(QStringLiteral("#Language BasicScript\r\na = 1\r\n")));
    EXPECT_EQ(p.LangName(), QStringLiteral("BasicScript"));
    EXPECT_EQ(DumpProgram(p.ILScript()->Root()), QStringLiteral("compoundstmt(assignstmt(dsgn(node:a),expr(number:1)))"));
    // Positions count from the real first line.
    EXPECT_EQ(p.ILScript()->Root()->Items(0)->Items(0)->Prop(QStringLiteral("pos")), QStringLiteral("2:1"));

    // Line feeds only, and the switch back.
    ASSERT_TRUE(p.MakeILScript(QStringLiteral("# language   PascalScript \nbegin end.")));
    // The directive keyword and the name ignore case and surrounding spaces, and this one switches
    // the parser back.
    EXPECT_EQ(p.LangName(), QStringLiteral("PascalScript"));

    // An unknown language in the directive throws instead of returning false.
    EXPECT_THROW(p.MakeILScript(QStringLiteral("#language Cobol\nx")), Exception);
}

TEST(VpILParser, SelectingResetsSettings)
{
    TvpILParser p;
    // C++Script is case sensitive and handles escape characters in strings. BasicScript keeps line
    // ends as tokens. Each selection replaces all of these settings rather than merging them, as
    // the switch back to Pascal shows.
    p.SelectLanguage(QStringLiteral("C++Script"));
    EXPECT_TRUE(p.Parser()->CaseSensitive);
    EXPECT_TRUE(p.Parser()->SpecStrChar);
    EXPECT_TRUE(p.NeedDeclareVars);
    p.SelectLanguage(QStringLiteral("BasicScript"));
    EXPECT_FALSE(p.NeedDeclareVars);
    EXPECT_FALSE(p.Parser()->SkipEOL);
    // Language names are matched without regard to case.
    p.SelectLanguage(QStringLiteral("pascalscript"));
    EXPECT_FALSE(p.Parser()->CaseSensitive);
    EXPECT_FALSE(p.Parser()->SpecStrChar);
    EXPECT_TRUE(p.Parser()->SkipEOL);
    EXPECT_TRUE(p.Parser()->SkipChar.isEmpty());
    EXPECT_EQ(p.Parser()->HexSequence, QStringLiteral("$"));
    EXPECT_TRUE(p.NeedDeclareVars);
    // Keywords come from the selected grammar: BEGIN is a keyword for Pascal, but dim is not.
    EXPECT_TRUE(p.Parser()->IsKeyWord(QStringLiteral("BEGIN")));
    EXPECT_FALSE(p.Parser()->IsKeyWord(QStringLiteral("dim")));
    // The IL carries the grammar's type aliases.
    p.SelectLanguage(QStringLiteral("C++Script"));
    ASSERT_TRUE(p.MakeILScript(QStringLiteral("{}")));
    const TvpXMLItem *root = p.ILScript()->Root();
    // The types element is always the root's last child. For C++Script it holds five aliases, the
    // first mapping to integer.
    const TvpXMLItem *types = root->Items(root->Count() - 1);
    EXPECT_EQ(types->Name, QStringLiteral("types"));
    EXPECT_EQ(types->Count(), 5);
    EXPECT_EQ(types->Items(0)->Prop(QStringLiteral("type")), QStringLiteral("integer"));
}

TEST(VpILParser, Units)
{
    // u1 itself uses u3, empty.pas has no text, and bad.pas pulls in worse.pas, whose error sits
    // on that unit's second line.
    const QHash<QString, QString> units = {
        {QStringLiteral("u1.pas"), QStringLiteral("uses 'u3.pas'; var x: Integer; begin end.")},
        {QStringLiteral("u2.pas"), QStringLiteral("var y: Integer; begin end.")},
        {QStringLiteral("u3.pas"), QStringLiteral("begin end.")},
        {QStringLiteral("empty.pas"), QString()},
        {QStringLiteral("bad.pas"), QStringLiteral("uses 'worse.pas'; begin end.")},
        {QStringLiteral("worse.pas"), QStringLiteral("\nbegin x := ; end.")},
    };
    QStringList asked;
    TvpILParser p;
    p.OnGetUnit = [&](const QString &name, QString &text) {
        asked << name;
        text = units.value(name);
    };
    p.SelectLanguage(QStringLiteral("PascalScript"));
    ASSERT_TRUE(p.MakeILScript(QStringLiteral("uses 'u1.pas', 'u2.pas', 'u3.pas', 'empty.pas'; begin end.")));
    // Blocks stand in reverse order; a unit already included is not read again.
    EXPECT_EQ(DumpProgram(p.ILScript()->Root()),
              QStringLiteral("uses=empty.pas\nuses=u3.pas(program(compoundstmt,types))\n"
                             "uses=u2.pas(program(var(ident:y,type:Integer),compoundstmt,types))\n"
                             "uses=u1.pas(program(uses=u3.pas,var(ident:x,type:Integer),compoundstmt,types))\n"
                             "compoundstmt"));
    // Each name is requested once. u3 is read before u1, so u1's own reference to u3 needs no
    // second call and appears as a bare uses element. An empty unit also gives a bare uses
    // element.
    EXPECT_EQ(asked, QStringList({QStringLiteral("empty.pas"), QStringLiteral("u3.pas"), QStringLiteral("u2.pas"),
                                  QStringLiteral("u1.pas")}));
    // UsesList holds the four distinct units.
    EXPECT_EQ(p.UsesList.size(), 4);

    TvpILParser q;
    // q shares the callback and therefore the same unit table.
    q.OnGetUnit = p.OnGetUnit;
    q.SelectLanguage(QStringLiteral("PascalScript"));
    EXPECT_FALSE(q.MakeILScript(QStringLiteral("uses 'bad.pas'; begin end.")));
    EXPECT_EQ(q.ErrorMsg, QStringLiteral("Expression expected"));
    EXPECT_EQ(q.ErrorPos, QStringLiteral("2:12"));
    EXPECT_EQ(q.ErrorUnit, QStringLiteral("worse.pas"));
}

TEST(VpILParser, UnitsFromIncludePath)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("lib"));
    QFile f(dir.filePath(QStringLiteral("lib/util.js")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte order mark, which must not reach the parser.
    f.write("\xEF\xBB\xBFvar z = 1;\n");
    f.close();

    TvpILParser p;
    // Each directory is tried for the imported name, and util.js exists only in lib.
    p.IncludePath = QStringList{dir.path(), dir.filePath(QStringLiteral("lib"))};
    p.SelectLanguage(QStringLiteral("JScript"));
    ASSERT_TRUE(p.MakeILScript(QStringLiteral("import \"util.js\"\nz = 2;")));
    // A JScript import places the uses element inside the main compoundstmt, at the point where
    // the import stands.
    EXPECT_EQ(DumpProgram(p.ILScript()->Root()),
              QStringLiteral("compoundstmt(uses=util.js(program(compoundstmt(var(ident:z,init(expr(number:1)))),types)),"
                             "assignstmt(dsgn(node:z),expr(number:2)))"));

    TvpILParser q;
    q.IncludePath = QStringList{dir.path()};
    q.SelectLanguage(QStringLiteral("JScript"));
    // Without lib on the path the file is not found, and EFOpenError propagates out of
    // MakeILScript rather than becoming ErrorMsg.
    EXPECT_THROW(q.MakeILScript(QStringLiteral("import \"util.js\"")), EFOpenError);
}

TEST(VpILParser, GrammarReplacementAndUndefinedRules)
{
    // The minimal grammar reads the keyword go, then a comma-separated loop of numbers, each added
    // as an item named n, with err1 as the message when a number is missing. An optional later
    // branch refers to a rule that is not defined.
    const QString grammar = QStringLiteral(
        "<?xml version=\"1.0\"?><language text=\"Tiny\"><parser><keywords><go/></keywords>"
        "<errors><err1 text=\"Number expected\"/></errors></parser><types/><empty/>"
        "<program><keyword text=\"go\"/><loop text=\",\"><number add=\"n\" err=\"err1\"/></loop>"
        "<optional><keyword text=\"later\"/><missingrule/></optional></program></language>");
    // The grammar is registered as Tiny but selected as tiny, so registered names also match
    // without regard to case.
    vpAddLanguageGrammar(QStringLiteral("Tiny"), grammar);
    TvpILParser p;
    p.SelectLanguage(QStringLiteral("tiny"));
    ASSERT_TRUE(p.MakeILScript(QStringLiteral("go 1, 2")));
    EXPECT_EQ(DumpProgram(p.ILScript()->Root()), QStringLiteral("n:1\nn:2"));
    // A grammar error returns false, with the message taken from the grammar's errors table.
    EXPECT_FALSE(p.MakeILScript(QStringLiteral("go x")));
    EXPECT_EQ(p.ErrorMsg, QStringLiteral("Number expected"));
    // An undefined rule raises only when it is reached.
    try {
        // Only input containing later reaches missingrule. That exception escapes MakeILScript
        // instead of being reported through ErrorMsg.
        p.MakeILScript(QStringLiteral("go 1 later"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid language definition"));
    }

    // Registering again replaces the grammar for the next selection.
    vpAddLanguageGrammar(QStringLiteral("TINY"), QString(grammar).replace(QLatin1String("\"go\""), QLatin1String("\"run\"")));
    // After re-registration the keyword is run, so only the replacement grammar accepts this text.
    p.SelectLanguage(QStringLiteral("Tiny"));
    EXPECT_TRUE(p.MakeILScript(QStringLiteral("run 3")));

    // Malformed grammar XML is accepted at registration and fails only when selected.
    vpAddLanguageGrammar(QStringLiteral("Broken"), QStringLiteral("<language>"));
    try {
        p.SelectLanguage(QStringLiteral("Broken"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format"));
    }
    try {
        p.SelectLanguage(QStringLiteral("Nope"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Language 'Nope' not found"));
    }
}

TEST(VpILParser, DeepNestingFailsTheCompilation)
{
    // The 100000 nested parentheses make the compile fail with a message, while 40 levels still
    // compile.
    const int depth = 100000;
    const QString text = QStringLiteral("begin a := ") + QString(depth, QLatin1Char('(')) + QLatin1Char('1')
        + QString(depth, QLatin1Char(')')) + QStringLiteral(" end.");
    const Result r = Compile(QStringLiteral("PascalScript"), text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.msg, QStringLiteral("Nesting too deep"));
    EXPECT_TRUE(Compile(QStringLiteral("PascalScript"), QStringLiteral("begin a := ") + QString(40, QLatin1Char('('))
                                                             + QLatin1Char('1') + QString(40, QLatin1Char(')'))
                                                             + QStringLiteral(" end."))
                    .ok);
}

TEST(VpILParser, RepeatedTextsGiveTheSameIL)
{
    const QString text = QStringLiteral("function vpEvaluateFUNC: Variant; begin Result := 1 + 2 end; begin end.");
    TvpILParser first;
    first.SelectLanguage(QStringLiteral("PascalScript"));
    ASSERT_TRUE(first.MakeILScript(text));
    const QByteArray il = first.ILScript()->SaveToBytes();
    // Adding a child to the first result's tree must not change what a second parser produces for
    // the same text.
    first.ILScript()->Root()->Add()->Name = QStringLiteral("changed");

    TvpILParser second;
    second.SelectLanguage(QStringLiteral("PascalScript"));
    ASSERT_TRUE(second.MakeILScript(text));
    EXPECT_EQ(second.ILScript()->SaveToBytes(), il);
    EXPECT_EQ(second.Parser()->Text(), text + QStringLiteral("\r\n")); // the builder reads sources from it

    // A text with units is compiled again each time: the units may change.
    int asked = 0;
    for (int i = 0; i < 2; ++i) {
        TvpILParser p;
        p.OnGetUnit = [&](const QString &, QString &unitText) {
            ++asked;
            unitText = QStringLiteral("begin end.");
        };
        p.SelectLanguage(QStringLiteral("PascalScript"));
        ASSERT_TRUE(p.MakeILScript(QStringLiteral("uses 'u.pas'; begin end.")));
    }
    // Each of the two parsers calls OnGetUnit once, so the count is 2.
    EXPECT_EQ(asked, 2);
}
