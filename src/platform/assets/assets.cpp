#include "platform/assets/assets.h"

#include <cassert>
#include <chrono>
#include <optional>
#include <unordered_map>

#include "platform/assets/asset_registry.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/screen_fade.h"
#include "platform/world.h"

namespace Tolvan::Platform {
namespace {

// The one template built for a prefab, with the number of loads holding it. The pointer may be
// followed only while life is alive, because the template can be destroyed along with its scene.
struct PrefabRecord {
    GameObject* templ = nullptr;
    std::weak_ptr<const void> life;
    int refs = 0;
};

struct State {
    World* world = nullptr;
    Scene* templates = nullptr; // hidden scene of loaded prefab templates
    // Each piece of work travels with the operation it will finish.
    std::vector<std::pair<std::shared_ptr<detail::OpState>, std::function<void()>>> pending;
    std::vector<std::function<void()>> lateCallbacks;
    // Weak references: an asset lives only as long as somebody holds it, and a request after that
    // reads it anew.
    std::unordered_map<std::string, std::weak_ptr<Asset>> shared;
    std::unordered_map<std::string, PrefabRecord> prefabs;
    // A name stands in at most one of the two builder maps, since registering it in one erases it
    // from the other.
    std::unordered_map<std::string, SceneBuilder> builders;
    std::unordered_map<std::string, StagedSceneBuilder> stagedBuilders;
    std::vector<std::string> building; // addresses of shared assets being read (cycle guard)
    uint64_t completed = 0;
};

// Created at first use, so builders can be registered during static initialisation, whatever the
// order of the source files.
State& S() {
    static State s;
    return s;
}

// The world the loader was installed in (Assets::Install): its scenes are the ones loads build.
World& LoadWorld() {
    assert(S().world && "Assets::Install was not called");
    return *S().world;
}

// The result is stored before any callback runs, so a callback sees a finished operation. The list
// is moved out first; a callback that calls OnCompleted again finds done set and lands in the late
// list rather than in the one being walked.
void Finish(const std::shared_ptr<detail::OpState>& op, AsyncStatus status, std::string error = {}) {
    op->done = true;
    op->status = status;
    op->error = std::move(error);
    ++S().completed;
    auto callbacks = std::move(op->completed);
    op->completed.clear();
    for (auto& cb : callbacks) cb();
}

// Returns the operation while its work is still waiting, which gives the caller time to attach
// callbacks. The queued closure holds the operation too, so it lives until its turn even if the
// caller drops the handle.
std::shared_ptr<detail::OpState> Queue(std::function<void(const std::shared_ptr<detail::OpState>&)> work) {
    auto op = std::make_shared<detail::OpState>();
    op->started = true;
    S().pending.emplace_back(op, [op, work = std::move(work)] { work(op); });
    return op;
}

// Loads that will never run now (the loader is being reset): their completion callbacks hold
// handles to the loads themselves, and would keep them alive for ever once the queue lets go.
void DropPending(State& s) {
    auto pending = std::move(s.pending);
    s.pending.clear();
    for (auto& [op, work] : pending)
        if (op) op->completed.clear();
}

// Both lists are moved out before they are walked, because what runs here may add to them. A load
// queued by a late callback still joins this batch; one queued by the batch itself waits for the
// next call.
void RunCompletions() {
    auto late = std::move(S().lateCallbacks);
    S().lateCallbacks.clear();
    for (auto& f : late) f();
    // Loads started by these completions finish at the next completion point.
    auto batch = std::move(S().pending);
    S().pending.clear();
    for (auto& [op, work] : batch) work();
}

// While the screen's cover is whole nothing of the world is seen, so the loads under way (a scene's
// unload, the steps of its build) need not keep to one completion point a frame: further points
// follow in the same frame while there is work, up to a fixed number whatever they take (a frame
// nobody sees may be long). The number never depends on the machine's speed: which frame a scene
// is whole in is part of the run, and a replay must find it in the same frame.
constexpr int kMostCompletionPointsPerFrame = 32;

void RunCompletionsOfFrame() {
    RunCompletions();
    for (int points = 1; points < kMostCompletionPointsPerFrame && !S().pending.empty() && S().world &&
                         ScreenFade::Alpha(*S().world) >= 1.0f;
         ++points)
        RunCompletions();
}

Scene& TemplateScene() {
    State& s = S();
    if (!s.templates) {
        s.templates = LoadWorld().CreateScene("__templates", "__templates");
        s.templates->SetHidden(true);
    }
    return *s.templates;
}

// Answers the questions that field reading asks: object paths are followed from one fixed root,
// assets are fetched by address. Fixes handed to Defer wait until RunDeferred, when the objects
// and fields they depend on are in place.
class NodeReader : public ReadContext {
public:
    NodeReader(GameObject* root, std::string where) : root_(root), where_(std::move(where)) {}
    GameObject* CurrentObject() override { return current_; }
    void SetCurrent(GameObject* go) { current_ = go; }
    GameObject* FindObject(const std::string& path) override {
        // A shared asset is read without a root, so its object paths lead nowhere; with a root,
        // the empty path means the root itself.
        if (!root_) return nullptr;
        if (path.empty()) return root_;
        Transform* t = root_->transform().Find(path);
        return t ? &t->gameObject() : nullptr;
    }
    std::shared_ptr<Asset> FindAsset(const std::string& address) override { return Assets::Shared(address); }
    void Defer(std::function<void()> fix) override { deferred_.push_back(std::move(fix)); }
    void Warn(const std::string& text) override { Log::Warningf("{}: {}", where_, text); }
    GameObject* Root() const { return root_; }
    void RunDeferred() {
        for (auto& f : deferred_) f();
        deferred_.clear();
    }

private:
    GameObject* root_;
    GameObject* current_ = nullptr;
    std::string where_;
    std::vector<std::function<void()>> deferred_;
};

// Elements that are missing keep the fallback's value: [2] over a fallback of (1, 1, 1) gives (2,
// 1, 1). Elements after the third are ignored.
glm::vec3 Vec3(const nlohmann::ordered_json& j, glm::vec3 fallback) {
    if (!j.is_array()) return fallback;
    for (int i = 0; i < 3 && i < static_cast<int>(j.size()); ++i) fallback[i] = j[i].get<float>();
    return fallback;
}

// An integer is taken as it is. A name that is not known warns and gives layer 0, as does a value
// of another kind, though without the warning.
int LayerOf(const nlohmann::ordered_json& j) {
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_string()) {
        int l = Layers::NameToLayer(j.get<std::string>());
        if (l < 0) Log::Warningf("Unknown layer '{}'", j.get<std::string>());
        return l < 0 ? 0 : l;
    }
    return 0;
}

// Empty until SetNodeExpander fills it; nodes are then used just as they are written.
Assets::NodeExpander& Expander() {
    static Assets::NodeExpander expander;
    return expander;
}

// A component that exists already but whose fields are still unread. The values are either owned
// here or borrowed from a template, which then has to outlive the build.
struct PendingFields {
    Component* component;
    nlohmann::json owned;                  // read from a content node
    const nlohmann::json* kept = nullptr; // or kept in an object template
    GameObject* scope; // the root that its object paths start from: that of the prefab it was written in
    const nlohmann::json& Fields() const { return kept ? *kept : owned; }
};

// Creates the object of a node and everything below it, and only collects the component fields, so
// that a path can name an object created later in the tree. Null means that this node failed
// before its object was made; a child that fails is left out while its siblings are still built.
GameObject* BuildNode(const nlohmann::ordered_json& nodeIn, Scene& owner, Transform* parent,
                      std::vector<PendingFields>& fields, const std::string& where, int depth,
                      GameObject* scope = nullptr) {
    // The depth starts at 0 and grows with each level of children, nested prefab or not. A prefab
    // that holds itself as a child therefore stops here instead of recursing without end.
    if (depth > 32) {
        Log::Errorf("{}: prefabs nest too deep", where);
        return nullptr;
    }
    const nlohmann::ordered_json* node = &nodeIn;
    nlohmann::ordered_json merged;
    if (nodeIn.contains("prefab")) {
        // A nested prefab: its root node, with this node's placement and name over it.
        const AssetEntry* e = AssetRegistry::Get().Find(nodeIn["prefab"].get<std::string>());
        if (!e || !e->data.contains("root")) {
            Log::Errorf("{}: no prefab '{}'", where, nodeIn["prefab"].get<std::string>());
            return nullptr;
        }
        merged = e->data["root"];
        // Keys replace whole values: a node that writes its own "components" or "children" loses
        // the prefab's list instead of adding to it.
        for (auto& [k, v] : nodeIn.items())
            if (k != "prefab") merged[k] = v;
        node = &merged;
    }
    nlohmann::ordered_json expanded;
    if (Expander()) {
        // The expander has three outcomes: true puts the expanded node in place of this one, false
        // with an error text gives the node up, and false without one leaves the node as it was.
        std::string error;
        if (Expander()(*node, expanded, error)) {
            node = &expanded;
        } else if (!error.empty()) {
            Log::Errorf("{}: {}", where, error);
            return nullptr;
        }
    }
    GameObject* obj = parent ? GameObject::Create(node->value("name", std::string("GameObject")), *parent)
                             : GameObject::Create(node->value("name", std::string("GameObject")), &owner);
    if (!parent) obj->SetActive(false); // the root stays inactive until its fields are read
    // Paths written inside a nested prefab name objects of that prefab.
    if (!scope || nodeIn.contains("prefab")) scope = obj;
    if (node->contains("tag")) obj->SetTag((*node)["tag"].get<std::string>());
    if (node->contains("layer")) obj->SetLayer(LayerOf((*node)["layer"]));
    auto& t = obj->transform();
    if (node->contains("position")) t.SetLocalPosition(Vec3((*node)["position"], glm::vec3(0)));
    if (node->contains("rotation")) t.SetLocalEulerAngles(Vec3((*node)["rotation"], glm::vec3(0)));
    if (node->contains("scale")) t.SetLocalScale(Vec3((*node)["scale"], glm::vec3(1)));
    // Only for children; the root is being held inactive, and its own "active" is applied at the
    // end by FinishBuild.
    if (parent && node->contains("active") && !(*node)["active"].get<bool>()) obj->SetActive(false);
    if (node->contains("components"))
        for (auto& cj : (*node)["components"]) {
            std::string type = cj.value("type", std::string());
            Component* c = obj->AddComponentByName(type);
            // When no component comes back its fields are dropped, and the rest of the object is
            // still built.
            if (!c) continue;
            if (cj.contains("enabled") && !cj["enabled"].get<bool>()) c->SetEnabled(false);
            // The two keys used up here are left out, so that they are not taken for fields of the
            // component.
            nlohmann::json f = nlohmann::json::object();
            for (auto& [k, v] : cj.items())
                if (k != "type" && k != "enabled") f[k] = v;
            fields.push_back({c, std::move(f), nullptr, scope});
        }
    if (node->contains("children"))
        for (auto& ch : (*node)["children"]) BuildNode(ch, owner, &obj->transform(), fields, where, depth + 1, scope);
    return obj;
}

// A prefab node with its shorthand expanded and nested prefabs merged: a content node in plain form.
struct TemplateNode {
    struct Comp {
        std::string type;
        bool disabled = false;
        nlohmann::json fields;
    };
    std::string name;
    // Left empty when the content does not write the value, so that the build leaves the new
    // object's default alone.
    std::optional<std::string> tag;
    std::optional<int> layer;
    std::optional<glm::vec3> position, rotation, scale;
    bool inactive = false;  // written "active": false
    bool nestedPrefab = false; // its paths name objects of its own prefab
    std::vector<Comp> components;
    std::vector<TemplateNode> children;
};

// Reads a node as BuildNode would build it; false at anything the loader would report (the
// faulty node is then built from its content, which reports it).
using PrefabRevisions = std::vector<std::pair<std::string, uint64_t>>;

// Follows BuildNode key by key, so a change to how one reads content belongs in the other as well.
// After a false result the output is only partly filled and has to be thrown away.
bool ReadTemplateNode(const nlohmann::ordered_json& nodeIn, TemplateNode& out, PrefabRevisions& uses, int depth) {
    if (depth > 32 || !nodeIn.is_object()) return false;
    const nlohmann::ordered_json* node = &nodeIn;
    nlohmann::ordered_json merged;
    if (nodeIn.contains("prefab")) {
        const AssetEntry* e = nodeIn["prefab"].is_string() ? AssetRegistry::Get().Find(nodeIn["prefab"].get<std::string>()) : nullptr;
        if (!e || !e->data.contains("root")) return false;
        // Noted with its revision because the prefab's content is copied in here: a later change
        // to that prefab would not show in the outer entry's own revision.
        uses.emplace_back(e->address, e->revision);
        merged = e->data["root"];
        for (auto& [k, v] : nodeIn.items())
            if (k != "prefab") merged[k] = v;
        node = &merged;
        out.nestedPrefab = true;
    }
    nlohmann::ordered_json expanded;
    if (Expander()) {
        std::string error;
        if (Expander()(*node, expanded, error))
            node = &expanded;
        else if (!error.empty())
            return false;
    }
    out.name = node->value("name", std::string("GameObject"));
    if (node->contains("tag")) out.tag = (*node)["tag"].get<std::string>();
    if (node->contains("layer")) {
        const auto& l = (*node)["layer"];
        if (l.is_string() && Layers::NameToLayer(l.get<std::string>()) < 0) return false; // warned at each build
        out.layer = LayerOf(l);
    }
    if (node->contains("position")) out.position = Vec3((*node)["position"], glm::vec3(0));
    if (node->contains("rotation")) out.rotation = Vec3((*node)["rotation"], glm::vec3(0));
    if (node->contains("scale")) out.scale = Vec3((*node)["scale"], glm::vec3(1));
    if (node->contains("active") && !(*node)["active"].get<bool>()) out.inactive = true;
    if (node->contains("components"))
        for (auto& cj : (*node)["components"]) {
            TemplateNode::Comp c;
            c.type = cj.value("type", std::string());
            if (!Component::FindType(c.type)) return false; // reported at each build
            c.disabled = cj.contains("enabled") && !cj["enabled"].get<bool>();
            c.fields = nlohmann::json::object();
            for (auto& [k, v] : cj.items())
                if (k != "type" && k != "enabled") c.fields[k] = v;
            out.components.push_back(std::move(c));
        }
    if (node->contains("children"))
        for (auto& ch : (*node)["children"]) {
            // The child is read in place. The recursion grows only the child's own lists, so the
            // reference to the last element holds throughout.
            out.children.emplace_back();
            if (!ReadTemplateNode(ch, out.children.back(), uses, depth + 1)) return false;
        }
    return true;
}

// Creates the same objects in the same order as BuildNode, but with prefab merging, expansion and
// layer names already settled.
GameObject* BuildTemplateNode(const TemplateNode& node, Scene& owner, Transform* parent,
                              std::vector<PendingFields>& fields, GameObject* scope = nullptr) {
    GameObject* obj = parent ? GameObject::Create(node.name, *parent) : GameObject::Create(node.name, &owner);
    if (!parent) obj->SetActive(false); // the root stays inactive until its fields are read
    // Paths written in a nested prefab start from that prefab's root, so the scope changes here
    // and is passed on to the children.
    if (!scope || node.nestedPrefab) scope = obj;
    if (node.tag) obj->SetTag(*node.tag);
    if (node.layer) obj->SetLayer(*node.layer);
    auto& t = obj->transform();
    if (node.position) t.SetLocalPosition(*node.position);
    if (node.rotation) t.SetLocalEulerAngles(*node.rotation);
    if (node.scale) t.SetLocalScale(*node.scale);
    if (parent && node.inactive) obj->SetActive(false);
    for (const TemplateNode::Comp& cj : node.components) {
        Component* c = obj->AddComponentByName(cj.type);
        if (!c) continue;
        if (cj.disabled) c->SetEnabled(false);
        // Borrows the values from the template instead of copying them for each build.
        fields.push_back({c, {}, &cj.fields, scope});
    }
    for (const TemplateNode& ch : node.children) BuildTemplateNode(ch, owner, &obj->transform(), fields, scope);
    return obj;
}

// Reads every component's fields, with its paths from its prefab's root, then places the root and
// wakes it: the second half of a build from content or from a template.
GameObject* FinishBuild(GameObject* root, std::vector<PendingFields>& fields, Transform* parent, bool active,
                        const std::string& where) {
    std::vector<std::unique_ptr<NodeReader>> readers; // one per prefab scope, in build order
    for (auto& pf : fields) {
        // The last reader is the one in use, so neighbouring fields of one scope need no search.
        // With scopes A, B, A the third field finds the list as [A, B] and rotates it to [B, A],
        // which makes A current again without a second reader for it.
        if (readers.empty() || readers.back()->Root() != pf.scope) {
            auto it = std::find_if(readers.begin(), readers.end(), [&](const auto& r) { return r->Root() == pf.scope; });
            if (it == readers.end()) {
                readers.push_back(std::make_unique<NodeReader>(pf.scope, where));
            } else {
                std::rotate(it, it + 1, readers.end()); // the one in use goes last
            }
        }
        FieldList list;
        pf.component->Fields(list);
        readers.back()->SetCurrent(&pf.component->gameObject());
        ReadFields(list, pf.Fields(), *readers.back(), where + ":" + pf.component->TypeName());
    }
    // Starts only after every component has its fields, since a fix may depend on a component that
    // came later in the tree. No single object is current at this stage.
    for (auto& reader : readers) {
        reader->SetCurrent(nullptr);
        reader->RunDeferred();
    }
    // The root is attached before it is activated, so its components wake in their final place in
    // the hierarchy. With active false it simply stays inactive.
    if (parent) root->transform().SetParent(parent, false);
    if (active) root->SetActive(true);
    return root;
}

} // namespace

