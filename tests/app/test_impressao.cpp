// Printing from end to end: a booklet or a receipt confirmed through its
// window is built by the report component from the template beside the
// program, over the main window's datasets, into prepared pages.
#include "AppFixture.h"
#include "app/uGeradorCarnes.h"
#include "app/uModuloRecibo.h"
#include "platform/core/Streams.h"
#include "platform/forms/DBControls.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxDBSet.h"
#include "report/runtime/lvxPreviewPages.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A logo small enough to read in a test, big enough to be seen on paper.
QByteArray Logotipo()
{
    QImage img(120, 90, QImage::Format_RGB32);
    img.fill(QColor(20, 90, 160));
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return jpeg;
}

class ImpressaoTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The data file comes with the company's one row.
        Exec("UPDATE EMPRESA SET EMP_NOME = 'COMERCIAL BOA VISTA LTDA', EMP_APELIDO = 'BOA VISTA', "
             "EMP_DOC_FIN = '12.345.678/0001-95', EMP_TELEFONE = '(11) 3456-7890', EMP_LOGADOURO = 'RUA DAS FLORES', "
             "EMP_NUMERO = '120', EMP_BAIRRO = 'CENTRO', EMP_CEP = '01234-000', EMP_CIDADE = 'SÃO PAULO', "
             "EMP_ESTADO = 'SP', EMP_SLOGAN = 'Qualidade e bom preço desde 1990'");
        const QByteArray logo = "UPDATE EMPRESA SET EMP_IMAGEM = X'" + Logotipo().toHex() + "'";
        Exec(logo.constData());
        Mostra();
    }
    TlvxReport *Relatorio() const { return janela->LavrixProjeto; }
    // Lets the report's deferred build run, as the preview's loop would.
    void Constroi()
    {
        QElapsedTimer t;
        t.start();
        while ((Relatorio()->Timer()->isActive() || Relatorio()->Engine()->Running()) && t.elapsed() < 60000)
            QTest::qWait(10);
        ASSERT_FALSE(Relatorio()->Timer()->isActive());
    }
    int Paginas() const { return Relatorio()->PreviewPages()->Count(); }
    // The texts of a prepared page's memos, in page order.
    QStringList Textos(int pagina) const
    {
        QStringList out;
        TlvxReportPage *p = Relatorio()->PreviewPages()->GetPage(pagina);
        if (!p)
            return out;
        for (TlvxComponent *c : p->AllObjects())
            if (auto *m = dynamic_cast<TlvxCustomMemoView *>(c))
                out << m->Text();
        return out;
    }
    QString TodoTexto() const
    {
        QStringList all;
        for (int i = 0; i < Paginas(); ++i)
            all << Textos(i);
        return all.join(u'\n');
    }
    // Every page as a picture in the build folder, for people to look at.
    void Desenha(const QString &nome) const
    {
        const QString pasta = ProgramFolder() + QStringLiteral("impressao/");
        QDir().mkpath(pasta);
        for (int i = 0; i < Paginas(); ++i) {
            const TlvxPoint tam = Relatorio()->PreviewPages()->GetPageSize(i);
            const long double escala = 1.5;
            TBitmap bmp;
            bmp.SetSize(int(tam.X * escala), int(tam.Y * escala));
            bmp.Canvas()->Brush()->SetColor(clWhite);
            bmp.Canvas()->FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
            Relatorio()->PreviewPages()->DrawPage(i, bmp.Canvas(), escala, escala, 0, 0, false);
            bmp.ToImage().save(pasta + QStringLiteral("%1-%2.png").arg(nome).arg(i + 1));
        }
    }
};

class CarneImpressoTest : public ImpressaoTest {
protected:
    void SetUp() override
    {
        ImpressaoTest::SetUp();
        carnes = std::make_unique<TformGeradorCarnes>(janela);
        carnes->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        carnes.reset();
        ImpressaoTest::TearDown();
    }
    // Ten installments of R$ 1.234,55 for one client, monthly from 10/03/2027.
    void Confirma(int modelo)
    {
        TQuery *c = janela->qClientes;
        if (c->State() == dsBrowse)
            c->Edit();
        carnes->ed_nome->setEditText(QStringLiteral("JOÃO PEREIRA DOS SANTOS"));
        const struct { const char *campo, *valor; } campos[] = {
            {"CLI_NOME", "JOÃO PEREIRA DOS SANTOS"}, {"CLI_DOC_FIN", "123.456.789-09"},
            {"CLI_LOGADOURO", "AVENIDA BRASIL"},     {"CLI_NUMERO", "1500"},
            {"CLI_BAIRRO", "JARDIM AMÉRICA"},        {"CLI_CEP", "04567-000"},
            {"CLI_CIDADE", "SÃO PAULO"},             {"CLI_ESTADO", "SP"},
            {"CLI_AV1", "MARIA DOS SANTOS - CPF 987.654.321-00"},
        };
        for (const auto &f : campos)
            c->FieldByName(QLatin1String(f.campo))->SetAsString(QString::fromUtf8(f.valor));
        carnes->ed_documento->setText(QStringLiteral("NF 4521"));
        carnes->ed_parcelas->setText(QStringLiteral("10"));
        carnes->ed_valor_total->setText(QStringLiteral("12345,5"));
        carnes->vencimento->setDate(QDate(2027, 3, 10));
        carnes->SetIntervaloIndex(4);
        carnes->ed_modelo->setCurrentIndex(modelo);
        carnes->bntConfirmarClick();
    }
    std::unique_ptr<TformGeradorCarnes> carnes;
};

} // namespace

