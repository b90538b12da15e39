#pragma once

#include <cstdint>

namespace platform {

enum class PortKind { Udp, Tcp };

// Whether another program holds `port` on this machine: the port is bound on
// every IPv4 address (and, for TCP, listened on) for a moment and let go at
// once. Only the system's "address in use" answer counts as taken (on
// Windows also its "access denied", the answer for a port another program
// holds exclusively); any other failure says nothing about the port and
// counts as free, leaving the program that wants the port to report it.
//
// POSIX binds TCP with SO_REUSEADDR, so that the connections a program that
// has just ended leaves behind (TIME_WAIT) do not count; a listening socket
// still does. Windows binds with SO_EXCLUSIVEADDRUSE: without it a bind
// there may succeed beside another program's socket on the same port.
bool port_taken(PortKind kind, std::uint16_t port);

}  // namespace platform
