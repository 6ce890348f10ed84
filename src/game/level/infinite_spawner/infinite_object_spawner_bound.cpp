/*
 * Lays roadside pieces back to back, each taking up the z size of its template's box. Start
 * measures the templates once, and each piece laid later moves the end marker by the size stored
 * under its template's index. The boxes therefore have to stay in step with objectTemplates.
 */
#include "game/level/infinite_spawner/infinite_object_spawner_bound.h"

#include "platform/log.h"
#include "platform/render/mesh_renderer.h"

namespace Tolvan::Level::InfiniteSpawner {

using Platform::Bounds;
using Platform::GameObject;

namespace {
// The renderers of an object and of its active children, at any depth.
void Enclose(const GameObject& obj, Bounds& box) {
    for (auto& c : obj.Components())
        if (auto* r = dynamic_cast<const Platform::MeshRenderer*>(c.get())) box.Encapsulate(r->GetBounds());
    // An inactive child is skipped together with everything below it, so hidden parts add no
    // length.
    for (const Platform::Transform* child : obj.transform().Children())
        if (child->gameObject().ActiveSelf()) Enclose(child->gameObject(), box);
}
} // namespace

void InfiniteObjectSpawnerBound::Start() {
    InfiniteObjectSpawner::Start();
    if (!Enabled()) return;
    _templateBounds.assign(objectTemplates.size(), Bounds());
    CalculateBounds(objectTemplates);
    for (size_t i = 0; i < _templateBounds.size(); ++i)
        if (_templateBounds[i].Size().z <= 0.0f) {
            // Zero-length objects would be laid every frame without end.
            Platform::Log::Errorf(gameObject(), "template {} has no length along the road; the row is switched off",
                                  objectTemplates[i] ? objectTemplates[i]->Name() : "(missing)");
            SetEnabled(false);
            return;
        }
}

void InfiniteObjectSpawnerBound::CalculateBounds(const std::vector<GameObject*>& templates) {
    _templateBounds.assign(templates.size(), Bounds());
    for (size_t i = 0; i < templates.size(); ++i) {
        if (!templates[i]) continue;
        Bounds box(templates[i]->transform().Position(), glm::vec3(0));
        Enclose(*templates[i], box);
        _templateBounds[i] = box;
    }
}

// The marker moves half a length before the piece is placed and half after, so the piece's origin
// lies midway in its span. With the marker at 40 and a size of 6, the piece stands at 43 and the
// next span starts at 46.
void InfiniteObjectSpawnerBound::SetupSpawnedObject(GameObject* obj, int index) {
    const float half = _templateBounds[static_cast<size_t>(index)].Size().z * 0.5f;
    SetEndPosLocal(EndPosLocal() + half);
    Setup(obj);
    SetEndPosLocal(EndPosLocal() + half);
}

} // namespace Tolvan::Level::InfiniteSpawner
