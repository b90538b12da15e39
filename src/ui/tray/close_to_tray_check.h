#pragma once

class QCheckBox;
class ServerList;

// "关闭窗口时最小化到托盘", bound to the application folder's setting: every
// server's 维护 tab shows one, and they all follow it. Where the system has
// no tray there is nothing to bring the window back from: the box is then
// disabled and says why.
QCheckBox* new_close_to_tray_check(ServerList& servers, bool tray_available);
