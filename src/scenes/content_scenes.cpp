#include "platform/game_object.h"
#include "platform/ui/ui_factory.h"
#include "platform/assets/assets.h"
#include "scenes/run_flow.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

void BuildMainMenu(Scene& scene) {
    // The menu overlay over the gameplay backdrop: the title and how to start.
    auto* canvas = UI::CreateCanvas("MainMenu", &scene, 20);
    auto* shade = UI::CreateImage("Shade", canvas->transform(), {0, 0, 0, 0.35f});
    shade->raycastTarget = false;
    shade->gameObject().GetComponent<UI::RectTransform>()->Stretch({0, 0}, {0, 0});
    auto* title = UI::CreateText("Title", canvas->transform(), "TOLVAN RIDER", 120, {1, 0.78f, 0.2f, 1});
    title->gameObject().GetComponent<UI::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 160}, {1400, 160});
    auto* hint = UI::CreateText("Hint", canvas->transform(), "Press Space or click to ride", 52);
    hint->gameObject().GetComponent<UI::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1400, 80});
    auto* loading = hint->gameObject().AddComponent<MenuLoadingText>();
    loading->text = hint;
    loading->readyText = hint->text;
    loading->playerDataLoadedChannel = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    auto* keys = UI::CreateText("Keys", canvas->transform(),
                                "A / D steer    hold mouse, Q or E to drift    Space boosts a full bar", 36,
                                {0.85f, 0.85f, 0.85f, 1});
    keys->gameObject().GetComponent<UI::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -80}, {1600, 60});
}

void BuildGarage(Scene& scene) { GameObject::Create("Garage", &scene); }

} // namespace Tolvan::Scenes
