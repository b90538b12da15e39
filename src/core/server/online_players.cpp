/*
 * Keeps the list of players on one server by merging two sources: periodic ListPlayers answers and
 * join or leave lines in the server's log. A change of readiness starts or ends a run of asks; a
 * successful reply passes through parse_player_list to take_answer, which compares it with the
 * current list and announces the differences. Log lines change the list at once and prompt another
 * ask, which fills in the details. The counter run_ ties replies and timers to their run, and
 * joined_by_log_ protects recent arrivals from answers that do not list them yet.
 */
#include "core/server/online_players.h"

#include <QRegularExpression>

#include "core/app/app_context.h"
#include "core/app/printable_text.h"
#include "core/server/server_console.h"
#include "core/server/player_id_list.h"
#include "core/server/server_log.h"
#include "core/server/server_supervisor.h"

namespace {

const QRegularExpression LINE_BREAKS(QStringLiteral("\\r\\n|\\n|\\r"));

}  // namespace

bool same_player(const OnlinePlayer& a, const OnlinePlayer& b) {
    if (!a.id.isEmpty() && !b.id.isEmpty()) return a.id.compare(b.id, Qt::CaseInsensitive) == 0;
    return a.name == b.name;
}

std::vector<OnlinePlayer> parse_player_list(const QString& answer) {
    // The name group is greedy, so it runs to the last comma that still leaves an ID without
    // spaces: "3. Smith, John, 0002ab" gives the name "Smith, John" and the ID "0002ab".
    static const QRegularExpression player_line(QStringLiteral("^\\s*\\d+\\.\\s?(.*),\\s*(\\S+)\\s*$"));
    std::vector<OnlinePlayer> players;
    for (const QString& line : answer.split(LINE_BREAKS)) {
        const auto match = player_line.match(line);
        if (match.hasMatch()) players.push_back({match.captured(1), match.captured(2), 0});
    }
    return players;
}

// The whole line, with nothing before the name but the time prefixes (which
// are never part of it): a chat line ("2026.12.18_02.10.00: Mallory (Mal):
// Bob joined this ARK!") ends the same way and must not make a player come or go.
std::optional<PlayerLogEvent> parse_player_log_line(const QString& line) {
    // "[2026.12.18-02.10.00:123][  0]2026.12.18_02.10.00: Name [UniqueNetId:... Platform:...] joined this ARK!"
    static const QRegularExpression event(QStringLiteral(
        "^(?>(?:\\[\\d{4}\\.\\d{2}\\.\\d{2}-\\d{2}\\.\\d{2}\\.\\d{2}:\\d{3}\\]\\[\\s*\\d+\\])?)"
        "(?>(?:\\d{4}\\.\\d{2}\\.\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}: )?)"
        "(\\S.*?)(?: \\[UniqueNetId:([0-9A-Fa-f]+) Platform:[^\\]]*\\])? (joined|left) this ARK!\\s*$"));
    if (!line.contains(QLatin1StringView(" this ARK!"))) return std::nullopt;
    // The time prefixes sit in atomic groups: once matched, they cannot be given back by
    // backtracking and end up in the name.
    const auto match = event.match(line);
    if (!match.hasMatch()) return std::nullopt;
    const QString name = match.captured(1);
    // The chat's separator, also where the space after it begins what
    // follows the name: what comes after it is what someone typed.
    if (name.contains(QLatin1StringView(": ")) || name.endsWith(u':')) return std::nullopt;
    return PlayerLogEvent{match.captured(3) == QLatin1StringView("joined") ? PlayerLogEvent::Kind::Joined
                                                                           : PlayerLogEvent::Kind::Left,
                          name, match.captured(2)};
}

QString shown_player_name(const QString& name) {
    QString shown = printable_text(name.left(SHOWN_NAME_LIMIT));
    for (QChar& c : shown)
        if (c == u'\t' || c.category() == QChar::Other_Format) c = QChar::ReplacementCharacter;
    if (name.size() > SHOWN_NAME_LIMIT) shown += u'…';
    return shown;
}