TEST_F(CarneImpressoTest, CadaModeloImprimeTodasAsParcelas)
{
    const struct { int modelo; const char *nome; int porPagina; } casos[] = {
        {0, "Carne01", 3},
        {1, "Promissoria", 3},
        {2, "Duplicata", 2},
    };
    const QString extenso =
        QStringLiteral("um mil, duzentos e trinta e quatro reais e cinquenta e cinco centavos");
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const int previas = previasAbertas;
        Confirma(c.modelo);
        Constroi();
        EXPECT_EQ(previasAbertas, previas + 1) << "the built pages open in the preview window";
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        EXPECT_EQ(Entrega(), QStringList({QStringLiteral("Load %1.lv3").arg(QLatin1String(c.nome)), "Show"}));
        Desenha(QLatin1String(c.nome));
        ASSERT_EQ(Paginas(), (10 + c.porPagina - 1) / c.porPagina);
        for (int i = 1; i <= 10; ++i) {
            const QString pagina = Textos((i - 1) / c.porPagina).join(u'\n');
            EXPECT_TRUE(pagina.contains(QStringLiteral("%1/10").arg(i))) << i;
            const QString venc = QDate(2027, 3, 10).addMonths(i - 1).toString(QStringLiteral("dd/MM/yyyy"));
            EXPECT_TRUE(pagina.contains(venc)) << qPrintable(venc);
            EXPECT_TRUE(pagina.contains(QStringLiteral("R$ 1.234,55"))) << i;
            EXPECT_TRUE(pagina.contains(extenso, Qt::CaseInsensitive)) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("NF 4521"))) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("JOÃO PEREIRA DOS SANTOS"))) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("123.456.789-09"))) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("COMERCIAL BOA VISTA LTDA"))) << i;
        }
        // Each page shows its own installments only.
        EXPECT_FALSE(Textos(0).join(u'\n').contains(QStringLiteral("%1/10").arg(c.porPagina + 1)));
        EXPECT_TRUE(Textos(Paginas() - 1).join(u'\n').contains(QStringLiteral("Página %1 de %1").arg(Paginas())));
        EsqueceEntrega();
    }
}

TEST_F(CarneImpressoTest, PaginasSalvasComoDocumentoPreparadoVoltamIguais)
{
    Confirma(0);
    Constroi();
    ASSERT_EQ(Paginas(), 4);
    const QString arquivo = m_dir.filePath(QStringLiteral("carne.lp3"));
    Relatorio()->PreviewPages()->SaveToFile(arquivo);
    QStringList antes;
    for (int i = 0; i < 4; ++i)
        antes << Textos(i);
    Relatorio()->PreviewPages()->Clear();
    ASSERT_EQ(Paginas(), 0);
    ASSERT_TRUE(Relatorio()->PreviewPages()->LoadFromFile(arquivo));
    ASSERT_EQ(Paginas(), 4);
    QStringList depois;
    for (int i = 0; i < 4; ++i)
        depois << Textos(i);
    EXPECT_EQ(depois, antes);
    EXPECT_TRUE(depois.join(u'\n').contains(QStringLiteral("3/10")));
}

TEST_F(CarneImpressoTest, ModeloAusenteNaoCarregaNemAvisa)
{
    ASSERT_TRUE(QFile::remove(TformProgramaGerador::PastaRelatorios() + QStringLiteral("Carne01.lv3")));
    Confirma(0);
    Constroi();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECEBER"), QStringList{QStringLiteral("10")});
    EXPECT_TRUE(Relatorio()->FileName.isEmpty());
    EXPECT_EQ(Paginas(), 0);
}

