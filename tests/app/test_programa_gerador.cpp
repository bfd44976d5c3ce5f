#include "AppFixture.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Connection.h"

#include <QLabel>

TEST(Round05, Tabela)
{
    const struct { double x, esperado; } casos[] = {
        {10.07, 10.10}, {10.06, 10.05}, {10.01, 10.00}, {10.079, 10.10}, {33.33, 33.35},
        {1000.0 / 3, 333.35}, {0, 0}, {-3.33, -3.33}, {12.5, 12.5}, {0.02, 0.05}, {0.57, 0.60},
    };
    for (const auto &c : casos)
        EXPECT_NEAR(TformProgramaGerador::Round_05(c.x), c.esperado, 1e-9) << c.x;
    // Every exact cent up to R$ 10.000,00 follows the rule on whole cents.
    for (int64_t centavos = 1; centavos <= 1000000; ++centavos) {
        const int64_t r = centavos % 5;
        const int64_t esperado = r >= 2 ? centavos - r + 5 : centavos - r;
        ASSERT_NEAR(TformProgramaGerador::Round_05(double(centavos) / 100), double(esperado) / 100, 1e-9) << centavos;
    }
}

TEST_F(AppTest, PortaNaoNumericaLeComoZero)
{
    QFile f(TformBanco::ArquivoConfiguracao());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Banco_Dados]\nPort=abc\nHostName=servidor\n");
    f.close();
    TformBanco banco;
    EXPECT_EQ(banco.Banco->Port(), 0);
    EXPECT_EQ(banco.Banco->HostName(), QStringLiteral("servidor"));
    EXPECT_EQ(banco.Banco->Protocol(), QStringLiteral("firebird-2.5"));
    EXPECT_EQ(banco.Banco->Password(), QStringLiteral("quartzfog"));
    QFile::remove(TformBanco::ArquivoConfiguracao());
}

TEST_F(AppTest, PassoDeExibicao)
{
    Exec("UPDATE EMPRESA SET EMP_APELIDO = 'PADARIA PÃO QUENTE'");
    Mostra();
    EXPECT_EQ(NomePrograma, QStringLiteral("Quiramor"));
    EXPECT_EQ(VersaoPrograma, QStringLiteral("1.0"));
    EXPECT_EQ(ArquivoDados, QStringLiteral("gerador_dados.db3"));
    EXPECT_EQ(janela->PainelStatus[0]->text(), QStringLiteral("Quiramor 1.0"));
    EXPECT_EQ(janela->PainelStatus[1]->text(), QStringLiteral("PADARIA PÃO QUENTE"));
    // Today in long form, then every short date reads dd/mm/yyyy.
    uint16_t a, m, d;
    DecodeDate(Date(), a, m, d);
    EXPECT_TRUE(janela->PainelStatus[2]->text().contains(QStringLiteral(" de ") + FormatSettings().LongMonthNames[m - 1]))
        << janela->PainelStatus[2]->text().toStdString();
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(DateToStr(EncodeDate(2026, 4, 5)), QStringLiteral("05/04/2026"));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}

TEST_F(AppTest, SemEmpresaPainelVazio)
{
    Exec("DELETE FROM EMPRESA");
    Mostra();
    EXPECT_EQ(janela->PainelStatus[1]->text(), QString());
}

TEST_F(AppTest, ArquivoAusenteMostraErroEMantemJanela)
{
    QFile::remove(QString::fromUtf8(Caminho()));
    Mostra();
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(janela->isVisible());
    // Opening without creating: no empty data file appears.
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(Caminho())));
}

TEST_F(AppTest, LimparTudoApagaEReleDados)
{
    Exec("INSERT INTO CLIENTES (CLI_NOME) VALUES ('ANA');"
         "INSERT INTO RECEBER (REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL) VALUES ('2026-01-01', '10:00:00', 5);"
         "INSERT INTO RECIBOS (RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_EXTENSO, RECIBO_DATA, RECIBO_REFERENTE) "
         "VALUES (1, 1, 'um real', '2026-01-01', 'X');");
    Mostra();
    NomePrograma = QStringLiteral("mantido");
    janela->LimparTudo1Click();
    for (const char *t : {"CLIENTES", "RECEBER", "RECIBOS"})
        EXPECT_EQ(Linhas(qPrintable(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t)))),
                  QStringList{QStringLiteral("0")}) << t;
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM EMPRESA"), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(janela->qClientes->IsEmpty());
    EXPECT_EQ(NomePrograma, QStringLiteral("mantido")); // globals are set only once
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], QStringLiteral("ZI Duzira|Dados apagados com sucesso!").replace(
                                QStringLiteral("ZI Duzira"), QApplication::applicationName()));
}