struct ObjectTemplate {
    TemplateNode root;
    bool active = true;
    PrefabRevisions prefabs; // the nested prefabs merged into it, as they were then
    uint64_t registry = 0;   // the registry whose revisions those are
};

std::shared_ptr<const ObjectTemplate> Assets::ReadObjectTemplate(const nlohmann::ordered_json& node) {
    auto t = std::make_shared<ObjectTemplate>();
    t->registry = AssetRegistry::Get().Serial();
    if (!ReadTemplateNode(node, t->root, t->prefabs, 0)) return nullptr;
    t->active = node.value("active", true);
    return t;
}

bool Assets::IsCurrent(const ObjectTemplate& templ) {
    const AssetRegistry& registry = AssetRegistry::Get();
    if (templ.registry != registry.Serial()) return false;
    for (const auto& [address, revision] : templ.prefabs) {
        const AssetEntry* e = registry.Find(address);
        if (!e || e->revision != revision) return false;
    }
    return true;
}

// The collected fields point into the template, so it must stay alive and unchanged until this
// returns.
GameObject* Assets::BuildFromTemplate(const ObjectTemplate& templ, Scene& owner, Transform* parent, const std::string& where) {
    std::vector<PendingFields> fields;
    GameObject* root = BuildTemplateNode(templ.root, owner, nullptr, fields);
    return FinishBuild(root, fields, parent, templ.active, where);
}

