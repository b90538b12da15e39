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
#include "ui/show_notice.h"

namespace {

struct SwitchRow {
    ConfigKey key;
    const char16_t* text;
    const char* object_name;
};

constexpr std::array<SwitchRow, 8> NOTIFICATION_SWITCHES{{
    {ConfigKey::NotifyServerReady, u"服务器就绪", "notify_server_ready_check"},
    {ConfigKey::NotifyServerStopped, u"服务器停止", "notify_server_stopped_check"},
    {ConfigKey::NotifyServerCrashed, u"服务器崩溃", "notify_server_crashed_check"},
    {ConfigKey::NotifyAutoRestart, u"自动重启", "notify_auto_restart_check"},
    {ConfigKey::NotifyUpdateDone, u"更新完成", "notify_update_done_check"},
    {ConfigKey::NotifyUpdateOrBackupFailed, u"更新或备份失败", "notify_update_or_backup_failed_check"},
    {ConfigKey::NotifyRestartReminder, u"计划重启提醒", "notify_restart_reminder_check"},
    {ConfigKey::NotifyPlayers, u"玩家上线/下线", "notify_players_check"},
}};

// Two rows of check boxes: the tab stays low enough for a small screen.
constexpr int SWITCH_COLUMNS = 4;

}  // namespace

NotificationGroup::NotificationGroup(MessageBoxes& boxes, ConfigStore& store,
                                     ServerNotifications& notifications, QWidget* parent)
    : QGroupBox(QStringLiteral("通知"), parent), boxes_(boxes), store_(store), notifications_(notifications) {
    setObjectName(QStringLiteral("notification_group"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto* address_row = new QHBoxLayout;
    address_row->setSpacing(8);
    webhook_edit = new QLineEdit;
    webhook_edit->setObjectName(QStringLiteral("webhook_entry"));
    webhook_edit->setMaxLength(std::numeric_limits<int>::max());
    webhook_edit->setEchoMode(QLineEdit::Password);
    webhook_edit->setPlaceholderText(QStringLiteral("https://discord.com/api/webhooks/..."));
    auto* address_label = new QLabel(QStringLiteral("Webhook 地址"));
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
    for (std::size_t i = 0; i < NOTIFICATION_SWITCHES.size(); ++i) {
        auto* check = new QCheckBox(QString::fromUtf16(NOTIFICATION_SWITCHES[i].text));
        check->setObjectName(QLatin1StringView(NOTIFICATION_SWITCHES[i].object_name));
        checks->addWidget(check, static_cast<int>(i) / SWITCH_COLUMNS, static_cast<int>(i) % SWITCH_COLUMNS);
        switch_checks[i] = check;
    }
    checks->setColumnStretch(SWITCH_COLUMNS, 1);
    layout->addLayout(checks);

    load_from_store();
    connect(webhook_edit, &QLineEdit::textChanged, this, &NotificationGroup::update_store);
    for (QCheckBox* check : switch_checks)
        connect(check, &QCheckBox::toggled, this, &NotificationGroup::update_store);
    connect(test_button, &QPushButton::clicked, this, [this] {
        // The answer may take a while: the button waits for it, nothing else does.
        test_button->setEnabled(false);
        notifications_.send_test(this, [this](const Notice& outcome) {
            test_button->setEnabled(true);
            show_notice(boxes_, outcome);
        });
    });
}

void NotificationGroup::load_from_store() {
    webhook_edit->setText(store_.value(ConfigKey::NotifyWebhookUrl));
    for (std::size_t i = 0; i < NOTIFICATION_SWITCHES.size(); ++i)
        switch_checks[i]->setChecked(store_.flag(NOTIFICATION_SWITCHES[i].key));
}

// The group's fields replace their keys; keys set elsewhere stay as they are.
void NotificationGroup::update_store() {
    ToolConfig config = store_.current();
    config[config_name(ConfigKey::NotifyWebhookUrl)] = webhook_edit->text();
    for (std::size_t i = 0; i < NOTIFICATION_SWITCHES.size(); ++i)
        config[config_name(NOTIFICATION_SWITCHES[i].key)] =
            switch_checks[i]->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    store_.set_current(config);
}
