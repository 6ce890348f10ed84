/*
 * Copies a material field by field, keeping its address; a field added to Material must be copied
 * here too.
 */
#include "platform/render/material.h"

namespace Tolvan::Platform {

std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>();
    m->color = color;
    m->overrideColor = overrideColor;
    m->texture = texture;
    m->SetName(Name() + " (Instance)");
    m->SetAddress(Address());
    return m;
}

} // namespace Tolvan::Platform
