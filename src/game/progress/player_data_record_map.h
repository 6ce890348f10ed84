#pragma once
// The map kind of the player record: entries stay in the order they were first added (the stored
// JSON lists them that way). Lookups go through a hash index of the entries, so reading a large
// stored map stays linear. Keys must not be changed through iterators.
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tolvan::Server::SaveLoad {

template <class Key, class Value>
class RecordMap {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using size_type = typename std::vector<value_type>::size_type;

    RecordMap() = default;
    RecordMap(std::initializer_list<value_type> entries) {
        for (const auto& e : entries) insert_or_assign(e.first, e.second);
    }
    RecordMap(const RecordMap&) = default;
    RecordMap& operator=(const RecordMap&) = default;
    RecordMap(RecordMap&& o) noexcept : entries_(std::move(o.entries_)), index_(std::move(o.index_)) { o.clear(); }
    RecordMap& operator=(RecordMap&& o) noexcept {
        entries_ = std::move(o.entries_);
        index_ = std::move(o.index_);
        o.clear();
        return *this;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_type size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.clear();
    }

    iterator find(const Key& key) {
        auto at = index_.find(key);
        return at == index_.end() ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(at->second);
    }
    const_iterator find(const Key& key) const {
        auto at = index_.find(key);
        return at == index_.end() ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(at->second);
    }
    bool contains(const Key& key) const { return find(key) != end(); }
    size_type count(const Key& key) const { return contains(key) ? 1 : 0; }

    // The value under `key`; throws std::out_of_range when there is none.
    Value& at(const Key& key) {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("RecordMap::at: no such key");
        return it->second;
    }
    const Value& at(const Key& key) const {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("RecordMap::at: no such key");
        return it->second;
    }
    // The value under `key`, added at the end with a default value when there is none.
    Value& operator[](const Key& key) {
        auto it = find(key);
        if (it != end()) return it->second;
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, Value{});
        return entries_.back().second;
    }

    // Adds an entry at the end unless the key is there; returns it and whether it was added.
    template <class... Args>
    std::pair<iterator, bool> emplace(const Key& key, Args&&... args) {
        auto it = find(key);
        if (it != end()) return {it, false};
        index_.emplace(key, entries_.size());
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        return {std::prev(entries_.end()), true};
    }
    std::pair<iterator, bool> insert_or_assign(const Key& key, Value value) {
        auto it = find(key);
        if (it != end()) {
            it->second = std::move(value);
            return {it, false};
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
        return {std::prev(entries_.end()), true};
    }

    // Removes the entry; the others keep their order.
    size_type erase(const Key& key) {
        auto it = find(key);
        if (it == end()) return 0;
        erase(it);
        return 1;
    }
    iterator erase(const_iterator pos) {
        const auto at = static_cast<size_t>(pos - entries_.cbegin());
        index_.erase(pos->first);
        auto next = entries_.erase(pos);
        for (size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return next;
    }

    // Equal when the same entries are in the same order.
    bool operator==(const RecordMap& o) const { return entries_ == o.entries_; }

private:
    std::vector<value_type> entries_;
    std::unordered_map<Key, size_t> index_; // key -> its entry's position

};

} // namespace Tolvan::Server::SaveLoad
