/*
 * Keeps each player's saved JSON values as text rows in save_items, one row per player and key.
 * Load and Save refuse malformed requests with an ApiError before opening a transaction. Save
 * turns its values into text first, then checks the quota and writes the rows inside one write
 * transaction, so a refused save stores nothing. The limits are measured on the same text that is
 * written.
 */
#include "cloud/save/save_service.h"

#include <fmt/format.h>

#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

SaveService::SaveService(Store& store, const ServiceConfig& config) : _store(store), _config(config) {}

// Tests bytes against fixed ASCII ranges, so the locale plays no part and any byte of a multi-byte
// UTF-8 character fails. The empty key passes the loop and is refused by the length test alone.
void SaveService::CheckKey(const std::string& key) {
    bool ok = !key.empty() && key.size() <= 255;
    for (char c : key)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
    if (!ok)
        throw ApiError(400, ErrorCodes::kInvalidKey,
                       "a key is 1 to 255 characters of letters, digits, \"_\" and \"-\"");
}

// Adds the stored rows this save leaves alone to the incoming texts. With a limit of 10 keys and 9
// stored, saving one existing and one new key gives 2 + 8 = 10 and passes. A save that shrinks a
// value is still refused while the total stays over a limit.
void SaveService::CheckQuota(SqlTransaction& tx, const std::string& playerId,
                             const std::map<std::string, std::string>& texts, bool postgres) const {
    size_t keys = texts.size(), bytes = 0;
    for (const auto& [key, text] : texts) bytes += text.size();
    // Both forms count bytes, to match text.size(); SQLite's length() on plain text would count
    // characters instead.
    const char* sql = postgres ? "SELECT item_key, octet_length(item_value) FROM save_items WHERE player_id = $1"
                               : "SELECT item_key, length(CAST(item_value AS BLOB)) FROM save_items WHERE player_id = $1";
    for (const auto& row : tx.Query(sql, {playerId})) {
        if (texts.count(row.Text(0))) continue; // replaced by this save
        ++keys;
        bytes += size_t(row.Int(1));
    }
    if (keys > _config.maxSaveKeysPerPlayer)
        throw ApiError(413, ErrorCodes::kSaveQuotaExceeded,
                       fmt::format("a player may keep at most {} keys", _config.maxSaveKeysPerPlayer));
    if (bytes > _config.maxSaveBytesPerPlayer)
        throw ApiError(413, ErrorCodes::kSaveQuotaExceeded,
                       fmt::format("a player may keep at most {} bytes of saved values", _config.maxSaveBytesPerPlayer));
}

std::map<std::string, SavedItem> SaveService::Load(const std::string& playerId, const std::vector<std::string>& keys) {
    if (keys.empty()) throw ApiError(400, ErrorCodes::kInvalidRequest, "name at least one key");
    if (keys.size() > _config.maxKeysPerRequest)
        throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("at most {} keys at once", _config.maxKeysPerRequest));
    for (const auto& k : keys) CheckKey(k);
    std::map<std::string, SavedItem> items;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        for (const auto& key : keys) {
            auto rows = tx.Query("SELECT item_value, updated_at FROM save_items WHERE player_id = $1 AND item_key = $2",
                                 {playerId, key});
            // A missing key is no error; a key named twice just fills the same map slot again.
            if (rows.empty()) continue;
            items[key] = SavedItem{nlohmann::ordered_json::parse(rows[0].Text(0)), rows[0].Int(1)};
        }
    });
    return items;
}

std::map<std::string, int64_t> SaveService::Save(const std::string& playerId,
                                                 const std::map<std::string, nlohmann::ordered_json>& items) {
    if (items.empty()) throw ApiError(400, ErrorCodes::kInvalidRequest, "name at least one item to save");
    if (items.size() > _config.maxKeysPerRequest)
        throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("at most {} items at once", _config.maxKeysPerRequest));
    std::map<std::string, std::string> texts;
    for (const auto& [key, value] : items) {
        CheckKey(key);
        std::string text = value.dump();
        // Measured on the compact dump, so whitespace in the request does not count.
        if (text.size() > _config.maxSaveItemBytes)
            throw ApiError(413, ErrorCodes::kPayloadTooLarge,
                           fmt::format("the value of \"{}\" is over {} bytes", key, _config.maxSaveItemBytes));
        texts[key] = std::move(text);
    }
    // Read once, so all items of one save carry the same modification time.
    const int64_t now = ToMillis(_config.clock());
    std::map<std::string, int64_t> saved;
    const bool postgres = _store.Kind() == "postgresql";
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        // Saves of one player run one after the other here, so that two cannot pass the quota together
        // (SQLite writes one transaction at a time anyway).
        if (postgres) tx.Query("SELECT id FROM players WHERE id = $1 FOR UPDATE", {playerId});
        // Must come after the row lock: a total read before it could miss another save of this
        // player that is about to commit.
        CheckQuota(tx, playerId, texts, postgres);
        for (const auto& [key, text] : texts) {
            tx.Execute("INSERT INTO save_items (player_id, item_key, item_value, updated_at) VALUES ($1, $2, $3, $4) "
                       "ON CONFLICT (player_id, item_key) DO UPDATE SET item_value = excluded.item_value, "
                       "updated_at = excluded.updated_at",
                       {playerId, key, text, now});
            saved[key] = now;
        }
    });
    return saved;
}

} // namespace Tolvan::Cloud
