/*
 * Builds widget hierarchies in code. A private helper makes an object on the UI layer with a
 * RectTransform; the builders add graphics to it, call one another for child parts, then wire the
 * widget component to those parts and return it. A child starts with the size its own builder
 * gives it, and the enclosing widget then replaces that through Stretch or Place.
 * RegisterUIComponents stands apart: it has to run before content that uses these component names
 * or the layout shorthand is built.
 */
#include "platform/ui/ui_factory.h"

#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/ui/portrait_rect.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/ui_layout.h"
#include "platform/assets/assets.h"

namespace Tolvan::Platform::UI {

namespace {

// Leaves the rectangle at the component's defaults, so each builder sets only what differs;
// CreateImage sets nothing and keeps the default size.
RectTransform* NewElement(const std::string& name, Transform& parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->SetLayer(Layers::UI);
    return go->AddComponent<RectTransform>();
}

template <class T>
T* Add(RectTransform* rt) {
    return rt->gameObject().AddComponent<T>();
}

} // namespace

// NewElement cannot serve here: a canvas is created directly in a World, with no parent Transform,
// so the layer and RectTransform steps are repeated.
Canvas* CreateCanvas(const std::string& name, World& world, int sortingOrder) {
    GameObject* go = GameObject::Create(name, world);
    go->SetLayer(Layers::UI);
    go->AddComponent<RectTransform>();
    auto* c = go->AddComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    return c;
}

RectTransform* CreateRect(const std::string& name, Transform& parent) {
    RectTransform* rt = NewElement(name, parent);
    rt->Stretch();
    return rt;
}

Image* CreateImage(const std::string& name, Transform& parent, glm::vec4 color) {
    RectTransform* rt = NewElement(name, parent);
    auto* img = Add<Image>(rt);
    img->color = color;
    return img;
}

Text* CreateText(const std::string& name, Transform& parent, const std::string& text, float fontSize,
                 glm::vec4 color) {
    RectTransform* rt = NewElement(name, parent);
    rt->sizeDelta = {400, 60};
    auto* t = Add<Text>(rt);
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    t->alignment = TextAnchor::MiddleCenter;
    return t;
}

Button* CreateButton(const std::string& name, Transform& parent, const std::string& label) {
    RectTransform* rt = NewElement(name, parent);
    rt->sizeDelta = {320, 90};
    auto* bg = Add<Image>(rt);
    bg->color = {0.22f, 0.24f, 0.3f, 1};
    auto* b = Add<Button>(rt);
    b->targetGraphic = bg;
    Text* t = CreateText("Text", rt->transform(), label, 40);
    // Replaces the 400 x 60 that CreateText set: the label now follows the button's size less 12
    // at each side and 6 at top and bottom, so 296 x 78 in a 320 x 90 button.
    t->gameObject().GetComponent<RectTransform>()->Stretch({12, 6}, {12, 6});
    t->bold = true;
    return b;
}

Toggle* CreateToggle(const std::string& name, Transform& parent, const std::string& label, bool isOn) {
    RectTransform* rt = NewElement(name, parent);
    rt->sizeDelta = {400, 64};
    auto* toggle = Add<Toggle>(rt);
    Image* box = CreateImage("Background", rt->transform(), {0.9f, 0.9f, 0.9f, 1});
    box->gameObject().GetComponent<RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {64, 64});
    Image* mark = CreateImage("Checkmark", box->transform(), {0.1f, 0.6f, 0.2f, 1});
    mark->gameObject().GetComponent<RectTransform>()->Stretch({12, 12}, {12, 12});
    // The mark covers the middle 40 x 40 of the box; with its raycast off it does not stand
    // between the pointer and the box.
    mark->raycastTarget = false;
    Text* t = CreateText("Label", rt->transform(), label, 36);
    t->alignment = TextAnchor::MiddleLeft;
    t->raycastTarget = true; // a press on the words flips the toggle too
    // The label starts at 84, which is 20 units past the right edge of the 64-wide box.
    t->gameObject().GetComponent<RectTransform>()->Stretch({84, 0}, {0, 0});
    toggle->targetGraphic = box;
    toggle->graphic = mark;
    // Set after graphic is assigned, and through the variant without notification, so that
    // building a toggle does not count as a change by the user.
    toggle->SetIsOnWithoutNotify(isOn);
    return toggle;
}

