#include "cloud/store/sqlite_store.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <unistd.h>

namespace Tolvan::Cloud {
namespace {

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what) {
    std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int primary = rc & 0xff;
    if (primary == SQLITE_CONSTRAINT) throw StoreConstraintError(message);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CANTOPEN)
        throw StoreUnavailableError(message);
    throw StoreError(message);
}

void ExecPlain(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        Fail(nullptr, rc, std::string(sql) + " failed: " + message);
    }
}

class SqliteTransaction : public SqlTransaction {
public:
    explicit SqliteTransaction(SqliteStore::Connection& c) : _c(c) {}

    std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* st = Prepare(sql, params);
        std::vector<SqlRow> rows;
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(st);
                Fail(_c.db, rc, "query failed");
            }
            const int n = sqlite3_column_count(st);
            std::vector<SqlValue> values;
            values.reserve(size_t(n));
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER: values.emplace_back(int64_t(sqlite3_column_int64(st, i))); break;
                case SQLITE_FLOAT: values.emplace_back(sqlite3_column_double(st, i)); break;
                case SQLITE_NULL: values.emplace_back(nullptr); break;
                default: {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    values.emplace_back(std::string(text ? text : "", size_t(sqlite3_column_bytes(st, i))));
                }
                }
            }
            rows.emplace_back(std::move(values));
        }
        sqlite3_reset(st);
        return rows;
    }

    int64_t Execute(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* st = Prepare(sql, params);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) Fail(_c.db, rc, "statement failed");
        return sqlite3_changes(_c.db);
    }

private:
    sqlite3_stmt* Prepare(std::string_view sql, const SqlParams& params) {
        std::string key(sql);
        auto it = _c.statements.find(key);
        sqlite3_stmt* st = nullptr;
        if (it == _c.statements.end()) {
            int rc = sqlite3_prepare_v2(_c.db, key.c_str(), int(key.size()), &st, nullptr);
            if (rc != SQLITE_OK) Fail(_c.db, rc, "preparing a statement failed");
            _c.statements.emplace(std::move(key), st);
        } else {
            st = it->second;
        }
        sqlite3_clear_bindings(st);
        for (size_t i = 0; i < params.size(); ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "$%zu", i + 1);
            const int index = sqlite3_bind_parameter_index(st, name);
            if (index == 0) continue;
            const SqlValue& v = params[i];
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::nullptr_t>(v)) rc = sqlite3_bind_null(st, index);
            else if (auto p = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(st, index, *p);
            else if (auto p = std::get_if<double>(&v)) rc = sqlite3_bind_double(st, index, *p);
            else {
                const std::string& s = std::get<std::string>(v);
                rc = sqlite3_bind_text(st, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) Fail(_c.db, rc, "binding a parameter failed");
        }
        return st;
    }

    SqliteStore::Connection& _c;
};

// The write-ahead log is copied back by the checkpointer thread; a writer only checkpoints itself
// when the log has grown this many pages regardless (as SQLite's automatic checkpoint would), and a
// log that was reset is cut back to kWalSizeLimit bytes.
constexpr int kWalFallbackPages = 4096;
constexpr int64_t kWalSizeLimit = 16 << 20;
// Beyond this many frames (4 KiB each) the checkpointer makes the log start over.
constexpr int kWalRestartFrames = 1024;

// The database holds every player's sessions and saves: readable by its owner only. SQLite gives the
// -wal and -shm files the same permissions as the database file.
void CreatePrivately(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST)
        throw StoreUnavailableError("cannot create the SQLite database " + path + ": " + std::strerror(errno));
}

} // namespace

SqliteStore::SqliteStore(const std::string& path, int connections) {
    if (path == ":memory:") connections = 1; // every connection would open its own empty database
    if (connections < 1) connections = 1;
    if (path != ":memory:") CreatePrivately(path);
    for (int i = 0; i < connections; ++i) {
        auto c = std::make_unique<Connection>();
        int rc = sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string message = std::string("cannot open the SQLite database ") + path + ": " +
                                  (c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc));
            sqlite3_close(c->db);
            c->db = nullptr;
            throw StoreUnavailableError(message);
        }
        sqlite3_busy_timeout(c->db, 10000);
        if (i == 0) ExecPlain(c->db, "PRAGMA journal_mode=WAL");
        ExecPlain(c->db, "PRAGMA synchronous=NORMAL");
        ExecPlain(c->db, "PRAGMA foreign_keys=ON");
        ExecPlain(c->db, "PRAGMA cache_size=-16384");     // 16 MiB of pages per connection
        // No memory-mapped reads: the file grows with every checkpoint, and each connection would map it anew.
        ExecPlain(c->db, "PRAGMA mmap_size=0");
        if (path != ":memory:") {
            sqlite3_wal_hook(c->db, &SqliteStore::AfterCommit, this);
            ExecPlain(c->db, fmt::format("PRAGMA journal_size_limit={}", kWalSizeLimit).c_str());
        }
        _free.push_back(c.get());
        _connections.push_back(std::move(c));
    }
    if (path != ":memory:") {
        try {
            int rc = sqlite3_open_v2(path.c_str(), &_checkpointDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc != SQLITE_OK) Fail(_checkpointDb, rc, "opening the checkpoint connection failed");
            sqlite3_busy_timeout(_checkpointDb, 50);
            // A connection checkpoints only the log it has seen: read once so that it opens the log.
            ExecPlain(_checkpointDb, "SELECT COUNT(*) FROM sqlite_master");
        } catch (...) {
            // A store that does not open leaves nothing open behind it.
            sqlite3_close(_checkpointDb);
            _checkpointDb = nullptr;
            throw;
        }
        _checkpointer = std::thread([this] { CheckpointLoop(); });
    }
}

