/*
 * A POSIX stub: it opens nothing, so Held() stays false.
 */
#include "tests/crash_report/transports/ExclusiveFile.h"

ExclusiveFile::ExclusiveFile(const std::string&) {}
ExclusiveFile::~ExclusiveFile() = default;
