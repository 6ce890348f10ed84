/*
 * Owns the scenes and drives component callbacks through a frame: starts, fixed steps, update,
 * routines, late update, then destruction. An activated component is listed in phases_ and queued
 * in pendingStart_, and RunPhase passes over it until its Start has been called. Lists that
 * callbacks may change during a walk get null holes in place of erasures, and a component's slot_
 * says where it sits. Queued destroys are carried out by FlushDestroys near the end of Frame,
 * while unloading a scene destroys directly, at once or in shares over several steps.
 */
#include "platform/world.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/time.h"

namespace Tolvan::Platform {

namespace {
// These index phases_, phaseDirty_, kPhaseBits and each component's slot_, so the order of
// kPhaseBits has to match them.
constexpr int kUpdate = 0, kFixed = 1, kLate = 2;
constexpr uint32_t kPhaseBits[3] = {kPhaseUpdate, kPhaseFixedUpdate, kPhaseLateUpdate};
constexpr int kMaxFixedStepsPerFrame = 8;
} // namespace

World::World() = default;

// Scenes go first, while the systems that are told of each destroyed object and the routines are
// still there. life_ is a member and outlives this body, so a joined system that dies with the
// subsystems can still take itself out.
World::~World() {
    while (!scenes_.empty()) UnloadScene(scenes_.back().get());
    routines_.Clear();
    MainThread::Clear();
    while (!subsystems_.empty()) subsystems_.pop_back(); // the last made goes first
    subsystemIndex_.clear();
}

EngineSystem::~EngineSystem() {
    // joined_ is a plain pointer; an expired token means that the world went first, and the
    // pointer is not followed then.
    if (joined_ && !joinedLife_.expired()) joined_->RemoveSystem(this);
}

void World::AddSystem(EngineSystem* s) {
    // A system belongs to one world at a time: joining another takes it out of the old one, if
    // that still exists.
    if (s->joined_ && s->joined_ != this && !s->joinedLife_.expired()) s->joined_->RemoveSystem(s);
    s->joined_ = this;
    s->joinedLife_ = life_;
    systems_.push_back(s);
}

void World::RemoveSystem(EngineSystem* s) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end());
    if (s->joined_ == this) s->joined_ = nullptr;
}

Scene* World::CreateScene(const std::string& name, const std::string& path) {
    // The vector holds owning pointers, so the returned scene stays where it is when more are
    // added. Handles count up and are not reused, and the active scene is left as it is.
    scenes_.push_back(std::make_unique<Scene>(name, path));
    scenes_.back()->handle_ = nextSceneHandle_++;
    scenes_.back()->world_ = this;
    return scenes_.back().get();
}

Scene* World::FindSceneByPath(const std::string& path) const {
    // A scene loses loaded_ in the first step of its unload, so searches stop finding it while its
    // objects are still being destroyed. Among equal paths the scene created first wins.
    for (auto& s : scenes_)
        if (s->loaded_ && s->Path() == path) return s.get();
    return nullptr;
}

Scene* World::FindSceneByName(const std::string& name) const {
    for (auto& s : scenes_)
        if (s->loaded_ && s->Name() == name) return s.get();
    return nullptr;
}

GameObject* World::FindObjectByName(const std::string& name) const {
    for (auto& s : scenes_)
        if (s->loaded_)
            for (auto& o : s->Objects())
                if (o->ActiveInHierarchy() && o->Name() == name) return o.get();
    return nullptr;
}

void World::UnloadScene(Scene* scene) {
    // With an unlimited share every root fits, so one step is enough.
    if (scene) UnloadSceneStep(*scene, std::numeric_limits<size_t>::max());
}

