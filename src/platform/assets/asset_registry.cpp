/*
 * Reads a folder of JSON files into a list of entries that can be found by address or by label.
 * Scan gathers and sorts the paths, parses each file and passes it to Add, which gives it a
 * revision and settles duplicates. Lookups return pointers into the list itself, so none may be
 * kept across Clear.
 */
#include "platform/assets/asset_registry.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace Tolvan::Platform {

AssetRegistry& AssetRegistry::Get() {
    static AssetRegistry r;
    return r;
}

// The revision counter isn't reset, so entries added afterwards never reuse an earlier number.
void AssetRegistry::Clear() {
    entries_.clear();
    kept_.clear();
}

void AssetRegistry::ScanDefault() {
    std::filesystem::path root = TOLVAN_ASSET_DIR;
    // A variable that is set but empty counts as not set, and the built-in folder stays.
    if (const char* env = std::getenv("TOLVAN_ASSETS"); env && *env) root = env;
    Scan(root);
}

void AssetRegistry::Scan(const std::filesystem::path& root) {
    root_ = root;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        Log::Errorf("Asset folder {} not found", root.string());
        return;
    }
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    std::sort(files.begin(), files.end()); // the same order on every machine
    for (auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions switched off, broken text yields a discarded value, so one bad file is
        // skipped and the scan goes on.
        auto j = nlohmann::ordered_json::parse(text.str(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            Log::Errorf("Content file {} does not parse; left out", file.string());
            continue;
        }
        if (!j.contains("address") || !j["address"].is_string()) continue; // not an addressable asset
        AssetEntry e;
        e.address = j["address"].get<std::string>();
        e.type = j.value("type", std::string());
        if (j.contains("labels") && j["labels"].is_array())
            for (auto& l : j["labels"])
                if (l.is_string()) e.labels.push_back(l.get<std::string>());
        e.file = file;
        e.data = std::move(j);
        Add(std::move(e));
    }
}

void AssetRegistry::Add(AssetEntry entry) {
    entry.revision = ++revisions_;
    for (auto& e : entries_) {
        if (e.address == entry.address) {
            Log::Warningf("Asset address '{}' is defined twice; {} wins", entry.address, entry.file.string());
            // The replacement takes the old entry's place in the list but carries a new revision,
            // which tells the two apart.
            e = std::move(entry);
            return;
        }
    }
    entries_.push_back(std::move(entry));
}

const AssetEntry* AssetRegistry::Find(const std::string& address) const {
    for (auto& e : entries_)
        if (e.address == address) return &e;
    return nullptr;
}

std::vector<const AssetEntry*> AssetRegistry::FindByLabel(const std::string& label) const {
    std::vector<const AssetEntry*> out;
    for (auto& e : entries_)
        if (std::find(e.labels.begin(), e.labels.end(), label) != e.labels.end()) out.push_back(&e);
    return out;
}

std::vector<const AssetEntry*> AssetRegistry::Resolve(const std::string& key) const {
    // An address hides any label spelled the same. When neither matches, the result is empty.
    if (const AssetEntry* e = Find(key)) return {e};
    return FindByLabel(key);
}

} // namespace Tolvan::Platform
