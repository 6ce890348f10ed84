#pragma once
// The SQLite store: one file in WAL mode, a small pool of connections, one writer at a time.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "cloud/store/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Tolvan::Cloud {

class SqliteStore : public Store {
public:
    SqliteStore(const std::string& path, int connections);
    ~SqliteStore() override;

    void Run(Mode mode, const std::function<void(SqlTransaction&)>& work) override;
    std::string Kind() const override { return "sqlite"; }

    struct Connection {
        sqlite3* db = nullptr;
        std::unordered_map<std::string, sqlite3_stmt*> statements; // prepared once per connection
        ~Connection(); // finalizes the statements and closes the connection (also when opening failed)
    };

private:
    Connection* Acquire();
    void Release(Connection* c);

    std::vector<std::unique_ptr<Connection>> _connections;
    std::vector<Connection*> _free;
    std::mutex _poolMutex;
    std::condition_variable _poolReady;
    std::mutex _writeMutex; // writers of this process queue here (before the gate) rather than in SQLite's busy loop

    // Every transaction of this process passes the gate; the checkpointer closes it for the moment it
    // needs no reader on the log, so that the log can start over from its beginning.
    class Gate {
    public:
        void Enter();
        void Leave();
        void Close(); // waits until nobody is inside; new arrivals wait until Open
        void Open();

    private:
        std::mutex _mutex;
        std::condition_variable _changed;
        int _inside = 0;
        bool _closed = false;
    };
    Gate _gate;

    // Checkpoints run here, off the writers' path, so that no request waits for the WAL to be copied
    // back and synced.
    void CheckpointLoop();
    // Copies what it can of the log into the database without blocking anyone; when the log has
    // grown past a few megabytes, holds writers back while the copy catches up and closes the gate
    // for the moment it takes to make the log start over.
    void Checkpoint();
    sqlite3* _checkpointDb = nullptr;
    std::thread _checkpointer;
    static int AfterCommit(void* store, sqlite3* db, const char* name, int pages);
    std::mutex _stopMutex;
    std::condition_variable _stopSignal;
    bool _stopping = false;
    bool _checkpointWanted = false; // a writer saw the log grow long
};

} // namespace Tolvan::Cloud