void SqliteStore::Gate::Enter() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return !_closed; });
    ++_inside;
}

void SqliteStore::Gate::Leave() {
    {
        std::lock_guard lock(_mutex);
        --_inside;
    }
    _changed.notify_all();
}

void SqliteStore::Gate::Close() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return !_closed; });
    _closed = true;
    _changed.wait(lock, [&] { return _inside == 0; });
}

void SqliteStore::Gate::Open() {
    {
        std::lock_guard lock(_mutex);
        _closed = false;
    }
    _changed.notify_all();
}

void SqliteStore::Checkpoint() {
    int logFrames = -1, copiedFrames = -1;
    // PASSIVE never blocks writers or readers; what it cannot copy yet it copies next time.
    int rc = sqlite3_wal_checkpoint_v2(_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
    if (rc == SQLITE_OK && logFrames < 0) {
        // The connection is not looking at the log (it never read since the log was created): read and retry.
        sqlite3_exec(_checkpointDb, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        rc = sqlite3_wal_checkpoint_v2(_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
    }
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) spdlog::warn("SQLite checkpoint failed: {}", sqlite3_errmsg(_checkpointDb));
    if (rc != SQLITE_OK || logFrames < kWalRestartFrames) return;
    // Under steady load some reader always holds on to the log, so it never starts over and only
    // grows. Writers of this process are held back while the copy catches up (readers go on); then,
    // for the moment the gate is closed, nobody of this process looks at the log and the next write
    // starts it over from its beginning. (Another process on the same file can still keep it from
    // restarting; then it is tried again next time, and SQLite's own checkpoint is the fallback.)
    std::lock_guard writers(_writeMutex);
    rc = sqlite3_wal_checkpoint_v2(_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
    if (rc == SQLITE_OK) {
        _gate.Close();
        rc = sqlite3_wal_checkpoint_v2(_checkpointDb, nullptr, SQLITE_CHECKPOINT_RESTART, &logFrames, &copiedFrames);
        _gate.Open();
    }
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) spdlog::warn("SQLite checkpoint failed: {}", sqlite3_errmsg(_checkpointDb));
}

// Told the log's length in pages after every commit (in place of SQLite's automatic checkpoint). A
// log past kWalRestartFrames wakes the checkpointer at once rather than at its next round, so how
// long the log grows does not depend on how fast the writes come.
int SqliteStore::AfterCommit(void* store, sqlite3* db, const char* name, int pages) {
    if (pages >= kWalFallbackPages) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= kWalRestartFrames) {
        auto* self = static_cast<SqliteStore*>(store);
        {
            std::lock_guard lock(self->_stopMutex);
            self->_checkpointWanted = true;
        }
        self->_stopSignal.notify_one();
    }
    return SQLITE_OK;
}

void SqliteStore::CheckpointLoop() {
    std::unique_lock lock(_stopMutex);
    for (;;) {
        // Every tenth of a second, or at once when a writer saw the log grow long.
        _stopSignal.wait_for(lock, std::chrono::milliseconds(100), [&] { return _stopping || _checkpointWanted; });
        if (_stopping) return;
        _checkpointWanted = false;
        lock.unlock();
        Checkpoint();
        lock.lock();
    }
}

SqliteStore::~SqliteStore() {
    if (_checkpointer.joinable()) {
        {
            std::lock_guard lock(_stopMutex);
            _stopping = true;
        }
        _stopSignal.notify_all();
        _checkpointer.join();
        Checkpoint();
        sqlite3_close(_checkpointDb);
    }
    // The connections close as they go (Connection's destructor).
}

SqliteStore::Connection::~Connection() {
    for (auto& [sql, st] : statements) sqlite3_finalize(st);
    sqlite3_close(db);
}

SqliteStore::Connection* SqliteStore::Acquire() {
    std::unique_lock lock(_poolMutex);
    _poolReady.wait(lock, [&] { return !_free.empty(); });
    Connection* c = _free.back();
    _free.pop_back();
    return c;
}

void SqliteStore::Release(Connection* c) {
    {
        std::lock_guard lock(_poolMutex);
        _free.push_back(c);
    }
    _poolReady.notify_one();
}

void SqliteStore::Run(Mode mode, const std::function<void(SqlTransaction&)>& work) {
    Connection* c = Acquire();
    struct Releaser {
        SqliteStore* self;
        Connection* c;
        ~Releaser() { self->Release(c); }
    } releaser{this, c};

    std::unique_lock<std::mutex> writeLock;
    if (mode != Mode::Read) writeLock = std::unique_lock(_writeMutex);
    _gate.Enter();
    struct GateLeaver {
        Gate& gate;
        ~GateLeaver() { gate.Leave(); }
    } leaver{_gate};
    ExecPlain(c->db, mode == Mode::Read ? "BEGIN" : "BEGIN IMMEDIATE");
    try {
        SqliteTransaction tx(*c);
        work(tx);
        ExecPlain(c->db, "COMMIT");
    } catch (...) {
        sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace Tolvan::Cloud
