/*
 * Checks how an app bundle and the data it keeps in a home folder's Library become the items of
 * one uninstall, and which apps are refused. The first three tests call AppUninstallTarget::find
 * on folders laid out by hand and compare the items it returns, order included. The
 * TessikModelUninstall tests that use UninstallFixture go through a model that already holds a
 * published scan: uninstall() refuses at once or starts measuring, and settle() lets that work end
 * before the plan is read. What a test expects of the measuring phase must therefore be checked
 * before settle(), and what it expects of the plan after it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "BinaryPlist.h"
#include "FakeWorkspace.h"
#include "FaultFs.h"
#include "FixtureModel.h"
#include "TempTree.h"
#include "model/AppUninstallTarget.h"
#include "platform/Processes.h"

namespace dravik::test {
namespace {

// Joins the entries into the XML as they are, without escaping, so names and values must hold no
// markup characters such as & or <.
std::string infoPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

std::string key(const std::string& name, const std::string& value) {
    return "<key>" + name + "</key><string>" + value + "</string>";
}

// Turns the items into short lines in their own order, so a comparison with the result checks the
// order too. The rfind from position 0 is a prefix test, and 9 is the length of "/Library/": with
// home "/t/home", "/t/home/Library/Caches/Go" becomes "Caches/Go". A path outside the Library
// stays whole, and an item without a kind is shown as "app".
std::vector<std::string> described(const AppUninstallTarget& target, const std::string& home) {
    std::vector<std::string> out;
    for (const auto& item : target.items) {
        std::string url = item.url;
        if (url.rfind(home + "/Library/", 0) == 0) url = url.substr(home.size() + 9);
        out.push_back(item.kind.value_or("app") + ": " + url);
    }
    return out;
}

// The tree mixes entries that belong to the app with near misses, and the one exact comparison
// below covers both: an entry wrongly taken fails it as surely as one left out.
TEST(AppUninstallTarget, FindsTheAppsOwnDataInEachLibraryFolder) {
    TempTree tree;
    const std::string home = tree.path("home");
    tree.writeFile("Apps/Example.app/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "com.example.app")));
    // Near misses among these folders: com.example.appwidget continues the identifier without a
    // dot, the group container has no prefix before the identifier, Other is another name,
    // Caches/example differs from Example in case, and the Cookies entry is a folder without the
    // .binarycookies ending.
    for (const char* entry : {"Containers/com.example.app.widget", "Containers/com.example.appwidget",
                              "Containers/com.example.app", "Group Containers/ABCDE12345.com.example.app",
                              "Group Containers/group.com.example.app", "Group Containers/com.example.app",
                              "Application Support/Example", "Application Support/Other", "Caches/example",
                              "HTTPStorages/com.example.app.binarycookies", "WebKit/com.example.app",
                              "Cookies/com.example.app", "Logs/com.example.app"})
        tree.makeDir("home/Library/" + std::string(entry));
    // Here the near misses are Preferences/com.example.app.other.plist, which has an extra part
    // outside ByHost, and the .txt in LaunchAgents. The launch agent com.example.appwidget.plist
    // is expected in the result, although the container of the same name is not: the rule for a
    // helper's name is looser than the one for a container's.
    for (const char* entry : {"Cookies/com.example.app.binarycookies", "Preferences/com.example.app.plist",
                              "Preferences/com.example.app.other.plist", "Preferences/ByHost/com.example.app.ABC123.plist",
                              "Preferences/ByHost/com.example.app.plist", "Saved Application State/com.example.app.savedState",
                              "LaunchAgents/com.example.appwidget.plist", "LaunchAgents/com.example.app.txt"})
        tree.writeFile("home/Library/" + std::string(entry), "x");
    tree.makeDir("elsewhere");
    tree.symlink(tree.path("elsewhere"), "home/Library/Caches/com.example.app");  // a link is never an item
    tree.makeDir("home/Library/Application Scripts/com.example.app");
    FaultFs faults;
    // The folder exists and holds an entry named after the identifier, but listing it fails. One
    // unreadable Library folder must not cost the person the whole target: find still returns the
    // items of the others.
    faults.fail(FaultFs::Operation::list, home + "/Library/Application Scripts", EACCES);  // skipped

    const auto target = AppUninstallTarget::find(tree.path("Apps/Example.app"), home);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->bundleID, "com.example.app");
    // The property list gives no name, so this one comes from the bundle's file name, Example.app
    // without its extension.
    EXPECT_EQ(target->name, "Example");
    EXPECT_EQ(described(*target, home), (std::vector<std::string>{
                                            "app: " + tree.path("Apps/Example.app"),
                                            "Sandbox data: Containers/com.example.app",
                                            "Sandbox data: Containers/com.example.app.widget",
                                            "Shared data: Group Containers/ABCDE12345.com.example.app",
                                            "Shared data: Group Containers/group.com.example.app",
                                            "Support files: Application Support/Example",
                                            "Web data: HTTPStorages/com.example.app.binarycookies",
                                            "Web data: WebKit/com.example.app",
                                            "Web data: Cookies/com.example.app.binarycookies",
                                            "Logs: Logs/com.example.app",
                                            "Preferences: Preferences/com.example.app.plist",
                                            "Preferences: Preferences/ByHost/com.example.app.ABC123.plist",
                                            "Preferences: Preferences/ByHost/com.example.app.plist",
                                            "Window state: Saved Application State/com.example.app.savedState",
                                            "Login helper: LaunchAgents/com.example.appwidget.plist",
                                        }));
    // The checks from here on rely on the order compared above: item 0 is the bundle and item 1
    // the sandbox container. The two get different texts, since removing the app and removing its
    // data have different effects.
    const AppUninstallTarget::Item bundle = target->items[0];
    EXPECT_EQ(target->reason(bundle), "The Example app itself.");
    EXPECT_EQ(target->impact(bundle), "Example leaves Applications. Put it back from History to use it again.");
    EXPECT_EQ(target->displayName(target->items[1]), "Example \u00B7 Sandbox data");
    EXPECT_EQ(target->reason(target->items[1]), "Sandbox data that Example keeps in your Library.");
    EXPECT_EQ(target->impact(target->items[1]), "A reinstall of Example starts fresh without it.");
}

// Three apps for three sources of the name. Go has two characters, so no folder is matched by its
// name; Binary has a binary property list with nothing but an identifier; Named carries both name
// keys.
TEST(AppUninstallTarget, TakesTheShownNameFromTheBundleAndMatchesOnlyNamesOfThreeCharacters) {
    TempTree tree;
    const std::string home = tree.path("home");
    tree.writeFile("Apps/Go.app/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "com.example.go") +
                                                                key("CFBundleName", "Go")));
    tree.writeFile("Apps/Binary.app/Contents/Info.plist", binaryPlist("CFBundleIdentifier", "com.example.bin"));
    tree.writeFile("Apps/Named.app/Contents/Info.plist",
                   infoPlist(key("CFBundleIdentifier", "com.example.named") + key("CFBundleName", "Bundle Name") +
                             key("CFBundleDisplayName", "Shown Name")));
    // The folders are named after apps and not after identifiers, so whatever is found here was
    // matched by name. Caches/Bundle Name is the near miss: a display name takes the place of
    // CFBundleName, which then matches nothing.
    for (const char* folder : {"Application Support/Go", "Caches/Go", "Logs/Go", "Caches/Binary", "Logs/Shown Name",
                               "Caches/Named", "Caches/Bundle Name"})
        tree.makeDir("home/Library/" + std::string(folder));

    const auto go = AppUninstallTarget::find(tree.path("Apps/Go.app"), home);
    ASSERT_TRUE(go);
    EXPECT_EQ(go->name, "Go");
    // The bundle alone: the three folders called Go are left out because the name is shorter than
    // three characters.
    EXPECT_EQ(go->items.size(), 1u);
    const auto binary = AppUninstallTarget::find(tree.path("Apps/Binary.app"), home);
    ASSERT_TRUE(binary);
    EXPECT_EQ(described(*binary, home), (std::vector<std::string>{"app: " + tree.path("Apps/Binary.app"),
                                                                  "Caches: Caches/Binary"}));
    const auto named = AppUninstallTarget::find(tree.path("Apps/Named.app"), home);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "Shown Name");
    // Both the file name (Named) and the shown name (Shown Name) find folders.
    EXPECT_EQ(described(*named, home), (std::vector<std::string>{"app: " + tree.path("Apps/Named.app"),
                                                                 "Caches: Caches/Named", "Logs: Logs/Shown Name"}));
}

// Each case fails for one reason: an extension in capitals, an identifier without a dot, one made
// of dots alone, XML that breaks off, a bundle without Info.plist, and a path that does not exist.
// All end in an empty result.
TEST(AppUninstallTarget, RefusesWhatIsNotAReadableAppWithAQualifiedIdentifier) {
    TempTree tree;
    tree.writeFile("Upper.APP/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "com.example.upper")));
    tree.writeFile("Plain.app/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "example")));
    tree.writeFile("Dots.app/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "...")));
    tree.writeFile("Corrupt.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier");
    tree.makeDir("Empty.app/Contents");
    for (const char* app : {"Upper.APP", "Plain.app", "Dots.app", "Corrupt.app", "Empty.app", "Missing.app"})
        EXPECT_FALSE(AppUninstallTarget::find(tree.path(app), tree.path("home"))) << app;
}

// --- The uninstall through the model --------------------------------------------------

// A scanned home with ~/Applications/Demo.app (its program a copy of
// sleep) and its data in Caches, Preferences and Containers; a cache of
// `cacheBytes` is large enough for the scan to offer it.
struct UninstallFixture {
    // The order matters: the app and its data are on disk before the model is made, and the scan
    // is published last, so each test starts with a snapshot that countAt can read.
    explicit UninstallFixture(std::int64_t cacheBytes = 64 * 1024) {
        app = f.home.path("Applications/Demo.app");
        f.home.app(app, "com.example.demo");
        std::filesystem::create_directories(app + "/Contents/MacOS");
        // copy_file throws if the folder is missing or the file already exists, hence the
        // create_directories before it. The permissions are then set outright, so they do not
        // depend on those of the system's own program.
        std::filesystem::copy_file("/bin/sleep", app + "/Contents/MacOS/Demo");
        std::filesystem::permissions(app + "/Contents/MacOS/Demo", std::filesystem::perms::owner_all);
        cache = f.home.folder("Library/Caches/com.example.demo", cacheBytes, 30);
        preferences = f.home.file("Library/Preferences/com.example.demo.plist", 4096, 30);
        container = f.home.folder("Library/Containers/com.example.demo", 64 * 1024, 1);
        f.make();
        f.settle();  // the start-up jobs run first
        f.publishScan();
    }
    TessikModel& m() { return f.model(); }
    // Counts candidates with exactly this path by adding up comparisons, each 0 or 1; a result of
    // 2 would mean the same item was added twice. It needs a published snapshot.
    std::size_t countAt(const std::string& path) {
        std::size_t n = 0;
        for (const ScanCandidate& c : m().scan().snapshot()->candidates) n += c.path == path;
        return n;
    }

    FixtureModel f;
    std::string app, cache, preferences, container;
};

TEST(TessikModelUninstall, ARunningAppIsRefusedAndOnceItEndedItsReviewOpensWithTheAppFirst) {
    UninstallFixture u;
    TessikModel& m = u.m();
    ASSERT_TRUE(m.review().canUninstall(u.app));

    // How running programs are found is the workspace's own test.
    u.f.workspace->setRunningApplicationCount("com.example.demo", 1);
    // Refused within the call itself: the error is there without a settle(), and no plan was
    // opened.
    m.review().uninstall(u.app);
    EXPECT_EQ(m.navigation().errorMessage().value(), "Quit Demo first, then uninstall it.");
    EXPECT_FALSE(m.review().activePlan().value());
    u.f.workspace->setRunningApplicationCount("com.example.demo", 0);

    // Clears the first refusal, so that the empty error checked after the second attempt says
    // something about that attempt.
    m.navigation().setErrorMessage(std::nullopt);
    m.review().uninstall(u.app);
    EXPECT_EQ(m.navigation().notice().value(), "Finding everything Demo keeps\u2026");
    EXPECT_FALSE(m.review().canUninstall(u.app));  // already measuring
    u.f.settle();

    EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt);
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);
    ASSERT_TRUE(m.review().activePlan().value());
    const CleanupPlan& plan = *m.review().activePlan().value();
    EXPECT_EQ(plan.origin, CleanupOrigin::uninstall);
    ASSERT_FALSE(plan.items.empty());
    EXPECT_EQ(plan.items[0].path, u.app);
    EXPECT_EQ(plan.items[0].displayName, "Demo");
    std::vector<std::string> paths;
    for (const auto& item : plan.items) paths.push_back(item.path);
    // The app leads and its data follows in the order of the Library folders that find uses:
    // containers, caches, preferences. That makes item 2 below the cache.
    EXPECT_EQ(paths, (std::vector<std::string>{u.app, u.container, u.cache, u.preferences}));
    EXPECT_EQ(plan.items[2].displayName, "Demo \u00B7 Caches");
    EXPECT_EQ(CleanupReview::uninstalledBundleID(plan), "com.example.demo");
    // The items measured for the uninstall joined the scan's candidates, and the stored snapshot
    // must have kept pace with the one in memory. The counts are compared, not the contents.
    const auto saved = SnapshotStore(u.f.storeFolder.root()).load(FixtureModel::kStartupID, false);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->candidates.size(), m.scan().snapshot()->candidates.size());
}

TEST(TessikModelUninstall, AnItemTheScanAlreadyOffersIsReusedNotAddedTwice) {
    UninstallFixture u(12 * 1024 * 1024);
    TessikModel& m = u.m();
    std::optional<Uuid> offered;
    for (const ScanCandidate& c : m.scan().snapshot()->candidates)
        if (c.path == u.cache && c.isSelectable()) offered = c.id;
    ASSERT_TRUE(offered) << "the scan offers the app's cache";
    // A copy taken before the uninstall, to compare with the selection after it.
    const std::set<Uuid> selected = m.selection().selectedCandidateIDs().value();

    m.review().uninstall(u.app);
    u.f.settle();
    ASSERT_TRUE(m.review().activePlan().value());
    std::set<Uuid> planned;
    for (const auto& item : m.review().activePlan().value()->items) planned.insert(item.candidateID);
    // The plan refers to the candidate by the ID the scan gave it, so the cache was not measured
    // into a second candidate with a new ID.
    EXPECT_TRUE(planned.count(*offered));
    EXPECT_EQ(u.countAt(u.cache), 1u);
    EXPECT_EQ(u.countAt(u.app), 1u);
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), selected);  // the person's list is left alone
}

// These bundles are created after the scan was published, so the answers rest on the path and the
// bundle on disk, not on the scan's candidates.
TEST(TessikModelUninstall, OnlyAnOuterAppThatIsNotDravikItselfIsOffered) {
    UninstallFixture u;
    TessikModel& m = u.m();
    const std::string nested = u.f.home.app(u.app + "/Contents/Library/Agent.app", "com.example.agent");
    const std::string upper = u.f.home.app(u.f.home.path("Applications/Loud.APP"), "com.example.loud");
    const std::string ours = u.f.home.app(u.f.home.path("Applications/Dravik.app"), "lk.norvane.dravik");
    const std::string noDot = u.f.home.app(u.f.home.path("Applications/Odd.app"), "odd");
    EXPECT_FALSE(m.review().canUninstall(nested));
    EXPECT_FALSE(m.review().canUninstall(upper));
    EXPECT_FALSE(m.review().canUninstall(ours));
    EXPECT_FALSE(m.review().canUninstall(u.f.home.path("Applications/Missing.app")));

    // canUninstall accepts an identifier without a dot; the refusal comes when uninstall() tries
    // to read the target, and it too is reported without a settle().
    EXPECT_TRUE(m.review().canUninstall(noDot));
    m.review().uninstall(noDot);
    EXPECT_EQ(m.navigation().errorMessage().value(), "Dravik could not read which app this is, so nothing was picked.");
}

TEST(TessikModelUninstall, ResultsReplacedWhileMeasuringAbandonTheUninstall) {
    UninstallFixture u;
    TessikModel& m = u.m();
    m.review().uninstall(u.app);
    // Waits until the measuring job exists, so the new scan arrives between the start of the
    // uninstall and its end. Without this wait the order of the two would be left to chance.
    ASSERT_TRUE(u.f.executor->waitForJob());
    const ScanSnapshot fresh = u.f.publishScan();
    u.f.settle();
    EXPECT_EQ(m.navigation().errorMessage().value(), "Dravik could not measure Demo, so nothing was picked.");
    EXPECT_EQ(m.navigation().notice().value(), "Finding everything Demo keeps\u2026");
    EXPECT_EQ(m.scan().snapshot()->id, fresh.id);
    // What was measured against the old results is dropped: the new snapshot gains no candidates
    // from it.
    EXPECT_EQ(m.scan().snapshot()->candidates, fresh.candidates);
    EXPECT_FALSE(m.review().activePlan().value());
    // The abandoned attempt no longer counts as measuring, so the person can try again.
    EXPECT_TRUE(m.review().canUninstall(u.app));
}

// The items get a path and nothing else, so the identifier has to be read from the bundle's
// Info.plist on disk. The data item stands first to show that the first app is looked for, not the
// first item.
TEST(TessikModelUninstall, TheBundleIdOfAPlanComesFromItsFirstAppOfAnUninstall) {
    TempTree tree;
    tree.writeFile("A.app/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "com.example.a")));
    tree.writeFile("B.app/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "com.example.b")));
    CleanupPlan plan;
    plan.origin = CleanupOrigin::uninstall;
    for (const char* path : {"data", "A.app", "B.app"}) {
        CleanupPlanItem item;
        item.path = tree.path(path);
        plan.items.push_back(item);
    }
    EXPECT_EQ(CleanupReview::uninstalledBundleID(plan), "com.example.a");
    plan.origin = CleanupOrigin::manual;
    EXPECT_EQ(CleanupReview::uninstalledBundleID(plan), std::nullopt);
    plan.origin = CleanupOrigin::uninstall;
    // Leaves just the data item, so an uninstall plan without an app gives no identifier. The
    // origin was set back first, so the missing app is the one reason left.
    plan.items.erase(plan.items.begin() + 1, plan.items.end());
    EXPECT_EQ(CleanupReview::uninstalledBundleID(plan), std::nullopt);
}

}  // namespace
}  // namespace dravik::test
