// The file types the preview's file dialogs offer: saving the prepared
// document, opening one, and every export of the "Salvar" menu.
#include "ImpressaoFixture.h"
#include "report/export/lvxExportDBFDialog.h"
#include "report/model/lvxExportBaseDialog.h"
#include "report/runtime/lvxPreview.h"
#include "report/runtime/lvxPreviewForm.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// Closes the preview form after each test, detaching it from the report first because the report
// was given a pointer to the form's preview.
class TiposDeArquivoTest : public CarneImpressoTest {
protected:
    void TearDown() override
    {
        // The form is null when a test stops before creating it, and then there is nothing to
        // detach.
        if (form)
            Relatorio()->SetPreview(nullptr);
        form.reset();
        CarneImpressoTest::TearDown();
    }
    std::unique_ptr<TlvxPreviewForm> form;
};

} // namespace

TEST_F(TiposDeArquivoTest, CadaTipoMostraSuasMascarasUmaVez)
{
    Confirma(0, 4);
    Constroi();
    ASSERT_GT(Paginas(), 0);
    form = std::make_unique<TlvxPreviewForm>();
    TlvxPreview *p = form->Preview();
    // The flag is raised only around the SetPreview call and cleared right after.
    p->FCalledFromPreview = true;
    Relatorio()->SetPreview(p);
    p->FCalledFromPreview = false;
    form->Init();
    form->show();
    QApplication::processEvents();

    // The user confirms each export's options, reads the file dialog's
    // types and cancels it.
    QStringList tipos;
    // Triggering an action or clicking a button blocks while its modal dialog runs, so this timer
    // polls every 20 ms and answers whichever dialog is on top.
    QTimer usuario;
    usuario.setInterval(20);
    QObject::connect(&usuario, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // File dialogs are tested first: their filters are recorded and the dialog is cancelled,
        // so no file is written.
        if (auto *d = qobject_cast<QFileDialog *>(modal)) {
            tipos << d->nameFilters();
            d->reject();
        } else if (auto *opcoes = dynamic_cast<TlvxBaseExportDialog *>(modal)) {
            opcoes->OkB->click();
        } else if (auto *dbf = dynamic_cast<TlvxDBFExportDialog *>(modal)) {
            dbf->OkB->click();
        } else if (auto *outro = qobject_cast<QDialog *>(modal)) {
            outro->reject();
        }
    });
    usuario.start();
    QStringList itens;
    for (QAction *a : form->ExportPopup->actions()) {
        // Only plain entries are triggered; separators and submenu headers are skipped.
        if (a->isSeparator() || a->menu())
            continue;
        itens << a->text();
        a->trigger();
        QApplication::processEvents();
    }
    // The open dialog adds its own types, such as the prepared-report filter checked below.
    form->OpenB->click();
    QApplication::processEvents();
    usuario.stop();

    ASSERT_GT(itens.size(), 5) << itens.join(u'|').toStdString();
    EXPECT_TRUE(tipos.contains(QStringLiteral("Relatório preparado (*.lp3)"))) << tipos.join(u'|').toStdString();
    EXPECT_TRUE(tipos.contains(QStringLiteral("Arquivo PDF Adobe (*.pdf)"))) << tipos.join(u'|').toStdString();
    EXPECT_TRUE(tipos.contains(QStringLiteral("Imagem JPEG (*.jpg)"))) << tipos.join(u'|').toStdString();
    // One description, its masks once, in one bracket.
    const QRegularExpression umaVez(QStringLiteral("^[^()]*[^()\\s] \\([^()]+\\)$"));
    for (const QString &t : tipos)
        EXPECT_TRUE(umaVez.match(t).hasMatch()) << t.toStdString();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}
