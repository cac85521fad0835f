/*
 * Creates a new zip archive through minizip's default 64-bit file functions.
 */
#include "crash_report/transports/ZipFileOpen.h"

namespace scryer {

zipFile ZipOpenForCreate(const char* path) { return zipOpen64(path, APPEND_STATUS_CREATE); }

} // namespace scryer
