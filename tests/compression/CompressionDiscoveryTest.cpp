/*
 * Runs folder discovery against a temporary home folder and against a generated one that exists
 * only in memory. The fixture points the roots into the tree, sets a clock one year ahead and
 * answers write access from a map, so a test builds folders, sets their ages, calls discover() and
 * compares the flattened list in exact order. Narrower tests call single steps directly: the
 * project search, the last activity and the access check. The last test puts its own directory
 * source under the search to reach the limit on folders read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>

#include "ChildProcess.h"
#include "CompressionTesting.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "compression/CompressionFolderDiscovery.h"

namespace dravik {
namespace {

using Kind = CompressionLocationKind;
constexpr double kDay = 86400;

class CompressionDiscoveryOnHome : public ::testing::Test {
protected:
    void SetUp() override {
        home = tree.makeDir("home");
        roots = CompressionRoots::standard(home + "/./");
        // The system-wide folders are moved into the tree, as the machine's own apps would
        // otherwise turn up in the results. The second application root already lies in the test's
        // home and stays; the second cellar is named here but not made.
        roots.applications = {tree.makeDir("Applications"), roots.applications[1]};
        roots.homebrewCellars = {tree.makeDir("opt/homebrew/Cellar"), tree.path("usr/local/Cellar")};
    }

    // Sets the modification time of `relative` (under the home folder) to
    // `days` before now.
    void age(const std::string& relative, double days) {
        // Counts back from the fixture's clock, not the real one: 40 days means a time 325 days
        // after the test runs.
        tree.setModified("home/" + relative, now.timeIntervalSince1970() - days * kDay);
    }

    // Access is looked up by the path of the Contents folder, and an app without an entry is
    // writable; the real check has its own test below.
    CompressionDiscovery discover(const std::vector<std::string>& exclusions = {}) {
        return CompressionEstimator::discover(roots, exclusions, now, cancellation, [&](const std::string& contents) {
            const auto found = access.find(contents);
            return found == access.end() ? AppWriteAccess::writable : found->second;
        });
    }

    test::TempTree tree;
    std::string home;
    CompressionRoots roots;
    Date now = Date::now().adding(365 * kDay);  // what is not aged is a year old
    DiskScanCancellation cancellation;
    std::map<std::string, AppWriteAccess> access;
};

// Used by the generated listing and store, whose entries also say device 42, so nothing in the
// generated home appears to sit on another volume.
FileStatus directoryOnDevice42() {
    FileStatus s;
    s.device = 42;
    s.type = FileType::directory;
    return s;
}

std::vector<std::string> described(const CompressionDiscovery& found, const std::string& root) {
    std::vector<std::string> out;
    for (const auto& f : found.folders)
        out.push_back(std::string(json::rawValue(f.kind)) + " | " + f.name + " | " +
                      (f.path.starts_with(root) ? f.path.substr(root.size()) : f.path));
    return out;
}

TEST(CompressionRoots, StandardRoots) {
    // The ".." step and the trailing slash have to go before the other roots are built from home,
    // or the second application root would read /home/ana/../ana//Applications.
    const auto roots = CompressionRoots::standard("/home/ana/../ana/");
    EXPECT_EQ(roots.home, "/home/ana");
    EXPECT_EQ(roots.applications, (std::vector<std::string>{"/Applications", "/home/ana/Applications"}));
    EXPECT_EQ(roots.homebrewCellars, (std::vector<std::string>{"/opt/homebrew/Cellar", "/usr/local/Cellar"}));
}

// Every step on one home, in the order of the steps; the first step that
// finds a folder keeps it.
TEST_F(CompressionDiscoveryOnHome, FindsEveryKindInStepOrder) {
    tree.makeDir("Applications/Good.app/Contents");
    tree.makeDir("Applications/Tools/Nested.app/Contents");
    tree.makeDir("Applications/Tools/Group/Deep.app/Contents");   // two levels down: not found
    tree.makeDir("Applications/Upper.APP/Inner.app/Contents");    // not an app, looked into
    // Links to an app are not followed, so Good is listed once.
    tree.symlink(tree.path("Applications/Good.app"), "Applications/Link.app");
    tree.writeFile("Applications/Store.app/Contents/_MASReceipt/receipt", "r");
    tree.makeDir("Applications/Excluded.app/Contents");
    // Here the receipt is a file, not a folder, and still marks a store app. This app is counted
    // as managed although it is excluded, whereas Excluded above is left out without a count.
    tree.writeFile("Applications/ExcludedStore.app/Contents/_MASReceipt", "r");
    tree.makeDir("Applications/Protected.app/Contents");
    tree.makeDir("Applications/Other.app/Contents");
    tree.makeDir("home/Applications/Mine.app/Contents");
    // For a name that is not valid UTF-8, the shown name gets U+FFFD while the path keeps the raw
    // byte, so that it still leads to the folder.
    tree.makeDir("home/Applications/\xff.app/Contents");
    access[tree.path("Applications/Protected.app/Contents")] = AppWriteAccess::protected_;
    access[tree.path("Applications/Other.app/Contents")] = AppWriteAccess::managed;

    tree.makeDir("opt/homebrew/Cellar/git/2.44.0");
    tree.makeDir("opt/homebrew/Cellar/.keep");
    tree.writeFile("opt/homebrew/Cellar/README", "x");
    tree.makeDir("home/.nvm/versions/node/20.11.0");
    tree.makeDir("home/Library/Developer/Xcode/iOS DeviceSupport/17.2");
    tree.makeDir("home/miniconda3/bin");
    tree.makeDir("home/.cursor/extensions");
    tree.makeDir("home/real-extensions");
    tree.makeDir("home/.vscode");
    // A linked extensions folder is passed over, while Cursor's real one is offered.
    tree.symlink(tree.path("home/real-extensions"), "home/.vscode/extensions");
    // A cellar inside the home folder whose formula is named like a
    // dependency folder: Homebrew finds it first.
    tree.makeDir("home/brew/Cellar/node_modules");
    // Old enough for the project search to offer it as well, so the single homebrew line shows
    // that the earlier step kept it.
    age("brew/Cellar/node_modules", 40);
    age("brew/Cellar", 40);
    roots.homebrewCellars[1] = tree.path("home/brew/Cellar");

    const auto found = discover({tree.path("Applications/Excluded.app"), tree.path("Applications/ExcludedStore.app")});
    EXPECT_EQ(described(found, tree.root()),
              (std::vector<std::string>{
                  "applications | Good | /Applications/Good.app",
                  "applications | Nested | /Applications/Tools/Nested.app",
                  "applications | Inner | /Applications/Upper.APP/Inner.app",
                  "applications | Mine | /home/Applications/Mine.app",
                  "applications | \uFFFD | /home/Applications/\xff.app",
                  "homebrew | git | /opt/homebrew/Cellar/git",
                  "homebrew | node_modules | /home/brew/Cellar/node_modules",
                  "toolchains | Node \u00B7 20.11.0 | /home/.nvm/versions/node/20.11.0",
                  "sdks | iOS device symbols \u00B7 17.2 | /home/Library/Developer/Xcode/iOS DeviceSupport/17.2",
                  "toolchains | Miniconda | /home/miniconda3",
                  "editorExtensions | Cursor extensions | /home/.cursor/extensions",
              }));
    EXPECT_EQ(found.managedAppCount, 3);  // Store, ExcludedStore, Other
    EXPECT_EQ(found.protectedAppCount, 1);
    EXPECT_EQ(found.activeProjectCount, 0);
}

// Dependency folders: idle for 30 days or more, found once, never nested,
// never directly in the home folder; virtual environments only with their
// "pyvenv.cfg".
TEST_F(CompressionDiscoveryOnHome, OffersTheDependencyFoldersOfIdleProjects) {
    struct Project {
        std::string folder;      // the dependency folder, under the home folder
        std::string marker;      // a project file beside it, or ""
        double markerDays;       // how old that file is
        double folderDays = 40;  // how old the dependency folder is
    };
    // The newest time decides. "old" has a folder of 40 days and a lock file of 31, so it is idle;
    // "recent" has a lock file of 29 and is active. "bare" and "touched" have no project file, so
    // the folder's own 31 and 2 days settle it.
    const Project projects[] = {
        {"code/old/node_modules", "package-lock.json", 31},
        {"code/recent/node_modules", "package-lock.json", 29},
        {"code/bare/node_modules", "", 0, 31},
        {"code/touched/node_modules", "", 0, 2},
        {"code/nested/node_modules", "yarn.lock", 60},
        {"code/nested/node_modules/pkg/node_modules", "", 0},
        {"code/py/.venv", "pyproject.toml", 45},
        {"code/py2/venv/lib/node_modules", "", 0},  // "venv" without pyvenv.cfg is an ordinary folder
        {"code/py3/.venv/node_modules", "", 0},     // hidden without pyvenv.cfg: not searched
        {"code/tool/src-tauri/node_modules", "", 0},
        {"code/repo/web/node_modules", "package.json", 50},
        {"node_modules", "", 0},                    // directly in the home folder
        {"Documents/site/node_modules", "", 0},     // a skipped top-level folder
        {"code/build/x/node_modules", "", 0},       // a pruned folder
        {"code/Thing.Bundle/node_modules", "", 0},  // a bundle (extension compared lower-cased)
        {"code/excluded-active/node_modules", "package.json", 1},
        {"code/excluded-idle/node_modules", "package.json", 100},
    };
    for (const auto& p : projects) {
        tree.makeDir("home/" + p.folder);
        if (!p.marker.empty()) tree.writeFile("home/" + p.folder + "/../" + p.marker, "{}");
    }
    // This file makes the .venv in py count; the one in py3 has none and is neither offered nor
    // searched.
    tree.writeFile("home/code/py/.venv/pyvenv.cfg", "home = /usr");
    tree.writeFile("home/code/repo/.git/HEAD", "ref");
    tree.writeFile("home/code/repo/.git/index", "i");
    // Ages come after the files are made, since adding an entry to a folder, such as pkg inside
    // nested/node_modules, moves the folder's own time.
    for (const auto& p : projects) {
        if (!p.marker.empty()) age(p.folder + "/../" + p.marker, p.markerDays);
        age(p.folder, p.folderDays);
    }
    age("code/py/.venv/pyvenv.cfg", 45);
    // With a folder of 40 days and a package.json of 50, web would be idle on its own; the index
    // in the folder above makes it active.
    age("code/repo/.git/index", 3);  // the repository was worked on lately

    // An exclusion does not hide activity: the excluded folder with a file of 1 day still adds to
    // the active projects, while the one of 100 days is neither listed nor counted.
    const auto found = discover(
        {tree.path("home/code/excluded-active/node_modules"), tree.path("home/code/excluded-idle/node_modules")});
    // Names start with the folder above the dependency folder, except that src-tauri gives way to
    // its own parent and moves behind the dot.
    EXPECT_EQ(described(found, tree.path("home")),
              (std::vector<std::string>{
                  "projectDependencies | bare \u00B7 node_modules | /code/bare/node_modules",
                  "projectDependencies | nested \u00B7 node_modules | /code/nested/node_modules",
                  "projectDependencies | old \u00B7 node_modules | /code/old/node_modules",
                  "projectDependencies | py \u00B7 .venv | /code/py/.venv",
                  "projectDependencies | lib \u00B7 node_modules | /code/py2/venv/lib/node_modules",
                  "projectDependencies | tool \u00B7 src-tauri/node_modules | /code/tool/src-tauri/node_modules",
              }));
    // The excluded active one, recent, repo/web (through its repository) and touched.
    EXPECT_EQ(found.activeProjectCount, 4);
}

// Priority folders first in their order (compared lower-cased), then the
// rest by path; found at most seven levels below the home folder.
TEST_F(CompressionDiscoveryOnHome, ProjectSearchOrderAndDepth) {
    // The two deep paths test the limit: below aaa/d2 the node_modules is the seventh level and is
    // found, below aaa/e2 it is the eighth and is not.
    for (const char* folder : {"aaa/node_modules", "work/node_modules", "Projects/node_modules", "zzz/node_modules",
                               "Work2/node_modules", "aaa/d2/d3/d4/d5/d6/node_modules",
                               "aaa/e2/e3/e4/e5/e6/e7/node_modules", ".hidden/node_modules"})
        tree.makeDir("home/" + std::string(folder));
    // This step takes no clock, so nothing is aged here; whether a project is idle is judged
    // outside it.
    const auto found =
        CompressionEstimator::projectDependencies(home, SafePathPolicy::PreparedExclusions({}), cancellation);
    // Work2 comes before aaa because capitals sort before small letters in a plain byte
    // comparison; .hidden is not searched.
    EXPECT_EQ(found, (std::vector<std::string>{home + "/Projects/node_modules", home + "/work/node_modules",
                                               home + "/Work2/node_modules", home + "/aaa/node_modules",
                                               home + "/aaa/d2/d3/d4/d5/d6/node_modules",
                                               home + "/zzz/node_modules"}));
    EXPECT_TRUE(CompressionEstimator::projectDependencies(tree.path("nowhere"), SafePathPolicy::PreparedExclusions({}),
                                                          cancellation)
                    .empty());
}

TEST_F(CompressionDiscoveryOnHome, LastActivityInWholeSecondsAndOnlyInsideHome) {
    tree.makeDir("home/p/node_modules");
    tree.writeFile("home/p/package.json", "{}");
    // The later of the two times wins and its fraction is cut off: 1000000100.75 gives 1000000100,
    // where rounding would give 1000000101.
    tree.setModified("home/p/node_modules", 1000000000.25);
    tree.setModified("home/p/package.json", 1000000100.75);
    EXPECT_EQ(CompressionEstimator::lastActivity(home + "/p/node_modules", home), Date::since1970(1000000100));
    EXPECT_EQ(CompressionEstimator::lastActivity(home + "/gone/node_modules", home), std::nullopt);

    // A repository in the home folder itself is never looked at.
    tree.writeFile("home/.git/index", "i");
    // Later than both times above, so looking at this repository would change the answer.
    tree.setModified("home/.git", 1900000000);
    EXPECT_EQ(CompressionEstimator::lastActivity(home + "/p/node_modules", home), Date::since1970(1000000100));
}

// Cancelling the project search keeps the apps, the tool folders and the
// dependency folders found so far.
TEST_F(CompressionDiscoveryOnHome, CancellationEndsOnlyTheProjectSearch) {
    tree.makeDir("Applications/Good.app/Contents");
    tree.makeDir("home/.rustup/toolchains/stable");
    tree.makeDir("home/code/a/node_modules");
    tree.makeDir("home/code/b/node_modules");
    age("code/a/node_modules", 40);
    age("code/b/node_modules", 40);

    test::FaultFs faults;
    // Cancels from inside the search, at the moment it opens code/a. That folder's node_modules is
    // still kept; code/b is just as idle but comes later and is not offered.
    faults.before(test::FaultFs::Operation::open, tree.path("home/code/a"), [&] { cancellation.cancel(); });
    const auto found = discover();
    EXPECT_EQ(described(found, tree.root()),
              (std::vector<std::string>{"applications | Good | /Applications/Good.app",
                                        "toolchains | Rust \u00B7 stable | /home/.rustup/toolchains/stable",
                                        "projectDependencies | a \u00B7 node_modules | /home/code/a/node_modules"}));
}

TEST_F(CompressionDiscoveryOnHome, AppWriteAccessOfTheContentsFolder) {
    const std::string writable = tree.makeDir("Applications/W.app/Contents");
    EXPECT_EQ(CompressionEstimator::appWriteAccess(writable), AppWriteAccess::writable);
    EXPECT_EQ(CompressionEstimator::appWriteAccess(tree.path("Applications/None.app/Contents")),
              AppWriteAccess::managed);

    // Another account's app: managed, as nobody sees root's.
    const std::string others = tree.makeDir("Applications/Root.app/Contents");
    // Another user must be able to pass through the top of the tree; otherwise the refusal could
    // come from there and not from the Contents folder.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const int asNobody = test::runAsNobody(
        [&] { return CompressionEstimator::appWriteAccess(others) == AppWriteAccess::managed ? 0 : 1; });
    EXPECT_EQ(asNobody, 0);

    // Refused with EPERM although we own it: protected.
    const std::string locked = tree.makeDir("Applications/P.app/Contents");
    test::InodeFlagsGuard flags;
    // Setting the flag needs root and a file system that supports it; the checks above have run by
    // the time this skips.
    if (::geteuid() != 0 || !flags.set(locked, FS_IMMUTABLE_FL)) GTEST_SKIP() << "cannot set the immutable flag here";
    EXPECT_EQ(CompressionEstimator::appWriteAccess(locked), AppWriteAccess::protected_);
}

// A generated home folder of 150,010 empty top-level folders, of which two
// hold a "node_modules": the search reads 150,000 folders and stops.
class GeneratedFolders final : public DirectorySource {
public:
    static constexpr int kFolders = 150010;

    explicit GeneratedFolders(std::string home) : m_home(std::move(home)) {}

    std::unique_ptr<Directory> open(const std::string& path, int*) const override {
        // Counted before the path is looked at, so each call adds one, whatever it opens.
        ++m_opened;
        std::vector<std::string> names;
        // Only home and the two chosen folders have entries; another path opens as an empty folder
        // instead of failing.
        if (path == m_home) {
            for (int i = 0; i < kFolders; ++i) names.push_back(folderName(i));
        } else if (path == m_home + "/" + folderName(5) || path == m_home + "/" + folderName(150005)) {
            names.push_back("node_modules");
        }
        return std::make_unique<Folder>(std::move(names));
    }
    std::optional<std::vector<std::string>> listNames(const std::string&, int* error) const override {
        // Refusing to list by name leaves open() as the one way to list a folder here, so its
        // count is complete.
        if (error) *error = ENOTSUP;
        return std::nullopt;
    }
    bool bulkSizesAreFinal() const override { return true; }
    std::int64_t opened() const { return m_opened; }

    static std::string folderName(int i) {
        // Padding to six digits makes name order equal number order: 5 gives f000005 and 150005
        // gives f150005. The number must lie between 0 and 999999, as a seventh digit would make
        // the padding length wrap round.
        std::string digits = std::to_string(i);
        return "f" + std::string(6 - digits.size(), '0') + digits;
    }

private:
    // A record is its length and the index of its name.
    struct Record {
        std::uint32_t length;
        std::uint32_t name;
    };
    class Folder final : public Directory {
    public:
        explicit Folder(std::vector<std::string> names) : m_names(std::move(names)) {}
        // Packs whole records of 8 bytes and goes on at m_next in the next call: a buffer of 20
        // bytes takes two and 16 is returned. The end is told by 0, so the buffer must hold at
        // least one record.
        long readBatch(char* buffer, std::size_t size, int*) override {
            std::size_t filled = 0;
            for (; m_next < m_names.size() && filled + sizeof(Record) <= size; ++m_next, filled += sizeof(Record)) {
                const Record r{sizeof(Record), static_cast<std::uint32_t>(m_next)};
                std::memcpy(buffer + filled, &r, sizeof r);
            }
            return static_cast<long>(filled);
        }
        bool parseEntry(const char* filled, std::size_t, std::size_t offset, DirectoryEntryRecord& out) override {
            Record r;
            std::memcpy(&r, filled + offset, sizeof r);
            out = DirectoryEntryRecord{};
            out.length = r.length;
            out.name = m_names[r.name];
            out.objectType = DirectoryObjectType::directory;
            out.deviceID = 42;
            out.fileID = 1 + r.name;
            return true;
        }
        // A separate look at an entry fails, as the records already carry type, device and ID.
        std::optional<FileStatus> statEntry(std::string_view, int* error) override {
            if (error) *error = ENOENT;
            return std::nullopt;
        }
        std::optional<FileStatus> status(int*) override { return directoryOnDevice42(); }

    private:
        std::vector<std::string> m_names;
        std::size_t m_next = 0;
    };

    std::string m_home;
    mutable std::atomic<std::int64_t> m_opened{0};
};

class GeneratedStore final : public CompressedFileStore {
public:
    explicit GeneratedStore(const std::string& home) : m_folders(home) {}
    const DirectorySource& directories() const override { return m_folders; }
    std::unique_ptr<File> openForReading(const std::string&, int* error) const override {
        if (error) *error = ENOENT;
        return nullptr;
    }
    std::optional<FileStatus> statNoFollow(const std::string&, int*) const override {
        return directoryOnDevice42();
    }
    int writeAccess(const std::string&) const override { return 0; }
    std::uint32_t currentUserID() const override { return 0; }
    std::int64_t opened() const { return m_folders.opened(); }

private:
    GeneratedFolders m_folders;
};

TEST(CompressionProjectSearch, ReadsAtMost150000Folders) {
    const std::string home = "/generated/home";
    GeneratedStore store(home);
    DiskScanCancellation cancellation;
    const auto found = CompressionEstimator::projectDependencies(home, SafePathPolicy::PreparedExclusions({}),
                                                                 cancellation, store);
    // Of the two folders holding a node_modules, f000005 is the sixth in name order and f150005
    // the 150,006th, past the limit.
    EXPECT_EQ(found, std::vector<std::string>{home + "/" + GeneratedFolders::folderName(5) + "/node_modules"});
    EXPECT_EQ(store.opened(), 150000 + 1);  // and the home folder's own listing
}

}  // namespace
}  // namespace dravik
