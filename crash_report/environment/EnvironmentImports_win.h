// The looked-up entry points (Windows units only). Collectors never load a DLL: without
// ResolveEnvironmentImports they see only what is already loaded.
#pragma once

#include <windows.h>
#include <iphlpapi.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace scryer {

// Holds one pointer per system entry point the collectors call, each null until a fill finds it. A
// null means the function or its DLL is not available, and callers such as MemoryValues and
// SystemUpTime check the pointer before calling and fall back or leave their value empty.
struct EnvironmentImportTable {
    // Taken from kernel32's K32 export when present, else from psapi; the same holds for the next
    // three.
    BOOL(WINAPI* EnumProcessModules)(HANDLE, HMODULE*, DWORD, DWORD*) = nullptr;
    BOOL(WINAPI* EnumProcesses)(DWORD*, DWORD, DWORD*) = nullptr;
    DWORD(WINAPI* GetModuleFileNameExA)(HANDLE, HMODULE, LPSTR, DWORD) = nullptr;
    BOOL(WINAPI* GetProcessMemoryInfo)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD) = nullptr;
    BOOL(WINAPI* QueryFullProcessImageNameA)(HANDLE, DWORD, LPSTR, DWORD*) = nullptr;
    HANDLE(WINAPI* CreateToolhelp32Snapshot)(DWORD, DWORD) = nullptr;
    BOOL(WINAPI* Module32First)(HANDLE, MODULEENTRY32*) = nullptr;
    BOOL(WINAPI* Module32Next)(HANDLE, MODULEENTRY32*) = nullptr;
    BOOL(WINAPI* Process32First)(HANDLE, PROCESSENTRY32*) = nullptr;
    BOOL(WINAPI* Process32Next)(HANDLE, PROCESSENTRY32*) = nullptr;
    BOOL(WINAPI* Thread32First)(HANDLE, THREADENTRY32*) = nullptr;
    BOOL(WINAPI* Thread32Next)(HANDLE, THREADENTRY32*) = nullptr;
    BOOL(WINAPI* GetDiskFreeSpaceExA)(LPCSTR, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*) = nullptr;
    BOOL(WINAPI* GlobalMemoryStatusEx)(MEMORYSTATUSEX*) = nullptr;
    // Null where kernel32 lacks it; SystemUpTime then falls back to GetTickCount.
    ULONGLONG(WINAPI* GetTickCount64)() = nullptr;
    DWORD(WINAPI* GetFileVersionInfoSizeA)(LPCSTR, DWORD*) = nullptr;
    BOOL(WINAPI* GetFileVersionInfoA)(LPCSTR, DWORD, DWORD, void*) = nullptr;
    BOOL(WINAPI* VerQueryValueA)(const void*, LPCSTR, void**, UINT*) = nullptr;
    // Taken from iphlpapi only, so it stays null when that DLL is neither already loaded nor
    // loaded by ResolveEnvironmentImports.
    DWORD(WINAPI* GetAdaptersInfo)(IP_ADAPTER_INFO*, ULONG*) = nullptr;
    DWORD(WINAPI* GetPerAdapterInfo)(ULONG, IP_PER_ADAPTER_INFO*, ULONG*) = nullptr;
    BOOL(WINAPI* GetDefaultPrinterA)(LPSTR, DWORD*) = nullptr;
    BOOL(WINAPI* OpenPrinterA)(LPSTR, HANDLE*, void*) = nullptr;
    BOOL(WINAPI* GetPrinterDriverA)(HANDLE, LPSTR, DWORD, BYTE*, DWORD, DWORD*) = nullptr;
    BOOL(WINAPI* ClosePrinter)(HANDLE) = nullptr;
    BOOL(WINAPI* EnumDisplayDevicesA)(LPCSTR, DWORD, DISPLAY_DEVICEA*, DWORD) = nullptr;
    // Taken from user32. When it is null, ForegroundWindowText reads the caption with a timed
    // WM_GETTEXT message instead.
    int(WINAPI* InternalGetWindowText)(HWND, LPWSTR, int) = nullptr;
};

// The table; before ResolveEnvironmentImports it is filled from already loaded modules only.
const EnvironmentImportTable& EnvironmentImports();

} // namespace scryer
