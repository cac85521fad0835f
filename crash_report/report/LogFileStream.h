// The report log's file: opened sharing read and write with other processes (the log of a module
// is read and rewritten by every process that loads it), read whole, rewritten in place.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace scryer {

class TLogFileStream {
public:
    virtual ~TLogFileStream() = default;
    // Reads from the start to the end. Raises EReadError on failure.
    virtual std::string ReadAll() = 0;
    // Writes `bytes` at the start and cuts the file after them. Raises EWriteError on failure.
    virtual void Rewrite(std::string_view bytes) = 0;
};

bool LogFileExists(const std::string& path);
// An existing file for reading and writing (reading only with `readOnly`). Raises EReadError when
// it cannot be opened (missing, or locked by a handle that does not share).
std::unique_ptr<TLogFileStream> OpenLogFileStream(const std::string& path, bool readOnly);
// A new (or emptied) file for reading and writing. Raises EWriteError when it cannot be created.
std::unique_ptr<TLogFileStream> CreateLogFileStream(const std::string& path);

} // namespace scryer
