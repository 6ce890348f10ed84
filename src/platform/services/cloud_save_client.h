#pragma once
// Client of tolvan-cloud's per-player key-value save. Values are JSON; callbacks run on the main thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/service_connection.h"

namespace Tolvan::Platform::Services {

class CloudSaveClient {
public:
    template <class T>
    using Callback = std::function<void(const ServiceResult<T>&)>;

    explicit CloudSaveClient(std::shared_ptr<ServiceConnection> connection);

    // The signed-in player's values for those keys that exist (a missing key is absent from the map).
    void LoadAsync(const std::vector<std::string>& keys, Callback<std::map<std::string, nlohmann::ordered_json>> done);
    // Stores every value under its key, in one write.
    void SaveAsync(const std::map<std::string, nlohmann::ordered_json>& items, Callback<Nothing> done);

    // The same calls as answers to await in a routine.
    Answer<std::map<std::string, nlohmann::ordered_json>> LoadAsync(const std::vector<std::string>& keys) {
        using Values = std::map<std::string, nlohmann::ordered_json>;
        return AnswerOf<Values>([&](Callback<Values> done) { LoadAsync(keys, std::move(done)); });
    }
    Answer<Nothing> SaveAsync(const std::map<std::string, nlohmann::ordered_json>& items) {
        return AnswerOf<Nothing>([&](Callback<Nothing> done) { SaveAsync(items, std::move(done)); });
    }

private:
    std::shared_ptr<ServiceConnection> _connection;
    Lifetime _lifetime;
};

// Percent-encodes a query-string value.
std::string EncodeQueryValue(const std::string& value);

} // namespace Tolvan::Platform::Services
