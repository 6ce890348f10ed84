#pragma once
// The game's browser build served beside the API: GET of any path that no API route takes answers the
// file under the web root ("/" is index.html), with its media type, gzip when the client takes it
// (kept once made), and a validator so that a browser asks again cheaply. Paths that leave the root
// (dot segments, links pointing out) are refused.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace Tolvan::Cloud {

class HttpServer;

// The media type of a file served by its name's extension.
std::string WebFileType(const std::filesystem::path& file);

class WebFiles {
public:
    // Throws std::invalid_argument when `root` is not a readable folder.
    explicit WebFiles(const std::filesystem::path& root);

    // Registers the catch-all GET route: call after the API's routes, which keep their paths.
    void Install(HttpServer& server);

    // Answers one request (the route's handler).
    void Answer(const httplib::Request& req, httplib::Response& res);

    // The file `path` (a decoded request path) names under the root; nothing when it names no file
    // there or leaves the root.
    std::optional<std::filesystem::path> Resolve(const std::string& path) const;

private:
    struct Cached {
        std::filesystem::file_time_type modified;
        uintmax_t size = 0;
        std::string etag;
        std::shared_ptr<const std::string> plain, gzip;
    };
    std::shared_ptr<const Cached> Load(const std::filesystem::path& file);

    std::filesystem::path _root; // canonical
    std::mutex _mutex;
    std::map<std::string, std::shared_ptr<const Cached>> _cache;
};

} // namespace Tolvan::Cloud
