// String tables (language files): the XML form, and the "key=text" lines.
#include "FuzzCommon.h"
#include "report/model/lvxRes.h"
#include "platform/core/Streams.h"

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    // One instance serves every input; Clear at the start of each run drops what the previous
    // input's load and AddStrings left.
    static TlvxResources *resources = new TlvxResources;
    const QByteArray bytes = FuzzBytes(data, size);
    try {
        resources->Clear();
        TStringStream in(bytes);
        resources->LoadFromStream(&in);
        (void)resources->Get(QStringLiteral("1"));
    } catch (const Exception &) {
    }
    // The same bytes take the key=text path in their own try, so a failed XML load still reaches
    // it.
    try {
        resources->AddStrings(QString::fromUtf8(bytes));
    } catch (const Exception &) {
    }
    return 0;
}
