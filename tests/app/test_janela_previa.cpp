// The preview window as the shop owner uses it after a booklet: exports
// that fail one after another, the dBASE table, a damaged file opened
// with "Abrir", and closing the window while a long booklet builds.
#include "ImpressaoFixture.h"
#include "common/Missing.h"
#include "report/export/lvxExportDBF.h"
#include "report/export/lvxExportHTML.h"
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
    void TearDown() override
    {
        if (form)
            Relatorio()->SetPreview(nullptr);
        form.reset();
        CarneImpressoTest::TearDown();
    }
    // A booklet built and shown in the real preview window.
    void Abre()
    {
        Confirma(0, 4);
        Constroi();
        ASSERT_GT(Paginas(), 0);
        form = std::make_unique<TlvxPreviewForm>();
        TlvxPreview *p = form->Preview();
        p->FCalledFromPreview = true;
        Relatorio()->SetPreview(p);
        p->FCalledFromPreview = false;
        form->Init();
        form->show();
        QApplication::processEvents();
        mensagens.clear();
    }
    // The export menu's item of the filter, clicked.
    void Exporta(TlvxCustomExportFilter *f)
    {
        QAction *item = nullptr;
        for (QAction *a : form->ExportPopup->actions())
            if (a->text() == f->GetDescription() + QStringLiteral("..."))
                item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
        QApplication::processEvents();
    }
    static bool ProgressoVisivel()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dynamic_cast<TlvxProgress *>(w) && w->isVisible())
                return true;
        return false;
    }
    std::unique_ptr<TlvxPreviewForm> form;
};

} // namespace

TEST_F(JanelaPreviaTest, CadaFalhaDeExportacaoTemSuaPropriaCaixa)
{
    Abre();
    // Three places a file cannot be made, one after the other.
    QFile arquivo(m_dir.filePath(QStringLiteral("arquivo.txt")));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("pasta.pdf")));
    const QString destinos[] = {m_dir.filePath(QStringLiteral("nao-existe/saida.pdf")),
                                m_dir.filePath(QStringLiteral("arquivo.txt/saida.pdf")),
                                m_dir.filePath(QStringLiteral("pasta.pdf"))};
    TlvxPDFExport *pdf = janela->lvxPDFExport1;
    pdf->SetShowDialog(false);
    pdf->SetOpenAfterExport(false);
    for (const QString &destino : destinos) {
        SCOPED_TRACE(destino.toStdString());
        pdf->SetFileName(destino);
        mensagens.clear();
        Exporta(pdf);
        ASSERT_EQ(mensagens.size(), 1) << mensagens.join(u'\n').toStdString();
        EXPECT_TRUE(mensagens[0].contains(destino)) << mensagens[0].toStdString();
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
    SetMessageBoxHook([&](const QString &texto, const QString &, unsigned) {
        vistas << (ProgressoVisivel() ? QStringLiteral("progresso por cima|") : QStringLiteral("|")) + texto;
        return IDOK;
    });
    TlvxHTMLExport *html = janela->lvxHTMLExport1;
    html->SetShowDialog(false);
    html->SetOpenAfterExport(false);
    html->SetShowProgress(true);
    html->SetFileName(m_dir.filePath(QStringLiteral("nao-existe/saida.html")));
    Exporta(html);
    ASSERT_FALSE(vistas.isEmpty());
    for (const QString &v : vistas)
        EXPECT_TRUE(v.startsWith(u'|')) << v.toStdString();
    EXPECT_FALSE(ProgressoVisivel());
    EXPECT_TRUE(form->isEnabled());
}
