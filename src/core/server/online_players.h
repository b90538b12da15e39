#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

struct AppContext;
class ServerSupervisor;
class ServerConsole;
struct ServerLogLines;
enum class ServerState;

struct OnlinePlayer {
    // As the server gave it: shown as plain text only (see shown_player_name).
    QString name;
    // 32 hexadecimal characters, as the server gave them; may be empty when
    // only the log named the player.
    QString id;
    // When the tool first saw the player online (wall clock of the tool's clock).
    qint64 online_since_ms = 0;

    bool operator==(const OnlinePlayer&) const = default;
};

// Whether two entries are the same player: by ID, or by name where one of
// them lacks its ID (the log may name a player before the list gives the ID).
bool same_player(const OnlinePlayer& a, const OnlinePlayer& b);

// The players of a ListPlayers answer ("0. Name, 0002b0a1..." a line; "No
// Players Connected" and an answer without output give none). A name may hold
// commas: the ID is what follows the last one. online_since_ms is left 0.
std::vector<OnlinePlayer> parse_player_list(const QString& answer);

// A player's arrival or departure, as the server's log tells it:
// "<name> [UniqueNetId:<id> Platform:<platform>] joined this ARK!" (or
// "left this ARK!"), after the log's time prefixes; the ID part may be missing.
struct PlayerLogEvent {
    enum class Kind { Joined, Left };
    Kind kind = Kind::Joined;
    QString name;
    QString id;
};
std::optional<PlayerLogEvent> parse_player_log_line(const QString& line);

// A player's name as the tool shows and logs it: what printable_text replaces,
// and also tabs and format characters (which could turn a log line's text
// around), become U+FFFD, and a name longer than SHOWN_NAME_LIMIT ends in "…".
inline constexpr int SHOWN_NAME_LIMIT = 200;
QString shown_player_name(const QString& name);

// Who is online on one server: asked with ListPlayers every INTERVAL while
// the server is ready, and at once when its log tells of a player joining or
// leaving. Arrivals and departures are logged ("玩家上线：{name}",
// "玩家下线：{name}"); the first answer about a server that was found running
// only learns who is there. Unknown while the server is not ready, until the
// first answer and after a failure; a failure is logged once, not at every
// ask, until an answer comes again.
class OnlinePlayers : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds INTERVAL{60'000};
    static constexpr std::chrono::milliseconds ANSWER_WAIT{10'000};
    // A player the log says has joined may not be listed yet while still
    // arriving: an answer without them does not count them gone this soon.
    static constexpr std::chrono::milliseconds JOIN_GRACE{60'000};
    // How soon a first failed ask is made again.
    static constexpr std::chrono::milliseconds RETRY{10'000};

    OnlinePlayers(AppContext& context, ServerSupervisor& supervisor, ServerConsole& console,
                  QObject* parent = nullptr);

    // In the order the server listed them (players the log named first come last).
    const std::vector<OnlinePlayer>& players() const { return players_; }
    // Unknown while the list is.
    std::optional<int> count() const;
    // "在线玩家: N", or "在线玩家: -" while unknown.
    QString text() const;

    // The operator's commands about one player (KickPlayer, BanPlayer,
    // UnbanPlayer {id}); sent and logged as the console's are, the list asked
    // again after them. False, with nothing sent, for a text that is not a player ID.
    bool kick(const QString& id);
    bool ban(const QString& id);
    bool unban(const QString& id);

signals:
    void changed();
    // A player has come or gone, as logged; the name as the server gave it.
    void player_joined(const QString& name);
    void player_left(const QString& name);

private:
    void on_state_changed(ServerState state);
    void on_log_lines(const ServerLogLines& added);
    void ask_now();
    void ask(std::uint64_t run);
    void take_answer(const std::vector<OnlinePlayer>& listed);
    void forget();
    bool send_about(const QString& command, const QString& id);

    AppContext& context_;
    ServerSupervisor& supervisor_;
    // Not owned; may go first when both go with the server.
    QPointer<ServerConsole> console_;
    std::vector<OnlinePlayer> players_;
    // Players the log said had joined, and when, until a list names them.
    std::vector<OnlinePlayer> joined_by_log_;
    bool known_ = false;
    // The next answer only learns who is there (a server found running).
    bool quiet_answer_ = false;
    // Each stretch of readiness has its own series of asks; an answer or timer
    // of an earlier one is void.
    std::uint64_t run_ = 0;
    bool polling_ = false;
    bool asking_ = false;
    // Asked for while an answer was awaited: asked once more after it.
    bool ask_again_ = false;
    // Counts the asks; only the latest one's timer asks again.
    std::uint64_t asks_ = 0;
    bool failure_logged_ = false;
    // Failed asks in a row.
    int failures_ = 0;
};
