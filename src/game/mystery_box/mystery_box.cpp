/*
 * Runs the box as one routine followed by a chain of tween callbacks. Opening it starts the
 * routine, which flashes prizes picked without regard to weight and makes the weighted draw only
 * on its last pass. The drawn prize's icon grows in, and the end of that tween leads on to jump,
 * hold, shrink and finally the grant. Each prize's icon is created when first needed and then
 * kept, so later passes only show and hide it.
 */
#include "game/mystery_box/mystery_box.h"

#include <cmath>
#include <random>

#include "platform/log.h"
#include "platform/random.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace Tolvan::Mystery {

using namespace Platform;

void MysteryBox::Awake() {
    // The result is not used: a table with a wrong sum is reported, but the box still opens and
    // draws from it.
    CheckWeights();
}

std::string MysteryBox::TableName() const {
    std::string name = gameObject().Name();
    for (const Transform* t = transform().Parent(); t; t = t->Parent()) name = t->gameObject().Name() + "/" + name;
    return name;
}

bool MysteryBox::CheckWeights() const {
    double sum = 0;
    for (const MysteryBoxItem& row : items) sum += row.weight;
    if (std::abs(sum - 1.0) <= WEIGHT_TOLERANCE) return true;
    Log::Warningf("Mystery box '{}': the prize weights add up to {}, not 1", TableName(), sum);
    return false;
}

void MysteryBox::Open() {
    onOpen.Invoke();
    StartRoutine(Cycle());
}

std::shared_ptr<MysteryItemSO> MysteryBox::Spin() {
    // A generator of its own, seeded afresh for every draw from the shared one, so that a run's
    // prizes follow its seed like everything else that is drawn.
    std::mt19937_64 generator(Platform::Random::Engine()());
    return Draw(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
}

std::shared_ptr<MysteryItemSO> MysteryBox::Draw(double r) const {
    double sum = 0;
    for (const MysteryBoxItem& row : items) {
        sum += row.weight;
        // The strict comparison means a row of weight 0 can't win. With weights 0.5, 0.3 and 0.2,
        // a draw of 0.6 passes the first row (0.5) and lands on the second (0.8).
        if (r < sum) return row.item;
    }
    // Weights that fall short of 1 leave part of the range without a prize: it counts as nothing.
    Log::Warningf("Mystery box '{}': the draw {} found no prize (the weights add up to {}); granting nothing",
                  TableName(), r, sum);
    return nothingItemSO;
}

UI::Image* MysteryBox::IconOf(const std::shared_ptr<MysteryItemSO>& item) const {
    auto it = _displayedItemIcons.find(item.get());
    return it == _displayedItemIcons.end() ? nullptr : it->second;
}

UI::Image* MysteryBox::EnsureIcon(const std::shared_ptr<MysteryItemSO>& item) {
    if (!item) return nullptr;
    if (UI::Image* icon = IconOf(item)) return icon;
    if (!itemIcon) return nullptr;
    GameObject* copy = Instantiate(itemIcon->gameObject(), display ? display : &transform());
    copy->SetName(item->ItemName());
    auto* image = copy->GetComponent<UI::Image>();
    image->sprite = item->ItemSprite();
    _displayedItemIcons[item.get()] = image;
    return image;
}

void MysteryBox::DisplayItem(const std::shared_ptr<MysteryItemSO>& item, float time, std::function<void()> onComplete) {
    for (auto& [key, icon] : _displayedItemIcons) icon->gameObject().SetActive(false);
    UI::Image* icon = EnsureIcon(item);
    if (!icon) {
        // Without an icon the callback runs at once, inside this call, so a final pass still
        // reaches Finish and the prize is not lost.
        if (onComplete) onComplete();
        return;
    }
    icon->gameObject().SetActive(true);
    Transform& t = icon->transform();
    // The same prize may flash twice in a row, so earlier tweens are ended before the icon grows
    // from zero again.
    Tweens::Kill(icon->gameObject());
    t.SetLocalScale(glm::vec3(0));
    Tween grow = Tweens::Scale(t, 1.0f, time);
    if (onComplete) grow.OnComplete(std::move(onComplete));
}

Routine MysteryBox::Cycle() {
    _isOpen = true;
    float elapsed = 0;
    float wait = FIRST_WAIT;
    std::vector<std::shared_ptr<MysteryItemSO>> keys;
    for (const MysteryBoxItem& row : items) keys.push_back(row.item);
    while (elapsed < CYCLE_TIME && !keys.empty()) {
        std::shared_ptr<MysteryItemSO> candidate = keys[static_cast<size_t>(Random::Range(0, static_cast<int>(keys.size()) - 1))];
        // Final is the pass whose wait would reach CYCLE_TIME. The waits are 0.1 up to 1.0 s, then
        // 0.13, 0.16 and so on; at 2.88 s the wait is 0.37, and 2.88 >= 2.63 makes that pass the
        // last.
        const bool final = elapsed >= CYCLE_TIME - wait;
        if (final) candidate = Spin();
        // Creates the icon before the lookup below, which would otherwise find null on a prize's
        // first flash and leave nothing to hide.
        EnsureIcon(candidate);
        if (final) {
            DisplayItem(candidate, wait, [this, candidate] { Finish(candidate); });
            // The routine ends here with _isOpen still true; Finish clears it once the icon has
            // grown in.
            co_return;
        }
        UI::Image* shown = IconOf(candidate);
        DisplayItem(candidate, wait, [shown] {
            if (shown) shown->gameObject().SetActive(false);
        });
        co_await WaitSeconds{wait};
        elapsed += wait;
        if (elapsed >= CYCLE_TIME - 2.0f) wait += SLOW_DOWN;
    }
    // Reached only with an empty table: a pass that is not final leaves elapsed below CYCLE_TIME,
    // so the loop otherwise ends in the co_return.
    _isOpen = false;
}

void MysteryBox::Finish(const std::shared_ptr<MysteryItemSO>& prize) {
    _isOpen = false;
    if (!prize) {
        Log::Warningf("Mystery box '{}' has no prize to grant", TableName());
        return;
    }
    if (prize == nothingItemSO) {
        onFailReceiveItem.Invoke();
    } else {
        onReceiveItem.Invoke();
        Log::Info("Received " + prize->ItemName());
    }
    UI::Image* icon = IconOf(prize);
    // Holds the prize by value, so it stays alive through the callbacks. The nothing prize is
    // granted this way too; only the hook raised above differs.
    auto grant = [prize] { prize->OnItemReceived.Invoke(); };
    if (!icon) {
        grant();
        return;
    }
    auto* rect = icon->gameObject().GetComponent<UI::RectTransform>();
    GameObject* iconObject = &icon->gameObject();
    auto shrink = [iconObject, grant] {
        Tweens::Scale(iconObject->transform(), 0.0f, SHRINK_TIME).SetEase(Ease::InBack).OnComplete([iconObject, grant] {
            iconObject->SetActive(false);
            grant();
        });
    };
    auto hold = [iconObject, shrink] { Tweens::DelayedCall(iconObject, HOLD_TIME, shrink).SetIgnoreTimeScale(); };
    if (rect) {
        // Start and end are the same position, so the icon lands where it began. With the hold and
        // the shrink, the grant comes about 3.8 s after the hooks above.
        Tweens::Jump(
            *rect, [rect] { return rect->anchoredPosition; }, [rect](glm::vec2 p) { rect->anchoredPosition = p; },
            rect->anchoredPosition, JUMP_HEIGHT, 1, JUMP_TIME)
            .OnComplete(hold);
    } else {
        hold();
    }
}

} // namespace Tolvan::Mystery
