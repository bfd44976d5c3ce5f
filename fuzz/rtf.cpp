// RTF text of rich-text memos: the node tree's tokenizer and parser, its
// tables and serializer, and the export's renumbering of a memo's body.
#include "FuzzCommon.h"
#include "report/model/lvxExportFilter.h"
#include "report/export/lvxExportRTF.h"
#include "report/export/lvxGmlRtf.h"
#include <utility>

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    const QByteArray text = FuzzBytes(data, size);
    try {
        TGmlRtf doc(text);
        for (int i = 0; i < doc.FontsCount(); ++i)
            (void)doc.Font(i)->Name();
        QByteArray out;
        doc.Serialize(out);
        for (TGmlRtfNode *n : doc.Root()->FindAll("par", 50))
            n->Remove(true);
        out.clear();
        doc.Serialize(out);
    } catch (const Exception &) {
    }
    // Never throws: a failure becomes the cell's text.
    static TlvxRTFExport *filter = TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>();
    (void)filter->ConvertRichText(QString::fromLatin1(text));
    if (filter->Fonts().size() > 1000 || filter->Colors().size() > 1000)
        delete std::exchange(filter, TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
    return 0;
}
