#pragma once
// A virtual camera: a candidate placement of the one real camera. The camera brain picks the live
// camera by priority and blends between them; each virtual camera follows and looks at targets.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h" // the Transform reference fields

namespace Tolvan::Platform {

struct CameraState;

struct CameraLens {
    float fieldOfView = 60.0f; // vertical, degrees
    float dutch = 0.0f;        // roll about the view axis, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    // On a screen narrower than 16:9, how much of a 16:9 screen's horizontal view is kept: 0 keeps
    // the vertical field of view (a portrait screen sees a narrow slice), 1 the horizontal one (it
    // sees the same width, and more above and below); in between the two are blended.
    float horizontalFit = 0.5f;
    void Fields(FieldList& f) {
        f("fieldOfView", fieldOfView)("dutch", dutch)("nearClip", nearClip)("farClip", farClip)("horizontalFit", horizontalFit);
    }
};

// Shake from smooth noise: the gains scale a profile (amplitudes at gain 1, cycles per second at gain 1).
struct CameraNoise {
    float amplitudeGain = 0.0f;
    float frequencyGain = 0.0f;
    glm::vec3 positionAmplitude{0.06f, 0.06f, 0.03f}; // metres, in the camera's frame
    glm::vec3 rotationAmplitude{0.7f, 0.7f, 0.35f};   // degrees about the camera's x, y, z
    float frequency = 6.0f;
    void Fields(FieldList& f) {
        f("amplitudeGain", amplitudeGain)("frequencyGain", frequencyGain)("positionAmplitude", positionAmplitude)(
            "rotationAmplitude", rotationAmplitude)("frequency", frequency);
    }
};

// The frame `followOffset` is given in.
enum class FollowBinding : int32_t {
    TargetHeading = 0, // the target's heading about world up (the camera does not roll or pitch with it)
    TargetRotation = 1, // the target's whole rotation
    World = 2,          // world axes
};

class VirtualCamera : public Component {
public:
    int priority = 10;
    Transform* follow = nullptr;
    Transform* lookAt = nullptr;
    glm::vec3 followOffset{0, 3, -6}; // in the follow target's frame
    glm::vec3 damping{1, 1, 1};       // seconds to close most of the gap, per axis; 0 = rigid
    CameraLens lens;
    CameraNoise noise;
    FollowBinding followBinding = FollowBinding::TargetHeading;
    glm::vec3 lookAtOffset{0};   // aim point relative to the look-at target, in its heading frame
    float aimDamping = 0.0f;     // seconds to turn most of the way toward the aim point; 0 = rigid
    // Colliders on these layers stand between the follow target (from `obstructionLift` above it)
    // and the camera: the camera is held on the target's side of them, `obstructionMargin` short
    // of what it would pass into.
    uint32_t obstructionLayers = 0;
    float obstructionMargin = 0.3f;
    float obstructionLift = 1.0f;

    void Fields(FieldList& f) override {
        f("priority", priority)("follow", follow)("lookAt", lookAt)("followOffset", followOffset)("damping", damping)(
            "lens", lens)("noise", noise)("followBinding", followBinding)("lookAtOffset", lookAtOffset)(
            "aimDamping", aimDamping)("obstructionLayers", obstructionLayers)("obstructionMargin", obstructionMargin)(
            "obstructionLift", obstructionLift);
    }

    // Tells the camera that its target jumped by `delta` (floating origin), so it moves along
    // instead of damping across the jump.
    void OnTargetObjectWarped(Transform* target, const glm::vec3& delta);

    // Placement computed by the brain each frame (world space), before noise and lens roll.
    glm::vec3 statePosition{0};
    glm::quat stateRotation{1, 0, 0, 0};
    bool hasState = false;

    // Makes this camera the most recently enabled one among equal priorities.
    void Prioritize();
    // True while this camera is the live one of a brain (or being blended to).
    bool IsLive() const;
    // The placement with noise, and the lens: what the brain blends.
    CameraState FinalState() const;
    // Advances follow, aim and noise by `dt` seconds (the brain calls it once per frame).
    void UpdateState(float dt);
    // Forgets a target that is being destroyed.
    void ForgetTarget(const Transform* t);
    uint64_t ActivationOrder() const { return activation_; }

    void OnEnable() override;
    void OnDisable() override;
    ~VirtualCamera() override { OnDisable(); }

    // Every enabled virtual camera on an active object of `world`.
    static const std::vector<VirtualCamera*>& Active(const World& world);

private:
    // The followed point, or the nearest place before something in the way of it.
    glm::vec3 Unobstructed(const glm::vec3& position) const;
    void CheckTargets();
    Transform* followSeen_ = nullptr;
    Transform* lookAtSeen_ = nullptr;
    std::weak_ptr<const void> followLife_, lookAtLife_;
    uint64_t activation_ = 0;
    uint64_t updatedFrame_ = ~0ull;
    double noiseTime_ = 0;
    float noiseSeed_ = 0;
    int32_t slot_ = -1;
};

} // namespace Tolvan::Platform
