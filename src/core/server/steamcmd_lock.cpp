/*
 * Queues those who want to run steamcmd, so that one run follows another. The turn at the front of
 * queue_ holds; when it leaves, the next one is marked held and hears granted from the event loop.
 * A steamcmd that was already running gets a turn of its own, put in front of the queue until it
 * ends or a server takes it over. The queue has plain pointers, so each turn takes itself out when
 * destroyed. ServerSteamcmd joins for one server and logs what it waits for.
 */
#include "core/server/steamcmd_lock.h"

#include <QMetaObject>

#include <algorithm>

#include "core/app/log.h"
#include "core/server/running_programs.h"
#include "platform/child_process.h"

namespace {

const QString WAITING_FOR_ANOTHER_SERVER = QStringLiteral("等待其他服务器的 steamcmd 完成...");
const QString WAITING_FOR_FOUND_RUNNING =
    QStringLiteral("steamcmd 正在运行（由之前的 Quorvane 启动），等待其结束");

}  // namespace

// Members are destroyed in reverse order, so the watch goes before the turn and the process it
// relies on.
struct SteamcmdLock::Found {
    std::int64_t pid = 0;
    std::shared_ptr<platform::ChildProcess> process;
    std::shared_ptr<SteamcmdTurn> turn;
    std::unique_ptr<platform::ExitWatch> watch;
};

SteamcmdTurn::SteamcmdTurn(SteamcmdLock& lock, const void* server) : lock_(&lock), server_(server) {}

SteamcmdTurn::~SteamcmdTurn() { give_back(); }

// Only turns ahead of this one count, and one without a server is passed over. With a found
// steamcmd, A and B queued in that order, A gets false and B true.
bool SteamcmdTurn::behind_another_server() const {
    if (!lock_) return false;
    for (const SteamcmdTurn* turn : lock_->queue_) {
        if (turn == this) return false;
        if (turn->server_ && turn->server_ != server_) return true;
    }
    return false;
}

bool SteamcmdTurn::behind_steamcmd_found_running() const {
    return lock_ && lock_->found_ && lock_->found_->turn.get() != this;
}

// After true this turn no longer holds, and must wait for granted before it starts anything.
bool SteamcmdTurn::wait_for_steamcmd_found_running(const QString& program) {
    if (!held_ || !lock_) return false;
    return lock_->put_first_steamcmd_found_running(program, RunningPrograms());
}

// lock_ is cleared before leaving, so a second call, such as the destructor's after an explicit
// one, does nothing.
void SteamcmdTurn::give_back() {
    held_ = false;
    if (SteamcmdLock* lock = lock_.data()) {
        lock_.clear();
        lock->leave(*this);
    }
}

SteamcmdLock::SteamcmdLock(QObject* parent) : QObject(parent) {}

// The watch's thread ends before the turn goes, so that nothing is granted
// from it any more.
SteamcmdLock::~SteamcmdLock() {
    if (!found_) return;
    found_->watch.reset();
    found_.reset();
}

std::shared_ptr<SteamcmdTurn> SteamcmdLock::join(const void* server) {
    std::shared_ptr<SteamcmdTurn> turn(new SteamcmdTurn(*this, server));
    // Read before the turn is added: the first in an empty queue holds at once, and no granted
    // follows for it.
    turn->held_ = queue_.empty();
    queue_.push_back(turn.get());
    return turn;
}

bool SteamcmdLock::hold_for_steamcmd_found_running(const QString& program, const RunningPrograms& running) {
    if (found_) return true;
    return queue_.empty() && put_first_steamcmd_found_running(program, running);
}

// Only ever called while no steamcmd of ours runs: with no turn in the
// queue, or by the turn that holds before its steamcmd starts.
bool SteamcmdLock::put_first_steamcmd_found_running(const QString& program, const RunningPrograms& running) {
    if (found_) return false;
    for (const std::int64_t pid : running.ids_of(program)) {
        auto opened = platform::ChildProcess::open(pid);
        if (!opened.process) continue;  // it ended meanwhile
        auto found = std::make_unique<Found>();
        found->pid = pid;
        found->process = std::move(opened.process);
        found->turn.reset(new SteamcmdTurn(*this, nullptr));
        found->turn->held_ = true;
        // The holder steps back to second place rather than leaving, so it is the next to be
        // granted.
        if (!queue_.empty()) queue_.front()->held_ = false;
        queue_.push_front(found->turn.get());
        // The end is heard on the watch's thread; queueing it moves the work to the lock's thread,
        // where found_ is already set even if the process ends right away.
        found->watch = std::make_unique<platform::ExitWatch>(found->process, [this](int) {
            QMetaObject::invokeMethod(this, [this] { found_running_ended(); }, Qt::QueuedConnection);
        });
        found_ = std::move(found);
        return true;
    }
    return false;
}

