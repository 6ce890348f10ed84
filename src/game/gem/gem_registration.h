#pragma once
// Registers the gem components for content files ("GemCounter").
namespace Tolvan::Gem {
void RegisterGemTypes();
} // namespace Tolvan::Gem
