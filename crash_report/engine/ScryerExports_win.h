// The library's exports by name, as other modules call them (Windows units only). Both use the
// system's calling convention and plain character strings; the module's .def file gives their
// ordinals (ExceptionManager @6, CallScryerLog @17).
#pragma once

#include <cstdint>

extern "C" {
// 1 = not handled, else the processing's result.
uint8_t __stdcall ExceptionManager(const void* exceptionObject, const void* address, uint32_t mode,
                                   uint32_t moduleHandle);
// Null texts read as empty. flag != 0 reports in mode 2.
uint8_t __stdcall CallScryerLog(const char* message, const char* classNames, const char* callStackText, uint8_t flag);
}

using ExceptionManagerExport = uint8_t(__stdcall*)(const void*, const void*, uint32_t, uint32_t);
