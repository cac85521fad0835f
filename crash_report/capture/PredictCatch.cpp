/*
 * Predicts, at a throw, whether any frame above the throw site would catch the exception. WalkFrom
 * runs _Unwind_Backtrace, skipping frames until the caller's return address and then classifying
 * each frame. A registered boundary counts as a catching frame; for other frames, the exception
 * table that LsdaBytesAt and LsdaTable read decides. The first catching frame's details are kept
 * and later ones are only counted, and a terminating frame ends the walk. PredictCatch caches the
 * walk by type, address and stack pointer, then applies the module and option rules on every call.
 */
#include "crash_report/capture/PredictCatch.h"

#include "crash_report/base/ModuleSteps.h"
#include "crash_report/capture/CallSiteCatch.h"
#include "crash_report/capture/HandlerRoutines.h"
#include "crash_report/capture/LsdaBytes.h"
#include "crash_report/capture/LsdaTable.h"

#include <unwind.h>

namespace scryer {
namespace {

// Append-only list of up to eight function addresses that threads can add to while others read it,
// with no lock. reserved hands out slots and count publishes them.
struct FunctionList {
    static constexpr int kCapacity = 8;
    uintptr_t functions[kCapacity] = {};
    int reserved = 0;
    int count = 0; // entries readers may use

