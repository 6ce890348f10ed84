#pragma once
// A data asset's reference to a prefab by address (in content: the address as a string). The
// template is built on first use and kept while the reference, or a copy of it, is alive.
#include <memory>
#include <string>

#include "platform/assets/assets.h"

namespace Tolvan::Platform {

class PrefabReference {
public:
    std::string address;

    PrefabReference() = default;
    explicit PrefabReference(std::string a) : address(std::move(a)) {}

    // The inactive template to copy; null (logged) when the address names no prefab.
    GameObject* Template() const;
    bool Empty() const { return address.empty(); }

private:
    struct Hold {
        AsyncHandle handle;
        std::string address;
        std::weak_ptr<const void> life; // the template's
        ~Hold() { handle.Release(); }
    };
    mutable std::shared_ptr<Hold> hold_;
};

template <>
struct FieldTraits<PrefabReference> {
    static void Copy(PrefabReference& d, const PrefabReference& s, const CopyContext&) { d = s; }
    static void Read(PrefabReference& d, const nlohmann::json& j, ReadContext&) {
        d = PrefabReference(j.is_string() ? j.get<std::string>() : std::string());
    }
};

} // namespace Tolvan::Platform
