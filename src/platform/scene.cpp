#include "platform/scene.h"

#include <algorithm>

#include "platform/game_object.h"

namespace Tolvan::Platform {

Scene::~Scene() = default;

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->transform().Parent()) roots.push_back(o.get());
    return roots;
}

void Scene::Adopt(std::unique_ptr<GameObject> obj) {
    obj->scene_ = this;
    objects_.push_back(std::move(obj));
}

std::unique_ptr<GameObject> Scene::Release(GameObject* obj) {
    // Searched outwards from the last one released: a hierarchy destroyed children first releases
    // objects made next to each other, so that a whole scene's unload does not scan it per object.
    const size_t n = objects_.size();
    const size_t from = std::min(releasedAt_, n ? n - 1 : 0);
    size_t at = n;
    for (size_t d = 0; at == n && (d <= from || from + d < n); ++d) {
        if (d <= from && objects_[from - d].get() == obj) at = from - d;
        else if (from + d < n && objects_[from + d].get() == obj) at = from + d;
    }
    if (at == n) return nullptr;
    releasedAt_ = at;
    std::unique_ptr<GameObject> out = std::move(objects_[at]);
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(at));
    out->scene_ = nullptr;
    return out;
}

} // namespace Tolvan::Platform
