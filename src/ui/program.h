#pragma once

#include <memory>

#include "core/app/app_context.h"

class MainWindow;
class MessageBoxes;
class Server;
class SteamcmdLock;

// The tool put together, in the order its start-up depends on: the server,
// made without a word to the log; the window over it, whose log panel then
// takes the tool's log; and what the server finds at start-up, which the
// operator thus reads in the window.
class Program {
public:
    // `context` is the tool's: the application folder's paths, the log, the
    // boxes and the clock. For now the one server lies in the application
    // folder itself.
    Program(AppContext& context, MessageBoxes& boxes);
    ~Program();

    Server& server() { return *server_; }
    MainWindow& window() { return *window_; }

private:
    // The folder's steamcmd, shared by its servers: it goes after them.
    std::unique_ptr<SteamcmdLock> steamcmd_;
    // The window's tabs hold on to the server: the window goes first.
    std::unique_ptr<Server> server_;
    std::unique_ptr<MainWindow> window_;
};
