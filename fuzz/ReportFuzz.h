#pragma once
// What the report targets share: the report unit started, so that every
// registered class can be named, and a report that keeps quiet. Thread-safe
// mode keeps the password prompt and the progress window away, the silent
// mode keeps errors off the screen (both are application settings a load
// leaves alone).
#include "FuzzCommon.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDrawText.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include <cstring>
#include <thread>

inline void FuzzInitReportUnit()
{
    FuzzInitApplication();
    lvxRuntimeStartup();
    FuzzEndBeforeStatics();
}

#define QUIRAMOR_FUZZ_REPORT_INIT                                   \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)            \
    {                                                               \
        FuzzInitReportUnit();                                       \
        return 0;                                                   \
    }

inline void FuzzQuietReport(TlvxReport &Report)
{
    Report.EngineOptions()->SetEnableThreadSafe(true);
    Report.EngineOptions()->SetNewSilentMode(simSilent);
}

// A prepared document of a few memos, framed, in the default font and at
// sizes of their own, holding the digits and letters: run once before the
// first input, it makes what the process keeps for good on first use (the
// fonts' glyphs, scratch buffers). Made during an input, that memory is
// taken and never given back, which libFuzzer reads as a possible leak and
// runs the input again to check.
inline const char *FuzzWarmUpDocument()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><preparedreport><previewpages><page0>"
           "<m1 l=\"0\" t=\"0\" u=\"0123456789\"/><m1 l=\"7\" t=\"1\" u=\"abcdefghijklmnopqrstuvwxyz\"/>"
           "<m1 l=\"14\" t=\"2\" u=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ .,-\"/><m1 l=\"30\" t=\"9\" u=\"x\"/>"
           "<m2 l=\"90\" t=\"0\" u=\"0123456789 abc\"/></page0></previewpages><sourcepages>"
           "<TlvxReportPage PaperWidth=\"210\" PaperHeight=\"297\"><TlvxMasterData Name=\"B\" Width=\"700\" "
           "Height=\"40\"><TlvxMemoView Name=\"V\" Width=\"5\" Height=\"5\" Frame.Typ=\"15\" Text=\"x\"/>"
           "<TlvxMemoView Name=\"W\" Width=\"300\" Height=\"40\" Frame.Typ=\"15\" Text=\"x\"/></TlvxMasterData>"
           "</TlvxReportPage></sourcepages><dictionary><b1 name=\"Page0.B\"/><m1 name=\"Page0.V\"/>"
           "<m2 name=\"Page0.W\"/></dictionary></preparedreport>";
}

// What the text drawer and the prepared pages keep from one document for
// the next is let go after each input, so that an input gives back all it
// took.
inline void FuzzEndReportInput()
{
    lvxClearKeptLayouts();
    lvxForgetSharedTexts();
}

// Runs Run on the warm-up document, outside any timed input; twice, as
// some of it is kept only on a second use. The C library keeps a finished
// thread's stack for the next thread, and libFuzzer's memory thread starts
// after this and takes one: two more are left for the PDF export's worker.
inline void FuzzReportWarmUp(void (*Run)(const uint8_t *, size_t))
{
    const char *text = FuzzWarmUpDocument();
    for (int i = 0; i < 2; ++i) {
        Run(reinterpret_cast<const uint8_t *>(text), strlen(text));
        FuzzEndReportInput();
    }
    std::thread first([] {}), second([] {});
    first.join();
    second.join();
}
