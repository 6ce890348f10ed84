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

    // The score waiting to be sent; absent when none.
    std::optional<double> Score();
    // Keeps `score` to be sent (the better of it and one already waiting), handed to the device's
    // durable writer at once.
    void Keep(double score);
    // The service answered the player's entry with `entryScore`: a waiting score it holds is done.
    void Answered(double entryScore);

    const std::filesystem::path& File() const { return _file; }

    // The Monday (UTC) that starts the week of the device's clock now, as "YYYY-MM-DD".
    static std::string CurrentWeekStart();

private:
    void Read();
    void Drop();

    std::filesystem::path _file;
    bool _read = false;
    std::optional<double> _score;
    std::string _weekStart;
};

} // namespace Tolvan::Server
