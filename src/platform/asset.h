#pragma once
// A shared data asset: one object authored in a content file and referenced by any number of
// components in any scene (configuration, channels, item definitions). Type names end in "SO".
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/fields.h"
#include "platform/object.h"

namespace Tolvan::Platform {

class Asset : public Object {
public:
    virtual void Fields(FieldList&) {}
    // Called once after its fields were read from content.
    virtual void OnLoaded() {}
    const std::string& Address() const { return address_; }
    void SetAddress(std::string a) { address_ = std::move(a); }

    using Factory = std::shared_ptr<Asset> (*)();
    template <class T>
    static void Register(const std::string& typeName) {
        Registry()[typeName] = []() -> std::shared_ptr<Asset> { return std::make_shared<T>(); };
    }
    static std::shared_ptr<Asset> Create(const std::string& typeName) {
        auto it = Registry().find(typeName);
        return it == Registry().end() ? nullptr : it->second();
    }

private:
    static std::unordered_map<std::string, Factory>& Registry() {
        static std::unordered_map<std::string, Factory> r;
        return r;
    }
    std::string address_;
};

} // namespace Tolvan::Platform
