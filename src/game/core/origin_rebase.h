#pragma once
// The floating origin: whenever the rider's body passes `threshold` along z, the rider goes back to
// z = 0 and every direct child of the listed spawner objects moves back by the same distance, so
// nothing visible changes while coordinates stay small. The follow camera is told about the jump.
#include <vector>

#include "platform/camera/virtual_camera.h"
#include "platform/component.h"
#include "platform/physics/rigidbody.h"
#include "platform/routine.h"

namespace Tolvan {

class OriginRebase : public Platform::Component {
public:
    std::vector<Platform::GameObject*> spawners;
    Platform::VirtualCamera* virtualCamera = nullptr;
    Platform::Rigidbody* player = nullptr;
    float threshold = 1000.0f;

    void Fields(Platform::FieldList& f) override {
        f("spawners", spawners)("virtualCamera", virtualCamera)("player", player)("threshold", threshold);
    }
    void Start() override;

    // Moves the world back by the rider's distance now (what the routine does on reaching the threshold).
    void Rebase();

private:
    Platform::Routine Watch();
    bool PastThreshold() const;
};

// Registers "OriginRebase" for content files.
void RegisterOriginRebaseType();

} // namespace Tolvan
