#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>
#include <utility>

class Log;
class SteamcmdLock;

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
    void give_back();

signals:
    // The turn has come; never during the join, always from the event loop.
    void granted();

private:
    friend class SteamcmdLock;
    SteamcmdTurn(SteamcmdLock& lock, const void* server);

    QPointer<SteamcmdLock> lock_;
    const void* server_;
    bool held_ = false;
};

// steamcmd never runs twice on one application folder, whichever of its
// servers wants it: the servers take turns, in the order they asked. The
// folder has one lock; whoever makes its servers owns it and outlives them.
class SteamcmdLock : public QObject {
    Q_OBJECT
public:
    explicit SteamcmdLock(QObject* parent = nullptr) : QObject(parent) {}

    // A turn for `server` (any address that stands for one server) at the
    // end of the queue; held at once when nobody holds or waits.
    std::shared_ptr<SteamcmdTurn> join(const void* server);

private:
    friend class SteamcmdTurn;
    void leave(SteamcmdTurn& turn);

    std::deque<SteamcmdTurn*> queue_;  // the first one holds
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
