// The report log's file: opened sharing read, write and replacement with other processes (the log
// of a module is read and rewritten by every process that loads it), read whole, and written anew
// beside itself and put in its own place in one step.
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
};

bool LogFileExists(const std::string& path);
// An existing file for reading and writing (reading only with `readOnly`). Raises EReadError when
// it cannot be opened (missing, or locked by a handle that does not share).
std::unique_ptr<TLogFileStream> OpenLogFileStream(const std::string& path, bool readOnly);

// Makes `bytes` the whole content of the log at `path` (created when missing): written into a new
// file beside it (LogFileSaving(path)) and put in its place in one step, so that a write that
// fails half-way (a full disk) leaves the log as it was and nothing beside it. Where the log cannot
// be replaced (another program holds it open without allowing that), the bytes are written over
// it in place, once the new file has shown that there is room for them. Raises EWriteError when
// they cannot be written. No stream of this process may hold the log open meanwhile.
void WriteLogFileContent(const std::string& path, std::string_view bytes);
// The file the new content is written into first: the log's name and ".saving".
std::string LogFileSaving(const std::string& path);

// The platform's part of WriteLogFileContent. Each false leaves the reason for LastFileFailure.
// Writes bytes as the file's whole content, through to the disk (`create`: a new or emptied file;
// else the existing one, written over from its start and cut after the bytes).
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool create);
// Puts `from` in the place of `to` in one step.
bool ReplaceWithFile(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);
// "<what> "<path>". <the system's reason>" for the last failure of this thread.
std::string LastFileFailure(const char* what, const std::string& path);

} // namespace scryer
