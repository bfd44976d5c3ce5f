// The script engine's own XML document: intermediate programs exchanged as
// files, and documents that scripts load through the framework classes. The
// first byte chooses the indented or the one-line writer for the round trip.
#include "FuzzCommon.h"
#include "script/vp_xml.h"

QUIRAMOR_FUZZ_INIT

namespace {
void Touch(TvpXMLItem *item, int &budget)
{
    // Siblings and a bounded walk down the first children; attribute reads
    // unescape the raw text.
    for (; item && budget > 0; item = item->Count() > 0 ? item->Items(0) : nullptr) {
        for (int i = 0; i < item->Count() && --budget > 0; ++i) {
            TvpXMLItem *c = item->Items(i);
            (void)c->Prop(QStringLiteral("text"));
            (void)c->PropExists(QStringLiteral("pos"));
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    if (size < 1)
        return 0;
    TvpXMLDocument doc;
    doc.AutoIndent = data[0] & 1;
    try {
        doc.LoadFromBytes(FuzzBytes(data + 1, size - 1));
        int budget = 2000;
        Touch(doc.Root(), budget);
        // What was accepted is written, copied and read back the same.
        const QByteArray saved = doc.SaveToBytes();
        TvpXMLDocument copy;
        copy.AutoIndent = doc.AutoIndent;
        copy.Root()->Assign(doc.Root());
        if (copy.SaveToBytes() != saved)
            abort();
        TvpXMLDocument again;
        again.AutoIndent = doc.AutoIndent;
        again.LoadFromBytes(saved);
        (void)again.SaveToBytes();
    } catch (const Exception &) {
    }
    return 0;
}
