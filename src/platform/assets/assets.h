#pragma once
// Loading content by address or label. Loads are asynchronous: they complete on the main thread at
// the frame loop's completion point, through handles whose owner releases them. Shared data assets
// are one instance per address while anything holds them; prefabs are inactive template objects.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/asset.h"
#include "platform/game_object.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace Tolvan::Platform {

enum class AsyncStatus { None, Succeeded, Failed };
enum class LoadSceneMode { Single, Additive };

struct ResourceLocation {
    std::string primaryKey; // the address
    std::string internalId; // for scenes: the scene path
    std::string type;
};

namespace detail {
struct OpState {
    bool started = false;
    bool done = false;
    bool released = false;
    AsyncStatus status = AsyncStatus::None;
    std::string error;
    std::shared_ptr<Asset> asset;
    std::vector<std::shared_ptr<Asset>> assets; // a load of every asset with a label
    std::vector<GameObject*> prefabs; // templates, in load order
    Scene* scene = nullptr;
    std::vector<ResourceLocation> locations;
    std::vector<std::function<void()>> completed;
    std::function<void()> onRelease;
};
} // namespace detail

// One asynchronous operation. Copies refer to the same operation: releasing through one makes all
// read invalid.
class AsyncHandle {
public:
    AsyncHandle() = default;
    explicit AsyncHandle(std::shared_ptr<detail::OpState> s) : s_(std::move(s)) {}
    bool IsValid() const { return s_ && s_->started && !s_->released; }
    bool IsDone() const { return s_ && s_->done; }
    AsyncStatus Status() const { return s_ ? s_->status : AsyncStatus::None; }
    const std::string& Error() const;
    // Called on the main thread once the operation is done (at the next completion point if it already is).
    void OnCompleted(std::function<void(AsyncHandle)> fn) const;
    template <class T>
    std::shared_ptr<T> Asset() const {
        return s_ ? std::dynamic_pointer_cast<T>(s_->asset) : nullptr;
    }
    // The assets of a load by label that are of type T, in catalogue order.
    template <class T>
    std::vector<std::shared_ptr<T>> Assets() const {
        std::vector<std::shared_ptr<T>> out;
        if (s_)
            for (auto& a : s_->assets)
                if (auto t = std::dynamic_pointer_cast<T>(a)) out.push_back(std::move(t));
        return out;
    }
    GameObject* Prefab() const { return s_ && !s_->prefabs.empty() ? s_->prefabs.front() : nullptr; }
    const std::vector<GameObject*>& Prefabs() const;
    // The loaded scene (one built in steps: from its first step on).
    Scene* GetScene() const { return s_ ? s_->scene : nullptr; }
    const std::vector<ResourceLocation>& Locations() const;
    void Release();
    bool operator==(const AsyncHandle& o) const { return s_ == o.s_; }

private:
    std::shared_ptr<detail::OpState> s_;
};

using SceneBuilder = std::function<void(Scene&)>;
struct AssetEntry;
struct ObjectTemplate; // a content node in the loader's own form (Assets::ReadObjectTemplate)
// A builder in steps: each `co_await NextFrame{}` ends one frame's share of the build.
using StagedSceneBuilder = std::function<Routine(Scene&)>;

class Assets {
public:
    // Joins the world's frame loop (completion point) and reads the catalogue if it is empty.
    static void Install(class World& world);
    static void Shutdown();

    // A shared data asset by address (or the first with that label).
    static AsyncHandle LoadAssetAsync(const std::string& key);
    // Every shared data asset with that label (or the one with that address), read through Assets<T>().
    static AsyncHandle LoadAssetsAsync(const std::string& key);
    // Every prefab with that label (or the one with that address); `each` runs once per template.
    static AsyncHandle LoadPrefabsAsync(const std::string& key, std::function<void(GameObject*)> each = {});
    static AsyncHandle LoadResourceLocationsAsync(const std::string& key);
    static AsyncHandle LoadSceneAsync(const std::string& key, LoadSceneMode mode, bool activateOnLoad = true,
                                      int priority = 100);
    // Unloads the scene of a scene-load handle; the handle is released (reads invalid) at once. The
    // scene is disabled at the next completion point and its objects destroyed a few hundred a
    // frame; the unload completes when it is gone.
    static AsyncHandle UnloadSceneAsync(AsyncHandle& sceneHandle);

    // Immediate forms for scene builders: the scene's own dependencies load with it.
    static std::shared_ptr<Asset> Shared(const std::string& address);
    template <class T>
    static std::shared_ptr<T> Shared(const std::string& address) {
        return std::dynamic_pointer_cast<T>(Shared(address));
    }
    // Builds the prefab's template, inactive, inside `owner` (it goes with that scene).
    static GameObject* BuildPrefab(const std::string& address, Scene& owner);
    // The shared template of the prefab at `address`, at once; it lives until the handle (and every
    // other holder) is released. The handle reads failed, with no prefab, when there is none.
    static AsyncHandle AcquirePrefab(const std::string& address);
    // Builds an object hierarchy from a JSON node into `owner` under `parent` (null: root).
    static GameObject* BuildObject(const nlohmann::ordered_json& node, Scene& owner, Transform* parent,
                                   const std::string& where);
    // A node read once into the loader's own form (shorthand rewritten, nested prefabs merged,
    // fields converted), for a hierarchy built again and again from the same content: building
    // from it makes what BuildObject makes of the node, without reading the content again. Null
    // for a node with anything the loader reports (build that one from its content).
    static std::shared_ptr<const ObjectTemplate> ReadObjectTemplate(const nlohmann::ordered_json& node);
    // False once a nested prefab it merged has been replaced in the catalogue (read it again).
    static bool IsCurrent(const ObjectTemplate& templ);
    // The template of an entry's "root" as `prepare` leaves it, kept per use (prefab, layout) and
    // read again only once the entry or a prefab nested in it has been replaced; null for content
    // with a fault.
    static const ObjectTemplate* KeptTemplate(const AssetEntry& entry, const std::string& use,
                                              const std::function<void(nlohmann::ordered_json&)>& prepare);
    static GameObject* BuildFromTemplate(const ObjectTemplate& templ, Scene& owner, Transform* parent,
                                         const std::string& where);

    // Rewrites a node's shorthand (the screen layouts' element kinds) into the plain form of
    // name, components and children before it is built; true when `out` holds the rewrite, false
    // with `error` set for a faulty node, false with no error for a node to build as it stands.
    using NodeExpander =
        std::function<bool(const nlohmann::ordered_json& node, nlohmann::ordered_json& out, std::string& error)>;
    static void SetNodeExpander(NodeExpander expander);

    static void RegisterSceneBuilder(const std::string& name, SceneBuilder builder);
    // A scene too big to build in one frame: its load runs one step per completion point, with the
    // scene active during each step and its components' Start held until the last; the load
    // completes when it is whole. A scene unloaded meanwhile ends its build, and the load fails.
    static void RegisterStagedSceneBuilder(const std::string& name, StagedSceneBuilder builder);
    // Scenes that exist only in code: registers an address, labels and builder without a content file.
    static void RegisterScene(const std::string& address, const std::vector<std::string>& labels,
                              const std::string& builder);

    // How many loads have completed (tests).
    static uint64_t CompletedCount();
};

} // namespace Tolvan::Platform
