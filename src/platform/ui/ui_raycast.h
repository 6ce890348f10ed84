#pragma once
// What lies under a screen point in the user interface: every hit element, topmost first, with
// its object's physics layer. The UI event system installs the provider; without a UI nothing is hit.
// Screen pixels have their origin at the top-left corner, y down (as SDL reports the pointer), over
// Screen::Width() x Screen::Height().
#include <functional>
#include <glm/glm.hpp>
#include <vector>

namespace Tolvan::Platform {

class GameObject;

struct UIHit {
    GameObject* object;
    int layer;
};

class UIRaycast {
public:
    using Provider = std::function<std::vector<UIHit>(glm::vec2 screenPixels)>;
    static void SetProvider(Provider p) { ProviderRef() = std::move(p); }
    static std::vector<UIHit> RaycastAll(glm::vec2 screenPixels) {
        auto& p = ProviderRef();
        return p ? p(screenPixels) : std::vector<UIHit>{};
    }

private:
    static Provider& ProviderRef() {
        static Provider p;
        return p;
    }
};

} // namespace Tolvan::Platform
