/*
 * Serves a folder's files over HTTP from a cache in memory. Install routes GET requests to Answer,
 * which passes the request path through Resolve to get a canonical file under the root, then
 * through Load to get its bytes, compressed copy and validator. Load checks the file's time and
 * size on every request and reads it again only when one differs. The root is fixed at
 * construction, so the mutex guards the cache map alone. A null or empty result from either step
 * ends as a 404.
 */
#include "cloud/web/web_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>
#include <zlib.h>

#include "cloud/api/http_api.h"
#include "cloud/http/http_server.h"
#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

namespace fs = std::filesystem;

namespace {

// Files larger than this are not served (the build's largest is a few megabytes).
constexpr uintmax_t kMaxFileBytes = 256ull * 1024 * 1024;

// Matches "text/" as a prefix because those types carry a charset suffix. PNG and JPEG are left
// out since their data is compressed already.
bool Compressible(const std::string& type) {
    return type.rfind("text/", 0) == 0 || type == "application/wasm" || type == "application/json" ||
           type == "application/octet-stream" || type == "image/svg+xml";
}

std::string Gzip(const std::string& data) {
    // Zeroed allocator fields make zlib use its default allocator.
    z_stream z{};
    // 15 + 16: a gzip wrapper rather than zlib's own.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("gzip");
    // The bound is the worst case for this stream's settings, so it is asked for after the init,
    // and a single Z_FINISH call has room to complete.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // Comes before the check so that the stream's memory is released on the throwing path too.
    deflateEnd(&z);
    if (done != Z_STREAM_END) throw std::runtime_error("gzip");
    return out;
}

bool AcceptsGzip(const httplib::Request& req) {
    const std::string accepted = req.get_header_value("Accept-Encoding");
    const auto at = accepted.find("gzip");
    if (at == std::string::npos) return false;
    // "gzip;q=0" refuses it.
    const auto end = accepted.find(',', at);
    const std::string item = accepted.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // No q value means accepted. For "gzip;q=0.5, br" the item is "gzip;q=0.5" and 0.5 is read, so
    // gzip is used.
    const auto q = item.find("q=");
    return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
}

} // namespace

std::string WebFileType(const fs::path& file) {
    static const std::map<std::string, std::string> kTypes = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".wasm", "application/wasm"}, {".data", "application/octet-stream"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"}, {".webmanifest", "application/manifest+json"}};
    // The lookup is case-sensitive and sees the last extension only: "a.js.map" is looked up as
    // ".map" and falls back to the binary type.
    const auto it = kTypes.find(file.extension().string());
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

WebFiles::WebFiles(const fs::path& root) {
    std::error_code ec;
    // Resolve compares canonical paths by prefix, so the root must have its links resolved as
    // well.
    _root = fs::canonical(root, ec);
    if (ec || !fs::is_directory(_root, ec))
        throw std::invalid_argument(fmt::format("the web root {} is not a folder", root.string()));
}

void WebFiles::Install(HttpServer& server) {
    // The handler keeps a bare pointer to this object, which must outlive the server's use of the
    // route.
    server.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
}

std::optional<fs::path> WebFiles::Resolve(const std::string& path) const {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos)
        return std::nullopt;
    fs::path relative;
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        // Empty parts come from the leading slash and from doubled ones: "/a//b.js" becomes
        // "a/b.js", and "/" leaves nothing, which selects index.html below.
        if (part.empty()) continue;
        if (part == "." || part == "..") return std::nullopt;
        relative /= part;
    }
    if (relative.empty()) relative = "index.html";
    std::error_code ec;
    // A link inside the root that points out of it is refused too.
    const fs::path file = fs::canonical(_root / relative, ec);
    // A folder is refused here, so index.html is implied for the root alone.
    if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
    // The closing slash keeps a sibling out: with root "/srv/web", the file "/srv/web-old/x" would
    // otherwise pass the prefix test.
    const std::string rootText = _root.string() + "/";
    if (file.string().compare(0, rootText.size(), rootText) != 0) return std::nullopt;
    return file;
}

std::shared_ptr<const WebFiles::Cached> WebFiles::Load(const fs::path& file) {
    std::error_code ec;
    // Time and size are taken before the content, so a later change to either makes the next
    // request's comparison fail and the file is read again.
    const auto modified = fs::last_write_time(file, ec);
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxFileBytes) return nullptr;
    {
        std::lock_guard lock(_mutex);
        auto it = _cache.find(file.string());
        if (it != _cache.end() && it->second->modified == modified && it->second->size == size) return it->second;
    }
    // Reading and compressing run without the lock, so a large file does not hold up other
    // requests. Two requests may load the same file at once; the later one replaces the entry, and
    // shared ownership keeps the earlier one alive for its answer.
    std::ifstream in(file, std::ios::binary);
    auto plain = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return nullptr;
    auto cached = std::make_shared<Cached>();
    cached->modified = modified;
    cached->size = size;
    cached->etag = fmt::format("\"{:x}-{:x}\"", size, static_cast<uint64_t>(modified.time_since_epoch().count()));
    // For other types gzip stays null, which Answer takes as a sign to send the plain bytes. This
    // must precede the move of plain below.
    if (Compressible(WebFileType(file))) cached->gzip = std::make_shared<const std::string>(Gzip(*plain));
    cached->plain = std::move(plain);
    std::lock_guard lock(_mutex);
    _cache[file.string()] = cached;
    return cached;
}

void WebFiles::Answer(const httplib::Request& req, httplib::Response& res) {
    const std::optional<fs::path> file = Resolve(req.path);
    const auto cached = file ? Load(*file) : nullptr;
    // Refused paths, missing files and files over the size limit get the same answer, so a caller
    // cannot tell them apart.
    if (!cached) {
        WriteErrorAnswer(res, 404, ErrorCodes::kNotFound, "no such file");
        return;
    }
    // The names do not change with the content: a browser keeps the files and asks again each time,
    // answered by 304 while they are the same.
    res.set_header("Cache-Control", "no-cache");
    // Set ahead of the comparison so that the 304 carries the validator and the caching headers
    // too.
    res.set_header("ETag", cached->etag);
    res.set_header("Vary", "Accept-Encoding");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (req.get_header_value("If-None-Match") == cached->etag) {
        res.status = 304;
        return;
    }
    const std::string type = WebFileType(*file);
    if (cached->gzip && AcceptsGzip(req)) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(*cached->gzip, type);
    } else {
        res.set_content(*cached->plain, type);
    }
    res.status = 200;
}

} // namespace Tolvan::Cloud
