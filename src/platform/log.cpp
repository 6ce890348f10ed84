/*
 * Sends each log line first to the live captures and counters, then to one spdlog logger on
 * stderr. Captures and counters enter themselves in process-wide lists when built and leave them
 * when destroyed, and WriteLine walks those lists. One mutex guards the lists and what their
 * members gather. The console level is applied only afterwards, inside spdlog, so a line hidden on
 * the console is still captured and counted.
 */
#include "platform/log.h"

#include <algorithm>
#include <mutex>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace Tolvan::Platform {
namespace {

// One log for the process, shared by every world. Lines come from every thread (the background file writer's reports among them): the captures and
// counters are only touched under this lock. spdlog's "_mt" logger locks by itself.
std::mutex& Lock() {
    // Built on first use, so logging works even from another static's constructor.
    static std::mutex m;
    return m;
}

std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> captures;
    return captures;
}

std::vector<LogCounter*>& Counters() {
    static std::vector<LogCounter*> counters;
    return counters;
}

spdlog::logger& Logger() {
    // The initializer runs once, on the first call from whichever thread, so the logger is
    // registered under its name a single time.
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("tolvan");
        l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        l->set_level(spdlog::level::info);
        // Libraries that log through spdlog's default logger (the embedded service) write through
        // this one too: one log on stderr, and stdout left to what a script reads.
        spdlog::set_default_logger(l);
        return l;
    }();
    return *logger;
}

spdlog::level::level_enum ToSpd(LogLevel l) {
    switch (l) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

} // namespace

// The mutex is not recursive: calling this with it held would deadlock. It is released before the
// console write, so threads do not queue on it for output, but console order may differ from
// capture order.
void Log::WriteLine(LogLevel level, std::string_view text, std::string_view context) {
    {
        std::lock_guard lock(Lock());
        for (LogCapture* c : Captures()) c->lines_.push_back({level, std::string(text), std::string(context)});
        // The level's value is the index, Debug 0 to Error 3, so a new level needs a larger
        // counts_.
        for (LogCounter* c : Counters()) ++c->counts_[static_cast<size_t>(level)];
    }
    // The text is passed as an argument, not as the format, so braces in it are printed as they
    // are.
    if (context.empty())
        Logger().log(ToSpd(level), "{}", text);
    else
        Logger().log(ToSpd(level), "{}: {}", context, text);
}

void Log::Write(LogLevel level, std::string_view text) { WriteLine(level, text, {}); }

// Called only for the setup done on the logger's first use.
void Log::ShareWithLibraries() { Logger(); }


// Names match exactly, in lower case: "Warning" returns false and changes nothing.
bool Log::SetLevel(std::string_view name) {
    static const std::pair<std::string_view, spdlog::level::level_enum> names[] = {
        {"debug", spdlog::level::debug}, {"info", spdlog::level::info}, {"warning", spdlog::level::warn},
        {"warn", spdlog::level::warn},   {"error", spdlog::level::err}, {"off", spdlog::level::off}};
    for (auto& [n, l] : names) {
        if (n == name) {
            Logger().set_level(l);
            spdlog::set_level(l); // libraries that log through the default logger (the embedded service)
            return true;
        }
    }
    return false;
}

LogCapture::LogCapture() {
    std::lock_guard lock(Lock());
    Captures().push_back(this);
}
LogCapture::~LogCapture() {
    std::lock_guard lock(Lock());
    auto& c = Captures();
    // Removes by address, so captures may end in any order.
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

LogCounter::LogCounter() {
    std::lock_guard lock(Lock());
    Counters().push_back(this);
}
LogCounter::~LogCounter() {
    std::lock_guard lock(Lock());
    auto& c = Counters();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

// Ignores the context: the same text logged about two objects counts as 2.
int LogCapture::Count(LogLevel level, std::string_view text) const {
    std::lock_guard lock(Lock());
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const LogLine& l) { return l.level == level && l.text == text; }));
}

// An empty context matches only lines written without one.
int LogCapture::Count(LogLevel level, std::string_view text, std::string_view context) const {
    std::lock_guard lock(Lock());
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text == text && l.context == context;
    }));
}

std::vector<LogLine> LogCapture::Snapshot() const {
    std::lock_guard lock(Lock());
    // The copy is made before the lock is released.
    return lines_;
}

void LogCapture::Clear() {
    std::lock_guard lock(Lock());
    lines_.clear();
}

uint64_t LogCounter::Count(LogLevel level) const {
    std::lock_guard lock(Lock());
    return counts_[static_cast<size_t>(level)];
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(Lock());
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) {
                           if (l.text.find(fragment) != std::string::npos) return true;
                           // With context "Door" and text "open", the fragment "Door: op" is found
                           // only in the joined form. Lines without a context are left out, or ":
                           // open" would match a prefix the console never shows.
                           return !l.context.empty() &&
                                  (l.context + ": " + l.text).find(fragment) != std::string::npos;
                       });
}

} // namespace Tolvan::Platform
