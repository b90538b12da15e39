#include "core/server/steamcmd_lock.h"

#include <QMetaObject>

#include <algorithm>

#include "core/app/log.h"

SteamcmdTurn::SteamcmdTurn(SteamcmdLock& lock, const void* server) : lock_(&lock), server_(server) {}

SteamcmdTurn::~SteamcmdTurn() { give_back(); }

bool SteamcmdTurn::behind_another_server() const {
    if (!lock_) return false;
    for (const SteamcmdTurn* turn : lock_->queue_) {
        if (turn == this) return false;
        if (turn->server_ != server_) return true;
    }
    return false;
}

void SteamcmdTurn::give_back() {
    held_ = false;
    if (SteamcmdLock* lock = lock_.data()) {
        lock_.clear();
        lock->leave(*this);
    }
}

std::shared_ptr<SteamcmdTurn> SteamcmdLock::join(const void* server) {
    std::shared_ptr<SteamcmdTurn> turn(new SteamcmdTurn(*this, server));
    turn->held_ = queue_.empty();
    queue_.push_back(turn.get());
    return turn;
}

void SteamcmdLock::leave(SteamcmdTurn& turn) {
    const auto place = std::find(queue_.begin(), queue_.end(), &turn);
    if (place == queue_.end()) return;
    const bool was_holding = place == queue_.begin();
    queue_.erase(place);
    if (!was_holding || queue_.empty()) return;
    // Held from now on, so that no later turn overtakes it; its owner hears
    // from the event loop, never from inside whatever gave the turn back.
    SteamcmdTurn* next = queue_.front();
    next->held_ = true;
    QMetaObject::invokeMethod(next, [next] { emit next->granted(); }, Qt::QueuedConnection);
}

std::shared_ptr<ServerSteamcmd::Turn> ServerSteamcmd::join(const Log& log) {
    auto turn = lock_.join(this);
    if (!turn->held() && turn->behind_another_server())
        log(QStringLiteral("等待其他服务器的 steamcmd 完成..."));
    return turn;
}

std::shared_ptr<ServerSteamcmd::Turn> ServerSteamcmd::join_for_update(const Log& log) {
    auto turn = join(log);
    update_turn_ = turn;
    return turn;
}

std::shared_ptr<ServerSteamcmd::Turn> ServerSteamcmd::join_for_check(const Log& log) { return join(log); }
