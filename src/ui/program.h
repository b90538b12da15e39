#pragma once

#include <memory>

#include "core/app/app_context.h"

class MainWindow;
class MessageBoxes;
class Server;
class ServerList;

// The tool put together, in the order its start-up depends on: the servers
// of the application folder, made without a word to the log; the window over
// them, whose views then take their logs; and what the servers find at
// start-up, which the operator thus reads in the window.
class Program {
public:
    // `context` is the tool's: the application folder's paths, the log and the clock.
    Program(AppContext& context, MessageBoxes& boxes);
    ~Program();

    ServerList& servers() { return *servers_; }
    // The first server of the list.
    Server& server();
    MainWindow& window() { return *window_; }

private:
    // The window's views hold on to the servers: the window goes first.
    std::unique_ptr<ServerList> servers_;
    std::unique_ptr<MainWindow> window_;
};
