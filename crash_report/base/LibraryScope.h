// Marks the calling thread as doing the library's own work: the library's start and end, its
// processing and its threads. The leak tracker does not record what a thread allocates inside the
// library, so the leak report lists only the program's blocks.
#pragma once

namespace scryer {

class LibraryScope {
public:
    LibraryScope();
    ~LibraryScope();
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;

private:
    bool entered_ = false;
};

// The calling thread is inside the library. Neither allocates nor throws (asked from the
// allocator).
bool InsideLibrary();

} // namespace scryer
