/*
 * Implements a TCP or UDP client socket that connects with a time-out, sends text in 1024-byte
 * pieces, waits for writability when the system buffer is full, and records what it reads in a
 * session log. Every failure goes through RaiseError, which attaches that log, calls onError and
 * throws. Connect must come first: before it, SendBuffer returns 0, ReadSome returns false and
 * ReadDatagram returns "". On top of this, ParseSmtpReply classifies buffered bytes as an
 * incomplete, complete or malformed reply. The SMTP client keeps unread bytes in pending_, so
 * ReadReply takes one reply at a time and SendCommand requires an accepted code.
 */
#include "crash_report/transports/SSockets.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

namespace {

// Replaces only the first "%s" with the value, inserted literally, so a '%' inside the value is
// never read as a format; a format without "%s" comes back unchanged.
std::string Formatted(const char* format, const std::string& value)
{
    std::string out(format);
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

} // namespace

TScryerClientSocket::TScryerClientSocket(std::string host, uint32_t timeoutMs, bool tcp, uint16_t port)
    : host_(std::move(host)), port_(port), tcp_(tcp), timeoutMs_(timeoutMs)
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
    // The log is added unless the message already contains it, as when SendCommand passes
    // SessionLog() itself; an empty log is always found, so nothing is added then.
    if (text.find(log_) == std::string::npos)
        text += "\r\nSocket log:\r\n" + log_;
    // The handler runs before the throw, always with code -1. With quietErrors the caller gets
    // SilentAbort, which SendMailSmtp ends without a warning.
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
    // The socket is closed and reset before raising so the destructor does not close it again; the
    // error number is read before Close can change it.
    if (!sockets::Connect(socket_, address_, port_, timeoutMs_)) {
        const int error = sockets::LastError();
        sockets::Close(socket_);
        socket_ = sockets::kNoSocket;
        RaiseSystemError("Connection error: \"%s\"", error);
    }
    connected_ = true;
    // Prints the four bytes of address_ in memory order. The log is replaced, not appended, so it
    // starts at this connection.
    const auto* b = reinterpret_cast<const unsigned char*>(&address_);
    char line[80];
    std::snprintf(line, sizeof line, "Connected to %d.%d.%d.%d port %d\r\n", b[0], b[1], b[2], b[3], port_);
    log_ = line;
}

void TScryerClientSocket::Disconnect()
{
    // State is cleared before closing, so the object is left disconnected even when Close fails
    // and raises; the log is cleared only when nothing is raised.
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
        // A would-block result returns 0, which SendText answers by waiting until the socket is
        // writable.
        if (sockets::IsWouldBlock(error))
            return 0;
        // Disconnect clears the log, so it is saved and restored to keep the session so far in the
        // raised message.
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
        // Example: 2500 bytes go out as pieces of 1024, 1024 and 452, and onSent reports 1024,
        // 2048 and 2500 of 2500.
        const size_t piece = std::min<size_t>(1024, text.size() - done);
        size_t sent = 0;
        // A blocking send may take part of the piece: go on until all of it is out.
        while (sent < piece) {
            const int n = SendBuffer(text.data() + done + sent, int(piece - sent));
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            // A 0 after a disconnect returns the short count, which SendCommand treats as a failed
            // command.
            if (!connected_)
                return done + sent;
            // The system's buffer is full: the peer takes no more for now.
            const int ready = sockets::WaitWritable(socket_, timeoutMs_);
            // A positive result retries the send. Each wait may take the whole time-out, so the
            // time-out bounds each stall, not the whole text.
            if (ready < 0)
                RaiseSystemError("Error into \"select\": \"%s\"", sockets::LastError());
            if (ready == 0)
                RaiseError("Socket timeout.");
        }
        done += piece;
        if (onSent)
            onSent(*this, done, text.size());
    }
    return done;
}

int TScryerClientSocket::Receive(char* buffer, int size)
{
    const int n = sockets::Receive(socket_, buffer, size);
    if (n < 0) {
        const int error = sockets::LastError();
        if (sockets::IsWouldBlock(error))
            return -1;
        const std::string keep = log_;
        Disconnect();
        log_ = keep;
        RaiseSystemError("Error into \"recv\": \"%s\"", error);
    }
    return n;
}

bool TScryerClientSocket::ReadSome(std::string& into, uint32_t waitMs)
{
    if (!connected_)
        return false;
    const int ready = sockets::WaitReadable(socket_, waitMs);
    if (ready < 0)
        RaiseSystemError("Error into \"select\": \"%s\"", sockets::LastError());
    if (ready == 0)
        return false;
    char buffer[4096];
    const int n = Receive(buffer, int(sizeof buffer));
    if (n < 0)
        return true; // woken without bytes: the caller waits again
    // A zero-byte read after readiness means the peer closed the connection.
    if (n == 0) {
        const std::string keep = log_;
        Disconnect();
        log_ = keep;
        RaiseError("Connection closed by the server.");
    }
    // Bytes go both to the caller's buffer and to the log, so a later error shows what the server
    // said.
    into.append(buffer, size_t(n));
    log_.append(buffer, size_t(n));
    return true;
}

