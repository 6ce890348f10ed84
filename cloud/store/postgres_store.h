#pragma once
// The PostgreSQL store (libpqxx): a pool of connections opened on demand, so that several service
// instances can share one store.
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "cloud/store/store.h"

#include <pqxx/connection>

namespace Tolvan::Cloud {

class PostgresStore : public Store {
public:
    PostgresStore(std::string url, int connections);
    ~PostgresStore() override;

    void Run(Mode mode, const std::function<void(SqlTransaction&)>& work) override;
    std::string Kind() const override { return "postgresql"; }

    // A pooled connection and the statements prepared on it, by their SQL.
    struct Connection {
        explicit Connection(const std::string& url) : conn(url) {}
        pqxx::connection conn;
        std::unordered_map<std::string, std::string> prepared;
    };

private:
    std::unique_ptr<Connection> Acquire();
    void Release(std::unique_ptr<Connection> c);

    std::string _url;
    int _max;
    int _open = 0;
    std::vector<std::unique_ptr<Connection>> _free;
    std::mutex _mutex;
    std::condition_variable _ready;
};

} // namespace Tolvan::Cloud
