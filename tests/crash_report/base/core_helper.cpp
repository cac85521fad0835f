// A helper program for the Windows tests, started with a mode and an output file:
//   restart <marker>: the first run ends itself with a restart; the restarted copy (told by an
//                     inherited variable) writes its working folder into the marker and ends.
//   version <file>:   writes WindowsVersionText (Wine answers with this program's configured version).
#include "crash_report/base/EndProgram.h"
#include "crash_report/base/WindowsVersion.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool WriteText(const char* path, const std::string& text)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fputs(text.c_str(), file);
    return std::fclose(file) == 0;
}

int Restart(const char* marker)
{
    char restarted[8] = {};
    if (GetEnvironmentVariableA("SCRYER_TEST_RESTARTED", restarted, sizeof restarted) > 0) {
        char folder[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, folder);
        return WriteText(marker, folder) ? 0 : 3;
    }
    scryer::RecordStartFolder();
    SetEnvironmentVariableA("SCRYER_TEST_RESTARTED", "1");
    // Leave the start folder, so that the restart shows it goes back there.
    SetCurrentDirectoryA("C:\\");
    scryer::EndProgram(true);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (std::strcmp(argv[1], "restart") == 0)
        return Restart(argv[2]);
    if (std::strcmp(argv[1], "version") == 0)
        return WriteText(argv[2], scryer::WindowsVersionText()) ? 0 : 3;
    return 2;
}
