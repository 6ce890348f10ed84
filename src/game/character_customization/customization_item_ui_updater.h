#pragma once
// One card of a garage tab: the item's picture and name, a marker on the selected item, and a
// background that lights up while the card is the browsed one.
#include <functional>
#include <memory>
#include <string>

#include "game/ui/custom_button.h"
#include "platform/component.h"
#include "platform/sprite.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace Tolvan::CharacterCustomization {

class CustomizationItemUIUpdater : public Platform::Component {
public:
    static constexpr float COLOR_FADE = 0.2f; // seconds of a background change

    Platform::UI::Image* icon = nullptr;
    Platform::UI::Text* title = nullptr;
    Platform::GameObject* chosenOverlay = nullptr; // marks the selected item
    Menus::CustomButton* customButton = nullptr;

    void Fields(Platform::FieldList& f) override {
        f("icon", icon)("title", title)("chosenOverlay", chosenOverlay)("customButton", customButton);
    }

    void SetUp(const std::shared_ptr<Platform::Sprite>& sprite, const std::string& name);
    void SetUpOnClicked(std::function<void()> action);
    // Fade the background to `colour` and mark the card browsed / not browsed.
    void SetActive(glm::vec4 colour);
    void SetInactive(glm::vec4 colour);
    void EnableChosenOverlay();
    void DisableChosenOverlay();
    bool IsCurrentlyViewed() const { return _isCurrentlyViewed; }
    Platform::UI::Image* Background() const { return _background; }

    void Awake() override;

private:
    void FadeBackground(glm::vec4 colour);
    Platform::UI::Image* _background = nullptr;
    Platform::Tween _fade;
    bool _isCurrentlyViewed = false;
};

} // namespace Tolvan::CharacterCustomization
