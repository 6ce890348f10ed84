/*
 * Rebuilds one line of text from the counters in LateUpdate and writes it only when it differs; a
 * missing counter or missing player data counts as 0.
 */
#include "scenes/hud_line.h"

#include <algorithm>

#include "game/coin/coin_counter.h"
#include "game/core/extension_methods.h"
#include "game/core/score_counter.h"
#include "game/server/save_load/player_data_so.h"
#include "platform/ui/text.h"

namespace Tolvan::Scenes {

void HudLine::LateUpdate() {
    if (!text) return;
    const double score = scoreCounter ? scoreCounter->GetScore() : 0;
    // Follows the run once it beats the record: score 1200 against a stored 1000 shows BEST 1200.
    const double best = std::max(score, playerDataSO ? playerDataSO->playerData.highScore : 0.0);
    const int coins = coinCounter ? static_cast<int>(coinCounter->CoinCount()) : 0;
    std::string line = "SCORE " + ExtensionMethods::SeparateNumberWithComma(score) + "    BEST " +
                       ExtensionMethods::SeparateNumberWithComma(best) + "    COINS " +
                       ExtensionMethods::SeparateNumberWithComma(coins);
    if (line != text->text) text->text = std::move(line);
}

} // namespace Tolvan::Scenes
