/*
 * Makes the FIFO with mkfifo; an existing `path` gives false.
 */
#include "support/named_pipe.h"

#include <sys/stat.h>

#include <QFile>

bool make_named_pipe(const QString& path) { return mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }
