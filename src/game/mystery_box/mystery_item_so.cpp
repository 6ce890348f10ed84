/*
 * Derives a prize's name from its asset address: "prizes/Coin" gives "Coin".
 */
#include "game/mystery_box/mystery_item_so.h"

namespace Tolvan::Mystery {

std::string MysteryItemSO::ItemName() const {
    const std::string& a = Address();
    const auto slash = a.rfind('/');
    return slash == std::string::npos ? a : a.substr(slash + 1);
}

} // namespace Tolvan::Mystery
