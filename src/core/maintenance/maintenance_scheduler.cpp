/*
 * Runs the server's timed upkeep: daily restarts with reminders, update checks and backups. A tick
 * that arms its own successor compares the clock with the previous tick and does what fell due in
 * between, while what fell due during a sleep or clock jump is dropped. At most one countdown
 * exists, opened by the daily schedule, the operator or a found update, and it ends in restart_now
 * unless cancelled or skipped. settled_restart_at_ marks a daily time as dealt with, so later
 * looks pass it by. Results of checks and updates come back through callbacks and decide whether a
 * restart also updates.
 */
#include "core/maintenance/maintenance_scheduler.h"

#include <QDateTime>

#include "core/app/app_context.h"
#include "core/config/config_store.h"
#include "core/maintenance/maintenance_settings.h"
#include "core/server/server_console.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"

namespace {

constexpr qint64 MINUTE_MS = 60'000;

// How long before a restart its first reminder goes; 0 without reminders.
qint64 first_reminder_ms(const ServerSettings& settings) {
    // Relies on the list standing longest first: {30, 10, 5} gives 30 * 60000 = 1800000 ms.
    // Another order would open countdowns too late for the longer reminders.
    const std::vector<int>& minutes = settings.restart_reminder_minutes;
    return minutes.empty() ? 0 : minutes.front() * MINUTE_MS;
}

// The daily restart times; none when they could not be read.
const std::vector<QTime>& restart_times(const ServerSettings& settings) {
    // Static because a reference to it is returned; a local would be gone by then.
    static const std::vector<QTime> none;
    return settings.restart_times ? *settings.restart_times : none;
}

}  // namespace

MaintenanceScheduler::MaintenanceScheduler(AppContext& context, ConfigStore& config, ServerSupervisor& supervisor,
                                           ServerOperations& operations, ServerConsole& console, QTimeZone zone,
                                           QObject* parent)
    : QObject(parent),
      context_(context),
      config_(config),
      supervisor_(supervisor),
      operations_(operations),
      console_(console),
      zone_(std::move(zone)) {
    // The first tick measures from here, so daily times before the start are not made up for.
    last_tick_ms_ = context_.clock->now_ms();
    installed_ = read_installed_build(context_.paths);
    connect(&config_, &ConfigStore::changed, this, &MaintenanceScheduler::show_changes);
    connect(&operations_, &ServerOperations::update_finished, this, &MaintenanceScheduler::on_update_finished);
    connect(&operations_, &ServerOperations::update_check_running_changed, this, &MaintenanceScheduler::changed);
    shown_ = schedule_text() + version_text();
    context_.clock->call_after(TICK, this, [this] { tick(); });
}

void MaintenanceScheduler::tick() {
    const qint64 now = context_.clock->now_ms();
    const qint64 gap = now - last_tick_ms_;
    // A negative gap means the clock was set back. In both cases the stretch since the last tick
    // cannot be treated as time that was watched.
    const bool slept = gap < 0 || gap > LONGEST_TICK_GAP.count();
    if (slept)
        skip_missed(now);
    else
        run_due(last_tick_ms_, now);
    // The next stretch begins where this one ended, so a due moment falls into one tick and is
    // neither missed nor done twice.
    last_tick_ms_ = now;
    check_if_due(now);
    // A slept stretch adds nothing to the server's running time.
    back_up_if_due(slept ? 0 : gap);
    show_changes();
    context_.clock->call_after(TICK, this, [this] { tick(); });
}

// The time between two looks has passed: reminders and restarts in
// (from_ms, to_ms] are due now.
void MaintenanceScheduler::run_due(qint64 from_ms, qint64 to_ms) {
    // One copy for all three steps, so a settings change on the way cannot make them disagree.
    const ServerSettings now_settings = config_.settings();
    // Opening comes first so that a new countdown can send its first reminder in the same look.
    // With a restart at 12:00, a 30 minute reminder and a look from 11:29:59 to 11:30:01, the
    // countdown is opened and the 11:30 reminder goes out at once.
    open_scheduled_countdowns(now_settings, from_ms, to_ms);
    tell_due_reminders(now_settings, from_ms, to_ms);
    restart_if_due(now_settings, from_ms, to_ms);
}

