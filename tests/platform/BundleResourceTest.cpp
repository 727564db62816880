#include <gtest/gtest.h>

#include "TempTree.h"
#include "platform/Bundle.h"

namespace dravik {
namespace {

// A program's files lie in "share/dravik" of the prefix that holds its "bin"
// folder; only a regular file there (or a link to one) counts.
TEST(Bundle, FindsAProgramsFilesInTheShareFolderOfItsPrefix) {
    test::TempTree tree;
    const std::string prefix = tree.root() + "/a prefix";
    const std::string program = prefix + "/bin/dravik";
    tree.writeFile("a prefix/share/dravik/Privacy.md", "# Privacy\n");
    tree.makeDir("a prefix/share/dravik/Folder.md");
    tree.writeFile("elsewhere/Notice.md", "# Notice\n");
    tree.symlink(tree.root() + "/elsewhere/Notice.md", "a prefix/share/dravik/Linked.md");
    tree.symlink(tree.root() + "/gone.md", "a prefix/share/dravik/Dangling.md");
    const struct {
        std::string program;
        std::string name;
        std::optional<std::string> found;
    } cases[] = {
        {program, "Privacy.md", prefix + "/share/dravik/Privacy.md"},
        {program, "Linked.md", prefix + "/share/dravik/Linked.md"},
        {program, "Missing.md", std::nullopt},
        {program, "Folder.md", std::nullopt},
        {program, "Dangling.md", std::nullopt},
        {"", "Privacy.md", std::nullopt},
        {"a prefix/bin/dravik", "Privacy.md", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Bundle::resource(c.program, c.name), c.found) << c.program << " " << c.name;
}

}  // namespace
}  // namespace dravik
