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

// A template that names the program's datasets, with a title and a band
// over one of them, with framed memos of plain text, a field and
// expressions: read (and built, where a target builds) once before the
// first input, it makes what the process keeps for good on first use
// (class information, texts, fonts, the script's library), which libFuzzer
// would otherwise read as a possible leak of the first input and run it
// again to check.
inline const char *FuzzWarmUpTemplate()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport ScriptLanguage=\"PascalScript\" "
           "ScriptText.Text=\"begin end.\"><Datasets><item DataSetName=\"Empresa\"/><item DataSetName=\"Clientes\"/>"
           "<item DataSetName=\"Receber\"/><item DataSetName=\"Recibos\"/></Datasets>"
           "<TlvxDataPage Name=\"Data\" Width=\"1000\" Height=\"1000\"/><TlvxReportPage Name=\"Page1\" "
           "PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
           "BottomMargin=\"10\"><TlvxReportTitle Name=\"T\" Width=\"718\" Height=\"40\"><TlvxMemoView "
           "Name=\"A\" Width=\"300\" Height=\"20\" Frame.Typ=\"15\" Text=\"0123456789 "
           "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ .,-\"/><TlvxMemoView Name=\"B\" Left=\"310\" "
           "Width=\"5\" Height=\"5\" Text=\"x\"/></TlvxReportTitle><TlvxMasterData Name=\"MD\" Top=\"60\" "
           "Width=\"718\" Height=\"20\" DataSetName=\"Clientes\"><TlvxMemoView Name=\"C\" Width=\"300\" "
           "Height=\"20\" Frame.Typ=\"15\" Text=\"[Clientes.&quot;Nome&quot;] [1+2] [Date]\"/>"
           "</TlvxMasterData></TlvxReportPage></TlvxReport>";
}

// What the text drawer and the prepared pages keep from one document for
// the next is let go after each input, so that an input gives back all it
// took.
inline void FuzzEndReportInput()
{
    lvxClearKeptLayouts();
    lvxForgetSharedTexts();
}

// One input, timed, through Run; what it kept is let go after it.
inline int FuzzReportInput(void (*Run)(const uint8_t *, size_t), const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    Run(data, size);
    FuzzEndReportInput();
    return 0;
}

// Runs Run on a warm-up text (the prepared document unless told), outside
// any timed input; twice, as some of it is kept only on a second use. The
// C library keeps a finished thread's stack for the next thread, and
// libFuzzer's memory thread starts after this and takes one: two more are
// left for the PDF export's worker.
inline void FuzzReportWarmUp(void (*Run)(const uint8_t *, size_t), const char *text = FuzzWarmUpDocument())
{
    for (int i = 0; i < 2; ++i) {
        Run(reinterpret_cast<const uint8_t *>(text), strlen(text));
        FuzzEndReportInput();
    }
    std::thread first([] {}), second([] {});
    first.join();
    second.join();
}