// The machine slept or its clock moved: what fell due meanwhile is not done.
void MaintenanceScheduler::skip_missed(qint64 now_ms) {
    if (!countdown_) return;
    // The restart moment itself was slept through. Settling it keeps the schedule from taking it
    // up again.
    if (countdown_->restart_at <= now_ms) {
        settled_restart_at_ = countdown_->restart_at;
        countdown_.reset();
        context_.log(QStringLiteral("重启时间在计算机休眠期间已过，已跳过这次重启"));
        return;
    }
    // The restart is still ahead, so the countdown goes on, but passed reminders count as told.
    // Waking at 11:52 before a 12:00 restart drops the 30 and 10 minute ones; the 5 minute one
    // still goes.
    for (const int minutes : config_.settings().restart_reminder_minutes)
        if (countdown_->restart_at - minutes * MINUTE_MS <= now_ms) countdown_->minutes_told.insert(minutes);
}

// A daily restart whose first reminder is due gets its countdown, while the
// server runs and no other countdown is on.
void MaintenanceScheduler::open_scheduled_countdowns(const ServerSettings& settings, qint64 from_ms,
                                                     qint64 to_ms) {
    // Without reminders there is nothing to count down to; restart_if_due then takes the daily
    // times straight from the settings.
    if (countdown_ || settings.restart_reminder_minutes.empty() || !server_up()) return;
    const qint64 window = first_reminder_ms(settings);
    // Looks ahead by the longest reminder, as that is when a countdown has to begin.
    for (const qint64 restart_at :
         daily_times_between(restart_times(settings), to_ms, to_ms + window, zone_)) {
        // Without this a daily restart the operator cancelled would get a new countdown at the
        // next tick.
        if (restart_at == settled_restart_at_) continue;
        open_countdown(restart_at, false, true, from_ms);
        // A fresh look before the restart, so that it brings the newest build.
        if (settings.auto_update_on_restart && !operations_.update_check_running()) check_for_update();
        return;
    }
}

// Reminders due at or before `told_before_ms` are passed over: a countdown
// opened late does not tell the players a time that is no longer true.
void MaintenanceScheduler::open_countdown(qint64 restart_at, bool with_update, bool scheduled, qint64 told_before_ms) {
    Countdown countdown;
    countdown.restart_at = restart_at;
    countdown.with_update = with_update;
    countdown.scheduled = scheduled;
    // Opened at 11:52 for 12:00 with reminders at 30, 10 and 5 minutes, the countdown starts with
    // 30 and 10 marked and tells just the last.
    for (const int minutes : config_.settings().restart_reminder_minutes)
        if (restart_at - minutes * MINUTE_MS <= told_before_ms) countdown.minutes_told.insert(minutes);
    countdown_ = std::move(countdown);
}

void MaintenanceScheduler::tell_due_reminders(const ServerSettings& settings, qint64 from_ms, qint64 to_ms) {
    if (!countdown_) return;
    for (const int minutes : settings.restart_reminder_minutes) {
        // The set of told minutes keeps a reminder from going out twice.
        if (countdown_->minutes_told.count(minutes)) continue;
        const qint64 at = countdown_->restart_at - minutes * MINUTE_MS;
        if (at > to_ms) continue;
        // Marked before the checks below, so a reminder passed over because the server is down is
        // not sent once it is back.
        countdown_->minutes_told.insert(minutes);
        // A reminder added to the list after its time is not sent late.
        if (at <= from_ms || !server_up()) continue;
        const QString text = reminder_message(settings.restart_reminder_text, minutes);
        tell_players(text, QStringLiteral("已发送重启提醒："));
        emit reminder_sent(text);
    }
}

void MaintenanceScheduler::restart_if_due(const ServerSettings& settings, qint64 from_ms, qint64 to_ms) {
    const bool known_update = update_known(settings);
    if (countdown_ && countdown_->restart_at <= to_ms) {
        // The countdown is taken out before the restart begins, so whatever restart_now sets off
        // already finds none.
        const Countdown countdown = *std::exchange(countdown_, std::nullopt);
        if (countdown.scheduled) settled_restart_at_ = countdown.restart_at;
        restart_now(countdown.with_update || known_update, countdown.scheduled);
        // Leaving here keeps a daily time in the same stretch from causing a second restart right
        // after this one.
        return;
    }
    // Reached for daily times that got no countdown: there are no reminders, the server was not up
    // in time, or another countdown was on.
    for (const qint64 restart_at : daily_times_between(restart_times(settings), from_ms, to_ms, zone_)) {
        if (restart_at == settled_restart_at_) continue;
        // Settled before it is known whether a restart follows, so a time skipped for a stopped
        // server or another countdown is not tried again.
        settled_restart_at_ = restart_at;
        // The operator's countdown is under way and restarts soon anyway.
        if (countdown_) continue;
        restart_now(known_update, true);
    }
}

