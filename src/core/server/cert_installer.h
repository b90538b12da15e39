#pragma once

#include <QObject>

#include <functional>

#include "core/app/app_context.h"

// Adds the two certificates of the certificate folder to the machine's trusted
// root store with certutil (the path table's certutil_program), one after the
// other, off the UI thread; logs each outcome and ends with one box, after
// which `finished` runs. Results arriving after `owner` is gone are dropped.
void install_certs(AppContext& context, QObject* owner, std::function<void()> finished = {});

// Explains in a box why the server needs the certificates.
void show_cert_help(AppContext& context);
