#include "report/model/lvxRes.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

TEST(LvxRes, BuiltInTables)
{
    TlvxResources *r = lvxResources();
    struct Case {
        const char *key, *text;
    } cases[] = {
        {"MBERROR", "Erro"},
        {"mbConfirm", "Confirmação"},
        {"xrCantFindClass", "Classe não encontrada"},
        {"clDSNotExist", "Dataset \"%s\" não existe"},  // stored escaped twice
        {"clDupName", "Nome duplicado "},
        {"SLangNotFound", "Linguagem%snão encontrada"},
        {"expMailAddr", "Address or addresses delimited by comma"},  // the second entry wins
        {"!xyz", "xyz"},
        {"semChave", "semChave"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(r->Get(c.key), QString::fromUtf8(c.text)) << c.key;
    EXPECT_EQ(lvxGet(8000), "Exportar para Excel");
    EXPECT_EQ(lvxGet(1), "OK");
    EXPECT_EQ(lvxGet(5000), "5000");
}

TEST(LvxRes, AddingAndLoading)
{
    TlvxResources r;
    r.AddStrings("a=1\r\n=2\r\nb=\r\nc\r\n");
    EXPECT_EQ(r.Get("a"), "1");
    EXPECT_EQ(r.Get("b"), "b");
    r.Add("t", "!escondido");
    EXPECT_EQ(r.Get("T"), "escondido");
    r.AddW("a", "novo");  // replaced in place
    EXPECT_EQ(r.Get("a"), "novo");
    r.AddXML("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><Outro CodePage=\"1\"><StrRes Name=\"x\" Text=\"y\"/></Outro>");
    EXPECT_EQ(r.Get("x"), "x");
    EXPECT_THROW(r.AddXML("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><Resources><StrRes Name=\"x\" Text=\"y\"/></Resources>"),
                 EConvertError);
    EXPECT_EQ(r.Get("x"), "x");
    r.Clear();
    EXPECT_EQ(r.Get("a"), "a");
    EXPECT_TRUE(r.HelpPath("TlvxVarEditorForm").endsWith("LVUser.chm::/Variables.htm"));
    EXPECT_TRUE(r.HelpPath("Nada").endsWith("LVUser.chm"));
}
