/*
 * Checks the text agentSize gives for a byte count by running one table of counts twice, first
 * under the process's starting locale and then under one whose decimal separator is a comma. Both
 * runs expect the same strings, so the output may not depend on LC_NUMERIC.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

#include "Environment.h"
#include "TempTree.h"
#include "agent/AgentSize.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

// Units step by 1000, and the unit is chosen before rounding: 999,999 is 999.999 KB, which prints
// as 1000 KB and not 1.0 MB. Negative counts read as zero.
const std::pair<std::int64_t, const char*> kSizes[] = {
    {std::numeric_limits<std::int64_t>::min(), "0 bytes"},
    {-5, "0 bytes"},
    {0, "0 bytes"},
    {1, "1 bytes"},
    {999, "999 bytes"},
    {1'000, "1.0 KB"},
    {1'500, "1.5 KB"},
    {99'949, "99.9 KB"},
    {99'999, "100.0 KB"},  // the one-decimal test is on the quotient before rounding
    {100'000, "100 KB"},
    {999'999, "1000 KB"},
    {1'000'000, "1.0 MB"},
    {123'456'789, "123 MB"},
    {5'000'000'000, "5.0 GB"},
    {1'000'000'000'000'000'000, "1000 PB"},  // no unit past PB
    {std::numeric_limits<std::int64_t>::max(), "9223 PB"},
};

TEST(AgentSize, DecimalUnitsWithOneDecimalBelowAHundred) {
    for (const auto& [bytes, text] : kSizes) EXPECT_EQ(agentSize(bytes), text) << bytes;
}

TEST(AgentSize, SameTextUnderADecimalCommaLocale) {
    // Build a German locale into a private folder: the machine need not have
    // one generated, and localedef needs no privileges for this.
    test::TempTree tree;
    ProcessRequest request;
    request.launch.executable = "/usr/bin/localedef";
    request.launch.arguments = {"-i", "de_DE", "-f", "UTF-8", tree.path("de_DE.UTF-8")};
    request.timeout = std::chrono::seconds(60);
    ProcessResult built;
    try {
        // An exception means the program could not be started, which says nothing about agentSize,
        // so the test skips.
        built = ProcessRunner::system().run(request, {});
    } catch (const std::system_error& error) {
        GTEST_SKIP() << "localedef cannot run: " << error.what();
    }
    if (!built.status || !built.status->succeeded()) GTEST_SKIP() << "localedef failed: " << built.output;
    test::EnvironmentGuard environment(tree.root());
    // Makes glibc look for locales in the private folder, so it has to be set before setlocale is
    // called.
    environment.set("LOCPATH", tree.root());
    // Copied into a string because a later setlocale call may overwrite the storage its result
    // points to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Without this check the loop could pass under a locale that still uses a point.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    for (const auto& [bytes, text] : kSizes) EXPECT_EQ(agentSize(bytes), text) << bytes;
    std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
}  // namespace dravik