// ---- handle ----

const std::string& AsyncHandle::Error() const {
    // A lasting empty value, so that a handle without an operation can still return a reference.
    static const std::string none;
    return s_ ? s_->error : none;
}

const std::vector<GameObject*>& AsyncHandle::Prefabs() const {
    static const std::vector<GameObject*> none;
    return s_ ? s_->prefabs : none;
}

const std::vector<ResourceLocation>& AsyncHandle::Locations() const {
    static const std::vector<ResourceLocation> none;
    return s_ ? s_->locations : none;
}

// The callback does not run inside this call. On an operation that is already done it waits for
// the next completion point, so callers meet the same order of events whether the load was quick
// or slow.
void AsyncHandle::OnCompleted(std::function<void(AsyncHandle)> fn) const {
    if (!s_) return;
    AsyncHandle self = *this;
    if (s_->done)
        S().lateCallbacks.push_back([self, fn] { fn(self); });
    else
        s_->completed.push_back([self, fn] { fn(self); });
}

// The flag sits in the operation and not in the handle, so releasing through a second copy of the
// handle does not lower the prefab counts twice.
void AsyncHandle::Release() {
    if (!s_ || s_->released) return;
    s_->released = true;
    if (s_->onRelease) s_->onRelease();
    s_->onRelease = nullptr;
    s_->asset.reset();
    s_->assets.clear();
}

