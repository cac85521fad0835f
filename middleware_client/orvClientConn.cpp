/*
 * Resolves the process's connection library and wraps one connection handle from it. ConnLibrary
 * takes an installed library, else the platform's bound one, else reports the missing library and
 * ends the program. TClientConn takes a handle when constructed, passes reads, writes, reconnects
 * and timeouts to the library with it, and releases it when destroyed.
 */
#include "middleware_client/orvClientConn.h"

#include "holm/server/common/runtime/orvSysUtils.h"
#include "middleware_client/orvClientTexts.h"

#include <atomic>
#include <mutex>

namespace orv {

namespace {

std::mutex bindLock;
std::atomic<IConnLibrary*> installed{nullptr};
FatalMessageSink fatalSink;

[[noreturn]] void ConnLibraryMissing()
{
    if (fatalSink)
        fatalSink(texts::CouldNotLoadConnLibrary);
    else
        platform::ShowConnLibraryMissing(texts::CouldNotLoadConnLibrary);
    platform::EndProgram();
}

} // namespace

void SetFatalMessageSink(FatalMessageSink sink)
{
    std::lock_guard<std::mutex> lock(bindLock);
    fatalSink = std::move(sink);
}

void SetConnLibrary(IConnLibrary* library) { installed.store(library); }

IConnLibrary& ConnLibrary()
{
    // The load without a lock serves the common case. The second load under bindLock catches an
    // install made meanwhile and keeps platform binding to one thread at a time.
    if (IConnLibrary* library = installed.load())
        return *library;
    std::lock_guard<std::mutex> lock(bindLock);
    if (IConnLibrary* library = installed.load())
        return *library;
    if (IConnLibrary* library = platform::BoundConnLibrary())
        return *library;
    ConnLibraryMissing();
}

TClientConn::TClientConn(const std::string& address, uint8_t locatorFlag) : library_(ConnLibrary())
{
    handle_ = library_.UseConn(address.c_str(), locatorFlag);
    // A 0 handle throws, so a constructed object holds a nonzero handle.
    if (handle_ == 0)
        throw Exception(texts::CouldNotConnect + address);
}

TClientConn::~TClientConn()
{
    if (handle_ != 0)
        library_.ReleaseConn(handle_);
}

int32_t TClientConn::Read(void* buffer, int32_t count)
{
    return handle_ == 0 ? 0 : library_.ReadConn(handle_, buffer, count);
}

int32_t TClientConn::Write(const void* buffer, int32_t count)
{
    return handle_ == 0 ? 0 : library_.WriteConn(handle_, buffer, count);
}

void TClientConn::Reconnect(int32_t milliseconds)
{
    if (handle_ != 0)
        library_.ConnReconnect(handle_, milliseconds);
}

void TClientConn::SetTimeout(int32_t milliseconds)
{
    if (handle_ != 0)
        library_.SetConnTimeout(handle_, milliseconds);
}

} // namespace orv
