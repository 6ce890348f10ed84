#pragma once
// A pool placed in a scene and shared by reference (the coin pools). Given-back copies become
// children of the pool's object.
#include <memory>

#include "game/core/pool_initializer.h"
#include "platform/component.h"

namespace Tolvan {

class SceneObjectPool : public Platform::Component {
public:
    static constexpr int MAX_SIZE = 20;
    Platform::GameObject* templateObject = nullptr; // the editor's `template`

    void Fields(Platform::FieldList& f) override { f("template", templateObject); }
    void Awake() override;

    Platform::GameObject* GetFromPool();
    void ReleaseToPool(Platform::GameObject* obj);
    PoolInitializer* Pool() const { return _pool.get(); }

private:
    std::unique_ptr<PoolInitializer> _pool;
};

} // namespace Tolvan
