// A blocking TCP/UDP client socket with a session log and time-outs, and the SMTP client on it.
#pragma once

#include "crash_report/transports/SocketShim.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace scryer {

class EScryerSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised instead of EScryerSocketError when the socket's errors are quiet.
struct SilentAbort {};

class TScryerClientSocket {
public:
    using ErrorHandler = std::function<void(TScryerClientSocket&, int code, const std::string& message)>;
    using SentHandler = std::function<void(TScryerClientSocket&, size_t position, size_t total)>;

    // `quietGapMs`: how long a read waits for more bytes after the last ones arrived.
    TScryerClientSocket(std::string host, uint32_t timeoutMs, bool tcp, uint16_t port, uint32_t quietGapMs = 1000);
    virtual ~TScryerClientSocket();
    TScryerClientSocket(const TScryerClientSocket&) = delete;
    TScryerClientSocket& operator=(const TScryerClientSocket&) = delete;

    virtual void Connect();
    virtual void Disconnect();

    // One send call; the count sent (0 when not connected).
    int SendBuffer(const char* data, int length);
    // The whole text, in pieces of at most 1024 bytes, each sent to its end; the count sent.
    size_t SendText(std::string_view text);
    // size -1: the count of bytes waiting.
    int Receive(char* buffer, int size);
    std::string ReadAvailable();
    std::string ReadWithTimeout();
    std::string ReadOrFail();
    // One datagram (UDP), waiting up to the time-out; "" when none came.
    std::string ReadDatagram();

    bool Connected() const { return connected_; }
    const std::string& SessionLog() const { return log_; }
    void AppendLog(std::string_view text) { log_.append(text); }
    uint32_t Address() const { return address_; }

    bool quietErrors = false;
    ErrorHandler onError;
    SentHandler onSent;

protected:
    [[noreturn]] void RaiseError(const std::string& message);
    [[noreturn]] void RaiseSystemError(const char* format, int error);

private:
    std::string host_;
    uint16_t port_;
    bool tcp_;
    uint32_t timeoutMs_, quietGapMs_;
    uint32_t address_ = 0;
    bool connected_ = false;
    sockets::SocketId socket_ = sockets::kNoSocket;
    std::string log_;
};

class TScryerClientSMTP : public TScryerClientSocket {
public:
    using TScryerClientSocket::TScryerClientSocket;

    void Connect() override; // expects 220
    bool ReadReply(std::initializer_list<int> accepted);
    // Sends the line (CR LF added) and judges the reply; a refused reply raises with the session
    // log as the message. `logAs` replaces the line in the log (credentials, the message body).
    bool SendCommand(std::string_view line, std::initializer_list<int> accepted, std::string_view logAs = {});
};

// The reply code: up to three leading digits; -1 when there are none.
int SmtpReplyCode(std::string_view reply);

} // namespace scryer
