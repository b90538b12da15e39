#pragma once

#include <QCheckBox>

#include "core/autostart/logon_task.h"

struct AppContext;
class MessageBoxes;

// "开机后自动启动 Quorvane": one setting of the application folder, shown on
// every server's 维护 tab and kept alike on all of them. It is the logon task
// itself, not a member of config.json: checked when the task exists, and a
// click makes or removes it at once. Hidden where the system has no Task
// Scheduler. Disabled while schtasks runs.
class StartAtLogonCheck : public QCheckBox {
    Q_OBJECT
public:
    StartAtLogonCheck(AppContext& context, MessageBoxes& boxes, QWidget* parent = nullptr);
    ~StartAtLogonCheck() override;

    // Asks schtasks whether the task exists; done once as the box is made
    // where the system has the Task Scheduler.
    void look_up();

    // The task this box stands for; tests name their own account.
    LogonTask task;

private:
    void change(bool on);
    void show_exists(bool exists);

    AppContext& context_;
    MessageBoxes& boxes_;
};