// ---- loads ----

void Assets::Install(World& world) {
    State& s = S();
    s.world = &world;
    s.templates = nullptr;
    DropPending(s);
    s.lateCallbacks.clear();
    s.prefabs.clear();
    if (AssetRegistry::Get().Count() == 0) AssetRegistry::Get().ScanDefault();
    world.completions.push_back(RunCompletionsOfFrame);
}

void Assets::Shutdown() {
    State& s = S();
    DropPending(s);
    s.lateCallbacks.clear();
    s.prefabs.clear();
    s.templates = nullptr;
    s.world = nullptr;
}

uint64_t Assets::CompletedCount() { return S().completed; }

// Gives every caller the same living object for an address, and reads the entry only when nobody
// holds one. Null when there is no entry or its type is not registered.
std::shared_ptr<Asset> Assets::Shared(const std::string& address) {
    State& s = S();
    if (auto it = s.shared.find(address); it != s.shared.end())
        if (auto a = it->second.lock()) return a;
    const AssetEntry* e = AssetRegistry::Get().Find(address);
    if (!e) {
        Log::Errorf("No asset at address '{}'", address);
        return nullptr;
    }
    for (auto& b : s.building)
        if (b == address) {
            Log::Errorf("Asset '{}' refers to itself", address);
            return nullptr;
        }
    auto asset = Asset::Create(e->type);
    if (!asset) {
        Log::Errorf("Asset '{}' has an unknown type '{}'", address, e->type);
        return nullptr;
    }
    asset->SetAddress(address);
    asset->SetName(address);
    // Entered before its fields are read: if A refers to B and B refers back to A, the inner
    // request gets this same A, with its fields still partly unread, rather than starting another.
    s.shared[address] = asset;
    if (e->data.contains("fields")) {
        s.building.push_back(address);
        FieldList list;
        asset->Fields(list);
        NodeReader reader(nullptr, e->file.string());
        ReadFields(list, nlohmann::json(e->data["fields"]), reader, address);
        reader.RunDeferred();
        s.building.pop_back();
    }
    // Comes after the deferred fixes, so the asset sees its own references filled in.
    asset->OnLoaded();
    return asset;
}

