#include "platform/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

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
    s.ints = nlohmann::json::object();
    s.floats = nlohmann::json::object();
    s.strings = nlohmann::json::object();
    std::error_code ec;
    if (!std::filesystem::exists(s.path, ec)) return;
    std::ifstream in(s.path);
    std::stringstream text;
    text << in.rdbuf();
    auto j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Warningf("Preferences file {} is unreadable; using defaults", s.path.string());
        return;
    }
    auto take = [&](const char* name, nlohmann::json& into, auto isType) {
        if (!j.contains(name) || !j[name].is_object()) return;
        for (auto& [k, v] : j[name].items())
            if (isType(v)) into[k] = v;
    };
    take("ints", s.ints, [](const nlohmann::json& v) { return v.is_number_integer(); });
    take("floats", s.floats, [](const nlohmann::json& v) { return v.is_number(); });
    take("strings", s.strings, [](const nlohmann::json& v) { return v.is_string(); });
}

void EnsureOpen() {
    if (!S().opened) Prefs::Open(Prefs::DefaultPath());
}

} // namespace

std::filesystem::path Prefs::DefaultPath() {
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

bool Prefs::Save() {
    EnsureOpen();
    Store& s = S();
    nlohmann::json j = {{"ints", s.ints}, {"floats", s.floats}, {"strings", s.strings}};
    const std::string text = j.dump(2);
    std::error_code ec;
    if (s.path.has_parent_path()) std::filesystem::create_directories(s.path.parent_path(), ec);
    const std::filesystem::path tmp = s.path.string() + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        Log::Errorf("Could not write preferences to {}", tmp.string());
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), s.path.c_str()) != 0) {
        Log::Errorf("Could not write preferences to {}", s.path.string());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

} // namespace Tolvan::Platform
