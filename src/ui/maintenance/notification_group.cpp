/*
 * Builds the group of notification settings: a webhook address with a test button, and a grid of
 * switches made from a table. Each table row yields both a check box and its binding, and all
 * bindings go to the store in one call at the end. The test runs through ServerNotifications,
 * whose outcome arrives in a callback.
 */
#include "ui/maintenance/notification_group.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "core/config/config_store.h"
#include "core/notify/server_notifications.h"
#include "ui/bound_fields.h"
#include "ui/show_notice.h"

namespace {

// Ties a setting to the object name of its check box. A row's place in the table also decides the
// grid cell and the index in `switch_checks`, so reordering rows moves both.
struct SwitchRow {
    ConfigKey key;
    const char* object_name;
};

// Under their texts from CONFIG_TABLE.
constexpr std::array<SwitchRow, 8> NOTIFICATION_SWITCHES{{
    {ConfigKey::NotifyServerReady, "notify_server_ready_check"},
    {ConfigKey::NotifyServerStopped, "notify_server_stopped_check"},
    {ConfigKey::NotifyServerCrashed, "notify_server_crashed_check"},
    {ConfigKey::NotifyAutoRestart, "notify_auto_restart_check"},
    {ConfigKey::NotifyUpdateDone, "notify_update_done_check"},
    {ConfigKey::NotifyUpdateOrBackupFailed, "notify_update_or_backup_failed_check"},
    {ConfigKey::NotifyRestartReminder, "notify_restart_reminder_check"},
    {ConfigKey::NotifyPlayers, "notify_players_check"},
}};

// Two rows of check boxes: the tab stays low enough for a small screen.
constexpr int SWITCH_COLUMNS = 4;

}  // namespace

// The store is used only to bind the fields; the message boxes and the notifications are kept for
// the test button and must outlive its use.
NotificationGroup::NotificationGroup(MessageBoxes& boxes, ConfigStore& store,
                                     ServerNotifications& notifications, QWidget* parent)
    : QGroupBox(QStringLiteral("通知"), parent), boxes_(boxes), notifications_(notifications) {
    setObjectName(QStringLiteral("notification_group"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto* address_row = new QHBoxLayout;
    address_row->setSpacing(8);
    webhook_edit = new QLineEdit;
    webhook_edit->setObjectName(QStringLiteral("webhook_entry"));
    webhook_edit->setMaxLength(std::numeric_limits<int>::max());
    // Whoever has a webhook address can post to its channel, so it is masked on screen. text()
    // still returns the real address.
    webhook_edit->setEchoMode(QLineEdit::Password);
    webhook_edit->setPlaceholderText(QStringLiteral("https://discord.com/api/webhooks/..."));
    auto* address_label = new QLabel(config_label(ConfigKey::NotifyWebhookUrl));
    address_label->setBuddy(webhook_edit);
    address_row->addWidget(address_label);
    address_row->addWidget(webhook_edit, 1);
    test_button = new QPushButton(QStringLiteral("发送测试消息"));
    test_button->setObjectName(QStringLiteral("notify_test_button"));
    address_row->addWidget(test_button);
    layout->addLayout(address_row);

    auto* checks = new QGridLayout;
    checks->setHorizontalSpacing(16);
    checks->setVerticalSpacing(4);
    std::vector<BoundField> fields = {{ConfigKey::NotifyWebhookUrl, webhook_edit}};
    for (std::size_t i = 0; i < NOTIFICATION_SWITCHES.size(); ++i) {
        const SwitchRow& row = NOTIFICATION_SWITCHES[i];
        auto* check = new QCheckBox(config_label(row.key));
        check->setObjectName(QLatin1StringView(row.object_name));
        // Fills row by row: index 5 goes to row 5 / 4 = 1, column 5 % 4 = 1.
        checks->addWidget(check, static_cast<int>(i) / SWITCH_COLUMNS, static_cast<int>(i) % SWITCH_COLUMNS);
        switch_checks[i] = check;
        fields.push_back({row.key, check});
    }
    // One past the last used column, 0 to 3: the empty column takes the spare width and the check
    // boxes stay together on the left.
    checks->setColumnStretch(SWITCH_COLUMNS, 1);
    layout->addLayout(checks);
    bind_fields(store, fields);
    connect(test_button, &QPushButton::clicked, this, [this] {
        // The answer may take a while: the button waits for it, nothing else does.
        test_button->setEnabled(false);
        notifications_.send_test(this, [this](const Notice& outcome) {
            // Enabled again whatever the outcome, and before the notice, so the button does not
            // depend on the notice being closed.
            test_button->setEnabled(true);
            show_notice(boxes_, outcome);
        });
    });
}