OnlinePlayers::OnlinePlayers(AppContext& context, ServerSupervisor& supervisor, ServerConsole& console,
                             QObject* parent)
    : QObject(parent), context_(context), supervisor_(supervisor), console_(&console) {
    connect(&supervisor, &ServerSupervisor::state_changed, this, &OnlinePlayers::on_state_changed);
    connect(&supervisor.server_log(), &ServerLogFollower::lines_added, this, &OnlinePlayers::on_log_lines);
    // A server that is ready already may send no further change, so the current state is taken up
    // here.
    on_state_changed(supervisor.state());
}

std::optional<int> OnlinePlayers::count() const {
    if (!known_) return std::nullopt;
    return static_cast<int>(players_.size());
}

QString OnlinePlayers::text() const {
    const auto players = count();
    return QStringLiteral("在线玩家: ") + (players ? QString::number(*players) : QStringLiteral("-"));
}

// Operations on a ready server (a backup, a save) leave the list as it is:
// the players stay on meanwhile.
void OnlinePlayers::on_state_changed(ServerState) {
    const bool ready = supervisor_.server_ready();
    if (ready && !polling_) {
        polling_ = true;
        failure_logged_ = false;
        failures_ = 0;
        // Found running when the tool started: its players were there before.
        quiet_answer_ = !supervisor_.started_here();
        // Raised before ask_now, which hands the new number on: replies and timers of the former
        // run then no longer match.
        ++run_;
        ask_now();
    } else if (!ready && polling_) {
        polling_ = false;
        ++run_;
        forget();
    }
}

void OnlinePlayers::on_log_lines(const ServerLogLines& added) {
    if (!added.fresh || !polling_) return;
    bool changed_here = false;
    for (const QString& line : added.lines) {
        const auto event = parse_player_log_line(line);
        if (!event) continue;
        const OnlinePlayer player{event->name, event->id, context_.clock->now_ms()};
        const auto found = std::find_if(players_.begin(), players_.end(),
                                        [&](const OnlinePlayer& online) { return same_player(online, player); });
        // The old entry goes first and a join puts a new one in its place, so a repeated join
        // restarts the grace time and a departure ends it.
        std::erase_if(joined_by_log_, [&](const OnlinePlayer& joined) { return same_player(joined, player); });
        if (event->kind == PlayerLogEvent::Kind::Joined) joined_by_log_.push_back(player);
        if (event->kind == PlayerLogEvent::Kind::Joined && found == players_.end()) {
            players_.push_back(player);
            context_.log(QStringLiteral("玩家上线：") + shown_player_name(player.name));
            emit player_joined(player.name);
            changed_here = true;
        } else if (event->kind == PlayerLogEvent::Kind::Left && found != players_.end()) {
            context_.log(QStringLiteral("玩家下线：") + shown_player_name(found->name));
            emit player_left(found->name);
            players_.erase(found);
            changed_here = true;
        }
    }
    if (!changed_here) return;
    emit changed();
    // The list has the IDs the log may lack, and names the log may have missed.
    ask_now();
}

void OnlinePlayers::ask_now() {
    if (polling_) ask(run_);
}

void OnlinePlayers::ask(std::uint64_t run) {
    // Without an admin password there is no console to ask: the count stays unknown.
    if (run != run_ || !console_ || supervisor_.rcon_target().password.isEmpty()) return;
    // One ListPlayers at a time: however many requests come in meanwhile, the flag turns them into
    // a single further ask.
    if (asking_) {
        ask_again_ = true;
        return;
    }
    asking_ = true;
    console_->send(QStringLiteral("ListPlayers"), ANSWER_WAIT, this, [this, run](const RconReply& reply) {
        if (run != run_) return;
        asking_ = false;
        if (reply.ok()) {
            failures_ = 0;
            failure_logged_ = false;
            take_answer(parse_player_list(reply.text));
        } else {
            // The log may tell of readiness a moment before the console
            // opens: a first failure is asked again soon, without a line.
            if (++failures_ == 1) {
                // This ask takes the place of the regular one: it raises asks_, so the timer set
                // along with the failed ask finds a newer serial and does nothing.
                context_.clock->call_after(RETRY, this, [this, run] { ask(run); });
            } else if (!std::exchange(failure_logged_, true)) {
                // The second failure in a row is logged; later ones stay silent until an answer
                // resets the flag.
                context_.log(QStringLiteral("无法获取在线玩家：") + reply.error);
            }
            forget();
        }
        // After a failure forget has cleared the flag, so repeating is left to the timers.
        if (std::exchange(ask_again_, false)) ask(run);
    });
    // The series goes on from this ask, whatever made it.
    const std::uint64_t serial = ++asks_;
    // With ask 1 at 0 s and a log-prompted ask 2 at 40 s, the timer at 60 s carries serial 1 and
    // is ignored; the one at 100 s asks.
    context_.clock->call_after(INTERVAL, this, [this, run, serial] {
        if (serial == asks_) ask(run);
    });
}

