#pragma once
// A notice over every screen while the player's progress cannot be kept on this device (its storage
// is full or cannot be written, the session could not be written, or another game holds the data
// folder); while that lasts, what could not be written is tried again now and then.
#include <string>

#include "platform/component.h"
#include "platform/scene.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_layout.h"

namespace Tolvan::Scenes {

class ProgressNotice : public Platform::Component {
public:
    float checkSeconds = 0.5f; // unscaled: the notice shows while the game is paused too
    float retrySeconds = 5.0f;
    Platform::GameObject* panel = nullptr;
    Platform::UI::Text* text = nullptr;

    void Fields(Platform::FieldList& f) override { f("checkSeconds", checkSeconds)("retrySeconds", retrySeconds); }
    void Update() override;
    // The text shown now; empty while hidden.
    const std::string& Shown() const { return _shown; }

private:
    float _sinceCheck = 1e9f, _sinceRetry = 0;
    std::string _shown;
};

// Every element of "ui/progress_notice" that the notice binds.
const Platform::UI::LayoutPaths& ProgressNoticeLayoutPaths();

// The notice's layout and component in the persistent scene.
void InstallProgressNotice(Platform::Scene& scene);

} // namespace Tolvan::Scenes
