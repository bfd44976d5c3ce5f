// Templates built into prepared pages and drawn, as the program shows a
// document (PrepareFuzz.h: the bounds a template runs within).
#include "PrepareFuzz.h"

namespace {
void DrawPages(TlvxReport &report)
{
    TlvxCustomPreviewPages *pages = report.PreviewPages();
    TBitmap canvas;
    canvas.SetSize(200, 281);
    for (int i = 0; i < pages->Count() && i < kMaxPages; ++i)
        pages->DrawPage(i, canvas.Canvas(), 0.25L, 0.25L, 0, 0, false);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzPrepareInitialize();
    FuzzPrepareWarmUp(DrawPages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    FuzzPrepareInput(data, size, DrawPages);
    return 0;
}
