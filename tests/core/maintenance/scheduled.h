#pragma once

#include "core/maintenance/maintenance_scheduler.h"
#include "core/server/supervised.h"

using namespace std::chrono_literals;

inline const QString SKIPPED = QStringLiteral("计划重启时间已到，服务器未在运行，已跳过");
inline const QString CANCELLED = QStringLiteral("已取消计划重启");
inline const QString RESTARTING = QStringLiteral("计划重启时间已到，正在重启服务器");
inline const QString COUNTDOWN_OVER = QStringLiteral("重启倒计时结束，正在重启服务器");
inline const QString SAVING = QStringLiteral("正在保存世界...");

inline QString reminder(int minutes) { return QStringLiteral("已发送重启提醒：还有 %1 分钟").arg(minutes); }
inline QString chat(int minutes) { return QStringLiteral("ServerChat 还有 %1 分钟").arg(minutes); }

// A supervisor over the fake server and a scheduler in UTC. The clock starts
// at 05:46:40; the daily restart is at 06:00, with reminders 10, 5 and 1
// minutes before.
struct Scheduled {
    explicit Scheduled(const QString& restart_times = QStringLiteral("06:00")) {
        s.set_field(ConfigKey::RestartTimes, restart_times);
        s.set_field(ConfigKey::RestartReminderMinutes, QStringLiteral("10,5,1"));
        s.set_field(ConfigKey::RestartReminderText, QStringLiteral("还有 {minutes} 分钟"));
        s.set_field(ConfigKey::AutoUpdateOnRestart, QStringLiteral("false"));
        scheduler = std::make_unique<MaintenanceScheduler>(s.dir.context, *s.store, *s.supervisor, *s.operations,
                                                           *s.console, QTimeZone::utc());
    }
    ~Scheduled() { scheduler.reset(); }

    // Started and ready for players, the clock again on a whole second of
    // the schedule's ticks.
    void start_server(const QMap<QString, QString>& behaviour = {{QStringLiteral("save_leaves"), QStringLiteral("log")}}) {
        const qint64 before = s.clock.now_ms();
        ::start_server(s, behaviour);
        const qint64 tick = MaintenanceScheduler::TICK.count();
        s.clock.advance(std::chrono::milliseconds((tick - (s.clock.now_ms() - before) % tick) % tick));
        s.lines().clear();
    }
    // The moment hh:mm:ss of the clock's current day.
    qint64 at(int hour, int minute, int second = 0) const {
        const QDate day = QDateTime::fromMSecsSinceEpoch(s.clock.now_ms(), QTimeZone::utc()).date();
        return QDateTime(day, QTime(hour, minute, second), QTimeZone::utc()).toMSecsSinceEpoch();
    }
    // Moves the clock to `when` as time passes, without waiting for answers.
    void advance_to(qint64 when) { s.clock.advance(std::chrono::milliseconds(when - s.clock.now_ms())); }
    // Runs the event loop, the clock moving on a little, until the log holds
    // `line`: an RCON answer counts as whole after a quiet moment on the clock.
    bool wait_for_line(const QString& line, int count = 1) {
        return s.run_until([&] { return s.lines().count(line) >= count; }, 10s, 5ms);
    }
    bool wait_for_chat(const QString& command) {
        return s.run_until([&] { return chats().contains(command); }, 10s, 5ms);
    }
    // A world on disk, for backups to hold.
    void write_save() {
        const QString save =
            QDir(s.dir.context.paths.saved_arks_dir).filePath(QStringLiteral("TheIsland_WP/TheIsland_WP.ark"));
        QDir().mkpath(QFileInfo(save).path());
        QFile file(save);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("world");
    }
    // Moves the clock to `when` at once, as a machine that slept until then.
    void sleep_until(qint64 when) { s.clock.jump(std::chrono::milliseconds(when - s.clock.now_ms())); }
    QStringList chats() const {
        QStringList said;
        for (const QString& command : fake_server_commands(s.exe()))
            if (command.startsWith(QStringLiteral("ServerChat "))) said << command;
        return said;
    }

    Supervised s;
    std::unique_ptr<MaintenanceScheduler> scheduler;
};

