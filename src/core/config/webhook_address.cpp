/*
 * Judges a webhook address by its spelling alone: no name is looked up and nothing is contacted.
 */
#include "core/config/webhook_address.h"

#include <QUrl>

bool webhook_address_ok(const QString& address) {
    if (address.trimmed() != address) return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == QStringLiteral("https")) return true;
    // The host is compared as text, so http on localhost is refused.
    return url.scheme() == QStringLiteral("http") && url.host() == QStringLiteral("127.0.0.1");
}

QString webhook_address_problem(const QString& address) {
    if (address.isEmpty() || webhook_address_ok(address)) return {};
    return QString::fromUtf16(INVALID_WEBHOOK_ADDRESS);
}
