/*
 * Tests a port by binding a throwaway IPv4 socket to it on all local addresses and, for TCP,
 * listening too.
 */
#include "platform/port_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool port_taken(PortKind kind, std::uint16_t port) {
    const bool tcp = kind == PortKind::Tcp;
    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (tcp) {
        // Without this, connections left in TIME_WAIT by a server that has ended could make bind
        // fail.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // Only EADDRINUSE means taken: a bind refused for another reason, such as EACCES, leaves this
    // false.
    bool taken = false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        taken = errno == EADDRINUSE;
    else if (tcp && ::listen(fd, 1) != 0)
        // Linux checks again for a listener when this socket starts to listen.
        taken = errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

}  // namespace platform
