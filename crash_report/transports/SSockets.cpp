#include "crash_report/transports/SSockets.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

namespace {

std::string Formatted(const char* format, const std::string& value)
{
    std::string out(format);
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

} // namespace

TScryerClientSocket::TScryerClientSocket(std::string host, uint32_t timeoutMs, bool tcp, uint16_t port,
                                         uint32_t quietGapMs)
    : host_(std::move(host)), port_(port), tcp_(tcp), timeoutMs_(timeoutMs), quietGapMs_(quietGapMs)
{
}

TScryerClientSocket::~TScryerClientSocket()
{
    if (socket_ != sockets::kNoSocket)
        sockets::Close(socket_);
}

void TScryerClientSocket::RaiseError(const std::string& message)
{
    std::string text = message;
    if (text.find(log_) == std::string::npos)
        text += "\r\nSocket log:\r\n" + log_;
    if (onError)
        onError(*this, -1, text);
    if (quietErrors)
        throw SilentAbort{};
    throw EScryerSocketError(text);
}

void TScryerClientSocket::RaiseSystemError(const char* format, int error)
{
    RaiseError(Formatted(format, sockets::ErrorText(error)));
}

void TScryerClientSocket::Connect()
{
    if (connected_)
        return;
    sockets::Startup();
    socket_ = sockets::Open(tcp_);
    if (socket_ == sockets::kNoSocket)
        RaiseSystemError("Invalid socket: \"%s\".", sockets::LastError());
    // No fallback address: connecting to 0.0.0.0 would reach a local listener on some systems.
    if (!sockets::Resolve(host_, address_))
        RaiseError(Formatted("Cannot resolve host \"%s\"", host_));
    if (!sockets::Connect(socket_, address_, port_)) {
        const int error = sockets::LastError();
        sockets::Close(socket_);
        socket_ = sockets::kNoSocket;
        RaiseSystemError("Connection error: \"%s\"", error);
    }
    connected_ = true;
    const auto* b = reinterpret_cast<const unsigned char*>(&address_);
    char line[80];
    std::snprintf(line, sizeof line, "Connected to %d.%d.%d.%d port %d\r\n", b[0], b[1], b[2], b[3], port_);
    log_ = line;
}

void TScryerClientSocket::Disconnect()
{
    const sockets::SocketId s = socket_;
    socket_ = sockets::kNoSocket;
    address_ = 0;
    connected_ = false;
    const bool closed = s == sockets::kNoSocket || sockets::Close(s);
    if (!closed)
        RaiseSystemError("Cannot close the socket: \"%s\"", sockets::LastError());
    log_.clear();
}

int TScryerClientSocket::SendBuffer(const char* data, int length)
{
    if (!connected_)
        return 0;
    const int sent = sockets::Send(socket_, data, length);
    if (sent < 0) {
        const int error = sockets::LastError();
        if (sockets::IsWouldBlock(error))
            return 0;
        const std::string keep = log_;
        Disconnect();
        log_ = keep;
        if (error != 0)
            RaiseSystemError("Error into \"send\": \"%s\"", error);
        return 0;
    }
    return sent;
}

size_t TScryerClientSocket::SendText(std::string_view text)
{
    size_t done = 0;
    while (done < text.size()) {
        const size_t piece = std::min<size_t>(1024, text.size() - done);
        size_t sent = 0;
        // A blocking send may take part of the piece: go on until all of it is out.
        while (sent < piece) {
            const int n = SendBuffer(text.data() + done + sent, int(piece - sent));
            if (n <= 0)
                return done + sent;
            sent += size_t(n);
        }
        done += piece;
        if (onSent)
            onSent(*this, done, text.size());
    }
    return done;
}

int TScryerClientSocket::Receive(char* buffer, int size)
{
    if (size == -1)
        return sockets::Waiting(socket_);
    const int n = sockets::Receive(socket_, buffer, size);
    if (n < 0) {
        const int error = sockets::LastError();
        if (sockets::IsWouldBlock(error))
            return 0;
        const std::string keep = log_;
        Disconnect();
        log_ = keep;
        RaiseSystemError("Error into \"recv\": \"%s\"", error);
    }
    return n;
}

std::string TScryerClientSocket::ReadAvailable()
{
    std::string result;
    if (!connected_)
        return result;
    for (;;) {
        int waiting = Receive(nullptr, -1);
        if (waiting <= 0)
            return result;
        while (waiting > 0) {
            char buffer[4096];
            const int n = Receive(buffer, std::min<int>(waiting, int(sizeof buffer)));
            if (n <= 0)
                break;
            result.append(buffer, size_t(n));
            log_.append(buffer, size_t(n));
            waiting -= n;
        }
        const uint32_t start = sockets::TickMs();
        while (Receive(nullptr, -1) <= 0 && sockets::TickMs() - start < quietGapMs_)
            sockets::SleepMs(1);
    }
}

std::string TScryerClientSocket::ReadWithTimeout()
{
    const uint32_t start = sockets::TickMs();
    for (;;) {
        std::string text = ReadAvailable();
        if (!text.empty() || sockets::TickMs() - start >= timeoutMs_ || !connected_)
            return text;
        sockets::SleepMs(1);
    }
}

std::string TScryerClientSocket::ReadOrFail()
{
    std::string text = ReadWithTimeout();
    if (text.empty())
        RaiseError("Socket timeout.");
    return text;
}

std::string TScryerClientSocket::ReadDatagram()
{
    const uint32_t start = sockets::TickMs();
    while (connected_ && sockets::TickMs() - start < timeoutMs_) {
        if (Receive(nullptr, -1) > 0) {
            std::string buffer(65536, '\0');
            const int n = Receive(&buffer[0], int(buffer.size()));
            buffer.resize(n > 0 ? size_t(n) : 0);
            return buffer;
        }
        sockets::SleepMs(1);
    }
    return "";
}

int SmtpReplyCode(std::string_view reply)
{
    int code = -1;
    for (size_t i = 0; i < reply.size() && i < 3 && reply[i] >= '0' && reply[i] <= '9'; ++i)
        code = (code < 0 ? 0 : code * 10) + (reply[i] - '0');
    return code;
}

void TScryerClientSMTP::Connect()
{
    TScryerClientSocket::Connect();
    if (!ReadReply({220}))
        RaiseError(SessionLog());
}

bool TScryerClientSMTP::ReadReply(std::initializer_list<int> accepted)
{
    const int code = SmtpReplyCode(ReadOrFail());
    for (int a : accepted)
        if (code == a)
            return true;
    return false;
}

bool TScryerClientSMTP::SendCommand(std::string_view line, std::initializer_list<int> accepted, std::string_view logAs)
{
    if (line.empty())
        return false;
    std::string text(line);
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        text += "\r\n";
    const bool whole = SendText(text) == text.size();
    if (whole) {
        if (logAs.empty()) {
            AppendLog(text);
        } else {
            AppendLog(logAs);
            AppendLog("\r\n");
        }
    }
    if (!whole || !ReadReply(accepted))
        RaiseError(SessionLog());
    return true;
}

} // namespace scryer
