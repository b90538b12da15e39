/*
 * Makes no pipe on Windows and tells the caller so.
 */
#include "support/named_pipe.h"

bool make_named_pipe(const QString&) { return false; }
