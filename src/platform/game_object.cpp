/*
 * Builds scene objects, adds their components and carries activation through the hierarchy. An
 * object counts as active when its own flag and its parent's state allow it; a change of that
 * state wakes components, tells the world and moves on to the children. Instantiating clones the
 * whole tree inactive, then places it, copies the fields with references remapped, and only then
 * activates it. References read from content are deferred until the hierarchy exists, and
 * destruction is handed to the world's queue.
 */
#include "platform/game_object.h"

#include <cxxabi.h>
#include <unordered_map>

#include "platform/log.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace Tolvan::Platform {

// ---- Component ----

namespace detail {
std::string Demangle(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : mangled;
    // The demangler allocates its result with malloc, so it is released with free; on failure the
    // pointer is null, which free accepts, and the mangled name is returned.
    std::free(d);
    return out;
}
} // namespace detail

namespace {
// Shared by every world: the component types are registered once at start-up and only read after.
std::unordered_map<std::string, const Component::TypeInfo*>& TypeRegistry() {
    static std::unordered_map<std::string, const Component::TypeInfo*> r;
    return r;
}
} // namespace

// Only the pointer is stored, so `info` must outlive the registry; registering a name again
// replaces the earlier entry.
void Component::RegisterType(const TypeInfo* info) { TypeRegistry()[info->name] = info; }

const Component::TypeInfo* Component::FindType(const std::string& name) {
    auto it = TypeRegistry().find(name);
    return it == TypeRegistry().end() ? nullptr : it->second;
}

Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }

World& Component::GetWorld() const { return gameObject_->GetWorld(); }

World& GameObject::GetWorld() const { return scene_->GetWorld(); }

const std::string& Component::TypeName() const {
    // The result is a reference, so the fallback for a component without a type needs static
    // storage.
    static const std::string none;
    return type_ ? type_->name : none;
}

bool Component::IsActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->ActiveInHierarchy(); }

void Component::SetEnabled(bool e) {
    if (enabled_ == e || destroyed_) return;
    enabled_ = e;
    // On an inactive object only the flag changes; UpdateActiveInHierarchy reads it when the
    // object becomes active.
    if (!gameObject_->ActiveInHierarchy()) return;
    if (e)
        GetWorld().OnActivated(*this);
    else
        GetWorld().OnDeactivated(*this);
}

// The component is passed as the routine's owner, which is what StopAllRoutines and deactivation
// use to find it. On an inactive object nothing starts and the returned handle is empty.
RoutineHandle Component::StartRoutine(Routine routine) {
    if (!gameObject_->ActiveInHierarchy()) {
        Log::Warningf("Routine couldn't be started because the object '{}' is inactive", gameObject_->Name());
        return {};
    }
    return GetWorld().Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle& handle) {
    if (handle.Valid()) GetWorld().Routines().Stop(handle.Id());
    // Reset in either case, so stopping through the same handle twice does nothing the second
    // time.
    handle.Reset();
}

void Component::StopAllRoutines() { GetWorld().Routines().StopAll(this); }

// ---- GameObject ----

GameObject::GameObject(std::string name) : transform_(*this) { name_ = std::move(name); }

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, World& world) {
    Scene* scene = world.ActiveScene();
    if (!scene) {
        scene = world.CreateScene("Untitled", "Untitled");
        // Made active so that the next object created this way lands in the same scene instead of
        // another new one.
        world.SetActiveScene(scene);
    }
    return Create(std::move(name), *scene);
}

GameObject* GameObject::Create(std::string name, Scene& scene) {
    World& w = scene.GetWorld();
    auto obj = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = obj.get();
    // The flag can be set directly because a new object has no components to wake.
    raw->activeInHierarchy_ = true;
    scene.Adopt(std::move(obj));
    w.CountCreated();
    return raw;
}

GameObject* GameObject::Create(std::string name, Transform& parent) {
    GameObject* obj = Create(std::move(name), *parent.gameObject().GetScene());
    // The root overload left the object active. Clearing the flag lets UpdateActiveInHierarchy
    // work out the state afresh from the parent, so a child of an inactive parent stays inactive.
    obj->activeInHierarchy_ = false;
    obj->transform_.parent_ = &parent;
    parent.children_.push_back(&obj->transform_);
    obj->transform_.MarkDirty();
    obj->UpdateActiveInHierarchy(parent.gameObject().ActiveInHierarchy());
    return obj;
}

