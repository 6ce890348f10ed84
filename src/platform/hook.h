#pragma once
// An event hook: an ordered list of listeners called with the hook's arguments.
// Listeners bound as (target object, member function) are part of the owner's editor state: copying
// a template remaps their targets into the copy. Plain callables added in code are not copied.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/object.h"

namespace Tolvan::Platform {

class CopyContext;

template <class... Args>
class Hook {
public:
    using Fn = std::function<void(Args...)>;

    // Binds a member function of a target object; the listener is skipped once the target is gone.
    template <class T, class R, class... P>
    void AddListener(T* target, R (T::*method)(P...)) {
        Listener l;
        l.target = target;
        l.life = target->LifeToken();
        l.call = [method](Object* o, Args... a) { (static_cast<T*>(o)->*method)(a...); };
        l.key = KeyOf(method);
        listeners_.push_back(std::move(l));
    }
    // Binds a member function of a target object that takes no arguments (the hook's are dropped).
    template <class T, class R>
    void AddListener(T* target, R (T::*method)()) requires(sizeof...(Args) > 0) {
        Listener l;
        l.target = target;
        l.life = target->LifeToken();
        l.call = [method](Object* o, Args...) { (static_cast<T*>(o)->*method)(); };
        l.key = KeyOf(method);
        listeners_.push_back(std::move(l));
    }
    // A plain callable; returns an id for RemoveListener.
    uint64_t AddListener(Fn fn) {
        Listener l;
        l.plain = std::move(fn);
        l.id = ++nextId_;
        listeners_.push_back(std::move(l));
        return l.id;
    }

    template <class T, class M>
    void RemoveListener(T* target, M method) {
        auto key = KeyOf(method);
        auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
            return l.target == static_cast<Object*>(target) && l.key == key;
        });
        if (it != listeners_.end()) listeners_.erase(it);
    }
    void RemoveListener(uint64_t id) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.id == id; });
        if (it != listeners_.end()) listeners_.erase(it);
    }
    void RemoveAllListeners() { listeners_.clear(); }

    // Calls every listener in order. Listeners added during the call wait for the next one.
    void Invoke(Args... args) {
        auto snapshot = listeners_;
        for (auto& l : snapshot) {
            if (l.plain) {
                l.plain(args...);
            } else if (!l.life.expired()) {
                l.call(l.target, args...);
            }
        }
    }
    void operator()(Args... args) { Invoke(args...); }

    size_t ListenerCount() const { return listeners_.size(); }
    bool Empty() const { return listeners_.empty(); }

    // Copies the member-bound listeners of `src`, remapping targets that lie in the copied hierarchy.
    template <class Remap>
    void CopyBoundFrom(const Hook& src, const Remap& remap) {
        listeners_.clear();
        for (auto& l : src.listeners_) {
            if (l.plain) continue;
            Listener c = l;
            c.target = remap(l.target);
            c.life = c.target->LifeToken();
            listeners_.push_back(std::move(c));
        }
    }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    template <class M>
    static Key KeyOf(M method) {
        static_assert(sizeof(M) <= sizeof(Key));
        Key k{};
        std::memcpy(k.data(), &method, sizeof(M));
        return k;
    }
    struct Listener {
        Object* target = nullptr;
        std::weak_ptr<const void> life;
        std::function<void(Object*, Args...)> call;
        Key key{};
        Fn plain;
        uint64_t id = 0;
    };
    std::vector<Listener> listeners_;
    uint64_t nextId_ = 0;
};

} // namespace Tolvan::Platform
