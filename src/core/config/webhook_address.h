#pragma once

#include <QString>

// The one refusal of an address that notifications cannot go to. It never
// names the address, which holds the webhook's key.
inline constexpr char16_t INVALID_WEBHOOK_ADDRESS[] = u"Webhook 地址无效";

// Whether notifications may be posted to `address`: https with a host, or
// http on 127.0.0.1 (a receiver on this machine, as tests run). Anything else
// would send the server's news, and the webhook's key, in the clear or to a
// place that is no webhook.
bool webhook_address_ok(const QString& address);

// INVALID_WEBHOOK_ADDRESS for an address that is not empty and not ok; empty
// otherwise (no address: nothing is sent).
QString webhook_address_problem(const QString& address);
