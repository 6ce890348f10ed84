#pragma once
// The local preference store: integers, floats and strings by key, with defaults, kept in a file in
// the user's config folder. Saving writes a temporary file and renames it over the old one, so a
// crash never leaves a half-written file; an unreadable file gives defaults and a warning.
#include <filesystem>
#include <string>

namespace Tolvan::Platform {

class Prefs {
public:
    // The file used from now on; reads it. Without a call, the user's config folder is used
    // ($TOLVAN_PREFS_FILE, else $XDG_CONFIG_HOME/tolvan-rider/prefs.json, else ~/.config/...).
    static void Open(const std::filesystem::path& file);
    static std::filesystem::path DefaultPath();
    static const std::filesystem::path& Path();

    static int GetInt(const std::string& key, int fallback = 0);
    static float GetFloat(const std::string& key, float fallback = 0);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static void SetInt(const std::string& key, int v);
    static void SetFloat(const std::string& key, float v);
    static void SetString(const std::string& key, const std::string& v);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the store to disk; false (and an error in the log) when it could not.
    static bool Save();
    // Hands the store's text to the shared DurableWriter and returns at once (for a frame that
    // must not wait for the disk); a failure is logged from the writer. Opening the file again
    // reads the newest text.
    static void SaveInBackground();
};

} // namespace Tolvan::Platform
