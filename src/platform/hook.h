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

    Hook() = default;
    // A copy holds its own listeners (the same targets and callables).
    Hook(const Hook& o) { CopyAll(o); }
    Hook& operator=(const Hook& o) {
        if (this != &o) CopyAll(o);
        return *this;
    }

    // Binds a member function of a target object; the listener is skipped once the target is gone.
    template <class T, class R, class... P>
    void AddListener(T* target, R (T::*method)(P...)) {
        auto l = std::make_shared<Listener>();
        l->target = target;
        l->life = target->LifeToken();
        l->call = [method](Object* o, Args... a) { (static_cast<T*>(o)->*method)(a...); };
        l->key = KeyOf(method);
        listeners_.push_back(std::move(l));
    }
    // Binds a member function of a target object that takes no arguments (the hook's are dropped).
    template <class T, class R>
    void AddListener(T* target, R (T::*method)()) requires(sizeof...(Args) > 0) {
        auto l = std::make_shared<Listener>();
        l->target = target;
        l->life = target->LifeToken();
        l->call = [method](Object* o, Args...) { (static_cast<T*>(o)->*method)(); };
        l->key = KeyOf(method);
        listeners_.push_back(std::move(l));
    }
    // A plain callable; returns an id for RemoveListener.
    uint64_t AddListener(Fn fn) {
        auto l = std::make_shared<Listener>();
        l->plain = std::move(fn);
        l->id = ++nextId_;
        const uint64_t id = l->id;
        listeners_.push_back(std::move(l));
        return id;
    }

    template <class T, class M>
    void RemoveListener(T* target, M method) {
        auto key = KeyOf(method);
        Remove([&](const Listener& l) { return l.target == static_cast<Object*>(target) && l.key == key; });
    }
    void RemoveListener(uint64_t id) {
        Remove([&](const Listener& l) { return l.id == id; });
    }
    void RemoveAllListeners() {
        for (auto& l : listeners_) l->removed = true;
        Compact();
    }

    // Calls every listener in order. Listeners added during the call wait for the next one; those
    // removed during it are not called any more. No allocation: the list is walked in place, and
    // entries removed meanwhile are dropped once the outermost call returns.
    void Invoke(Args... args) {
        ++invoking_;
        const size_t n = listeners_.size();
        for (size_t i = 0; i < n; ++i) {
            // Held for the call: a listener may add or remove listeners, which moves the list.
            std::shared_ptr<Listener> l = listeners_[i];
            if (l->removed) continue;
            if (l->plain) {
                l->plain(args...);
            } else if (!l->life.expired()) {
                l->call(l->target, args...);
            }
        }
        --invoking_;
        Compact();
    }
    void operator()(Args... args) { Invoke(args...); }

    size_t ListenerCount() const {
        return static_cast<size_t>(
            std::count_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return !l->removed; }));
    }
    bool Empty() const { return ListenerCount() == 0; }

    // Copies the member-bound listeners of `src`, remapping targets that lie in the copied hierarchy.
    template <class Remap>
    void CopyBoundFrom(const Hook& src, const Remap& remap) {
        RemoveAllListeners();
        for (auto& l : src.listeners_) {
            if (l->plain || l->removed) continue;
            auto c = std::make_shared<Listener>(*l);
            c->target = remap(l->target);
            c->life = c->target->LifeToken();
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
        bool removed = false;
    };
    template <class Pred>
    void Remove(Pred match) {
        for (auto& l : listeners_)
            if (!l->removed && match(*l)) {
                l->removed = true;
                break;
            }
        Compact();
    }
    // Drops removed entries unless a call is walking the list.
    void Compact() {
        if (invoking_ > 0) return;
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return l->removed; }),
                         listeners_.end());
    }
    void CopyAll(const Hook& o) {
        RemoveAllListeners();
        for (auto& l : o.listeners_)
            if (!l->removed) listeners_.push_back(std::make_shared<Listener>(*l));
        nextId_ = o.nextId_;
    }
    std::vector<std::shared_ptr<Listener>> listeners_;
    uint64_t nextId_ = 0;
    int invoking_ = 0;
};

} // namespace Tolvan::Platform
