#pragma once
// The per-player key-value save: each player reads and writes only its own items, within a quota
// of keys and bytes.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/config/service_config.h"
#include "cloud/store/store.h"

namespace Tolvan::Cloud {

struct SavedItem {
    nlohmann::ordered_json value;
    int64_t modifiedAtMillis = 0;
};

class SaveService {
public:
    SaveService(Store& store, const ServiceConfig& config);

    // The player's items for the keys that exist; missing keys are simply absent.
    std::map<std::string, SavedItem> Load(const std::string& playerId, const std::vector<std::string>& keys);
    // Stores every item in one transaction; answers each key's modification time.
    std::map<std::string, int64_t> Save(const std::string& playerId, const std::map<std::string, nlohmann::ordered_json>& items);

    // Throws ApiError 400 unless the key is 1-255 characters of letters, digits, "_" and "-".
    static void CheckKey(const std::string& key);

private:
    // Throws ApiError 413 when the player's items after this save would pass the key or byte quota.
    void CheckQuota(SqlTransaction& tx, const std::string& playerId, const std::map<std::string, std::string>& texts,
                    bool postgres) const;

    Store& _store;
    const ServiceConfig& _config;
};

} // namespace Tolvan::Cloud
