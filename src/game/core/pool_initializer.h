#pragma once
// A pool of copies of one template object: a last-in, first-out stack of inactive copies, with a
// capacity beyond which given-back copies are destroyed. Copies handed out are not tracked.
#include <string>
#include <vector>

#include "platform/game_object.h"

namespace Tolvan {

class PoolInitializer {
public:
    PoolInitializer(Platform::GameObject* templateObject, bool collectionCheck, int maxSize);
    ~PoolInitializer();
    PoolInitializer(const PoolInitializer&) = delete;
    PoolInitializer& operator=(const PoolInitializer&) = delete;

    // An active copy: the most recently given back one, or a new copy at the root of the active scene.
    Platform::GameObject* GetObject();
    // Gives a copy back: it is made inactive, its tweens and routines (and those of everything in it)
    // are stopped, and it is kept, or destroyed when the stack is full.
    void ReleaseObject(Platform::GameObject* obj);
    // True when the copy's name contains the template's name.
    bool IsFromPool(const Platform::GameObject* obj) const;
    // Destroys every copy kept in the stack; copies handed out stay alive.
    void CleanPool();

    int CountInactive() const { return static_cast<int>(_pool.size()); }
    int CountAll() const { return _countAll; } // copies this pool has created
    Platform::GameObject* Template() const { return _template; }

private:
    Platform::GameObject* _template;
    std::string _templateName;
    bool _collectionCheck;
    int _maxSize;
    std::vector<Platform::GameObject*> _pool;
    int _countAll = 0;
};

} // namespace Tolvan
