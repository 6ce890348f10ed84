#include "platform/input/input_script.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <SDL2/SDL.h>

#include "platform/input/input_actions.h"
#include "platform/log.h"
#include "platform/platform_events.h"
#include "platform/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_tree.h"

namespace Tolvan::Platform {

namespace {
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool Number(std::string_view s, double& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// A screen coordinate: a number that is finite as a float too.
bool Coordinate(std::string_view s, float& out) {
    double d;
    if (!Number(s, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

using Tokenized = std::vector<std::string_view>;

// Tokens from..to joined by single spaces (names and paths may hold spaces).
std::string Join(const Tokenized& t, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from) out.push_back(' ');
        out.append(t[i]);
    }
    return out;
}

// One line form: its verb, and how the tokens around it become an event. `verb` is the index of
// the verb token (after the time); the result is empty on success, else the reason.
struct Command {
    std::string_view verb;
    std::string (*parse)(const Tokenized& t, size_t verb, InputScriptEvent& ev);
};

// "ACTION NAME press|release [X Y]": the action's name may hold spaces.
std::string ParseActionEvent(const Tokenized& t, size_t verb, InputScriptEvent& ev) {
    if (verb == 1) return "no action named";
    ev.action = Join(t, 1, verb);
    if (!InputActions::IsActionName(ev.action)) return fmt::format("unknown action '{}'", ev.action);
    ev.press = t[verb] == "press";
    const size_t rest = t.size() - verb - 1;
    if (rest == 2) {
        glm::vec2 p;
        if (!Coordinate(t[verb + 1], p.x) || !Coordinate(t[verb + 2], p.y)) return "X and Y must be numbers";
        ev.point = p;
    } else if (rest != 0) {
        return "expected 'X Y' or nothing after the verb";
    }
    return {};
}

// "click PATH": the path of a UI element (it may hold spaces).
std::string ParseClick(const Tokenized& t, size_t verb, InputScriptEvent& ev) {
    if (verb != 1 || t.size() < 3) return "expected 'click PATH'";
    ev.command = InputScriptCommand::Click;
    ev.target = Join(t, 2, t.size());
    return {};
}

// "key NAME press|release [PATH]": a key by its SDL name, once the element at PATH is ready for it.
std::string ParseKey(const Tokenized& t, size_t verb, InputScriptEvent& ev) {
    size_t how = 3;
    while (how < t.size() && t[how] != "press" && t[how] != "release") ++how;
    if (verb != 1 || how >= t.size()) return "expected 'key NAME press|release'";
    ev.command = InputScriptCommand::Key;
    ev.target = Join(t, 2, how);
    if (SDL_GetScancodeFromName(ev.target.c_str()) == SDL_SCANCODE_UNKNOWN)
        return fmt::format("unknown key '{}'", ev.target);
    ev.press = t[how] == "press";
    ev.element = Join(t, how + 1, t.size());
    return {};
}

// "wait PATH [TIMEOUT]": until the element at PATH is there, at most TIMEOUT seconds.
std::string ParseWait(const Tokenized& t, size_t verb, InputScriptEvent& ev) {
    if (verb != 1 || t.size() < 3) return "expected 'wait PATH [TIMEOUT]'";
    ev.command = InputScriptCommand::Wait;
    size_t end = t.size();
    double limit = 0;
    if (t.size() >= 4 && Number(t.back(), limit)) {
        if (!(limit > 0)) return "TIMEOUT must be a number of seconds above 0";
        ev.timeLimit = limit;
        --end;
    }
    ev.target = Join(t, 2, end);
    return {};
}

// "drag PATH DX DY": from the centre of a UI element by DX DY screen pixels.
std::string ParseDrag(const Tokenized& t, size_t verb, InputScriptEvent& ev) {
    if (verb != 1 || t.size() < 5) return "expected 'drag PATH DX DY'";
    if (!Coordinate(t[t.size() - 2], ev.delta.x) || !Coordinate(t[t.size() - 1], ev.delta.y))
        return "DX and DY must be numbers";
    ev.command = InputScriptCommand::Drag;
    ev.target = Join(t, 2, t.size() - 2);
    return {};
}

// "screenshot FILE".
std::string ParseScreenshot(const Tokenized& t, size_t verb, InputScriptEvent& ev) {
    if (verb != 1 || t.size() < 3) return "expected 'screenshot FILE'";
    ev.command = InputScriptCommand::Screenshot;
    ev.target = Join(t, 2, t.size());
    return {};
}

// Every line form the script knows; a line uses the first verb of this table that it holds.
constexpr Command kCommands[] = {
    {"click", ParseClick},           {"key", ParseKey},         {"drag", ParseDrag},
    {"screenshot", ParseScreenshot}, {"wait", ParseWait},         {"press", ParseActionEvent},
    {"release", ParseActionEvent},
};

// The command of the line and the index of its verb token.
std::optional<std::pair<const Command*, size_t>> FindCommand(const Tokenized& t) {
    for (size_t i = 1; i < t.size(); ++i)
        for (const Command& c : kCommands)
            if (t[i] == c.verb) return std::make_pair(&c, i);
    return std::nullopt;
}
} // namespace

InputScript InputScript::Parse(std::string_view text) {
    InputScript script;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const Tokenized t = Tokens(line);
        if (t.empty()) {
            if (eol == text.size()) break;
            continue;
        }
        auto fail = [&](const std::string& why) { script.errors.push_back(fmt::format("line {}: {}", lineNo, why)); };
        InputScriptEvent ev;
        ev.line = lineNo;
        std::string error;
        if (!Number(t[0], ev.time) || ev.time < 0) {
            error = fmt::format("'{}' is not a time in seconds", t[0]);
        } else if (auto command = FindCommand(t); !command) {
            error = "expected 'press' or 'release'"; // a line that names no UI command is an action's
        } else {
            error = command->first->parse(t, command->second, ev);
        }
        if (error.empty()) {
            script.events.push_back(std::move(ev));
        } else {
            fail(error);
            if (script.errors.size() >= kMaxFaultyLines) {
                script.errors.push_back(fmt::format("line {}: {} faulty lines; the rest of the script is not read",
                                                    lineNo, kMaxFaultyLines));
                break;
            }
        }
        if (eol == text.size()) break;
    }
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const InputScriptEvent& a, const InputScriptEvent& b) { return a.time < b.time; });
    return script;
}

