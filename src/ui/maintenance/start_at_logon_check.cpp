/*
 * A check box that mirrors whether a scheduled logon task exists, and makes or removes that task
 * on a click. Look-up and change both disable the box and end in a callback, which sets the mark
 * from the state reported to it. A static list of the living boxes lets a change made in one reach
 * the others.
 */
#include "ui/maintenance/start_at_logon_check.h"

#include <QList>

#include "core/app/app_context.h"
#include "core/autostart/start_at_logon.h"
#include "platform/task_scheduler.h"
#include "ui/message_boxes.h"
#include "ui/show_notice.h"

namespace {

// Every server's tab has one: what one of them changed, the others show.
QList<StartAtLogonCheck*>& all_checks() {
    static QList<StartAtLogonCheck*> checks;
    return checks;
}

}  // namespace

StartAtLogonCheck::StartAtLogonCheck(AppContext& context, MessageBoxes& boxes, QWidget* parent)
    : QCheckBox(QStringLiteral("开机后自动启动 Quorvane"), parent),
      task(logon_task_of(context.paths)),
      context_(context),
      boxes_(boxes) {
    setObjectName(QStringLiteral("start_at_logon_check"));
    all_checks() << this;
    // A click only: the check mark set from schtasks' answer changes nothing.
    connect(this, &QCheckBox::clicked, this, &StartAtLogonCheck::change);
    const bool available = platform::task_scheduler_available();
    setVisible(available);
    if (available) look_up();
}

// The list holds bare pointers: a box that stayed in it after its end would be touched by the next
// show_exists.
StartAtLogonCheck::~StartAtLogonCheck() { all_checks().removeOne(this); }

void StartAtLogonCheck::look_up() {
    setEnabled(false);
    find_logon_task(task, this, [this](bool exists) {
        setChecked(exists);
        setEnabled(true);
    });
}

void StartAtLogonCheck::change(bool on) {
    setEnabled(false);
    set_logon_task(context_, task, this, on, [this](const Notice& outcome, bool exists) {
        // The mark follows what exists now, not the click: a box just checked whose task was not
        // made gets exists false and is unchecked again.
        show_exists(exists);
        setEnabled(true);
        show_notice(boxes_, outcome);
    });
}

void StartAtLogonCheck::show_exists(bool exists) {
    for (StartAtLogonCheck* check : all_checks())
        if (check->task.name == task.name) check->setChecked(exists);
}
