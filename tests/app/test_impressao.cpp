// Printing from end to end: a booklet or a receipt confirmed through its
// window is built by the report component from the template beside the
// program, over the main window's datasets, into prepared pages.
#include "app/ImpressaoFixture.h"
#include "app/uGeradorCarnesEditar.h"
#include <QCheckBox>
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "common/Missing.h"
#include "report/pdf/lvxExportPDF.h"
#include "report/runtime/lvxPreviewWorkspace.h"

#include <QProcess>
#include <QStandardPaths>

TEST_F(CarneImpressoTest, CadaModeloImprimeTodasAsParcelas)
{
    // Each model's name is also the template's base name, loaded as "<name>.lv3". porPagina is how
    // many of the ten installments one page holds, which sets both the page count and the page
    // each installment is looked for on.
    const struct { int modelo; const char *nome; int porPagina; } casos[] = {
        {0, "Carne01", 3},
        {1, "Promissoria", 3},
        {2, "Duplicata", 2},
    };
    const QString extenso =
        QStringLiteral("um mil, duzentos e trinta e quatro reais e cinquenta e cinco centavos");
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        // The counter is read before confirming, so the check below sees exactly one more preview
        // per model, whatever earlier iterations opened.
        const int previas = previasAbertas;
        Confirma(c.modelo);
        Constroi();
        EXPECT_EQ(previasAbertas, previas + 1) << "the built pages open in the preview window";
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        // Entrega is compared as a whole list, so the template must be loaded and then shown, with
        // nothing else in between. This works per model only because EsqueceEntrega clears it at
        // the end of each iteration.
        EXPECT_EQ(Entrega(), QStringList({QStringLiteral("Load %1.lv3").arg(QLatin1String(c.nome)), "Show"}));
        Desenha(QLatin1String(c.nome));
        // Ceiling division of ten installments by porPagina: with 3 per page (10 + 2) / 3 = 4
        // pages; with 2 per page (10 + 1) / 2 = 5 pages.
        ASSERT_EQ(Paginas(), (10 + c.porPagina - 1) / c.porPagina);
        for (int i = 1; i <= 10; ++i) {
            // Installment i sits on page (i - 1) / porPagina. With 3 per page, installment 4 gives
            // 3 / 3 = 1, the second page, and installment 10 gives 9 / 3 = 3, the fourth.
            const QString pagina = Textos((i - 1) / c.porPagina).join(u'\n');
            EXPECT_TRUE(pagina.contains(QStringLiteral("%1/10").arg(i))) << i;
            // Due dates run monthly from the first one, 10/03/2027. Installment 10 adds nine
            // months, giving 10/12/2027, written day/month/year as the templates print it.
            const QString venc = QDate(2027, 3, 10).addMonths(i - 1).toString(QStringLiteral("dd/MM/yyyy"));
            EXPECT_TRUE(pagina.contains(venc)) << qPrintable(venc);
            EXPECT_TRUE(pagina.contains(QStringLiteral("R$ 1.234,55"))) << i;
            EXPECT_TRUE(pagina.contains(extenso, Qt::CaseInsensitive)) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("NF 4521"))) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("JOÃO PEREIRA DOS SANTOS"))) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("123.456.789-09"))) << i;
            EXPECT_TRUE(pagina.contains(QStringLiteral("COMERCIAL BOA VISTA LTDA"))) << i;
            // No complement on file: no stray blank before the district.
            EXPECT_FALSE(pagina.contains(QStringLiteral("  - "))) << i;
        }
        // Each page shows its own installments only.
        EXPECT_FALSE(Textos(0).join(u'\n').contains(QStringLiteral("%1/10").arg(c.porPagina + 1)));
        // Desenha has already run here, so the total is a real number rather than a placeholder.
        // The same argument fills both %1 slots, so the last page reads "Página 4 de 4" with 3 per
        // page.
        EXPECT_TRUE(Textos(Paginas() - 1).join(u'\n').contains(QStringLiteral("Página %1 de %1").arg(Paginas())));
        // Clears what was delivered so the next model's Entrega check starts from an empty list.
        EsqueceEntrega();
    }
}

