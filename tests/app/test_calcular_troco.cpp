#include "app/uModuloCalcularTroco.h"
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include "common/QtPrint.h"

namespace {

struct Calculadora : ::testing::Test {
    TformModuloCalcularTroco janela;
    QStringList mensagens;
    void SetUp() override
    {
        SetMessageBoxHook([this](const QString &texto, const QString &titulo, unsigned) {
            mensagens << titulo + QLatin1Char('|') + texto;
            return IDOK;
        });
        janela.show();
        janela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    }
    void TearDown() override { SetMessageBoxHook({}); }
    void Digita(QLineEdit *campo, const QString &texto)
    {
        campo->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(campo, texto);
    }
};

} // namespace

TEST_F(Calculadora, TrocoEmTempoReal)
{
    const struct { const char *venda, *recebido, *troco, *linha; } casos[] = {
        {"12,30", "20", "R$7,70", "R$20,00 - R$12,30"},
        {"12,50", "10", "R$-2,50", "R$10,00 - R$12,50"},
        {"1234,5", "2000", "R$765,50", "R$2.000,00 - R$1.234,50"},
    };
    for (const auto &c : casos) {
        janela.edVenda->clear();
        janela.edRecebido->clear();
        Digita(janela.edVenda, QString::fromUtf8(c.venda));
        Digita(janela.edRecebido, QString::fromUtf8(c.recebido));
        EXPECT_EQ(janela.lb_troco->text(), QString::fromUtf8(c.troco)) << c.venda;
        EXPECT_EQ(janela.lbVendaRecebido->text(), QString::fromUtf8(c.linha)) << c.venda;
    }
    // Zero or empty leaves the change empty; the line keeps its text.
    janela.edRecebido->setText(QStringLiteral("0"));
    EXPECT_EQ(janela.lb_troco->text(), QString());
    EXPECT_FALSE(janela.lbVendaRecebido->text().isEmpty());
}

TEST_F(Calculadora, TeclasDeValor)
{
    Digita(janela.edVenda, QStringLiteral("1,2,3a-"));
    EXPECT_EQ(janela.edVenda->text(), QStringLiteral("1,23"));
    janela.edVenda->clear();
    Digita(janela.edVenda, QStringLiteral("-5"));
    EXPECT_EQ(janela.edVenda->text(), QStringLiteral("-5"));
}

TEST_F(Calculadora, SairDoCampoFormataSemMilhar)
{
    Digita(janela.edVenda, QStringLiteral("1234,5"));
    QTest::keyClick(janela.edVenda, Qt::Key_Return); // moves on to the received amount
    EXPECT_TRUE(janela.edRecebido->hasFocus());
    EXPECT_EQ(janela.edVenda->text(), QStringLiteral("R$ 1234,50"));
    // Coming back removes the prefix again.
    janela.edVenda->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(janela.edVenda->text(), QStringLiteral("1234,50"));
    EXPECT_TRUE(mensagens.isEmpty());

    janela.edVenda->setText(QStringLiteral("-"));
    janela.edRecebido->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(mensagens.size(), 1) << mensagens.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(mensagens[0], QStringLiteral("Mensagem|ATENÇÃO: Valor parece inválido."));
    EXPECT_TRUE(janela.edRecebido->hasFocus());
}

TEST_F(Calculadora, EnterNoRecebidoFecha)
{
    Digita(janela.edRecebido, QStringLiteral("5"));
    QTest::keyClick(janela.edRecebido, Qt::Key_Return);
    EXPECT_FALSE(janela.isVisible());
}

