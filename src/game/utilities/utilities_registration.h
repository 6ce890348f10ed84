#pragma once
// Registers the shop's head-start items and their displays for content files: "HeadStartItemSO",
// "DisplayUtility", "Utilities" and "UtilitiesItemUIUpdater".
namespace Tolvan::Utilities {
void RegisterUtilitiesTypes();
} // namespace Tolvan::Utilities
