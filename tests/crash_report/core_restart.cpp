// Started with a marker file name: the first run ends itself with a restart; the restarted copy
// (told by an inherited variable) writes its working folder into the marker and ends normally.
#include "crash_report/EndProgram.h"

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    char restarted[8] = {};
    if (GetEnvironmentVariableA("SCRYER_TEST_RESTARTED", restarted, sizeof restarted) > 0) {
        char folder[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, folder);
        if (FILE* marker = std::fopen(argv[1], "wb")) {
            std::fputs(folder, marker);
            std::fclose(marker);
        }
        return 0;
    }
    scryer::RecordStartFolder();
    SetEnvironmentVariableA("SCRYER_TEST_RESTARTED", "1");
    // Leave the start folder, so that the restart shows it goes back there.
    SetCurrentDirectoryA("C:\\");
    scryer::EndProgram(true);
}
