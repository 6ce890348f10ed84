// The browser build served beside the API: media types, gzip, revalidation, and paths that try to
// leave the web root.
#include <fstream>

#include <httplib.h>
#include <zlib.h>

#include "cloud/web/web_files.h"
#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

namespace fs = std::filesystem;

// Runs the service over a temporary web root and checks what a browser would get: types, sizes,
// caching headers, gzip and refusals. WebRoot lays out the files through WriteFile, which makes
// missing folders and replaces a file that exists, so a test can also change a file while the
// service runs. Get fetches with an HTTP client and leaves bodies compressed for Gunzip to unpack.
// The test for paths outside the root writes its requests by hand instead, so that dots and
// escapes go out exactly as spelled.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Gunzip(const std::string& data) {
    z_stream z{};
    // 15 asks for the largest window, and adding 16 makes zlib expect a gzip header instead of its
    // own.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Each pass yields at most 16384 bytes, so the 20008-byte wasm file takes more than one. Data
    // that is cut short makes inflate return an error once it can get no further, which ends the
    // loop and fails the check for Z_STREAM_END.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

// A web root with the build's kinds of files, and a secret beside it that must never be served.
struct WebRoot {
    TempDir dir;
    // A folder below the temporary one, so that a file can lie just outside the root. It is
    // initialised from dir and must stay declared after it.
    fs::path root = dir.Path() / "web";
    // The length 8 is needed because the text starts with a zero byte: without it the string would
    // be empty. The long run of one letter makes the file compress well.
    std::string wasm = std::string("\0asm\1\0\0\0", 8) + std::string(20000, 'w');
    WebRoot() {
        WriteFile(root / "index.html", "<!doctype html><title>Tolvan Rider</title>");
        WriteFile(root / "tolvan-rider.js", "var Module = {};");
        WriteFile(root / "tolvan-rider.wasm", wasm);
        WriteFile(root / "tolvan-rider.data", std::string(5000, 'd'));
        WriteFile(root / "icons" / "coin.png", "\x89PNG");
        WriteFile(dir.Path() / "secret.txt", "the service's own files");
        // The link's own path is inside the root while its target is outside, so checking the
        // path's text alone would let it through.
        fs::create_symlink(dir.Path() / "secret.txt", root / "link.txt");
    }
};

httplib::Result Get(int port, const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port);
    // Otherwise the client could unpack gzip bodies itself, and the tests would not see the bytes
    // as sent.
    client.set_decompress(false);
    return client.Get(path.c_str(), headers);
}

TEST(WebFiles, ServesTheBuildWithItsMediaTypesBesideTheApi) {
    WebRoot web;
    ServiceHarness svc(StoreKind::Sqlite, [&](ServiceConfig& c) { c.webRoot = web.root.string(); });
    const std::tuple<const char*, const char*, size_t> cases[] = {
        {"/", "text/html; charset=utf-8", 42},
        {"/index.html", "text/html; charset=utf-8", 42},
        {"/tolvan-rider.js", "text/javascript; charset=utf-8", 16},
        {"/tolvan-rider.wasm", "application/wasm", web.wasm.size()},
        {"/tolvan-rider.data", "application/octet-stream", 5000},
        {"/icons/coin.png", "image/png", 4},
    };
    for (const auto& [path, type, size] : cases) {
        auto r = Get(svc.Port(), path);
        // A failed request holds no response, so this must come before the result is dereferenced.
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->get_header_value("Content-Type"), type) << path;
        EXPECT_EQ(r->body.size(), size) << path;
        // no-cache lets a browser keep its copy but makes it ask again before using it; the ETag
        // is what it asks with.
        EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache") << path;
        EXPECT_FALSE(r->get_header_value("ETag").empty()) << path;
        // No threads in the build: no cross-origin isolation is asked for.
        EXPECT_FALSE(r->has_header("Cross-Origin-Opener-Policy")) << path;
    }
    EXPECT_EQ(Get(svc.Port(), "/tolvan-rider.wasm")->body, web.wasm);
    // The API keeps its paths.
    HttpReply health = svc.Call("GET", "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["status"], "ok");
}

TEST(WebFiles, CompressesForClientsThatTakeGzipAndAnswersNotModified) {
    WebRoot web;
    ServiceHarness svc(StoreKind::Sqlite, [&](ServiceConfig& c) { c.webRoot = web.root.string(); });
    auto zipped = Get(svc.Port(), "/tolvan-rider.wasm", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(zipped);
    EXPECT_EQ(zipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(zipped->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_LT(zipped->body.size(), web.wasm.size() / 4);
    EXPECT_EQ(Gunzip(zipped->body), web.wasm);

    // A quality of 0 means the client does not accept gzip, so finding the word in the header is
    // not enough.
    auto refused = Get(svc.Port(), "/tolvan-rider.wasm", {{"Accept-Encoding", "gzip;q=0"}});
    EXPECT_FALSE(refused->has_header("Content-Encoding"));
    EXPECT_EQ(refused->body, web.wasm);

    const std::string etag = zipped->get_header_value("ETag");
    auto again = Get(svc.Port(), "/tolvan-rider.wasm", {{"If-None-Match", etag}});
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    // A changed file is a new version.
    WriteFile(web.root / "tolvan-rider.wasm", web.wasm + "more");
    // The old tag is sent after the file changed under the running service, so the service has to
    // notice the change without a restart.
    auto changed = Get(svc.Port(), "/tolvan-rider.wasm", {{"If-None-Match", etag}});
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, web.wasm + "more");
}

TEST(WebFiles, RefusesPathsOutsideTheRoot) {
    WebRoot web;
    ServiceHarness svc(StoreKind::Sqlite, [&](ServiceConfig& c) { c.webRoot = web.root.string(); });
    // Besides plain and encoded dots there are encoded slashes and backslashes, the link, a folder
    // and a missing file. The last target has an encoded zero byte, which would cut a C string
    // short and leave the existing /index.html.
    const char* targets[] = {
        "/../secret.txt", "/%2e%2e/secret.txt", "/icons/../../secret.txt", "/icons/%2E%2E/%2E%2E/secret.txt",
        "/..%2fsecret.txt", "/link.txt", "/%5c..%5csecret.txt", "/icons", "/missing.js", "/index.html%00.js",
    };
    for (const char* target : targets) {
        RawConnection c(svc.Port());
        ASSERT_TRUE(c.Send(std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        const std::string answer = c.ReadAll(std::chrono::seconds(5));
        const HttpReply r = ParseRawAnswer(answer);
        // The refusals may differ in their code, so any 4xx passes, but a server error does not.
        EXPECT_GE(r.status, 400) << target;
        EXPECT_LT(r.status, 500) << target;
        EXPECT_EQ(answer.find("the service's own files"), std::string::npos) << target;
    }
}

TEST(WebFiles, AServiceWithoutAWebRootServesNoFilesAndABadRootDoesNotStart) {
    WebRoot web;
    ServiceHarness plain(StoreKind::Sqlite);
    EXPECT_EQ(Get(plain.Port(), "/index.html")->status, 404);
    // A missing folder and a plain file are both refused in the constructor, before any request
    // could be answered.
    EXPECT_THROW(WebFiles(web.dir.Path() / "no-such-folder"), std::invalid_argument);
    EXPECT_THROW(WebFiles(web.root / "index.html"), std::invalid_argument);
}

} // namespace
} // namespace Tolvan::Cloud::Testing
