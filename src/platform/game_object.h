#pragma once
// A scene object: name, tag, physics layer, active flag (own and in hierarchy), a transform and
// its components. A scene owns its objects; destruction happens at the end of the frame.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/transform.h"

namespace Tolvan::Platform {

class Scene;

class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    // Creates an object at the root of `scene`, active.
    static GameObject* Create(std::string name, Scene& scene);
    static GameObject* Create(std::string name, Scene* scene) { return Create(std::move(name), *scene); }
    // Creates an object at the root of the world's active scene (a new one if it has none), active.
    static GameObject* Create(std::string name, World& world);
    // Creates a child of `parent`, with the local placement at identity.
    static GameObject* Create(std::string name, Transform& parent);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Scene* GetScene() const { return scene_; }
    // The world of this object's scene.
    World& GetWorld() const;
    bool MarkedForDestroy() const { return destroyPending_; }

    template <class T>
    T* AddComponent() {
        return static_cast<T*>(AddComponentOfType(&Component::InfoOf<T>()));
    }
    Component* AddComponentByName(const std::string& typeName);
    // Adds a component of the same type as `src`, with its enabled flag (fields are not copied).
    Component* AddComponentCopy(const Component& src);
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Depth-first over this object and its descendants.
    template <class F>
    void ForEachInHierarchy(F&& f);

private:
    friend class World;
    friend class Transform;
    friend class Scene;
    friend class Component;
    Component* AddComponentOfType(const Component::TypeInfo* info);
    void UpdateActiveInHierarchy(bool parentActive);
    void MoveToScene(Scene* scene);
    static GameObject* CloneTree(const GameObject& src, Scene* scene, std::unordered_map<const Object*, Object*>& map,
                                 std::vector<std::pair<Component*, const Component*>>& comps, bool root);
    static GameObject* InstantiateImpl(const GameObject& original, Transform* parent, const glm::vec3* position,
                                       const glm::quat* rotation);
    friend GameObject* Instantiate(const GameObject&, Transform*);
    friend GameObject* Instantiate(const GameObject&, const glm::vec3&, const glm::quat&, Transform*);

    Transform transform_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

// Copies a template hierarchy: editor fields are copied and references into the copy remapped.
// The copy lands at the root of the active scene, or under `parent`, active as the template is.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
template <class T>
T* Instantiate(const T& componentOnTemplate, Transform* parent = nullptr) {
    GameObject* copy = Instantiate(componentOnTemplate.gameObject(), parent);
    return copy->GetComponent<T>();
}

// Destruction at the end of the frame.
void Destroy(GameObject* obj);
void Destroy(Component* component);

// ---- templates ----

template <class F>
void GameObject::ForEachInHierarchy(F&& f) {
    f(*this);
    for (Transform* c : transform_.Children()) c->gameObject().ForEachInHierarchy(f);
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* c : transform_.Children())
        if (auto* t = c->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->Parent())
        if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* c : transform_.Children()) c->gameObject().GetComponentsInChildren(out, includeInactive);
}

// Reading a reference field from content: {"path": "a/b"} names an object; a component field
// takes that object's component of the field's type.
template <class T>
void FieldTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_base_of_v<Asset, T>>>::Read(
    T*& d, const nlohmann::json& j, ReadContext& r) {
    d = nullptr;
    ReadObjectPath(j, r, [&d, &r](GameObject& go) {
        if constexpr (std::is_same_v<T, GameObject>) {
            d = &go;
        } else {
            d = go.GetComponent<T>();
            if (!d) r.Warn("no component of the right kind at path '" + go.Name() + "'");
        }
    });
}

} // namespace Tolvan::Platform
