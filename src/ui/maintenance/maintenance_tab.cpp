#include "ui/maintenance/maintenance_tab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

#include "core/app/app_context.h"
#include "core/config/config_store.h"
#include "core/maintenance/maintenance_scheduler.h"
#include "core/server/server_supervisor.h"

namespace {

QLineEdit* new_entry(const char* name, int chars) {
    auto* entry = new QLineEdit;
    entry->setObjectName(QLatin1StringView(name));
    entry->setMaxLength(std::numeric_limits<int>::max());
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 10);
    return entry;
}

QPushButton* new_button(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1StringView(name));
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(text) + 24);
    return button;
}

QCheckBox* new_check(const QString& text, const char* name) {
    auto* check = new QCheckBox(text);
    check->setObjectName(QLatin1StringView(name));
    return check;
}

// A label in front of its field, which it names for keyboard and screen-reader users.
void add_row(QGridLayout* grid, int row, const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, Qt::AlignLeft);
}

QString flag_text(const QCheckBox* check) {
    return check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

MaintenanceTab::MaintenanceTab(AppContext& context, ConfigStore& store, MaintenanceScheduler& scheduler,
                               QWidget* page)
    : QWidget(page), context_(context), store_(store), scheduler_(scheduler) {
    setObjectName(QStringLiteral("maintenance_tab"));
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->addWidget(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);

    auto* restart_group = new QGroupBox(QStringLiteral("计划重启"));
    auto* restart_grid = new QGridLayout(restart_group);
    restart_grid->setHorizontalSpacing(12);
    restart_grid->setVerticalSpacing(10);
    restart_times_entry = new_entry("restart_times_entry", 30);
    restart_times_entry->setPlaceholderText(QStringLiteral("例如 04:00,16:00"));
    reminder_minutes_entry = new_entry("reminder_minutes_entry", 30);
    reminder_text_entry = new_entry("reminder_text_entry", 60);
    add_row(restart_grid, 0, QStringLiteral("计划重启时间"), restart_times_entry);
    add_row(restart_grid, 1, QStringLiteral("重启前提醒(分钟)"), reminder_minutes_entry);
    add_row(restart_grid, 2, QStringLiteral("提醒内容"), reminder_text_entry);
    auto* countdown_row = new QHBoxLayout;
    countdown_row->setSpacing(8);
    countdown_button = new_button(QStringLiteral("立即重启(倒计时)"), "countdown_button");
    cancel_restart_button = new_button(QStringLiteral("取消重启"), "cancel_restart_button");
    schedule_label = new QLabel;
    schedule_label->setObjectName(QStringLiteral("schedule_label"));
    countdown_row->addWidget(countdown_button);
    countdown_row->addWidget(cancel_restart_button);
    countdown_row->addSpacing(12);
    countdown_row->addWidget(schedule_label, 1);
    restart_grid->addLayout(countdown_row, 3, 1);
    restart_grid->setColumnStretch(1, 1);
    layout->addWidget(restart_group);

    auto* update_group = new QGroupBox(QStringLiteral("更新"));
    auto* update_grid = new QGridLayout(update_group);
    update_grid->setHorizontalSpacing(12);
    update_grid->setVerticalSpacing(10);
    version_label = new QLabel;
    version_label->setObjectName(QStringLiteral("version_label"));
    check_update_button = new_button(QStringLiteral("检查更新"), "check_update_button");
    auto* version_row = new QHBoxLayout;
    version_row->addWidget(version_label);
    version_row->addSpacing(12);
    version_row->addWidget(check_update_button);
    version_row->addStretch(1);
    update_grid->addLayout(version_row, 0, 0, 1, 2);
    // The interval belongs to the automatic check: on its row.
    auto_check_check = new_check(QStringLiteral("自动检查更新"), "auto_check_check");
    check_interval_entry = new_entry("check_interval_entry", 8);
    auto* interval_label = new QLabel(QStringLiteral("检查间隔(分钟)"));
    interval_label->setBuddy(check_interval_entry);
    auto* auto_check_row = new QHBoxLayout;
    auto_check_row->setSpacing(8);
    auto_check_row->addWidget(auto_check_check);
    auto_check_row->addSpacing(24);
    auto_check_row->addWidget(interval_label);
    auto_check_row->addWidget(check_interval_entry);
    auto_check_row->addStretch(1);
    update_grid->addLayout(auto_check_row, 1, 0, 1, 2);
    update_on_restart_check = new_check(QStringLiteral("重启时自动更新"), "update_on_restart_check");
    update_when_found_check = new_check(QStringLiteral("发现更新时自动更新"), "update_when_found_check");
    update_grid->addWidget(update_on_restart_check, 2, 0, 1, 2);
    update_grid->addWidget(update_when_found_check, 3, 0, 1, 2);
    update_grid->setColumnStretch(1, 1);
    layout->addWidget(update_group);

    auto* save_row = new QHBoxLayout;
    save_button = new_button(QStringLiteral("保存配置"), "maintenance_save_button");
    save_row->addWidget(save_button);
    save_row->addStretch(1);
    layout->addLayout(save_row);
    layout->addStretch(1);

    load_from_store();
    for (QLineEdit* entry : {restart_times_entry, reminder_minutes_entry, reminder_text_entry, check_interval_entry})
        connect(entry, &QLineEdit::textChanged, this, &MaintenanceTab::update_store);
    for (QCheckBox* check : {auto_check_check, update_on_restart_check, update_when_found_check})
        connect(check, &QCheckBox::toggled, this, &MaintenanceTab::update_store);

    connect(save_button, &QPushButton::clicked, this, [this] {
        update_store();
        store_.save(*context_.boxes, context_.log);
    });
    connect(countdown_button, &QPushButton::clicked, &scheduler_, &MaintenanceScheduler::start_countdown_now);
    connect(cancel_restart_button, &QPushButton::clicked, &scheduler_, &MaintenanceScheduler::cancel_countdown);
    connect(check_update_button, &QPushButton::clicked, &scheduler_, &MaintenanceScheduler::check_for_update);
    connect(&scheduler_, &MaintenanceScheduler::changed, this, &MaintenanceTab::show_scheduler);
    show_scheduler();
}

void MaintenanceTab::load_from_store() {
    const auto value = [this](const char* key) { return store_.value(QString::fromLatin1(key)); };
    restart_times_entry->setText(value("restart_times"));
    reminder_minutes_entry->setText(value("restart_reminder_minutes"));
    reminder_text_entry->setText(value("restart_reminder_text"));
    check_interval_entry->setText(value("update_check_interval_minutes"));
    auto_check_check->setChecked(store_.flag(QStringLiteral("auto_check_updates")));
    update_on_restart_check->setChecked(store_.flag(QStringLiteral("auto_update_on_restart")));
    update_when_found_check->setChecked(store_.flag(QStringLiteral("auto_update_when_found")));
}

ToolConfig MaintenanceTab::fields() const {
    return {
        {QStringLiteral("restart_times"), restart_times_entry->text()},
        {QStringLiteral("restart_reminder_minutes"), reminder_minutes_entry->text()},
        {QStringLiteral("restart_reminder_text"), reminder_text_entry->text()},
        {QStringLiteral("update_check_interval_minutes"), check_interval_entry->text()},
        {QStringLiteral("auto_check_updates"), flag_text(auto_check_check)},
        {QStringLiteral("auto_update_on_restart"), flag_text(update_on_restart_check)},
        {QStringLiteral("auto_update_when_found"), flag_text(update_when_found_check)},
    };
}

// The tab's fields replace their keys; keys set elsewhere stay as they are.
void MaintenanceTab::update_store() {
    ToolConfig config = store_.current();
    const ToolConfig values = fields();
    for (auto it = values.begin(); it != values.end(); ++it) config[it.key()] = it.value();
    store_.set_current(config);
}

void MaintenanceTab::show_scheduler() {
    schedule_label->setText(scheduler_.schedule_text());
    version_label->setText(scheduler_.version_text());
    const bool counting = scheduler_.countdown_running();
    countdown_button->setEnabled(!counting);
    cancel_restart_button->setEnabled(counting);
    check_update_button->setEnabled(!scheduler_.update_check_running());
}