// The where text only names the source in log messages. Null when the root node itself fails; a
// failure further down costs just that branch.
GameObject* Assets::BuildObject(const nlohmann::ordered_json& node, Scene& owner, Transform* parent,
                                const std::string& where) {
    std::vector<PendingFields> fields;
    // Built under an inactive root so that no component wakes before its fields are read.
    GameObject* root = BuildNode(node, owner, nullptr, fields, where, 0);
    if (!root) return nullptr;
    return FinishBuild(root, fields, parent, node.value("active", true), where);
}

// Builds the prefab as an inactive object without a parent. It goes through the kept template
// where there is one; otherwise the content is built directly, so its errors are reported each
// time.
GameObject* Assets::BuildPrefab(const std::string& address, Scene& owner) {
    const AssetEntry* e = AssetRegistry::Get().Find(address);
    if (!e || !e->data.contains("root")) {
        Log::Errorf("No prefab at address '{}'", address);
        return nullptr;
    }
    auto prepare = [&](nlohmann::ordered_json& root) {
        root["active"] = false; // templates are inactive
        if (!root.contains("name")) root["name"] = address;
    };
    // Read once per revision: a prefab built at every run (the road's templates) is not read again.
    if (const ObjectTemplate* templ = KeptTemplate(*e, "prefab", prepare))
        return BuildFromTemplate(*templ, owner, nullptr, e->file.string());
    nlohmann::ordered_json root = e->data["root"];
    prepare(root);
    return BuildObject(root, owner, nullptr, e->file.string());
}

