// Opening a new zip archive with the platform's file functions (Windows handles on Windows).
#pragma once

#include <zip.h>

namespace scryer {

zipFile ZipOpenForCreate(const char* path);

} // namespace scryer
