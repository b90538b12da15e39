#pragma once

#include <QString>

// The application directory for an executable in `executable_dir`: that folder
// when it holds utils/config.json or config.json, else the folder two levels up
// (a root stays itself).
QString get_app_dir(const QString& executable_dir);

// The same for the running executable.
QString get_app_dir();
