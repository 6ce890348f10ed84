#pragma once
// tolvan-cloud as an object: the game embeds it in-process on loopback, tests start it on a free
// port, and the tolvan-cloud executable runs it standalone.
#include <memory>
#include <string>

#include "cloud/identity/identity_service.h"
#include "cloud/config/service_config.h"

namespace Tolvan::Cloud {

class Service {
public:
    Service();
    ~Service(); // stops the service
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Opens the store (migrating its schema), starts listening and serving; answers the bound port.
    // Throws std::exception with a readable message when it cannot start.
    int Start(const ServiceConfig& config);
    // Stops accepting, finishes the requests in flight and closes the store. Safe to call twice.
    void Stop();

    // Runs the periodic sweep once, now (see IdentityService::Sweep).
    SweepResult Sweep();

    bool Running() const;
    int Port() const;
    // "http://HOST:PORT" of the running service ("https://" when it serves TLS).
    std::string BaseUrl() const;

private:
    struct State;
    std::unique_ptr<State> _running;
};

} // namespace Tolvan::Cloud
