#pragma once
// Reading a player record from a file in its stored JSON form, for playing with chosen balances,
// power-ups and items.
#include <optional>
#include <string>

#include "game/progress/player_data.h"

namespace Tolvan::Scenes {

// The record in `path`; nothing (with the reason logged as an error) when the file cannot be read
// or does not hold a record.
std::optional<Server::SaveLoad::PlayerData> ReadPlayerRecordFile(const std::string& path);

} // namespace Tolvan::Scenes
