#pragma once
// A world with the tween manager installed and a target object, shared by the tween tests.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

namespace TweenTesting {

using namespace Tolvan::Platform;

class Holder : public Component {
public:
    float value = 0;
};

struct TweenTest : ::testing::Test {
    World world;
    GameObject* go = nullptr;
    float value = 0;

    void SetUp() override {
        Tweens::Install(world);
        Tweens::SetDefaultEase(Ease::OutQuad);
        go = GameObject::Create("target", world);
    }
    void TearDown() override {
        Tweens::KillAll();
        Tweens::SetDefaultEase(Ease::OutQuad);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    // Whole frames of 1/60 s; the times used in the tests are multiples of a frame.
    void Run(float seconds) { Frames(static_cast<int>(std::lround(seconds * 60.0f))); }
    Tween Linear(float& v, float end, float duration) {
        return Tweens::Field(*go, v, end, duration).SetEase(Ease::Linear);
    }
};

} // namespace TweenTesting
