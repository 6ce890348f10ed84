#include "cloud/store/postgres_store.h"

#include <fmt/format.h>
#include <pqxx/pqxx>

namespace Tolvan::Cloud {
namespace {

// Any fixed number: the key of the advisory lock that keeps instances' migrations apart.
constexpr int64_t kMigrationLockKey = 0x546f6c76616e;

// Statements are prepared once per connection and then only bound and run: parsing and planning them
// anew was most of the server's time for the service's short statements. Statements that cannot be
// prepared (schema changes, locks) and any beyond this many go straight through.
constexpr size_t kMaxPreparedPerConnection = 256;

bool Preparable(std::string_view sql) {
    for (std::string_view verb : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"})
        if (sql.substr(0, verb.size()) == verb) return true;
    return false;
}

class PostgresTransaction : public SqlTransaction {
public:
    PostgresTransaction(pqxx::transaction_base& tx, PostgresStore::Connection& c) : _tx(tx), _c(c) {}

    std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params) override {
        pqxx::result r = Exec(sql, params);
        std::vector<SqlRow> rows;
        rows.reserve(r.size());
        for (const auto& row : r) {
            std::vector<SqlValue> values;
            values.reserve(row.size());
            for (const auto& field : row) {
                if (field.is_null()) values.emplace_back(nullptr);
                else values.emplace_back(std::string(field.c_str(), field.size()));
            }
            rows.emplace_back(std::move(values));
        }
        return rows;
    }

    int64_t Execute(std::string_view sql, const SqlParams& params) override {
        return int64_t(Exec(sql, params).affected_rows());
    }

private:
    pqxx::result Exec(std::string_view sql, const SqlParams& params) {
        // Parameters go as text with their types left to the server, which infers them from the SQL.
        std::vector<std::string> texts;
        texts.reserve(params.size());
        std::vector<bool> isNull;
        for (const SqlValue& v : params) {
            isNull.push_back(std::holds_alternative<std::nullptr_t>(v));
            if (auto p = std::get_if<int64_t>(&v)) texts.push_back(std::to_string(*p));
            else if (auto p = std::get_if<double>(&v)) texts.push_back(fmt::format("{}", *p));
            else if (auto p = std::get_if<std::string>(&v)) texts.push_back(*p);
            else texts.emplace_back();
        }
        std::vector<const char*> pointers;
        pointers.reserve(params.size());
        for (size_t i = 0; i < texts.size(); ++i) pointers.push_back(isNull[i] ? nullptr : texts[i].c_str());
        const auto bound = pqxx::prepare::make_dynamic_params(pointers);
        if (const std::string* name = PreparedName(sql)) return _tx.exec_prepared(*name, bound);
        return _tx.exec_params(std::string(sql), bound);
    }

    const std::string* PreparedName(std::string_view sql) {
        std::string key(sql);
        if (auto it = _c.prepared.find(key); it != _c.prepared.end()) return &it->second;
        if (!Preparable(sql) || _c.prepared.size() >= kMaxPreparedPerConnection) return nullptr;
        std::string name = "tolvan_" + std::to_string(_c.prepared.size());
        _c.conn.prepare(name, key);
        return &_c.prepared.emplace(std::move(key), std::move(name)).first->second;
    }

    pqxx::transaction_base& _tx;
    PostgresStore::Connection& _c;
};

} // namespace

PostgresStore::PostgresStore(std::string url, int connections) : _url(std::move(url)), _max(std::max(1, connections)) {
    // Fail at start when the server cannot be reached, not at the first request.
    Release(Acquire());
}

PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore::Connection> PostgresStore::Acquire() {
    {
        std::unique_lock lock(_mutex);
        _ready.wait(lock, [&] { return !_free.empty() || _open < _max; });
        if (!_free.empty()) {
            auto c = std::move(_free.back());
            _free.pop_back();
            return c;
        }
        ++_open;
    }
    try {
        return std::make_unique<Connection>(_url);
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(_mutex);
            --_open;
        }
        _ready.notify_one();
        // libpq's message names host and port but not the password.
        throw StoreUnavailableError(std::string("cannot connect to PostgreSQL: ") + e.what());
    }
}

void PostgresStore::Release(std::unique_ptr<Connection> c) {
    {
        std::lock_guard lock(_mutex);
        if (c && c->conn.is_open()) _free.push_back(std::move(c));
        else --_open;
    }
    _ready.notify_one();
}

void PostgresStore::Run(Mode mode, const std::function<void(SqlTransaction&)>& work) {
    auto c = Acquire();
    try {
        if (mode == Mode::Read) {
            // One snapshot for every statement of the read (a count and the page it goes with agree).
            pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> tx(c->conn);
            PostgresTransaction wrapped(tx, *c);
            work(wrapped);
            tx.commit();
        } else {
            pqxx::work tx(c->conn);
            if (mode == Mode::Exclusive) tx.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLockKey);
            PostgresTransaction wrapped(tx, *c);
            work(wrapped);
            tx.commit();
        }
    } catch (const pqxx::broken_connection& e) {
        c.reset();
        Release(nullptr);
        throw StoreUnavailableError(std::string("PostgreSQL connection lost: ") + e.what());
    } catch (const pqxx::integrity_constraint_violation& e) {
        Release(std::move(c));
        throw StoreConstraintError(e.what());
    } catch (const pqxx::sql_error& e) {
        Release(std::move(c));
        throw StoreError(e.what());
    } catch (...) {
        Release(std::move(c));
        throw;
    }
    Release(std::move(c));
}

} // namespace Tolvan::Cloud
