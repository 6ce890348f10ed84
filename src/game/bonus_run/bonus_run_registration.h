#pragma once
// Registers the bonus run for content files.
namespace Tolvan::BonusRun {
void RegisterBonusRunTypes();
}
