// The report engine's XML model: templates, prepared reports, string tables
// and variables files all come through it. The first byte chooses a whole
// or a partial load (children of "ld" elements parked and loaded on demand).
#include "FuzzCommon.h"
#include "report/model/lvxXML.h"
#include "platform/core/Streams.h"

QUIRAMOR_FUZZ_INIT

namespace {
void Touch(TlvxXMLDocument &doc, TlvxXMLItem *item, int &budget)
{
    if (--budget < 0)
        return;
    (void)item->Prop(QStringLiteral("Name"));
    (void)item->PropExists(QStringLiteral("ld"));
    if (item->Unloadable() && !item->Loaded())
        doc.LoadItem(item);
    for (int i = 0; i < item->Count(); ++i)
        Touch(doc, item->Items(i), budget);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    if (size < 1)
        return 0;
    const bool partial = data[0] & 1;
    TlvxXMLDocument doc;
    try {
        auto *in = new TStringStream(FuzzBytes(data + 1, size - 1));
        if (partial) {
            doc.LoadFromStream(in, true); // the document owns the stream
        } else {
            std::unique_ptr<TStringStream> owned(in);
            doc.LoadFromStream(in);
        }
        int budget = 2000;
        Touch(doc, doc.Root(), budget);
        TMemoryStream out;
        doc.SaveToStream(&out);
    } catch (const Exception &) {
    }
    return 0;
}
