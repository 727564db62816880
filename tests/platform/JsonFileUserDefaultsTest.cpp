/*
 * Tests a settings store that keeps each suite as one JSON file of typed values. The fixture
 * points the configuration folder into a temporary tree. Tests then write through one store object
 * and read through another, or place a prepared file and look at what the store makes of it. Much
 * of the code is about damage: an unreadable file or value reads as nothing, and its bytes must be
 * kept under another name before a write replaces them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "Environment.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryHandle.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

// Each test gets its own configuration folder.
class JsonFileUserDefaults : public ::testing::Test {
protected:
    test::TempTree tree;
    // Built from the tree's root, so it must be declared after the tree; members are initialised
    // in the order of their declaration.
    test::EnvironmentGuard env{tree.root()};
    std::string folder() const { return env.configHome() + "/Dravik"; }
    std::string suiteFile() const { return folder() + "/lk.norvane.dravik.json"; }
    std::unique_ptr<UserDefaults> open() const { return UserDefaults::openSuite(UserDefaults::kStandardSuite); }

    void removeFromFolder() const { test::removeTree(folder()); }

    // A file's bytes, or a link's target text.
    static std::string readLinkOrFile(const std::string& path) {
        // On a regular file readlink fails and the bytes are read instead. It writes no
        // terminating zero, so the text's length comes from the return value. The prefix keeps a
        // link from comparing equal to a file with the same content.
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n >= 0) return "link to " + std::string(target, static_cast<std::size_t>(n));
        return AtomicFile::read(path, 1 << 20).value_or("");
    }

    // Sorted so that tests can rely on positions: the suite file ends in "json" and a copy set
    // aside continues with "unreadable-", so the suite file comes first. A missing folder gives an
    // empty list.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        std::vector<char> buffer;
        if (auto dir = DirectoryHandle::open(folder()))
            dir->readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
                if (e.name.front() != '.') out.emplace_back(e.name);  // the lock file is hidden
                return true;
            });
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(JsonFileUserDefaults, ValuesKeepTheirTypes) {
    auto d = open();
    // The length is given because the first byte is zero and would otherwise end the string. The
    // bytes are not valid UTF-8 either, so they can't be stored as plain JSON text.
    const std::string binary("\0\xFF\xC3(json", 8);
    d->set("flag", true);
    d->set("count", std::int64_t{-42});
    d->set("ratio", 0.25);
    d->set("name", std::string("Dravik \u00B7 caf\u00E9"));
    d->setData("blob", binary);
    d->setStringArray("paths", {"/a b", "", "/c\u00E9"});
    d->setStringArray("none", {});

    auto again = open();  // read from the file, not from memory
    EXPECT_EQ(again->boolean("flag"), true);
    // An integer can be read as a number, but the stored value keeps its integer type, as the next
    // line shows.
    EXPECT_EQ(again->number("count"), -42.0);
    EXPECT_EQ(again->value("count"), DefaultsValue(std::int64_t{-42}));
    EXPECT_EQ(again->number("ratio"), 0.25);
    EXPECT_EQ(again->string("name"), "Dravik \u00B7 caf\u00E9");
    EXPECT_EQ(again->data("blob"), binary);
    // Data and text never read as each other.
    EXPECT_FALSE(again->data("name"));
    EXPECT_FALSE(again->string("blob"));
    EXPECT_FALSE(again->boolean("count"));
    EXPECT_FALSE(again->value("missing"));
    EXPECT_EQ(again->stringArray("paths"), (std::vector<std::string>{"/a b", "", "/c\u00E9"}));
    EXPECT_EQ(again->stringArray("none"), std::vector<std::string>{});
    EXPECT_FALSE(again->stringArray("name"));
    EXPECT_FALSE(again->data("paths"));

    // Removed through one object and looked up through the other: the older object must see the
    // change in the file and not answer from what it wrote itself.
    again->remove("flag");
    EXPECT_FALSE(d->value("flag"));
    EXPECT_TRUE(d->value("name"));  // other keys stay
}

TEST_F(JsonFileUserDefaults, TheSuiteIsOnePrivateFileRewrittenWhole) {
    open()->setData("dravik.preferences.v1", "{}");
    struct stat st {};
    ASSERT_EQ(::stat(suiteFile().c_str(), &st), 0);
    // The mask keeps the permission and special bits and drops the file type. The file must be
    // readable and writable by its owner alone, and the folder closed to others as well.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(files(), std::vector<std::string>{"lk.norvane.dravik.json"});  // no temporary left
    auto stored = nlohmann::json::parse(*AtomicFile::read(suiteFile(), 1 << 20));
    // Data is stored as base64 under a type tag: the two bytes "{}" become "e30=".
    EXPECT_EQ(stored["dravik.preferences.v1"], (nlohmann::json{{"data", "e30="}}));
}

TEST_F(JsonFileUserDefaults, AnUnreadableSuiteIsSetAsideBeforeTheNextWrite) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    // Begins with a well-formed entry and then breaks off. The entry must not be salvaged: the
    // whole file counts as unreadable.
    const std::string garbage = "{\"dravik.preferences.v1\": {\"data\": \"e30=\"}, trailing";
    const Case cases[] = {
        {"not JSON", [&] { tree.writeFile("xdg/config/Dravik/lk.norvane.dravik.json", garbage); }},
        {"not an object", [&] { tree.writeFile("xdg/config/Dravik/lk.norvane.dravik.json", "[1, 2]"); }},
        {"nested past all reason",
         [&] {
             // The brackets match, so this is valid JSON; it is the depth of 100000 arrays that
             // has to be refused.
             tree.writeFile("xdg/config/Dravik/lk.norvane.dravik.json",
                            "{\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
         }},
        {"a link", [&] {
             // The target holds a valid empty object, so it is the link itself that makes the
             // suite unreadable.
             tree.writeFile("elsewhere.json", "{}");
             tree.makeDir("xdg/config/Dravik");
             tree.symlink(tree.path("elsewhere.json"), "xdg/config/Dravik/lk.norvane.dravik.json");
         }},
    };
    for (const auto& c : cases) {
        removeFromFolder();
        c.damage();
        // For the link case this is the target's path, so the comparison further down shows that
        // the link itself was moved aside, not a copy of what it points to.
        const std::string before = readLinkOrFile(suiteFile());
        auto d = open();
        EXPECT_FALSE(d->value("dravik.preferences.v1")) << c.name;
        d->set("fresh", true);

        auto names = files();
        ASSERT_EQ(names.size(), 2u) << c.name;
        EXPECT_EQ(names[0], "lk.norvane.dravik.json") << c.name;
        // A search that may only match at position 0, so it tests for the prefix; the rest of the
        // name is left open.
        EXPECT_EQ(names[1].rfind("lk.norvane.dravik.unreadable-", 0), 0u) << c.name;
        EXPECT_EQ(readLinkOrFile(folder() + "/" + names[1]), before) << c.name;  // kept unchanged
        EXPECT_EQ(d->boolean("fresh"), true) << c.name;
    }
    EXPECT_EQ(*AtomicFile::read(tree.path("elsewhere.json"), 100), "{}");  // a link's target is never written
}

// One damaged value in a readable file: the file is copied aside, as it
// stood, before that value is written over or removed, or when its reader
// says it could not decode it; the other keys stay in the file. Once the
// value is replaced nothing more is copied.
TEST_F(JsonFileUserDefaults, AFileWithADamagedValueIsCopiedAsideBeforeTheValueGoes) {
    struct Case {
        const char* name;
        const char* key;
        std::function<void(UserDefaults&)> change;
        std::optional<std::string> left;  // the key's data afterwards
    };
    // In the first two rows the stored data is not base64, so the store can see the damage. In the
    // third it decodes well, and only the reader's report marks it as damaged; the key is then
    // empty afterwards.
    const Case cases[] = {
        {"written over", "results", [](UserDefaults& d) { d.setData("results", "{}"); }, "{}"},
        {"removed", "results", [](UserDefaults& d) { d.remove("results"); }, std::nullopt},
        {"its reader could not decode it", "decodable", [](UserDefaults& d) { d.setAsideDamaged("decodable"); },
         std::nullopt},
    };
    const std::string original =
        R"({"results": {"data": "no base64!"}, "decodable": {"data": "e30="}, "other": {"string": "kept"}})";
    for (const auto& c : cases) {
        removeFromFolder();
        tree.writeFile("xdg/config/Dravik/lk.norvane.dravik.json", original);
        auto d = open();
        c.change(*d);
        const auto names = files();
        ASSERT_EQ(names.size(), 2u) << c.name;
        EXPECT_EQ(names[1].rfind("lk.norvane.dravik.unreadable-", 0), 0u) << c.name;
        EXPECT_EQ(readLinkOrFile(folder() + "/" + names[1]), original) << c.name;
        EXPECT_EQ(d->string("other"), "kept") << c.name;

        EXPECT_EQ(d->data(c.key), c.left) << c.name;

        // After a good value is written, neither this write nor a report about an absent key may
        // add another copy, so the count stays at two.
        d->setData(c.key, "[]");
        d->setAsideDamaged("missing");
        EXPECT_EQ(files().size(), 2u) << c.name << ": nothing damaged is left to keep";
        EXPECT_EQ(d->data(c.key), "[]") << c.name;
    }
}

TEST_F(JsonFileUserDefaults, NothingIsWrittenWhenTheUnreadableFileCannotBeSetAside) {
    tree.writeFile("xdg/config/Dravik/lk.norvane.dravik.json", "not json");
    test::FaultFs faults;
    // Setting the file aside is a rename of the suite file. When that fails, the new value must be
    // given up, since writing it would destroy the only copy of the old content.
    faults.fail(fault::Operation::rename, suiteFile(), EACCES);
    auto d = open();
    d->set("fresh", true);
    EXPECT_EQ(*AtomicFile::read(suiteFile(), 100), "not json");
    EXPECT_EQ(files(), std::vector<std::string>{"lk.norvane.dravik.json"});
}

TEST_F(JsonFileUserDefaults, AFailedWriteKeepsThePreviousValue) {
    auto d = open();
    d->set("name", std::string("old"));
    test::FaultFs faults;
    faults.fail(fault::Operation::write, suiteFile(), ENOSPC);
    // The object must not keep the new value in memory either, or the read below would show
    // something the file doesn't hold.
    d->set("name", std::string("new"));  // not reported, like the platform's defaults
    EXPECT_EQ(d->string("name"), "old");
}

TEST_F(JsonFileUserDefaults, OddValuesInTheFileReadAsNothing) {
    // In order: an unknown type tag, an integer of 2^64 - 1, which is above the signed 64-bit
    // maximum, broken base64, two type tags at once, and a bare number without a tag. The sound
    // entry f must still be readable beside them.
    tree.writeFile("xdg/config/Dravik/lk.norvane.dravik.json",
                   R"({"a": {"weird": 1}, "b": {"integer": 18446744073709551615}, "c": {"data": "no base64!"},
                       "d": {"bool": true, "string": "two types"}, "e": 5, "f": {"string": "ok"}})");
    auto d = open();
    for (const char* key : {"a", "b", "c", "d", "e"}) EXPECT_FALSE(d->value(key)) << key;
    EXPECT_EQ(d->string("f"), "ok");
}

TEST_F(JsonFileUserDefaults, DictionariesKeepTheirEntriesAndTypes) {
    DefaultsDictionary sizes;
    // The largest 64-bit integer has no exact double, so it would come back changed if integers
    // passed through floating point on the way.
    sizes.entries = {{"Lima:default", std::int64_t{INT64_MAX}}, {"Tart:/x \u00E9", std::int64_t{-1}},
                     {"flag", true}, {"ratio", 0.5}, {"name", std::string("n")}, {"blob", DefaultsData{"\x01"}}};
    open()->set("vmStorageBaseline", sizes);
    open()->set("empty", DefaultsDictionary{});

    auto again = open();
    EXPECT_EQ(again->dictionary("vmStorageBaseline"), sizes);
    EXPECT_EQ(again->dictionary("empty"), DefaultsDictionary{});
    EXPECT_FALSE(again->data("vmStorageBaseline"));
    EXPECT_FALSE(again->dictionary("missing"));
    auto stored = nlohmann::json::parse(*AtomicFile::read(suiteFile(), 1 << 20));
    // Entries inside a dictionary carry the same type tags as values at the top level.
    EXPECT_EQ(stored["vmStorageBaseline"]["dictionary"]["Lima:default"], (nlohmann::json{{"integer", INT64_MAX}}));
}

// One bad entry spoils its whole dictionary, so a caller never gets part of it: in a, the sound x
// is withheld because y has no type tag. A dictionary inside a dictionary is refused too.
TEST_F(JsonFileUserDefaults, ADictionaryWithADamagedEntryReadsAsNothing) {
    tree.writeFile("xdg/config/Dravik/lk.norvane.dravik.json",
                   R"({"a": {"dictionary": {"x": {"integer": 1}, "y": 2}},
                       "b": {"dictionary": {"x": {"dictionary": {}}}},
                       "c": {"dictionary": []},
                       "d": {"dictionary": {"x": {"integer": 18446744073709551615}}},
                       "e": {"dictionary": {"x": {"integer": -9223372036854775808}}}})");
    auto d = open();
    for (const char* key : {"a", "b", "c", "d"}) EXPECT_FALSE(d->value(key)) << key;
    // The lowest signed 64-bit value is still in range, so e must be read, in contrast to the
    // integer in d, which is too large.
    DefaultsDictionary lowest;
    lowest.entries = {{"x", std::int64_t{INT64_MIN}}};
    EXPECT_EQ(d->dictionary("e"), lowest);
}

TEST_F(JsonFileUserDefaults, SuiteNamesCannotLeaveTheFolder) {
    // The suite name becomes part of a file name, so an empty name, a slash or a leading dot is
    // refused. Dots further inside a name are accepted.
    for (const char* bad : {"", "a/b", "../x", ".hidden"}) EXPECT_FALSE(UserDefaults::openSuite(bad)) << bad;
    EXPECT_TRUE(UserDefaults::openSuite("com.tessik.native"));
}

}  // namespace
}  // namespace dravik