TEST_F(CarneImpressoTest, ErroNoModeloMostraACaixaEGuardaOsDados)
{
    // A template naming a dataset the program does not have.
    QFile f(TformProgramaGerador::PastaRelatorios() + QStringLiteral("Duplicata.lv3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport><Datasets><item DataSetName=\"Vendas\"/>"
            "</Datasets><TlvxReportPage Name=\"P\"><TlvxMasterData Name=\"B\" Height=\"20\" DataSetName=\"Vendas\"/>"
            "</TlvxReportPage></TlvxReport>");
    f.close();
    Confirma(2);
    Constroi();
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("Erro|Erro(s) encontrado(s):"))) << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[0].contains(QStringLiteral("Vendas")));
    EXPECT_EQ(Paginas(), 0);
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECEBER"), QStringList{QStringLiteral("10")});
    EXPECT_EQ(Linhas("SELECT CLI_NOME FROM CLIENTES"), QStringList{QStringLiteral("JOÃO PEREIRA DOS SANTOS")});
}

TEST_F(ImpressaoTest, ReciboImprimeSoOUltimoGuardado)
{
    Exec("INSERT INTO CLIENTES (CLI_NOME) VALUES ('CLIENTE ANTIGO')");
    Exec("INSERT INTO RECIBOS (RECIBO_NUMERO, RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_EXTENSO, RECIBO_DATA, "
         "RECIBO_REFERENTE) VALUES (77, 99.9, 1, 'noventa e nove reais e noventa centavos', '2026-05-02', "
         "'RECIBO ANTIGO')");
    janela->FormShow();
    for (int modelo : {0, 1}) {
        SCOPED_TRACE(modelo);
        TformModuloRecibo r(janela);
        r.show();
        QApplication::processEvents();
        janela->qClientes->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("ANA LÚCIA PRADO"));
        janela->qClientes->FieldByName(QStringLiteral("CLI_DOC_FIN"))->SetAsString(QStringLiteral("123.456.789-09"));
        r.ed_nome->setEditText(QStringLiteral("ANA LÚCIA PRADO"));
        r.ed_valor->setFocus();
        QTest::keyClicks(r.ed_valor, QStringLiteral("1234,56"));
        r.ed_referente->setFocus();
        DigitaTexto(r.ed_referente, QStringLiteral("mensalidade de março"));
        r.ed_modelo->setCurrentIndex(modelo);
        r.bntConfirmarClick();
        Constroi();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        const QString nome = modelo == 0 ? QStringLiteral("Recibo01") : QStringLiteral("Recibo02");
        EXPECT_EQ(Entrega(), QStringList({QStringLiteral("Load %1.lv3").arg(nome), "Show"}));
        Desenha(nome);
        ASSERT_EQ(Paginas(), 1);
        const QString texto = TodoTexto();
        EXPECT_TRUE(texto.contains(QStringLiteral("R$ 1.234,56")));
        EXPECT_TRUE(texto.contains(
            QStringLiteral("um mil, duzentos e trinta e quatro reais e cinquenta e seis centavos"),
            Qt::CaseInsensitive));
        EXPECT_TRUE(texto.contains(QStringLiteral("ANA LÚCIA PRADO")));
        EXPECT_TRUE(texto.contains(QStringLiteral("MENSALIDADE DE MARÇO")));
        EXPECT_TRUE(texto.contains(QStringLiteral("31 de janeiro de 2027")));
        EXPECT_FALSE(texto.contains(QStringLiteral("RECIBO ANTIGO")));
        EXPECT_FALSE(texto.contains(QStringLiteral("R$ 99,90")));
        if (modelo == 1) {
            EXPECT_TRUE(texto.contains(QStringLiteral("Via do cliente"), Qt::CaseInsensitive));
            EXPECT_TRUE(texto.contains(QStringLiteral("Via do emitente"), Qt::CaseInsensitive));
        }
        EsqueceEntrega();
    }
}

TEST_F(ImpressaoTest, ConjuntosDoRelatorioVivemComAJanela)
{
    // A template binds by user name through the process-wide list; a
    // dataset left there after its window is gone would be read freed.
    auto nomes = [] {
        QStringList n;
        TlvxGlobalDataSetList *lista = lvxGlobalDataSetList();
        for (int i = 0; i < lista->Count(); ++i)
            n << static_cast<TlvxDataSet *>(lista->Items(i))->UserName();
        return n;
    };
    for (const char *nome : {"Empresa", "Receber", "Clientes", "Recibos"})
        EXPECT_EQ(nomes().count(QLatin1String(nome)), 1) << nome;
    EXPECT_FALSE(janela->Receber->CloseDataSource());
    EXPECT_EQ(janela->Receber->GetDataSet(), janela->qReceber);
    delete janela;
    janela = nullptr;
    for (const char *nome : {"Empresa", "Receber", "Clientes", "Recibos"})
        EXPECT_EQ(nomes().count(QLatin1String(nome)), 0) << nome;
}
