/*
 * Maps a server state to the fixed Chinese label shown to the operator, one label for each
 * enumerator.
 */
#include "core/server/server_state.h"

QString server_state_text(ServerState state) {
    switch (state) {
        case ServerState::Stopped:
            return QStringLiteral("已停止");
        case ServerState::Starting:
            return QStringLiteral("正在启动");
        case ServerState::Loading:
            return QStringLiteral("正在加载");
        case ServerState::Running:
            return QStringLiteral("运行中");
        case ServerState::Saving:
            return QStringLiteral("正在保存");
        case ServerState::Stopping:
            return QStringLiteral("正在停止");
        case ServerState::Updating:
            return QStringLiteral("正在更新");
        case ServerState::BackingUp:
            return QStringLiteral("正在备份");
        case ServerState::Restoring:
            return QStringLiteral("正在恢复");
    }
    // Reached only by a value outside the enumerators; without a default case the compiler can
    // warn when a new state lacks its label.
    return {};
}
