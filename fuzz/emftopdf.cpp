// The metafile-to-PDF converter over any bytes: the page content and the
// image objects it writes. The first byte holds the switches: bit 0
// transparency, bit 1 PDF/A, bit 2 forced 8-bit text, bit 3 the forced
// null brush, bit 4 the forced joins and caps, bit 5 protection.
#include "FuzzCommon.h"
#include "report/model/lvxTypes.h"
#include "report/pdf/lvxEMFtoPDFExport.h"
#include "report/pdf/lvxExportPDFHelpers.h"
#include "platform/core/Streams.h"

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    TMemoryStream in, content, file;
    in.WriteBuffer(data + 1, qint64(size - 1));
    in.SetPosition(0);
    TPDFObjectsHelper helper;
    helper.OutStream = &file;
    helper.Protection = options & 32;
    helper.EncKey = QByteArray(16, 'k');
    helper.UpdateXRef();
    TEMFtoPDFExport converter(&in, &content, TlvxRect{10, 500, 300, 200}, &helper, options & 2);
    converter.SetTransparency(options & 1);
    converter.SetForceAnsi(options & 4);
    converter.SetForceNullBrush(options & 8);
    converter.SetForceMitterLineJoin(options & 16);
    converter.SetForceButtLineCap(options & 16);
    try {
        converter.PlayMetaFile();
    } catch (const Exception &) {
        return 0;
    }
    // A file that plays through leaves the page's graphics state balanced.
    int depth = 0;
    for (const QByteArray &line : content.Bytes().split('\n')) {
        depth += line == "q\r" ? 1 : line == "Q\r" ? -1 : 0;
        if (depth < 0)
            __builtin_trap();
    }
    if (depth != 0)
        __builtin_trap();
    return 0;
}
