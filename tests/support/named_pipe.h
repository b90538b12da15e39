#pragma once

#include <QString>

// Puts a named pipe (a FIFO) at `path`; false where the file system has none
// (Windows keeps its named pipes out of the folders).
bool make_named_pipe(const QString& path);
