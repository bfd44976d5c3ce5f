#include "AppFixture.h"
#include "app/uModuloAjuda.h"
#include "app/uModuloContato.h"
#include "app/uModuloSobre.h"
#include "app/uModuloVariaveisGlobais.h"
#include "platform/forms/WebBrowser.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Globais {
    Globais()
    {
        NomePrograma = QStringLiteral("Quiramor");
        VersaoPrograma = QStringLiteral("1.0");
    }
    ~Globais()
    {
        NomePrograma.clear();
        VersaoPrograma.clear();
    }
};
} // namespace

TEST(JanelasPequenas, ContatoMontaEnderecoSemCodificar)
{
    Globais g;
    TformModuloContato contato;
    contato.show();
    EXPECT_TRUE(contato.endereco_html.endsWith(QStringLiteral("?programa=Quiramor 1.0")));
    EXPECT_EQ(contato.NavegaAjuda->LocationURL(), contato.endereco_html);
    EXPECT_EQ(contato.windowTitle(), QStringLiteral(".:: Opções de Contato ::."));
}

TEST(JanelasPequenas, SobreMostraNomeEVersao)
{
    Globais g;
    TformModuloSobre sobre;
    sobre.show();
    // The test program carries version 1.0.7618.11859 (see test_funcoes.cpp).
    EXPECT_EQ(sobre.lb_nome->text(), QStringLiteral("Quiramor 1.0.7618.11859"));
    EXPECT_TRUE(sobre.windowTitle().startsWith(QStringLiteral(".:: Quiramor 1.0.7618.11859 :: ")));
    EXPECT_TRUE(sobre.windowTitle().endsWith(QStringLiteral(" ::.")));
}

TEST(JanelasPequenas, EscFechaSomenteOndeDito)
{
    Globais g;
    TformModuloSobre sobre;
    sobre.show();
    QTest::keyClick(&sobre, Qt::Key_Escape);
    EXPECT_FALSE(sobre.isVisible());

    TformModuloAjuda ajuda;
    ajuda.show();
    QTest::keyClick(&ajuda, Qt::Key_Escape);
    EXPECT_TRUE(ajuda.isVisible());
    EXPECT_EQ(ajuda.NavegaAjuda->LocationURL(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/ajuda.html"));
    // The contact window closes with Esc as well.
    TformModuloContato contato;
    contato.show();
    QTest::keyClick(&contato, Qt::Key_Escape);
    EXPECT_FALSE(contato.isVisible());
}
