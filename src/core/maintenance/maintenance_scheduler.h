#pragma once

#include <QObject>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>
#include <set>

#include "core/app/notice.h"
#include "core/update/update_check.h"

struct AppContext;
class ConfigStore;
struct ServerSettings;
class ServerSupervisor;
class ServerOperations;
class ServerConsole;

// The server's maintenance with nobody at the keyboard: daily restarts with a
// countdown the players are told about in the game's chat, update checks,
// updates when one is found, and backups every few hours while the server runs. It decides when; the supervisor does the work.
//
// Time is wall-clock time in the given zone, looked at once a second. A look
// that comes much later than the one before means the machine slept or its
// clock was set: what fell due in between is not done late, so a restart
// missed during a night's sleep does not happen at breakfast.
//
// A countdown leads to one restart: reminders at the configured minutes
// before it, then the restart. The schedule opens one for each daily time (the
// reminders that would already have been sent are passed over); the operator
// opens one with start_countdown_now() and closes any with cancel_countdown().
class MaintenanceScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds TICK{1'000};
    static constexpr std::chrono::milliseconds LONGEST_TICK_GAP{60'000};
    static constexpr std::chrono::milliseconds CHAT_ANSWER_WAIT{10'000};

    MaintenanceScheduler(AppContext& context, ConfigStore& config, ServerSupervisor& supervisor,
                         ServerOperations& operations, ServerConsole& console, QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);

    // "立即重启(倒计时)": a countdown from the longest reminder, starting now;
    // or, while the server is not running or a countdown already is, the
    // warning that refuses it.
    std::optional<Notice> start_countdown_now();
    // "取消重启": ends the countdown, tells the players.
    void cancel_countdown();
    // "检查更新".
    void check_for_update();

    bool countdown_running() const { return countdown_.has_value(); }
    bool update_check_running() const;
    // The countdown's restart, or the next scheduled one: "重启倒计时: 14:59",
    // "下次计划重启: 12-16 04:00", "未设置计划重启", or why the times cannot be read.
    QString schedule_text() const;
    // "服务器版本: 1234 (已是最新)", "服务器版本: 1234 → 有可用更新: 1300", "服务器版本: 未安装".
    QString version_text() const;

signals:
    // What schedule_text(), version_text() or countdown_running() show has changed.
    void changed();
    // A reminder of the coming restart has gone to the game's chat (its text).
    void reminder_sent(const QString& text);
    // A countdown or a daily time has come and the server's restart has begun.
    void restarting();

private:
    struct Countdown {
        qint64 restart_at = 0;
        std::set<int> minutes_told;  // reminders sent or passed over
        bool with_update = false;
        bool scheduled = false;      // opened by the schedule, not by the operator
    };
    void tick();
    void run_due(qint64 from_ms, qint64 to_ms);
    void open_scheduled_countdowns(const ServerSettings& settings, qint64 from_ms, qint64 to_ms);
    void tell_due_reminders(const ServerSettings& settings, qint64 from_ms, qint64 to_ms);
    void restart_if_due(const ServerSettings& settings, qint64 from_ms, qint64 to_ms);
    void skip_missed(qint64 now_ms);
    void open_countdown(qint64 restart_at, bool with_update, bool scheduled, qint64 now_ms);
    void restart_now(bool with_update, bool scheduled);
    void tell_players(const QString& text, const QString& logged_prefix);
    void check_if_due(qint64 now_ms);
    void back_up_if_due(qint64 running_ms);
    void on_update_check(const UpdateCheckResult& result);
    void act_on_found_update();
    bool update_known(const ServerSettings& settings) const;
    void on_update_finished(bool updated);
    void refresh_installed_build();
    // The server runs and no operation stops it: reminders reach the players.
    bool server_up() const;
    void show_changes();

    AppContext& context_;
    ConfigStore& config_;
    ServerSupervisor& supervisor_;
    ServerOperations& operations_;
    ServerConsole& console_;
    QTimeZone zone_;

    qint64 last_tick_ms_ = 0;
    std::optional<Countdown> countdown_;
    // A scheduled restart already done, skipped or cancelled is not taken up again.
    qint64 settled_restart_at_ = 0;

    // The build an automatic update is fetching, and the one whose automatic
    // update failed: that one is not tried again on every check.
    std::optional<QString> updating_to_;
    std::optional<QString> failed_build_;

    std::optional<qint64> last_auto_check_ms_;
    // Running time since the last backup of the schedule.
    qint64 running_since_backup_ms_ = 0;
    InstalledBuild installed_;
    std::optional<QString> newest_;
    QString shown_;
};
