// The preview window as the shop owner uses it after a booklet: exports
// that fail one after another, the dBASE table, a damaged file opened
// with "Abrir", and closing the window while a long booklet builds.
#include "ImpressaoFixture.h"
#include "common/FileDialogs.h"
#include "common/Missing.h"
#include "report/export/lvxExportDBF.h"
#include "report/export/lvxExportDBFDialog.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportImage.h"
#include "report/model/lvxProgress.h"
#include "report/pdf/lvxExportPDF.h"
#include "report/runtime/lvxPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

namespace {

class JanelaPreviaTest : public CarneImpressoTest {
protected:
    // Detaches the report from the preview only when a form was made, and does so while the form
    // still exists, so the report is not left pointing into a destroyed preview.
    void TearDown() override
    {
        if (form)
            Relatorio()->SetPreview(nullptr);
        // The form goes before the base fixture's teardown runs, so the report is still there
        // while the form is destroyed.
        form.reset();
        CarneImpressoTest::TearDown();
    }
    // A booklet built and shown in the real preview window.
    void Abre(int parcelas = 4)
    {
        Confirma(0, parcelas);
        Constroi();
        // Stops here when the booklet built no pages, since the window would have nothing to show.
        ASSERT_GT(Paginas(), 0);
        form = std::make_unique<TlvxPreviewForm>();
        TlvxPreview *p = form->Preview();
        // The flag is true only while SetPreview runs and is false again before Init.
        p->FCalledFromPreview = true;
        Relatorio()->SetPreview(p);
        p->FCalledFromPreview = false;
        form->Init();
        form->show();
        // The shown window's pending events run, then the messages they produced are dropped, so
        // each test counts only the boxes its own actions raise.
        QApplication::processEvents();
        mensagens.clear();
    }
    // The export menu's item of the filter, clicked.
    void Exporta(TlvxCustomExportFilter *f)
    {
        // When several actions carry the same text, the last one wins.
        QAction *item = nullptr;
        for (QAction *a : form->ExportPopup->actions())
            if (a->text() == f->GetDescription() + QStringLiteral("..."))
                item = a;
        // A fatal assertion here returns only from Exporta; the calling test goes on running.
        ASSERT_NE(item, nullptr);
        item->trigger();
        // Runs the events the export queued before the caller looks at the messages.
        QApplication::processEvents();
    }
    static bool ProgressoVisivel()
    {
        // Looks for a visible progress window among the top-level widgets, so a message-box hook
        // can tell whether one is still on screen.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dynamic_cast<TlvxProgress *>(w) && w->isVisible())
                return true;
        return false;
    }
    // The booklet shown saved, then spoiled as copies of it may be: cut,
    // emptied, overwritten, another kind of file, and one class of its source
    // pages renamed (the XML still well-formed) with twice the pages, so that
    // a count taken from it would show. The files' paths.
    QStringList Danificados()
    {
        const QString salvo = m_dir.filePath(QStringLiteral("salvo.lp3"));
        // The pages now shown are saved to disk, which gives a valid file to spoil.
        Relatorio()->PreviewPages()->SaveToFile(salvo);
        QFile lido(salvo);
        EXPECT_TRUE(lido.open(QIODevice::ReadOnly));
        QByteArray classeTrocada = lido.readAll();
        lido.close();
        // Both tags must be found, the opening one first, or the duplication below would cut at
        // the wrong place.
        const qsizetype inicio = classeTrocada.indexOf("<previewpages>"), fim = classeTrocada.indexOf("</previewpages>");
        EXPECT_TRUE(inicio >= 0 && fim > inicio);
        const qsizetype de = inicio + qsizetype(qstrlen("<previewpages>"));
        // The element's content is inserted again just before the closing tag, so content "AB"
        // becomes "ABAB".
        classeTrocada.insert(fim, classeTrocada.mid(de, fim - de));
        EXPECT_TRUE(classeTrocada.contains("TlvxMemoView"));
        // Every occurrence is renamed, not just the first, so no page keeps the known class.
        classeTrocada.replace("TlvxMemoView", "TlvxBogusView");
        const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
        // Six cases: cut off inside an attribute, well-formed with no pages, zero bytes, 4096 zero
        // bytes, a small PDF, and the altered copy of the real save.
        const struct {
            const char *nome;
            QByteArray conteudo;
        } danificados[] = {
            {"cortado.lp3", "<?xml version=\"1.0\"?><preparedreport><pages><page0 width=\""},
            {"sem-paginas.lp3", "<?xml version=\"1.0\"?><preparedreport><dictionary><x name=\"Nada\"/></dictionary>"
                                "</preparedreport>"},
            {"vazio.lp3", QByteArray()},
            {"sobrescrito.lp3", QByteArray(4096, '\0')},
            {"era-um-pdf.lp3", pdf},
            {"classe-desconhecida.lp3", classeTrocada},
        };
        QStringList caminhos;
        // Paths come back in table order; each QFile closes at the end of its iteration, so the
        // file is complete before it is used.
        for (const auto &d : danificados) {
            caminhos << m_dir.filePath(QString::fromLatin1(d.nome));
            QFile f(caminhos.back());
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(d.conteudo);
        }
        return caminhos;
    }
    // The file chosen in the window "Abrir" opens.
    void AbreArquivo(const QString &caminho)
    {
        // Queued before the click so it runs inside the event loop the Abrir dialog spins; if the
        // active modal widget is not a file dialog, the assertion returns only from this lambda.
        QTimer::singleShot(0, [caminho] {
            auto *dialogo = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialogo, nullptr);
            testtools::ChooseInFileDialog(dialogo, caminho);
        });
        form->OpenB->click();
        QApplication::processEvents();
    }
    std::unique_ptr<TlvxPreviewForm> form;
};

} // namespace

