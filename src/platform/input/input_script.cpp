#include "platform/input/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "platform/input/input_actions.h"
#include "platform/log.h"
#include "platform/time.h"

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
        auto t = Tokens(line);
        if (t.empty()) {
            if (eol == text.size()) break;
            continue;
        }
        auto fail = [&](const std::string& why) { script.errors.push_back(fmt::format("line {}: {}", lineNo, why)); };
        InputScriptEvent ev;
        ev.line = lineNo;
        if (!Number(t[0], ev.time) || ev.time < 0) {
            fail(fmt::format("'{}' is not a time in seconds", t[0]));
            continue;
        }
        // The verb ends the action name (names may hold spaces: "Drift Direction").
        size_t verb = 1;
        while (verb < t.size() && t[verb] != "press" && t[verb] != "release") ++verb;
        if (verb == t.size()) {
            fail("expected 'press' or 'release'");
            continue;
        }
        if (verb == 1) {
            fail("no action named");
            continue;
        }
        for (size_t i = 1; i < verb; ++i) {
            if (i > 1) ev.action.push_back(' ');
            ev.action.append(t[i]);
        }
        if (!InputActions::Get().Find(ev.action)) {
            fail(fmt::format("unknown action '{}'", ev.action));
            continue;
        }
        ev.press = t[verb] == "press";
        const size_t rest = t.size() - verb - 1;
        if (rest == 2) {
            double x, y;
            if (!Number(t[verb + 1], x) || !Number(t[verb + 2], y)) {
                fail("X and Y must be numbers");
                continue;
            }
            ev.point = glm::vec2(static_cast<float>(x), static_cast<float>(y));
        } else if (rest != 0) {
            fail("expected 'X Y' or nothing after the verb");
            continue;
        }
        script.events.push_back(std::move(ev));
        if (eol == text.size()) break;
    }
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const InputScriptEvent& a, const InputScriptEvent& b) { return a.time < b.time; });
    return script;
}

InputScript InputScript::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        InputScript s;
        s.errors.push_back(fmt::format("cannot read the input script '{}'", file.string()));
        return s;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

InputScriptPlayer::InputScriptPlayer(World& world, InputScript script)
    : world_(world), script_(std::move(script)), start_(Time::TimeSinceStart()) {
    for (const std::string& e : script_.errors) Log::Warningf("Input script {}", e);
    world.AddSystem(this);
}

InputScriptPlayer::~InputScriptPlayer() {
    if (World::TryGet() == &world_) world_.RemoveSystem(this);
}

double InputScriptPlayer::Elapsed() const { return Time::TimeSinceStart() - start_; }

void InputScriptPlayer::BeginFrame() {
    const double now = Elapsed();
    InputActions& input = InputActions::Get();
    while (next_ < script_.events.size() && script_.events[next_].time <= now + 1e-9) {
        const InputScriptEvent& e = script_.events[next_++];
        if (e.press)
            input.FeedPress(e.action, e.point);
        else
            input.FeedRelease(e.action);
    }
}

} // namespace Tolvan::Platform