// A restart brings the update the last check found, when the operator wants that.
bool MaintenanceScheduler::update_known(const ServerSettings& settings) const {
    // Both builds have to be known. They are compared for difference, not order, so any other
    // build counts as an update.
    return settings.auto_update_on_restart && installed_.build_id && newest_ &&
           *installed_.build_id != *newest_;
}

void MaintenanceScheduler::restart_now(bool with_update, bool scheduled) {
    const QString what = scheduled ? QStringLiteral("计划重启时间已到") : QStringLiteral("重启倒计时结束");
    const ServerState state = supervisor_.state();
    if (state == ServerState::Stopped) {
        context_.log(what + QStringLiteral("，服务器未在运行，已跳过"));
        return;
    }
    // While a backup runs the state need not be Running though the server is up, so this has to
    // come before the state check that would skip the restart.
    if (state != ServerState::Running && supervisor_.backup_running()) {
        // The players have been told: the restart follows the backup. It
        // brings the update the newest check found by then, too.
        if (supervisor_.runner().has_queued_for(this)) return;
        context_.log(what + QStringLiteral("，正在备份，备份完成后重启服务器"));
        // Goes through restart_now again instead of restarting directly, because the server may
        // have stopped by the time the backup ends.
        supervisor_.runner().run_after_current(
            this, [this, with_update, scheduled] { restart_now(with_update || update_known(config_.settings()), scheduled); },
            QStringLiteral("已取消重启"));
        return;
    }
    // A server that is still loading has just started: the schedule leaves
    // it be, a countdown the operator began still ends in its restart.
    const bool loading_on_request = state == ServerState::Loading && !scheduled;
    if (state != ServerState::Running && !loading_on_request) {
        context_.log(what + QStringLiteral("，服务器%1，已跳过").arg(server_state_text(state)));
        return;
    }
    context_.log(what + (with_update ? QStringLiteral("，正在重启并更新服务器") : QStringLiteral("，正在重启服务器")));
    // Noted before the call, so that on_update_finished can tell this update from one the operator
    // began and knows which build it was for.
    if (with_update) updating_to_ = newest_;
    // The operations may still refuse (a start that could not succeed, a
    // password lost, another operation under way): only a restart that has
    // begun is told of.
    const bool busy_before = supervisor_.operation() != nullptr;
    operations_.restart_for_maintenance(with_update);
    if (!busy_before && supervisor_.operation()) emit restarting();
}

bool MaintenanceScheduler::server_up() const {
    // A backup of a running server changes the state but not the fact that players are on, so it
    // counts as up for reminders and running time.
    const ServerState state = supervisor_.state();
    return state == ServerState::Running || (supervisor_.backup_running() && supervisor_.server_running());
}

void MaintenanceScheduler::tell_players(const QString& text, const QString& logged_prefix) {
    // The reply comes later, so the lambda holds its own copies of the texts. An empty prefix
    // leaves a success unlogged; a failure is logged in either case.
    console_.send(QStringLiteral("ServerChat ") + text, CHAT_ANSWER_WAIT, this,
                          [this, text, logged_prefix](const RconReply& reply) {
                              if (!reply.ok())
                                  context_.log(QStringLiteral("无法通知玩家：") + reply.error);
                              else if (!logged_prefix.isEmpty())
                                  context_.log(logged_prefix + text);
                          });
}

// Returns the warning to show when no countdown can begin, and nothing when it has begun or the
// restart went ahead directly.
std::optional<Notice> MaintenanceScheduler::start_countdown_now() {
    if (supervisor_.state() != ServerState::Running && supervisor_.state() != ServerState::Loading)
        return Notice{Notice::Kind::Warning, QStringLiteral("警告"), QStringLiteral("服务器未在运行！")};
    if (countdown_)
        return Notice{Notice::Kind::Warning, QStringLiteral("警告"), QStringLiteral("重启倒计时已在进行中。")};
    const ServerSettings now_settings = config_.settings();
    const qint64 now = context_.clock->now_ms();
    const bool known_update = update_known(now_settings);
    // No reminders means no waiting time, so the restart is immediate.
    if (now_settings.restart_reminder_minutes.empty()) {
        restart_now(known_update, false);
        return std::nullopt;
    }
    // With a longest reminder of 30 minutes the restart is set 30 minutes ahead and that reminder
    // is due exactly now. Passing now - 1 keeps it from counting as already told, and the call
    // below sends it without waiting for a tick.
    open_countdown(now + first_reminder_ms(now_settings), known_update, false, now - 1);
    tell_due_reminders(now_settings, now - 1, now);
    show_changes();
    return std::nullopt;
}