const ObjectTemplate* Assets::KeptTemplate(const AssetEntry& entry, const std::string& use,
                                           const std::function<void(nlohmann::ordered_json&)>& prepare) {
    AssetRegistry::Derived& k = AssetRegistry::Get().Kept(use + ":" + entry.address);
    auto* templ = static_cast<const ObjectTemplate*>(k.value.get());
    if (k.revision != entry.revision || (templ && !IsCurrent(*templ))) {
        nlohmann::ordered_json root = entry.data["root"];
        if (prepare) prepare(root);
        k.revision = entry.revision;
        k.value = ReadObjectTemplate(root);
        templ = static_cast<const ObjectTemplate*>(k.value.get());
    }
    return templ;
}

// Loads a single asset: when the key is a label shared by several entries, the first in catalogue
// order is taken.
AsyncHandle Assets::LoadAssetAsync(const std::string& key) {
    return AsyncHandle(Queue([key](const std::shared_ptr<detail::OpState>& op) {
        auto entries = AssetRegistry::Get().Resolve(key);
        if (entries.empty()) {
            Log::Errorf("No asset for key '{}'", key);
            Finish(op, AsyncStatus::Failed, "no asset for key " + key);
            return;
        }
        op->asset = Shared(entries.front()->address);
        Finish(op, op->asset ? AsyncStatus::Succeeded : AsyncStatus::Failed);
    }));
}

namespace {

// Builds (or shares) the templates that `key` names into `op`; they live until `op` is released.
void CollectPrefabs(const std::shared_ptr<detail::OpState>& op, const std::string& key) {
    auto entries = AssetRegistry::Get().Resolve(key);
    std::vector<std::string> addresses;
    for (const AssetEntry* e : entries) {
        if (e->type != "prefab") continue;
        PrefabRecord& rec = S().prefabs[e->address];
        // Covers the first load and also a template that was destroyed while its record remained.
        if (!rec.templ || !Alive(rec.life)) {
            rec.templ = Assets::BuildPrefab(e->address, TemplateScene());
            rec.life = rec.templ ? rec.templ->LifeToken() : std::weak_ptr<const void>();
            rec.refs = 0;
        }
        // A failed build leaves its record with a null template and no count, so the next load
        // tries again.
        if (!rec.templ) continue;
        ++rec.refs;
        addresses.push_back(e->address);
        op->prefabs.push_back(rec.templ);
    }
    // Keeps addresses instead of record pointers, because Shutdown may have cleared the records.
    // With two loads holding a prefab, the first release takes the count from 2 to 1 and the
    // second destroys the template and erases the record.
    op->onRelease = [addresses] {
        for (auto& a : addresses) {
            auto it = S().prefabs.find(a);
            if (it == S().prefabs.end()) continue;
            if (--it->second.refs <= 0) {
                // The template may have gone with its scene already (shutdown).
                if (it->second.templ && Alive(it->second.life)) Destroy(it->second.templ);
                S().prefabs.erase(it);
            }
        }
    };
}

} // namespace

AsyncHandle Assets::LoadAssetsAsync(const std::string& key) {
    return AsyncHandle(Queue([key](const std::shared_ptr<detail::OpState>& op) {
        if (op->released) return;
        for (const AssetEntry* e : AssetRegistry::Get().Resolve(key)) {
            // These types are not shared data assets, so a label that also covers them yields just
            // the rest.
            if (e->type == "prefab" || e->type == "scene" || e->type == "model") continue;
            if (auto a = Shared(e->address)) op->assets.push_back(std::move(a));
        }
        // An asset that could not be read is merely absent from the result; the load fails only if
        // none is left.
        if (op->assets.empty()) {
            Log::Errorf("No asset for key '{}'", key);
            Finish(op, AsyncStatus::Failed, "no asset for key " + key);
            return;
        }
        Finish(op, AsyncStatus::Succeeded);
    }));
}

AsyncHandle Assets::LoadPrefabsAsync(const std::string& key, std::function<void(GameObject*)> each) {
    return AsyncHandle(Queue([key, each](const std::shared_ptr<detail::OpState>& op) {
        // A release before this point found no onRelease to call, so prefabs counted now would not
        // be given back.
        if (op->released) return;
        CollectPrefabs(op, key);
        if (op->prefabs.empty()) {
            Log::Errorf("No prefab for key '{}'", key);
            Finish(op, AsyncStatus::Failed, "no prefab for key " + key);
            return;
        }
        // Runs before Finish, so each template has been visited by the time the completion
        // callbacks are called.
        if (each)
            for (GameObject* p : op->prefabs) each(p);
        Finish(op, AsyncStatus::Succeeded);
    }));
}

