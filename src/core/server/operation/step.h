#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/notice.h"
#include "core/tasks/task.h"

// What the tool is doing to the server, beside what the process is doing: the
// status line shows the running step's activity while an operation runs.
enum class ServerActivity { None, Saving, Stopping, Starting, Updating, BackingUp, Restoring };

// One step of an operation on the server: a task that shows what it does to
// the server (the status line shows the running step's activity while an
// operation runs) and hears of the server process's end.
class Step : public Task {
    Q_OBJECT
public:
    explicit Step(Clock& clock, ServerActivity activity = ServerActivity::None);

    // What the step shows while it runs.
    virtual ServerActivity activity() const { return activity_; }
    // What a request refused meanwhile names as under way: mostly the
    // activity, but a backup's save is "正在备份" too.
    virtual ServerActivity busy_with() const { return activity(); }
    // The server's end is what the step works towards: an exit meanwhile is no crash.
    virtual bool ends_server() const { return false; }
    // The step only waits for a started server to finish loading: for every
    // request the server then counts as running, and a request may end the
    // step's operation to run its own.
    virtual bool waits_for_readiness() const { return false; }
    // What the log says when "停止" calls the step off ("已取消启动"); empty
    // when the step has nothing of its own to say.
    virtual QString cancel_line() const { return {}; }
    // The step failed with a reason that it has logged or told already.
    bool failure_told() const { return failure_told_; }

    // The server process has ended while the step ran. A step that waits for
    // that end succeeds; by default the step fails, since what it worked on is gone.
    virtual void process_ended();

signals:
    void activity_changed(ServerActivity activity);
    // For the operator, in a box (only steps of operations someone waits for say anything).
    void notice(const Notice& notice);
    // How far long work has come, for the progress bar: `text` says what
    // and how far ("正在下载服务器文件 45%"), `percent` 0..100, or -1 when
    // the share is not known. An empty text: no progress to show any more.
    void progress(const QString& text, int percent);

protected:
    // A failure whose reason the step has logged or told itself.
    void fail_told(const QString& why);

private:
    ServerActivity activity_;
    bool failure_told_ = false;
};

// Steps run one after another; the first failure ends the group. A step may
// name what its failure leads to instead of the steps after it (the backup
// before an update: the update is called off, the old build starts again);
// the group's own fallback answers the failure of any other step (a stop
// whose save failed still stops: from outside). Either way the group ends as
// those steps end. A group may stand in another group.
class StepGroup : public Step {
    Q_OBJECT
public:
    using Fallback = std::function<std::vector<std::unique_ptr<Step>>(const QString& why)>;

    explicit StepGroup(Clock& clock);

    StepGroup& then(std::unique_ptr<Step> step, Fallback instead = {});
    StepGroup& on_failure(Fallback fallback);
    // The process's end finishes the whole group well (a stop is done when
    // the server has ended, whichever of its steps ran).
    StepGroup& done_when_process_ends();

    ServerActivity activity() const override;
    ServerActivity busy_with() const override;
    bool ends_server() const override;
    bool waits_for_readiness() const override;
    QString cancel_line() const override;
    void process_ended() override;
    void abandon() override;

    // Whether steps wait after the running one, and calling them off (the
    // start after an update that the operator no longer wants).
    bool has_remaining() const { return next_ < steps_.size(); }
    void drop_remaining();
    // The steps added from here on are what follows the work before them:
    // drop_follow_up() calls off only those, even while the work waits to
    // begin. Without a mark, or once a failure's steps have taken the place
    // of the rest, it calls off all that remains.
    StepGroup& follow_up_from_here();
    void drop_follow_up();

protected:
    void run() override;

private:
    void run_next();
    void on_step_ended(const QString& failure);

    struct Entry {
        std::unique_ptr<Step> step;
        Fallback instead;
    };
    std::vector<Entry> steps_;
    std::size_t next_ = 0;
    Step* current_ = nullptr;
    Fallback fallback_;
    bool in_fallback_ = false;
    bool done_when_process_ends_ = false;
    std::optional<std::size_t> follow_up_at_;
};

// What the operator or the schedule asked for, as steps: "重启", "更新", ...
// `follow_up` names the start that comes after the stop or the backup
// ("重启", "更新"), empty when the server is to stay stopped. `cancel_line`
// is what the log says when "停止" calls the operation off while it waits to
// start the server ("已取消重启"), unless the running step says otherwise.
class Operation : public StepGroup {
    Q_OBJECT
public:
    Operation(Clock& clock, QString name, QString follow_up = {}, QString cancel_line = {})
        : StepGroup(clock),
          name_(std::move(name)),
          follow_up_(std::move(follow_up)),
          cancel_line_(std::move(cancel_line)) {}

    const QString& name() const { return name_; }
    const QString& follow_up() const { return follow_up_; }
    QString cancel_line() const override {
        const QString own = StepGroup::cancel_line();
        return own.isEmpty() ? cancel_line_ : own;
    }
    // The start after the stop is called off: the server stays stopped. The
    // work before it goes on (an update waiting for steamcmd still stops the
    // server and updates it).
    void give_up_follow_up() {
        drop_follow_up();
        follow_up_.clear();
    }
    // Nothing follows the running step (the tool closes while a stop runs).
    void give_up_remaining() {
        drop_remaining();
        follow_up_.clear();
    }

private:
    QString name_;
    QString follow_up_;
    QString cancel_line_;
};