void SteamcmdLock::found_running_ended() {
    if (!found_) return;  // taken over meanwhile: its new owner gives the turn back
    // found_ is emptied before the turn is given back, while the local pointer keeps the turn
    // alive through that call.
    const std::unique_ptr<Found> found = std::move(found_);
    found->watch.reset();
    found->turn->give_back();
}

std::optional<SteamcmdLock::FoundRunning> SteamcmdLock::take_steamcmd_found_running(const void* server) {
    if (!found_) return std::nullopt;
    const std::unique_ptr<Found> found = std::move(found_);
    // An end already queued by this watch finds found_ empty and does nothing. The turn keeps its
    // place at the front, now under the new owner's server.
    found->watch.reset();
    found->turn->server_ = server;
    // It may have ended already, before its end was heard: the new owner's watch tells it at once.
    return FoundRunning{found->pid, found->process, found->turn};
}

void SteamcmdLock::leave(SteamcmdTurn& turn) {
    const auto place = std::find(queue_.begin(), queue_.end(), &turn);
    if (place == queue_.end()) return;
    // A waiting turn just drops out; only the holder's leaving passes the hold on.
    const bool was_holding = place == queue_.begin();
    queue_.erase(place);
    if (!was_holding || queue_.empty()) return;
    // Held from now on, so that no later turn overtakes it; its owner hears
    // from the event loop, never from inside whatever gave the turn back.
    SteamcmdTurn* next = queue_.front();
    next->held_ = true;
    // Should `next` be destroyed before the call runs, the call is dropped and its own leave
    // passes the hold further.
    QMetaObject::invokeMethod(next, [next] { emit next->granted(); }, Qt::QueuedConnection);
}

std::shared_ptr<ServerSteamcmd::Turn> ServerSteamcmd::join(const Log& log) {
    auto turn = lock_.join(this);
    // A turn that waits only behind its own server's turns logs nothing.
    if (!turn->held()) {
        if (turn->behind_another_server())
            log(WAITING_FOR_ANOTHER_SERVER);
        else if (turn->behind_steamcmd_found_running())
            log(WAITING_FOR_FOUND_RUNNING);
    }
    return turn;
}

std::optional<SteamcmdLock::FoundRunning> ServerSteamcmd::take_steamcmd_found_running() {
    auto found = lock_.take_steamcmd_found_running(this);
    if (found) update_turn_ = found->turn;
    return found;
}

bool ServerSteamcmd::wait_for_steamcmd_found_running(Turn& turn, const QString& program, const Log& log) {
    if (!turn.wait_for_steamcmd_found_running(program)) return false;
    log(WAITING_FOR_FOUND_RUNNING);
    return true;
}

// Runs at once when the turn holds and no other steamcmd is found; otherwise each granted repeats
// the whole check. The connection has only a weak pointer, since a shared one would keep the turn
// alive through its own signal. The caller must therefore keep the turn, or `run` is never called,
// and `log` has to outlive the wait.
void ServerSteamcmd::run_in_turn(const std::shared_ptr<Turn>& turn, const QString& program, const Log& log,
                                 QObject* receiver, std::function<void()> run) {
    if (turn->held() && !wait_for_steamcmd_found_running(*turn, program, log)) {
        run();
        return;
    }
    connect(
        turn.get(), &Turn::granted, receiver,
        [this, weak = std::weak_ptr<Turn>(turn), program, &log, receiver, run = std::move(run)]() mutable {
            if (const auto held = weak.lock()) run_in_turn(held, program, log, receiver, std::move(run));
        },
        Qt::SingleShotConnection);
}

std::shared_ptr<ServerSteamcmd::Turn> ServerSteamcmd::join_for_update(const Log& log) {
    auto turn = join(log);
    update_turn_ = turn;
    return turn;
}

// Unlike an update's, this turn is not recorded in update_turn_.
std::shared_ptr<ServerSteamcmd::Turn> ServerSteamcmd::join_for_check(const Log& log) { return join(log); }