InputScript InputScript::Load(const std::filesystem::path& file) {
    auto unusable = [&](const std::string& why) {
        InputScript s;
        s.readable = false;
        s.errors.push_back(fmt::format("'{}' cannot be used: {}", file.string(), why));
        return s;
    };
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return unusable("there is no such file");
    if (!std::filesystem::is_regular_file(status)) return unusable("it is not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return unusable("it cannot be read");
    // Read at most one byte more than allowed: a file that grows meanwhile is caught too.
    std::string text(kMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return unusable("it cannot be read");
    if (text.size() > kMaxBytes) return unusable(fmt::format("it is larger than {} bytes", kMaxBytes));
    return Parse(text);
}

InputScriptPlayer::InputScriptPlayer(World& world, InputScript script)
    : world_(world), script_(std::move(script)), start_(0) {
    for (const std::string& e : script_.errors) Log::Warningf("Input script {}", e);
    world.AddSystem(this);
}

InputScriptPlayer::~InputScriptPlayer() {
}

// Real time from the program's start: a script goes on while the game is paused.
double InputScriptPlayer::Elapsed() const { return world_.Get<Time>().UnscaledTime() - start_; }

double InputScriptPlayer::RealSeconds() const {
    if (realClock_) return realClock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

void Send(SDL_Event& e) { PlatformEvents::OnSdlEvent().Invoke(e); }

// Mouse events in screen pixels, as the window reports them when window and screen match.
void MouseMotion(glm::vec2 at, glm::vec2 rel, bool held) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Sint32>(at.x);
    e.motion.y = static_cast<Sint32>(at.y);
    e.motion.xrel = static_cast<Sint32>(rel.x);
    e.motion.yrel = static_cast<Sint32>(rel.y);
    e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    Send(e);
}

void MouseButton(glm::vec2 at, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = static_cast<Sint32>(at.y);
    Send(e);
}

} // namespace

namespace {

bool Within(const GameObject* inner, const GameObject& outer) {
    for (const GameObject* g = inner; g; g = g->transform().Parent() ? &g->transform().Parent()->gameObject() : nullptr)
        if (g == &outer) return true;
    return false;
}

// The UI element a line waits for; empty for a line that waits for none.
const std::string& ElementOf(const InputScriptEvent& e) {
    static const std::string none;
    switch (e.command) {
    case InputScriptCommand::Click:
    case InputScriptCommand::Drag:
    case InputScriptCommand::Wait: return e.target;
    case InputScriptCommand::Key: return e.element;
    default: return none;
    }
}

} // namespace

std::string InputScriptPlayer::NotReady(const InputScriptEvent& e) {
    const std::string& path = ElementOf(e);
    if (path.empty()) return {};
    UI::UITree::LayoutAll();
    GameObject* element = UI::FindElement(path);
    if (!element) return "it is not there";
    if (!element->ActiveInHierarchy()) return "it is not active";
    if (e.command == InputScriptCommand::Wait) return {};
    auto* rect = element->GetComponent<UI::RectTransform>();
    if (!rect) return "it is no UI element";
    const UI::UIRect r = rect->ScreenRect();
    if (!(r.Width() > 0) || !(r.Height() > 0)) return "it has no size";
    if (!UI::CanvasGroup::Of(*element).interactable) return "it is not interactable";
    if (auto* control = element->GetComponent<UI::Selectable>(); control && !control->IsInteractable())
        return "it is not interactable";
    const glm::vec2 centre = r.Center();
    // What the pointer would reach at its centre: the element itself, a part of it, or what it lies on.
    const std::vector<GameObject*> hits = UI::UITree::HitsAt(centre);
    if (!hits.empty() && !Within(hits.front(), *element) && !Within(element, *hits.front()))
        return fmt::format("it is covered by '{}'", UI::PathOf(*hits.front()));
    // Still sliding or scaling in: wait until it stays put for a frame.
    if (!lastCentre_ || *lastCentre_ != centre) {
        lastCentre_ = centre;
        return "it is still moving";
    }
    return {};
}

void InputScriptPlayer::Fail(const InputScriptEvent& e, const std::string& why, double waited) {
    ++failures_;
    Log::Errorf("Input script line {}: the UI element '{}' was not ready after {:.1f} s: {}", e.line, ElementOf(e),
                waited, why);
}

size_t InputScriptPlayer::Finish() {
    if (waitingSince_ && next_ < script_.events.size()) {
        const InputScriptEvent& e = script_.events[next_];
        Fail(e, NotReady(e) + " (the session ended)", Elapsed() - *waitingSince_);
        waitingSince_.reset();
        ++next_;
    }
    return failures_;
}

void InputScriptPlayer::PointerGesture(const InputScriptEvent& e, glm::vec2 delta, int moves) {
    UI::UITree::LayoutAll();
    GameObject* element = UI::FindElement(e.target);
    auto* rect = element ? element->GetComponent<UI::RectTransform>() : nullptr;
    if (!element || !element->ActiveInHierarchy() || !rect) {
        Log::Warningf("Input script line {}: no active UI element '{}'", e.line, e.target);
        return;
    }
    const glm::vec2 from = rect->ScreenRect().Center();
    MouseMotion(from, glm::vec2(0), false);
    MouseButton(from, true);
    glm::vec2 at = from;
    for (int i = 1; i <= moves; ++i) {
        const glm::vec2 next = from + delta * (static_cast<float>(i) / static_cast<float>(moves));
        steps_.push_back([at, next] { MouseMotion(next, next - at, true); });
        at = next;
    }
    steps_.push_back([at] { MouseButton(at, false); });
}

void InputScriptPlayer::Play(const InputScriptEvent& e) {
    switch (e.command) {
    case InputScriptCommand::Action:
        if (e.press)
            world_.Get<InputActions>().FeedPress(e.action, e.point);
        else
            world_.Get<InputActions>().FeedRelease(e.action);
        break;
    case InputScriptCommand::Click: PointerGesture(e, glm::vec2(0), 0); break;
    case InputScriptCommand::Drag: PointerGesture(e, e.delta, 10); break;
    case InputScriptCommand::Key: {
        SDL_Event k{};
        k.type = e.press ? SDL_KEYDOWN : SDL_KEYUP;
        k.key.state = e.press ? SDL_PRESSED : SDL_RELEASED;
        k.key.keysym.scancode = SDL_GetScancodeFromName(e.target.c_str());
        k.key.keysym.sym = SDL_GetKeyFromScancode(k.key.keysym.scancode);
        Send(k);
        break;
    }
    case InputScriptCommand::Wait: Log::Infof("Input script line {}: '{}' is there", e.line, e.target); break;
    case InputScriptCommand::Screenshot:
        if (!screenshot_)
            Log::Warningf("Input script line {}: no renderer runs, so no screenshot '{}'", e.line, e.target);
        else if (screenshot_(e.target))
            Log::Infof("Input script line {}: screenshot written to {}", e.line, e.target);
        break;
    }
}

void InputScriptPlayer::BeginFrame() {
    // A gesture in progress plays one step a frame, before anything new begins.
    if (!steps_.empty()) {
        auto step = std::move(steps_.front());
        steps_.erase(steps_.begin());
        step();
        return;
    }
    const double now = Elapsed();
    while (steps_.empty() && next_ < script_.events.size() && script_.events[next_].time <= now + 1e-9) {
        const InputScriptEvent& e = script_.events[next_];
        // A line plays in order: one that waits for its element holds back the lines after it.
        const std::string why = NotReady(e);
        if (!why.empty()) {
            const double real = RealSeconds();
            if (!waitingSince_) {
                waitingSince_ = now;
                waitingSinceReal_ = real;
            }
            const double limit = e.timeLimit.value_or(timeLimit_);
            if (now - *waitingSince_ < limit - 1e-9 || real - waitingSinceReal_ < limit - 1e-9) return;
            Fail(e, why, now - *waitingSince_);
        } else {
            Play(e);
        }
        waitingSince_.reset();
        lastCentre_.reset();
        ++next_;
    }
}

} // namespace Tolvan::Platform
