#pragma once
// A loaded scene: owns its objects. Unloading disables and destroys everything in it.
#include <memory>
#include <string>
#include <vector>

namespace Tolvan::Platform {

class GameObject;
class World;

class Scene {
public:
    Scene(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
    ~Scene();
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    bool IsLoaded() const { return loaded_; }
    uint64_t Handle() const { return handle_; }
    // The world that made this scene.
    World& GetWorld() const { return *world_; }
    // Hidden scenes hold loaded templates: searches skip them and single-mode loads keep them.
    bool Hidden() const { return hidden_; }
    void SetHidden(bool h) { hidden_ = h; }
    std::vector<GameObject*> RootObjects() const;
    // True while a load builds it over several frames: its components start when it is whole.
    bool Building() const { return building_; }
    const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }
    size_t ObjectCount() const { return objects_.size(); }

    // Takes ownership of an object (it becomes part of this scene).
    void Adopt(std::unique_ptr<GameObject> obj);
    std::unique_ptr<GameObject> Release(GameObject* obj);

private:
    friend class World;
    friend class GameObject;
    friend class Transform;
    std::string name_;
    std::string path_;
    bool loaded_ = true;
    bool hidden_ = false;
    bool building_ = false;
    uint64_t handle_ = 0;
    World* world_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects_;
    size_t releasedAt_ = 0; // where the last released object was: a hierarchy goes object by object
};

} // namespace Tolvan::Platform
