/*
 * Checks that a path keeps one icon, picked by what the file is, and that a usable icon comes back
 * even when the path leads nowhere.
 */
#include <gtest/gtest.h>

#include "TempTree.h"
#include "design/views/FileIconCache.h"

namespace dravik {
namespace {

TEST(FileIconCache, OnePathOneIconAndAnIconForWhateverIsThere) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("Projects");
    const std::string text = tree.writeFile("notes.txt", "plain");
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // would become part of it.
    const std::string odd = tree.writeFile("noextension", "\x7f" "ELF");

    const QIcon first = FileIconCache::icon(text);
    EXPECT_FALSE(first.isNull());
    // Equal cache keys mean the very same icon came back, not just one that looks alike.
    EXPECT_EQ(FileIconCache::icon(text).cacheKey(), first.cacheKey());
    EXPECT_EQ(first.name(), "text-x-generic");  // the type's icon, found in the theme

    EXPECT_EQ(FileIconCache::icon(folder).name(), QIcon::fromTheme("folder").name());
    EXPECT_NE(FileIconCache::icon(folder).name(), first.name());
    // Missing, or of no known type: the generic icon, never none.
    for (const std::string& path : {tree.root() + "/missing", odd, std::string()}) {
        const QIcon icon = FileIconCache::icon(path);
        EXPECT_FALSE(icon.isNull()) << path;
    }
    // A missing file and an unrecognised one must share a fallback.
    EXPECT_EQ(FileIconCache::icon(tree.root() + "/missing").name(), FileIconCache::icon(odd).name());
}

}  // namespace
}  // namespace dravik
