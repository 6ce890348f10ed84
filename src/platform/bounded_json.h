#pragma once
// Parsing JSON from outside (a service's answer, a stored record) into an order-keeping value, in
// time linear in the text and with bounded nesting: objects and arrays deeper than `maxDepth` are
// left out (their member or element is dropped), so nothing later walks a deep value recursively.
// Member order is kept; a repeated key keeps its first place and takes the last value.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Tolvan::Platform {

struct BoundedJsonResult {
    nlohmann::ordered_json value; // discarded() when the text is not JSON
    bool trimmed = false;         // something nested deeper than the bound was left out
};

BoundedJsonResult ParseBoundedJson(std::string_view text, size_t maxDepth);

} // namespace Tolvan::Platform
