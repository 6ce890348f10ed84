#pragma once
// Gives its renderer one of a list of materials at random (variety among copies of one model).
#include <memory>
#include <vector>

#include "platform/component.h"
#include "platform/render/material.h"

namespace Tolvan::Platform {
class MeshRenderer;
}

namespace Tolvan {

class RandomMaterial : public Platform::Component {
public:
    std::vector<std::shared_ptr<Platform::Material>> materials;

    void Fields(Platform::FieldList& f) override { f("materials", materials); }
    void OnEnable() override;
    void Start() override;

private:
    void Draw();
    Platform::MeshRenderer* _renderer = nullptr;
};

} // namespace Tolvan