TEST_F(CarneImpressoTest, PaginasSalvasComoDocumentoPreparadoVoltamIguais)
{
    Confirma(0);
    Constroi();
    // Model 0 holds three installments per page, so ten installments make four pages. The round
    // trip below relies on that count.
    ASSERT_EQ(Paginas(), 4);
    const QString arquivo = m_dir.filePath(QStringLiteral("carne.lp3"));
    // The pages are saved as already prepared, so reloading them must restore the texts without
    // running the template again.
    Relatorio()->PreviewPages()->SaveToFile(arquivo);
    QStringList antes;
    for (int i = 0; i < 4; ++i)
        antes << Textos(i);
    // Emptying the pages first proves that the reload below really fills them, rather than leaving
    // the old pages in place.
    Relatorio()->PreviewPages()->Clear();
    ASSERT_EQ(Paginas(), 0);
    ASSERT_TRUE(Relatorio()->PreviewPages()->LoadFromFile(arquivo));
    ASSERT_EQ(Paginas(), 4);
    QStringList depois;
    for (int i = 0; i < 4; ++i)
        depois << Textos(i);
    EXPECT_EQ(depois, antes);
    // Two empty lists would also compare equal, so one known installment is looked for in the
    // reloaded text.
    EXPECT_TRUE(depois.join(u'\n').contains(QStringLiteral("3/10")));
}

TEST_F(CarneImpressoTest, ModeloAusenteNaoCarregaNemAvisa)
{
    // Removing the model 0 template from the program's report folder makes the load step find
    // nothing to open.
    ASSERT_TRUE(QFile::remove(TformProgramaGerador::PastaRelatorios() + QStringLiteral("Carne01.lv3")));
    Confirma(0);
    Constroi();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    // The ten receivable rows are still written. A missing template stops only the report, not the
    // saving of the booklet.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECEBER"), QStringList{QStringLiteral("10")});
    // No template was loaded, so the report keeps an empty file name and builds no pages.
    EXPECT_TRUE(Relatorio()->FileName.isEmpty());
    EXPECT_EQ(Paginas(), 0);
}

TEST_F(CarneImpressoTest, ErroNoModeloMostraACaixaEGuardaOsDados)
{
    // A template naming a dataset the program does not have.
    QFile f(TformProgramaGerador::PastaRelatorios() + QStringLiteral("Duplicata.lv3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The template lists a dataset "Vendas" and binds its master band to it. Building must report
    // the unknown name, not draw an empty band.
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport><Datasets><item DataSetName=\"Vendas\"/>"
            "</Datasets><TlvxReportPage Name=\"P\"><TlvxMasterData Name=\"B\" Height=\"20\" DataSetName=\"Vendas\"/>"
            "</TlvxReportPage></TlvxReport>");
    f.close();
    Confirma(2);
    Constroi();
    // Exactly one message is shown. Its text starts with the kind, "Erro", then a '|' and the
    // heading of the error list.
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("Erro|Erro(s) encontrado(s):"))) << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[0].contains(QStringLiteral("Vendas")));
    EXPECT_EQ(Paginas(), 0);
    // The build failed, but the receivables and the client entered through the window stay saved.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECEBER"), QStringList{QStringLiteral("10")});
    EXPECT_EQ(Linhas("SELECT CLI_NOME FROM CLIENTES"), QStringList{QStringLiteral("JOÃO PEREIRA DOS SANTOS")});
}

TEST_F(CarneImpressoTest, NumeracaoDePaginasSoComMaisDeUmaPagina)
{
    // With one installment every model fits a single page. With ten, models 0 and 1 need 4 pages
    // at 3 per page, and model 2 needs 5 pages at 2 per page.
    const struct { int modelo; int parcelas; int paginas; } casos[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 1, 1},
        {0, 10, 4}, {1, 10, 4}, {2, 10, 5},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << "modelo " << c.modelo << ", " << c.parcelas << " parcela(s)");
        Confirma(c.modelo, c.parcelas);
        Constroi();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        ASSERT_EQ(Paginas(), c.paginas);
        // These pages are not drawn first, so a numbered page still carries the total pages
        // placeholder, e.g. "Página 2 de [TotalPages#]" on index 1.
        for (int i = 0; i < Paginas(); ++i) {
            const QString pagina = Textos(i).join(u'\n');
            // The total is filled in when the page is drawn or printed.
            if (c.paginas == 1)
                EXPECT_FALSE(pagina.contains(QStringLiteral("Página"))) << pagina.toStdString();
            else
                EXPECT_TRUE(pagina.contains(QStringLiteral("Página %1 de [TotalPages#]").arg(i + 1))) << i;
        }
        // Resets the delivered list before the next case confirms again.
        EsqueceEntrega();
    }
}

