#pragma once
// Editor fields: each component (and each data asset) lists its editor-set fields once, in
// `Fields(FieldList&)`. That one list serves copying a template (values copied, references into the
// copied hierarchy remapped to their counterparts) and reading content files into objects.
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/hook.h"
#include "platform/object.h"

namespace Tolvan::Platform {

class GameObject;
class Component;
class Asset;
class Transform;

// Maps objects of a copied hierarchy to their copies.
class CopyContext {
public:
    explicit CopyContext(const std::unordered_map<const Object*, Object*>& map) : map_(map) {}
    template <class T>
    T* Map(T* p) const {
        if (!p) return nullptr;
        auto it = map_.find(p);
        return it == map_.end() ? p : static_cast<T*>(it->second);
    }

private:
    const std::unordered_map<const Object*, Object*>& map_;
};

// What reading a content file needs from the loader: references by path inside the object being
// built (resolved once the whole hierarchy exists) and shared assets by address.
class ReadContext {
public:
    virtual ~ReadContext() = default;
    // `path` is "" for the root, or child names joined by '/'. Null when it names nothing.
    virtual GameObject* FindObject(const std::string& path) = 0;
    // The object whose component is being read (paths "." and "./a/b" start there); null if none.
    virtual GameObject* CurrentObject() { return nullptr; }
    virtual std::shared_ptr<Asset> FindAsset(const std::string& address) = 0;
    virtual void Defer(std::function<void()> fix) = 0;
    virtual void Warn(const std::string& text) = 0;
};

struct FieldOps {
    void (*copy)(void* dst, const void* src, const CopyContext&);
    void (*read)(void* dst, const nlohmann::json&, ReadContext&);
};

template <class T, class = void>
struct FieldTraits;

class FieldList {
public:
    struct Entry {
        const char* name;
        void* ptr;
        const FieldOps* ops;
    };
    template <class T>
    FieldList& operator()(const char* name, T& field);
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

template <class T>
const FieldOps* OpsFor() {
    static const FieldOps ops{
        [](void* d, const void* s, const CopyContext& c) { FieldTraits<T>::Copy(*static_cast<T*>(d), *static_cast<const T*>(s), c); },
        [](void* d, const nlohmann::json& j, ReadContext& r) { FieldTraits<T>::Read(*static_cast<T*>(d), j, r); }};
    return &ops;
}

template <class T>
FieldList& FieldList::operator()(const char* name, T& field) {
    entries_.push_back({name, &field, OpsFor<T>()});
    return *this;
}

// Copies every field of `src` into `dst` (two objects of the same type).
template <class T>
void CopyFields(T& dst, const T& src, const CopyContext& ctx) {
    FieldList d, s;
    dst.Fields(d);
    const_cast<T&>(src).Fields(s);
    for (size_t i = 0; i < d.Entries().size(); ++i) d.Entries()[i].ops->copy(d.Entries()[i].ptr, s.Entries()[i].ptr, ctx);
}

// Reads a reference given as a path inside the object being built ("a/b", or {"path": "a/b"}; "."
// and "./a/b" start at the object whose component is read): `resolve` runs with the object found
// there once the whole hierarchy exists. False for null.
bool ReadObjectPath(const nlohmann::json& j, ReadContext& r, std::function<void(GameObject&)> resolve);

// Reads the members of `j` that name fields; unknown members are reported through the context.
void ReadFields(FieldList& list, const nlohmann::json& j, ReadContext& ctx, const std::string& owner);

// ---- traits ----

// Plain values: numbers, bools, strings, enums.
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, std::string>>> {
    static void Copy(T& d, const T& s, const CopyContext&) { d = s; }
    static void Read(T& d, const nlohmann::json& j, ReadContext&) { d = j.get<T>(); }
};
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Copy(T& d, const T& s, const CopyContext&) { d = s; }
    static void Read(T& d, const nlohmann::json& j, ReadContext&) { d = static_cast<T>(j.get<std::underlying_type_t<T>>()); }
};

template <int N>
struct FieldTraits<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static void Copy(V& d, const V& s, const CopyContext&) { d = s; }
    static void Read(V& d, const nlohmann::json& j, ReadContext&) {
        for (int i = 0; i < N && i < static_cast<int>(j.size()); ++i) d[i] = j[i].get<float>();
    }
};
template <>
struct FieldTraits<glm::quat> {
    static void Copy(glm::quat& d, const glm::quat& s, const CopyContext&) { d = s; }
    // Content gives rotations as Euler degrees [x, y, z].
    static void Read(glm::quat& d, const nlohmann::json& j, ReadContext&);
};

// References to scene objects and components: remapped into a copy, read as paths.
template <class T>
struct FieldTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_base_of_v<Asset, T>>> {
    static void Copy(T*& d, T* const& s, const CopyContext& c) { d = c.Map(s); }
    static void Read(T*& d, const nlohmann::json& j, ReadContext& r);
};

// Transform references follow their object: remapped into a copy, read as paths.
template <>
struct FieldTraits<Transform*> {
    static void Copy(Transform*& d, Transform* const& s, const CopyContext& c);
    static void Read(Transform*& d, const nlohmann::json& j, ReadContext& r);
};

// Shared data assets: the same asset in every copy, read by address.
template <class T>
struct FieldTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static void Copy(std::shared_ptr<T>& d, const std::shared_ptr<T>& s, const CopyContext&) { d = s; }
    static void Read(std::shared_ptr<T>& d, const nlohmann::json& j, ReadContext& r) {
        if (j.is_null()) {
            d.reset();
            return;
        }
        auto a = r.FindAsset(j.get<std::string>());
        d = std::dynamic_pointer_cast<T>(a);
        if (!d) r.Warn("no asset of the right kind at address " + j.get<std::string>());
    }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void Copy(std::vector<T>& d, const std::vector<T>& s, const CopyContext& c) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) FieldTraits<T>::Copy(d[i], s[i], c);
    }
    static void Read(std::vector<T>& d, const nlohmann::json& j, ReadContext& r) {
        d.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) FieldTraits<T>::Read(d[i], j[i], r);
    }
};

template <class... A>
struct FieldTraits<Hook<A...>> {
    static void Copy(Hook<A...>& d, const Hook<A...>& s, const CopyContext& c) {
        d.CopyBoundFrom(s, [&](Object* o) { return c.Map(o); });
    }
    // Hooks are wired in code by the scenes, never in content.
    static void Read(Hook<A...>&, const nlohmann::json&, ReadContext& r) { r.Warn("hooks are wired in code, not in content"); }
};

// Plain records that list their own fields.
template <class T>
concept HasFields = requires(T& t, FieldList& l) { t.Fields(l); };

template <class T>
struct FieldTraits<T, std::enable_if_t<HasFields<T> && !std::is_base_of_v<Object, T>>> {
    static void Copy(T& d, const T& s, const CopyContext& c) { CopyFields(d, s, c); }
    static void Read(T& d, const nlohmann::json& j, ReadContext& r) {
        FieldList l;
        d.Fields(l);
        ReadFields(l, j, r, "record");
    }
};

} // namespace Tolvan::Platform