// Destroys up to a share of objects per call and returns true once the scene is gone, after which
// the reference must not be used. With a share of 100 and roots of 60 and 70 objects, the first
// call only disables, the second destroys the 60 and 40 of the 70, and the third destroys the last
// 30.
bool World::UnloadSceneStep(Scene& scene, size_t objects) {
    size_t left = objects;
    if (scene.loaded_) {
        // A scene that fits in the share goes in this step; a bigger one's first step only disables
        // it (the disable pass reaches every object).
        if (scene.ObjectCount() > objects) left = 0;
        scene.loaded_ = false;
        // Disable everything first, then destroy: OnDisable of every component runs before any OnDestroy.
        for (GameObject* root : scene.RootObjects()) {
            // Marked as pending, so that a QueueDestroy of this root from a callback is ignored.
            root->destroyPending_ = true;
            root->UpdateActiveInHierarchy(false);
        }
        // Nothing new goes into a scene on its way out.
        if (active_ == &scene) {
            active_ = nullptr;
            for (auto& other : scenes_)
                if (other.get() != &scene) {
                    active_ = other.get();
                    break;
                }
        }
    }
    // Whole roots while they fit in what is left of the share; a root too big for it is taken apart
    // from its leaves up (OnDestroy in the order a whole destroy calls it), the rest in later steps.
    // With no share, a root per step.
    bool first = true;
    for (GameObject* root : scene.RootObjects()) {
        const size_t size = SubtreeSize(*root);
        if (size <= left || (first && objects == 0)) {
            DestroyNow(root);
            left -= std::min(size, left);
            first = false;
            continue;
        }
        if (left > 0) DestroyLeavesFirst(root, left);
        return false;
    }
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& p) { return p.get() == &scene; });
    // Holds the scene until the return, so that it is deleted only after it has left scenes_ and
    // active_ has moved on.
    std::unique_ptr<Scene> keep;
    if (it != scenes_.end()) {
        keep = std::move(*it);
        scenes_.erase(it);
    }
    if (active_ == &scene) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
    return true;
}

// ---- life cycle ----

void World::OnActivated(Component& c) {
    if (c.onEnableCalled_) return;
    // Set before the callback, so that an OnEnable that disables its own component gets through
    // OnDeactivated; the check further down then queues no start.
    c.onEnableCalled_ = true;
    RegisterPhases(c);
    c.OnEnable();
    if (!c.started_ && !c.queuedStart_ && c.onEnableCalled_) {
        c.queuedStart_ = true;
        pendingStart_.push_back(&c);
    }
}

void World::OnDeactivated(Component& c) {
    if (!c.onEnableCalled_) return;
    c.onEnableCalled_ = false;
    UnregisterPhases(c);
    c.OnDisable();
}

void World::RegisterPhases(Component& c) {
    for (int p = 0; p < 3; ++p) {
        if (!(c.phases_ & kPhaseBits[p]) || c.slot_[p] >= 0) continue;
        // slot_ is the index in the list, or negative while the component is not listed, so
        // UnregisterPhases can clear the entry without a search.
        c.slot_[p] = static_cast<int32_t>(phases_[p].size());
        phases_[p].push_back(&c);
    }
}

void World::UnregisterPhases(Component& c) {
    for (int p = 0; p < 3; ++p) {
        if (c.slot_[p] < 0) continue;
        auto& list = phases_[p];
        // A hole keeps the other components' slots valid, and a RunPhase in progress does not skip
        // a neighbour as it would after an erase.
        list[c.slot_[p]] = nullptr;
        c.slot_[p] = -1;
        phaseDirty_[p] = true;
        // Trailing holes go at once, so on-off cycles between frames do not grow the list.
        while (!list.empty() && list.back() == nullptr) list.pop_back();
    }
}

void World::EndBuilding(Scene& scene) {
    scene.building_ = false;
    // They start at the next pass, in creation order: ahead of those queued since they were held.
    std::vector<Component*> still, ready;
    for (Component* c : heldStarts_) {
        if (!c) continue;
        // With A held from this scene, B held from one still building and C pending, the result is
        // A, C pending and B held. queuedStart_ stays set for all three, so none is queued twice.
        const Scene* s = c->gameObject().GetScene();
        (s && s->building_ ? still : ready).push_back(c);
    }
    pendingStart_.insert(pendingStart_.begin(), ready.begin(), ready.end());
    heldStarts_ = std::move(still);
}

