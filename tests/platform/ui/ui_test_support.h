#pragma once
// A world with the UI event system on a screen of a chosen size, and small helpers for UI tests.
#include <gtest/gtest.h>

#include "platform/screen.h"
#include "platform/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_factory.h"
#include "platform/world.h"

namespace Tolvan::Platform::UI::Testing {

class UIWorld : public ::testing::Test {
protected:
    UIWorld() { Screen::SetSize(1920, 1080); }
    ~UIWorld() override {
        Screen::SetSize(1280, 720);
        world.Get<Time>().SetTimeScale(1);
    }
    // Frames of 1/60 s for `seconds` of unscaled time.
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) world.Frame(1.0f / 60.0f);
    }
    static RectTransform* RectOf(Component* c) { return c->gameObject().GetComponent<RectTransform>(); }
    static glm::vec2 CenterOf(Component* c) { return RectOf(c)->ScreenRect().Center(); }
    void Click(glm::vec2 p) {
        events.PointerDown(p);
        events.PointerUp(p);
    }

    World world;
    EventSystem events{world};
};

} // namespace Tolvan::Platform::UI::Testing
