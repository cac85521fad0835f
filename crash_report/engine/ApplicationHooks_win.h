// The library's replacements in the window layer's application hook points (HandleException and
// ShowException), for a program whose module carries the library.
#pragma once

namespace scryer {

void InstallApplicationHooks();
void RemoveApplicationHooks();

} // namespace scryer
