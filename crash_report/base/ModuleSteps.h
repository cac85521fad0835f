// A module's start and end as an explicit list of steps, run from DllMain (a library) or before
// the program's own code (a program): C++ gives no order between the static initialisers of
// different files. Steps start top to bottom and end bottom to top; a step marked FinaliseLast
// ends after every other one (the crash-report library watches the others' ends). While the
// steps start, ModuleIsLoading() is true; from the first end on, ModuleIsUnloading() is.
#pragma once

namespace scryer {

struct ModuleStep {
    bool (*Init)(); // may be null; false stops the start
    void (*Fini)(); // may be null
    bool FinaliseLast = false;
};

class ModuleSteps {
public:
    constexpr ModuleSteps(const ModuleStep* steps, int count) : steps_(steps), count_(count) {}

    // Runs the steps' starts in order. When one fails, the ones already started end (as in End)
    // and the result is false.
    bool Start();
    // Ends the started steps: the others bottom to top, then the FinaliseLast ones bottom to top.
    void End();

    int StartedCount() const { return started_; }

private:
    const ModuleStep* steps_;
    int count_;
    int started_ = 0;
};

// The module's sentinels, kept by its ModuleSteps.
bool ModuleIsLoading();
bool ModuleIsUnloading();

// The module's entry point (DllMain) at work for the process attaching or detaching it, the steps
// or any other code of it: the loader's lock is held, no thread the library starts could run.
bool ModuleEntryRunning();
class ModuleEntryScope {
public:
    explicit ModuleEntryScope(bool processAttachOrDetach);
    ~ModuleEntryScope();
    ModuleEntryScope(const ModuleEntryScope&) = delete;
    ModuleEntryScope& operator=(const ModuleEntryScope&) = delete;

private:
    bool marked_;
};

} // namespace scryer
