/*
 * Builds a server's maintenance page and keeps it in step with the configuration store, the
 * scheduler and the server operations. The make_ functions create the widgets and fill the member
 * pointers, so they run before the constructor binds fields to settings and connects signals.
 * Clicks go out to the scheduler and the operations; what comes of them returns as signals, on
 * which show_scheduler and show_backups read the current state again. The page keeps no copy of
 * that state beyond what its widgets show.
 */
#include "ui/maintenance/maintenance_tab.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

#include "core/app/app_context.h"
#include "core/backup/backup_archive.h"
#include "core/config/config_store.h"
#include "core/maintenance/maintenance_scheduler.h"
#include "core/monitor/format_size.h"
#include "core/server/server_operations.h"
#include "ui/bound_fields.h"
#include "ui/maintenance/start_at_logon_check.h"
#include "ui/server_requests.h"
#include "ui/show_notice.h"

namespace {

// Object names are the ones earlier versions gave these widgets ("port_entry",
// ...): scripts that drive the window find the fields by them.
QLineEdit* new_edit(const char* name, int chars) {
    // Made without a parent: the layout the field is put in gives it one.
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1StringView(name));
    // QLineEdit cuts its text at 32767 characters by default, also when code sets it; lifting the
    // limit lets a longer setting show whole.
    edit->setMaxLength(std::numeric_limits<int>::max());
    // Room for `chars` zeros in the field's own font, plus 10 pixels for frame and margins: 6
    // gives a field six digits wide. This is only the visible width; longer text scrolls.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 10);
    return edit;
}

// The minimum width follows the text in the button's font, so a crowded row cannot squeeze the
// words; 24 pixels are left for the padding.
QPushButton* new_button(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1StringView(name));
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(text) + 24);
    return button;
}

// The text comes from the setting's own label, so only the key and the object name are given here.
QCheckBox* new_check(ConfigKey key, const char* name) {
    auto* check = new QCheckBox(config_label(key));
    check->setObjectName(QLatin1StringView(name));
    return check;
}

// A label in front of its field, which it names for keyboard and screen-reader users.
void add_row(QGridLayout* grid, int row, ConfigKey key, QWidget* field) {
    auto* label = new QLabel(config_label(key));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    // A fixed-width field would be centred in the stretched column without this alignment.
    grid->addWidget(field, row, 1, Qt::AlignLeft);
}

}  // namespace

