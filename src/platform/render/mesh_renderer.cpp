/*
 * Lists enabled renderers per world, resolves a model address to a shared model on demand, and
 * splits off a private material once a renderer's look changes. A negative `slot_` means the
 * renderer is not listed, so a second enable does nothing.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/game_object.h"
#include "platform/enabled_list.h"

namespace Tolvan::Platform {

const std::vector<MeshRenderer*>& MeshRenderer::Active(const World& world) {
    return EnabledList<MeshRenderer>::Of(&world);
}

void MeshRenderer::OnEnable() {
    if (slot_ < 0) GetSubsystem<EnabledList<MeshRenderer>>().Add(this, slot_);
}

void MeshRenderer::OnDisable() {
    if (slot_ >= 0) GetSubsystem<EnabledList<MeshRenderer>>().Remove(slot_, &MeshRenderer::slot_);
}

Material& MeshRenderer::GetMaterial() {
    if (!ownMaterial_) {
        material = material ? material->Clone() : std::make_shared<Material>();
        ownMaterial_ = true;
    }
    return *material;
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    material = std::move(m);
    ownMaterial_ = false;
}

void MeshRenderer::SetColor(const glm::vec4& c) {
    Material& m = GetMaterial();
    m.color = c;
    m.overrideColor = true;
}

const std::shared_ptr<const Model>& MeshRenderer::ModelHandle() const {
    // A failed lookup is remembered like a good one: only a changed `model` string causes another.
    if (!resolved_ || resolvedAddress_ != model) {
        model_ = ModelLibrary::Get().Find(model);
        resolvedAddress_ = model;
        resolved_ = true;
    }
    return model_;
}

Bounds MeshRenderer::GetBounds() const {
    const Model* m = GetModel();
    const glm::mat4& world = transform().LocalToWorld();
    // Without a model the box has no size and sits at the object's position.
    if (!m) return Bounds(glm::vec3(world[3]), glm::vec3(0));
    return m->bounds.Transformed(world);
}

} // namespace Tolvan::Platform
