#pragma once

struct AppContext;
class ServerTab;

// Connects the tab's "下载/更新", "安装证书" and "?" buttons. Runs still under
// way when the tab goes are no longer reported.
void connect_install_actions(AppContext& context, ServerTab& tab);