void World::RunPendingStarts() {
    // Starts may enable more components; those start in the same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        if (const Scene* s = c->gameObject().GetScene(); s && s->building_ && !c->destroyed_) {
            heldStarts_.push_back(c); // still queued
            continue;
        }
        // Cleared before the checks below, so that a component disabled while it waited is queued
        // again by its next activation.
        c->queuedStart_ = false;
        if (c->started_ || c->destroyed_ || !c->onEnableCalled_) continue;
        // Set before the call, so that a component that switches itself off and on inside Start is
        // not queued for a second one.
        c->started_ = true;
        c->Start();
    }
    pendingStart_.clear();
}

void World::RunPhase(int phase) {
    auto& list = phases_[phase];
    const size_t n = list.size();
    // The count is taken up front, so components appended past it wait for the next pass. The
    // second test is needed because UnregisterPhases may shorten the list during a callback.
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        Component* c = list[i];
        if (!c || !c->started_) continue;
        switch (phase) {
        case kUpdate: c->Update(); break;
        case kFixed: c->FixedUpdate(); break;
        default: c->LateUpdate(); break;
        }
    }
    if (phaseDirty_[phase]) CompactPhase(phase);
}

void World::CompactPhase(int phase) {
    auto& list = phases_[phase];
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        // [A, null, C] becomes [A, C] and C's slot goes from 2 to 1; the order of calls does not
        // change.
        list[i]->slot_[phase] = static_cast<int32_t>(out);
        list[out++] = list[i];
    }
    list.resize(out);
    phaseDirty_[phase] = false;
}

// ---- destruction ----

void World::ForgetStart(Component* c) {
    // Entries become null and are not erased, because RunPendingStarts may be inside its loop when
    // a Start destroys something.
    for (auto* list : {&pendingStart_, &heldStarts_})
        for (auto& p : *list)
            if (p == c) p = nullptr;
}

void World::QueueDestroy(GameObject* obj) {
    // Repeated requests queue the object once; it lives on until the flush.
    if (obj->destroyPending_) return;
    obj->destroyPending_ = true;
    destroyObjects_.push_back(obj);
}

void World::QueueDestroy(Component* c) {
    if (c->destroyed_) return;
    destroyComponents_.push_back(c);
}

// Counts the object itself, so a leaf is 1 and no subtree fits in a share of 0.
size_t World::SubtreeSize(const GameObject& obj) {
    size_t n = 1;
    for (const Transform* c : obj.transform_.children_) n += SubtreeSize(c->gameObject());
    return n;
}

void World::DestroyLeavesFirst(GameObject* obj, size_t& left) {
    auto& children = obj->transform_.children_;
    while (left > 0 && !children.empty()) {
        // The front is read afresh on each turn, since DestroyNow unlinks the child from this
        // list. A child too big for the share is taken apart in turn, which uses up the share and
        // ends the loop.
        GameObject* child = &children.front()->gameObject();
        const size_t size = SubtreeSize(*child);
        if (size <= left) {
            DestroyNow(child);
            left -= size;
        } else {
            DestroyLeavesFirst(child, left);
        }
    }
    // A share left over here means that no children remain. The call frees the object, so callers
    // must not touch it when they come back with some share left.
    if (left > 0) {
        DestroyNow(obj);
        --left;
    }
}

