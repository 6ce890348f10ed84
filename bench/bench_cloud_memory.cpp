// Memory of tolvan-cloud while clients ask for large answers and do not read them: one player keeps a
// 1 MiB cloud save, then 640 connections (from 10 loopback addresses) each ask for all of it with a
// small receive buffer and never read. Prints the process's resident memory before, the highest seen
// while the connections are open and after they have closed, and the most the kernel held in TCP
// buffers meanwhile; once with the default caps on waiting answers, then with them turned off.
// Bounded in time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "cloud/service.h"

namespace {

using namespace std::chrono_literals;

double ResidentMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

int SlowReader(int port, int address, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000100u + uint32_t(address)); // 127.0.1.N
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Pages of memory the kernel holds for TCP sockets (of this network namespace).
double KernelTcpMb() {
    std::ifstream in("/proc/net/sockstat");
    std::string word;
    while (in >> word)
        if (word == "mem") {
            double pages = 0;
            in >> pages;
            return pages * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
        }
    return 0;
}

struct Figures {
    int readers = 0;
    double before = 0, peak = 0, after = 0, kernelPeak = 0;
};

Figures Measure(const std::filesystem::path& dir, bool capped) {
    Tolvan::Cloud::ServiceConfig config;
    config.database = "sqlite:" + (dir / (capped ? "capped.db" : "uncapped.db")).string();
    config.devIssuer = false;
    config.requestsPerSecondPerAddress = 0;
    config.signUpsPerHourPerAddress = 0;
    config.requestTimeout = 60s; // the readers are not dropped for slowness while they are measured
    if (!capped) {
        // No cap on the answers waiting, the kernel's own sizing of send buffers.
        config.maxBufferedOutputBytes = SIZE_MAX;
        config.maxBufferedOutputBytesPerConnection = 0;
    }
    Figures f;
    Tolvan::Cloud::Service service;
    const int port = service.Start(config);
    httplib::Client client("127.0.0.1", port);
    auto signIn = client.Post("/v1/auth/anonymous", "{}", "application/json");
    if (!signIn || signIn->status != 200) throw std::runtime_error("sign-in failed");
    const std::string token = nlohmann::json::parse(signIn->body)["accessToken"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    for (const auto& keys : {std::pair{"a", "b"}, std::pair{"c", "d"}}) {
        const nlohmann::json items = {{keys.first, std::string(250 * 1024, 'v')}, {keys.second, std::string(250 * 1024, 'v')}};
        auto put = client.Put("/v1/save/items", auth, nlohmann::json{{"items", items}}.dump(), "application/json");
        if (!put || put->status != 200) throw std::runtime_error("saving failed");
    }
    const std::string ask =
        "GET /v1/save/items?keys=a,b,c,d HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    std::this_thread::sleep_for(500ms);
    f.before = ResidentMb();
    const double kernelBefore = KernelTcpMb();
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            f.peak = std::max(f.peak, ResidentMb());
            f.kernelPeak = std::max(f.kernelPeak, KernelTcpMb() - kernelBefore);
            std::this_thread::sleep_for(20ms);
        }
    });
    std::vector<int> readers;
    for (int i = 0; i < 640; ++i)
        if (const int fd = SlowReader(port, 1 + i % 10, ask); fd >= 0) readers.push_back(fd);
    f.readers = int(readers.size());
    std::this_thread::sleep_for(5s); // every answer that will be made has been made
    sampling = false;
    sampler.join();
    for (int fd : readers) ::close(fd);
    std::this_thread::sleep_for(2s);
    f.after = ResidentMb();
    service.Stop();
    return f;
}

} // namespace

int main() {
    spdlog::set_level(spdlog::level::err);
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolvan-bench-memory-{}", ::getpid());
    std::filesystem::create_directories(dir);
    for (bool capped : {true, false}) {
        const Figures f = Measure(dir, capped);
        fmt::print("tolvan-cloud, {} slow readers of a 1 MiB save, {}: resident {:.0f} MB before, {:.0f} MB at most, "
                   "{:.0f} MB after they closed; kernel TCP buffers up to {:.0f} MB\n",
                   f.readers, capped ? "default output caps" : "output caps off", f.before,
                   f.peak, f.after, f.kernelPeak);
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
