#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

struct AppContext;
class ServerSupervisor;
class ServerConsole;
enum class ServerState;

// The number of player lines in a ListPlayers answer ("0. Name, id" each);
// "No Players Connected" and an answer without output give 0.
int count_player_lines(const QString& answer);

// How many players are online: asked with ListPlayers every INTERVAL while
// the server runs. Unknown until the first answer, after a failure and while
// the server does not run. A failure is logged once, not at every ask, until
// an answer comes again.
class PlayerCount : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds INTERVAL{60'000};
    static constexpr std::chrono::milliseconds ANSWER_WAIT{10'000};

    PlayerCount(AppContext& context, ServerSupervisor& supervisor, ServerConsole& console, QObject* parent = nullptr);

    std::optional<int> count() const { return count_; }
    // "在线玩家: N", or "在线玩家: -" while unknown.
    QString text() const;

signals:
    void changed();

private:
    void on_state_changed(ServerState state);
    void ask(std::uint64_t run);
    void set_count(std::optional<int> count);

    AppContext& context_;
    // Not owned; may go first when both go with the server.
    QPointer<ServerConsole> console_;
    std::optional<int> count_;
    // Each stretch of running has its own series of asks; an answer or timer
    // of an earlier one is void.
    std::uint64_t run_ = 0;
    bool polling_ = false;
    bool failure_logged_ = false;
};
