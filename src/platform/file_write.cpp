#include "platform/file_write.h"

namespace platform {

const char* file_error_kind_name(FileErrorKind kind) {
    switch (kind) {
        case FileErrorKind::NotFound:
            return "NotFound";
        case FileErrorKind::PermissionDenied:
            return "PermissionDenied";
        case FileErrorKind::InUse:
            return "InUse";
        case FileErrorKind::DiskFull:
            return "DiskFull";
        case FileErrorKind::IsADirectory:
            return "IsADirectory";
        case FileErrorKind::Other:
            break;
    }
    return "Other";
}

}  // namespace platform
