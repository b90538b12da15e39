/*
 * Shows the online players in a table and turns button presses into kick, ban, unban and copy. The
 * whole table is rebuilt from players_ when the list changes, and again at local midnight, when
 * times shown without a date need one. The commands for a player work from the selected row:
 * selected() reads the player back from the cells, and show_buttons enables the buttons by it. A
 * rebuild therefore has to carry the selection over to the player's new row.
 */
#include "ui/server/online_players_panel.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "core/app/clock.h"
#include "core/server/online_players.h"
#include "ui/message_boxes.h"

namespace {

// COLUMNS comes last and so equals the number of columns, 3.
enum Column { NAME, ID, ONLINE_SINCE, COLUMNS };

QPushButton* new_button(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1StringView(name));
    return button;
}

QTableWidgetItem* new_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// Both times are compared as local dates, not by the hours between them. At 10:00, a player online
// since 09:15 the same day shows 09:15:00, while one online since 23:50 the evening before shows
// the date as well, though less than a day has passed.
QString online_since_text(qint64 online_since_ms, qint64 now_ms) {
    if (online_since_ms <= 0) return QStringLiteral("-");
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(online_since_ms);
    if (since.date() == QDateTime::fromMSecsSinceEpoch(now_ms).date())
        return since.toString(QStringLiteral("HH:mm:ss"));
    return since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

OnlinePlayersPanel::OnlinePlayersPanel(OnlinePlayers& players, Clock& clock, MessageBoxes& boxes,
                                       QWidget* parent)
    : QGroupBox(QStringLiteral("在线玩家"), parent), players_(players), clock_(clock), boxes_(boxes) {
    setObjectName(QStringLiteral("online_players_panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);

    table = new QTableWidget(0, COLUMNS);
    table->setObjectName(QStringLiteral("online_players_table"));
    table->setAccessibleName(QStringLiteral("在线玩家"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("玩家ID"), QStringLiteral("上线时间")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A name of any length stays on its row, cut short with "…".
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font: a text height of 16 pixels gives rows of 24.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(ID, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(ONLINE_SINCE, QHeaderView::ResizeToContents);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    kick_button = new_button(QStringLiteral("踢出"), "kick_player_button");
    ban_button = new_button(QStringLiteral("封禁"), "ban_player_button");
    copy_id_button = new_button(QStringLiteral("复制ID"), "copy_player_id_button");
    unban_button = new_button(QStringLiteral("解除封禁"), "unban_player_button");
    // Unban works on a typed ID and not on the selection, so it stands apart behind the stretch
    // and show_buttons leaves it enabled.
    for (QPushButton* button : {kick_button, ban_button, copy_id_button}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(unban_button);
    layout->addLayout(buttons);

    connect(&players_, &OnlinePlayers::changed, this, &OnlinePlayersPanel::show_players);
    connect(table, &QTableWidget::itemSelectionChanged, this, &OnlinePlayersPanel::show_buttons);
    connect(kick_button, &QPushButton::clicked, this, &OnlinePlayersPanel::kick_selected);
    connect(ban_button, &QPushButton::clicked, this, &OnlinePlayersPanel::ban_selected);
    connect(copy_id_button, &QPushButton::clicked, this, &OnlinePlayersPanel::copy_selected_id);
    connect(unban_button, &QPushButton::clicked, this, &OnlinePlayersPanel::unban);
    // The signal tells only of later changes; this first fill shows the players already listed and
    // sets the buttons.
    show_players();
}

void OnlinePlayersPanel::show_players() {
    // Makes every midnight call armed by an earlier rebuild stale, even when the list is now empty
    // and no new one is armed.
    ++shown_serial_;
    // Has to be read before the rows are cleared, as the cells are the only record of the
    // selection.
    const std::optional<OnlinePlayer> was = selected();
    const std::vector<OnlinePlayer>& players = players_.players();
    const qint64 now_ms = clock_.now_ms();
    // Keeps itemSelectionChanged from running show_buttons on half-filled rows; show_buttons is
    // called once by hand when the table is complete.
    const QSignalBlocker quiet(table);
    // Without a current row either: a current row taken away would pass its selection on to the next.
    table->selectionModel()->clear();
    table->setRowCount(static_cast<int>(players.size()));
    int reselect = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        const OnlinePlayer& player = players[static_cast<std::size_t>(row)];
        QTableWidgetItem* name = new_item(shown_player_name(player.name));
        // The cell's text is the form for display. The name as the list has it goes into UserRole,
        // from where selected() takes it, so that same_player compares like with like.
        name->setData(Qt::UserRole, player.name);
        // The table owns its items and deletes the one that setItem replaces, so rows kept from
        // the last rebuild leak nothing.
        table->setItem(row, NAME, name);
        table->setItem(row, ID, new_item(player.id));
        table->setItem(row, ONLINE_SINCE, new_item(online_since_text(player.online_since_ms, now_ms)));
        if (was && same_player(player, *was)) reselect = row;
    }
    // A player who has left matches no row: nothing is selected and the three buttons go off.
    if (reselect >= 0) table->selectRow(reselect);
    show_buttons();
    if (!players.empty()) show_again_at_midnight();
}

void OnlinePlayersPanel::show_buttons() {
    const std::optional<OnlinePlayer> player = selected();
    // A listed player may have an empty ID; kick, ban and copy all work by ID, so such a row
    // enables none of them.
    const bool with_id = player && !player->id.isEmpty();
    for (QPushButton* button : {kick_button, ban_button, copy_id_button}) button->setEnabled(with_id);
}

std::optional<OnlinePlayer> OnlinePlayersPanel::selected() const {
    const QList<QTableWidgetItem*> items = table->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    // Whole rows are selected and only one at a time, so the first item's row is the row of all of
    // them.
    const int row = items.first()->row();
    OnlinePlayer player;
    player.name = table->item(row, NAME)->data(Qt::UserRole).toString();
    player.id = table->item(row, ID)->text();
    return player;
}

void OnlinePlayersPanel::kick_selected() {
    const std::optional<OnlinePlayer> player = selected();
    if (!player) return;
    // kick answers false for an ID it does not take, and the operator is told so; ban and unban
    // are handled alike.
    if (!players_.kick(player->id)) boxes_.error(QStringLiteral("错误"), QStringLiteral("无效的玩家ID"));
}

void OnlinePlayersPanel::ban_selected() {
    // The list may change while the question waits: the answer is about this player.
    const std::optional<OnlinePlayer> player = selected();
    if (!player) return;
    if (!boxes_.question(QStringLiteral("确认封禁"),
                         QStringLiteral("确定要封禁 %1 吗？").arg(shown_player_name(player->name))))
        return;
    if (!players_.ban(player->id)) boxes_.error(QStringLiteral("错误"), QStringLiteral("无效的玩家ID"));
}

void OnlinePlayersPanel::copy_selected_id() {
    if (const std::optional<OnlinePlayer> player = selected())
        QGuiApplication::clipboard()->setText(player->id);
}

void OnlinePlayersPanel::unban() {
    const std::optional<QString> id =
        boxes_.text_input(QStringLiteral("解除封禁"), QStringLiteral("玩家ID："));
    // Only cancelling ends here; an empty text that was accepted goes on to unban, whose answer
    // decides.
    if (!id) return;
    if (!players_.unban(*id)) boxes_.error(QStringLiteral("错误"), QStringLiteral("无效的玩家ID"));
}

void OnlinePlayersPanel::show_again_at_midnight() {
    const qint64 now_ms = clock_.now_ms();
    const QDateTime midnight(QDateTime::fromMSecsSinceEpoch(now_ms).date().addDays(1), QTime(0, 0));
    // At 23:59:30 the wait is 30000 ms. The lower bound of 1 keeps it positive whatever the
    // subtraction gives.
    const qint64 wait_ms = std::max<qint64>(1, midnight.toMSecsSinceEpoch() - now_ms);
    clock_.call_after(std::chrono::milliseconds(wait_ms), this, [this, serial = shown_serial_] {
        // Calls already armed are not cancelled, only outdated. If rebuilds 4 and 5 fall on one
        // day, the call of 4 finds the serial at 5 and does nothing; that of 5 rebuilds and arms
        // the next, so one live call remains however often the list changes.
        if (serial == shown_serial_) show_players();
    });
}
