#pragma once

#include "ui/message_boxes.h"
#include "core/app/notice.h"

// The box of its kind for what the core has to tell the operator.
inline void show_notice(MessageBoxes& boxes, const Notice& notice) {
    switch (notice.kind) {
    case Notice::Kind::Information: boxes.information(notice.title, notice.text); break;
    case Notice::Kind::Warning: boxes.warning(notice.title, notice.text); break;
    case Notice::Kind::Error: boxes.error(notice.title, notice.text); break;
    }
}
