#include "common/BindingSweep.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxClassRTTI.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxPreviewPages.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_idialogsrtti.h"
#include "script/vp_iformsrtti.h"
#include "script/vp_igraphicsrtti.h"
#include "script/vp_iinirtti.h"
#include "script/vp_isysrtti.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The names the script's own modules register: the report's classes and
// functions are the rest.
QSet<QString> ScriptModuleNames()
{
    TvpScript s;
    s.AddedBy = vpBindingTag;
    s.AddModule(new TvpSysFunctions(&s));
    for (TvpRTTIModuleClass make : {&vpCreateClassesFunctions, &vpCreateGraphicsFunctions, &vpCreateFormsFunctions,
                                    &vpCreateDialogsFunctions, &vpCreateIniFunctions})
        s.AddModule(make(&s));
    QSet<QString> names;
    for (int i = 0; i < s.Count(); ++i)
        if (TvpCustomVariable *v = s.Items(i))
            names.insert(v->Name());
    return names;
}
} // namespace

TEST(ReportBindingRows, EveryDeclaredMemberOfTheReportClassesReachesItsHandler)
{
    lvxRuntimeStartup();
    // Members that take a file name get an empty one; run where a stray
    // file could do no harm.
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        TvpScript s;
        s.AddRTTI();
        // The run-time objects come from a report, as scripts meet them.
        TlvxReport report;
        auto *pages = dynamic_cast<TlvxPreviewPages *>(report.PreviewPages());
        ASSERT_NE(pages, nullptr);
        TlvxWideStrings lines;
        bindingsweep::TInstancePool pool(s, [&](TClass c) -> TObject * {
            if (c == TWideStrings::StaticClass())
                return &lines;
            if (c == TlvxReport::StaticClass())
                return &report;
            if (c == TlvxCustomEngine::StaticClass() || c == TlvxEngine::StaticClass())
                return report.Engine();
            if (c == TlvxCustomPreviewPages::StaticClass() || c == TlvxPreviewPages::StaticClass())
                return pages;
            if (c == TlvxCustomOutline::StaticClass() || c == TlvxOutline::StaticClass())
                return pages->Outline();
            if (c == TlvxPostProcessor::StaticClass())
                return pages->PostProcessor();
            return nullptr;
        });
        const bindingsweep::TSweep r = bindingsweep::SweepScript(s, std::ref(pool), ScriptModuleNames());
        EXPECT_TRUE(r.Faults.isEmpty()) << r.Faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(r.Missing.isEmpty()) << "no object for: " << r.Missing.join(QStringLiteral(", ")).toStdString();
    }
    QDir::setCurrent(cwd);
}

// Operations that once reached the host with nothing to work on: a nil
// stream or list now names the member, and breaking a page or column
// before the engine runs (a script's main block) does nothing.
TEST(ReportBindingRows, NilArgumentsAndIdleEngineFromAScript)
{
    lvxRuntimeStartup();
    struct Case {
        const char *Text;
        const char *Error;
    };
    for (const Case &c : {
             Case{"begin Report.SaveToStream(nil); end.", "Não é possível passar um objeto nulo ao método SaveToStream"},
             Case{"begin Report.Styles.LoadFromStream(nil); end.", "Não é possível passar um objeto nulo ao método LoadFromStream"},
             Case{"var l: TWideStrings;\r\nbegin l := TWideStrings.Create;\r\n"
                  "try l.LoadFromStream(nil); finally l.Free; end; end.",
                  "Não é possível passar um objeto nulo ao método LoadFromStream"},
             Case{"begin Engine.NewPage; Engine.NewColumn; end.", ""},
         }) {
        TlvxReport report;
        report.ScriptText()->SetText(QString::fromUtf8(c.Text));
        ASSERT_TRUE(report.PrepareScript()) << c.Text << report.Errors().join(QLatin1Char('|')).toStdString();
        QString error;
        try {
            report.Script()->Execute();
        } catch (const Exception &e) {
            error = e.Message();
        }
        EXPECT_EQ(error, QString::fromUtf8(c.Error)) << c.Text;
    }
}