TEST_F(CarneImpressoTest, PromissoriaNaoImprimeOsAvalistasQueAJanelaEsconde)
{
    // The window hides the guarantors' fields for this model; guarantors
    // left on the record from another model are not printed either.
    auto linhas = [this](int pagina) {
        // Counts only the line objects on one page; memos and other components are skipped by the
        // failed cast.
        int n = 0;
        for (TlvxComponent *c : Relatorio()->PreviewPages()->GetPage(pagina)->AllObjects())
            n += dynamic_cast<TlvxLineView *>(c) != nullptr;
        return n;
    };
    // Three installments of model 1 with both guarantors given, so any guarantor text would have
    // three notes to appear on.
    Confirma(1, 3, "MARIA DOS SANTOS - CPF 987.654.321-00", "PEDRO ALVES - CPF 111.444.777-35");
    Constroi();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    // The guarantor field is hidden while model 1 is selected.
    EXPECT_FALSE(carnes->ed_av1->isVisible());
    ASSERT_EQ(Paginas(), 1);
    const QString texto = TodoTexto();
    // One issuer signature per note: three notes give three.
    EXPECT_EQ(texto.count(QStringLiteral("Assinatura do emitente")), 3);
    for (const char *oculto : {"Avalista", "avalista", "MARIA DOS SANTOS", "PEDRO ALVES"})
        EXPECT_FALSE(texto.contains(QLatin1String(oculto))) << oculto;
    // The issuer's signature line and the cut line of each note.
    EXPECT_EQ(linhas(0), 3 * 2);
    // Nor are they kept for the next document.
    EXPECT_EQ(Linhas("SELECT COALESCE(CLI_AV1, '') || '|' || COALESCE(CLI_AV2, '') FROM CLIENTES"),
              QStringList{QStringLiteral("|")});
    // Draws the page under the model's name after the text checks, which read the prepared pages.
    Desenha(QStringLiteral("Promissoria"));
    EsqueceEntrega();
}

TEST_F(CarneImpressoTest, CepDoClienteSaiComHifen)
{
    // The booklet window keeps the CEP's digits only; one typed elsewhere
    // with its hyphen prints as it is.
    const struct { int modelo; const char *cep, *impresso; } casos[] = {
        {1, "04567000", "04567-000"}, {2, "04567000", "04567-000"},
        {1, "04567-000", "04567-000"}, {2, "4567", "4567"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.modelo << " '" << c.cep << "'");
        Confirma(c.modelo, 1, "", "", c.cep);
        Constroi();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        const QString texto = TodoTexto();
        EXPECT_TRUE(texto.contains(QLatin1String(c.impresso))) << texto.toStdString();
        // No case may end with a second hyphen after the last three digits.
        EXPECT_FALSE(texto.contains(QStringLiteral("-000-"))) << texto.toStdString();
        EsqueceEntrega();
    }
}

TEST_F(CarneImpressoTest, MaiorValorEditadoSaiImpresso)
{
    // The largest installment the editor takes is printed as it is, in
    // figures and in words, on every model.
    carnes->checkEditar->setChecked(true);
    for (int modelo : {0, 1, 2}) {
        SCOPED_TRACE(modelo);
        // The zero-time timer fires only once the event loop runs, which happens inside the
        // editor's modal loop. The lambda then finds the editor as the active modal widget; if
        // none is open it does nothing.
        QTimer::singleShot(0, [&] {
            auto *editar = dynamic_cast<TformGeradorCarnesEditar *>(QApplication::activeModalWidget());
            if (!editar)
                return;
            TQuery *receber = janela->qReceber;
            receber->First();
            receber->Edit();
            // 9999999999999.99 is the largest amount this test puts through the editor. It has
            // thirteen integer digits, printed as "R$ 9.999.999.999.999,99".
            receber->FieldByName(QStringLiteral("REC_VR_TOTAL"))->SetAsFloat(9999999999999.99);
            editar->bntConfirmar->click();
        });
        Confirma(modelo, 1);
        Constroi();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        const QString texto = TodoTexto();
        EXPECT_TRUE(texto.contains(QStringLiteral("R$ 9.999.999.999.999,99"))) << texto.toStdString();
        // Only the tail of the amount in words is checked, the hundreds and the cents, which must
        // survive without being rounded away.
        EXPECT_TRUE(texto.contains(QStringLiteral("novecentos e noventa e nove reais e noventa e nove centavos"),
                                   Qt::CaseInsensitive))
            << texto.toStdString();
        // A value lost between the editor and the template would show as zero, so "R$ 0,00" must
        // be absent.
        EXPECT_FALSE(texto.contains(QStringLiteral("R$ 0,00"))) << texto.toStdString();
        EsqueceEntrega();
    }
}

