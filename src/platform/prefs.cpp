/*
 * Holds the preferences in one in-memory store, split into integer, float and string sections, and
 * moves it to and from a JSON file. The getters, setters and deletes first call EnsureOpen, so the
 * default file is read on first use unless Open has already picked one. Changes stay in memory
 * until Save or SaveInBackground turns the whole store into text for the shared DurableWriter.
 */
#include "platform/prefs.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/durable_writer.h"
#include "platform/log.h"

namespace Tolvan::Platform {
namespace {

struct Store {
    std::filesystem::path path;
    nlohmann::json ints = nlohmann::json::object();
    nlohmann::json floats = nlohmann::json::object();
    nlohmann::json strings = nlohmann::json::object();
    bool opened = false;
};

Store& S() {
    static Store s;
    return s;
}

void Load() {
    Store& s = S();
    // Emptying the sections first means that each early return below leaves plain defaults, with
    // nothing kept from a file opened before.
    s.ints = nlohmann::json::object();
    s.floats = nlohmann::json::object();
    s.strings = nlohmann::json::object();
    // A text of the file still waiting to be written is the newest one.
    DurableWriter::Shared().Flush(s.path);
    std::error_code ec;
    if (!std::filesystem::exists(s.path, ec)) return;
    std::ifstream in(s.path);
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off: bad syntax comes back as a discarded value.
    auto j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Warningf("Preferences file {} is unreadable; using defaults", s.path.string());
        return;
    }
    // A section or a value of the wrong type falls back to the defaults, said in the log so that
    // a setting that seems to be forgotten can be traced to the file.
    auto take = [&](const char* name, nlohmann::json& into, auto isType) {
        if (!j.contains(name)) return;
        if (!j[name].is_object()) {
            Log::Warningf("Preferences file {}: '{}' is not an object; its settings use their defaults", s.path.string(),
                          name);
            return;
        }
        for (auto& [k, v] : j[name].items()) {
            if (isType(v)) into[k] = v;
            else Log::Warningf("Preferences file {}: '{}.{}' has the wrong type; it uses its default", s.path.string(), name, k);
        }
    };
    take("ints", s.ints, [](const nlohmann::json& v) { // whole numbers an int holds
        // Unsigned values are tested first because reading a huge one as int64_t would wrap:
        // 18446744073709551615 would turn into -1 and pass the range test below. A value of
        // 3000000000 is refused here, being above 2147483647.
        if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max());
        return v.is_number_integer() && v.get<int64_t>() >= std::numeric_limits<int>::min() &&
               v.get<int64_t>() <= std::numeric_limits<int>::max();
    });
    // Whole numbers pass too, so a 1 typed into the file reads back as 1.0.
    take("floats", s.floats, [](const nlohmann::json& v) { return v.is_number(); });
    take("strings", s.strings, [](const nlohmann::json& v) { return v.is_string(); });
}

void EnsureOpen() {
    if (!S().opened) Prefs::Open(Prefs::DefaultPath());
}

} // namespace

std::filesystem::path Prefs::DefaultPath() {
    // An empty variable counts as unset. This one names the file itself, while the ones below give
    // a base folder; with none of them set, the system's temporary folder is used.
    if (const char* f = std::getenv("TOLVAN_PREFS_FILE"); f && *f) return f;
    std::filesystem::path base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::filesystem::path(h) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return base / "tolvan-rider" / "prefs.json";
}

// Load replaces the sections, so changes not yet handed to the writer are dropped, even when the
// same file is opened again.
void Prefs::Open(const std::filesystem::path& file) {
    S().path = file;
    S().opened = true;
    Load();
}

const std::filesystem::path& Prefs::Path() {
    EnsureOpen();
    return S().path;
}

int Prefs::GetInt(const std::string& key, int fallback) {
    EnsureOpen();
    auto& m = S().ints;
    // The contains test also keeps the store unchanged: operator[] on a missing key would insert a
    // null, which get<int> cannot convert.
    return m.contains(key) ? m[key].get<int>() : fallback;
}
float Prefs::GetFloat(const std::string& key, float fallback) {
    EnsureOpen();
    auto& m = S().floats;
    return m.contains(key) ? m[key].get<float>() : fallback;
}
std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    EnsureOpen();
    auto& m = S().strings;
    return m.contains(key) ? m[key].get<std::string>() : fallback;
}
void Prefs::SetInt(const std::string& key, int v) {
    EnsureOpen();
    S().ints[key] = v;
}
void Prefs::SetFloat(const std::string& key, float v) {
    EnsureOpen();
    S().floats[key] = v;
}
void Prefs::SetString(const std::string& key, const std::string& v) {
    EnsureOpen();
    S().strings[key] = v;
}
bool Prefs::HasKey(const std::string& key) {
    EnsureOpen();
    // The sections are separate, so one key can hold an int and a string at once; DeleteKey
    // therefore erases it from all three.
    return S().ints.contains(key) || S().floats.contains(key) || S().strings.contains(key);
}
void Prefs::DeleteKey(const std::string& key) {
    EnsureOpen();
    S().ints.erase(key);
    S().floats.erase(key);
    S().strings.erase(key);
}
void Prefs::DeleteAll() {
    EnsureOpen();
    S().ints = nlohmann::json::object();
    S().floats = nlohmann::json::object();
    S().strings = nlohmann::json::object();
}

namespace {

// Hands the store's text to the shared writer; the failure is logged from there.
void HandOver() {
    EnsureOpen();
    Store& s = S();
    nlohmann::json j = {{"ints", s.ints}, {"floats", s.floats}, {"strings", s.strings}};
    // The callback holds its own copy of the path, since the store may have been pointed at
    // another file by the time a failure is reported.
    DurableWriter::Shared().Write(
        s.path, j.dump(2),
        [path = s.path](AtomicWriteFailure failure) {
            const std::filesystem::path shown =
                failure == AtomicWriteFailure::TemporaryFile ? std::filesystem::path(path.string() + ".tmp") : path;
            Log::Errorf("Could not write preferences to {}", shown.string());
        },
        true);
}

} // namespace

bool Prefs::Save() {
    HandOver();
    // Flushing after the hand-over is what makes this call wait and gives it a result to return.
    return DurableWriter::Shared().Flush(S().path);
}

void Prefs::SaveInBackground() { HandOver(); }

} // namespace Tolvan::Platform
