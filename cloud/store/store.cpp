/*
 * Turns a database URL into a ready store and reads result columns back as C++ types. The URL's
 * prefix picks the backend, and migrations run before the caller gets the store. The SqlRow
 * readers hide a backend difference: PostgreSQL rows arrive here as text or null, while SQLite
 * rows keep integers and doubles, so each reader accepts every non-null form.
 */
#include "cloud/store/store.h"

#include <charconv>
#include <cstdlib>
#include <fmt/format.h>

#include "cloud/store/migrations.h"
#include "cloud/store/postgres_store.h"
#include "cloud/store/sqlite_store.h"

namespace Tolvan::Cloud {

bool SqlRow::IsNull(size_t i) const {
    return std::holds_alternative<std::nullptr_t>(_values.at(i));
}

// A count of 3 arrives as int64_t 3 from SQLite and as "3" from PostgreSQL; both give 3. A double
// loses its fraction.
int64_t SqlRow::Int(size_t i) const {
    const SqlValue& v = _values.at(i);
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    if (auto p = std::get_if<double>(&v)) return int64_t(*p);
    if (auto p = std::get_if<std::string>(&v)) {
        int64_t out = 0;
        auto [end, ec] = std::from_chars(p->data(), p->data() + p->size(), out);
        // The whole text must be consumed: "12.5" stops at the dot and throws instead of giving
        // 12.
        if (ec != std::errc{} || end != p->data() + p->size()) throw StoreError("not an integer column value: " + *p);
        return out;
    }
    throw StoreError("NULL where an integer was expected");
}

double SqlRow::Double(size_t i) const {
    const SqlValue& v = _values.at(i);
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return double(*p);
    if (auto p = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        double out = std::strtod(p->c_str(), &end);
        // strtod on an empty string also ends at the string's end, so without the empty() test it
        // would read as 0.
        if (p->empty() || end != p->c_str() + p->size()) throw StoreError("not a number column value: " + *p);
        return out;
    }
    throw StoreError("NULL where a number was expected");
}

std::string SqlRow::Text(size_t i) const {
    const SqlValue& v = _values.at(i);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v)) return fmt::format("{}", *p);
    throw StoreError("NULL where a text was expected");
}

std::optional<std::string> SqlRow::OptionalText(size_t i) const {
    if (IsNull(i)) return std::nullopt;
    return Text(i);
}

std::string SqlitePathOf(const std::string& url) {
    // rfind with position 0 matches only at the start.
    if (url.rfind("sqlite:", 0) == 0) return url.substr(7);
    return {};
}

std::unique_ptr<Store> OpenStore(const std::string& url, int connections) {
    std::unique_ptr<Store> store;
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) throw StoreError("sqlite: needs a file path, as in sqlite:/var/lib/tolvan/cloud.db");
        store = std::make_unique<SqliteStore>(path, connections);
    } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        store = std::make_unique<PostgresStore>(url, connections);
    } else {
        throw StoreError("unknown database URL (expected sqlite:PATH or postgresql://...)");
    }
    // If a migration throws, the unique_ptr closes the store and the caller gets none.
    ApplyMigrations(*store);
    return store;
}

} // namespace Tolvan::Cloud