TEST_F(ImpressaoTest, ReciboImprimeSoOUltimoGuardado)
{
    // An older client and receipt, number 77, are stored first. The printed receipt must come from
    // the one just confirmed, not from this older row.
    Exec("INSERT INTO CLIENTES (CLI_NOME) VALUES ('CLIENTE ANTIGO')");
    Exec("INSERT INTO RECIBOS (RECIBO_NUMERO, RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_EXTENSO, RECIBO_DATA, "
         "RECIBO_REFERENTE) VALUES (77, 99.9, 1, 'noventa e nove reais e noventa centavos', '2026-05-02', "
         "'RECIBO ANTIGO')");
    janela->FormShow();
    for (int modelo : {0, 1}) {
        SCOPED_TRACE(modelo);
        // A fresh receipt window per model, destroyed at the end of each iteration.
        TformModuloRecibo r(janela);
        r.show();
        QApplication::processEvents();
        // The client's name and document are set on the window's client dataset as well as typed
        // into the name box below.
        janela->qClientes->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("ANA LÚCIA PRADO"));
        janela->qClientes->FieldByName(QStringLiteral("CLI_DOC_FIN"))->SetAsString(QStringLiteral("123.456.789-09"));
        r.ed_nome->setEditText(QStringLiteral("ANA LÚCIA PRADO"));
        r.ed_valor->setFocus();
        // The value is typed key by key with a decimal comma, as a user would enter it. It must
        // print as "R$ 1.234,56" and in words.
        QTest::keyClicks(r.ed_valor, QStringLiteral("1234,56"));
        r.ed_referente->setFocus();
        DigitaTexto(r.ed_referente, QStringLiteral("mensalidade de março"));
        r.ed_modelo->setCurrentIndex(modelo);
        // Confirms the receipt directly; Constroi then runs the report it started.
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
        // The reference is typed in lower case but prints in capitals.
        EXPECT_TRUE(texto.contains(QStringLiteral("MENSALIDADE DE MARÇO")));
        EXPECT_TRUE(texto.contains(QStringLiteral("31 de janeiro de 2027")));
        EXPECT_FALSE(texto.contains(QStringLiteral("RECIBO ANTIGO")));
        EXPECT_FALSE(texto.contains(QStringLiteral("R$ 99,90")));
        EXPECT_FALSE(texto.contains(QStringLiteral("Página"))) << "a one-page receipt is not numbered";
        // The company's address line comes from its own dataset, not from the window.
        EXPECT_TRUE(texto.contains(QStringLiteral("RUA DAS FLORES, 120 - CENTRO")));
        // Model 1 prints two copies of the receipt on the one page, one for the client and one for
        // the issuer.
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
        // The list is process-wide: it outlives the window and holds the datasets of every live
        // window.
        TlvxGlobalDataSetList *lista = lvxGlobalDataSetList();
        for (int i = 0; i < lista->Count(); ++i)
            n << static_cast<TlvxDataSet *>(lista->Items(i))->UserName();
        return n;
    };
    for (const char *nome : {"Empresa", "Receber", "Clientes", "Recibos"})
        EXPECT_EQ(nomes().count(QLatin1String(nome)), 1) << nome;
    EXPECT_FALSE(janela->Receber->CloseDataSource());
    // The Receber report dataset wraps the window's receivables query.
    EXPECT_EQ(janela->Receber->GetDataSet(), janela->qReceber);
    delete janela;
    janela = nullptr;
    // After the window is deleted none of its four names may remain in the list.
    for (const char *nome : {"Empresa", "Receber", "Clientes", "Recibos"})
        EXPECT_EQ(nomes().count(QLatin1String(nome)), 0) << nome;
}

// The booklet as the preview window shows it: the page area inside the
// window matches the same area painted on its own. Text once came out
// shifted inside the window and vanished behind its frames.
TEST_F(CarneImpressoTest, PreviaMostraOsTextosNaJanela)
{
    QImage janelaToda, soPaginas;
    // The preview window is still built by the default maker. The wrapper only adds a timer that
    // waits for the report to finish before grabbing images.
    lvxSetPreviewFormMaker([&](TlvxReport *r) -> QWidget * {
        QWidget *form = lvxPreviewFormMaker()(r);
        auto *espera = new QTimer(form);
        QObject::connect(espera, &QTimer::timeout, form, [&, form, r, espera] {
            // Both passes done: between them the engine rests for a moment.
            if (r->Engine()->Running() || r->Timer()->isActive() || r->PreviewPages()->Count() != 4)
                return;
            espera->stop();
            form->showNormal();
            // A fixed window size, then half a second for layout and painting before grabbing.
            form->resize(1100, 900);
            QTimer::singleShot(500, form, [&, form] {
                QWidget *paginas = form->findChild<TlvxPreviewWorkspace *>()->viewport();
                const QImage tudo = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
                // Cuts from the whole-window grab the rectangle the page viewport covers, found by
                // mapping its origin to form coordinates, so both images show the same area.
                janelaToda = tudo.copy(QRect(paginas->mapTo(form, QPoint(0, 0)), paginas->size()));
                // Both images are converted to RGB32 so the equality below compares pixels, not
                // formats.
                soPaginas = paginas->grab().toImage().convertToFormat(QImage::Format_RGB32);
                form->close();
            });
        });
        espera->start(200);
        return form;
    });
    Confirma(0);
    Constroi();
    ASSERT_FALSE(soPaginas.isNull());
    // Pixel equality: any text shifted or covered inside the window makes the two images differ.
    EXPECT_TRUE(janelaToda == soPaginas);
    // Something is drawn: dark text pixels, not just frames on white.
    int escuros = 0;
    // Counts pixels with gray level under 80 out of 255. More than 2000 means text was painted,
    // not only light frames and page backgrounds.
    for (int y = 0; y < soPaginas.height(); ++y)
        for (int x = 0; x < soPaginas.width(); ++x)
            escuros += qGray(soPaginas.pixel(x, y)) < 80;
    EXPECT_GT(escuros, 2000);
}

