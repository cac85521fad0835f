// Built without debug information: a leak from here has no source line and is left out.
extern "C" void* LeakWithoutLines() { return new char[77]; }
