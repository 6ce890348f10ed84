// Cloud save: a player's items, read by key and written together.
#include <map>

#include <httplib.h>

#include "cloud/api/json_input.h"
#include "cloud/api/routes.h"
#include "cloud/config/clock.h"
#include "cloud/save/save_service.h"
#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

using json = nlohmann::ordered_json;

namespace {

// Splits on every comma and keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty key, so the list is never empty.
std::vector<std::string> SplitKeys(const std::string& text) {
    std::vector<std::string> keys;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        keys.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return keys;
}

// The answer holds just what Load returns for the player; a requested key that Load leaves out is
// absent from "items", with no error raised here.
json GetItems(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {"keys"});
    const std::string player = AuthenticatedPlayer(api, req);
    auto keys = QueryParam(req.params, "keys");
    if (!keys) throw ApiError(400, ErrorCodes::kInvalidRequest, "name the keys: ?keys=a,b");
    json items = json::object();
    for (auto& [key, item] : api.services.save.Load(player, SplitKeys(*keys)))
        items[key] = {{"value", item.value}, {"modifiedAt", FormatIsoTime(item.modifiedAtMillis)}};
    return json{{"items", items}};
}

// The player comes from AuthenticatedPlayer and not from the body, which may hold nothing but
// "items".
json PutItems(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    const std::string player = AuthenticatedPlayer(api, req);
    json body = ParseJsonObject(req.body);
    RequireOnlyFields(body, {"items"});
    auto it = body.find("items");
    if (it == body.end() || !it->is_object())
        throw ApiError(400, ErrorCodes::kInvalidRequest, "\"items\" must be an object of key to value");
    // Collected first so that one Save call gets the whole batch; the map also puts the keys in
    // sorted order.
    std::map<std::string, json> items;
    for (auto& [key, value] : it->items()) items[key] = value;
    json saved = json::object();
    // Answers only the new times, as the client already has the values it sent.
    for (auto& [key, when] : api.services.save.Save(player, items)) saved[key] = {{"modifiedAt", FormatIsoTime(when)}};
    return json{{"items", saved}};
}

} // namespace

std::vector<Route> SaveRoutes() {
    return {
        {RouteMethod::Get, Paths::kSaveItems, GetItems},
        {RouteMethod::Put, Paths::kSaveItems, PutItems},
    };
}

} // namespace Tolvan::Cloud
