#pragma once
// Strict reading of request bodies and query strings: anything unexpected is a 400 that names it.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Tolvan::Cloud {

// Parses a request body that must be one JSON object, nested at most `maxDepth` deep.
nlohmann::ordered_json ParseJsonObject(const std::string& body, int maxDepth = 32);
// Throws when the object has a member not in `allowed`.
void RequireOnlyFields(const nlohmann::ordered_json& object, std::initializer_list<const char*> allowed);

std::string RequireString(const nlohmann::ordered_json& object, const char* field);
std::optional<std::string> OptionalString(const nlohmann::ordered_json& object, const char* field);
// A finite JSON number (integers included).
double RequireNumber(const nlohmann::ordered_json& object, const char* field);

using QueryParams = std::multimap<std::string, std::string>;
void RequireOnlyParams(const QueryParams& params, std::initializer_list<const char*> allowed);
std::optional<std::string> QueryParam(const QueryParams& params, const char* name);
// A whole decimal number in [min, max]; `fallback` when absent.
int64_t QueryInt(const QueryParams& params, const char* name, int64_t fallback, int64_t min, int64_t max);
bool QueryBool(const QueryParams& params, const char* name, bool fallback);

} // namespace Tolvan::Cloud