std::string TScryerClientSocket::ReadDatagram(uint32_t waitMs)
{
    if (!connected_ || sockets::WaitReadable(socket_, waitMs) <= 0)
        return "";
    // 65536 bytes covers the largest UDP payload, so one Receive takes a whole datagram; the
    // string then shrinks to the count read, or to empty on -1 or 0.
    std::string buffer(65536, '\0');
    const int n = Receive(&buffer[0], int(buffer.size()));
    buffer.resize(n > 0 ? size_t(n) : 0);
    return buffer;
}

SmtpReply ParseSmtpReply(std::string_view received)
{
    SmtpReply reply;
    const auto malformed = [&reply] {
        reply.state = SmtpReply::Malformed;
        return reply;
    };
    size_t at = 0;
    for (;;) {
        // A line whose LF has not arrived keeps its CR, so a partial "250\r" passes the check
        // below while it waits.
        const size_t end = received.find('\n', at);
        std::string_view line = received.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // What is there of the line is judged at once: a malformed start needs no more bytes.
        for (size_t i = 0; i < 3 && i < line.size(); ++i)
            if (line[i] < '0' || line[i] > '9')
                return malformed();
        // '\0' marks a line that is only the code; having no hyphen, it ends the reply.
        const char after = line.size() > 3 ? line[3] : '\0';
        if (line.size() > 3 && after != ' ' && after != '-' && !(end == std::string_view::npos && after == '\r'))
            return malformed();
        if (end == std::string_view::npos) {
            // Waiting is bounded: an unterminated reply longer than kMaxSmtpReply counts as
            // malformed.
            if (received.size() > kMaxSmtpReply)
                return malformed();
            reply.state = SmtpReply::Incomplete;
            return reply;
        }
        if (line.size() < 3)
            return malformed();
        const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        // code starts at -1, so the first line sets it and each continuation must repeat it.
        // Example: "250-a\r\n250 ok\r\n" is Complete with length 15, but "250-a\r\n251 x\r\n" is
        // Malformed.
        if (reply.code >= 0 && code != reply.code)
            return malformed();
        reply.code = code;
        at = end + 1;
        if (after != '-') {
            reply.state = SmtpReply::Complete;
            // length runs through the final LF, so the caller can erase exactly this reply.
            reply.length = at;
            return reply;
        }
        if (at > kMaxSmtpReply)
            return malformed();
    }
}

void TScryerClientSMTP::Connect()
{
    TScryerClientSocket::Connect();
    // The greeting must be 220; otherwise the session log becomes the error message.
    if (!ReadReply({220}))
        RaiseError(SessionLog());
}

bool TScryerClientSMTP::ReadReply(std::initializer_list<int> accepted)
{
    // Unsigned subtraction of ticks stays correct when the millisecond counter wraps.
    const uint32_t start = sockets::TickMs();
    for (;;) {
        const SmtpReply reply = ParseSmtpReply(pending_);
        if (reply.state == SmtpReply::Malformed) {
            // Malformed bytes are dropped so a later call does not fail on them again.
            pending_.clear();
            return false;
        }
        if (reply.state == SmtpReply::Complete) {
            // Only this reply is removed; any bytes after it stay in pending_ for the next call.
            pending_.erase(0, reply.length);
            for (int a : accepted)
                if (reply.code == a)
                    return true;
            return false;
        }
        const uint32_t spent = sockets::TickMs() - start;
        // The time-out covers the whole reply: with 30000 ms and 12000 already spent, ReadSome
        // waits at most 18000. A true return without bytes just parses again.
        if (spent >= TimeoutMs() || !ReadSome(pending_, TimeoutMs() - spent))
            RaiseError("Socket timeout.");
    }
}
bool TScryerClientSMTP::SendCommand(std::string_view line, std::initializer_list<int> accepted, std::string_view logAs)
{
    // An empty line returns false without sending; Session's command chains stop on that.
    if (line.empty())
        return false;
    std::string text(line);
    // A line already ending in CR LF gets no second one. The message text ends in "." and gets the
    // CR LF that closes DATA.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        text += "\r\n";
    // Only a wholly sent line is logged; with logAs, that text is logged in its place.
    const bool whole = SendText(text) == text.size();
    if (whole) {
        if (logAs.empty()) {
            AppendLog(text);
        } else {
            AppendLog(logAs);
            AppendLog("\r\n");
        }
    }
    // A refusal raises rather than returning false, so true means the line was sent and accepted.
    if (!whole || !ReadReply(accepted))
        RaiseError(SessionLog());
    return true;
}

} // namespace scryer
