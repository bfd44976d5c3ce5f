#pragma once
// Templates built into prepared pages as the program builds a document, for
// the targets that draw or export them: the report loads the template, finds
// the program's four datasets by name (two rows each), runs its script and
// its events and builds the pages.
//
// A template is a program: its script may loop for ever, its dialog pages
// and script calls wait for a click, and its bands may ask for millions of
// pages. The bounds below are the ones a host already has, so the report
// runs as in the program until one is reached:
// - the script's line hook stops the run (the report's Terminated, as the
//   progress window's cancel does) after a fixed number of statements; a
//   loop with an empty body runs no statement the hook could see, so after
//   a few seconds a watchdog raises the stop flags of the running program
//   (the flags a stop request sets, nothing else);
// - the prepared pages are the real ones, made through the unit's maker,
//   and stop the run the same way once they hold a few pages or objects;
// - any modal window (a dialog page, a message or input box, a form made
//   by the script) is closed as soon as its event loop runs, as a user
//   pressing Escape would;
// - thread-safe mode keeps the password prompt and the progress window
//   away, the silent mode keeps the error list off the screen.
// A script may also write files or settings: the process works in a
// directory of its own, with its own settings folders.
#include "ReportFuzz.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include "script/vp_iinterpreter.h"
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fuzzprepare {

constexpr int kMaxStatements = 20000;
constexpr int kMaxPages = 8;
constexpr int kMaxObjects = 4000;
constexpr qint64 kMaxMilliseconds = 2000;

// The input's main script while it runs, and the time it started; the
// watchdog touches the script only under the lock, which the input takes
// before its report goes.
std::mutex g_lock;
TvpScript *g_script = nullptr;
QElapsedTimer g_clock;

void StopFlags(TvpScript *s)
{
    if (s) {
        s->FExitCalled = true;
        s->FTerminated = true;
    }
}

void Watchdog()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_script && g_clock.elapsed() > kMaxMilliseconds) {
            StopFlags(g_script);
            StopFlags(g_script->ProgRunning());
        }
    }
}

class TBoundedPages : public TlvxPreviewPages {
public:
    explicit TBoundedPages(TlvxComponent *AReport) : TlvxPreviewPages(AReport) {}
    void AddPage(TlvxReportPage *Page) override
    {
        TlvxPreviewPages::AddPage(Page);
        if (GetCount() >= kMaxPages)
            Stop();
    }
    void AddObject(TlvxComponent *Obj) override
    {
        TlvxPreviewPages::AddObject(Obj);
        if (++m_objects >= kMaxObjects)
            Stop();
    }
    void Clear() override
    {
        TlvxPreviewPages::Clear();
        m_objects = 0;
    }

private:
    // Once: stopping reaches every program of the report's script, and the
    // objects of a band being output still come after it.
    void Stop()
    {
        if (Report() && !Report()->Terminated())
            Report()->SetTerminated(true);
    }
    int m_objects = 0;
};

// A value of the field's kind, so that numeric and date formats apply;
// every other field is text, as the program's are.
void FieldValue(const QString &Name, int Row, Variant &Value)
{
    const QString n = Name.toUpper();
    if (n.contains(QLatin1String("IMAGEM")))
        Value = Variant::Null();
    else if (n.contains(QLatin1String("VALOR")) || n.contains(QLatin1String("TOTAL")))
        Value = Variant(1234.5 * (Row + 1));
    else if (n.contains(QLatin1String("DATA")) || n.contains(QLatin1String("VENC")))
        Value = Variant::FromDate(46000 + 30 * Row);
    else
        Value = Variant(Name + QLatin1Char(' ') + QString::number(Row + 1));
}

} // namespace fuzzprepare

using namespace fuzzprepare;

// Every object a script may name takes a slot of the process-wide handle
// table, whose blocks are kept for good once made: a template larger than
// any before would make new ones, which libFuzzer reads as a possible leak
// and answers by running the whole input a second time. Half the table is
// made here, before any input, as the warm-up makes what the process keeps
// for good.
inline void FuzzGrowHandleTable()
{
    constexpr int kSlots = 1 << 19;
    std::unique_ptr<TObject[]> objects(new TObject[kSlots]);
    for (int i = 0; i < kSlots; ++i)
        (void)objects[i].Handle();
}

// Works in a directory of its own, with the runtime started, the bounded
// prepared pages, the program's datasets, the closer of modal windows and
// the watchdog.
inline void FuzzPrepareInitialize()
{
    const QString home = FuzzWorkInOwnDirectory();
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.toLocal8Bit());
    FuzzInitApplication();
    lvxRuntimeStartup();
    lvxSetRuntimeMakers([](TlvxReport *R) { return new TlvxEngine(R); },
                        [](TlvxReport *R) { return new TBoundedPages(R); });
    // The program's datasets join the process-wide list as they are made,
    // which is how a template's dataset entries find them.
    for (const char *name : {"Empresa", "Clientes", "Receber", "Recibos"}) {
        auto *ds = new TlvxUserDataSet;
        ds->SetName(QLatin1String(name));
        ds->SetUserName(QLatin1String(name));
        ds->SetRangeEnd(reCount);
        ds->SetRangeEndCount(2);
        ds->OnGetValue = [ds](const QString &Field, Variant &Value) { FieldValue(Field, ds->RecNo(), Value); };
    }
    auto *closer = new QTimer;
    closer->setInterval(0);
    QObject::connect(closer, &QTimer::timeout, [] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else if (w)
            w->close();
    });
    closer->start();
    std::thread(Watchdog).detach();
    FuzzGrowHandleTable();
    FuzzEndBeforeStatics();
}

// Makes a quiet report and hands it to Run within the bounds above; the
// project's own exceptions end the input quietly.
inline void FuzzRunReport(const std::function<void(TlvxReport &)> &Run)
{
    TlvxReport report;
    FuzzQuietReport(report);
    int statements = 0;
    report.Script()->OnRunLine = [&](TvpScript *Sender, const QString &, const QString &) {
        if (++statements < kMaxStatements)
            return;
        // The statement's own program (an expression's or a procedure's)
        // stops as well as the report's.
        Sender->Terminate();
        report.SetTerminated(true);
    };
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_script = report.Script();
        g_clock.start();
    }
    try {
        Run(report);
    } catch (const Exception &) {
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_script = nullptr;
}

// Loads the input as a template, builds it and hands the report to Use.
inline void FuzzPrepare(const uint8_t *data, size_t size, const std::function<void(TlvxReport &)> &Use)
{
    FuzzRunReport([&](TlvxReport &report) {
        TStringStream in(FuzzBytes(data, size));
        report.LoadFromStream(&in);
        report.PrepareReport();
        Use(report);
    });
}

// One input built and handed to Use; what the text drawer kept for it is
// let go, so that the input gives back all it took.
inline void FuzzPrepareInput(const uint8_t *data, size_t size, const std::function<void(TlvxReport &)> &Use)
{
    FuzzPrepare(data, size, Use);
    FuzzEndReportInput();
}

// Builds the warm-up template and hands it to Use, outside any timed
// input; twice, as some of it is kept only on a second use.
inline void FuzzPrepareWarmUp(const std::function<void(TlvxReport &)> &Use)
{
    const char *text = FuzzWarmUpTemplate();
    for (int i = 0; i < 2; ++i)
        FuzzPrepareInput(reinterpret_cast<const uint8_t *>(text), strlen(text), Use);
}
