/*
 * Finds out whether an IPv4 port is in use by binding it on all local addresses, for TCP also
 * listening, and then letting go. The answer describes that moment only. Failures of other kinds
 * count as not taken.
 */
#include "platform/port_probe.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace platform {

namespace {

// Windows reports WSAEACCES when another socket holds the port exclusively.
bool means_taken(int error) { return error == WSAEADDRINUSE || error == WSAEACCES; }

}  // namespace

bool port_taken(PortKind kind, std::uint16_t port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    const bool tcp = kind == PortKind::Tcp;
    // Not inherited: a program started meanwhile on another thread must not keep the port.
    const SOCKET s = WSASocketW(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, tcp ? IPPROTO_TCP : IPPROTO_UDP, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
    bool taken = false;
    if (s != INVALID_SOCKET) {
        const BOOL on = TRUE;
        // Without exclusive use, the bind could succeed beside a socket bound to one specific
        // address on the same port.
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR)
            taken = means_taken(WSAGetLastError());
        else if (tcp && listen(s, 1) == SOCKET_ERROR)
            taken = means_taken(WSAGetLastError());
        // Closed only after the error was read, since this call may change it.
        closesocket(s);
    }
    WSACleanup();
    return taken;
}

}  // namespace platform
