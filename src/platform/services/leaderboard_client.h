#pragma once
// Client of tolvan-cloud's leaderboards: the signed-in player's entry, score submission, tier pages.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/service_connection.h"

namespace Tolvan::Platform::Services {

// One player's standing on a leaderboard, as the service tells it.
struct LeaderboardEntry {
    std::string playerId;
    std::string playerName;
    int rank = 0; // 0 is the top
    double score = 0;
    std::string tierId;
    std::string updatedTime; // ISO 8601, UTC
    std::string metadata;

    nlohmann::ordered_json ToJson() const;
    static std::optional<LeaderboardEntry> FromJson(const nlohmann::ordered_json& j);
};

struct LeaderboardPage {
    std::string leaderboardId;
    std::string tierId;
    int offset = 0;
    int limit = 0;
    std::vector<LeaderboardEntry> results; // best first
};

class LeaderboardClient {
public:
    template <class T>
    using Callback = std::function<void(const ServiceResult<T>&)>;

    explicit LeaderboardClient(std::shared_ptr<ServiceConnection> connection);

    // Fails with ServiceErrorCodes::kEntryNotFound when the player has no entry this week.
    void GetPlayerScore(const std::string& leaderboardId, bool includeMetadata, Callback<LeaderboardEntry> done);
    // The service keeps the better score; answers the player's resulting entry. `replay` (the
    // stored bytes of the run's replay) goes in the same request, as base64 in "replay".
    void AddPlayerScore(const std::string& leaderboardId, double score, Callback<LeaderboardEntry> done,
                        const std::optional<std::string>& metadata = std::nullopt,
                        const std::optional<std::string>& replay = std::nullopt);
    void GetScoresByTier(const std::string& leaderboardId, const std::string& tierId, int offset, int limit,
                         Callback<LeaderboardPage> done);

    // The same calls as answers to await in a routine.
    Answer<LeaderboardEntry> GetPlayerScore(const std::string& leaderboardId, bool includeMetadata) {
        return AnswerOf<LeaderboardEntry>(
            [&](Callback<LeaderboardEntry> done) { GetPlayerScore(leaderboardId, includeMetadata, std::move(done)); });
    }
    Answer<LeaderboardEntry> AddPlayerScore(const std::string& leaderboardId, double score,
                                            const std::optional<std::string>& metadata = std::nullopt,
                                            const std::optional<std::string>& replay = std::nullopt) {
        return AnswerOf<LeaderboardEntry>([&](Callback<LeaderboardEntry> done) {
            AddPlayerScore(leaderboardId, score, std::move(done), metadata, replay);
        });
    }

private:
    std::shared_ptr<ServiceConnection> _connection;
    Lifetime _lifetime;
};

} // namespace Tolvan::Platform::Services
