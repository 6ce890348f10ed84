#pragma once
// A best score that the leaderboard has not confirmed yet, kept on the device beside the player
// record, so that a score made while the service could not be reached still reaches the board when
// it answers (after a restart too). It is kept before it is sent and dropped once the service
// answers with an entry that holds it. The leaderboard starts again every Monday 00:00 UTC: a score
// from an earlier week is dropped unsent, since it belongs to a board that has closed.
//     {"leaderboardId":"high_score","score":10459.7,"weekStart":"2027-01-04"}
#include <filesystem>
#include <optional>
#include <string>

namespace Tolvan::Server {

class PendingScore {
public:
    explicit PendingScore(std::filesystem::path file);

    // A replay bigger than this is not kept or sent (a request to the service stays small).
    static constexpr size_t kMaxReplayBytes = 360 * 1024;

    // The score waiting to be sent; absent when none.
    std::optional<double> Score();
    // Keeps `score` to be sent (the better of it and one already waiting) with the replay of its
    // run (its stored bytes; empty: none), handed to the device's durable writer at once.
    void Keep(double score, const std::string& replay = {});
    // The replay of the waiting score, kept beside it; absent when none.
    std::optional<std::string> Replay();
    const std::filesystem::path& ReplayFile() const { return _replayFile; }
    // The service answered the player's entry with `entryScore`: a waiting score it holds is done.
    void Answered(double entryScore);

    const std::filesystem::path& File() const { return _file; }

    // The Monday (UTC) that starts the week of the device's clock now, as "YYYY-MM-DD".
    static std::string CurrentWeekStart();

private:
    void Read();
    void Drop();

    std::filesystem::path _file, _replayFile;
    bool _read = false;
    std::optional<double> _score;
    std::string _weekStart;
};

} // namespace Tolvan::Server
