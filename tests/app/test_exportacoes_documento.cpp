/*
 * Checks that the document-style exports (Open Document text and spreadsheet, CSV, plain text and
 * dBase) are listed among the registered filters under their descriptions, and that the main
 * window's export components hold the expected settings.
 */
#include "AppFixture.h"
#include "report/export/lvxExportCSV.h"
#include "report/export/lvxExportDBF.h"
#include "report/export/lvxExportODF.h"
#include "report/export/lvxExportText.h"
#include "report/runtime/lvxDsgnIntf.h"

TEST_F(AppTest, ExportacoesDeDocumentoNoMenuDaVisualizacao)
{
    QStringList descricoes;
    TlvxExportFilterCollection *filtros = lvxRegisteredExportFilters();
    for (int i = 0; i < filtros->Count(); ++i)
        descricoes << filtros->Items(i)->Filter->GetDescription();
    // Both Open Document descriptions end in a space, and contains() compares whole strings, so a
    // trimmed text would not match.
    for (const char *d : {"Texto Open Document ", "Planilha Open Document ", "Arquivo CSV", "Arquivo Texto",
                          "Exportar para dBase (DBF)"})
        EXPECT_TRUE(descricoes.contains(QString::fromUtf8(d))) << d;

    EXPECT_EQ(janela->lvxODSExport1->Name(), QStringLiteral("lvxODSExport1"));
    EXPECT_EQ(janela->lvxODTExport1->ExportType(), QStringLiteral("text"));
    EXPECT_EQ(janela->lvxODSExport1->Creator(), QStringLiteral("Lavrix"));
    EXPECT_EQ(janela->lvxODSExport1->PictureType(), gpPNG);
    // The CSV export is expected to use a semicolon, not a comma, between fields.
    EXPECT_EQ(janela->lvxCSVExport1->Separator(), QStringLiteral(";"));
    EXPECT_TRUE(janela->lvxCSVExport1->NoSysSymbols());
    EXPECT_TRUE(janela->lvxSimpleTextExport1->DeleteEmptyColumns());
    EXPECT_FALSE(janela->lvxSimpleTextExport1->Frames());
    EXPECT_FALSE(janela->lvxDBFExport1->OEMCodepage());
    EXPECT_TRUE(janela->lvxDBFExport1->ShowProgress());
    EXPECT_FALSE(janela->lvxDBFExport1->OverwritePrompt());
}
