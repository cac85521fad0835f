// A TCP/UDP client socket with a session log and time-outs, and the SMTP client on it. Every wait
// (connecting, a send the peer does not take, a read) happens in the system (poll/select) and ends
// as soon as what it waits for is there: an SMTP reply at its final line, a datagram when it
// arrives; the time-out bounds each wait.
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

    TScryerClientSocket(std::string host, uint32_t timeoutMs, bool tcp, uint16_t port);
    virtual ~TScryerClientSocket();
    TScryerClientSocket(const TScryerClientSocket&) = delete;
    TScryerClientSocket& operator=(const TScryerClientSocket&) = delete;

    virtual void Connect();
    virtual void Disconnect();

    // One send call; the count sent (0 when not connected).
    int SendBuffer(const char* data, int length);
    // The whole text, in pieces of at most 1024 bytes, each sent to its end; the count sent.
    // Raises "Socket timeout." when the peer takes nothing more within the time-out.
    size_t SendText(std::string_view text);
    // One receive call: the count read, 0 when the peer closed the connection, -1 when nothing is
    // there yet.
    int Receive(char* buffer, int size);
    // Waits up to `waitMs` for bytes and appends what one read brings to `into` and the session
    // log. False when nothing came in time; raises when the peer closed the connection.
    bool ReadSome(std::string& into, uint32_t waitMs);
    // One datagram (UDP), waiting up to `waitMs`; "" when none came.
    std::string ReadDatagram(uint32_t waitMs);

    bool Connected() const { return connected_; }
    const std::string& SessionLog() const { return log_; }
    void AppendLog(std::string_view text) { log_.append(text); }
    uint32_t Address() const { return address_; }
    uint32_t TimeoutMs() const { return timeoutMs_; }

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
    uint32_t timeoutMs_;
    uint32_t address_ = 0;
    bool connected_ = false;
    sockets::SocketId socket_ = sockets::kNoSocket;
    std::string log_;
};

// One SMTP reply at the start of received bytes. Every line is three digits and then a blank, a
// hyphen or the line's end; a hyphen continues the reply with a line of the same code, anything
// else ends it. Lines end in CR LF (a bare LF is taken too).
struct SmtpReply {
    enum State { Incomplete, Complete, Malformed };
    State state = Incomplete;
    int code = -1;     // the reply's code (Complete)
    size_t length = 0; // bytes of the whole reply (Complete)
};
constexpr size_t kMaxSmtpReply = 64 * 1024; // a longer reply is malformed
SmtpReply ParseSmtpReply(std::string_view received);

class TScryerClientSMTP : public TScryerClientSocket {
public:
    using TScryerClientSocket::TScryerClientSocket;

    void Connect() override; // expects 220
    // Reads one whole reply within the time-out ("Socket timeout." when it does not come); true
    // when it is well-formed and its code is accepted.
    bool ReadReply(std::initializer_list<int> accepted);
    // Sends the line (CR LF added) and judges the reply; a refused reply raises with the session
    // log as the message. `logAs` replaces the line in the log (credentials, the message body).
    bool SendCommand(std::string_view line, std::initializer_list<int> accepted, std::string_view logAs = {});

private:
    std::string pending_; // received bytes after the last reply read
};

} // namespace scryer
