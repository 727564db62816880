/*
 * Checks how buildFolderProject splits a build folder's path into the project's name and the rest
 * of the path from there down, by running a table of paths against expected pairs.
 */
#include <gtest/gtest.h>

#include "core/BuildFolderProject.h"

namespace dravik {
namespace {

TEST(BuildFolderProject, LooksThroughAtMostThreeWrapperFolders) {
    struct Case {
        const char* folder;
        BuildFolderProject expected;
    };
    // Row three has src, rust and native between app and target, the full three wrappers.
    for (const Case& c : std::initializer_list<Case>{
             {"/home/ann/code/myapp/target", {"myapp", "target"}},
             {"/home/ann/code/myapp/src-tauri/target", {"myapp", "src-tauri/target"}},
             {"/home/ann/code/a/app/src/rust/native/target", {"app", "src/rust/native/target"}},
             {"/home/ann/code/Shop/Client/Build/", {"Shop", "Client/Build"}},  // wrappers in any case
             {"/home/ann/code/tool/crates/core/target", {"core", "target"}},
             {"/home/ann/code/tool/crates/target", {"tool", "crates/target"}},
             {"/target", {"/", "target"}}}) {
        EXPECT_EQ(buildFolderProject(c.folder), c.expected) << c.folder;
    }
}

}  // namespace
}  // namespace dravik
