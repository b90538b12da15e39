#include "core/app/log.h"

void Log::log(const QString& message) const noexcept {
    if (!sink_) return;
    try {
        sink_(message);
    } catch (...) {
        // Logging never fails towards its caller.
    }
}
