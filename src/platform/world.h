#pragma once
// The runtime that owns the loaded scenes and runs the frame loop. Frame order: input, fixed steps
// from scaled time (component steps, then physics), per-frame updates, routines, late updates,
// tweens, asset completions and main-thread work, deferred destroys, then drawing.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/game_object.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace Tolvan::Platform {

// An engine service that joins the frame loop at fixed points (input, physics, drawing, ...).
class EngineSystem {
public:
    virtual ~EngineSystem(); // leaves the world it joined, if that world still lives
    virtual void BeginFrame() {}      // before anything else: input
    virtual void BeforeFixedStep() {} // before the components' physics step (transforms into physics)
    virtual void FixedStep() {}       // after the components' physics step (simulate, callbacks)
    virtual void AfterUpdate() {}     // after late update and tweens
    virtual void EndFrame() {}        // after deferred destroys: drawing
    virtual void OnObjectDestroyed(GameObject&) {}
    virtual void OnComponentDestroyed(Component&) {}
    // The world this system joined, while that world lives.
    World* JoinedWorld() const { return joinedLife_.expired() ? nullptr : joined_; }

private:
    friend class World;
    World* joined_ = nullptr;
    std::weak_ptr<const void> joinedLife_;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Runs one frame of `unscaledDt` seconds.
    void Frame(float unscaledDt);

    // Scenes.
    Scene* CreateScene(const std::string& name, const std::string& path);
    void UnloadScene(Scene* scene); // disables and destroys its objects now
    // Unloads over several calls: the first disables everything in it (from then on it is not
    // loaded: searches pass it over) and, for a scene of more than `objects` objects, nothing
    // else; each destroys `objects` of its objects (the last what is left; with none given, one
    // root), whole roots first, a root too big taken apart from its leaves up. True once the scene
    // is gone.
    bool UnloadSceneStep(Scene& scene, size_t objects);
    Scene* ActiveScene() const { return active_; }
    void SetActiveScene(Scene* s) { active_ = s; }
    const std::vector<std::unique_ptr<Scene>>& Scenes() const { return scenes_; }
    Scene* FindSceneByPath(const std::string& path) const;
    Scene* FindSceneByName(const std::string& name) const;
    // A scene built over several frames: until EndBuilding, the Start of its components waits, so
    // that they start together, in creation order, when it is whole (as after a build in one go).
    void BeginBuilding(Scene& scene) { scene.building_ = true; }
    void EndBuilding(Scene& scene);

    // Objects in all loaded scenes.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    GameObject* FindObjectByName(const std::string& name) const;

    // This world's own services (time, input actions, registries, ...), made on first use (given the
    // world when they take one) and dropped with the world, so that two worlds in one process share
    // none of them. Dropped in the reverse order of their making, after the scenes. `Get<Time>()` is
    // the world's clock.
    template <class T>
    T& Get();
    template <class T>
    T* TryGetSubsystem() const;
    // Stays alive while the world does: a service made outside it checks it before it reaches back.
    std::weak_ptr<const void> LifeToken() const { return life_; }

    RoutineScheduler& Routines() { return routines_; }
    // Tells worlds apart, also one made at the address of an earlier one.
    uint64_t Serial() const { return serial_; }

    void AddSystem(EngineSystem* s);
    void RemoveSystem(EngineSystem* s);

    // Hooks for services that must run at a fixed point of the frame.
    std::vector<std::function<void()>> afterUpdate; // tweens live here
    std::vector<std::function<void()>> completions; // asset completions

    // Objects created or copied since the world started (for the pool and spawner checks).
    uint64_t ObjectsCreated() const { return objectsCreated_; }

    // Internal, used by GameObject and Component.
    void QueueDestroy(GameObject* obj);
    void QueueDestroy(Component* c);
    void OnActivated(Component& c);
    void OnDeactivated(Component& c);
    void RegisterPhases(Component& c);
    void UnregisterPhases(Component& c);
    void CountCreated() { ++objectsCreated_; }
    void DestroyNow(GameObject* obj);
    static size_t SubtreeSize(const GameObject& obj);
    // Destroys up to `left` objects of obj's hierarchy, children before parents; counts them off.
    void DestroyLeavesFirst(GameObject* obj, size_t& left);
    void RunPendingStarts();
    void FlushDestroys();

private:
    void RunPhase(int phase);
    void ForgetStart(Component* c); // a destroyed component is dropped from the start queues
    void CompactPhase(int phase);

    Time time_; // the clock every part of the frame reads
    std::shared_ptr<const void> life_ = std::make_shared<int>(0);
    std::unordered_map<std::type_index, void*> subsystemIndex_;
    std::vector<std::shared_ptr<void>> subsystems_; // in order of making
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* active_ = nullptr;
    std::vector<Component*> phases_[3];
    bool phaseDirty_[3] = {false, false, false};
    std::vector<Component*> pendingStart_;
    std::vector<Component*> heldStarts_; // components of scenes being built
    std::vector<GameObject*> destroyObjects_;
    std::vector<Component*> destroyComponents_;
    RoutineScheduler routines_{time_};
    std::vector<EngineSystem*> systems_;
    double fixedAccumulator_ = 0;
    uint64_t objectsCreated_ = 0;
    uint64_t nextSceneHandle_ = 1;
    static inline uint64_t worldsMade_ = 0;
    uint64_t serial_ = ++worldsMade_;
};

template <class T>
T& World::Get() {
    if constexpr (std::is_same_v<T, Time>) return time_;
    auto it = subsystemIndex_.find(std::type_index(typeid(T)));
    if (it != subsystemIndex_.end()) return *static_cast<T*>(it->second);
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, World&>)
        made = std::make_shared<T>(*this); // a service that reads its world's other services
    else
        made = std::make_shared<T>();
    T* raw = made.get();
    subsystems_.push_back(std::move(made));
    subsystemIndex_.emplace(std::type_index(typeid(T)), raw);
    return *raw;
}

template <class T>
T* World::TryGetSubsystem() const {
    if constexpr (std::is_same_v<T, Time>) return const_cast<Time*>(&time_);
    auto it = subsystemIndex_.find(std::type_index(typeid(T)));
    return it == subsystemIndex_.end() ? nullptr : static_cast<T*>(it->second);
}

template <class T>
T& Component::GetSubsystem() const {
    return GetWorld().Get<T>();
}

inline Time& Component::Clock() const { return GetWorld().Get<Time>(); }

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
    for (auto& s : scenes_)
        if (!s->Hidden() && s->IsLoaded())
            for (auto& o : s->Objects())
                if (includeInactive || o->ActiveInHierarchy())
                    if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& s : scenes_)
        if (!s->Hidden() && s->IsLoaded())
            for (auto& o : s->Objects())
                if (includeInactive || o->ActiveInHierarchy())
                    for (auto& c : o->Components())
                    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

} // namespace Tolvan::Platform