// The five references are kept, not copied, so what they refer to must outlive the tab's use of
// it. `open_folder` gets its default here and may be replaced afterwards: the button's handler
// looks it up at each click.
MaintenanceTab::MaintenanceTab(AppContext& context, MessageBoxes& boxes, ConfigStore& store,
                               MaintenanceScheduler& scheduler, ServerOperations& operations, QWidget* parent)
    : QWidget(parent),
      open_folder([](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }),
      context_(context),
      boxes_(boxes),
      store_(store),
      scheduler_(scheduler),
      operations_(operations) {
    setObjectName(QStringLiteral("maintenance_tab"));

    // Restarts, updates and notifications on the left; backups on the right,
    // the settings of the whole tool under them, where the backup list gives
    // up room rather than the window growing taller.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(make_restart_group());
    left->addWidget(make_update_group());
    // This stretch has to stay the last item of the left column, since add_group inserts just
    // before the last item.
    left->addStretch(1);
    left_column_ = left;
    columns->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    // The only item of the right column with a stretch factor: it takes the spare height, while
    // the settings below it keep their natural one.
    right->addWidget(make_backup_group(), 1);
    right->addWidget(new StartAtLogonCheck(context_, boxes_));
    right_column_ = right;
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    auto* save_row = new QHBoxLayout;
    save_button = new_button(QStringLiteral("保存配置"), "maintenance_save_button");
    save_row->addWidget(save_button);
    save_row->addStretch(1);
    layout->addLayout(save_row);

    // Every field must exist by now. A new setting on this page needs its entry here: apart from
    // the save button's handling of the backup count, nothing else in the tab ties a field to its
    // key.
    bind_fields(store_,
                {
                    {ConfigKey::RestartTimes, restart_times_edit},
                    {ConfigKey::RestartReminderMinutes, reminder_minutes_edit},
                    {ConfigKey::RestartReminderText, reminder_text_edit},
                    {ConfigKey::UpdateCheckIntervalMinutes, check_interval_edit},
                    {ConfigKey::AutoCheckUpdates, auto_check_check},
                    {ConfigKey::AutoUpdateOnRestart, update_on_restart_check},
                    {ConfigKey::AutoUpdateWhenFound, update_when_found_check},
                    // The number of backups kept deletes backups: "1" typed on
                    // the way to "10" must not prune. It counts once the
                    // operator has finished typing it (Enter, or leaving the
                    // field, as a click on a button does).
                    {.key = ConfigKey::BackupKeepCount, .field = keep_backups_edit, .when_finished = true},
                    {ConfigKey::BackupIntervalHours, backup_interval_edit},
                    {ConfigKey::BackupBeforeUpdate, backup_before_update_check},
                    {ConfigKey::BackupBeforeRestart, backup_before_restart_check},
                });
    // A text longer than its field shows from its start, not its end.
    for (QLineEdit* edit : {restart_times_edit, reminder_minutes_edit, reminder_text_edit})
        edit->setCursorPosition(0);

    connect(save_button, &QPushButton::clicked, this, [this] {
        // A click that leaves the number of backups kept does not always finish it first.
        store_.set_text(ConfigKey::BackupKeepCount, keep_backups_edit->text());
        // Saved only after the count above is in the store, or the file could get the old number.
        show_notice(boxes_, store_.save(context_.log));
    });
    // A value comes back only when the countdown is refused, and only then is there a notice. The
    // label and the buttons are left to the scheduler's `changed` signal.
    connect(countdown_button, &QPushButton::clicked, this, [this] {
        if (const auto refused = scheduler_.start_countdown_now()) show_notice(boxes_, *refused);
    });
    connect(cancel_restart_button, &QPushButton::clicked, &scheduler_, &MaintenanceScheduler::cancel_countdown);
    connect(check_update_button, &QPushButton::clicked, &scheduler_, &MaintenanceScheduler::check_for_update);
    connect(&scheduler_, &MaintenanceScheduler::changed, this, &MaintenanceTab::show_scheduler);

    connect(backup_now_button, &QPushButton::clicked, &operations_, &ServerOperations::backup_now);
    connect(restore_button, &QPushButton::clicked, this, &MaintenanceTab::restore_selected);
    connect(open_backups_button, &QPushButton::clicked, this, [this] {
        // Creates the folder with its parents if it is not there yet, as before a first backup; an
        // existing one is left as it is.
        QDir().mkpath(context_.paths.backups_dir);
        open_folder(QDir::toNativeSeparators(context_.paths.backups_dir));
    });
    // The list follows this signal rather than the clicks above, so it need not know which action
    // changed the backups.
    connect(&operations_, &ServerOperations::backups_changed, this, &MaintenanceTab::show_backups);
    connect(&operations_, &ServerOperations::work_progress, this, [this](qint64 done, qint64 total) {
        // Zero of zero is the sign that the work is over, not a progress value: it hides the bar.
        if (done == 0 && total == 0) {
            progress_bar->setVisible(false);
            return;
        }
        // Kept in per mille: a zip of many gigabytes is beyond an int's bytes.
        progress_bar->setVisible(true);
        // Multiplied before dividing, in 64 bits: 3,000,000,000 of 4,000,000,000 bytes gives 750.
        // Dividing first would give 0 until the very end. A total of 0 with some bytes done shows
        // an empty bar instead of dividing by zero.
        progress_bar->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
    });
    // The signals tell only of later changes, so the first state is read here.
    show_scheduler();
    show_backups();
}

