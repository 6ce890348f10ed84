/*
 * Turns loads and saves of a player's values into GET and PUT requests on one path, both sent with
 * access authorization. A load names its keys in the query string and a save carries its values in
 * a JSON body. Each answer is checked in the wrapped callback, which reports a ServiceResult to
 * the caller.
 */
#include "platform/services/cloud_save_client.h"

#include <fmt/format.h>

#include "cloud/wire/wire.h"
#include "platform/log.h"

namespace Tolvan::Platform::Services {

using json = nlohmann::ordered_json;

std::string EncodeQueryValue(const std::string& value) {
    std::string out;
    // Bytes are read as unsigned, so those above 0x7F format as two hex digits: a space becomes
    // %20 and a UTF-8 "é" becomes %C3%A9.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out.push_back(char(c));
        else
            out += fmt::format("%{:02X}", unsigned(c));
    }
    return out;
}

CloudSaveClient::CloudSaveClient(std::shared_ptr<ServiceConnection> connection) : _connection(std::move(connection)) {}

void CloudSaveClient::LoadAsync(const std::vector<std::string>& keys,
                                Callback<std::map<std::string, json>> done) {
    std::string list;
    // Each key is encoded before joining, so a comma inside a key becomes %2C and cannot be taken
    // for a separator: "a,b" and "c" give a%2Cb,c.
    for (const auto& k : keys) list += (list.empty() ? "" : ",") + EncodeQueryValue(k);
    const std::string path = std::string(Cloud::Paths::kSaveItems) + "?keys=" + list;
    _connection->Send("GET", path, std::nullopt, ServiceConnection::Auth::Access,
                      _lifetime.Wrap([done](HttpAnswer a) {
                          using Result = ServiceResult<std::map<std::string, json>>;
                          if (!done) return;
                          if (!a.Ok()) return done(Result::Failure(a.Error()));
                          // Trimming only warns; the load still succeeds with what is left.
                          if (a.trimmed)
                              Log::Warningf("Cloud save: the stored values nest deeper than {} levels; the deeper "
                                            "parts were left out",
                                            kMaxAnswerDepth);
                          if (!a.body.is_object() || !a.body.contains("items") || !a.body["items"].is_object())
                              return done(Result::Failure({a.status, ServiceErrorCodes::kBadAnswer, "no items"}));
                          std::map<std::string, json> values;
                          // Entries without a "value" member are skipped, so they look to the
                          // caller like missing keys.
                          for (auto& [key, item] : a.body["items"].items())
                              if (item.is_object() && item.contains("value")) values[key] = item["value"];
                          done(Result::Success(std::move(values)));
                      }));
}

void CloudSaveClient::SaveAsync(const std::map<std::string, json>& items, Callback<Nothing> done) {
    // "items" starts as an empty object, so saving an empty map still sends {"items":{}}.
    json body = {{"items", json::object()}};
    for (const auto& [key, value] : items) body["items"][key] = value;
    _connection->Send("PUT", Cloud::Paths::kSaveItems, std::move(body), ServiceConnection::Auth::Access,
                      _lifetime.Wrap([done](HttpAnswer a) {
                          if (!done) return;
                          if (!a.Ok()) return done(ServiceResult<Nothing>::Failure(a.Error()));
                          done(ServiceResult<Nothing>::Success({}));
                      }));
}

} // namespace Tolvan::Platform::Services
