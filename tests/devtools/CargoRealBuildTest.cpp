// Against a target folder that Cargo itself made, when Cargo is installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "TempTree.h"
#include "core/CacheDirectoryTag.h"
#include "core/TextRules.h"
#include "devtools/CargoBuildFolder.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

TEST(CargoBuildFolderWithCargo, ATargetFolderCargoMadeIsRecognisedBothWaysAndHasNoOldCopies) {
    const std::string cargo = test::findOnPath("cargo");
    if (cargo.empty()) DRAVIK_SKIP_MISSING_TOOL() << "cargo is not installed";
    test::TempTree t;
    t.writeFile("demo/Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    t.writeFile("demo/src/main.rs", "fn main() { println!(\"hi\"); }\n");
    // The tests' HOME is a temporary folder: point a rustup install at the
    // real one, and keep Cargo's own caches in the test's tree.
    std::vector<std::string> extra = {"CARGO_HOME=" + t.path("cargo-home")};
    if (!std::getenv("RUSTUP_HOME"))
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pathExistsNoFollow(std::string(pw->pw_dir) + "/.rustup"))
            extra.push_back("RUSTUP_HOME=" + std::string(pw->pw_dir) + "/.rustup");
    if (test::run({cargo, "build", "--offline", "--quiet", "--manifest-path", t.path("demo/Cargo.toml")}, extra) != 0)
        GTEST_SKIP() << "cargo could not build offline here";

    const std::string target = t.path("demo/target");
    EXPECT_TRUE(CargoBuildFolder::isTargetFolder(target));
    auto marker = statNoFollow(target + "/.rustc_info.json");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->type, FileType::regular);
    auto tool = CacheDirectoryTag::tool(target);
    ASSERT_TRUE(tool);
    EXPECT_EQ(lowercased(*tool), "cargo");

    EXPECT_EQ(CargoBuildFolder::profiles(target), std::vector<std::string>{"debug"});
    auto analysis = CargoBuildFolder::analyze(target, true);
    EXPECT_TRUE(analysis.copies.empty());
    EXPECT_GE(analysis.keptCrates, 1);
    EXPECT_GT(analysis.keptBytes, 0);
}

}  // namespace
}  // namespace dravik
