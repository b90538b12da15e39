/*
 * Makes a checkbox tied both ways to the server list's setting, so that boxes made for the same
 * list stay in step.
 */
#include "ui/tray/close_to_tray_check.h"

#include <QCheckBox>

#include "core/servers/server_list.h"

QCheckBox* new_close_to_tray_check(ServerList& servers, bool tray_available) {
    auto* check = new QCheckBox(QStringLiteral("关闭窗口时最小化到托盘"));
    check->setObjectName(QStringLiteral("close_to_tray_check"));
    check->setChecked(servers.close_to_tray());
    if (!tray_available) {
        check->setEnabled(false);
        check->setToolTip(QStringLiteral("此系统没有系统托盘，无法最小化到托盘"));
    }
    // Connected after the first setChecked, so filling in the box writes nothing back. The two
    // connections do not loop, because toggled comes only with a real change.
    QObject::connect(check, &QCheckBox::toggled, &servers, &ServerList::set_close_to_tray);
    QObject::connect(&servers, &ServerList::close_to_tray_changed, check, &QCheckBox::setChecked);
    return check;
}
