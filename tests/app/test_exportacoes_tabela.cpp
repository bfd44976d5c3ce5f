/*
 * Checks that the HTML export and both Excel exports are listed among the registered filters by
 * description, and that the main window's HTML, XLS and XML export components hold the expected
 * settings.
 */
#include "AppFixture.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportXLS.h"
#include "report/export/lvxExportXML.h"
#include "report/runtime/lvxDsgnIntf.h"

TEST_F(AppTest, ExportacoesDeTabelaNoMenuDaVisualizacao)
{
    QStringList descricoes;
    TlvxExportFilterCollection *filtros = lvxRegisteredExportFilters();
    for (int i = 0; i < filtros->Count(); ++i)
        descricoes << filtros->Items(i)->Filter->GetDescription();
    EXPECT_TRUE(descricoes.contains(QStringLiteral("Arquivo HTML")));
    EXPECT_TRUE(descricoes.contains(QStringLiteral("Tabela Excel (OLE)")));
    EXPECT_TRUE(descricoes.contains(QStringLiteral("Tabela Excel (XML)")));

    EXPECT_EQ(janela->lvxHTMLExport1->Name(), QStringLiteral("lvxHTMLExport1"));
    // FixedWidth and PictureType are read here as data members, while the other settings go
    // through accessor calls.
    EXPECT_TRUE(janela->lvxHTMLExport1->FixedWidth);
    EXPECT_EQ(janela->lvxHTMLExport1->PictureType, gpPNG);
    EXPECT_TRUE(janela->lvxXLSExport1->ExportEMF);
    EXPECT_TRUE(janela->lvxXLSExport1->FastExport);
    EXPECT_FALSE(janela->lvxXLSExport1->AsText);
    EXPECT_EQ(janela->lvxXMLExport1->Creator(), QStringLiteral("Lavrix"));
    EXPECT_EQ(janela->lvxXMLExport1->Split(), ssNotSplit);
    // The XML export is expected not to split its output, with a row count of zero.
    EXPECT_EQ(janela->lvxXMLExport1->RowsCount(), 0);
}