// Three failures in a row, each for a different reason: missing parent folder, a file used as a
// folder, and a folder as the target. Each must give one box that names its own path and none of
// the other paths, while the window stays open.
TEST_F(JanelaPreviaTest, CadaFalhaDeExportacaoTemSuaPropriaCaixa)
{
    Abre();
    // Three places a file cannot be made, one after the other.
    QFile arquivo(m_dir.filePath(QStringLiteral("arquivo.txt")));
    // An empty regular file, so "arquivo.txt/saida.pdf" has a file where a folder should be.
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("pasta.pdf")));
    const QString destinos[] = {m_dir.filePath(QStringLiteral("nao-existe/saida.pdf")),
                                m_dir.filePath(QStringLiteral("arquivo.txt/saida.pdf")),
                                m_dir.filePath(QStringLiteral("pasta.pdf"))};
    TlvxPDFExport *pdf = janela->lvxPDFExport1;
    // With the dialog off, the export uses SetFileName directly; nothing is opened afterwards.
    pdf->SetShowDialog(false);
    pdf->SetOpenAfterExport(false);
    for (const QString &destino : destinos) {
        SCOPED_TRACE(destino.toStdString());
        pdf->SetFileName(destino);
        mensagens.clear();
        Exporta(pdf);
        ASSERT_EQ(mensagens.size(), 1) << mensagens.join(u'\n').toStdString();
        EXPECT_TRUE(mensagens[0].contains(destino)) << mensagens[0].toStdString();
        // A path from an earlier attempt showing up here would mean a message left over from the
        // last export.
        for (const QString &outro : destinos)
            EXPECT_TRUE(outro == destino || !mensagens[0].contains(outro)) << mensagens[0].toStdString();
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(JanelaPreviaTest, JanelaDeProgressoFechaAntesDaCaixaDeErro)
{
    Abre();
    // What the user sees when the box comes up.
    QStringList vistas;
    // For every box, records whether a progress window was visible above it; answering IDOK
    // dismisses the box without user input.
    SetMessageBoxHook([&](const QString &texto, const QString &, unsigned) {
        vistas << (ProgressoVisivel() ? QStringLiteral("progresso por cima|") : QStringLiteral("|")) + texto;
        return IDOK;
    });
    TlvxHTMLExport *html = janela->lvxHTMLExport1;
    html->SetShowDialog(false);
    html->SetOpenAfterExport(false);
    // Progress is forced on so that there is a window that could be left over the error box.
    html->SetShowProgress(true);
    html->SetFileName(m_dir.filePath(QStringLiteral("nao-existe/saida.html")));
    Exporta(html);
    ASSERT_FALSE(vistas.isEmpty());
    for (const QString &v : vistas)
        EXPECT_TRUE(v.startsWith(u'|')) << v.toStdString();
    EXPECT_FALSE(ProgressoVisivel());
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(JanelaPreviaTest, ImagensNumaPastaQueNaoAceitaArquivosMostramUmaCaixaSo)
{
    // Thirty installments, so the booklet must reach at least ten pages and each page could fail
    // on its own.
    Abre(30);
    ASSERT_GE(Paginas(), 10);
    // A folder that takes no file, whoever runs the program (root too).
    const QString pasta = QStringLiteral("/proc/");
    // Fails only when the folder is both writable and a file in it can be created, so the test
    // never runs against a folder that takes files.
    ASSERT_FALSE(QFileInfo(pasta).isWritable() && QFile(pasta + QStringLiteral("x")).open(QIODevice::WriteOnly));
    for (TlvxCustomImageExport *f : {static_cast<TlvxCustomImageExport *>(janela->lvxJPEGExport1),
                                     static_cast<TlvxCustomImageExport *>(janela->lvxGIFExport1)}) {
        SCOPED_TRACE(f->GetDescription().toStdString());
        // For a DefaultExt of ".jpg" this gives "/proc/carne.jpg".
        const QString destino = pasta + QStringLiteral("carne") + f->DefaultExt();
        // As the options come: "Arquivos separados" on.
        EXPECT_TRUE(f->SeparateFiles());
        f->SetShowDialog(false);
        f->SetOpenAfterExport(false);
        f->SetFileName(destino);
        mensagens.clear();
        Exporta(f);
        ASSERT_EQ(mensagens.size(), 1) << mensagens.join(u'\n').toStdString();
        // With separate files, the one box names the first page's file, e.g. carne.1.jpg, and not
        // one box per page.
        EXPECT_TRUE(mensagens[0].contains(QStringLiteral("carne.1") + f->DefaultExt())) << mensagens[0].toStdString();
        // The preview must not be left locked by the failed export.
        EXPECT_FALSE(form->Preview()->Locked());
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(JanelaPreviaTest, DbasePedeONomeDoArquivoUmaVezComNomesDeCampoValidos)
{
    Abre();
    const QString destino = m_dir.filePath(QStringLiteral("carne.dbf"));
    TlvxDBFExport *dbf = janela->lvxDBFExport1;
    // Dialog on, so the export asks for its options and then for the file name the way a user
    // would see it.
    dbf->SetShowDialog(true);
    dbf->SetOpenAfterExport(false);
    // The user answers each window as it comes: OK in the options, the
    // file's name in the save dialog.
    int pedidosDeNome = 0;
    QStringList tiposDeArquivo;
    QTimer usuario;
    usuario.setInterval(20);
    // Ticks every 20 ms and keep firing inside the modal loops; each tick answers whichever dialog
    // is on top at that moment.
    QObject::connect(&usuario, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *opcoes = dynamic_cast<TlvxDBFExportDialog *>(modal)) {
            opcoes->OpenCB->setChecked(false);
            opcoes->OkB->click();
        } else if (auto *d = qobject_cast<QFileDialog *>(modal)) {
            ++pedidosDeNome;
            // The selected filter is stored for each request, so a name dialog offering the wrong
            // file type shows up below.
            tiposDeArquivo << d->selectedNameFilter();
            testtools::ChooseInFileDialog(d, destino);
        }
    });
    usuario.start();
    Exporta(dbf);
    usuario.stop();
    // One request means the options window and the export do not each ask for the name.
    EXPECT_EQ(pedidosDeNome, 1);
    for (const QString &tipo : tiposDeArquivo)
        EXPECT_TRUE(tipo.contains(QStringLiteral("*.dbf"))) << tipo.toStdString();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    ASSERT_TRUE(QFile::exists(destino));

    // The booklet's table read by the program that reads dBASE files: every
    // field name a dBASE name, none twice.
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess leitor;
    // Uses /usr/bin/python3 when present, else the python3 found on PATH; the script prints one
    // field name per line.
    leitor.start(QFile::exists(python) ? python : QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbfread,sys\nt=dbfread.DBF(sys.argv[1])\nprint('\\n'.join(t.field_names))"),
                  destino});
    ASSERT_TRUE(leitor.waitForFinished(30000));
    // When only the dbfread module is missing, the test is reported as missing a tool, not failed.
    if (leitor.exitCode() != 0 && leitor.readAllStandardError().contains("No module named")) {
        testtools::Missing("python3-dbfread is not installed (tools/install-deps.sh installs it)");
        return;
    }
    ASSERT_EQ(leitor.exitCode(), 0);
    const QStringList nomes = QString::fromUtf8(leitor.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(nomes.isEmpty());
    // A letter followed by up to nine letters, digits or underscores: "VALOR_PARC" (10) passes,
    // "VALOR_PARCELA" (13) does not.
    const QRegularExpression valido(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,9}$"));
    QSet<QString> vistos;
    for (const QString &nome : nomes) {
        EXPECT_TRUE(valido.match(nome).hasMatch()) << nome.toStdString();
        // Names are compared upper-cased, so "Nome" and "NOME" count as the same field.
        EXPECT_FALSE(vistos.contains(nome.toUpper())) << nome.toStdString();
        vistos.insert(nome.toUpper());
    }
}

TEST_F(JanelaPreviaTest, ArquivoDanificadoAbertoDeixaAPreviaComoEstava)
{
    Abre();
    TlvxPreview *p = form->Preview();
    // Page 2 rather than 1, so a reset to the first page would show.
    p->SetPageNo(2);
    const int paginas = p->PageCount();
    const QString texto = TodoTexto();
    const QString status = form->StatusPanels[0]->text();
    const QString deN = form->OfNL->text();
    ASSERT_GT(paginas, 1);
    // For each file, exactly one box, and the page, count, text, status and "of N" label all
    // unchanged.
    for (const QString &caminho : Danificados()) {
        SCOPED_TRACE(caminho.toStdString());
        mensagens.clear();
        AbreArquivo(caminho);
        EXPECT_EQ(mensagens.size(), 1) << mensagens.join(u'\n').toStdString();
        EXPECT_EQ(p->PageCount(), paginas);
        EXPECT_EQ(p->PageNo(), 2);
        EXPECT_EQ(form->OfNL->text(), deN);
        EXPECT_EQ(TodoTexto(), texto);
        EXPECT_EQ(form->StatusPanels[0]->text(), status);
        EXPECT_FALSE(p->Locked());
        EXPECT_FALSE(p->MessagePanel()->isVisible());

        // The booklet goes on as before: painted, paged to its end, exported.
        mensagens.clear();
        form->repaint();
        form->LastB->click();
        QApplication::processEvents();
        EXPECT_EQ(p->PageNo(), paginas);
        const QString destino = m_dir.filePath(QStringLiteral("depois.pdf"));
        // Removed first, so the check below reflects this export alone.
        QFile::remove(destino);
        TlvxPDFExport *pdfExport = janela->lvxPDFExport1;
        pdfExport->SetShowDialog(false);
        pdfExport->SetOpenAfterExport(false);
        pdfExport->SetFileName(destino);
        Exporta(pdfExport);
        EXPECT_TRUE(QFile::exists(destino));
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        // Back to page 2, because LastB moved to the last page and the next file expects page 2.
        p->SetPageNo(2);
    }
}

TEST_F(JanelaPreviaTest, ArquivoDanificadoNumaPreviaVaziaADeixaVazia)
{
    Abre();
    // Spoiled before Clear, because the altered copy is made from a save of the shown pages.
    const QStringList danificados = Danificados();
    TlvxPreview *p = form->Preview();
    p->Clear();
    QApplication::processEvents();
    ASSERT_EQ(p->PageCount(), 0);
    const QString deN = form->OfNL->text();
    for (const QString &caminho : danificados) {
        SCOPED_TRACE(caminho.toStdString());
        mensagens.clear();
        AbreArquivo(caminho);
        EXPECT_EQ(mensagens.size(), 1) << mensagens.join(u'\n').toStdString();
        EXPECT_EQ(p->PageCount(), 0);
        EXPECT_EQ(form->OfNL->text(), deN);
        EXPECT_FALSE(p->Locked());
        EXPECT_FALSE(p->MessagePanel()->isVisible());
        // Nothing of the file is left to fail when the window is painted.
        mensagens.clear();
        // Painting must not reach leftovers of the rejected file and raise new boxes.
        form->repaint();
        QApplication::processEvents();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    }
}

TEST_F(JanelaPreviaTest, FecharDuranteOCarneLongoParaAConstrucaoEFecha)
{
    const struct {
        const char *como;
        std::function<void(QWidget *)> fecha;
    } casos[] = {
        {"X da barra de título", [](QWidget *w) { w->close(); }},
        {"Esc", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.como);
        QPointer<QWidget> janelaPrevia;
        // Wraps the form maker to keep a guarded pointer to the window the report creates; it
        // turns null once that widget is destroyed.
        lvxSetPreviewFormMaker([&](TlvxReport *r) -> QWidget * {
            janelaPrevia = lvxPreviewFormMaker()(r);
            return janelaPrevia;
        });
        TlvxReport *r = Relatorio();
        int ultimaPagina = 0;
        bool ficouAberta = false;
        r->OnProgress = [&](TlvxReport *, TlvxProgressType tipo, int pagina) {
            if (tipo != ptRunning)
                return;
            ultimaPagina = pagina;
            // The close happens while page 5 is being built, leaving room below the limit of ten
            // checked at the end.
            if (pagina == 5 && janelaPrevia)
                caso.fecha(janelaPrevia);
        };
        // Should the window stay, it is closed once the booklet is done.
        r->OnProgressStop = [&](TlvxReport *, TlvxProgressType tipo, int) {
            if (tipo != ptRunning)
                return;
            // A close that did not take effect is seen here 300 ms after the build stops, and the
            // window is then closed anyway so the next case starts clean.
            QTimer::singleShot(300, [&] {
                if (janelaPrevia && janelaPrevia->isVisible()) {
                    ficouAberta = true;
                    janelaPrevia->close();
                }
            });
        };
        // 120 installments make the build long enough to be interrupted.
        Confirma(0, 120);
        // Waits longer than the 300 ms timer, so the fallback check has already run.
        QTest::qWait(400);
        // The handlers capture this iteration's locals by reference, so they are cleared before
        // those locals go away.
        r->OnProgress = nullptr;
        r->OnProgressStop = nullptr;
        EXPECT_FALSE(ficouAberta);
        EXPECT_TRUE(janelaPrevia.isNull());
        // The build must have stopped soon after the close at page 5.
        EXPECT_LT(ultimaPagina, 10);
        EXPECT_FALSE(r->Engine()->Running());
    }
}
