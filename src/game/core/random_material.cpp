/*
 * Draws a material on every enable, so a reused copy can change its look, and again at Start.
 */
#include "game/core/random_material.h"

#include "platform/game_object.h"
#include "platform/random.h"
#include "platform/render/mesh_renderer.h"

namespace Tolvan {

using namespace Platform;

void RandomMaterial::OnEnable() {
    if (!_renderer) _renderer = gameObject().GetComponent<MeshRenderer>();
    Draw();
}

void RandomMaterial::Start() {
    Draw();
}

void RandomMaterial::Draw() {
    // An empty list must stop here: the upper bound below would be -1. With three materials it is
    // 2, the last index.
    if (!_renderer || materials.empty()) return;
    _renderer->SetSharedMaterial(materials[static_cast<size_t>(Random::Range(0, static_cast<int>(materials.size()) - 1))]);
}

} // namespace Tolvan