void MaintenanceScheduler::cancel_countdown() {
    if (!countdown_) return;
    // A daily time still lies ahead, and the next tick would open its countdown again if it were
    // not settled. A countdown begun by hand has no daily time to settle.
    if (countdown_->scheduled) settled_restart_at_ = countdown_->restart_at;
    countdown_.reset();
    context_.log(QStringLiteral("已取消计划重启"));
    if (supervisor_.state() == ServerState::Running) tell_players(QStringLiteral("服务器重启已取消"), {});
    show_changes();
}

bool MaintenanceScheduler::update_check_running() const { return operations_.update_check_running(); }

void MaintenanceScheduler::check_for_update() {
    operations_.check_for_update(this, [this](const UpdateCheckResult& result) { on_update_check(result); });
}

void MaintenanceScheduler::check_if_due(qint64 now_ms) {
    const ServerSettings now_settings = config_.settings();
    if (!now_settings.auto_check_updates) {
        // Forgetting the last time makes a check due at once when the setting is switched on
        // again.
        last_auto_check_ms_.reset();
        return;
    }
    // Returns without noting a time, so the check is made at the first tick after the work is
    // over.
    if (operations_.update_check_running() || supervisor_.state() == ServerState::Updating) return;
    if (last_auto_check_ms_ &&
        now_ms - *last_auto_check_ms_ < std::chrono::milliseconds(now_settings.update_check_interval).count())
        return;
    // Counted from the start of the check, whatever its result: a failed one is not repeated
    // before the interval has passed.
    last_auto_check_ms_ = now_ms;
    check_for_update();
}

// Every 自动备份间隔(小时) of running. A stop pauses the count rather than
// starting it again: with daily restarts closer together than the interval,
// a count that started again at each start would never come due.
void MaintenanceScheduler::back_up_if_due(qint64 running_ms) {
    const int hours = config_.settings().backup_interval_hours;
    if (hours == 0) {
        // Switching backups off drops the time gathered so far, so switching them on starts a full
        // interval.
        running_since_backup_ms_ = 0;
        return;
    }
    if (!server_up()) return;
    running_since_backup_ms_ += running_ms;
    // For 6 hours the limit is 6 * 60 * 60000 = 21600000 ms. When the server is up but busy, the
    // count keeps its value and the backup follows once the state is Running.
    if (supervisor_.state() != ServerState::Running || running_since_backup_ms_ < hours * 60 * MINUTE_MS)
        return;
    // Cleared before the request, so the next backup is a full interval away however this one
    // ends.
    running_since_backup_ms_ = 0;
    operations_.backup_on_schedule();
}

void MaintenanceScheduler::on_update_check(const UpdateCheckResult& result) {
    // A failed check leaves the builds known so far in place, and the version text with them.
    if (!result.ok()) {
        context_.log(QStringLiteral("检查更新失败：") + result.error);
        return;
    }
    installed_ = InstalledBuild{result.installed, {}};
    newest_ = result.newest;
    context_.log(version_text());
    show_changes();
    // Comes last, so the new version is logged and shown before a restart or update starts from
    // it.
    if (result.update_available() && config_.settings().auto_update_when_found) act_on_found_update();
}

