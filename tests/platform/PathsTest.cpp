/*
 * Checks which folders Paths derives from the home and XDG variables, and how
 * applicationSupportDirectory() treats a data folder left under the older name. Each test builds a
 * TempTree and then an EnvironmentGuard on its root, in that order, so that lookups and renames
 * stay inside temporary files.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "Environment.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

TEST(Paths, FollowTheEnvironmentAndIgnoreRelativeXdgValues) {
    test::TempTree tree;
    test::EnvironmentGuard env(tree.root());
    EXPECT_EQ(Paths::home(), env.home());
    EXPECT_EQ(Paths::dataHome(), env.dataHome());
    EXPECT_EQ(Paths::configHome(), env.configHome());
    EXPECT_EQ(Paths::cacheHome(), env.cacheHome());
    EXPECT_EQ(Paths::runtimeDirectory(), env.runtimeDir());
    EXPECT_EQ(Paths::defaultsDirectory(), env.configHome() + "/Dravik");

    // A relative value falls back to the default below home, trailing slashes are cut from an
    // absolute one, and an empty runtime directory yields no value because it has no fallback.
    env.set("XDG_DATA_HOME", "relative/data");
    env.set("XDG_CONFIG_HOME", env.configHome() + "//");
    env.set("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(Paths::dataHome(), env.home() + "/.local/share");
    EXPECT_EQ(Paths::configHome(), env.configHome());
    EXPECT_FALSE(Paths::runtimeDirectory());
}

TEST(Paths, ApplicationSupportMovesTheOlderTessikFolderOnce) {
    test::TempTree tree;
    test::EnvironmentGuard env(tree.root());
    const std::string current = env.dataHome() + "/Dravik", older = env.dataHome() + "/Tessik";

    EXPECT_EQ(Paths::applicationSupportDirectory(), current);
    EXPECT_FALSE(pathExistsNoFollow(current));  // never created here

    // This creates the older folder while the current one is absent, the case in which the lookup
    // renames it. The returned path is the same before and after.
    tree.writeFile("xdg/data/Tessik/cleanup-history.json", "[]");
    EXPECT_EQ(Paths::applicationSupportDirectory(), current);
    EXPECT_TRUE(pathExistsNoFollow(current + "/cleanup-history.json"));
    EXPECT_FALSE(pathExistsNoFollow(older));

    tree.writeFile("xdg/data/Tessik/other.json", "{}");  // both exist: the current one is used, the older kept
    EXPECT_EQ(Paths::applicationSupportDirectory(), current);
    EXPECT_TRUE(pathExistsNoFollow(older + "/other.json"));
}

TEST(Paths, ApplicationSupportUsesTheOlderFolderWhenItCannotBeMoved) {
    test::TempTree tree;
    test::EnvironmentGuard env(tree.root());
    const std::string older = env.dataHome() + "/Tessik";
    tree.writeFile("xdg/data/Tessik/cleanup-history.json", "[]");
    test::FaultFs faults;
    // With the rename refused, the lookup has to answer with the folder that still holds the
    // history, or the data would seem lost.
    faults.fail(fault::Operation::rename, older, EACCES);
    EXPECT_EQ(Paths::applicationSupportDirectory(), older);
    EXPECT_TRUE(pathExistsNoFollow(older + "/cleanup-history.json"));
}

}  // namespace
}  // namespace dravik
