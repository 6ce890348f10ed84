// The standalone service's command line: options given in other units than the configuration's
// (seconds, minutes, days, MiB, KiB, NAME=VALUE) reach it converted, and malformed ones are refused
// with the option named.
#include <algorithm>
#include <fstream>
#include <vector>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include "cloud/config/service_config.h"

namespace Tolvan::Cloud::Testing {
namespace {

// Parses `args` as the service does; the options as they stand after the post-parse step.
ServiceOptions Parse(std::vector<std::string> args) {
    ServiceOptions options;
    CLI::App app{"test"};
    AddOptions(app, options);
    std::reverse(args.begin(), args.end()); // CLI11 takes a vector with the last argument first
    app.parse(args);
    // Has to follow the parse, since it works on the values the parser has filled in. Exceptions
    // are not caught here, so a refused value reaches the calling test.
    FinishOptions(options);
    return options;
}

// Expected values come from a default ServiceConfig, so a changed default needs no change here.
// The issuer, the port and the log level are the ones pinned to literal values.
TEST(ServiceOptions, StandaloneDefaultsAreTheConfigurationsBarTheIssuerAndThePort) {
    const ServiceConfig defaults;
    const ServiceConfig c = Parse({}).config;
    EXPECT_FALSE(c.devIssuer);
    EXPECT_EQ(c.port, 8080);
    EXPECT_EQ(c.requestTimeout, defaults.requestTimeout);
    EXPECT_EQ(c.idleTimeout, defaults.idleTimeout);
    EXPECT_EQ(c.maxBufferedOutputBytes, defaults.maxBufferedOutputBytes);
    EXPECT_EQ(c.maxBufferedOutputBytesPerConnection, defaults.maxBufferedOutputBytesPerConnection);
    EXPECT_EQ(c.accessTokenLifetime, defaults.accessTokenLifetime);
    EXPECT_EQ(c.sessionIdleLifetime, defaults.sessionIdleLifetime);
    EXPECT_EQ(c.sweepInterval, defaults.sweepInterval);
    EXPECT_EQ(c.anonymousPlayerLifetime, defaults.anonymousPlayerLifetime);
    // Compares the number of tiers, not their names or scores.
    ASSERT_EQ(c.tiers.size(), defaults.tiers.size());
    EXPECT_EQ(Parse({}).logLevel, "info");
}

// Each value differs in unit from the field it ends in or is checked in that field's own type, so
// a missed conversion shows up in the number. For example, 2.5 seconds must become 2500 ms, where
// rounding to whole seconds first would give 2000 or 3000.
TEST(ServiceOptions, ValuesInOtherUnitsReachTheConfigurationConverted) {
    const ServiceOptions o = Parse({"--request-timeout", "2.5", "--idle-timeout", "40", "--output-buffer-mb", "3",
                                    "--output-buffer-per-connection-kb", "64", "--access-token-ttl", "600",
                                    "--session-idle-days", "2", "--sweep-minutes", "5", "--abandoned-after-days", "7",
                                    "--tier", "top=100", "--tier", "rest=0", "--log-level", "warn", "--dev-issuer"});
    const ServiceConfig& c = o.config;
    EXPECT_EQ(c.requestTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(c.idleTimeout, std::chrono::milliseconds(40'000));
    // Binary units: 3 becomes 3 << 20 = 3145728 bytes, and 64 on the next line becomes 64 << 10 =
    // 65536.
    EXPECT_EQ(c.maxBufferedOutputBytes, size_t(3) << 20);
    EXPECT_EQ(c.maxBufferedOutputBytesPerConnection, size_t(64) << 10);
    EXPECT_EQ(c.accessTokenLifetime, std::chrono::seconds(600));
    EXPECT_EQ(c.sessionIdleLifetime, std::chrono::seconds(2 * 86400));
    EXPECT_EQ(c.sweepInterval, std::chrono::seconds(300));
    EXPECT_EQ(c.anonymousPlayerLifetime, std::chrono::seconds(7 * 86400));
    // Exactly the tiers given, in command-line order, with none of the defaults added. The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(c.tiers.size(), 2u);
    EXPECT_EQ(c.tiers[0].id, "top");
    EXPECT_EQ(c.tiers[0].minScore, 100);
    EXPECT_EQ(c.tiers[1].id, "rest");
    EXPECT_EQ(c.tiers[1].minScore, 0);
    EXPECT_TRUE(c.devIssuer);
    EXPECT_EQ(o.logLevel, "warn");
}

// The part before the equals sign becomes the key's id and the part after it names the file. The
// text is kept whole, down to its last newline. It is not checked as a key at this stage: the
// placeholder body here is accepted.
TEST(ServiceOptions, AGoogleKeyIsReadFromItsFile) {
    const std::string file = ::testing::TempDir() + "service_options_google_key.pem";
    std::ofstream(file) << "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n";
    const ServiceConfig c = Parse({"--google-key", "kid1=" + file}).config;
    ASSERT_EQ(c.googleKeys.size(), 1u);
    EXPECT_EQ(c.googleKeys[0].kid, "kid1");
    EXPECT_EQ(c.googleKeys[0].pem, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
}

TEST(ServiceOptions, MalformedValuesAreRefusedNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // A missing equals sign and an empty name get the same message, which quotes the whole
    // argument. The number must use up all of its text: 5x is refused although it starts with a
    // valid 5.
    const Case cases[] = {
        {{"--tier", "gold"}, "--tier: expected NAME=VALUE, got \"gold\""},
        {{"--tier", "=5"}, "--tier: expected NAME=VALUE, got \"=5\""},
        {{"--tier", "gold=x"}, "--tier: not a number: x"},
        {{"--tier", "gold=5x"}, "--tier: not a number: 5x"},
        {{"--google-key", "kid"}, "--google-key: expected NAME=VALUE, got \"kid\""},
        {{"--google-key", "kid=/nonexistent/key.pem"}, "--google-key: cannot read /nonexistent/key.pem"},
    };
    for (const Case& c : cases) {
        // The last argument is the malformed value, so a failure shows which case it came from.
        SCOPED_TRACE(c.args.back());
        try {
            Parse(c.args);
            // Reached only if Parse returned normally. An exception of another type is not caught
            // below and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const CLI::ValidationError& e) {
            // The whole message is compared, so the option's name at its start is part of what is
            // checked.
            EXPECT_EQ(std::string(e.what()), c.said);
        }
    }
}

} // namespace
} // namespace Tolvan::Cloud::Testing
