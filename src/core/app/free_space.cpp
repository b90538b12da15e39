/*
 * Reports bytesAvailable(), which can be less than all free space under quotas, once the volume
 * proves valid and ready.
 */
#include "core/app/free_space.h"

#include <QStorageInfo>

std::optional<qint64> storage_free_space(const QString& folder) {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) return std::nullopt;
    return storage.bytesAvailable();
}
