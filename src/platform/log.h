#pragma once
// The engine's debug log: information, warning and error lines through spdlog, plus a capture
// that tests read to check what was logged.
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

namespace Tolvan::Platform {

enum class LogLevel { Debug, Info, Warning, Error };

class Object;

struct LogLine {
    LogLevel level;
    std::string text;
    std::string context; // the name of the object the line is about; empty: none
};

class Log {
public:
    static void Write(LogLevel level, std::string_view text);
    // A line about an object (a component or its scene object): the text stays as given, the console
    // shows "context: text".
    static void Write(LogLevel level, std::string_view text, const Object& context);
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text, const Object& context) { Write(LogLevel::Info, text, context); }
    static void Warning(std::string_view text, const Object& context) { Write(LogLevel::Warning, text, context); }
    static void Error(std::string_view text, const Object& context) { Write(LogLevel::Error, text, context); }

    template <class... A> static void Infof(fmt::format_string<A...> f, A&&... a) { Info(fmt::format(f, std::forward<A>(a)...)); }
    template <class... A> static void Warningf(fmt::format_string<A...> f, A&&... a) { Warning(fmt::format(f, std::forward<A>(a)...)); }
    template <class... A> static void Errorf(fmt::format_string<A...> f, A&&... a) { Error(fmt::format(f, std::forward<A>(a)...)); }
    template <class... A>
    static void Warningf(const Object& context, fmt::format_string<A...> f, A&&... a) {
        Warning(fmt::format(f, std::forward<A>(a)...), context);
    }
    template <class... A>
    static void Errorf(const Object& context, fmt::format_string<A...> f, A&&... a) {
        Error(fmt::format(f, std::forward<A>(a)...), context);
    }

    // Makes this log the one of libraries that log through spdlog's default logger (the embedded
    // service): their lines go to stderr beside the game's. Writing a line or setting the level does it too.
    static void ShareWithLibraries();
    // "debug", "info", "warning"/"warn", "error", "off"; unknown names keep the level and return false.
    static bool SetLevel(std::string_view name);

private:
    static void WriteLine(LogLevel level, std::string_view text, std::string_view context);
};

// Records every line written while it lives (at any console level), from any thread. Captures nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines themselves: read them while no other thread logs (Count and Contains may be asked
    // at any time).
    const std::vector<LogLine>& Lines() const { return lines_; }
    // A copy of the lines, safe while other threads log.
    std::vector<LogLine> Snapshot() const;
    // How many lines of that level have exactly this text.
    int Count(LogLevel level, std::string_view text) const;
    // How many lines of that level have exactly this text and this context.
    int Count(LogLevel level, std::string_view text, std::string_view context) const;
    // Whether a line holds the fragment, in its text or as the console shows it ("context: text").
    bool Contains(std::string_view fragment) const;
    void Clear();

private:
    friend class Log;
    std::vector<LogLine> lines_;
};

// Counts the lines of each level written while it lives, keeping none of them: for a whole
// program's life, where a capture would grow without end.
class LogCounter {
public:
    LogCounter();
    ~LogCounter();
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;

    uint64_t Count(LogLevel level) const;

private:
    friend class Log;
    uint64_t counts_[4] = {};
};

} // namespace Tolvan::Platform