    bool Add(const void* function)
    {
        int at = __atomic_load_n(&reserved, __ATOMIC_RELAXED);
        do {
            if (at == kCapacity)
                return false;
        } while (!__atomic_compare_exchange_n(&reserved, &at, at + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
        functions[at] = reinterpret_cast<uintptr_t>(function);
        // Published in order, so that readers never see a slot before it is written.
        while (__atomic_load_n(&count, __ATOMIC_ACQUIRE) != at)
            ;
        __atomic_store_n(&count, at + 1, __ATOMIC_RELEASE);
        return true;
    }
    template <class Match> bool Any(Match match) const
    {
        // The acquire pairs with the release store in Add, so each of the first n slots is already
        // written.
        const int n = __atomic_load_n(&count, __ATOMIC_ACQUIRE);
        for (int i = 0; i < n; ++i)
            if (match(functions[i]))
                return true;
        return false;
    }
};

// constinit makes these zero-initialized lists usable before any dynamic initializer has run.
constinit FunctionList g_boundaries;
constinit FunctionList g_threadStartHandlers;

// What one frame does with the exception: a registered boundary catches everything (kind 3);
// otherwise its exception table decides.
CallSiteCatch ClassifyFrame(_Unwind_Context* context, uintptr_t ip, const std::type_info& thrown)
{
    CallSiteCatch frame;
    const uintptr_t functionStart = _Unwind_GetRegionStart(context);
    // A boundary has to match the frame's region start exactly, unlike the thread-start handlers,
    // which go through IsNearAddress.
    if (g_boundaries.Any([&](uintptr_t f) { return f == functionStart; })) {
        frame.Kind = 3;
        return frame;
    }
    const auto* lsda = static_cast<const uint8_t*>(_Unwind_GetLanguageSpecificData(context));
    if (lsda == nullptr)
        return frame; // no exception table: nothing to do in this frame
    LsdaBases bases;
    bases.Function = functionStart;
    bases.Text = _Unwind_GetTextRelBase(context);
    bases.Data = _Unwind_GetDataRelBase(context);
    LsdaTable table;
    // An address outside every readable region gives an empty view, so Open fails and the frame
    // keeps the default result.
    if (!table.Open(LsdaBytesAt(lsda), reinterpret_cast<uintptr_t>(lsda), bases))
        return frame;
    return ClassifyCallSite(table, ip, thrown);
}

struct WalkState {
    const std::type_info* thrown = nullptr;
    uintptr_t callerIp = 0;
    bool reachedCaller = false;
    CatchWalk walk;
};

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* data)
{
    auto& state = *static_cast<WalkState*>(data);
    int beforeInstruction = 0;
    uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    // Frames below the caller (WalkFrom's and the unwinder's own) are skipped. The first frame
    // classified is the one whose IP equals the return address callerIp.
    if (!state.reachedCaller) {
        // The walker's own frames lie below the caller's.
        state.reachedCaller = ip == state.callerIp;
        if (!state.reachedCaller)
            return _URC_NO_REASON;
    }
    if (ip == 0)
        return _URC_END_OF_STACK;
    // The IP is normally a return address; stepping back one byte lands inside the call, so a call
    // that ends a call-site region still matches it. A frame that starts before its instruction,
    // which GetIPInfo reports, is used as it is.
    if (!beforeInstruction)
        --ip; // inside the call, not at the instruction after it
    const CallSiteCatch frame = ClassifyFrame(context, ip, *state.thrown);
    // A terminating frame ends the walk with the result that earlier frames left, which is 0 if
    // none caught.
    if (frame.Terminates)
        return _URC_END_OF_STACK;
    if (frame.Kind == 0)
        return _URC_NO_REASON;
    CatchWalk& walk = state.walk;
    const uintptr_t functionStart = _Unwind_GetRegionStart(context);
    if (walk.CatchingFrames == 0) {
        if ((frame.Kind == 1 || frame.Kind == 3) &&
            g_threadStartHandlers.Any([&](uintptr_t f) { return IsNearAddress(f, functionStart); })) {
            walk.CatchKind = 2;
            walk.Result = 0;
            walk.Kind = frame.Kind;
            walk.FrameStart = functionStart;
            return _URC_END_OF_STACK;
        }
        walk.Kind = frame.Kind;
        walk.FrameStart = functionStart;
        walk.LandingPad = frame.LandingPad;
        walk.CaughtAs = frame.CaughtAs;
    }
    // Later catching frames are only counted, so CatchingFrames tells the loader rule in
    // PredictCatch how many frames would catch.
    ++walk.CatchingFrames;
    walk.Result = 1;
    return _URC_NO_REASON;
}

// noinline, like the callers, keeps each __builtin_return_address(0) the return address into that
// function's direct caller.
__attribute__((noinline)) CatchWalk WalkFrom(const CatchQuery& query, uintptr_t callerIp)
{
    WalkState state;
    state.thrown = query.Thrown;
    state.callerIp = callerIp;
    // Without a thrown type there is no walk, and the default CatchWalk comes back.
    if (query.Thrown != nullptr)
        _Unwind_Backtrace(VisitFrame, &state);
    return state.walk;
}

} // namespace

bool RegisterCatchBoundary(const void* function) { return g_boundaries.Add(function); }
bool CatchBoundariesRegistered()
{
    // True as soon as one boundary has been published.
    return g_boundaries.Any([](uintptr_t) { return true; });
}
bool RegisterThreadStartHandler(const void* function) { return g_threadStartHandlers.Add(function); }

__attribute__((noinline)) CatchWalk WalkCatchFrames(const CatchQuery& query)
{
    return WalkFrom(query, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

__attribute__((noinline)) uint8_t PredictCatch(const CatchQuery& query, uint8_t& catchKind, CatchPrediction* detail)
{
    CatchPrediction prediction;
    const CatchCacheKey key{query.Thrown, query.Address, query.StackPointer};
    prediction.FromCache = PredictionCache().Lookup(key, prediction);
    if (!prediction.FromCache) {
        // StartIp lets a caller begin the walk at another frame; otherwise the walk starts at
        // PredictCatch's own caller.
        const uintptr_t start =
            query.StartIp ? query.StartIp : reinterpret_cast<uintptr_t>(__builtin_return_address(0));
        // Assigns only the CatchWalk part, so FromCache is kept.
        static_cast<CatchWalk&>(prediction) = WalkFrom(query, start);
        // The cache stores the bare walk, so the module and option rules below are applied again
        // on each call.
        PredictionCache().Store(key, prediction);
    }
    if ((ModuleIsLoading() || ModuleIsUnloading()) && prediction.CatchingFrames == 1)
        prediction.Result = 0; // the loader's own frame
    // The rules run in order, so each can override the one before: a loading module with one
    // catching frame gives 0, Force turns it into 1, and a boundary under HandleSafecall sets it
    // back to 0.
    if (query.MainModuleCarriesLibrary || query.Force)
        prediction.Result = 1;
    if (prediction.Kind == 3 && query.HandlingOptions.Has(HandlingOption::HandleSafecall)) {
        prediction.Result = 0;
        prediction.CatchKind = 1;
    }
    catchKind = prediction.CatchKind;
    if (detail)
        *detail = prediction;
    return prediction.Result;
}

} // namespace scryer
