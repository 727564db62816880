/*
 * Checks how CacheDirectoryTag reads a cache tag from a folder on disk, and what
 * DeveloperToolLocation lists. Each reader row builds a folder named f in its own temporary tree,
 * then asks tagContents and tool about it separately, because a valid tag may name no tool. An
 * injected read error covers a tag that exists but can't be read. The location test works on the
 * built-in list and needs no files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <functional>
#include <optional>
#include <string>

#include "FaultFs.h"
#include "TempTree.h"
#include "core/CacheDirectoryTag.h"
#include "core/DeveloperToolLocation.h"

namespace dravik {
namespace {

const std::string kSignature = "Signature: 8a477f597d28d172789f06886806bc55";

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Cuts a text that is longer than size, so a caller that wants the whole text kept must pass a
// size no smaller than its length.
std::string padded(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

TEST(CacheDirectoryTag, ReaderTable) {
    struct Case {
        const char* name;
        std::function<void(const test::TempTree&)> make;  // builds folder "f"
        bool valid;
        std::optional<std::string> tool;
    };
    // The inner lambda keeps its own copy of contents, because the parameter is gone by the time
    // the row is run.
    auto tag = [](std::string contents) {
        return [contents](const test::TempTree& t) { t.writeFile("f/CACHEDIR.TAG", contents); };
    };
    const std::string cargo = kSignature + "\n# This file is a cache directory tag created by cargo.\n";
    // A double space after "created by" leaves an empty word, so that row is valid but has no
    // tool. The 30 accented letters take 60 bytes in UTF-8; cutting to 24 characters leaves 48
    // bytes, where a cut by bytes would stop after 12 letters. In the invalid row, \xC3 opens a
    // two-byte sequence that \x28 can't complete, and the whole tag is refused, not just the tool
    // word.
    const Case cases[] = {
        {"cargo's own tag", tag(cargo), true, "cargo"},
        {"Created By Cargo keeps its capital", tag(kSignature + "\n# Created By Cargo\n"), true, "Cargo"},
        {"word ends at a comma", tag(kSignature + " created by uv, the tool"), true, "uv"},
        {"word ends at the end of the text", tag(kSignature + " CREATED BY pip"), true, "pip"},
        {"word longer than 24 characters is cut",
         tag(kSignature + " created by abcdefghijklmnopqrstuvwxyz0123 more"), true, "abcdefghijklmnopqrstuvwx"},
        {"cut counts characters, not bytes", tag(kSignature + " created by " + repeated("\u00E9", 30)), true,
         repeated("\u00E9", 24)},
        {"signature without a tool", tag(kSignature + "\n"), true, std::nullopt},
        {"empty tool word", tag(kSignature + " created by  x"), true, std::nullopt},
        {"exactly 4,096 bytes", tag(padded(cargo, 4096)), true, "cargo"},
        {"4,097 bytes", tag(padded(cargo, 4097)), false, std::nullopt},
        {"signature later in the text", tag("# a tag\n" + cargo), false, std::nullopt},
        {"only part of the signature", tag(kSignature.substr(0, 20)), false, std::nullopt},
        {"empty file", tag(""), false, std::nullopt},
        {"invalid UTF-8", tag(kSignature + " created by \xC3\x28"), false, std::nullopt},
        {"symbolic link to a good tag",
         [&](const test::TempTree& t) {
             // The link leads to a complete, valid tag, so the refusal can only come from the link
             // itself.
             t.writeFile("elsewhere/CACHEDIR.TAG", cargo);
             t.makeDir("f");
             t.symlink(t.path("elsewhere/CACHEDIR.TAG"), "f/CACHEDIR.TAG");
         },
         false, std::nullopt},
        {"FIFO named like a tag", [](const test::TempTree& t) { t.makeFifo("f/CACHEDIR.TAG"); }, false, std::nullopt},
        {"folder named like a tag", [](const test::TempTree& t) { t.makeDir("f/CACHEDIR.TAG"); }, false, std::nullopt},
        {"no tag", [](const test::TempTree& t) { t.makeDir("f"); }, false, std::nullopt},
        {"no folder", [](const test::TempTree&) {}, false, std::nullopt},
        {"folder is a link to a tagged folder",
         [&](const test::TempTree& t) {
             // Here the tag is a regular file and the folder is the link, which must be refused as
             // well.
             t.writeFile("real/CACHEDIR.TAG", cargo);
             t.symlink(t.path("real"), "f");
         },
         false, std::nullopt},
        {"folder is a file", [&](const test::TempTree& t) { t.writeFile("f", cargo); }, false, std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempTree tree;
        c.make(tree);
        const std::string folder = tree.path("f");
        EXPECT_EQ(CacheDirectoryTag::tagContents(folder).has_value(), c.valid) << c.name;
        EXPECT_EQ(CacheDirectoryTag::tool(folder), c.tool) << c.name;
    }
}

TEST(CacheDirectoryTag, AnUnreadableTagIsNoTag) {
    test::TempTree tree;
    tree.writeFile("f/CACHEDIR.TAG", kSignature + " created by cargo");
    test::FaultFs faults;
    // The contents would pass if they could be read, so the empty results come from EACCES alone.
    faults.fail(fault::Operation::read, tree.path("f/CACHEDIR.TAG"), EACCES);
    EXPECT_FALSE(CacheDirectoryTag::tagContents(tree.path("f")));
    EXPECT_FALSE(CacheDirectoryTag::tool(tree.path("f")));
}

TEST(DeveloperToolLocation, SixteenDistinctRelativeFoldersAndTheRetiredWholeFolder) {
    std::set<std::string_view> paths;
    for (const auto& location : DeveloperToolLocation::all()) {
        // The empty test has to come first: front and back on an empty string_view are undefined.
        EXPECT_FALSE(location.relativePath.empty() || location.relativePath.front() == '/' ||
                     location.relativePath.back() == '/')
            << location.relativePath;
        // The set drops duplicates, so its size counts distinct paths rather than rows.
        paths.insert(location.relativePath);
    }
    EXPECT_EQ(paths.size(), 16u);
    EXPECT_EQ(DeveloperToolLocation::all().front().name, "Xcode build data");
    EXPECT_EQ(DeveloperToolLocation::all().back().relativePath, ".m2/repository");
    // The retired folder is no longer offered whole: only its sub-folders are rows.
    const std::string_view retired = DeveloperToolLocation::retiredWholeFolderPaths().front();
    EXPECT_EQ(retired, ".cache/huggingface");
    EXPECT_EQ(paths.count(retired), 0u);
    // With a start position of 0, rfind can match only at the front, which makes this a prefix
    // test. The added slash keeps a sibling such as .cache/huggingface-old from counting as a
    // sub-folder.
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                            [&](std::string_view p) { return p.rfind(std::string(retired) + "/", 0) == 0; }),
              3);
}

}  // namespace
}  // namespace dravik
