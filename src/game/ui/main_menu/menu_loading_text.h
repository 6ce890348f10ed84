#pragma once
#include <memory>
#include <string>

#include "game/event_channels/simple_event_channel.h"
#include "platform/component.h"
#include "platform/ui/text.h"

namespace Tolvan::Menus::MainMenu {

// A menu text that tells the player the record is still loading (no run can start yet), and what
// to do once it has loaded.
class MenuLoadingText : public Platform::Component {
public:
    Platform::UI::Text* text = nullptr;
    std::shared_ptr<SimpleEventChannel> playerDataLoadedChannel;
    std::string loadingText = "Loading your progress...";
    std::string readyText;
    void Fields(Platform::FieldList& f) override {
        f("text", text)("playerDataLoadedChannel", playerDataLoadedChannel)("loadingText", loadingText)(
            "readyText", readyText);
    }
    void Update() override;
};

} // namespace Tolvan::Menus::MainMenu