TEST_F(CarneImpressoTest, DuplicataDeClienteNovoSemOIEDoAnterior)
{
    // The first client's IE is on file; a new client's Duplicata (whose
    // window hides the field) neither prints nor keeps it.
    janela->qClientes->Edit();
    // The IE is written straight into the client dataset, not typed into the window.
    janela->qClientes->FieldByName(QStringLiteral("CLI_DOC_ID"))->SetAsString(QStringLiteral("IE 111.222.333"));
    Confirma(1, 1); // the promissory note prints it
    Constroi();
    EXPECT_TRUE(TodoTexto().contains(QStringLiteral("IE 111.222.333")));
    EsqueceEntrega();
    // A new booklet window replaces the old one, as for the next client.
    carnes = std::make_unique<TformGeradorCarnes>(janela);
    carnes->show();
    QApplication::processEvents();
    Confirma(2, 1);
    Constroi();
    ASSERT_EQ(Paginas(), 1);
    EXPECT_FALSE(TodoTexto().contains(QStringLiteral("111.222.333"))) << TodoTexto().toStdString();
    // The stored IE column is empty afterwards, not just unprinted.
    EXPECT_EQ(Linhas("SELECT COALESCE(CLI_DOC_ID, '') FROM CLIENTES"), QStringList{QString()});
}

TEST_F(CarneImpressoTest, ClienteNovoSoHerdaCidadeEEstado)
{
    // A Promissória for a client whose IE and guarantors were typed into the
    // window; the window reopened for the next client starts without them,
    // and a guarantor the Promissória hides is neither printed nor kept.
    auto digita = [](QWidget *campo, const char *texto) {
        campo->setFocus();
        QApplication::processEvents();
        DigitaSobreTudo(campo, QString::fromUtf8(texto));
    };
    // The typing helper needs focus, so the window must be active before any keys are sent.
    carnes->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(carnes.get()));
    // Model 0 is selected before typing so the guarantor field is shown and accepts input; model 1
    // hides it.
    carnes->ed_modelo->setCurrentIndex(0);
    digita(carnes->ed_av1, "MARIA DOS SANTOS");
    digita(carnes->ed_id, "IE 987.654.321.000");
    Confirma(1, 1, nullptr, nullptr);
    Constroi();
    EXPECT_TRUE(TodoTexto().contains(QStringLiteral("IE 987.654.321.000")));
    EXPECT_FALSE(TodoTexto().contains(QStringLiteral("MARIA DOS SANTOS")));
    EXPECT_EQ(Linhas("SELECT COALESCE(CLI_AV1, '') || '|' || COALESCE(CLI_AV2, '') FROM CLIENTES"),
              QStringList{QStringLiteral("|")});
    EsqueceEntrega();

    carnes = std::make_unique<TformGeradorCarnes>(janela);
    carnes->show();
    carnes->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(carnes.get()));
    // The reopened window starts with an empty IE but keeps the city and state.
    EXPECT_EQ(carnes->ed_id->text(), QString());
    EXPECT_EQ(carnes->ed_cidade->text(), QStringLiteral("SÃO PAULO"));
    EXPECT_EQ(carnes->ed_estado->currentText(), QStringLiteral("SP"));
    carnes->ed_nome->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(carnes->ed_nome->lineEdit(), QStringLiteral("BEATRIZ LIMA"));
    // One installment of 50 is enough for a single-page booklet.
    carnes->ed_parcelas->setText(QStringLiteral("1"));
    carnes->ed_valor_total->setText(QStringLiteral("50"));
    carnes->bntConfirmarClick();
    Constroi();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    ASSERT_EQ(Paginas(), 1);
    EXPECT_TRUE(TodoTexto().contains(QStringLiteral("BEATRIZ LIMA")));
    EXPECT_FALSE(TodoTexto().contains(QStringLiteral("987.654.321"))) << TodoTexto().toStdString();
    // A single row is expected: the client table holds only the new client, with an empty IE and
    // the inherited city.
    EXPECT_EQ(Linhas("SELECT CLI_NOME, COALESCE(CLI_DOC_ID, ''), CLI_CIDADE FROM CLIENTES"),
              QStringList{QStringLiteral("BEATRIZ LIMA||SÃO PAULO")});
}

