// The library's replacements in the window layer's application hook points (HandleException and
// ShowException), for a program whose module carries the library.
#pragma once

namespace scryer {

// Called by the program carrying the library that uses the window layer: at its start and its end.
void InstallApplicationHooks();
void RemoveApplicationHooks();

} // namespace scryer
