/*
 * Reads a whole file into memory, parses it as a player record and returns it, or logs which of
 * the two steps failed.
 */
#include "scenes/player_record_file.h"

#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace Tolvan::Scenes {

using Platform::Log;

std::optional<Server::SaveLoad::PlayerData> ReadPlayerRecordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Errorf("The player record file '{}' cannot be read", path);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Server::SaveLoad::PlayerData record;
    // The parser fills a local record, so a failed parse never hands the caller a partly filled
    // one.
    if (!Server::SaveLoad::FromJsonText(text.str(), record)) {
        Log::Errorf("The player record file '{}' does not hold a player record", path);
        return std::nullopt;
    }
    Log::Infof("Playing with the player record from '{}'", path);
    return record;
}

} // namespace Tolvan::Scenes
