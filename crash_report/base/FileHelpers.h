// Folders and files the library writes its logs and settings into.
#pragma once

#include "crash_report/base/FileNameText.h"
#include "holm/server/common/runtime/orvDates.h"

#include <cstdint>
#include <optional>
#include <string>

namespace scryer {

std::string UserProfileFolder();
// The profile folder + "\ScryerLog" (the Windows folder on Windows 9x).
std::string ScryerUserFolder();
bool IsVistaOrLater();

bool CanWriteFile(const std::string& path);
bool CanReadFile(const std::string& path);
bool FolderExists(const std::string& path);
// True when path can be written (read, with forReading); otherwise moves it into the per-user
// folder (profile\ScryerLog, created when missing; with perProgram a subfolder named after the
// program) when it can be used there. False when neither works.
bool MakeWritablePath(std::string& path, bool perProgram, bool forReading = false);

// The whole file's bytes; none when it cannot be opened.
std::optional<std::string> FileContent(const std::string& path);
// The name after the last backslash or slash (the name a transfer stores a file under).
std::string FileNameOf(const std::string& path);
// The file's last-write time in local time; 0 when it does not exist.
orv::DateTime FileDateTime(const std::string& path);
// Short (8.3) components expanded to their long names, as far as they resolve.
std::string LongFileName(const std::string& path);
// The module's file name (module handle; 0 for the program), native prefix cut, long form.
std::string ModuleFileName(uintptr_t module);
bool ModuleHasFileName(uintptr_t module);
std::string TempFolder();
// Creates the folder for the current user only (or finds it there); false when it cannot be had.
bool CreatePrivateFolder(const std::string& folder);
std::string ComputerNameForFiles();

} // namespace scryer
