#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

#include "core/rcon/rcon_client.h"

struct AppContext;
class ServerSupervisor;

// The running server's remote console (RCON), for the operator's commands,
// messages to the players and the tool's own questions (ListPlayers).
class ServerConsole : public QObject {
    Q_OBJECT
public:
    // A command typed by the operator waits this long for its answer.
    static constexpr std::chrono::milliseconds ANSWER_WAIT{10'000};

    ServerConsole(AppContext& context, ServerSupervisor& supervisor, QObject* parent = nullptr);

    // Sends a command typed by the operator and logs "> {command}" and the
    // answer's lines, or why there is none. The admin password never shows.
    // DoExit typed here is a stop asked for: the server's end is no crash.
    void run_command(const QString& command);
    // Tells the players `text` in the game's chat (ServerChat), on one line.
    void broadcast(const QString& text);

    // Sends `command` to the running server; `done` gets the answer on this
    // thread. Without a server process, `done` gets the error "服务器未在运行".
    void send(const QString& command, std::chrono::milliseconds answer_wait, QObject* context,
              std::function<void(const RconReply&)> done);

private:
    AppContext& context_;
    ServerSupervisor& supervisor_;
};
