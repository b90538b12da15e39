#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

// Puts a copy of the fake program at `target` (creating folders) with the
// given behaviour (keys as described in fake_program_behaviour.h).
void install_fake_program(const QString& target, const QMap<QString, QString>& behaviour = {});

// `text` in the escapes of a behaviour value (\n, \r, \\, \xNN), in the
// bytes a system program would write it: UTF-8 on POSIX, the ANSI code page
// on Windows. For a fake that stands in for certutil, schtasks and the like.
QString as_system_program_writes(const QString& text);

// The fake program's own bytes, and its behaviour file alone at `target`:
// for a test in which the program arrives some other way (unpacked from a zip).
QByteArray fake_program_bytes();
void write_fake_program_behaviour(const QString& target, const QMap<QString, QString>& behaviour);

// The same for the fake server, which also answers RCON when its command line
// turns RCON on (keys as described in fake_server.cpp).
void install_fake_server(const QString& target, const QMap<QString, QString>& behaviour = {});

// The commands the fake server at `target` received on logged-in RCON
// connections so far, in order.
QStringList fake_server_commands(const QString& target);

// A TCP port for a server the test starts later: nobody listens on it now,
// on any address, and it lies below the ports the system hands out by itself
// (from 32768 on Linux, 49152 on Windows), so another program that asks the
// system for a port, as every outgoing connection does, cannot get it before
// the server listens. Only a program that names this very port can.
quint16 free_tcp_port();
// The same for a UDP port, as a game port.
quint16 free_udp_port();

struct FakeRun {
    QString exe_dir;
    QString cwd;
    QStringList args;
    // On Windows the command line as one text, before it was split into args.
    QString command_line;
};

// What the fake at `target` recorded so far, one entry per start.
std::vector<FakeRun> fake_program_runs(const QString& target);

// Waits (running the event loop) until `count` starts were recorded.
bool wait_for_fake_runs(const QString& target, int count, int timeout_ms = 10000);

// Removes a fake and its files. Windows keeps a program's file while it is
// still ending after it recorded its run, so the removal is tried for a while.
void remove_fake_program(const QString& target);
