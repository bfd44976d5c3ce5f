#include "script/vp_iilparser.h"

#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "script/vp_xml.h"

#include <gtest/gtest.h>

namespace {

struct Result {
    bool ok;
    QString il; // program element without the types copy, no header
    QString msg;
    QString pos;
};

Result Compile(const QString &lang, const QString &text)
{
    TvpILParser p;
    p.SelectLanguage(lang);
    Result r;
    r.ok = p.MakeILScript(text);
    r.msg = p.ErrorMsg;
    r.pos = p.ErrorPos;
    if (r.ok) {
        TvpXMLDocument copy;
        copy.Root()->Assign(p.ILScript()->Root());
        delete copy.Root()->Items(copy.Root()->Count() - 1); // types
        QByteArray bytes = copy.SaveToBytes();
        r.il = QString::fromUtf8(bytes.mid(bytes.indexOf("?>") + 2));
    }
    return r;
}

} // namespace

TEST(VpILParser, Probe)
{
    const char *env = getenv("VP_PROBE");
    if (!env)
        GTEST_SKIP();
    const QString lang = QString::fromUtf8(getenv("VP_LANG"));
    Result r = Compile(lang, QString::fromUtf8(env).replace(QLatin1String("\\n"), QLatin1String("\n")));
    printf("ok=%d msg=%s pos=%s\n%s\n", r.ok, qPrintable(r.msg), qPrintable(r.pos), qPrintable(r.il));
}
