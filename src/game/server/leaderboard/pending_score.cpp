/*
 * Keeps at most one unconfirmed score with its week and the replay of its run, in memory and in
 * two files side by side. The public methods that need the score go through Score(), which loads
 * the file on first use and drops a score from a closed week, so callers see either nothing or a
 * score that can still be sent. Writes go through the shared DurableWriter, so a file is flushed
 * before it is removed.
 */
#include "game/server/leaderboard/pending_score.h"

#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>

#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "platform/durable_writer.h"
#include "platform/files.h"
#include "platform/log.h"

namespace Tolvan::Server {

using Platform::Log;

namespace {
constexpr size_t kMaxFileBytes = 4096;
}

PendingScore::PendingScore(std::filesystem::path file) : _file(std::move(file)) {
    _replayFile = _file;
    _replayFile.replace_extension(".tvrp");
}

// Weekday subtraction gives 0 to 6 days, so Sunday 2027-01-10 goes back 6 days to 2027-01-04 and a
// Monday gives itself. The zero-padded form sorts by date, which Score() relies on when it
// compares weeks as text.
std::string PendingScore::CurrentWeekStart() {
    using namespace std::chrono;
    const auto today = floor<days>(system_clock::now());
    const weekday day{today};
    const year_month_day monday{today - (day - Monday)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(monday.year()), static_cast<unsigned>(monday.month()),
                       static_cast<unsigned>(monday.day()));
}

void PendingScore::Read() {
    if (_read) return;
    _read = true;
    std::string text;
    if (!Platform::ReadSmallFile(_file, kMaxFileBytes, text)) return;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    // Parsing reports errors as a non-object instead of throwing, and each test guards the next,
    // since reading an absent key of a const object is undefined.
    const bool readable = text.size() <= kMaxFileBytes && j.is_object() && j.contains("score") &&
                          j["score"].is_number() && std::isfinite(j["score"].get<double>()) &&
                          j["score"].get<double>() > 0 && j.contains("weekStart") && j["weekStart"].is_string();
    if (!readable) {
        std::filesystem::path aside = _file;
        aside += ".damaged";
        std::error_code ec;
        std::filesystem::rename(_file, aside, ec);
        Log::Warningf("The best score waiting on this device for the leaderboard ({}) is damaged; it was moved to {}",
                      _file.string(), aside.string());
        return;
    }
    _score = j["score"].get<double>();
    _weekStart = j["weekStart"].get<std::string>();
}

std::optional<double> PendingScore::Score() {
    Read();
    if (_score && _weekStart < CurrentWeekStart()) {
        Log::Infof("The best score {} made in the week of {} was not sent: that week's leaderboard has closed", *_score,
                   _weekStart);
        Drop();
    }
    return _score;
}

void PendingScore::Keep(double score, const std::string& replay) {
    if (!(score > 0) || !std::isfinite(score)) return;
    // Going through Score() first clears a closed week, so last week's 9000 cannot block this
    // week's 5000. On a tie the waiting score stays with its own replay.
    const std::optional<double> waiting = Score();
    if (waiting && *waiting >= score) return;
    // The replay first: a score on the device never waits with the replay of another run.
    Platform::DurableWriter::Shared().Flush(_replayFile);
    std::error_code ec;
    std::filesystem::remove(_replayFile, ec);
    if (replay.size() > kMaxReplayBytes)
        Log::Warningf("The replay of the run ({} bytes) is too big to send with its score", replay.size());
    else if (!replay.empty())
        Platform::DurableWriter::Shared().Write(_replayFile, replay, [file = _replayFile.string()](Platform::AtomicWriteFailure) {
            Log::Errorf("The replay of the best score could not be kept on this device ({})", file);
        });
    // Memory is updated whether or not the writes succeed, so the score can still be sent during
    // this run of the app.
    _score = score;
    _weekStart = CurrentWeekStart();
    nlohmann::ordered_json j = {{"leaderboardId", PlayerLeaderboardScoreUpdater::LEADERBOARD_ID},
                                {"score", score},
                                {"weekStart", _weekStart}};
    Platform::DurableWriter::Shared().Write(_file, j.dump(), [file = _file.string()](Platform::AtomicWriteFailure) {
        Log::Errorf("The best score waiting for the leaderboard could not be kept on this device ({})", file);
    });
}

// A better score kept while the request was in flight stays: with 1200 waiting, an answer of 1000
// drops nothing, and one of 1200 or more does.
void PendingScore::Answered(double entryScore) {
    const std::optional<double> waiting = Score();
    if (waiting && *waiting <= entryScore) Drop();
}

void PendingScore::Drop() {
    _score.reset();
    _weekStart.clear();
    // A text of the file still waiting to be written would bring it back.
    Platform::DurableWriter::Shared().Flush(_file);
    Platform::DurableWriter::Shared().Flush(_replayFile);
    std::error_code ec;
    std::filesystem::remove(_file, ec);
    std::filesystem::remove(_replayFile, ec);
}

std::optional<std::string> PendingScore::Replay() {
    if (!Score()) return std::nullopt;
    Platform::DurableWriter::Shared().Flush(_replayFile);
    std::string bytes;
    if (!Platform::ReadSmallFile(_replayFile, kMaxReplayBytes, bytes) || bytes.empty()) return std::nullopt;
    return bytes;
}

} // namespace Tolvan::Server