Slider* CreateSlider(const std::string& name, Transform& parent, float minValue, float maxValue, float value) {
    RectTransform* rt = NewElement(name, parent);
    rt->sizeDelta = {400, 40};
    Image* bg = CreateImage("Background", rt->transform(), {0.25f, 0.25f, 0.25f, 1});
    bg->gameObject().GetComponent<RectTransform>()->Stretch({0, 10}, {0, 10});
    RectTransform* fillArea = CreateRect("Fill Area", rt->transform());
    fillArea->Stretch({10, 10}, {10, 10});
    Image* fill = CreateImage("Fill", fillArea->transform(), {0.95f, 0.65f, 0.1f, 1});
    RectTransform* fillRt = fill->gameObject().GetComponent<RectTransform>();
    fillRt->Stretch();
    fill->raycastTarget = false;
    RectTransform* handleArea = CreateRect("Handle Slide Area", rt->transform());
    // Leaves 360 units for the 40-wide handle: centred on either end of this area, it reaches
    // exactly to the slider's edge (20 - 20 = 0 and 380 + 20 = 400).
    handleArea->Stretch({20, 0}, {20, 0});
    Image* handle = CreateImage("Handle", handleArea->transform(), {1, 1, 1, 1});
    RectTransform* handleRt = handle->gameObject().GetComponent<RectTransform>();
    handleRt->anchorMin = {0, 0};
    handleRt->anchorMax = {0, 1};
    handleRt->sizeDelta = {40, 0};
    auto* s = Add<Slider>(rt);
    s->targetGraphic = handle;
    s->fillRect = fillRt;
    s->handleRect = handleRt;
    // The range goes in before the value, so that the setter already has the limits asked for.
    s->minValue = minValue;
    s->maxValue = maxValue;
    s->SetValueWithoutNotify(value);
    return s;
}

InputField* CreateInputField(const std::string& name, Transform& parent, const std::string& placeholder,
                             int characterLimit) {
    RectTransform* rt = NewElement(name, parent);
    rt->sizeDelta = {500, 80};
    auto* bg = Add<Image>(rt);
    bg->color = {1, 1, 1, 1};
    auto* field = Add<InputField>(rt);
    field->targetGraphic = bg;
    field->characterLimit = characterLimit;
    Text* ph = CreateText("Placeholder", rt->transform(), placeholder, 36, {0.5f, 0.5f, 0.5f, 1});
    ph->alignment = TextAnchor::MiddleLeft;
    ph->wrap = false;
    ph->gameObject().GetComponent<RectTransform>()->Stretch({16, 6}, {16, 6});
    Text* t = CreateText("Text", rt->transform(), "", 36, {0.1f, 0.1f, 0.1f, 1});
    t->alignment = TextAnchor::MiddleLeft;
    t->wrap = false;
    // The same rectangle as the placeholder, so typed text starts exactly where the hint stood.
    t->gameObject().GetComponent<RectTransform>()->Stretch({16, 6}, {16, 6});
    field->placeholder = ph;
    field->textComponent = t;
    return field;
}

ScrollRect* CreateScrollList(const std::string& name, Transform& parent, float spacing) {
    RectTransform* rt = NewElement(name, parent);
    rt->sizeDelta = {600, 800};
    auto* bg = Add<Image>(rt);
    bg->color = {0, 0, 0, 0.35f};
    RectTransform* viewport = CreateRect("Viewport", rt->transform());
    Add<RectMask>(viewport);
    RectTransform* content = NewElement("Content", viewport->transform());
    // Pinned to the viewport's top edge with the pivot on that edge: the width follows the
    // viewport, and height gained from added rows extends downwards from there.
    content->anchorMin = {0, 1};
    content->anchorMax = {1, 1};
    content->pivot = {0.5f, 1};
    content->sizeDelta = {0, 0};
    auto* list = Add<VerticalLayoutGroup>(content);
    list->spacing = spacing;
    list->fitToContents = true;
    auto* s = Add<ScrollRect>(rt);
    s->content = content;
    s->viewport = viewport;
    return s;
}

void RegisterUIComponents() {
    // The strings are the type names that ui_layout.cpp writes into expanded nodes, so renaming
    // one here means changing it there too.
    Component::Register<RectTransform>("RectTransform");
    Component::Register<Canvas>("Canvas");
    Component::Register<CanvasGroup>("CanvasGroup");
    Component::Register<Image>("Image");
    Component::Register<Text>("Text");
    Component::Register<Button>("Button");
    Component::Register<Toggle>("Toggle");
    Component::Register<ToggleGroup>("ToggleGroup");
    Component::Register<Slider>("Slider");
    Component::Register<InputField>("InputField");
    Component::Register<ScrollRect>("ScrollRect");
    Component::Register<RectMask>("RectMask");
    Component::Register<PortraitRect>("PortraitRect");
    Component::Register<LayoutElement>("LayoutElement");
    Component::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    Component::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    Assets::SetNodeExpander(ExpandLayoutNode);
}

} // namespace Tolvan::Platform::UI
