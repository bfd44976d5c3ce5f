#include "script/vp_istack.h"

#include "platform/core/Exceptions.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <exception>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VP_ASAN 1
#endif
#endif
#ifdef VP_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

constinit thread_local quintptr vpStackLimit = ~quintptr(0);

namespace {

// Room kept below the limit for one call's frames and whatever the host does
// inside it (a host function, a nested block of statements). Segments are
// mapped when first needed and kept for the thread; only the pages a
// recursion touches take memory.
#ifdef VP_ASAN
// The address checker's frames are several times larger, and it clears the
// shadow of the stack below every frame an error leaves: its segments are
// kept small so that an error leaving a deep recursion stays cheap.
constexpr size_t kThreadReserve = size_t(4) << 20;
constexpr size_t kSegmentReserve = size_t(1) << 20;
constexpr size_t kSegmentSize = (size_t(3) << 19) + (size_t(64) << 10);
constexpr int kMaxSegments = 160;
#else
constexpr size_t kThreadReserve = size_t(1) << 20;
constexpr size_t kSegmentReserve = size_t(1) << 20;
constexpr size_t kSegmentSize = size_t(16) << 20;
constexpr int kMaxSegments = 4;
#endif
constexpr size_t kGuard = size_t(64) << 10;

struct Segment {
    void *Base = nullptr; // the guard page's start
    size_t Size = 0;      // guard included
};

struct Segments {
    std::vector<Segment> List;
    int InUse = 0;
    Segments() = default;
    Segments(const Segments &) = delete;
    Segments &operator=(const Segments &) = delete;
    ~Segments()
    {
        for (const Segment &s : List)
            munmap(s.Base, s.Size);
    }
};
thread_local Segments tSegments;

struct Switch {
    ucontext_t Caller{};
    ucontext_t Callee{};
    void (*Call)(void *) = nullptr;
    void *Context = nullptr;
    std::exception_ptr Error;
#ifdef VP_ASAN
    void *FakeStack = nullptr;
    const void *CallerBottom = nullptr;
    size_t CallerSize = 0;
#endif
};
thread_local Switch *tStarting = nullptr;

[[noreturn]] void RaiseTooDeep()
{
    throw Exception(QStringLiteral("Chamadas aninhadas demais: recursão sem fim?"));
}

void MeasureThreadStack()
{
    pthread_attr_t attr;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    if (low && size > kThreadReserve + kSegmentReserve) {
        vpStackLimit = reinterpret_cast<quintptr>(low) + kThreadReserve;
    } else if (low && size > 2 * kSegmentReserve) {
        vpStackLimit = reinterpret_cast<quintptr>(low) + size / 2; // a small thread stack
    } else {
        // A stack that cannot be told: taken as a small one below here.
        const quintptr here = vpStackAddress();
        vpStackLimit = here > (quintptr(256) << 10) ? here - (quintptr(256) << 10) : 0;
    }
}

void Trampoline()
{
    Switch *s = tStarting;
#ifdef VP_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &s->CallerBottom, &s->CallerSize);
#endif
    try {
        s->Call(s->Context);
    } catch (...) {
        s->Error = std::current_exception();
    }
#ifdef VP_ASAN
    __sanitizer_start_switch_fiber(nullptr, s->CallerBottom, s->CallerSize);
#endif
    swapcontext(&s->Callee, &s->Caller);
}

} // namespace

void vpRunOnDeeperStack(void (*Call)(void *), void *Context)
{
    if (vpStackLimit == ~quintptr(0)) {
        MeasureThreadStack();
        if (vpStackAddress() >= vpStackLimit) {
            Call(Context);
            return;
        }
    }
    Segments &segs = tSegments;
    if (segs.InUse >= kMaxSegments)
        RaiseTooDeep();
    if (segs.InUse >= int(segs.List.size())) {
        void *base = mmap(nullptr, kSegmentSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (base == MAP_FAILED)
            RaiseTooDeep();
        mprotect(base, kGuard, PROT_NONE);
        segs.List.push_back({base, kSegmentSize});
    }
    const Segment seg = segs.List[size_t(segs.InUse)];
    char *const stackLow = static_cast<char *>(seg.Base) + kGuard;
    const size_t stackSize = seg.Size - kGuard;

    Switch s;
    s.Call = Call;
    s.Context = Context;
    getcontext(&s.Callee);
    s.Callee.uc_stack.ss_sp = stackLow;
    s.Callee.uc_stack.ss_size = stackSize;
    s.Callee.uc_link = &s.Caller;
    makecontext(&s.Callee, Trampoline, 0);

    const quintptr savedLimit = vpStackLimit;
    vpStackLimit = reinterpret_cast<quintptr>(stackLow) + kSegmentReserve;
    ++segs.InUse;
    tStarting = &s;
#ifdef VP_ASAN
    __sanitizer_start_switch_fiber(&s.FakeStack, stackLow, stackSize);
#endif
    swapcontext(&s.Caller, &s.Callee);
#ifdef VP_ASAN
    __sanitizer_finish_switch_fiber(s.FakeStack, nullptr, nullptr);
#endif
    --segs.InUse;
    vpStackLimit = savedLimit;
    if (s.Error)
        std::rethrow_exception(s.Error);
}