TEST_F(Calculadora, LimiteValeSoParaODigitado)
{
    // Twelve characters may be typed; the program's own text is never cut.
    Digita(janela.edVenda, QStringLiteral("12345678901234"));
    EXPECT_EQ(janela.edVenda->text(), QStringLiteral("123456789012"));
    janela.edVenda->clear();
    Digita(janela.edVenda, QStringLiteral("1234567,89"));
    QTest::keyClick(janela.edVenda, Qt::Key_Return);
    EXPECT_EQ(janela.edVenda->text(), QStringLiteral("R$ 1234567,89"));
    Digita(janela.edRecebido, QStringLiteral("1234570"));
    QTest::keyClick(janela.edRecebido, Qt::Key_Tab);
    EXPECT_EQ(janela.edRecebido->text(), QStringLiteral("R$ 1234570,00"));
    EXPECT_EQ(janela.lb_troco->text(), QStringLiteral("R$2,11"));
    EXPECT_EQ(janela.lbVendaRecebido->text(), QStringLiteral("R$1.234.570,00 - R$1.234.567,89"));
    // A selection is typed over, full field or not.
    janela.edRecebido->setFocus();
    QApplication::processEvents();
    janela.edRecebido->selectAll();
    QTest::keyClicks(janela.edRecebido, QStringLiteral("9"));
    EXPECT_EQ(janela.edRecebido->text(), QStringLiteral("9"));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Calculadora, ColarSegueAsRegrasDaDigitacao)
{
    // Pasted over the selected text with Ctrl+V: what typing refuses is
    // refused whole, and the field keeps what it held.
    const struct { const char *antes, *colado, *fica; } casos[] = {
        {"12", "1234567890123456789012345678901234567890", "12"},
        {"12", "abc", "12"},
        {"12", "1,2,3", "12"},
        {"12", "123456789,012", "12"},
        {"12", "1234,56", "1234,56"},
        {"12", "R$ 1.500,00", "1500,00"},
    };
    for (const auto &c : casos) {
        janela.edVenda->setText(QString::fromUtf8(c.antes));
        janela.edVenda->setFocus();
        QApplication::processEvents();
        QApplication::clipboard()->setText(QString::fromUtf8(c.colado));
        QTest::keyClick(janela.edVenda, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(janela.edVenda, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(janela.edVenda->text(), QString::fromUtf8(c.fica)) << c.colado;
    }
    // Pasted after the text, the limit counts the whole result.
    janela.edVenda->setText(QStringLiteral("1234567890"));
    janela.edVenda->end(false);
    QApplication::clipboard()->setText(QStringLiteral("123"));
    QTest::keyClick(janela.edVenda, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(janela.edVenda->text(), QStringLiteral("1234567890"));
    EXPECT_LT(janela.width(), 800);
}

TEST_F(Calculadora, RecebidoMenorAvisaENegativoNaoETroco)
{
    // Less received than the sale is said in words; a negative amount gives
    // no change and is refused on leaving its field, as any unreadable one.
    const struct { const char *venda, *recebido, *troco, *aviso; bool invalido; } casos[] = {
        {"12,30", "20", "R$7,70", "", false},
        {"12,30", "12,30", "R$0,00", "", false},
        {"12,50", "10", "R$-2,50", "RECEBIDO MENOR QUE A VENDA: FALTAM R$2,50", false},
        {"50", "-5", "", "", true},
        {"-50", "5", "", "", true},
    };
    for (const auto &c : casos) {
        mensagens.clear();
        janela.edVenda->clear();
        janela.edRecebido->clear();
        Digita(janela.edVenda, QString::fromUtf8(c.venda));
        Digita(janela.edRecebido, QString::fromUtf8(c.recebido));
        EXPECT_EQ(janela.lb_troco->text(), QString::fromUtf8(c.troco)) << c.recebido;
        EXPECT_EQ(janela.lbAviso->text(), QString::fromUtf8(c.aviso)) << c.recebido;
        QTest::keyClick(janela.edRecebido, Qt::Key_Tab);
        EXPECT_EQ(mensagens, c.invalido ? QStringList{QStringLiteral("Mensagem|ATENÇÃO: Valor parece inválido.")}
                                        : QStringList{})
            << c.venda << " " << c.recebido;
    }
}

TEST_F(Calculadora, JanelaMantemOTamanhoEMostraTudo)
{
    // Typed as the user does (sale, Enter, received), from the smallest to
    // the largest amounts the fields take: the window keeps the size it
    // opened with, and every line shows its whole text, on one line or
    // wrapped into the room the window keeps for it.
    const QSize tamanho = janela.size();
    ASSERT_LT(tamanho.width(), 800);
    const struct { const char *venda, *recebido; } casos[] = {
        {"12,30", "20"},
        {"12,50", "10"},
        {"1234567,89", "1234570"},
        {"999999999999", "0,01"},
        {"0,01", "999999999999"},
        {"999999999999", "999999999999"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.venda) + " " + c.recebido);
        janela.edVenda->clear();
        janela.edRecebido->clear();
        Digita(janela.edVenda, QString::fromUtf8(c.venda));
        QTest::keyClick(janela.edVenda, Qt::Key_Return);
        QTest::keyClicks(janela.edRecebido, QString::fromUtf8(c.recebido));
        QApplication::processEvents();
        EXPECT_EQ(janela.size(), tamanho);
        EXPECT_FALSE(janela.lb_troco->text().isEmpty());
        for (QLabel *linha : {janela.lbVendaRecebido, janela.lb_troco, janela.lbAviso}) {
            SCOPED_TRACE(linha->objectName().toStdString() + ": " + linha->text().toStdString());
            if (linha->wordWrap())
                EXPECT_GE(linha->height(), linha->heightForWidth(linha->width()));
            else
                EXPECT_GE(linha->width(), linha->sizeHint().width());
        }
        // The sale amount as the program writes it on leaving the field.
        const int texto = janela.edVenda->fontMetrics().horizontalAdvance(janela.edVenda->text());
        EXPECT_LE(texto + 12, janela.edVenda->width()) << janela.edVenda->text().toStdString();
    }
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('\n')).toStdString();
}
