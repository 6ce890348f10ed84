#pragma once
// Registers the player-record types for content files ("PlayerDataSO").
namespace Tolvan::Server::SaveLoad {
void RegisterSaveLoadTypes();
} // namespace Tolvan::Server::SaveLoad