// The immediate form: the templates are built or shared during the call and the handle comes back
// done. It bypasses the queue and Finish, so CompletedCount does not rise. Without an installed
// world it fails, as there is no place for the templates.
AsyncHandle Assets::AcquirePrefab(const std::string& address) {
    auto op = std::make_shared<detail::OpState>();
    op->started = true;
    if (S().world) CollectPrefabs(op, address);
    op->done = true;
    op->status = op->prefabs.empty() ? AsyncStatus::Failed : AsyncStatus::Succeeded;
    if (op->prefabs.empty()) {
        op->error = "no prefab for key " + address;
        Log::Errorf("No prefab for key '{}'", address);
    }
    return AsyncHandle(op);
}

// A key that matches nothing still succeeds, with an empty list. A scene is identified by its
// path, which for an entry "town" without one is "scenes/town"; other types use their address.
AsyncHandle Assets::LoadResourceLocationsAsync(const std::string& key) {
    return AsyncHandle(Queue([key](const std::shared_ptr<detail::OpState>& op) {
        for (const AssetEntry* e : AssetRegistry::Get().Resolve(key)) {
            std::string id = e->type == "scene" ? e->data.value("path", "scenes/" + e->address) : e->address;
            op->locations.push_back({e->address, id, e->type});
        }
        Finish(op, AsyncStatus::Succeeded);
    }));
}

namespace {

// How many objects an asynchronous unload destroys in one frame (a few microseconds each).
constexpr size_t kUnloadObjectsPerFrame = 300;

// A scene load under way: the scene, the steps of its builder still to run.
struct SceneLoad {
    const AssetEntry* entry = nullptr;
    Scene* scene = nullptr;
    // Tells this scene from a later one that happens to be created at the same memory address.
    uint64_t sceneHandle = 0;
    Scene* previous = nullptr; // active when the load began
    bool additive = true;
    Routine::Handle steps;
    // Frees a builder that did not reach its end, as when the scene is unloaded midway or the
    // queue is cleared.
    ~SceneLoad() {
        if (steps) steps.destroy();
    }
};

// Whether `scene` is still one of the world's scenes (and, given a handle, still the same one). The
// pointer is only compared, never followed: it may be a scene destroyed since.
bool SceneExists(const Scene* scene, std::optional<uint64_t> handle = std::nullopt) {
    for (auto& s : LoadWorld().Scenes())
        if (s.get() == scene && (!handle || s->Handle() == *handle)) return true;
    return false;
}

// The scene is built: content objects, the active scene, the completion.
void FinishSceneLoad(const std::shared_ptr<detail::OpState>& op, SceneLoad& load) {
    World& w = LoadWorld();
    Scene* scene = load.scene;
    if (load.entry->data.contains("objects")) {
        Scene* before = w.ActiveScene();
        w.SetActiveScene(scene);
        for (auto& node : load.entry->data["objects"]) Assets::BuildObject(node, *scene, nullptr, load.entry->file.string());
        w.SetActiveScene(before);
    }
    if (scene->Building()) w.EndBuilding(*scene);
    const bool keepPrevious = load.additive && load.previous && SceneExists(load.previous);
    w.SetActiveScene(keepPrevious ? load.previous : scene);
    op->scene = scene;
    Finish(op, AsyncStatus::Succeeded);
}

// One step of a build in steps, with the scene active while it runs; the next waits for the next
// completion point.
void StepSceneLoad(const std::shared_ptr<detail::OpState>& op, const std::shared_ptr<SceneLoad>& load) {
    World& w = LoadWorld();
    if (!SceneExists(load->scene, load->sceneHandle) || !load->scene->IsLoaded()) {
        Log::Warningf("Scene '{}' was unloaded before it was built", load->entry->address);
        Finish(op, AsyncStatus::Failed, "unloaded while it was built");
        return;
    }
    Scene* before = w.ActiveScene();
    w.SetActiveScene(load->scene);
    load->steps.resume();
    w.SetActiveScene(before && before != load->scene && SceneExists(before) ? before : load->scene);
    if (!load->steps.promise().done) {
        S().pending.emplace_back(op, [op, load] { StepSceneLoad(op, load); });
        return;
    }
    load->steps.destroy();
    load->steps = {};
    FinishSceneLoad(op, *load);
}

// Destroys a share of the scene's objects at each completion point until it is gone.
void StepSceneUnload(const std::shared_ptr<detail::OpState>& op, uint64_t sceneHandle) {
    World& w = LoadWorld();
    for (auto& s : w.Scenes())
        if (s->Handle() == sceneHandle) {
            if (!w.UnloadSceneStep(*s, kUnloadObjectsPerFrame)) {
                S().pending.emplace_back(op, [op, sceneHandle] { StepSceneUnload(op, sceneHandle); });
                return;
            }
            break;
        }
    Finish(op, AsyncStatus::Succeeded);
}

} // namespace

