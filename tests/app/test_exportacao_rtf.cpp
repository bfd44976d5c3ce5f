/*
 * Checks that the RTF export is listed among the registered export filters under its description,
 * and that the main window's RTF export component holds the expected settings.
 */
#include "AppFixture.h"
#include "report/export/lvxExportRTF.h"
#include "report/runtime/lvxDsgnIntf.h"

TEST_F(AppTest, ExportacaoRTFNoMenuDaVisualizacao)
{
    QStringList descricoes;
    // Descriptions come from the global filter registry, so the check holds whatever the
    // registration order.
    TlvxExportFilterCollection *filtros = lvxRegisteredExportFilters();
    for (int i = 0; i < filtros->Count(); ++i)
        descricoes << filtros->Items(i)->Filter->GetDescription();
    EXPECT_TRUE(descricoes.contains(QStringLiteral("Arquivo RTF")));

    TlvxRTFExport *rtf = janela->lvxRTFExport1;
    EXPECT_EQ(rtf->Name(), QStringLiteral("lvxRTFExport1"));
    EXPECT_EQ(rtf->PictureType(), gpPNG);
    EXPECT_TRUE(rtf->Wysiwyg());
    EXPECT_EQ(rtf->Creator(), QStringLiteral("Lavrix"));
    EXPECT_EQ(rtf->HeaderFooterMode(), hfText);
    EXPECT_FALSE(rtf->AutoSize());
    EXPECT_TRUE(rtf->ShowDialog());
}
