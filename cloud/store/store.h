#pragma once
// The service's store: transactions of parameterised SQL over SQLite or PostgreSQL. Both run the
// same schema, migrations and queries; parameters are written $1, $2, ... in the SQL text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Tolvan::Cloud {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A unique or foreign-key constraint refused a write.
struct StoreConstraintError : StoreError {
    using StoreError::StoreError;
};
// The store cannot be reached (connection lost, database locked for too long).
struct StoreUnavailableError : StoreError {
    using StoreError::StoreError;
};

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;
using SqlParams = std::vector<SqlValue>;

// One result row; values convert between the stores' representations on read.
class SqlRow {
public:
    explicit SqlRow(std::vector<SqlValue> values) : _values(std::move(values)) {}
    size_t Size() const { return _values.size(); }
    bool IsNull(size_t i) const;
    int64_t Int(size_t i) const;
    double Double(size_t i) const;
    std::string Text(size_t i) const;
    std::optional<std::string> OptionalText(size_t i) const;

private:
    std::vector<SqlValue> _values;
};

class SqlTransaction {
public:
    virtual ~SqlTransaction() = default;
    virtual std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params = {}) = 0;
    // Runs a statement; answers the number of rows it changed.
    virtual int64_t Execute(std::string_view sql, const SqlParams& params = {}) = 0;
};

class Store {
public:
    enum class Mode {
        Read,      // reads only
        Write,     // reads and writes
        Exclusive, // writes with every other instance on the same store kept out (migrations)
    };
    virtual ~Store() = default;
    // Runs `work` in one transaction: committed when it returns, rolled back when it throws.
    virtual void Run(Mode mode, const std::function<void(SqlTransaction&)>& work) = 0;
    virtual std::string Kind() const = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); `connections` is the pool size.
// Opens the store and brings its schema to the current version. Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& url, int connections);

// The SQLite file of a "sqlite:PATH" URL, or empty for other stores.
std::string SqlitePathOf(const std::string& url);

} // namespace Tolvan::Cloud