AsyncHandle Assets::LoadSceneAsync(const std::string& key, LoadSceneMode mode, bool activateOnLoad, int priority) {
    (void)priority; // one queue: loads finish in the order they were started
    (void)activateOnLoad; // scenes are built active
    return AsyncHandle(Queue([key, mode](const std::shared_ptr<detail::OpState>& op) {
        World& w = LoadWorld();
        const AssetEntry* entry = nullptr;
        for (const AssetEntry* e : AssetRegistry::Get().Resolve(key))
            if (e->type == "scene") {
                entry = e;
                break;
            }
        if (!entry) {
            Log::Errorf("No scene for key '{}'", key);
            Finish(op, AsyncStatus::Failed, "no scene for key " + key);
            return;
        }
        if (mode == LoadSceneMode::Single) {
            std::vector<Scene*> old;
            for (auto& s : w.Scenes())
                if (!s->Hidden()) old.push_back(s.get());
            for (Scene* s : old) w.UnloadScene(s);
        }
        const std::string path = entry->data.value("path", "scenes/" + entry->address);
        auto load = std::make_shared<SceneLoad>();
        load->entry = entry;
        load->previous = w.ActiveScene();
        load->additive = mode == LoadSceneMode::Additive;
        load->scene = w.CreateScene(entry->address, path);
        load->sceneHandle = load->scene->Handle();
        const std::string builderName = entry->data.value("builder", entry->address);
        if (auto staged = S().stagedBuilders.find(builderName); staged != S().stagedBuilders.end()) {
            w.BeginBuilding(*load->scene);
            op->scene = load->scene; // so that it can be unloaded while it is built
            Scene* before = w.ActiveScene();
            w.SetActiveScene(load->scene);
            load->steps = staged->second(*load->scene).Release(); // suspended before its first step
            w.SetActiveScene(before);
            if (load->steps) {
                StepSceneLoad(op, load);
                return;
            }
        } else if (auto it = S().builders.find(builderName); it != S().builders.end()) {
            w.SetActiveScene(load->scene);
            it->second(*load->scene);
        } else {
            Log::Warningf("Scene '{}' has no builder '{}'", entry->address, builderName);
        }
        FinishSceneLoad(op, *load);
    }));
}

AsyncHandle Assets::UnloadSceneAsync(AsyncHandle& sceneHandle) {
    // Even here the caller gets a real operation, which fails at the next completion point, so
    // waiting code needs no special case.
    if (!sceneHandle.IsValid()) {
        Log::Error("Unload of a scene through an invalid handle");
        auto op = Queue([](const std::shared_ptr<detail::OpState>& o) { Finish(o, AsyncStatus::Failed, "invalid handle"); });
        return AsyncHandle(op);
    }
    Scene* scene = sceneHandle.GetScene();
    // Only the number goes into the queue, since the scene may have been destroyed by the time the
    // work runs.
    const uint64_t id = scene ? scene->Handle() : 0;
    sceneHandle.Release();
    return AsyncHandle(Queue([id](const std::shared_ptr<detail::OpState>& op) { StepSceneUnload(op, id); }));
}

// Set it before the first build: templates that are already kept hold nodes as the earlier
// expander left them, and are not read again for a new one.
void Assets::SetNodeExpander(NodeExpander expander) { Expander() = std::move(expander); }

// The latest registration of a name wins. The staged entry has to go, because a load looks among
// the staged builders first and would not reach this one.
void Assets::RegisterSceneBuilder(const std::string& name, SceneBuilder builder) {
    S().stagedBuilders.erase(name);
    S().builders[name] = std::move(builder);
}

// Replaces a plain builder of the same name, so a scene changes from one kind to the other by
// registering again.
void Assets::RegisterStagedSceneBuilder(const std::string& name, StagedSceneBuilder builder) {
    S().builders.erase(name);
    S().stagedBuilders[name] = std::move(builder);
}

// Puts a scene in the catalogue without a content file. It goes through Add, so an entry with the
// same address is replaced; the builder is looked up by name at load time and can be registered
// later.
void Assets::RegisterScene(const std::string& address, const std::vector<std::string>& labels, const std::string& builder) {
    AssetEntry e;
    e.address = address;
    e.labels = labels;
    e.type = "scene";
    e.data = {{"address", address}, {"type", "scene"}, {"builder", builder}, {"path", "scenes/" + address}};
    AssetRegistry::Get().Add(std::move(e));
}

} // namespace Tolvan::Platform
