/*
 * Creates a new zip archive through minizip's Win32 file functions, which take an ANSI path.
 */
#include "crash_report/transports/ZipFileOpen.h"

#include <iowin32.h>

namespace scryer {

zipFile ZipOpenForCreate(const char* path)
{
    zlib_filefunc64_def functions;
    fill_win32_filefunc64A(&functions);
    return zipOpen2_64(path, APPEND_STATUS_CREATE, nullptr, &functions);
}

} // namespace scryer
