// The health check a load balancer or an operator asks: the store answers a query.
#include <httplib.h>

#include "cloud/api/routes.h"
#include "cloud/store/store.h"
#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

using json = nlohmann::ordered_json;

namespace {

json GetHealth(const ApiContext& api, const httplib::Request&, httplib::Response&) {
    api.services.store.Run(Store::Mode::Read, [](SqlTransaction& tx) { tx.Query("SELECT 1"); });
    return json{{"status", "ok"}, {"store", api.services.store.Kind()}};
}

} // namespace

std::vector<Route> HealthRoutes() {
    return {{RouteMethod::Get, Paths::kHealth, GetHealth}};
}

} // namespace Tolvan::Cloud
