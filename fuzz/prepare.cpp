// Templates built into prepared pages and drawn, as the program shows a
// document (PrepareFuzz.h: the bounds a template runs within).
#include "PrepareFuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzPrepareInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    FuzzPrepare(data, size, [](TlvxReport &report) {
        TlvxCustomPreviewPages *pages = report.PreviewPages();
        TBitmap canvas;
        canvas.SetSize(200, 281);
        for (int i = 0; i < pages->Count() && i < kMaxPages; ++i)
            pages->DrawPage(i, canvas.Canvas(), 0.25L, 0.25L, 0, 0, false);
    });
    return 0;
}
