#pragma once
// The camera brain: sits on the scene's real camera object, picks the live virtual camera
// (highest priority; among equals the most recently enabled), blends on a switch, and puts the
// result on its own transform and lens for the renderer. It runs after late update and tweens,
// through the camera system that `CameraBrain::Install(world)` adds to a world.
#include <cstdint>
#include <vector>

#include "platform/camera/camera_state.h"
#include "platform/camera/virtual_camera.h"
#include "platform/component.h"
#include "platform/world.h"

namespace Tolvan::Platform {

class CameraBrain;

// A world's cameras (`world.Get<CameraSystem>()`): its brains and enabled virtual cameras, the
// order the cameras were enabled in, and the step of every enabled brain after late update and
// tweens.
class CameraSystem : public EngineSystem {
public:
    void AfterUpdate() override;
    void OnObjectDestroyed(GameObject& obj) override;

    std::vector<CameraBrain*> brains;    // enabled, the most recent last
    std::vector<VirtualCamera*> cameras; // enabled, on active objects
    uint64_t activations = 0;            // virtual cameras enabled or put first so far
    bool installed = false; // joined the world's frames (once, however often installed)
};

class CameraBrain : public Component {
public:
    float defaultBlend = 0.5f; // seconds of an ease-in-out blend on a switch; 0 cuts

    void Fields(FieldList& f) override { f("defaultBlend", defaultBlend); }

    // Adds the camera system to `world` (once per world, before its first frame).
    static void Install(World& world);
    // The most recently enabled brain of `world`, or null.
    static CameraBrain* Active(const World& world);

    float DefaultBlendTime() const { return defaultBlend; }
    VirtualCamera* ActiveVirtualCamera() const { return live_; }
    bool IsBlending() const { return blending_; }
    // The camera as it is this frame: placement (with noise), rotation without roll, lens with roll.
    const CameraState& State() const { return output_; }
    glm::mat4 ViewMatrix() const { return output_.ViewMatrix(); }
    glm::mat4 ProjectionMatrix(float aspect) const { return output_.ProjectionMatrix(aspect); }
    glm::vec3 WorldToScreenPoint(const glm::vec3& world, int width, int height) const {
        return output_.WorldToScreenPoint(world, width, height);
    }

    // One step: updates every virtual camera, picks the live one, blends (the camera system calls it).
    void ManualUpdate(float dt);

    void OnEnable() override;
    void OnDisable() override;
    ~CameraBrain() override { OnDisable(); }

    // Virtual cameras report these so that no brain of their world keeps a camera that is gone or
    // damps across a jump.
    static void NotifyCameraDisabled(VirtualCamera* cam);
    static void NotifyCameraWarped(VirtualCamera* cam, const glm::vec3& delta);

private:
    VirtualCamera* Pick() const;

    VirtualCamera* live_ = nullptr;
    VirtualCamera* from_ = nullptr; // the outgoing camera while it still runs
    CameraState fromSnapshot_;      // the blend's start when the outgoing camera is gone
    bool blending_ = false;
    float blendElapsed_ = 0;
    CameraState output_;
    bool hasOutput_ = false;
    bool listed_ = false;
};

} // namespace Tolvan::Platform
