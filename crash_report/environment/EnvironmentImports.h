// The system entry points the environment values and the module and process lists use, looked up
// once when the library starts: loading a DLL while an exception is processed could deadlock on the
// loader lock.
#pragma once

namespace scryer {

// Loads psapi, version, iphlpapi and winspool and looks up their entry points (and kernel32's and
// user32's optional ones). Call once when the library starts, but not inside DllMain (no DLL is
// loaded there): from the library's own first thread, before it processes anything. Until then
// the collectors see only entry points of modules already loaded. Later calls do nothing.
void ResolveEnvironmentImports();

} // namespace scryer
