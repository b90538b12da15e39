#pragma once

#include <QTabWidget>
#include <QWidget>

class LogPanel;
class MaintenanceTab;
class MessageBoxes;
class OnlinePlayersPanel;
class Server;
class ServerLogView;
class ServerTab;
class SettingsPage;

// What the window shows of one server: its six tabs over its own log. The
// server tab and the log are built at once; the other tabs' contents (and
// the reading of the INI files behind them) once the view is on screen, a
// part at a time in the turns of the UI thread's WorkInTurns, and whatever
// is left at once when build_remaining() is called or another tab is shown.
// `server` outlives the view.
class ServerView : public QWidget {
    Q_OBJECT
public:
    ServerView(Server& server, MessageBoxes& boxes, QWidget* parent = nullptr);
    ~ServerView() override;

    Server& server() const { return server_; }
    void build_remaining();
    void build_remaining_in_turns();
    bool remaining_built() const { return maintenance_tab != nullptr; }
    // Puts the log back at the end of this view's part of the Tab order, below
    // the tabs as on screen, after widgets of the tabs were built.
    void keep_log_last_in_tab_order();

    QTabWidget* tabs = nullptr;
    QWidget* server_page = nullptr;
    SettingsPage* game_page = nullptr;
    SettingsPage* usersettings_page = nullptr;
    QWidget* maintenance_page = nullptr;
    QWidget* server_log_page = nullptr;
    QWidget* online_players_page = nullptr;
    ServerTab* server_tab = nullptr;
    // Built by build_remaining(); null until then.
    MaintenanceTab* maintenance_tab = nullptr;
    ServerLogView* server_log_view = nullptr;
    OnlinePlayersPanel* online_players_panel = nullptr;
    QWidget* log_area = nullptr;
    LogPanel* log_panel = nullptr;

signals:
    // The other tabs have just been built.
    void remaining_ready();

private:
    void build_next_part();

    Server& server_;
    MessageBoxes& boxes_;
    int parts_built_ = 0;
};