Component* GameObject::AddComponentOfType(const Component::TypeInfo* info) {
    Component* c = info->make();
    // The owner, type and phases are set before Awake, because Awake may already use them, for
    // example through GetWorld.
    c->gameObject_ = this;
    c->type_ = info;
    c->phases_ = info->phases;
    components_.emplace_back(c);
    if (activeInHierarchy_) {
        c->awoken_ = true;
        c->Awake();
        // Awake may have disabled or destroyed the component or deactivated the object, so all
        // three are checked again.
        if (c->enabled_ && !c->destroyed_ && activeInHierarchy_) GetWorld().OnActivated(*c);
    }
    return c;
}

Component* GameObject::AddComponentByName(const std::string& typeName) {
    const Component::TypeInfo* info = Component::FindType(typeName);
    if (!info) {
        Log::Errorf("Unknown component type '{}'", typeName);
        return nullptr;
    }
    return AddComponentOfType(info);
}

// On an active object the component wakes and is activated before it gets disabled. CloneTree
// calls this on copies that are still inactive, where only the flag is set.
Component* GameObject::AddComponentCopy(const Component& src) {
    Component* c = AddComponentOfType(src.type_);
    if (!src.enabled_) c->SetEnabled(false);
    return c;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Transform* p = transform_.Parent();
    // A root counts as having an active parent. Under an inactive parent, SetActive(true) changes
    // just the object's own flag, and the object becomes active later with the parent.
    UpdateActiveInHierarchy(p ? p->gameObject().ActiveInHierarchy() : true);
}

// Brings the effective state in line with the parent's and does nothing, for the children either,
// when it is unchanged. An object waiting for destruction cannot become active again.
void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_ && !destroyPending_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    World& w = GetWorld();
    if (now) {
        // Awake may add components, which can move the vector's storage, so the loop goes by index
        // and rereads the size. It stops if a callback deactivates the object.
        for (size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
            Component* c = components_[i].get();
            if (c->destroyed_) continue;
            // Awake runs once in a component's life; later activations only go through
            // OnActivated.
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->onEnableCalled_ && activeInHierarchy_) w.OnActivated(*c);
        }
    } else {
        for (size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            w.OnDeactivated(*c);
            w.Routines().StopAll(c);
        }
    }
    // Callbacks may change the child list, so a copy is walked. Children get the current flag
    // rather than `now`, since a callback may have switched this object meanwhile.
    auto children = transform_.children_;
    for (Transform* c : children) c->gameObject().UpdateActiveInHierarchy(activeInHierarchy_);
}

// Ownership passes from the old scene's list to the new one, and the children follow one by one
// because a scene holds each object separately. Parent links are left alone.
void GameObject::MoveToScene(Scene* scene) {
    if (scene_ == scene || !scene_) return;
    auto self = scene_->Release(this);
    if (self) scene->Adopt(std::move(self));
    for (Transform* c : transform_.children_) c->gameObject().MoveToScene(scene);
}

// ---- Instantiate ----

GameObject* GameObject::CloneTree(const GameObject& src, Scene* scene, std::unordered_map<const Object*, Object*>& map,
                                  std::vector<std::pair<Component*, const Component*>>& comps, bool root) {
    auto obj = std::make_unique<GameObject>(root ? src.Name() + "(Clone)" : src.Name());
    GameObject* copy = obj.get();
    copy->tag_ = src.tag_;
    copy->layer_ = src.layer_;
    copy->activeSelf_ = src.activeSelf_;
    copy->transform_.localPosition_ = src.transform_.localPosition_;
    copy->transform_.localRotation_ = src.transform_.localRotation_;
    copy->transform_.localScale_ = src.transform_.localScale_;
    scene->Adopt(std::move(obj));
    scene->GetWorld().CountCreated();
    map[&src] = copy;
    for (auto& c : src.components_) {
        if (c->destroyed_) continue;
        Component* cc = copy->AddComponentCopy(*c);
        map[c.get()] = cc;
        comps.emplace_back(cc, c.get());
    }
    for (Transform* child : src.transform_.children_) {
        GameObject* cc = CloneTree(child->gameObject(), scene, map, comps, false);
        cc->transform_.parent_ = &copy->transform_;
        copy->transform_.children_.push_back(&cc->transform_);
    }
    return copy;
}

