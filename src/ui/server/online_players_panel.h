#pragma once

#include <QGroupBox>
#include <QString>

#include <cstdint>
#include <optional>

#include "core/server/online_players.h"

class Clock;
class MessageBoxes;
class QPushButton;
class QTableWidget;

// When a player came online, as the list shows it: the local time of day, with
// its date when that is not the day of `now_ms`; "-" when unknown (0).
QString online_since_text(qint64 online_since_ms, qint64 now_ms);

// "在线玩家": one row a player (名称, 玩家ID, 上线时间) as OnlinePlayers lists
// them, shown again whenever the list changes, and the operator's commands:
// kick, ban (after a question) and copy the ID of the selected player, and
// unban by an ID the operator types. Names are outside text: shown as plain
// text on one row (see shown_player_name), elided when the column is narrower.
class OnlinePlayersPanel : public QGroupBox {
    Q_OBJECT
public:
    OnlinePlayersPanel(OnlinePlayers& players, Clock& clock, MessageBoxes& boxes, QWidget* parent = nullptr);

    QTableWidget* table = nullptr;
    QPushButton* kick_button = nullptr;
    QPushButton* ban_button = nullptr;
    QPushButton* copy_id_button = nullptr;
    QPushButton* unban_button = nullptr;

private:
    void show_players();
    void show_buttons();
    // The selected row's player (name and ID), or none.
    std::optional<OnlinePlayer> selected() const;
    void kick_selected();
    void ban_selected();
    void copy_selected_id();
    void unban();
    // A day later, a time shown without its date needs it.
    void show_again_at_midnight();

    OnlinePlayers& players_;
    Clock& clock_;
    MessageBoxes& boxes_;
    std::uint64_t shown_serial_ = 0;
};
