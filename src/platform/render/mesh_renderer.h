#pragma once
// Draws a model (a content file of type "model") at its object's placement, with an optional
// material. Its bounds are the world box of the model, for culling and for laying objects out.
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/bounds.h"
#include "platform/render/material.h"
#include "platform/assets/model.h"

namespace Tolvan::Platform {

class MeshRenderer : public Component {
public:
    std::string model;                  // model address, e.g. "models/lead_normal"
    std::shared_ptr<Material> material; // null: the model's own part colours

    void Fields(FieldList& f) override { f("model", model)("material", material); }

    // This renderer's own material: on first use a private copy of the shared one (or a new white
    // one) replaces it, so changes do not reach other renderers.
    Material& GetMaterial();
    // Replaces the material (shared with whoever else holds it).
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // Paints the whole mesh one colour through the own material.
    void SetColor(const glm::vec4& c);

    // The model, built on first use; null when the address names none.
    const Model* GetModel() const { return ModelHandle().get(); }
    const std::shared_ptr<const Model>& ModelHandle() const;
    // World-space box around the model at the object's current placement (works on inactive templates).
    Bounds GetBounds() const;

    ~MeshRenderer() override { OnDisable(); }
    void OnEnable() override;
    void OnDisable() override;

    // Every enabled renderer on an active object of `world` (the renderer's draw list).
    static const std::vector<MeshRenderer*>& Active(const World& world);

private:
    mutable std::shared_ptr<const Model> model_;
    mutable std::string resolvedAddress_;
    mutable bool resolved_ = false;
    bool ownMaterial_ = false;
    int32_t slot_ = -1;
};

} // namespace Tolvan::Platform
