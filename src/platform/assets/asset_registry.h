#pragma once
// The catalogue of content files under assets/: every *.json file with an "address" (its id),
// "labels" and a "type". Engine services read entries directly (models, audio); game code loads
// through the asynchronous loads of assets.h.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tolvan::Platform {

struct AssetEntry {
    std::string address;
    std::vector<std::string> labels;
    std::string type;
    std::filesystem::path file;
    nlohmann::ordered_json data; // the whole file
    // A number of its own each time an entry is added or replaced: what is derived from an entry's
    // data (a layout in its plain form) is kept while the entry's revision stays the same.
    uint64_t revision = 0;
};

class AssetRegistry {
public:
    static AssetRegistry& Get();
    // Reads the catalogue of a content folder (the build's asset folder by default). Files that do
    // not parse are reported and left out.
    void Scan(const std::filesystem::path& root);
    void ScanDefault();
    // Adds or replaces one entry (tests and generated content).
    void Add(AssetEntry entry);
    const AssetEntry* Find(const std::string& address) const;
    std::vector<const AssetEntry*> FindByLabel(const std::string& label) const;
    // Address or label: the address wins.
    std::vector<const AssetEntry*> Resolve(const std::string& key) const;
    const std::filesystem::path& Root() const { return root_; }
    size_t Count() const { return entries_.size(); }
    // Drops the entries and what was derived from them.
    void Clear();

    // What is derived from an entry (a prefab's or a layout's template), kept by use and address
    // beside the entries it came from, with the entry's revision when it was made: the revisions
    // are this registry's own, so nothing derived from another registry's entries is ever kept here.
    struct Derived {
        uint64_t revision = 0;
        std::shared_ptr<const void> value;
    };
    Derived& Kept(const std::string& key) { return kept_[key]; }
    // Tells registries apart: a revision means something only in the registry that gave it.
    uint64_t Serial() const { return serial_; }

private:
    std::vector<AssetEntry> entries_;
    std::filesystem::path root_;
    uint64_t revisions_ = 0;
    std::unordered_map<std::string, Derived> kept_;
    static inline uint64_t registriesMade_ = 0;
    uint64_t serial_ = ++registriesMade_;
};

} // namespace Tolvan::Platform
