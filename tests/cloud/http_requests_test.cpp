// What the HTTP front reads from a request and writes to its log: a strict request head (anything
// that two readers could frame differently is refused), the keep-alive answer of HTTP/1.0, and a
// request log that what a client sends cannot forge.
#include <algorithm>
#include <chrono>
#include <string>

#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Each of these heads is one a reader could take apart in another way than the service (a request
// hidden in a body, a header split in two); each is answered 400 and nothing after it is answered.
TEST(HttpRequests, AmbiguousOrMalformedHeadsAreRefused) {
    ServiceHarness svc(StoreKind::Sqlite);
    const std::string hidden = "GET /v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string hiddenLength = std::to_string(hidden.size());
    struct Case {
        const char* what;
        std::string request;
    } cases[] = {
        {"space before the colon", "GET /health HTTP/1.1\r\nHost: x\r\nContent-Length : " + hiddenLength + "\r\n\r\n" + hidden},
        {"tab before the colon", "GET /health HTTP/1.1\r\nHost: x\r\nContent-Length\t: " + hiddenLength + "\r\n\r\n" + hidden},
        {"space inside a header name", "GET /health HTTP/1.1\r\nHost: x\r\nX Name: y\r\n\r\n" + hidden},
        {"bare LF in a value", "GET /health HTTP/1.1\r\nHost: x\r\nX-Note: a\nContent-Length: 3\r\n\r\n" + hidden},
        {"bare CR in a value", "GET /health HTTP/1.1\r\nHost: x\r\nX-Note: a\rb\r\n\r\n" + hidden},
        {"NUL in a value", "GET /health HTTP/1.1\r\nHost: x\r\nX-Note: a\0b\r\n\r\n"s + hidden},
        {"no Host", "GET /health HTTP/1.1\r\nAccept: */*\r\n\r\n" + hidden},
        {"two Hosts", "GET /health HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n" + hidden},
        {"space inside the target", "GET /he alth HTTP/1.1\r\nHost: x\r\n\r\n" + hidden},
        {"control byte in the target", "GET /health\x01 HTTP/1.1\r\nHost: x\r\n\r\n" + hidden},
        {"bare LF in the request line", "GET /health HTTP/1.1\nX: y HTTP/1.1\r\nHost: x\r\n\r\n" + hidden},
        {"method that is not a token", "GE(T /health HTTP/1.1\r\nHost: x\r\n\r\n" + hidden},
    };
    for (const auto& c : cases) {
        RawConnection conn(svc.Port());
        ASSERT_TRUE(conn.Send(c.request)) << c.what;
        const std::string answer = conn.ReadAll(3s);
        const HttpReply r = ParseRawAnswer(answer);
        EXPECT_EQ(r.status, 400) << c.what << ":\n" << answer;
        EXPECT_EQ(r.ErrorCode(), "invalid_request") << c.what;
        EXPECT_EQ(CountOf(answer, "HTTP/1.1 "), 1u) << c.what << ": what followed the head was answered too";
    }
    // The same requests in their proper form are served.
    const std::string fine[] = {
        "GET /health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nX-Note: a\tb\r\nConnection: close\r\n\r\n",
        "GET /health HTTP/1.1\r\nhost:x\r\nConnection: close\r\n\r\n",
        "GET /health HTTP/1.0\r\n\r\n", // HTTP/1.0 has no Host to send
    };
    for (const auto& request : fine) {
        RawConnection conn(svc.Port());
        ASSERT_TRUE(conn.Send(request));
        EXPECT_EQ(ParseRawAnswer(conn.ReadAll(3s)).status, 200) << request;
    }
}

// An HTTP/1.0 client keeps its connection only when the answer says so.
TEST(HttpRequests, Http10KeepAliveIsAnsweredWithKeepAlive) {
    ServiceHarness svc(StoreKind::Sqlite);
    RawConnection conn(svc.Port());
    ASSERT_TRUE(conn.Send("GET /health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    const std::string first = conn.ReadAll(1s);
    EXPECT_EQ(ParseRawAnswer(first).status, 200) << first;
    EXPECT_NE(first.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << first;
    ASSERT_FALSE(conn.ClosedByService(0ms));
    ASSERT_TRUE(conn.Send("GET /health HTTP/1.0\r\n\r\n"));
    const std::string second = conn.ReadAll(3s);
    EXPECT_EQ(ParseRawAnswer(second).status, 200);
    EXPECT_NE(second.find("\r\nConnection: close\r\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("keep-alive"), std::string::npos) << second;
    EXPECT_TRUE(conn.ClosedByService(3s));
}

// Whatever bytes a path holds, each request is one log line of printable text.
TEST(HttpRequests, TheRequestLogCannotBeForged) {
    ServiceHarness svc(StoreKind::Sqlite);
    LogCapture log;
    const char* paths[] = {
        "/health%0a[2027-01-04%2000:00:00.000]%20[critical]%20FORGED",
        "/health%0d%0a[2027-01-04%2000:00:00.000]%20[critical]%20FORGED",
        "/health%00hidden",
        "/health%1b[2Jcleared",
        "/v1/leaderboards/%e2%80%aebackwards/scores/player",
    };
    for (const char* path : paths) {
        RawConnection conn(svc.Port());
        ASSERT_TRUE(conn.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        EXPECT_NE(ParseRawAnswer(conn.ReadAll(3s)).status, 0) << path;
    }
    EXPECT_EQ(Call(svc.Port(), "GET", "/health").status, 200);
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "\n"), std::size(paths) + 1) << "one line per request:\n" << text;
    for (unsigned char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int(c) << " in\n" << text;
    EXPECT_EQ(CountOf(text, "FORGED"), 2u) << text;
    EXPECT_EQ(CountOf(text, "] [info] GET /health\\x0a[") + CountOf(text, "] [info] GET /health\\x0d\\x0a["), 2u) << text;
    EXPECT_NE(text.find("GET /health\\x0a[2027-01-04 00:00:00.000] [critical] FORGED 404"), std::string::npos) << text;
    EXPECT_NE(text.find("GET /health\\x00hidden"), std::string::npos) << text;
}

} // namespace
} // namespace Tolvan::Cloud::Testing
