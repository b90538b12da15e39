#pragma once

#include <QObject>

// steamcmd never runs twice on one folder: an update check and an update
// take turns. A check is refused while either runs; an update waits for a
// check to end.
class SteamcmdLock : public QObject {
    Q_OBJECT
public:
    enum class Holder { None, Check, Update };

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
    Holder holder_ = Holder::None;
};
