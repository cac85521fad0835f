// Catch prediction: at a C++ throw, before anything unwinds, whether the program will catch the
// exception. The frames above the caller are walked with the unwinder, and each frame's exception
// table says what it does with the thrown type at its call site: a catch-all or a typed clause that
// takes it (the frame catches), cleanups only (unwinding goes on), or no entry at all or a violated
// allowed-type list (the run-time would terminate: nothing catches it).
#pragma once

#include "crash_report/capture/CatchPredictionCache.h"
#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <typeinfo>

namespace scryer {

struct CatchQuery {
    const std::type_info* Thrown = nullptr; // the thrown object's type (never null)
    uintptr_t Address = 0;                  // where it is raised
    uintptr_t StackPointer = 0;             // the stack pointer at the raise (part of the cache key)
    bool Force = false;                     // count it as caught whatever the frames say
    HandlingOptionSet HandlingOptions;      // the calling module's; HandleSafecall: boundaries are the library's
    bool MainModuleCarriesLibrary = false;  // the host's main module reports for itself
    uintptr_t StartIp = 0;                  // the frame the walk begins at (its return address); 0: the caller's
};

struct CatchPrediction : CatchWalk {
    bool FromCache = false;
};

// The frames above the caller are walked, so call it from the throw site itself (the throw wrap),
// not through a helper that would add frames of its own. Returns the catch result (1: the program
// catches it); catchKind gets 0 normal, 1 when a boundary converts the exception and the library
// must handle it, 2 when only the thread wrapper would catch it. After the walk (or the cache):
// while the module is loading or unloading, a single catching frame is the loader's (result 0);
// a main module that carries the library, or force, make it 1; a boundary as the first catching
// frame with HandlingOption::HandleSafecall makes it 0 with catch kind 1.
uint8_t PredictCatch(const CatchQuery& query, uint8_t& catchKind, CatchPrediction* detail = nullptr);

// Only the walk over the caller's frames: no cache, no module rules.
CatchWalk WalkCatchFrames(const CatchQuery& query);

// Functions whose frames mean more than their exception tables say. A boundary converts every
// exception into an error code (a frame of kind 3); the thread wrapper's catch-all is the thread
// start's own handler. Each list holds up to eight functions; false when full.
bool RegisterCatchBoundary(const void* function);
bool CatchBoundariesRegistered();
bool RegisterThreadStartHandler(const void* function);

} // namespace scryer