TEST_F(CarneImpressoTest, PdfDoProgramaLevaAsFontes)
{
    // The program's own PDF component (the preview's PDF button uses it too)
    // embeds subsets of its fonts, so every viewer shows the same text.
    Exec("UPDATE EMPRESA SET EMP_NOME = 'Padaria São João'");
    janela->qEmpresa->Refresh();
    Confirma(0, 1);
    Constroi();
    TlvxPDFExport *pdf = janela->lvxPDFExport1;
    EXPECT_TRUE(pdf->EmbeddedFonts());
    const QString arquivo = m_dir.filePath(QStringLiteral("carne.pdf"));
    pdf->SetFileName(arquivo);
    pdf->SetShowDialog(false);
    pdf->SetShowProgress(false);
    // Export writes to the file set above without a dialog or progress window.
    ASSERT_TRUE(Relatorio()->Export(pdf));
    REQUIRE_TOOL("pdffonts");
    QProcess fontes;
    fontes.start(QStringLiteral("pdffonts"), {arquivo});
    ASSERT_TRUE(fontes.waitForFinished(30000));
    const QStringList linhas = QString::fromUtf8(fontes.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GT(linhas.size(), 2) << linhas.join(u'\n').toStdString();
    // pdffonts prints two header lines before one line per font, so they are skipped. A font's
    // name or type can contain blanks, so its columns are counted from the end: the object number
    // and generation are last, then uni, sub and emb.
    for (const QString &l : linhas.mid(2)) {
        const QStringList c = l.simplified().split(u' ');
        ASSERT_GE(c.size(), 5);
        // Fifth from the end is the embedded flag: every font must be embedded.
        EXPECT_EQ(c[c.size() - 5], QStringLiteral("yes")) << "embedded: " << l.toStdString();
        // Fourth from the end is the subset flag: every font must be a subset.
        EXPECT_EQ(c[c.size() - 4], QStringLiteral("yes")) << "subset: " << l.toStdString();
    }
    REQUIRE_TOOL("pdftotext");
    QProcess texto;
    // The "-" argument makes pdftotext write the text to standard output.
    texto.start(QStringLiteral("pdftotext"), {arquivo, QStringLiteral("-")});
    ASSERT_TRUE(texto.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(texto.readAllStandardOutput()).contains(QStringLiteral("Padaria São João")));
}

namespace {

// A text as long as the column holds, in wide capitals with blanks as
// names and addresses have them.
QString Longo(int tamanho)
{
    // The base is 45 characters, trailing blank included.
    const QString base = QStringLiteral("MAXIMILIANO WAGNER DE ALBUQUERQUE MONTENEGRO ");
    QString t;
    // Repeats the base until it reaches the wanted length.
    while (t.size() < tamanho)
        t += base;
    // Cuts to the length and drops edge blanks, so the result never exceeds the column. Longo(50)
    // gives the base plus "MAXIM"; Longo(12) cuts "MAXIMILIANO " and trims it to 11 characters.
    return t.left(tamanho).trimmed();
}

// Every text column of the company and of the working client as long as the
// column holds (the window's fields take no more).
const struct { const char *coluna; int tamanho; } colunasEmpresa[] = {
    {"EMP_NOME", 200},   {"EMP_APELIDO", 100}, {"EMP_DOC_FIN", 38},   {"EMP_DOC_ID", 50},
    {"EMP_TELEFONE", 30}, {"EMP_FAX", 30},      {"EMP_CELULAR", 30},   {"EMP_EMAIL", 200},
    {"EMP_LOGADOURO", 200}, {"EMP_NUMERO", 30}, {"EMP_COMPLEMENTO", 50}, {"EMP_BAIRRO", 200},
    {"EMP_CEP", 22},     {"EMP_CIDADE", 200},  {"EMP_PAIS", 100},     {"EMP_ESTADO", 4},
    {"EMP_SLOGAN", 510},
};
// Each client text column with the length it is filled to, including both guarantors.
const struct { const char *coluna; int tamanho; } colunasCliente[] = {
    {"CLI_NOME", 200},   {"CLI_DOC_FIN", 38},   {"CLI_DOC_ID", 50},     {"CLI_LOGADOURO", 200},
    {"CLI_NUMERO", 30},  {"CLI_COMPLEMENTO", 50}, {"CLI_BAIRRO", 200},  {"CLI_CEP", 22},
    {"CLI_CIDADE", 200}, {"CLI_ESTADO", 4},     {"CLI_AV1", 200},       {"CLI_AV2", 200},
};

// Builds one UPDATE that sets every listed company column to a text of its full length.
QByteArray EmpresaMaisLonga()
{
    QStringList sets;
    for (const auto &c : colunasEmpresa)
        sets << QStringLiteral("%1 = '%2'").arg(QLatin1String(c.coluna), Longo(c.tamanho));
    return (QStringLiteral("UPDATE EMPRESA SET ") + sets.join(QStringLiteral(", "))).toUtf8();
}

void ClienteMaisLongo(TQuery *c)
{
    // The fields can be set only in edit state, so a browsing dataset is put into edit first; one
    // already editing is left as it is.
    if (c->State() == dsBrowse)
        c->Edit();
    for (const auto &f : colunasCliente)
        c->FieldByName(QLatin1String(f.coluna))->SetAsString(Longo(f.tamanho));
}

// Memos whose text needs more room than their box has, by name.
QStringList TextosQueNaoCabem(TlvxReport *relatorio)
{
    // Entries read "name: needed > available", so a failure shows which box overflows and by how
    // much.
    QStringList fora;
    for (int i = 0; i < relatorio->PreviewPages()->Count(); ++i) {
        TlvxReportPage *p = relatorio->PreviewPages()->GetPage(i);
        for (TlvxComponent *c : p->AllObjects()) {
            auto *m = dynamic_cast<TlvxCustomMemoView *>(c);
            if (!m || m->Text().trimmed().isEmpty())
                continue;
            // A wrapping memo grows downward, so its needed height is compared. A single-line memo
            // is measured by its needed width.
            const long double precisa = m->WordWrap() ? m->CalcHeight() : m->CalcWidth();
            const long double tem = m->WordWrap() ? m->Height() : m->Width();
            // One unit of slack lets rounding in the measures pass; anything more counts as not
            // fitting.
            if (precisa > tem + 1)
                fora << QStringLiteral("%1: %2 > %3").arg(m->Name()).arg(double(precisa)).arg(double(tem));
        }
    }
    return fora;
}

} // namespace

TEST_F(CarneImpressoTest, TextosMaisLongosCabemNasCaixas)
{
    // The client's name, documents and guarantors as long as their columns
    // allow, long addresses, the largest amount: each text stays inside its
    // box (smaller type or more lines), none spills over its neighbours.
    Exec(EmpresaMaisLonga().constData());
    janela->qEmpresa->Refresh();
    for (int modelo : {0, 1, 2}) {
        SCOPED_TRACE(modelo);
        // The client is refilled on each pass because confirming may leave the dataset browsing.
        ClienteMaisLongo(janela->qClientes);
        carnes->ed_nome->setEditText(Longo(200));
        carnes->ed_documento->setText(Longo(25));
        carnes->ed_parcelas->setText(QStringLiteral("1"));
        // Thirteen integer digits with a decimal comma, close to the largest amount, so the
        // longest figures and words are printed.
        carnes->ed_valor_total->setText(QStringLiteral("9999999999977,77"));
        carnes->vencimento->setDate(QDate(2027, 3, 10));
        carnes->ed_modelo->setCurrentIndex(modelo);
        carnes->bntConfirmarClick();
        Constroi();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        // The page is drawn before measuring, and saved under a name per model.
        Desenha(QStringLiteral("longo-%1").arg(modelo));
        EXPECT_EQ(TextosQueNaoCabem(Relatorio()), QStringList());
        EsqueceEntrega();
    }
}

TEST_F(ImpressaoTest, ReciboComTextosMaisLongosCabe)
{
    Exec(EmpresaMaisLonga().constData());
    janela->FormShow();
    for (int modelo : {0, 1}) {
        SCOPED_TRACE(modelo);
        // Receipts are cleared each pass, so the one confirmed is the only stored receipt.
        Exec("DELETE FROM RECIBOS");
        TformModuloRecibo r(janela);
        r.show();
        QApplication::processEvents();
        ClienteMaisLongo(janela->qClientes);
        r.ed_nome->setEditText(Longo(200));
        r.ed_valor->setFocus();
        QTest::keyClicks(r.ed_valor, QStringLiteral("9999999999977,77"));
        r.ed_referente->setFocus();
        r.ed_referente->setText(Longo(510));
        r.ed_modelo->setCurrentIndex(modelo);
        // The reference is set both in the window and in the receipts dataset, so the
        // 510-character text reaches the template either way.
        janela->qRecibos->FieldByName(QStringLiteral("RECIBO_REFERENTE"))->SetAsString(Longo(510));
        r.bntConfirmarClick();
        Constroi();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        ASSERT_EQ(Paginas(), 1);
        Desenha(QStringLiteral("recibo-longo-%1").arg(modelo));
        // Every memo on the receipt must fit its box at these lengths.
        EXPECT_EQ(TextosQueNaoCabem(Relatorio()), QStringList());
        EsqueceEntrega();
    }
}

TEST_F(CarneImpressoTest, EnderecoDeixaDeForaAsPartesVazias)
{
    // The parts of an address left empty are left out with their
    // separators: the client's on the Promissória and the Duplicata, the
    // company's on every document.
    auto linha = [this](const QString &inicio) {
        // Returns the first text on any page that starts with the prefix, trimmed; an empty string
        // if none does.
        for (int i = 0; i < Paginas(); ++i)
            for (const QString &t : Textos(i))
                if (t.startsWith(inicio))
                    return t.trimmed();
        return QString();
    };
    // One confirmation with empty guarantors and CEP sets up the client and receivable; later
    // passes only change the client's fields and confirm again.
    Confirma(1, 1, "", "", "");
    EsqueceEntrega();
    // Model 1 prints the full address, city/state and CEP included. Model 2 prints only street,
    // number, complement and district. With no city the state stands alone, e.g. "Endereço: PR".
    const struct { const char *logradouro, *numero, *complemento, *bairro, *cep, *cidade, *promissoria, *duplicata; } casos[] = {
        {"", "", "", "", "", "CURITIBA", "Endereço: CURITIBA/PR", "Endereço:"},
        {"", "", "", "", "", "", "Endereço: PR", "Endereço:"},
        {"AVENIDA BRASIL", "1500", "", "JARDIM AMÉRICA", "04567000", "CURITIBA",
         "Endereço: AVENIDA BRASIL, 1500 - JARDIM AMÉRICA - CURITIBA/PR - CEP 04567-000",
         "Endereço: AVENIDA BRASIL, 1500 - JARDIM AMÉRICA"},
        {"AVENIDA BRASIL", "", "FUNDOS", "", "", "CURITIBA", "Endereço: AVENIDA BRASIL, FUNDOS - CURITIBA/PR",
         "Endereço: AVENIDA BRASIL, FUNDOS"},
        {"", "12", "", "CENTRO", "80000-000", "", "Endereço: 12 - CENTRO - PR - CEP 80000-000", "Endereço: 12 - CENTRO"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.promissoria));
        for (int modelo : {1, 2}) {
            TQuery *cliente = janela->qClientes;
            // Setting the address fields needs edit state.
            if (cliente->State() == dsBrowse)
                cliente->Edit();
            const struct { const char *campo, *valor; } campos[] = {
                {"CLI_LOGADOURO", c.logradouro}, {"CLI_NUMERO", c.numero}, {"CLI_COMPLEMENTO", c.complemento},
                {"CLI_BAIRRO", c.bairro},         {"CLI_CEP", c.cep},       {"CLI_CIDADE", c.cidade},
                {"CLI_ESTADO", "PR"},
            };
            for (const auto &f : campos)
                cliente->FieldByName(QLatin1String(f.campo))->SetAsString(QString::fromUtf8(f.valor));
            carnes->ed_modelo->setCurrentIndex(modelo);
            carnes->bntConfirmarClick();
            Constroi();
            EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
            // Compares the whole line, so any empty part kept with its separator, such as ", -",
            // fails.
            EXPECT_EQ(linha(QStringLiteral("Endereço:")), QString::fromUtf8(modelo == 1 ? c.promissoria : c.duplicata));
            EsqueceEntrega();
        }
    }

    // The company without a district: its address line on each document.
    Exec("UPDATE EMPRESA SET EMP_BAIRRO = NULL, EMP_COMPLEMENTO = ''");
    janela->qEmpresa->Refresh();
    for (int modelo : {0, 2}) {
        carnes->ed_modelo->setCurrentIndex(modelo);
        carnes->bntConfirmarClick();
        Constroi();
        // Both models print the company line without the missing district and without a doubled
        // separator before the city.
        EXPECT_EQ(linha(QStringLiteral("RUA DAS FLORES")), QStringLiteral("RUA DAS FLORES, 120 - SÃO PAULO/SP - CEP 01234-000"))
            << modelo;
        EsqueceEntrega();
    }
}
