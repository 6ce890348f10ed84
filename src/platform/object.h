#pragma once
// Base of everything the engine owns by identity: scene objects, components and shared data assets.
// An object's life token expires the moment it is destroyed, so holders of weak references
// (tweens, routines, asynchronous completions) can tell whether it still exists.
#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan::Platform {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    uint64_t InstanceId() const { return id_; }

    // Expires when the object is destroyed (not when it is only marked for destruction).
    std::weak_ptr<const void> LifeToken() const { return life_; }

protected:
    std::string name_;

private:
    uint64_t id_;
    std::shared_ptr<const void> life_;
};

// True when the weak token of an object still refers to a live object.
inline bool Alive(const std::weak_ptr<const void>& token) { return !token.expired(); }

} // namespace Tolvan::Platform
