#pragma once

#include <QGroupBox>

class MessageBoxes;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class Server;
class ServerList;

// "服务器列表": one row per server, "{name} - {state}", in the operator's
// order (rows are dragged to reorder), and the buttons under it that add,
// copy, rename and take servers off the list, and start or stop them all.
class ServerListPanel : public QGroupBox {
    Q_OBJECT
public:
    ServerListPanel(ServerList& servers, MessageBoxes& boxes, QWidget* parent = nullptr);

    Server* selected() const;
    void select(const Server& server);

    QListWidget* list = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* rename_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* start_all_button = nullptr;
    QPushButton* stop_all_button = nullptr;

signals:
    void selected_changed(Server* server);

private:
    void insert_row(Server& server, int row);
    QListWidgetItem* row_of(const Server& server) const;
    void show_row(Server* server);
    void add_server();
    void copy_server();
    void rename_server();
    void delete_server();
    void start_all();

    ServerList& servers_;
    MessageBoxes& boxes_;
    // Set while the list's own drag moves a row, which the server list then follows.
    bool dragging_ = false;
};
