/*
 * Turns the shorthand nodes of screen layouts into plain prefab nodes, builds whole screens from
 * them, and finds elements again by path. ExpandLayoutNode is the entry for one node: Expand
 * collects components and generated children from each kind present, and a Fault thrown on the way
 * comes back as an error string. Generated and authored children stay in shorthand, so the loader
 * has to pass each of them through the expander in turn. LoadLayout builds from a kept template or
 * from the entry's data and then runs a layout pass; FindElement, PathOf and LayoutRef work on the
 * built objects.
 */
#include "platform/ui/ui_layout.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_tree.h"

namespace Tolvan::Platform::UI {

using Json = nlohmann::ordered_json;

namespace {

// Keys of a plain prefab node, kept as they are.
constexpr std::array kNodeKeys{"name", "tag", "layer", "position", "rotation", "scale", "active", "components", "children"};
// The element kinds this expander knows.
constexpr std::array kKinds{"rect",   "canvas", "group", "image", "text",          "button",  "toggle",
                            "slider", "input",  "scroll", "list", "layoutElement", "template", "portrait"};

// False for a node that is not an object, so callers need no check of their own before asking.
bool Has(const Json& node, const char* key) { return node.is_object() && node.contains(key); }

template <size_t N>
bool In(const std::array<const char*, N>& keys, std::string_view k) {
    for (const char* s : keys)
        if (k == s) return true;
    return false;
}

// y counts upwards, as in canvas units, so "top" is 1; Alignment has to turn that round because
// TextAnchor counts its rows from the top.
struct Named {
    const char* name;
    float x, y;
};
// Anchor points and text alignments by name.
constexpr Named kPoints[] = {{"center", 0.5f, 0.5f}, {"top", 0.5f, 1},       {"bottom", 0.5f, 0},
                             {"left", 0, 0.5f},      {"right", 1, 0.5f},     {"top-left", 0, 1},
                             {"top-right", 1, 1},    {"bottom-left", 0, 0},  {"bottom-right", 1, 0}};

// Not derived from std::exception, so ExpandLayoutNode catches it apart from the errors that the
// JSON library throws.
struct Fault {
    std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Fault{text}; }

// A pair of numbers comes back unchanged and without a range check; a name becomes its
// coordinates, so "top-left" gives [0, 1]. Everything else throws.
Json Point(const Json& j, const char* what) {
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) return j;
    if (j.is_string())
        for (const Named& n : kPoints)
            if (j.get<std::string>() == n.name) return Json::array({n.x, n.y});
    Fail(std::string(what) + " must be [x, y] or one of center, top, bottom, left, right, top-left, top-right, "
                             "bottom-left, bottom-right; got " + j.dump());
}

// An integer is taken as a TextAnchor value as it stands. Otherwise the point picks a cell of a 3
// x 3 grid: "top-right" is (1, 1), so col 2 and row 0 give 2, UpperRight; "bottom-left" is (0, 0),
// so col 0 and row 2 give 6, LowerLeft.
int Alignment(const Json& j) {
    if (j.is_number_integer()) return j.get<int>();
    // TextAnchor: rows upper, middle, lower; columns left, centre, right.
    const Json p = Point(j, "align");
    const int col = p[0].get<float>() < 0.25f ? 0 : p[0].get<float>() > 0.75f ? 2 : 1;
    const int row = p[1].get<float>() > 0.75f ? 0 : p[1].get<float>() < 0.25f ? 2 : 1;
    return row * 3 + col;
}

// The result is the name's position in the list, so the order of names at each call has to match
// the numbers the component's field expects: "shadow" in none, shadow, outline gives 1. An integer
// passes through without a check against the list.
int Choice(const Json& j, const char* what, std::initializer_list<const char*> names) {
    if (j.is_number_integer()) return j.get<int>();
    int i = 0;
    if (j.is_string())
        for (const char* n : names) {
            if (j.get<std::string>() == n) return i;
            ++i;
        }
    std::string list;
    for (const char* n : names) list += (list.empty() ? "" : ", ") + std::string(n);
    Fail(std::string(what) + " must be one of " + list + "; got " + j.dump());
}

Json Object(const Json& j, const char* kind) {
    if (j.is_object()) return j;
    Fail(std::string("'") + kind + "' must be an object; got " + j.dump());
}

// A "type" among the fields would overwrite the component type set first, which is why ImageFields
// and ExpandButton take theirs out before they get here.
Json Comp(const char* type, Json fields = Json::object()) {
    Json c = Json::object();
    c["type"] = type;
    for (auto& [k, v] : fields.items()) c[k] = v;
    return c;
}

// The RectTransform fields of a "rect" shorthand.
Json RectFields(const Json& r) {
    Json f = Json::object();
    if (!r.is_object()) Fail("'rect' must be an object; got " + r.dump());
    // Members are handled in the order written, and a later one overwrites what an earlier one
    // set: "size" after "stretch" wins, before it loses. An authored pivot holds wherever it
    // stands, since the other branches look for it in r.
    for (auto& [k, v] : r.items()) {
        if (k == "anchor") {
            Json p = Point(v, "anchor");
            f["anchorMin"] = p;
            f["anchorMax"] = p;
            // Without a pivot the anchor point serves as one: "top-right" lays the element's own
            // top-right corner on the parent's.
            if (!r.contains("pivot")) f["pivot"] = p;
        } else if (k == "anchorMin" || k == "anchorMax" || k == "pivot") {
            f[k] = Point(v, k.c_str());
        } else if (k == "pos") {
            f["anchoredPosition"] = Point(v, "pos");
        } else if (k == "size") {
            f["sizeDelta"] = Point(v, "size");
        } else if (k == "stretch") {
            f["anchorMin"] = Json::array({0, 0});
            f["anchorMax"] = Json::array({1, 1});
            if (v.is_array() && v.size() == 4) {
                // Insets (left, bottom, right, top), as RectTransform::Stretch places them.
                const float l = v[0].get<float>(), b = v[1].get<float>(), rt = v[2].get<float>(), t = v[3].get<float>();
                const Json p = r.contains("pivot") ? Point(r["pivot"], "pivot") : Json::array({0.5f, 0.5f});
                const float px = p[0].get<float>(), py = p[1].get<float>();
                // With insets left 10 and right 30, and pivot 0.5, the width is the parent's minus
                // 40 and the pivot moves by 10 * 0.5 - 30 * 0.5 = -10. In a parent 100 wide the
                // element spans 10 to 70, and its centre is at 40.
                f["sizeDelta"] = Json::array({-(l + rt), -(b + t)});
                f["anchoredPosition"] = Json::array({l * (1 - px) - rt * px, b * (1 - py) - t * py});
            } else if (v.is_boolean() && v.get<bool>()) {
                f["sizeDelta"] = Json::array({0, 0});
                f["anchoredPosition"] = Json::array({0, 0});
            } else {
                Fail("'stretch' must be true or [left, bottom, right, top]; got " + v.dump());
            }
            if (!r.contains("pivot")) f["pivot"] = Json::array({0.5f, 0.5f});
        } else {
            Fail("'rect' has an unknown member '" + k + "'");
        }
    }
    return f;
}

// Every field of a rectangle: the shorthand's, over a RectTransform's defaults.
Json FullRect(const Json& r) {
    // Both of PortraitRect's rectangles pass through here, so each states all five fields and
    // neither leans on the other.
    Json f = Json{{"anchorMin", {0.5f, 0.5f}}, {"anchorMax", {0.5f, 0.5f}}, {"pivot", {0.5f, 0.5f}},
                  {"anchoredPosition", {0, 0}}, {"sizeDelta", {100, 100}}};
    const Json given = RectFields(r);
    for (auto& [k, v] : given.items()) f[k] = v;
    return f;
}

// A PortraitRect for an element's "portrait": {"rect": ...}. The portrait rect's members replace
// the same members of the element's own; one that names its anchors ("anchor", "anchorMin",
// "anchorMax" or "stretch") replaces the own anchors and pivot as a whole.
Json PortraitFields(const Json& node) {
    const Json portrait = Object(node["portrait"], "portrait");
    for (auto& [k, v] : portrait.items())
        if (k != "rect") Fail("'portrait' has an unknown member '" + k + "'");
    if (!portrait.contains("rect") || !portrait["rect"].is_object()) Fail("'portrait' needs a 'rect' object");
    const Json own = Has(node, "rect") ? node["rect"] : Json::object();
    const Json& turned = portrait["rect"];
    Json merged = own;
    bool reanchors = false;
    for (const char* k : {"anchor", "anchorMin", "anchorMax", "stretch"}) reanchors = reanchors || turned.contains(k);
    // Left in place, an own "stretch" would still write anchors and size next to the portrait's
    // "anchor". Example: an own rect with anchor "left" and size [64, 64], under a portrait rect
    // with only anchor "top", keeps the size and gets anchors and pivot [0.5, 1].
    if (reanchors)
        for (const char* k : {"anchor", "anchorMin", "anchorMax", "stretch", "pivot"}) merged.erase(k);
    if (turned.contains("stretch"))
        for (const char* k : {"pos", "size"}) merged.erase(k); // a stretch gives both
    for (auto& [k, v] : turned.items()) merged[k] = v;
    return Json{{"landscape", FullRect(own)}, {"portrait", FullRect(merged)}};
}

Json Take(Json& fields, const char* key, Json fallback);

Json ImageFields(const Json& j) {
    if (j.is_array()) return Json{{"color", j}};
    Json f = Object(j, "image");
    // Renamed because Comp keeps the component's type under "type". The right side runs first, so
    // Take has erased the old member before f["imageType"] adds the new one.
    if (f.contains("type")) f["imageType"] = Choice(Take(f, "type", 0), "image type", {"simple", "filled"});
    if (f.contains("fillMethod")) f["fillMethod"] = Choice(f["fillMethod"], "fillMethod", {"horizontal", "vertical", "radial"});
    return f;
}

Json TextFields(const Json& j) {
    Json f = Json::object();
    if (j.is_string()) {
        f["text"] = j;
        f["alignment"] = static_cast<int>(TextAnchor::MiddleCenter);
        return f;
    }
    Json in = Object(j, "text");
    // Written before the loop, so an "align" in the node replaces the default.
    f["alignment"] = static_cast<int>(TextAnchor::MiddleCenter);
    for (auto& [k, v] : in.items()) {
        if (k == "size")
            f["fontSize"] = v;
        else if (k == "align")
            f["alignment"] = Alignment(v);
        else if (k == "effect")
            f["effect"] = Choice(v, "effect", {"none", "shadow", "outline"});
        else
            f[k] = v;
    }
    return f;
}

// Takes the members a kind uses for its generated parts out of its fields.
Json Take(Json& fields, const char* key, Json fallback) {
    if (!fields.contains(key)) return fallback;
    Json v = fields[key];
    fields.erase(key);
    return v;
}

// The result is shorthand itself: its "rect" turns into RectTransform fields only when the loader
// expands this child.
Json Element(const std::string& name, Json rect) {
    Json e = Json::object();
    e["name"] = name;
    e["rect"] = std::move(rect);
    return e;
}

// size is the font size, which TextFields later renames to fontSize; the element's own size comes
// from rect. Callers add further text members to the returned e["text"].
Json Label(const std::string& name, Json text, Json size, Json color, Json rect) {
    Json e = Element(name, std::move(rect));
    Json t = Json::object();
    t["text"] = std::move(text);
    t["size"] = std::move(size);
    t["color"] = std::move(color);
    e["text"] = std::move(t);
    return e;
}

// "button": the button component over a background image, and its label as a child "Text".
void ExpandButton(const Json& node, bool hasImage, Json& components, Json& generated) {
    Json f = Object(node["button"], "button");
    const std::string type = Take(f, "type", "Button").get<std::string>();
    Json label = Take(f, "label", "");
    Json labelSize = Take(f, "labelSize", 40);
    Json labelColor = Take(f, "labelColor", Json::array({1, 1, 1, 1}));
    if (!hasImage) components.push_back(Comp("Image", Json{{"color", {0.22f, 0.24f, 0.3f, 1}}}));
    if (type == "Button" && !f.contains("targetGraphic")) f["targetGraphic"] = ".";
    // A tinting button keeps its authored colour as its normal look and darkens it when hovered.
    if (type == "CustomButton") {
        Json color = Json{0.22f, 0.24f, 0.3f, 1}; // the background made below
        // Looks among the components gathered so far, which hold the node's "image" or the
        // background just added; an image without a colour counts as white. Images listed under
        // the node's raw "components" join later and are not seen here.
        for (const Json& c : components)
            if (c["type"] == "Image") color = c.contains("color") ? c["color"] : Json{1, 1, 1, 1};
        if (!f.contains("normalColor")) f["normalColor"] = color;
        if (!f.contains("hoverColor") && color.is_array() && color.size() == 4)
            f["hoverColor"] = Json{color[0].get<float>() * 0.7f, color[1].get<float>() * 0.7f,
                                   color[2].get<float>() * 0.7f, color[3]};
        // Disabled, it turns a dull grey of its own lightness (and the button fades as a whole).
        if (!f.contains("disabledColor") && color.is_array() && color.size() == 4) {
            // Weighted brightness, with green counting most. The next line maps 0 to a grey of
            // 0.22 and 1 to 0.52; the default background has light 0.2406 and so a grey of about
            // 0.292, with slightly more blue.
            const float light = 0.3f * color[0].get<float>() + 0.59f * color[1].get<float>() + 0.11f * color[2].get<float>();
            const float grey = 0.22f + 0.3f * light;
            f["disabledColor"] = Json{grey, grey, grey * 1.05f, color[3]};
        }
    }
    components.push_back(Comp(type.c_str(), f));
    Json text = Label("Text", label, labelSize, labelColor, Json{{"stretch", {12, 6, 12, 6}}});
    text["text"]["bold"] = true;
    generated.push_back(std::move(text));
}

// "toggle": the toggle, its box with the check mark, and its label.
void ExpandToggle(const Json& node, Json& components, Json& generated) {
    Json f = Object(node["toggle"], "toggle");
    Json label = Take(f, "label", "");
    Json labelSize = Take(f, "labelSize", 36);
    // These replace any authored values, and the paths have to match the names given to the
    // children below.
    f["targetGraphic"] = "./Background";
    f["graphic"] = "./Background/Checkmark";
    components.push_back(Comp("Toggle", f));
    Json box = Element("Background", Json{{"anchor", "left"}, {"size", {64, 64}}});
    box["image"] = Json::array({0.9f, 0.9f, 0.9f, 1});
    Json mark = Element("Checkmark", Json{{"stretch", {12, 12, 12, 12}}});
    mark["image"] = Json{{"color", {0.1f, 0.6f, 0.2f, 1}}, {"raycastTarget", false}};
    box["children"] = Json::array({mark});
    generated.push_back(box);
    Json text = Label("Label", label, labelSize, Json::array({1, 1, 1, 1}), Json{{"stretch", {84, 0, 0, 0}}});
    text["text"]["align"] = "left";
    text["text"]["raycastTarget"] = true; // a press on the words flips the toggle too
    generated.push_back(std::move(text));
}

// "slider": the slider, its background, fill and handle.
void ExpandSlider(const Json& node, Json& components, Json& generated) {
    Json f = Object(node["slider"], "slider");
    // The short names become the component's field names; a bound that is absent is left out, not
    // set to 0.
    for (auto [from, to] : {std::pair{"min", "minValue"}, std::pair{"max", "maxValue"}})
        if (f.contains(from)) f[to] = Take(f, from, 0);
    f["targetGraphic"] = "./Handle Slide Area/Handle";
    f["fillRect"] = "./Fill Area/Fill";
    f["handleRect"] = "./Handle Slide Area/Handle";
    components.push_back(Comp("Slider", f));
    Json back = Element("Background", Json{{"stretch", {0, 10, 0, 10}}});
    back["image"] = Json::array({0.25f, 0.25f, 0.25f, 1});
    Json fillArea = Element("Fill Area", Json{{"stretch", {10, 10, 10, 10}}});
    Json fill = Element("Fill", Json{{"stretch", true}});
    fill["image"] = Json{{"color", {0.95f, 0.65f, 0.1f, 1}}, {"raycastTarget", false}};
    fillArea["children"] = Json::array({fill});
    Json handleArea = Element("Handle Slide Area", Json{{"stretch", {20, 0, 20, 0}}});
    // No "anchor" here, so no pivot is written and the handle keeps the component's default one;
    // the equal x anchors make its width exactly 40.
    Json handle = Element("Handle", Json{{"anchorMin", {0, 0}}, {"anchorMax", {0, 1}}, {"size", {40, 0}}});
    handle["image"] = Json::array({1, 1, 1, 1});
    handleArea["children"] = Json::array({handle});
    generated.push_back(back);
    generated.push_back(fillArea);
    generated.push_back(handleArea);
}

// "input": the input field over a background, its placeholder and its text.
void ExpandInput(const Json& node, bool hasImage, Json& components, Json& generated) {
    Json f = Object(node["input"], "input");
    Json placeholder = Take(f, "placeholder", "");
    if (!hasImage) components.push_back(Comp("Image", Json{{"color", {1, 1, 1, 1}}}));
    f["targetGraphic"] = ".";
    f["placeholder"] = "./Placeholder";
    f["textComponent"] = "./Text";
    components.push_back(Comp("InputField", f));
    for (auto [name, words, color] : {std::tuple{"Placeholder", placeholder, Json::array({0.5f, 0.5f, 0.5f, 1})},
                                      std::tuple{"Text", Json(""), Json::array({0.1f, 0.1f, 0.1f, 1})}}) {
        Json t = Label(name, words, 36, color, Json{{"stretch", {16, 6, 16, 6}}});
        t["text"]["align"] = "left";
        t["text"]["wrap"] = false;
        generated.push_back(std::move(t));
    }
}

// "scroll": the scroll view and its viewport with the content list; returns where the node's own
// children go.
Json* ExpandScroll(const Json& node, bool hasImage, Json& components, Json& generated) {
    Json f = Object(node["scroll"], "scroll");
    Json spacing = Take(f, "spacing", 8);
    if (!hasImage) components.push_back(Comp("Image", Json{{"color", {0, 0, 0, 0.35f}}}));
    f["content"] = "./Viewport/Content";
    f["viewport"] = "./Viewport";
    components.push_back(Comp("ScrollRect", f));
    Json viewport = Element("Viewport", Json{{"stretch", true}});
    viewport["components"] = Json::array({Comp("RectMask")});
    Json content = Element("Content", Json{{"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5f, 1}},
                                           {"size", {0, 0}}});
    // Shorthand again: ExpandList turns it into a VerticalLayoutGroup with fitToContents when the
    // loader expands this child, which is why a height of 0 will do to start with.
    content["list"] = Json{{"spacing", spacing}, {"fit", true}};
    content["children"] = Json::array();
    viewport["children"] = Json::array({content});
    generated.push_back(viewport);
    // push_back copied content and viewport, so the pointer leads into the copy held by generated;
    // adding rows to the local content would have no effect.
    return &generated.back()["children"][0]["children"];
}

// "list": a vertical or horizontal layout group.
void ExpandList(const Json& node, Json& components) {
    Json f = Object(node["list"], "list");
    const int dir = Choice(Take(f, "direction", "vertical"), "direction", {"vertical", "horizontal"});
    if (f.contains("align")) f["childAlignment"] = Alignment(Take(f, "align", 0));
    if (f.contains("fit")) f["fitToContents"] = Take(f, "fit", false);
    components.push_back(Comp(dir == 0 ? "VerticalLayoutGroup" : "HorizontalLayoutGroup", f));
}

// Kinds can be combined on one node, and each adds to the same component list. The order matters:
// the node's image goes in before button, input and scroll, which add a default background only
// when there is none, and a scroll view's content is filled before generated is copied into the
// children.
void Expand(const Json& node, Json& out) {
    out = Json::object();
    Json components = Json::array();
    Json generated = Json::array(); // children made by the kinds, before the node's own
    Json* childrenTarget = nullptr;  // where the node's own children go (a scroll view's content)

    // Checked before anything is gathered, so a misspelt member stops the element with an error
    // and is not dropped unnoticed.
    for (auto& [k, v] : node.items()) {
        if (In(kNodeKeys, k) || In(kKinds, k)) continue;
        Fail("unknown member '" + k + "'");
    }
    for (const char* k : {"name", "tag", "layer", "position", "rotation", "scale", "active"})
        if (node.contains(k)) out[k] = node[k];

    components.push_back(Comp("RectTransform", node.contains("rect") ? RectFields(node["rect"]) : Json::object()));
    if (Has(node, "portrait")) components.push_back(Comp("PortraitRect", PortraitFields(node)));
    if (Has(node, "canvas")) components.push_back(Comp("Canvas", Object(node["canvas"], "canvas")));
    if (Has(node, "group")) components.push_back(Comp("CanvasGroup", Object(node["group"], "group")));
    const bool hasImage = Has(node, "image");
    if (hasImage) components.push_back(Comp("Image", ImageFields(node["image"])));
    if (Has(node, "text")) components.push_back(Comp("Text", TextFields(node["text"])));

    if (Has(node, "button")) ExpandButton(node, hasImage, components, generated);
    if (Has(node, "toggle")) ExpandToggle(node, components, generated);
    if (Has(node, "slider")) ExpandSlider(node, components, generated);
    if (Has(node, "input")) ExpandInput(node, hasImage, components, generated);
    if (Has(node, "scroll")) childrenTarget = ExpandScroll(node, hasImage, components, generated);
    if (Has(node, "list")) ExpandList(node, components);
    if (Has(node, "layoutElement")) components.push_back(Comp("LayoutElement", Object(node["layoutElement"], "layoutElement")));
    if (Has(node, "components"))
        for (auto& c : node["components"]) components.push_back(c);
    // Overrides an "active" copied above, so a template is built switched off.
    if (Has(node, "template") && node["template"].is_boolean() && node["template"].get<bool>()) out["active"] = false;

    out["components"] = std::move(components);
    Json children = Json::array();
    Json own = Has(node, "children") ? node["children"] : Json::array();
    // own is emptied once its nodes are in the content, or the rows would be added a second time
    // beside the viewport.
    if (childrenTarget) {
        for (auto& c : own) childrenTarget->push_back(c);
        own = Json::array();
    }
    for (auto& c : generated) children.push_back(c);
    for (auto& c : own) children.push_back(c);
    out["children"] = std::move(children);
}

} // namespace

// False has two meanings: with error untouched, the node has no element kind and is left to the
// loader as a plain node; with error set, the expansion failed and out may be partly filled. The
// caller therefore has to pass in an empty error to tell them apart.
bool ExpandLayoutNode(const Json& node, Json& out, std::string& error) {
    if (!node.is_object()) return false;
    bool isElement = false;
    for (auto& [k, v] : node.items())
        if (In(kKinds, k)) isElement = true;
    if (!isElement) return false;
    try {
        Expand(node, out);
        return true;
    } catch (const Fault& f) {
        error = "element '" + node.value("name", std::string("?")) + "': " + f.text;
    } catch (const std::exception& e) {
        // Errors of the JSON library land here, for example an inset in "stretch" that is a string
        // and not a number.
        error = "element '" + node.value("name", std::string("?")) + "': " + e.what();
    }
    return false;
}

// Returns nullptr, with the address logged, unless it names an asset of type "layout" whose "root"
// is an object.
GameObject* LoadLayout(const std::string& address, Scene& scene, Transform* parent) {
    const AssetEntry* e = AssetRegistry::Get().Find(address);
    if (!e || e->type != "layout" || !e->data.contains("root") || !e->data["root"].is_object()) {
        Log::Errorf("No screen layout at address '{}'", address);
        return nullptr;
    }
    // Shared by both ways of building, so a nameless root is called by its address in either case.
    auto prepare = [&](Json& root) {
        if (!root.contains("name")) root["name"] = address;
    };
    // Read once per revision: a screen built again (the HUD at every run) is not read again. A
    // layout with a fault is built from its file, which reports the fault.
    GameObject* built = nullptr;
    if (const ObjectTemplate* templ = Assets::KeptTemplate(*e, "layout", prepare)) {
        built = Assets::BuildFromTemplate(*templ, scene, parent, e->file.string());
    } else {
        Json root = e->data["root"];
        prepare(root);
        built = Assets::BuildObject(root, scene, parent, e->file.string());
    }
    UITree::LayoutAll(); // its lists are placed before anything asks where an element is
    return built;
}

// The first part names a root canvas and the rest is searched below it: "HUD/Play" looks for Play
// under HUD, and "HUD" alone gives the canvas object. If the rest is not found, the search goes on
// to the next canvas of that name in draw order. Inactive canvases are passed over; the found
// element's own active state is not checked.
GameObject* FindElement(const std::string& path) {
    const size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    for (Canvas* c : Canvas::RootsInDrawOrder()) {
        GameObject& go = c->gameObject();
        if (go.Name() != first || !go.ActiveInHierarchy()) continue;
        if (slash == std::string::npos) return &go;
        if (Transform* t = go.transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

// Climbs from the element and puts each parent's name in front, stopping after the nearest root
// canvas above, which gives the form FindElement takes. With no such canvas it runs to the topmost
// parent.
std::string PathOf(const GameObject& element) {
    std::string path = element.Name();
    for (const Transform* t = element.transform().Parent(); t; t = t->Parent()) {
        path = t->gameObject().Name() + "/" + path;
        if (auto* c = t->gameObject().GetComponent<Canvas>(); c && c->IsRoot()) break;
    }
    return path;
}

bool LayoutPaths::Has(const std::string& path) const {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// An empty path stands for the root itself and cannot be missing. The result keeps the table's
// order.
std::vector<std::string> MissingPaths(const GameObject& root, const LayoutPaths& table) {
    std::vector<std::string> missing;
    for (const std::string& path : table.paths)
        if (!path.empty() && !root.transform().Find(path)) missing.push_back(path);
    return missing;
}

// Keeps pointers to root and table, so both have to outlive it. Gaps are logged here once, and
// Find can then stay silent about them.
LayoutRef::LayoutRef(GameObject& root, const LayoutPaths& table) : root_(&root), name_(table.layout), table_(&table) {
    for (const std::string& path : MissingPaths(root, table)) Log::Errorf("Layout '{}' has no element '{}'", name_, path);
}

GameObject* LayoutRef::Find(const std::string& path) const {
    // With a table, a path that is not listed fails even if the element exists, so the table has
    // to name each path the code asks for, the empty one included.
    if (table_ && !table_->Has(path)) {
        Log::Errorf("Layout '{}': the path '{}' is not in the table of paths its code binds", name_, path);
        return nullptr;
    }
    Transform* t = path.empty() ? &root_->transform() : root_->transform().Find(path);
    if (!t) {
        if (!table_) Log::Errorf("Layout '{}' has no element '{}'", name_, path); // a table's were named at the start
        return nullptr;
    }
    return &t->gameObject();
}

} // namespace Tolvan::Platform::UI
