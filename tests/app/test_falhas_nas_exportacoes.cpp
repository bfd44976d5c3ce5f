// Every export of the preview's menu sent to a folder that does not exist:
// the error shows in the message box and the program goes on.
#include "ImpressaoFixture.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "report/runtime/lvxPreview.h"

#include <QAction>
#include <QMenu>

TEST_F(CarneImpressoTest, ExportacaoParaPastaInexistenteMostraOErroEOProgramaSegue)
{
    Confirma(0, 4);
    Constroi();
    ASSERT_GT(Paginas(), 0);
    mensagens.clear();

    // The window the user exports from, over the built pages.
    TlvxReport *r = Relatorio();
    auto form = std::make_unique<TlvxPreviewForm>();
    TlvxPreview *p = form->Preview();
    p->FCalledFromPreview = true;
    r->SetPreview(p);
    p->FCalledFromPreview = false;
    form->Init();
    form->show();
    QApplication::processEvents();

    // Without LibreOffice the automation spreadsheet has no program to drive.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir semProgramas;
    qputenv("PATH", semProgramas.path().toUtf8());
    const QString pasta = m_dir.filePath(QStringLiteral("nao-existe/"));
    TlvxExportFilterCollection *filtros = lvxRegisteredExportFilters();
    int exportados = 0;
    for (int i = 0; i < filtros->Count(); ++i) {
        TlvxCustomExportFilter *f = filtros->Items(i)->Filter;
        if (f->ClassName() == QLatin1String("TlvxMailExport"))
            continue;
        SCOPED_TRACE(f->GetDescription().toStdString());
        f->SetShowDialog(false);
        f->SetOpenAfterExport(false);
        f->SetFileName(pasta + QStringLiteral("saida") + f->DefaultExt());
        mensagens.clear();
        QAction *item = nullptr;
        for (QAction *a : form->ExportPopup->actions())
            if (a->text() == f->GetDescription() + QStringLiteral("..."))
                item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
        QApplication::processEvents();
        ++exportados;
        // One box, whatever the pages (the picture formats' first page stops
        // them), naming what failed.
        ASSERT_EQ(mensagens.size(), 1) << mensagens.join(u'\n').toStdString();
        EXPECT_TRUE(mensagens[0].contains(QStringLiteral("nao-existe"))
                    || mensagens[0].contains(QStringLiteral("O LibreOffice não está instalado.")))
            << mensagens[0].toStdString();
        EXPECT_FALSE(QDir(pasta).exists());
        EXPECT_FALSE(p->Locked());
        EXPECT_TRUE(form->isVisible());
    }
    qputenv("PATH", path);
    EXPECT_EQ(exportados, 14);
    r->SetPreview(nullptr);
}
