/*
 * Runs a row of tabs with the image colour as the state: a press on a tab not yet in the pressed
 * colour resets the row, then fades that tab in.
 */
#include "game/ui/tab/tab_group.h"

#include "game/ui/tab/tab_button.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/tween/tween.h"

namespace Tolvan::Menus::Tab {

using namespace Platform;

namespace {
bool SameColor(const glm::vec4& a, const glm::vec4& b) {
    const glm::vec4 d = a - b;
    // This is the squared distance, so colours less than 0.00001 apart count as equal.
    return glm::dot(d, d) < 1e-10f;
}
} // namespace

void TabGroup::Start() {
    _tabButtons.clear();
    for (Transform* child : transform().Children()) {
        if (!child->gameObject().ActiveSelf()) continue;
        if (auto* tab = child->gameObject().GetComponent<TabButton>()) _tabButtons.push_back(tab);
    }
    // Set once the tabs are collected, so an enable that comes before Start does not press into an
    // empty list.
    _started = true;
    ResetTabs();
    PressDefault();
}

void TabGroup::OnEnable() {
    if (_started) PressDefault();
}

void TabGroup::PressDefault() {
    if (_defaultSelectedTab < 0 || _defaultSelectedTab >= static_cast<int>(_tabButtons.size())) {
        Log::Warningf("TabGroup '{}': no tab {} to press", gameObject().Name(), _defaultSelectedTab);
        return;
    }
    _tabButtons[_defaultSelectedTab]->Press();
}

void TabGroup::OnPressed(UI::Image* image) {
    // A tab still fading does not match yet, so pressing it again resets the row and restarts the
    // fade.
    if (!image || SameColor(image->color, _pressedColor)) return;
    onClick.Invoke();
    ResetTabs();
    Tweens::To(*image, [image] { return image->color; }, [image](glm::vec4 c) { image->color = c; }, _pressedColor, 0.1f);
}

void TabGroup::ResetTabs() {
    for (TabButton* tab : _tabButtons) {
        if (tab->background) {
            // A fade still running would overwrite the normal colour set next.
            Tweens::Kill(*tab->background);
            tab->background->color = _normalColor;
        }
        if (tab->content) tab->content->SetActive(false);
    }
}

} // namespace Tolvan::Menus::Tab
