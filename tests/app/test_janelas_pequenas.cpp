#include "AppFixture.h"
#include "app/uModuloAjuda.h"
#include "app/uModuloCalcularTroco.h"
#include "app/uModuloContato.h"
#include "app/uModuloSobre.h"
#include "app/uModuloVariaveisGlobais.h"
#include "platform/forms/WebBrowser.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBrowser>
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
// The simple HTML view the program shows without a web engine, kept off
// the network.
class VistaSimplesSemRede : public TTextWebView {
public:
    using TTextWebView::TTextWebView;
    void Load(const QString &) override {}
};

// A page that takes every key it is given, as the web engine's page does.
class PaginaQueTomaTeclas : public QWidget {
public:
    explicit PaginaQueTomaTeclas(QWidget *pai) : QWidget(pai) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent *tecla) override { tecla->accept(); }
};

class VistaDoMotor : public TWebView {
public:
    explicit VistaDoMotor(TWebBrowser *painel) : m_pagina(new PaginaQueTomaTeclas(painel)) {}
    QWidget *Widget() override { return m_pagina; }
    void Load(const QString &) override {}
    void ShowBlank() override {}

private:
    QWidget *m_pagina;
};

// Back to the recording view every other test of the program sees.
struct VistaDeTeste {
    explicit VistaDeTeste(TWebBrowser::TViewFactory vista) { TWebBrowser::SetViewFactory(std::move(vista)); }
    ~VistaDeTeste() { TWebBrowser::SetViewFactory([](TWebBrowser *b) { return new TRecordingWebView(b); }); }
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

TEST(JanelasPequenas, EscFechaOndeEstiverOFoco)
{
    // The windows that close with Esc close with it whatever control holds
    // the focus: the contact window's page above all, in either page view.
    Globais g;
    const struct { const char *vista; TWebBrowser::TViewFactory faz; } vistas[] = {
        {"HTML simples", [](TWebBrowser *b) { return new VistaSimplesSemRede(b); }},
        {"motor web", [](TWebBrowser *b) { return new VistaDoMotor(b); }},
    };
    for (const auto &v : vistas) {
        VistaDeTeste vista(v.faz);
        TformModuloContato contato;
        TformModuloSobre sobre;
        TformModuloCalcularTroco troco;
        for (QWidget *janela : std::initializer_list<QWidget *>{&contato, &sobre, &troco}) {
            janela->show();
            janela->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(janela));
            QList<QWidget *> focaveis;
            for (QWidget *w : janela->findChildren<QWidget *>())
                if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(janela) && !w->focusProxy())
                    focaveis << w;
            if (focaveis.isEmpty())
                focaveis << janela; // nothing on it takes the focus
            if (janela == &contato) {
                // The page is what the user clicks into.
                ASSERT_TRUE(focaveis.contains(contato.NavegaAjuda->View()->Widget())) << v.vista;
            }
            for (QWidget *w : focaveis) {
                SCOPED_TRACE(std::string(v.vista) + " " + janela->objectName().toStdString() + "/"
                             + w->metaObject()->className());
                janela->show();
                janela->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(janela));
                w->setFocus();
                QApplication::processEvents();
                ASSERT_EQ(QApplication::focusWidget(), w);
                QTest::keyClick(w, Qt::Key_Escape);
                EXPECT_FALSE(janela->isVisible());
            }
        }
    }
}
