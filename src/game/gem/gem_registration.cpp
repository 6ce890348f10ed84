/*
 * Binds the name "GemCounter" to its component type for content files.
 */
#include "game/gem/gem_registration.h"

#include "game/gem/gem_counter.h"

namespace Tolvan::Gem {

void RegisterGemTypes() { Platform::Component::Register<GemCounter>("GemCounter"); }

} // namespace Tolvan::Gem
