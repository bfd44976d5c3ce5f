// Templates built into prepared pages (PrepareFuzz.h: the bounds a template
// runs within) and exported through the report's export loop to every table
// and document format: HTML, Excel 2003 XML, CSV, plain text, RTF and the
// OpenDocument spreadsheet and text. Each format writes its file into the
// target's own directory; one format's error does not keep the next from
// running.
#include "PrepareFuzz.h"
#include "report/export/lvxExportCSV.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportODF.h"
#include "report/export/lvxExportRTF.h"
#include "report/export/lvxExportText.h"
#include "report/export/lvxExportXML.h"
#include <memory>

namespace {

template <class F> void ExportTo(TlvxReport &Report, const QString &FileName)
{
    std::unique_ptr<F> filter(TlvxCustomExportFilter::CreateNoRegister<F>());
    filter->SetShowDialog(false);
    filter->SetShowProgress(false);
    filter->SetOpenAfterExport(false);
    filter->SetFileName(FileName);
    try {
        Report.Export(filter.get());
    } catch (const Exception &) {
    }
}

void ExportAll(TlvxReport &report)
{
    ExportTo<TlvxHTMLExport>(report, QStringLiteral("out.html"));
    ExportTo<TlvxXMLExport>(report, QStringLiteral("out.xml"));
    ExportTo<TlvxCSVExport>(report, QStringLiteral("out.csv"));
    ExportTo<TlvxSimpleTextExport>(report, QStringLiteral("out.txt"));
    ExportTo<TlvxRTFExport>(report, QStringLiteral("out.rtf"));
    ExportTo<TlvxODSExport>(report, QStringLiteral("out.ods"));
    ExportTo<TlvxODTExport>(report, QStringLiteral("out.odt"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzPrepareInitialize();
    FuzzPrepareWarmUp(ExportAll);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    FuzzPrepareInput(data, size, ExportAll);
    return 0;
}
