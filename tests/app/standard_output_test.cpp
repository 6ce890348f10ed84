// What the game prints on stdout is what a script reads: the autopilot's summary line and the ride's
// trace, one JSON object a line. Every log line, the embedded service's among them, goes to stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

#ifdef TOLVAN_RIDER_BINARY
std::vector<std::string> LinesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string TextOf(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StandardOutput, HoldsOnlyTheSummaryAndTheTraceWhileTheEmbeddedServiceLogsToStderr) {
    struct Case {
        const char* flags;
        size_t traceLinesAtLeast; // lines of the ride's trace besides the summary
    };
    const Case cases[] = {
        {"--headless --autopilot --seconds 3 --seed 3", 0},
        {"--headless --autopilot --trace --seconds 3 --seed 3", 2},
    };
    // The test's own data folder (XDG_DATA_HOME) is passed on: the game starts its embedded service there.
    const fs::path dir = fs::temp_directory_path() / ("tolvan-stdout-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const std::string command = std::string("'") + TOLVAN_RIDER_BINARY + "' " + c.flags + " > '" + out.string() +
                                    "' 2> '" + err.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<std::string> lines = LinesOf(out);
        size_t summaries = 0, traces = 0;
        for (const std::string& line : lines) {
            const auto j = nlohmann::json::parse(line, nullptr, false);
            ASSERT_TRUE(j.is_object()) << c.flags << ": a line on stdout that a script cannot read: " << line;
            if (j.contains("skill")) ++summaries;
            else if (j.contains("t") && j.contains("speed")) ++traces;
            else ADD_FAILURE() << c.flags << ": neither summary nor trace: " << line;
        }
        EXPECT_EQ(summaries, 1u) << c.flags;
        EXPECT_GE(traces, c.traceLinesAtLeast) << c.flags;
        const std::string log = TextOf(err);
        EXPECT_NE(log.find("tolvan-cloud listening on 127.0.0.1:"), std::string::npos)
            << c.flags << ": the embedded service's start is in the log on stderr";
        EXPECT_NE(log.find("Stopped after"), std::string::npos) << c.flags;
    }
    fs::remove_all(dir);
}
#endif

} // namespace
