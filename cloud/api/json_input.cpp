/*
 * Checks JSON bodies and query parameters and turns each violation into an ApiError with status
 * 400. A handler parses the body, refuses unknown members, then reads each field by type; query
 * strings go the same way, with the list of allowed names first and the typed readers after. The
 * readers rely on that first step, since they look only at the name they are asked for.
 */
#include "cloud/api/json_input.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

using json = nlohmann::ordered_json;

json ParseJsonObject(const std::string& body, int maxDepth) {
    if (body.empty()) throw ApiError(400, ErrorCodes::kMalformedJson, "the request needs a JSON object body");
    bool tooDeep = false;
    // Returning false makes the parser drop a value but not stop, so the flag remembers the excess
    // and drops everything that follows.
    json::parser_callback_t limitDepth = [&](int depth, json::parse_event_t, json&) {
        if (depth > maxDepth) tooDeep = true;
        return !tooDeep;
    };
    json j;
    try {
        j = json::parse(body, limitDepth);
    } catch (const json::parse_error& e) {
        // The parser's own message quotes the bytes it read, which may not be UTF-8: name the place only.
        throw ApiError(400, ErrorCodes::kMalformedJson,
                       fmt::format("the body is not valid JSON (or not UTF-8) at byte {}", e.byte));
    } catch (const json::exception&) {
        // Reached by errors other than syntax, such as a number too large for a double (1e999).
        throw ApiError(400, ErrorCodes::kMalformedJson, "the body is not valid JSON");
    }
    // Must come before the object test: dropping values can leave null at the top, which would
    // then be reported as "must be a JSON object".
    if (tooDeep) throw ApiError(400, ErrorCodes::kMalformedJson, fmt::format("JSON nested deeper than {}", maxDepth));
    if (!j.is_object()) throw ApiError(400, ErrorCodes::kMalformedJson, "the body must be a JSON object");
    return j;
}

// An empty list allows only an empty object, which is how RequireEmptyBody uses it.
void RequireOnlyFields(const json& object, std::initializer_list<const char*> allowed) {
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) throw ApiError(400, ErrorCodes::kUnknownField, fmt::format("unknown field \"{}\"", key));
    }
}

std::string RequireString(const json& object, const char* field) {
    auto it = object.find(field);
    // A null member is present, so it fails the type test below; OptionalString treats it as
    // absent instead.
    if (it == object.end()) throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("\"{}\" is missing", field));
    if (!it->is_string()) throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("\"{}\" must be a string", field));
    return it->get<std::string>();
}

std::optional<std::string> OptionalString(const json& object, const char* field) {
    auto it = object.find(field);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("\"{}\" must be a string", field));
    return it->get<std::string>();
}

double RequireNumber(const json& object, const char* field) {
    auto it = object.find(field);
    if (it == object.end()) throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("\"{}\" is missing", field));
    if (!it->is_number()) throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("\"{}\" must be a number", field));
    double v = it->get<double>();
    if (!std::isfinite(v)) throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("\"{}\" must be finite", field));
    return v;
}

void RequireOnlyParams(const QueryParams& params, std::initializer_list<const char*> allowed) {
    for (const auto& [key, value] : params) {
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) throw ApiError(400, ErrorCodes::kUnknownField, fmt::format("unknown query parameter \"{}\"", key));
    }
    // The parameters are a multimap, and QueryParam returns a single value, so a repeated name is
    // refused here rather than one of its values being picked.
    for (const char* a : allowed)
        if (params.count(a) > 1)
            throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("query parameter \"{}\" given twice", a));
}

std::optional<std::string> QueryParam(const QueryParams& params, const char* name) {
    auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

int64_t QueryInt(const QueryParams& params, const char* name, int64_t fallback, int64_t min, int64_t max) {
    auto text = QueryParam(params, name);
    if (!text) return fallback;
    int64_t v = 0;
    // from_chars takes no leading space or '+', and reports overflow in ec. For "12x" it succeeds
    // with 12 but stops at the 'x', which only the end test catches.
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (text->empty() || ec != std::errc{} || end != text->data() + text->size() || v < min || v > max)
        throw ApiError(400, ErrorCodes::kInvalidRequest,
                       fmt::format("\"{}\" must be a whole number from {} to {}", name, min, max));
    return v;
}

bool QueryBool(const QueryParams& params, const char* name, bool fallback) {
    auto text = QueryParam(params, name);
    if (!text) return fallback;
    // The spelling is exact: "True" or an empty value gives the 400, not the fallback.
    if (*text == "true" || *text == "1") return true;
    if (*text == "false" || *text == "0") return false;
    throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("\"{}\" must be true or false", name));
}

} // namespace Tolvan::Cloud