GameObject* GameObject::InstantiateImpl(const GameObject& original, Transform* parent, const glm::vec3* position,
                                        const glm::quat* rotation) {
    // A copy goes beside its parent, or into the active scene of the original's world.
    Scene* scene = parent ? parent->gameObject().GetScene() : original.GetWorld().ActiveScene();
    // The original's own scene serves when its world has no active scene.
    if (!scene) scene = original.GetScene();
    std::unordered_map<const Object*, Object*> map;
    std::vector<std::pair<Component*, const Component*>> comps;
    GameObject* copy = CloneTree(original, scene, map, comps, true);
    if (parent) {
        copy->transform_.parent_ = parent;
        parent->children_.push_back(&copy->transform_);
    }
    copy->transform_.MarkDirty();
    // Placed before activation, so that the copy's first callbacks see where it is.
    if (position) copy->transform_.SetPosition(*position);
    if (rotation) copy->transform_.SetRotation(*rotation);
    CopyContext ctx(map);
    // Runs after the whole tree is cloned, so a reference to a later sibling already has its
    // counterpart in the map. A reference to an object outside the template is not in the map and
    // stays as it is.
    for (auto& [dst, src] : comps) src->CopyInto(*dst, ctx);
    // Comes last, so that Awake sees the copied fields and the final parent.
    copy->UpdateActiveInHierarchy(parent ? parent->gameObject().ActiveInHierarchy() : true);
    return copy;
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    return GameObject::InstantiateImpl(original, parent, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    return GameObject::InstantiateImpl(original, parent, &position, &rotation);
}

void FieldTraits<Transform*>::Copy(Transform*& d, Transform* const& s, const CopyContext& c) {
    // The map holds objects and components but no transforms, so the lookup goes through the
    // owning object.
    d = s ? &c.Map(&s->gameObject())->transform() : nullptr;
}

void FieldTraits<Transform*>::Read(Transform*& d, const nlohmann::json& j, ReadContext& r) {
    d = nullptr;
    ReadObjectPath(j, r, [&d](GameObject& go) { d = &go.transform(); });
}

// True means only that the lookup was deferred, not that the object exists. The context, and
// whatever `resolve` refers to, must still be there when the deferred call runs.
bool ReadObjectPath(const nlohmann::json& j, ReadContext& r, std::function<void(GameObject&)> resolve) {
    if (j.is_null()) return false;
    std::string path = j.is_string() ? j.get<std::string>() : j.value("path", std::string());
    GameObject* from = nullptr;
    std::weak_ptr<const void> fromLife;
    if (path == "." || path.rfind("./", 0) == 0) {
        from = r.CurrentObject();
        if (from) {
            fromLife = from->LifeToken();
            // "./a/b" becomes "a/b", and "." becomes the empty path, which stands for the starting
            // object itself.
            path = path.size() > 2 ? path.substr(2) : std::string();
        }
    }
    const bool relative = from != nullptr;
    r.Defer([path, relative, from, fromLife, &r, resolve = std::move(resolve)] {
        GameObject* go = nullptr;
        if (!relative) {
            // A "." path read without a current object also ends up here, unchanged.
            go = r.FindObject(path);
        } else if (!fromLife.expired()) {
            Transform* t = path.empty() ? &from->transform() : from->transform().Find(path);
            go = t ? &t->gameObject() : nullptr;
        }
        if (!go) {
            r.Warn("no object at path '" + path + "'");
            return;
        }
        resolve(*go);
    });
    return true;
}

void Destroy(GameObject* obj) {
    if (obj) obj->GetWorld().QueueDestroy(obj);
}
void Destroy(Component* c) {
    if (c) c->GetWorld().QueueDestroy(c);
}

} // namespace Tolvan::Platform
