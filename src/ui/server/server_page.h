#pragma once

class MessageBoxes;
class QWidget;
class Server;
class ServerTab;

// The server tab, filling `page`, over `server`: its buttons drive the
// server, what the server has to tell shows in a box, its status line follows
// it, the system's usage line refreshes, and the steamcmd folder's size is
// read once the window that holds `page` now has first been painted (`page`
// itself when it is a window of its own).
ServerTab* build_server_tab(Server& server, MessageBoxes& boxes, QWidget* page);