// The group has no parent until the constructor adds it to a column. The label for the schedule
// stays empty here; show_scheduler writes its text.
QWidget* MaintenanceTab::make_restart_group() {
    auto* group = new QGroupBox(QStringLiteral("计划重启"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    restart_times_edit = new_edit("restart_times_entry", 24);
    restart_times_edit->setPlaceholderText(QStringLiteral("例如 04:00,16:00"));
    reminder_minutes_edit = new_edit("reminder_minutes_entry", 24);
    reminder_text_edit = new_edit("reminder_text_entry", 38);
    add_row(grid, 0, ConfigKey::RestartTimes, restart_times_edit);
    add_row(grid, 1, ConfigKey::RestartReminderMinutes, reminder_minutes_edit);
    add_row(grid, 2, ConfigKey::RestartReminderText, reminder_text_edit);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    countdown_button = new_button(QStringLiteral("立即重启(倒计时)"), "countdown_button");
    cancel_restart_button = new_button(QStringLiteral("取消重启"), "cancel_restart_button");
    buttons->addWidget(countdown_button);
    buttons->addWidget(cancel_restart_button);
    buttons->addStretch(1);
    // Spans both columns, so the buttons do not widen the column of labels.
    grid->addLayout(buttons, 3, 0, 1, 2);
    schedule_label = new QLabel;
    schedule_label->setObjectName(QStringLiteral("schedule_label"));
    grid->addWidget(schedule_label, 4, 0, 1, 2);
    // Spare width goes to the fields' column, which keeps the labels next to their fields.
    grid->setColumnStretch(1, 1);
    return group;
}

// Same pattern as the restart group, but its settings share rows: two horizontal layouts, each
// spanning the grid, hold the check boxes. The version text is filled in by show_scheduler.
QWidget* MaintenanceTab::make_update_group() {
    auto* group = new QGroupBox(QStringLiteral("更新"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    version_label = new QLabel;
    version_label->setObjectName(QStringLiteral("version_label"));
    check_update_button = new_button(QStringLiteral("检查更新"), "check_update_button");
    grid->addWidget(version_label, 0, 0, 1, 2);
    // The interval belongs to the automatic check: on its row.
    auto_check_check = new_check(ConfigKey::AutoCheckUpdates, "auto_check_check");
    check_interval_edit = new_edit("check_interval_entry", 6);
    // add_row places a label in a grid; this one stands within a row, so its buddy is set by hand.
    auto* interval_label = new QLabel(config_label(ConfigKey::UpdateCheckIntervalMinutes));
    interval_label->setBuddy(check_interval_edit);
    auto* auto_check_row = new QHBoxLayout;
    auto_check_row->setSpacing(8);
    auto_check_row->addWidget(check_update_button);
    auto_check_row->addSpacing(8);
    auto_check_row->addWidget(auto_check_check);
    auto_check_row->addSpacing(8);
    auto_check_row->addWidget(interval_label);
    auto_check_row->addWidget(check_interval_edit);
    auto_check_row->addStretch(1);
    grid->addLayout(auto_check_row, 1, 0, 1, 2);
    update_on_restart_check = new_check(ConfigKey::AutoUpdateOnRestart, "update_on_restart_check");
    update_when_found_check = new_check(ConfigKey::AutoUpdateWhenFound, "update_when_found_check");
    auto* checks = new QHBoxLayout;
    checks->setSpacing(16);
    checks->addWidget(update_on_restart_check);
    checks->addWidget(update_when_found_check);
    checks->addStretch(1);
    grid->addLayout(checks, 2, 0, 1, 2);
    return group;
}

// From top to bottom: the two number fields, the check boxes, the buttons, the list and the
// progress bar. Only the list has a stretch factor, so it alone grows and shrinks with the group.
QWidget* MaintenanceTab::make_backup_group() {
    auto* group = new QGroupBox(QStringLiteral("备份"));
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    keep_backups_edit = new_edit("keep_backups_entry", 6);
    backup_interval_edit = new_edit("backup_interval_entry", 6);
    add_row(grid, 0, ConfigKey::BackupKeepCount, keep_backups_edit);
    add_row(grid, 1, ConfigKey::BackupIntervalHours, backup_interval_edit);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    backup_before_update_check = new_check(ConfigKey::BackupBeforeUpdate, "backup_before_update_check");
    backup_before_restart_check = new_check(ConfigKey::BackupBeforeRestart, "backup_before_restart_check");
    auto* checks = new QHBoxLayout;
    checks->setSpacing(16);
    checks->addWidget(backup_before_update_check);
    checks->addWidget(backup_before_restart_check);
    checks->addStretch(1);
    layout->addLayout(checks);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    backup_now_button = new_button(QStringLiteral("立即备份"), "backup_now_button");
    restore_button = new_button(QStringLiteral("恢复所选备份"), "restore_button");
    open_backups_button = new_button(QStringLiteral("打开备份文件夹"), "open_backups_button");
    buttons->addWidget(backup_now_button);
    buttons->addWidget(restore_button);
    buttons->addWidget(open_backups_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    backup_list = new QTreeWidget;
    backup_list->setObjectName(QStringLiteral("backup_list"));
    backup_list->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("类型"), QStringLiteral("大小")});
    // The items have no children, so no room is kept for expanding arrows.
    backup_list->setRootIsDecorated(false);
    // A restore takes one backup, so no more than one row can be selected.
    backup_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The sample has the shape of the time format used in show_backups, 19 characters; change the
    // two together or times may be cut off.
    backup_list->setColumnWidth(0, backup_list->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    layout->addWidget(backup_list, 1);

    progress_bar = new QProgressBar;
    progress_bar->setObjectName(QStringLiteral("backup_progress"));
    // Matches the per mille that the work_progress handler computes, so 1000 is a full bar.
    progress_bar->setRange(0, 1000);
    progress_bar->setVisible(false);
    layout->addWidget(progress_bar);
    return group;
}

// Rebuilds the list from the folder and keeps the operator's choice. The path is copied out first,
// because clear() deletes the items that hold it.
void MaintenanceTab::show_backups() {
    const QString selected = backup_list->currentItem()
                                 ? backup_list->currentItem()->data(0, Qt::UserRole).toString()
                                 : QString();
    backup_list->clear();
    for (const BackupEntry& backup : list_backups(context_.paths.backups_dir)) {
        auto* item = new QTreeWidgetItem(backup_list, {backup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                       backup_kind_text(backup.kind),
                                                       format_size(static_cast<std::uint64_t>(backup.size))});
        // The full path travels with the row; restore_selected hands it on, and the next refresh
        // finds the row again by it.
        item->setData(0, Qt::UserRole, backup.file_path);
        item->setToolTip(0, backup.file_name);
        // Compared by path, not by row: if a new backup pushes the chosen one from row 0 to row 1,
        // the choice moves with it. If its file is gone, no row matches and none is chosen here.
        if (backup.file_path == selected) backup_list->setCurrentItem(item);
    }
}

// With two groups and the stretch the column counts 3 items, so the new group goes in at index 2
// and the stretch moves to 3. Groups therefore appear in the order they are added.
void MaintenanceTab::add_group(QWidget* group) {
    // Above the stretch that keeps the groups at the top.
    left_column_->insertWidget(left_column_->count() - 1, group);
}

// Appended at the end, so settings stand in the order of the calls. The layout makes the widget a
// child of the tab, which then owns it.
void MaintenanceTab::add_tool_setting(QWidget* setting) { right_column_->addWidget(setting);
}

// Works on the current item, the same one show_backups carries over a refresh; with none, the
// operator is asked to choose and nothing is started.
void MaintenanceTab::restore_selected() {
    const QTreeWidgetItem* item = backup_list->currentItem();
    if (!item) {
        boxes_.warning(QStringLiteral("警告"), QStringLiteral("请先在列表中选择一个备份。"));
        return;
    }
    // The path is read out as a string before the call, so a refresh of the list during it, which
    // deletes the items, does not matter to the request.
    request_restore(boxes_, operations_, item->data(0, Qt::UserRole).toString());
}

// Runs once at construction and on each `changed` signal, and sets everything from the scheduler's
// present state, so a repeated call does no harm. Starting and cancelling a countdown exclude each
// other: exactly one of the two buttons is enabled. The update button is off while a check runs,
// so a second one cannot be started from here.
void MaintenanceTab::show_scheduler() {
    schedule_label->setText(scheduler_.schedule_text());
    version_label->setText(scheduler_.version_text());
    const bool counting = scheduler_.countdown_running();
    countdown_button->setEnabled(!counting);
    cancel_restart_button->setEnabled(counting);
    check_update_button->setEnabled(!scheduler_.update_check_running());
}
