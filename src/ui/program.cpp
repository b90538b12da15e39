#include "ui/program.h"

#include "core/server/server.h"
#include "core/server/steamcmd_lock.h"
#include "ui/main_window.h"

Program::Program(AppContext& context, MessageBoxes& boxes)
    : steamcmd_(std::make_unique<SteamcmdLock>()),
      server_(std::make_unique<Server>(context, context.paths, *steamcmd_)),
      window_(std::make_unique<MainWindow>(context, boxes, *server_)) {
    server_->start_watching();
}

Program::~Program() = default;