void OnlinePlayers::take_answer(const std::vector<OnlinePlayer>& listed) {
    // Used up by the first answer that succeeds: a failed ask leaves it set, so the players found
    // after a retry are still not announced as arrivals.
    const bool quiet = std::exchange(quiet_answer_, false);
    const qint64 now = context_.clock->now_ms();
    std::vector<OnlinePlayer> now_online;
    now_online.reserve(listed.size());
    for (const OnlinePlayer& player : listed) {
        const auto known = std::find_if(players_.begin(), players_.end(),
                                        [&](const OnlinePlayer& online) { return same_player(online, player); });
        OnlinePlayer online = player;
        online.online_since_ms = known != players_.end() ? known->online_since_ms : now;
        if (known == players_.end() && !quiet) {
            context_.log(QStringLiteral("玩家上线：") + shown_player_name(player.name));
            emit player_joined(player.name);
        }
        now_online.push_back(online);
        std::erase_if(joined_by_log_, [&](const OnlinePlayer& joined) { return same_player(joined, player); });
    }
    // A join logged at 0 ms still shields its player at 59,999 ms; at 60,000 ms the entry goes,
    // and a player still unlisted counts as gone.
    std::erase_if(joined_by_log_,
                  [&](const OnlinePlayer& joined) { return now - joined.online_since_ms >= JOIN_GRACE.count(); });
    for (const OnlinePlayer& joined : joined_by_log_) {
        const auto known = std::find_if(players_.begin(), players_.end(),
                                        [&](const OnlinePlayer& online) { return same_player(online, joined); });
        if (known != players_.end()) now_online.push_back(*known);
    }
    if (!quiet) {
        for (const OnlinePlayer& before : players_) {
            const bool still = std::any_of(now_online.begin(), now_online.end(),
                                           [&](const OnlinePlayer& online) { return same_player(online, before); });
            if (!still) {
                context_.log(QStringLiteral("玩家下线：") + shown_player_name(before.name));
                emit player_left(before.name);
            }
        }
    }
    // Carrying over the first-seen times lets an unchanged answer compare equal. A first answer is
    // passed on even when empty, as it turns the unknown count into 0.
    if (known_ && now_online == players_) return;
    players_ = std::move(now_online);
    known_ = true;
    emit changed();
}

void OnlinePlayers::forget() {
    joined_by_log_.clear();
    // A reply of an ended run returns before it clears this flag, so it is cleared here; otherwise
    // the next run would wait forever for an answer.
    asking_ = false;
    ask_again_ = false;
    // Log lines can add players before the first answer, so the list may hold some while known_ is
    // false.
    if (!known_ && players_.empty()) return;
    known_ = false;
    players_.clear();
    emit changed();
}

bool OnlinePlayers::send_about(const QString& command, const QString& id) {
    // Checked before the ID is joined to the command, so no other text reaches the console this
    // way.
    if (!is_player_id(id) || !console_) return false;
    console_->run_command(command + u' ' + id);
    ask_now();
    return true;
}

bool OnlinePlayers::kick(const QString& id) { return send_about(QStringLiteral("KickPlayer"), id.trimmed()); }
bool OnlinePlayers::ban(const QString& id) { return send_about(QStringLiteral("BanPlayer"), id.trimmed()); }
bool OnlinePlayers::unban(const QString& id) { return send_about(QStringLiteral("UnbanPlayer"), id.trimmed()); }
