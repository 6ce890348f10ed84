#include "platform/bounded_json.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Tolvan::Platform {

namespace {

using json = nlohmann::ordered_json;

// Builds the value from the parser's events. An ordered object looks keys up by walking its
// members; each open object here keeps a hash index of its keys instead.
class Builder : public nlohmann::json_sax<json> {
public:
    explicit Builder(size_t maxDepth) : _maxDepth(maxDepth) {}

    json root;
    bool trimmed = false;

    bool null() override { return Put(json(nullptr)); }
    bool boolean(bool v) override { return Put(json(v)); }
    bool number_integer(number_integer_t v) override { return Put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Put(json(v)); }
    bool string(string_t& v) override { return Put(json(std::move(v))); }
    bool binary(binary_t& v) override { return Put(json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return Begin(json::object()); }
    bool start_array(std::size_t) override { return Begin(json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& k) override {
        if (_skipping == 0) _open.back().key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        _failed = true;
        return false;
    }
    bool Failed() const { return _failed; }

private:
    struct OpenContainer {
        json* container;
        std::string key; // the member being read, in an object
        std::unordered_map<std::string, size_t> index;
    };

    // Places a finished value in the container that is open, or as the root.
    json* Place(json&& v) {
        if (_open.empty()) {
            root = std::move(v);
            return &root;
        }
        OpenContainer& o = _open.back();
        if (o.container->is_array()) {
            o.container->get_ref<json::array_t&>().push_back(std::move(v));
            return &o.container->get_ref<json::array_t&>().back();
        }
        // The ordered object is a vector of members underneath: placed by position, not looked up.
        auto& members = static_cast<std::vector<json::object_t::value_type>&>(o.container->get_ref<json::object_t&>());
        auto [at, added] = o.index.emplace(o.key, members.size());
        if (!added) {
            members[at->second].second = std::move(v);
            return &members[at->second].second;
        }
        members.emplace_back(std::move(o.key), std::move(v));
        return &members.back().second;
    }

    bool Put(json&& v) {
        if (_skipping == 0) Place(std::move(v));
        return true;
    }

    bool Begin(json&& empty) {
        if (_skipping > 0 || _open.size() >= _maxDepth) {
            ++_skipping;
            trimmed = true;
            return true;
        }
        json* c = Place(std::move(empty));
        _open.push_back({c, {}, {}});
        return true;
    }

    bool Close() {
        if (_skipping > 0) --_skipping;
        else _open.pop_back();
        return true;
    }

    size_t _maxDepth;
    size_t _skipping = 0; // depth inside a left-out container
    bool _failed = false;
    std::vector<OpenContainer> _open;
};

} // namespace

BoundedJsonResult ParseBoundedJson(std::string_view text, size_t maxDepth) {
    Builder builder(maxDepth);
    BoundedJsonResult result;
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    if (!ok || builder.Failed()) {
        result.value = json(json::value_t::discarded);
        return result;
    }
    result.value = std::move(builder.root);
    result.trimmed = builder.trimmed;
    return result;
}

} // namespace Tolvan::Platform
