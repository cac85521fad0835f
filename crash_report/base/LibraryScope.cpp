#include "crash_report/base/LibraryScope.h"

#include "crash_report/base/ThreadBlock.h"

namespace scryer {

// The shared fallback block is not marked: it would mark every thread without a block of its own.
LibraryScope::LibraryScope()
{
    ThreadBlock* block = CurrentThreadBlock();
    if (!block->Fallback) {
        ++block->LibraryDepth;
        entered_ = true;
    }
}

// The block is looked up again: the library's end may have released it meanwhile.
LibraryScope::~LibraryScope()
{
    if (!entered_)
        return;
    if (ThreadBlock* block = ExistingThreadBlock(); block && block->LibraryDepth > 0)
        --block->LibraryDepth;
}

bool InsideLibrary()
{
    const ThreadBlock* block = ExistingThreadBlock();
    return block && block->LibraryDepth > 0;
}

} // namespace scryer
