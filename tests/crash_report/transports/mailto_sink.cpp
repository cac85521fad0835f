// Stands in for the mail program behind mailto links: writes its command line to the file named
// by ORV_MAILTO_OUT and ends.
#include <windows.h>

#include <cstdio>

int main()
{
    char path[1024] = {};
    if (!GetEnvironmentVariableA("ORV_MAILTO_OUT", path, sizeof path))
        return 2;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 3;
    std::fputs(GetCommandLineA(), f);
    std::fclose(f);
    return 0;
}
