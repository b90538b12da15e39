#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Log;
class RunningPrograms;
class SteamcmdLock;

namespace platform {
class ChildProcess;
}  // namespace platform

// A place in the folder's queue for steamcmd, then the hold of it, until it
// is given back or dropped: a turn that goes while it waits leaves the queue,
// one that goes while it holds lets the next one in.
class SteamcmdTurn : public QObject {
    Q_OBJECT
public:
    ~SteamcmdTurn() override;

    bool held() const { return held_; }
    // Whether a turn of another server stands before this one.
    bool behind_another_server() const;
    // Whether a steamcmd found running holds the folder's turn, this one waiting behind it.
    bool behind_steamcmd_found_running() const;
    // Looked at by the turn that holds, right before its steamcmd runs: a
    // steamcmd of the folder (`program`, with the system's separators) that
    // runs all the same is none of ours, and holds the turn from now on; this
    // one waits behind it and is granted again once it has ended. True when it waits.
    bool wait_for_steamcmd_found_running(const QString& program);
    void give_back();

signals:
    // The turn has come; never during the join, always from the event loop.
    void granted();

private:
    friend class SteamcmdLock;
    SteamcmdTurn(SteamcmdLock& lock, const void* server);

    QPointer<SteamcmdLock> lock_;
    const void* server_;  // null for a steamcmd found running
    bool held_ = false;
};

// steamcmd never runs twice on one application folder, whichever of its
// servers wants it: the servers take turns, in the order they asked. The
// folder has one lock; whoever makes its servers owns it and outlives them.
//
// A steamcmd of the folder that none of the turns started (an earlier tool
// closed and left it running, or the operator started it) is as good as a
// turn that holds: whichever server runs, nothing here starts another
// steamcmd beside it, and the turns wait until it has ended.
class SteamcmdLock : public QObject {
    Q_OBJECT
public:
    explicit SteamcmdLock(QObject* parent = nullptr);
    ~SteamcmdLock() override;

    // A turn for `server` (any address that stands for one server) at the
    // end of the queue; held at once when nobody holds or waits.
    std::shared_ptr<SteamcmdTurn> join(const void* server);

    // At start-up: a steamcmd of the folder (`program`, with the system's
    // separators) found running holds the turn until it ends. Looked for only
    // while no turn holds or waits, when no steamcmd of ours can run. True
    // when a steamcmd found running holds the turn now.
    bool hold_for_steamcmd_found_running(const QString& program, const RunningPrograms& running);

    // The steamcmd found running, with the turn it holds, for a server that
    // watches it and gives the turn back once it has read what steamcmd left.
    struct FoundRunning {
        std::int64_t pid = 0;
        std::shared_ptr<platform::ChildProcess> process;
        std::shared_ptr<SteamcmdTurn> turn;
    };
    // Nothing when no steamcmd found running holds the turn, or one is taken already.
    std::optional<FoundRunning> take_steamcmd_found_running(const void* server);

private:
    friend class SteamcmdTurn;
    struct Found;

    void leave(SteamcmdTurn& turn);
    bool put_first_steamcmd_found_running(const QString& program, const RunningPrograms& running);
    void found_running_ended();

    std::deque<SteamcmdTurn*> queue_;  // the first one holds
    // While a steamcmd found running holds the turn for the lock itself.
    std::unique_ptr<Found> found_;
};

// One server's side of the folder's steamcmd. Among themselves its update
// check and its update take turns as on a folder of one server: a check is
// refused while the update runs, and the update waits for the check. Both
// queue behind other servers' turns, saying so in the log.
class ServerSteamcmd : public QObject {
    Q_OBJECT
public:
    enum class Holder { None, Check, Update };
    using Turn = SteamcmdTurn;

    explicit ServerSteamcmd(SteamcmdLock& lock) : lock_(lock) {}

    // A turn at the folder's steamcmd; `log` hears once when another
    // server's turn comes first. A check of this server may share the
    // update's turn while it holds steamcmd before its run.
    std::shared_ptr<Turn> join_for_update(const Log& log);
    std::shared_ptr<Turn> join_for_check(const Log& log);
    // A steamcmd found running at start-up, taken over as this server's update.
    std::optional<SteamcmdLock::FoundRunning> take_steamcmd_found_running();
    // See SteamcmdLock::hold_for_steamcmd_found_running.
    void hold_for_steamcmd_found_running(const QString& program, const RunningPrograms& running) {
        lock_.hold_for_steamcmd_found_running(program, running);
    }
    // Right before this server's steamcmd runs in `turn`: waits behind a
    // steamcmd of the folder found running, saying so in `log`. True when it
    // waits; `turn` is granted again once that one has ended.
    bool wait_for_steamcmd_found_running(Turn& turn, const QString& program, const Log& log);
    // Calls `run` once `turn` holds and no steamcmd found running is to be
    // waited for; never when `receiver` or the turn has gone first.
    void run_in_turn(const std::shared_ptr<Turn>& turn, const QString& program, const Log& log,
                     QObject* receiver, std::function<void()> run);
    // The turn of this server's update, while it waits or holds; null otherwise.
    std::shared_ptr<Turn> update_turn() const { return update_turn_.lock(); }

    // What of this server runs now: its check (or waits for its turn), or its
    // steamcmd update. The update takes it only once its turn has come.
    Holder holder() const { return holder_; }
    bool take(Holder holder) {
        if (holder_ != Holder::None) return false;
        holder_ = holder;
        if (holder == Holder::Check) emit check_running_changed(true);
        return true;
    }
    void release() {
        const Holder was = std::exchange(holder_, Holder::None);
        if (was == Holder::Check) emit check_running_changed(false);
        if (was != Holder::None) emit released();
    }

signals:
    void released();
    void check_running_changed(bool running);

private:
    std::shared_ptr<Turn> join(const Log& log);

    SteamcmdLock& lock_;
    std::weak_ptr<Turn> update_turn_;
    Holder holder_ = Holder::None;
};
