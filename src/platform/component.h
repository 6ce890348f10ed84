#pragma once
// A behaviour attached to a scene object. The frame loop calls a phase only on components that
// override it; life: created (Awake), enabled, started (before the first update), per frame,
// per physics step, late per frame, contact and trigger callbacks, disabled, destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <glm/glm.hpp>

#include "platform/fields.h"
#include "platform/object.h"

namespace Tolvan::Platform {

class GameObject;
class Transform;
class Scene;
class World;
class Time;
struct Collision;
class Collider;
class Routine;
class RoutineHandle;

enum Phase : uint32_t {
    kPhaseUpdate = 1u << 0,
    kPhaseFixedUpdate = 1u << 1,
    kPhaseLateUpdate = 1u << 2,
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    // The world this component's object lives in, and that world's services (`GetSubsystem<Time>()`).
    World& GetWorld() const;
    template <class T>
    T& GetSubsystem() const; // defined in world.h
    // This world's clock: `Clock().DeltaTime()`.
    Time& Clock() const; // defined in world.h

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool IsActiveAndEnabled() const;

    // Editor-set fields: what a template copy and a content file carry.
    virtual void Fields(FieldList&) {}
    // The registered type name (content files use it).
    const std::string& TypeName() const;

    // Timed routines run on this component and stop with its object.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    // Life cycle.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Physics callbacks.
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    // Called after the frame-loop's floating origin moved everything by `delta` (cameras, trails).
    virtual void OnOriginShift(const glm::vec3&) {}

    uint32_t Phases() const { return phases_; }
    bool MarkedForDestroyComponent() const { return destroyed_; }
    // Copies this component's editor fields into `dst`, a component of the same type.
    void CopyInto(Component& dst, const CopyContext& ctx) const { type_->copy(dst, *this, ctx); }
    bool Awoken() const { return awoken_; }
    bool Started() const { return started_; }

    struct TypeInfo {
        std::string name;
        Component* (*make)();
        void (*copy)(Component& dst, const Component& src, const CopyContext&);
        uint32_t phases;
    };
    template <class T>
    static const TypeInfo& InfoOf();

private:
    friend class GameObject;
    friend class World;

    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint32_t phases_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false; // between OnEnable and OnDisable
    bool destroyed_ = false;
    bool queuedStart_ = false;
    int32_t slot_[3] = {-1, -1, -1};

public:
    // Type registry for content files: name -> factory.
    static void RegisterType(const TypeInfo* info);
    static const TypeInfo* FindType(const std::string& name);
    template <class T>
    static void Register(const char* name);
};

namespace detail {
template <class T>
constexpr uint32_t PhasesOf() {
    uint32_t p = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>) p |= kPhaseUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>) p |= kPhaseFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>) p |= kPhaseLateUpdate;
    return p;
}
template <class T>
std::string ShortTypeName();
} // namespace detail

template <class T>
const Component::TypeInfo& Component::InfoOf() {
    static TypeInfo info{detail::ShortTypeName<T>(), []() -> Component* { return new T(); },
                         [](Component& d, const Component& s, const CopyContext& c) {
                             CopyFields(static_cast<T&>(d), static_cast<const T&>(s), c);
                         },
                         detail::PhasesOf<T>()};
    return info;
}

template <class T>
void Component::Register(const char* name) {
    auto& info = const_cast<TypeInfo&>(InfoOf<T>());
    info.name = name;
    RegisterType(&info);
}

namespace detail {
std::string Demangle(const char* mangled);
template <class T>
std::string ShortTypeName() {
    std::string n = Demangle(typeid(T).name());
    auto p = n.rfind("::");
    return p == std::string::npos ? n : n.substr(p + 2);
}
} // namespace detail

} // namespace Tolvan::Platform
