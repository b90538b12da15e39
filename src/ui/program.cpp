#include "ui/program.h"

#include "core/server/server.h"
#include "ui/main_window.h"

Program::Program(AppContext& context, MessageBoxes& boxes)
    : server_(std::make_unique<Server>(context, context.paths)),
      window_(std::make_unique<MainWindow>(context, boxes, *server_)) {
    server_->start_watching();
}

Program::~Program() = default;
