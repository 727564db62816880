// The settings built alone over the real preferences store: what they keep,
// save and announce.
#include <gtest/gtest.h>

#include "FixtureParts.h"

namespace dravik::test {
namespace {

TEST(Settings, AreSavedAtOnceAndReadWithoutTheStore) {
    FixtureParts f;
    FixtureParts& m = f;
    const auto changes = m.settings().changes().value();

    m.settings().editPreferences([](AppPreferences& p) { p.rememberKeepChoices = false; });
    f.defaults->remove(PreferencesStore::kKey);  // the store would now read the defaults
    EXPECT_FALSE(m.settings().preferences().rememberKeepChoices);

    AppPreferences p = m.settings().preferences();
    p.keptCandidatePaths = {"/kept"};
    m.settings().setPreferences(p);
    m.settings().editPreferences([](AppPreferences& q) { q.excludedPaths.push_back("/ex"); });
    EXPECT_EQ(m.settings().changes().value(), changes + 3);
    const AppPreferences stored = PreferencesStore(*f.defaults, {}).load();
    EXPECT_EQ(stored.keptCandidatePaths, std::vector<std::string>{"/kept"});
    EXPECT_EQ(stored.excludedPaths, std::vector<std::string>{"/ex"});
    EXPECT_EQ(m.settings().keptPaths(), std::set<std::string>{"/kept"});
}

}  // namespace
}  // namespace dravik::test
