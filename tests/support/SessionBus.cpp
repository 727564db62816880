/*
 * Runs the current test again in a child process under dbus-run-session and carries the child's
 * outcome over to the parent. An environment variable marks the child, and insideSessionBus()
 * looks for it. A test must call rerunUnderSessionBus() only when that is false, or each child
 * would start another.
 */
#include "SessionBus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "MissingTool.h"

namespace dravik::test {
namespace {

constexpr const char* kInsideVariable = "DRAVIK_TEST_INSIDE_SESSION_BUS";
constexpr auto kChildTimeLimit = std::chrono::seconds(120);

std::string ownExecutable() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return {};
    // readlink() adds no terminating zero, so the returned length cuts the buffer to size.
    path.resize(static_cast<std::size_t>(length));
    return path;
}

}  // namespace

bool insideSessionBus() { return std::getenv(kInsideVariable) != nullptr; }

void rerunUnderSessionBus() {
    const char* path = std::getenv("PATH");
    const std::optional<std::string> runner = findExecutable("dbus-run-session", path != nullptr ? path : "");
    if (!runner) DRAVIK_SKIP_MISSING_TOOL() << "dbus-run-session is not installed (scripts/setup.sh installs dbus)";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    ProcessRequest request;
    request.launch.executable = *runner;
    // The "--" ends the options of dbus-run-session itself. The filter, such as "Suite.Name",
    // limits the child to this one test.
    request.launch.arguments = {"--", ownExecutable(),
                                std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    request.launch.environment = currentEnvironment();
    request.launch.environment.push_back(std::string(kInsideVariable) + "=1");
    request.timeout = kChildTimeLimit;
    const ProcessResult child = ProcessRunner::system().run(request, {});
    ASSERT_EQ(child.end, ProcessEnd::exited) << "the session-bus run did not end by itself:\n" << child.output;
    const bool succeeded = child.status && child.status->succeeded();
    // A skipped test also exits with success, so the skip has to be found in the output before the
    // checks below, which would report it as a failure.
    if (succeeded && child.output.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << "skipped on the session bus:\n" << child.output;
    EXPECT_TRUE(succeeded) << child.output;
    // Exit status 0 alone does not prove that the test ran, since a filter that matches nothing
    // can end that way too.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

}  // namespace dravik::test
