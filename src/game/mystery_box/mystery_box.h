#pragma once
// The mystery box of a run: opened by riding through its trigger, it flashes random prize icons in
// the HUD, ever more slowly, for about three seconds, stops on a prize drawn by weight, lets it
// jump, holds it for three seconds (on while the game is paused), shrinks it away and grants it.
#include <map>
#include <memory>
#include <vector>

#include "game/mystery_box/mystery_item_so.h"
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/hook.h"
#include "platform/routine.h"
#include "platform/ui/graphic.h"

namespace Tolvan::Mystery {

// One row of the prize table: a prize and the probability of drawing it.
struct MysteryBoxItem {
    std::shared_ptr<MysteryItemSO> item;
    float weight = 0;
    void Fields(Platform::FieldList& f) { f("item", item)("weight", weight); }
};

class MysteryBox : public Platform::Component {
public:
    static constexpr float CYCLE_TIME = 3.0f;     // seconds of flashing icons
    static constexpr float FIRST_WAIT = 0.1f;     // seconds per icon at first
    static constexpr float SLOW_DOWN = 0.03f;     // added to the wait per icon in the last second
    static constexpr float JUMP_HEIGHT = 45.0f;   // UI units
    static constexpr float JUMP_TIME = 0.4f;
    static constexpr float HOLD_TIME = 3.0f;      // unscaled seconds
    static constexpr float SHRINK_TIME = 0.4f;
    static constexpr double WEIGHT_TOLERANCE = 1e-4;

    std::vector<MysteryBoxItem> items; // the prize table, in its authored order; weights add up to 1
    Platform::Transform* display = nullptr;    // parent of the prize icons
    Platform::UI::Image* itemIcon = nullptr;   // copied once per prize
    std::shared_ptr<MysteryItemSO> nothingItemSO;
    Platform::Hook<> onOpen;
    Platform::Hook<> onReceiveItem;
    Platform::Hook<> onFailReceiveItem;

    void Fields(Platform::FieldList& f) override {
        f("items", items)("display", display)("itemIcon", itemIcon)("nothingItemSO", nothingItemSO)("onOpen", onOpen)(
            "onReceiveItem", onReceiveItem)("onFailReceiveItem", onFailReceiveItem);
    }
    void Awake() override;

    // Opens the box: the hook, then the flashing icons and the prize.
    void Open();
    // The weighted draw.
    std::shared_ptr<MysteryItemSO> Spin();
    // The prize that a draw of `r` (in [0, 1)) lands on: the first whose running weight sum is
    // above r; the nothing prize (with a warning) when the weights add up to r or less.
    std::shared_ptr<MysteryItemSO> Draw(double r) const;
    // Shows one prize's icon alone, scaling it in over `time` seconds, then runs `onComplete`.
    void DisplayItem(const std::shared_ptr<MysteryItemSO>& item, float time, std::function<void()> onComplete = {});

    // Checks that the weights add up to 1; false (with a warning naming the table) when not.
    bool CheckWeights() const;
    // The table's name in messages.
    std::string TableName() const;
    bool IsOpen() const { return _isOpen; }
    Platform::UI::Image* IconOf(const std::shared_ptr<MysteryItemSO>& item) const;

private:
    Platform::Routine Cycle();
    Platform::UI::Image* EnsureIcon(const std::shared_ptr<MysteryItemSO>& item);
    void Finish(const std::shared_ptr<MysteryItemSO>& prize);

    std::map<const MysteryItemSO*, Platform::UI::Image*> _displayedItemIcons;
    bool _isOpen = false;
};

} // namespace Tolvan::Mystery
