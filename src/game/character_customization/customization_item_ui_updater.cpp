/*
 * Drives one card's visuals on behalf of the tab that created it. Awake caches the background
 * image and hides the selection marker; later calls change the marker and the browsed state
 * separately, so a card can be selected without being browsed.
 */
#include "game/character_customization/customization_item_ui_updater.h"

#include "platform/game_object.h"

namespace Tolvan::CharacterCustomization {

using namespace Platform;

void CustomizationItemUIUpdater::Awake() {
    _background = gameObject().GetComponent<UI::Image>();
    if (chosenOverlay) chosenOverlay->SetActive(false);
}

void CustomizationItemUIUpdater::SetUp(const std::shared_ptr<Sprite>& sprite, const std::string& name) {
    if (icon) icon->sprite = sprite;
    if (title) title->text = name;
}

void CustomizationItemUIUpdater::SetUpOnClicked(std::function<void()> action) {
    if (customButton) customButton->onClick.AddListener(std::move(action));
}

void CustomizationItemUIUpdater::FadeBackground(glm::vec4 colour) {
    if (!_background) return;
    // Ends a fade still running, so two tweens never write this background at once. The new one
    // starts from the colour shown now, which avoids a jump on quick clicks.
    _fade.Kill();
    UI::Image* bg = _background;
    _fade = Tweens::To(*bg, [bg] { return bg->color; }, [bg](glm::vec4 c) { bg->color = c; }, colour, COLOR_FADE);
}

void CustomizationItemUIUpdater::SetActive(glm::vec4 colour) {
    FadeBackground(colour);
    _isCurrentlyViewed = true;
}

void CustomizationItemUIUpdater::SetInactive(glm::vec4 colour) {
    FadeBackground(colour);
    _isCurrentlyViewed = false;
}

void CustomizationItemUIUpdater::EnableChosenOverlay() {
    if (chosenOverlay) chosenOverlay->SetActive(true);
}

void CustomizationItemUIUpdater::DisableChosenOverlay() {
    if (chosenOverlay) chosenOverlay->SetActive(false);
}

} // namespace Tolvan::CharacterCustomization
