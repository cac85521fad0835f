// A TCP socket of the tests' own peers on 127.0.0.1, on a port the system picks.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// Starts Winsock (pair each call with WSACleanup), binds to 127.0.0.1 and, with `listening`,
// listens; INVALID_SOCKET when that fails. `port` is the port it got.
inline SOCKET LoopbackSocket(uint16_t& port, bool listening = true)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        (listening && listen(s, 8) != 0) || getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(at.sin_port);
    return s;
}
