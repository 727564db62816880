/*
 * Checks the path functions of PathRules, which work on the text of a path, so none of the paths
 * here need to exist. The tests go from standardizing to comparing by components, then to taking
 * names and extensions apart, and last to shortening the home folder for display. Mostly they are
 * tables of inputs and expected results, with the input printed on a failure.
 */
#include <gtest/gtest.h>

#include "core/PathRules.h"

namespace dravik {
namespace {

// At the root a ".." has nothing to remove and is dropped, so "/../../a" gives "/a". A relative
// path must keep it: in "../a/../../b" the second ".." cancels a, the third finds only a ".."
// before it and stays, which gives "../../b". A relative path that cancels out becomes ".", but
// empty input stays empty.
TEST(PathRules, StandardizesLexically) {
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"/Users/me/Library/Caches", "/Users/me/Library/Caches"},
        {"/Users/me/", "/Users/me"},
        {"//Users///me//x", "/Users/me/x"},
        {"/Users/./me/Library/../Documents", "/Users/me/Documents"},
        {"/..", "/"},
        {"/../../a", "/a"},
        {"/a/b/../../..", "/"},
        {"/", "/"},
        {"a/./b/", "a/b"},
        {"../a/../../b", "../../b"},
        {"./", "."},
        {"", ""},
        {"/with\nnewline/x", "/with\nnewline/x"},
        {"/a/...", "/a/..."},
        {"/a//b", "/a/b"},
        {"/a/../b", "/b"},
        {"/a/b/..", "/a"},
        {"a/..", "."},
        {"../a", "../a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathRules::standardize(c.input), c.expected) << c.input;
        // Standardizing a second time must change nothing, so callers may do it again without harm
        // to the result.
        EXPECT_EQ(PathRules::standardize(PathRules::standardize(c.input)), c.expected) << c.input;
        if (PathRules::isAbsolute(c.input)) {
            EXPECT_TRUE(PathRules::isStandardized(c.expected)) << c.input;
        }
    }
}

TEST(PathRules, StandardizesFromTheRootWhatMayBeRelative) {
    // std::pair deduces const char* for literals of any length, so all the entries have one type
    // and can form a list. A relative input is taken as if it began at "/", and a ".." that would
    // climb above it is dropped.
    for (const auto& [input, expected] : {std::pair{"", "/"},
                                          std::pair{".", "/"},
                                          std::pair{"media/Stick/", "/media/Stick"},
                                          std::pair{"../a/../../b", "/b"},
                                          std::pair{"/media//Stick/..", "/media"}})
        EXPECT_EQ(PathRules::standardizeFromRoot(input), expected) << input;
}

TEST(PathRules, ComponentsAndDescendantsCompareWholeComponents) {
    // The root counts as a component of its own, which is what keeps "/a/b" apart from the
    // relative "a/b".
    EXPECT_EQ(PathRules::pathComponents("/a//b/"), (std::vector<std::string>{"/", "a", "b"}));
    EXPECT_EQ(PathRules::pathComponents("/"), (std::vector<std::string>{"/"}));
    EXPECT_EQ(PathRules::pathComponents("a/b"), (std::vector<std::string>{"a", "b"}));

    // Whole components are compared, not leading characters, so "/Library" is not inside "/Lib".
    // Case matters, an absolute and a relative path never match, and a path is not its own
    // descendant.
    struct Case {
        const char* child;
        const char* parent;
        bool inside;
        bool sameOrInside;
    } cases[] = {
        {"/a/b", "/a", true, true},
        {"/a", "/a", false, true},
        {"/a/", "/a", false, true},
        {"/Library", "/Lib", false, false},
        {"/Lib", "/Library", false, false},
        {"/a", "/", true, true},
        {"/", "/", false, true},
        {"/a//b", "/a/", true, true},
        {"/A/b", "/a", false, false},
        {"a/b", "/a", false, false},
        {"/a/b", "a", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathRules::isDescendant(c.child, c.parent), c.inside) << c.child << " in " << c.parent;
        EXPECT_EQ(PathRules::isSameOrDescendant(c.child, c.parent), c.sameOrInside) << c.child << " in " << c.parent;
    }

    EXPECT_EQ(PathRules::lastComponent("/a/b/"), "b");
    EXPECT_EQ(PathRules::lastComponent("/"), "/");
    EXPECT_EQ(PathRules::deletingLastComponent("/a/b"), "/a");
    EXPECT_EQ(PathRules::deletingLastComponent("/a"), "/");
    EXPECT_EQ(PathRules::deletingLastComponent("/"), "/");
    EXPECT_EQ(PathRules::appending("/", "a"), "/a");
    // A leading slash in the second part does not restart at the root, and the doubled slash at
    // the joint becomes one.
    EXPECT_EQ(PathRules::appending("/x/", "/a/b"), "/x/a/b");
}

TEST(PathRules, ExtensionsFollowTheLastDotOfTheName) {
    struct Case {
        const char* path;
        const char* extension;
        const char* withoutExtension;
    };
    // A dot at the start belongs to the name: ".profile" has no extension, while ".config.plist"
    // has "plist" after its second dot. A dot at the end gives no extension and stays in the name.
    for (const auto& c : std::vector<Case>{{"/d/Setup.DMG", "DMG", "Setup"},
                                           {"/d/a.tar.gz", "gz", "a.tar"},
                                           {"/d/.profile", "", ".profile"},
                                           {"/d/.config.plist", "plist", ".config"},
                                           {"/d/trailing.", "", "trailing."},
                                           {"/d.dir/plain", "", "plain"},
                                           {"/d/x.savedState/", "savedState", "x"}}) {
        EXPECT_EQ(PathRules::pathExtension(c.path), c.extension) << c.path;
        // deletingPathExtension is given only the name, so "/d/x.savedState/" is first cut down to
        // "x.savedState" and then to "x".
        EXPECT_EQ(PathRules::deletingPathExtension(PathRules::lastComponent(c.path)), c.withoutExtension) << c.path;
    }
}

TEST(PathRules, AbbreviatingHomeHidesOnlyTheHomeAndWhatLiesInsideIt) {
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/.cache/x", "/home/ann", "~/.cache/x"},
        {"/home/anna/file", "/home/ann", "/home/anna/file"},  // a sibling that shares the name's start
        {"/media/data/big.iso", "/home/ann", "/media/data/big.iso"},
        {"/home", "/home/ann", "/home"},
        {"/etc/x", "/", "/etc/x"},  // the root is no home to hide
    };
    // The home itself becomes "~" alone; for a path inside it the rest follows with its slash, and
    // any other path comes back unchanged.
    for (const Case& c : cases) EXPECT_EQ(PathRules::abbreviatingHome(c.path, c.home), c.expected) << c.path;
}

}  // namespace
}  // namespace dravik
