// The exception dialogs' procedures and what they share inside the library.
#pragma once
#include "crash_report/base/SettingsAccess.h"

#include <windows.h>

#include "crash_report/options/DefaultTexts.h"

#include <string>

namespace scryer {

class TScryerModuleOptions;

INT_PTR CALLBACK DetailsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SendReportDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The module whose resources hold the dialog templates and pictures.
HINSTANCE DialogResourceModule();
// The options the dialogs read (defaults when central processing set none).
TScryerModuleOptions& DialogOptionsRecord();
// Text n of the options.
std::string DialogText(TextId id);
// A picture of the resources, and its size.
HBITMAP LoadDialogBitmap(const char* name, SIZE& size);
bool IsChecked(HWND dialog, int id);

inline constexpr const char* kDialogSettingsFile = kScryerSettingsFile;

} // namespace scryer
