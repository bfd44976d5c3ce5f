#include "ScriptTestUtil.h"
#include "common/BindingSweep.h"
#include "platform/forms/Forms.h"
#include "script/vp_ibind.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_idialogsrtti.h"
#include "script/vp_iformsrtti.h"
#include "script/vp_igraphicsrtti.h"
#include "script/vp_iinirtti.h"
#include "script/vp_isysrtti.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
void AddScriptModules(TvpScript &S)
{
    S.AddedBy = vpBindingTag;
    S.AddModule(new TvpSysFunctions(&S));
    for (TvpRTTIModuleClass make : {&vpCreateClassesFunctions, &vpCreateGraphicsFunctions,
                                    &vpCreateFormsFunctions, &vpCreateDialogsFunctions, &vpCreateIniFunctions})
        S.AddModule(make(&S));
    S.AddedBy = nullptr;
}
} // namespace

TEST(BindingRows, EveryDeclaredMemberOfTheScriptModulesReachesItsHandler)
{
    // Members that take a file name get an empty one; run where a stray
    // file could do no harm.
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        TvpScript s;
        AddScriptModules(s);
        // The classes the pool cannot make alone: their constructors need
        // arguments, or there is only one of them.
        TCollection collection(TCollectionItem::StaticClass());
        TMemIniFile memIni(dir.filePath(QStringLiteral("mem.ini")));
        TIniFile ini(dir.filePath(QStringLiteral("disk.ini")));
        bindingsweep::TInstancePool pool(s, [&](TClass c) -> TObject * {
            if (c == TApplication::StaticClass())
                return Application();
            if (c == TCollection::StaticClass())
                return &collection;
            if (c == TMemIniFile::StaticClass() || c == TCustomIniFile::StaticClass())
                return &memIni;
            if (c == TIniFile::StaticClass())
                return &ini;
            return nullptr;
        });
        const bindingsweep::TSweep r = bindingsweep::SweepScript(s, std::ref(pool));
        EXPECT_TRUE(r.Faults.isEmpty()) << r.Faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(r.Missing.isEmpty()) << "no object for: " << r.Missing.join(QStringLiteral(", ")).toStdString();
    }
    QDir::setCurrent(cwd);
}

// A member registered without a handler, reached from a script, raises
// instead of answering 0; so does writing an indexed property that has no
// writer, even when late binding lets the assignment through.
TEST(BindingRows, ACallThatReachesNoHandlerRaises)
{
    TvpScript s;
    AddScriptModules(s);
    s.AddedBy = vpBindingTag;
    s.AddMethod(QStringLiteral("function Lost(X: Integer): Integer"), nullptr);
    s.AddedBy = nullptr;
    EXPECT_EQ(RunForR(s, QStringLiteral("var r: Integer; begin r := Lost(1); end.")),
              QStringLiteral("error: O membro Lost não tem tratador"));

    auto *names = dynamic_cast<TvpMethodHelper *>(s.FindClass(QStringLiteral("TStrings"))->Find(QStringLiteral("Names")));
    ASSERT_NE(names, nullptr);
    TStringList list;
    names->FParentValue = vpObjectToVariant(&list);
    try {
        names->SetValue(Variant(QStringLiteral("x")));
        ADD_FAILURE() << "a read-only index took a value";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A propriedade Names é somente leitura"));
    }
}