void MaintenanceScheduler::act_on_found_update() {
    // Logged once when it failed; the operator's own update, or a newer build, comes next.
    if (newest_ == failed_build_) return;
    switch (supervisor_.state()) {
        case ServerState::Running: {
            if (countdown_) {
                // Joins the countdown already on, keeping the time the players were told.
                countdown_->with_update = true;
                context_.log(QStringLiteral("发现可用更新，将在这次重启时更新服务器"));
                return;
            }
            context_.log(QStringLiteral("发现可用更新，将倒计时重启服务器并更新"));
            const ServerSettings now_settings = config_.settings();
            const qint64 now = context_.clock->now_ms();
            if (now_settings.restart_reminder_minutes.empty()) {
                restart_now(true, false);
                return;
            }
            // Counts as not scheduled, since no daily time belongs to it. The update is fixed here
            // and does not depend on auto_update_on_restart.
            open_countdown(now + first_reminder_ms(now_settings), true, false, now - 1);
            tell_due_reminders(now_settings, now - 1, now);
            show_changes();
            return;
        }
        case ServerState::Stopped:
            context_.log(QStringLiteral("发现可用更新，正在更新服务器"));
            // Set before the update starts, so a failure is charged to this build.
            updating_to_ = newest_;
            operations_.update_unattended();
            return;
        case ServerState::Starting:
        case ServerState::Loading:
        case ServerState::Saving:
        case ServerState::Stopping:
        case ServerState::Updating:
        case ServerState::BackingUp:
        case ServerState::Restoring:
            // Busy: the next check finds the update again.
            return;
    }
}

void MaintenanceScheduler::on_update_finished(bool updated) {
    // Taken and cleared in one step, so a later update by the operator is not mistaken for an
    // automatic one. Empty means this update was not automatic.
    const std::optional<QString> automatic = std::exchange(updating_to_, std::nullopt);
    if (updated) {
        // Any success lifts the block, the operator's own update included.
        failed_build_.reset();
    } else if (automatic && *automatic != failed_build_) {
        // From now on act_on_found_update leaves this build alone; otherwise each check would
        // start the same failing update again.
        failed_build_ = automatic;
        context_.log(QStringLiteral("自动更新到版本 %1 失败，将不再自动更新到这个版本；有更新的版本或手动更新成功后恢复")
                         .arg(*automatic));
    }
    refresh_installed_build();
}

void MaintenanceScheduler::refresh_installed_build() {
    installed_ = read_installed_build(context_.paths);
    show_changes();
}

QString MaintenanceScheduler::schedule_text() const {
    const qint64 now = context_.clock->now_ms();
    if (countdown_) {
        // Rounded up, so 1500 ms left shows 00:02 and 00:00 appears once the moment is reached. A
        // restart slightly overdue between ticks is held at zero. Minutes are not turned into
        // hours: 90 minutes show as 90:00.
        const qint64 seconds = std::max<qint64>(0, (countdown_->restart_at - now + 999) / 1000);
        QString text = QStringLiteral("重启倒计时: %1:%2")
                           .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        if (countdown_->with_update) text += QStringLiteral("（重启时更新）");
        return text;
    }
    const ServerSettings now_settings = config_.settings();
    // Times that could not be read are told apart from an empty list, though restart_times treats
    // both as none.
    if (!now_settings.restart_times) return QStringLiteral("计划重启时间无效");
    if (now_settings.restart_times->empty()) return QStringLiteral("未设置计划重启");
    // Two days are enough to find the next time even when today's have passed and a clock change
    // makes the day 25 hours long.
    const auto next =
        daily_times_between(restart_times(now_settings), now, now + 2 * 24 * 60 * MINUTE_MS, zone_);
    if (next.empty()) return QStringLiteral("未设置计划重启");
    return QStringLiteral("下次计划重启: ") +
           QDateTime::fromMSecsSinceEpoch(next.front(), zone_).toString(QStringLiteral("MM-dd HH:mm"));
}

QString MaintenanceScheduler::version_text() const {
    const QString label = QStringLiteral("服务器版本: ");
    if (!installed_.error.isEmpty()) return label + QStringLiteral("未知");
    if (!installed_.build_id) return label + QStringLiteral("未安装");
    QString text = label + *installed_.build_id;
    // Until a check has succeeded the newest build is unknown, and the installed one is shown
    // without a verdict.
    if (newest_)
        text += *newest_ == *installed_.build_id ? QStringLiteral(" (已是最新)")
                                                 : QStringLiteral(" → 有可用更新: ") + *newest_;
    return text;
}

void MaintenanceScheduler::show_changes() {
    // Everything shown goes into one text, so callers can call this after any step and the signal
    // goes out just when something visible has changed.
    const QString shown = schedule_text() + u'\n' + version_text() + (countdown_ ? u'1' : u'0');
    if (shown == shown_) return;
    // Stored before the signal, so a receiver that leads back here finds nothing new and the calls
    // do not loop.
    shown_ = shown;
    emit changed();
}
