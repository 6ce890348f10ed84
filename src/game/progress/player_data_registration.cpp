/*
 * Ties the shared record holder's class to the name content files use.
 */
#include "game/progress/player_data_registration.h"

#include "game/progress/player_data_so.h"

namespace Tolvan::Server::SaveLoad {

void RegisterSaveLoadTypes() { Platform::Asset::Register<PlayerDataSO>("PlayerDataSO"); }

} // namespace Tolvan::Server::SaveLoad
