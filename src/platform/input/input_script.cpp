#include "platform/input/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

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

// A screen coordinate: a number that is finite as a float too.
bool Coordinate(std::string_view s, float& out) {
    double d;
    if (!Number(s, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

using Tokenized = std::vector<std::string_view>;

// One line form: its verb, and how the tokens around it become an event. `verb` is the index of
// the verb token (after the time); the result is empty on success, else the reason.
struct Command {
    std::string_view verb;
    std::string (*parse)(const Tokenized& t, size_t verb, InputScriptEvent& ev);
};

// "ACTION NAME press|release [X Y]": the action's name may hold spaces.
std::string ParseActionEvent(const Tokenized& t, size_t verb, InputScriptEvent& ev) {
    if (verb == 1) return "no action named";
    for (size_t i = 1; i < verb; ++i) {
        if (i > 1) ev.action.push_back(' ');
        ev.action.append(t[i]);
    }
    if (!InputActions::Get().Find(ev.action)) return fmt::format("unknown action '{}'", ev.action);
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

// Every line form the script knows; a line uses the first verb of this table that it holds.
constexpr Command kCommands[] = {
    {"press", ParseActionEvent},
    {"release", ParseActionEvent},
};

std::string VerbList() {
    std::string out;
    for (size_t i = 0; i < std::size(kCommands); ++i)
        out += fmt::format("{}'{}'", i == 0 ? "" : i + 1 == std::size(kCommands) ? " or " : ", ", kCommands[i].verb);
    return out;
}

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
        if (t.empty()) continue;
        auto fail = [&](const std::string& why) { script.errors.push_back(fmt::format("line {}: {}", lineNo, why)); };
        InputScriptEvent ev;
        ev.line = lineNo;
        std::string error;
        if (!Number(t[0], ev.time) || ev.time < 0) {
            error = fmt::format("'{}' is not a time in seconds", t[0]);
        } else if (auto command = FindCommand(t); !command) {
            error = "expected " + VerbList();
        } else {
            error = command->first->parse(t, command->second, ev);
        }
        if (error.empty()) {
            script.events.push_back(std::move(ev));
            continue;
        }
        fail(error);
        if (script.errors.size() >= kMaxFaultyLines) {
            script.errors.push_back(
                fmt::format("line {}: {} faulty lines; the rest of the script is not read", lineNo, kMaxFaultyLines));
            break;
        }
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
