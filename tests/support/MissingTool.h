#pragma once

// A test that needs an outside program scripts/setup.sh installs (node,
// trash-cli, curl, 7zz, …) skips visibly where it is missing. Where the
// tools must be there (CI sets DRAVIK_REQUIRE_TOOLS=1 after setup.sh ran),
// the same statement fails the test instead, so a lost tool cannot pass
// unseen. Loop devices, root and namespaces are not tools: their refusals
// keep skipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace dravik::test {

inline bool toolsRequired() {
    const char* value = std::getenv("DRAVIK_REQUIRE_TOOLS");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace dravik::test

// Used as GTEST_SKIP() is: DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed";
#define DRAVIK_SKIP_MISSING_TOOL()                                                                           \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                            \
                             ::dravik::test::toolsRequired() ? "DRAVIK_REQUIRE_TOOLS=1, yet a tool is missing: " \
                                                             : "",                                           \
                             ::dravik::test::toolsRequired() ? ::testing::TestPartResult::kFatalFailure       \
                                                             : ::testing::TestPartResult::kSkip)