void World::DestroyNow(GameObject* obj) {
    obj->destroyPending_ = true;
    obj->UpdateActiveInHierarchy(false);
    // A destroy queued earlier in this frame must not reach the freed object at the flush.
    destroyObjects_.erase(std::remove(destroyObjects_.begin(), destroyObjects_.end(), obj), destroyObjects_.end());
    // Copied, because each child removes itself from this object's list while it is destroyed.
    auto children = obj->transform_.children_;
    for (Transform* c : children) DestroyNow(&c->gameObject());
    for (auto& c : obj->components_) {
        destroyComponents_.erase(std::remove(destroyComponents_.begin(), destroyComponents_.end(), c.get()),
                                 destroyComponents_.end());
        if (c->destroyed_) continue;
        // Set before the callbacks, so that a destroy of the same component requested in its own
        // OnDestroy is ignored.
        c->destroyed_ = true;
        routines_.StopAll(c.get());
        // A component that was never awoken gets no OnDestroy, but the systems are still told
        // about it.
        if (c->awoken_) c->OnDestroy();
        for (EngineSystem* s : systems_) s->OnComponentDestroyed(*c);
        ForgetStart(c.get());
    }
    for (EngineSystem* s : systems_) s->OnObjectDestroyed(*obj);
    if (Transform* p = obj->transform_.parent_) {
        auto& s = p->children_;
        s.erase(std::remove(s.begin(), s.end(), &obj->transform_), s.end());
        obj->transform_.parent_ = nullptr;
    }
    obj->transform_.children_.clear();
    if (obj->scene_) obj->scene_->Release(obj); // the returned owner deletes the object here
}

void World::FlushDestroys() {
    // Destroys queued by OnDestroy callbacks run in the same flush.
    while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (Component* c : comps) {
            if (c->destroyed_) continue;
            GameObject& go = *c->gameObject_;
            // OnDisable comes before OnDestroy, and the systems are told while the component still
            // exists; erasing it from the object's list at the end frees it.
            OnDeactivated(*c);
            c->destroyed_ = true;
            routines_.StopAll(c);
            if (c->awoken_) c->OnDestroy();
            for (EngineSystem* s : systems_) s->OnComponentDestroyed(*c);
            ForgetStart(c);
            auto& v = go.components_;
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == c; }), v.end());
        }
        // Keep the life tokens so that objects destroyed with an ancestor are skipped.
        std::vector<std::pair<GameObject*, std::weak_ptr<const void>>> objs;
        // This batch leaves destroyObjects_ before it is worked through, so the erase in
        // DestroyNow cannot reach it. If a parent and its child are both queued, destroying the
        // parent frees the child, whose expired token then skips it.
        for (GameObject* o : destroyObjects_) objs.emplace_back(o, o->LifeToken());
        destroyObjects_.clear();
        for (auto& [o, life] : objs)
            if (!life.expired()) DestroyNow(o);
    }
}

// ---- frame ----

void World::Frame(float unscaledDt) {
    time_.BeginFrame(unscaledDt);
    for (EngineSystem* s : systems_) s->BeginFrame();
    RunPendingStarts();

    // Read once, so a new fixed step length set by a callback counts from the next frame.
    const float fixed = time_.FixedDeltaTime();
    fixedAccumulator_ += time_.DeltaTime();
    int steps = 0;
    // With a step of 0.02 and a frame of 0.05 two steps run and 0.01 carries over. The small
    // tolerance lets a sum that rounding left just short of a full step still count.
    while (fixedAccumulator_ >= fixed - 1e-6 && steps < kMaxFixedStepsPerFrame) {
        time_.SetInFixedStep(true);
        for (EngineSystem* s : systems_) s->BeforeFixedStep();
        RunPhase(kFixed);
        for (EngineSystem* s : systems_) s->FixedStep();
        time_.SetInFixedStep(false);
        fixedAccumulator_ -= fixed;
        ++steps;
        // Components enabled during this step get their Start before the next one, and so take
        // part in its FixedUpdate.
        RunPendingStarts();
    }
    // With a step of 0.02, a frame of 0.5 runs 8 steps, which is 0.16, and the rest is forgotten.
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0; // drop time rather than spiral

    RunPendingStarts();
    RunPhase(kUpdate);
    routines_.Tick();
    RunPhase(kLate);
    // These callbacks and the main-thread work run before the flush, so the destroys they queue
    // are carried out in the same frame, and the systems' AfterUpdate comes after the objects are
    // gone.
    for (auto& f : afterUpdate) f();
    for (auto& f : completions) f();
    MainThread::RunPending();
    FlushDestroys();
    for (EngineSystem* s : systems_) s->AfterUpdate();
    for (EngineSystem* s : systems_) s->EndFrame();
}

} // namespace Tolvan::Platform
