#pragma once

#include <QObject>

#include <functional>

#include "core/app/app_context.h"
#include "core/app/notice.h"

// Adds the two certificates of the certificate folder to the machine's trusted
// root store with certutil (the path table's certutil_program), one after the
// other, off the UI thread; logs each run's outcome, then hands `finished`
// the one box that sums them up (or that says why nothing was run). Results
// arriving after `owner` is gone are dropped.
void install_certs(AppContext& context, QObject* owner, std::function<void(const Notice&)> finished);

// The box that explains why the server needs the certificates.
Notice cert_help();
