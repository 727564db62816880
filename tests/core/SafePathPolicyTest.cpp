/*
 * Checks which paths SafePathPolicy accepts as cleanup locations, category by category, across all
 * scopes, and for a restore that has a recovery copy. Each test makes a TempTree, builds policies
 * for a home or a volume, and compares their answers with expected values, mostly from tables.
 * Environment variables are set before the policy that should see them is built. Files, links and
 * markers have to be on disk before a path is asked about, because markers, links and the shared
 * Trash are judged from the disk while other answers follow from the written path alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "Environment.h"
#include "TempTree.h"
#include "core/SafePathPolicy.h"

namespace dravik {

// Lets the table ask the developer rule alone together with a recovery copy. contains takes no
// copy, and containsInAnyScope can also accept a path for a reason other than the developer rule.
// The struct has to stay outside the anonymous namespace: a type in there would be a different one
// from the dravik::SafePathPolicyInternals that other code can name.
struct SafePathPolicyInternals {
    static bool isDeveloperPath(const SafePathPolicy& p, const std::string& path, const std::optional<std::string>& copy) {
        return p.isDeveloperPath(path, copy);
    }
};

namespace {

using test::EnvironmentGuard;
using test::TempTree;
using C = ScanCategory;

// Opening of a CACHEDIR.TAG file up to the name of its creator. The test appends that name, so the
// same text serves for a folder tagged by "some tool" and for one tagged by "CARGO.".
constexpr const char* kTag = "Signature: 8a477f597d28d172789f06886806bc55\n# created by ";

// Works through one table in which neighbouring rows differ in a single point, such as an item
// against its folder or a real folder against a linked one. When a rule is changed, the names of
// the failing rows show which other answers moved with it.
TEST(SafePathPolicy, DecidesEveryLocationOfTheTable) {
    TempTree tree;
    EnvironmentGuard environment(tree.root());
    const std::string home = environment.home();
    // Pins the data folder inside the temporary home, so that the Trash rows can be written as
    // .local/share/Trash.
    environment.set("XDG_DATA_HOME", home + "/.local/share");
    auto h = [&](const std::string& relative) { return home + "/" + relative; };

    // The same Cargo marker goes into three folders, so only the location can decide: target below
    // Projects is accepted, while the hidden .build and the target below Music are refused.
    tree.writeFile("home/Projects/app/target/.rustc_info.json", "{}");
    tree.writeFile("home/Projects/app/.build/.rustc_info.json", "{}");
    tree.writeFile("home/Music/app/target/.rustc_info.json", "{}");
    tree.writeFile("home/Projects/app/tagged/CACHEDIR.TAG", std::string(kTag) + "some tool");
    tree.writeFile("home/Projects/app/cargo-tagged/CACHEDIR.TAG", std::string(kTag) + "CARGO.");
    // A directory with the marker's name. A test for mere existence would take the folder for
    // build output, so the marker has to be a file.
    tree.makeDir("home/Projects/app/fake/.rustc_info.json");
    tree.makeDir("home/Projects/app/plain");
    tree.writeFile("elsewhere/info.json", "{}");
    // The link leads to a real file, so a check that followed it would accept the folder. The
    // marker has to be a regular file in the folder itself.
    tree.symlink(tree.path("elsewhere/info.json"), "home/Projects/app/linked-marker/.rustc_info.json");
    tree.makeDir("home/Library/Caches/real");
    tree.makeDir("outside/target");
    // Two links to the same real folder outside the home. One is used as a parent in a path, where
    // the link-safe test must refuse; the other is used as the item itself, where it must accept,
    // since the item is then the link and not what it leads to.
    tree.symlink(tree.path("outside"), "home/Library/Caches/linked");
    tree.symlink(tree.path("outside"), "home/Library/Caches/item-link");
    tree.symlink(tree.path("nowhere"), "home/Library/Caches/dangling");
    tree.makeDir("home/.local/share/Trash/files/old-copy");

    // The root is given with a trailing slash while the rows build their paths without one, so the
    // policy has to normalise its own root or the rows that expect true would fail.
    SafePathPolicy policy(home + "/", FileSystemScanScope::home());
    // This folder was made above, so it is a recovery copy that really exists. Passed along, it
    // turns the answer for the retired .cache/huggingface from false to true.
    const std::string trashCopy = h(".local/share/Trash/files/old-copy");
    using P = SafePathPolicy::PreparedExclusions;
    // The first two entries, empty and relative, must have no effect. The third must lose its
    // trailing slash, and the last must be reduced to Documents/b: "." is dropped and "a/.."
    // cancels out, which is why Documents/b/c counts as excluded.
    const std::vector<std::string> exclusions{"", "Projects", h("Projects/keep/"), h("Documents/./a/../b")};

    // A row holds a function and not a path, so one table can mix contains, the link-safe tests,
    // build output and exclusions. Nothing is evaluated until the loop at the end calls check.
    struct Row {
        std::string what;
        std::function<bool()> check;
        bool expected;
    };
    // The path and category are copied into the inner function because the row outlives this
    // call's parameters. The policy is only referenced, which is fine as long as it is declared
    // before the rows and lives to the end of the test.
    auto in = [&](const std::string& path, C category) { return [&, path, category] { return policy.contains(path, category); }; };
    // Asks the variant that also looks at the parent folders on disk. Library/Caches/linked/target
    // is in the caches as written, so contains accepts it, but its parent leads to the outside
    // folder, so this one refuses. A parent that does not exist is no reason to refuse; a dangling
    // link in the parent is.
    auto safe = [&](const std::string& path, C category) {
        return [&, path, category] { return policy.containsWithoutSymlinkTraversal(path, category); };
    };
    // Asks both any-scope tests and expects them to agree before it returns the plain answer. It
    // therefore suits only paths without a link among their parents, as the two may differ for the
    // others.
    auto any = [&](const std::string& path, std::optional<std::string> copy = std::nullopt) {
        return [&, path, copy] {
            bool plain = policy.containsInAnyScope(path, copy);
            bool linkSafe = policy.containsWithoutSymlinkTraversalInAnyScope(path, copy);
            EXPECT_EQ(plain, linkSafe) << path;
            return plain;
        };
    };
    // Goes straight to the developer rule, so that a false answer cannot be hidden by another
    // category accepting the path.
    auto developer = [&](const std::string& path, std::optional<std::string> copy) {
        return [&, path, copy] { return SafePathPolicyInternals::isDeveloperPath(policy, path, copy); };
    };
    // The developer locations follow three different rules. DerivedData is refused itself, but
    // what lies in it is accepted. .npm/_cacache is accepted both as a whole and inside. A
    // toolchain such as nightly-x86_64 is accepted as a whole, but its lib folder is not. With a
    // recovery copy, a folder inside a tagged one is accepted as long as the tag is still there,
    // so tagged/out passes and plain/out does not.
    std::vector<Row> rows{
        // The roots of every category are never cleanup locations.
        {"home itself, caches", in(home, C::caches), false},
        {"home itself, largeFiles", in(home, C::largeFiles), false},
        {"home itself, developer", in(home, C::developer), false},
        {"home itself, any scope", any(home), false},
        {"a base folder itself", in(h("Library/Caches"), C::caches), false},
        {"inside a base folder", in(h("Library/Caches/com.app"), C::caches), true},
        {"components compare case-sensitively", in(h("library/caches/x"), C::caches), false},
        {"logs", in(h("Library/Logs/app.log"), C::logs), true},
        {"installers", in(h("Downloads/setup.dmg"), C::installers), true},
        {"leftovers", in(h("Library/Containers/com.gone"), C::leftovers), true},
        {"relative paths are never contained", in("Library/Caches/x", C::caches), false},
        {"an empty path is never contained", in("", C::largeFiles), false},
        // Written forms.
        {"'..' is taken away first", in(h("Library/Caches/../Logs/x"), C::logs), true},
        {"'..' leaves the caches", in(h("Library/Caches/../Logs/x"), C::caches), false},
        {"'//' and a trailing '/'", in(home + "//Library//Caches/x/", C::caches), true},
        {"a newline in a name", in(h("Library/Caches/a\nb"), C::caches), true},
        // The Trash (freedesktop folders) and personal items.
        {"the Trash's items", in(h(".local/share/Trash/files/old.dmg"), C::trash), true},
        {"the Trash's records are not its items", in(h(".local/share/Trash/info/old.dmg.trashinfo"), C::trash), false},
        {"the Trash's items folder itself", in(h(".local/share/Trash/files"), C::trash), false},
        {"an item in the Trash is not personal", in(h(".local/share/Trash/files/old.dmg"), C::largeFiles), false},
        {"a Trash record is not personal", in(h(".local/share/Trash/info/x.trashinfo"), C::largeFiles), false},
        {"the Trash folder is not personal", in(h(".local/share/Trash"), C::largeFiles), false},
        {"Documents", in(h("Documents/old.dmg"), C::largeFiles), true},
        {"deep in Downloads", in(h("Downloads/sub/x.iso"), C::largeFiles), true},
        {"anything else inside home", in(h("Projects/video.mov"), C::largeFiles), true},
        {"a folder holding home", in(tree.root(), C::largeFiles), false},
        {"another person's folder", in("/Users/Shared/Movies/film.mov", C::largeFiles), true},
        {"an application", in("/Applications/Big.app", C::largeFiles), true},
        {"/usr/local itself", in("/usr/local", C::largeFiles), false},
        {"/usr/lib", in("/usr/lib/y", C::largeFiles), false},
        {"/Volumes", in("/Volumes/Disk/x", C::largeFiles), false},
        {"/private", in("/private/var/z", C::largeFiles), false},
        {"one component", in("/Library", C::largeFiles), false},
        {"a hidden top folder", in("/.snapshots/x", C::largeFiles), false},
        {"/boot", in("/boot/vmlinuz", C::largeFiles), false},
        {"/proc", in("/proc/1/environ", C::largeFiles), false},
        {"/lib64", in("/lib64/ld.so", C::largeFiles), false},
        {"/media", in("/media/me/Disk/film.mov", C::largeFiles), false},
        {"/mnt", in("/mnt/backup/x", C::largeFiles), false},
        {"/root", in("/root/secret", C::largeFiles), false},
        {"/lost+found", in("/lost+found/#123", C::largeFiles), false},
        {"/SYS ignores case", in("/SYS/x", C::largeFiles), false},
        // Developer folders.
        {"DerivedData itself", in(h("Library/Developer/Xcode/DerivedData"), C::developer), false},
        {"an item in DerivedData", in(h("Library/Developer/Xcode/DerivedData/App-abc"), C::developer), true},
        {"a whole-folder location itself", in(h(".npm/_cacache"), C::developer), true},
        {"inside a whole-folder location", in(h(".npm/_cacache/index-v5"), C::developer), true},
        {"a toolchain folder", in(h(".rustup/toolchains/nightly-x86_64"), C::developer), true},
        {"inside a toolchain folder", in(h(".rustup/toolchains/nightly-x86_64/lib"), C::developer), false},
        {"a Cargo target folder", in(h("Projects/app/target"), C::developer), true},
        {"a hidden build folder", in(h("Projects/app/.build"), C::developer), false},
        {"a target folder in Music", in(h("Music/app/target"), C::developer), false},
        {"a tagged folder", in(h("Projects/app/tagged"), C::developer), true},
        {"a folder tagged by Cargo", in(h("Projects/app/cargo-tagged"), C::developer), true},
        {"a folder named like the marker is no marker", in(h("Projects/app/fake"), C::developer), false},
        {"a linked marker file is no marker", in(h("Projects/app/linked-marker"), C::developer), false},
        {"an untagged project folder", in(h("Projects/app/plain"), C::developer), false},
        {"a retired whole folder, no recovery copy", developer(h(".cache/huggingface"), std::nullopt), false},
        {"a retired whole folder, recovered", developer(h(".cache/huggingface"), trashCopy), true},
        {"inside a tagged folder, recovered, tag left behind", developer(h("Projects/app/tagged/out"), trashCopy), true},
        {"inside a plain folder, recovered", developer(h("Projects/app/plain/out"), trashCopy), false},
        {"recorded in the Trash, any scope", any(h(".local/share/Trash/files/x")), true},
        {"recorded in the Trash records, any scope", any(h(".local/share/Trash/info/x")), false},
        {"recorded inside home, any scope", any(h(".cache/huggingface"), trashCopy), true},
        {"build output location", [&] { return policy.isBuildOutputLocation(h("Projects/app")); }, true},
        {"one level below home is no build output", [&] { return policy.isBuildOutputLocation(h("Projects")); }, false},
        {"a hidden last component is no build output",
         [&] { return policy.isBuildOutputLocation(h("Projects/app/.git")); }, false},
        // Links in the parent path.
        {"through a linked folder, plain test", in(h("Library/Caches/linked/target"), C::caches), true},
        {"through a linked folder, link-safe test", safe(h("Library/Caches/linked/target"), C::caches), false},
        {"a link as the item stays a link", safe(h("Library/Caches/item-link"), C::caches), true},
        {"a real folder, link-safe test", safe(h("Library/Caches/real/x"), C::caches), true},
        {"a missing parent does not fail", safe(h("Library/Caches/gone/x"), C::caches), true},
        {"a dangling link in the parent fails", safe(h("Library/Caches/dangling/x"), C::caches), false},
        {"through a link, personal test", safe(h("Library/Caches/linked/target"), C::largeFiles), false},
        // Exclusions.
        {"an item that holds an excluded folder",
         [&] { return SafePathPolicy::intersectsExclusion(h("Projects"), exclusions); }, true},
        {"prepared: holding an excluded folder is not being in it", [&] { return P(exclusions).contains(h("Projects")); },
         false},
        {"prepared: the excluded folder itself", [&] { return P(exclusions).contains(h("Projects/keep")); }, true},
        {"prepared: inside, written with '..'",
         [&] { return P(exclusions).contains(h("Projects/x/../keep/y")); }, true},
        {"an exclusion written with '.' and '..'",
         [&] { return SafePathPolicy::intersectsExclusion(h("Documents/b/c"), exclusions); }, true},
        {"prepared: a sibling with a longer name", [&] { return P(exclusions).contains(h("Projects/keeper")); }, false},
        {"relative and empty exclusions are ignored",
         [&] { return SafePathPolicy::intersectsExclusion(h("Music"), {"", "Music", "."}); }, false},
        {"prepared: relative and empty exclusions are ignored",
         [&] { return P({"", "Music"}).contains(h("Music")); }, false},
        {"no exclusions", [&] { return SafePathPolicy::intersectsExclusion(h("x"), {}); }, false},
    };
    // The row's text is the only clue to a failure, since the compared values are two booleans. A
    // new row needs a description of its own.
    for (const auto& row : rows) EXPECT_EQ(row.check(), row.expected) << row.what;
}

// Dravik's own folders (receipts, settings, cache), what lies in them and
// every folder above them are kept out of every category, also through a
// link and on another volume; the folders beside them are not. Restore and
// removal of what a receipt recorded there are not refused for it.
TEST(SafePathPolicy, DraviksOwnFoldersAndTheFoldersAboveThemAreNeverContained) {
    // The folders are arranged so that the own-folder rule has to be the reason for a refusal: the
    // refused paths lie in places where the category would otherwise accept an item, as the rows
    // "beside them" show.
    TempTree tree;
    EnvironmentGuard environment(tree.root());
    const std::string home = environment.home();
    auto h = [&](const std::string& relative) { return home + "/" + relative; };
    environment.set("XDG_DATA_HOME", h(".local/share"));
    // Settings reached through a link: both names of the folder are held.
    tree.makeDir("home/Documents/settings");
    // The target comes first, then the link: .config leads to Documents/settings. That is why the
    // rows refuse Documents and Documents/settings as well, being folders above the real place of
    // the settings.
    tree.symlink(tree.path("home/Documents/settings"), "home/.config");
    environment.set("XDG_CONFIG_HOME", h(".config"));
    // Puts the cache folder at Library/Caches/Dravik, right where the caches category accepts
    // items such as com.example.editor.
    environment.set("XDG_CACHE_HOME", h("Library/Caches"));  // where the caches category looks
    // Only the parent is made here, not the Dravik folder in it, so the rule must not depend on
    // that folder being present. The parent has to exist for the shared link to lead anywhere.
    tree.makeDir("home/.local/share");
    tree.symlink(h(".local/share"), "home/shared");
    // Built after the variables are set, so the result does not hinge on whether the policy reads
    // them now or at each question.
    const SafePathPolicy policy(home, FileSystemScanScope::home());

    // The category is part of the row because a refusal only says something about the own folders
    // if the category would accept the place otherwise.
    struct Row {
        std::string path;
        C category;
        bool cleanable;  // contains and containsWithoutSymlinkTraversal, as every cleanup asks
    };
    // Covers the folders themselves, paths in them, folders above them, and other written forms:
    // .local/share/./Dravik/../Dravik reduces to .local/share/Dravik. Dravik2 guards against
    // comparing by text prefix, since it begins with the name but is a different folder.
    const std::vector<Row> rows{
        {h(".local/share/Dravik"), C::largeFiles, false},
        {h(".local/share/Dravik/cleanup-history.json"), C::largeFiles, false},
        {h(".local/share/Dravik/Agent/requests"), C::largeFiles, false},
        {h(".local/share/Tessik"), C::largeFiles, false},  // the older name it is adopted from
        {h(".local/share"), C::largeFiles, false},
        {h(".local"), C::largeFiles, false},
        {h(".local/share/./Dravik/../Dravik"), C::largeFiles, false},
        {h("shared/Dravik"), C::largeFiles, false},  // through a link to the data folder
        {h(".config/Dravik"), C::largeFiles, false},
        {h(".config"), C::largeFiles, false},
        {h("Documents/settings/Dravik/lk.norvane.dravik.json"), C::largeFiles, false},
        {h("Documents/settings"), C::largeFiles, false},
        {h("Documents"), C::largeFiles, false},
        {h("Library/Caches/Dravik"), C::caches, false},
        {h("Library/Caches/Dravik/thumbnails"), C::caches, false},
        {h("Library"), C::largeFiles, false},
        // Beside them.
        {h(".local/share/Dravik2"), C::largeFiles, true},
        {h(".local/share/other-app"), C::largeFiles, true},
        {h(".local/state/history"), C::largeFiles, true},
        {h("Documents/report.pdf"), C::largeFiles, true},
        {h("Documents/settings/other-app"), C::largeFiles, true},
        {h("Library/Caches/com.example.editor"), C::caches, true},
    };
    for (const auto& row : rows) {
        // Both tests have to accept before a path counts as cleanable, so a refusal by either one
        // satisfies a row that expects false.
        EXPECT_EQ(policy.contains(row.path, row.category) && policy.containsWithoutSymlinkTraversal(row.path, row.category),
                  row.cleanable)
            << row.path;
        // For the other rows holdsOwnFiles must be the exact opposite of cleanable. For the path
        // through the shared link only the two containment tests are held to an answer.
        if (row.path != h("shared/Dravik")) {
            EXPECT_EQ(policy.holdsOwnFiles(row.path), !row.cleanable) << row.path;
        }
    }
    // The root and the home count because they lie above the own folders. A relative path matches
    // nothing, even when it spells the folder's name.
    EXPECT_TRUE(policy.holdsOwnFiles("/"));
    EXPECT_TRUE(policy.holdsOwnFiles(home));
    EXPECT_FALSE(policy.holdsOwnFiles("Dravik"));

    // The recorded path lies in the data folder, where the rows above refuse every cleanup. With
    // the copy in the Trash given, both any-scope tests have to accept it, or a receipt's item
    // could not be put back.
    const std::string recorded = h(".local/share/Dravik/disk-map-v7-old.json");
    const std::string copy = h(".local/share/Trash/files/disk-map-v7-old.json");
    EXPECT_TRUE(policy.containsInAnyScope(recorded, copy));
    EXPECT_TRUE(policy.containsWithoutSymlinkTraversalInAnyScope(recorded, copy));

    // Another volume that holds the data folder.
    const std::string disk = tree.makeDir("Disk");
    // Moves the data folder to the other volume for the second policy. The first one is not asked
    // again after this change.
    environment.set("XDG_DATA_HOME", disk + "/xdg/data");
    const SafePathPolicy volume(disk, FileSystemScanScope::volume("Disk"));
    // The folder xdg is refused because it holds xdg/data/Dravik further down, while xdg/other
    // beside that branch stays available. None of these subfolders is created, so the answers rest
    // on the written path.
    EXPECT_FALSE(volume.contains(disk + "/xdg", C::largeFiles));
    EXPECT_FALSE(volume.contains(disk + "/xdg/data/Dravik/cleanup-history.json", C::largeFiles));
    EXPECT_TRUE(volume.contains(disk + "/xdg/other", C::largeFiles));
    EXPECT_TRUE(volume.contains(disk + "/film.mov", C::largeFiles));
}

// What a pick on the map may add to a cleanup outside the home folder, for a
// home under /home and for root's home: software installed for the whole
// system (all of /usr, /opt) and other people's homes never; the person's own
// folders anywhere else on the disk, yes.
TEST(SafePathPolicy, SystemFoldersAreNeverOfferedWhereverTheHomeLives) {
    // Nothing is created in this tree: the rows name absolute system paths that may or may not
    // exist on the machine running the test, and the answers must be the same either way.
    TempTree tree;
    EnvironmentGuard environment(tree.root());
    struct Row {
        std::string path;
        bool offered;
    };
    // The upper-case /USR/Local row checks that system folders are matched without regard to case.
    // /data/projects/b and /Applications/Big.app show that being outside the home is not in itself
    // a reason to refuse.
    const std::vector<Row> rows{
        {"/usr/local/lib/x", false},        {"/usr/local/cuda-13.0/lib", false}, {"/USR/Local/lib/y", false},
        {"/usr/lib/x", false},              {"/opt/y", false},                   {"/opt/tools/x", false},
        {"/srv/z", false},                  {"/home/ann/Downloads/a", false},    {"/boot/vmlinuz", false},
        {"/data/projects/b", true},         {"/Applications/Big.app", true},
    };
    // The list holds character pointers, so each round makes its own string, which the joins with
    // + below need. The two homes differ on purpose: one lies under /home, where other people's
    // homes are refused, and the other is itself a top-level folder.
    for (const std::string home : {"/home/me", "/root"}) {
        const SafePathPolicy policy(home, FileSystemScanScope::home());
        for (const auto& row : rows) {
            // The expected answer does not depend on the home. The any-scope test gets no recovery
            // copy here, so it may not be more generous than the largeFiles category.
            EXPECT_EQ(policy.contains(row.path, C::largeFiles), row.offered) << home << " " << row.path;
            EXPECT_EQ(policy.containsInAnyScope(row.path, std::nullopt), row.offered) << home << " " << row.path;
        }
        // The counterpart of the refusals: /home/ann is refused for everyone, yet the person's own
        // home has to stay available even though it is /home/me or /root.
        EXPECT_TRUE(policy.contains(home + "/Downloads/a", C::largeFiles)) << home;
    }
}

// A volume has no library or project folders to clean, so the categories tied to the home must
// refuse everything there, and the list of developer folders has to be empty.
TEST(SafePathPolicy, OnAnotherVolumeOnlyTheTrashAndLargeFilesContainAnything) {
    TempTree tree;
    const std::string root = tree.makeDir("Disk");
    // The Trash folders on a volume carry the user's number in their name, so it is read from the
    // running process and not fixed in the test.
    const std::string uid = std::to_string(::getuid());
    SafePathPolicy policy(root, FileSystemScanScope::volume("Disk"));
    // Two volume scopes are equal only if their names are, which the second check covers by asking
    // the equality operator directly.
    EXPECT_EQ(policy.scope(), FileSystemScanScope::volume("Disk"));
    EXPECT_FALSE(policy.scope() == FileSystemScanScope::volume("Other"));
    EXPECT_TRUE(policy.developerWholeFolderURLs().empty());

    // The path looks like a caches item, so a policy that applied the home's layout to the volume
    // root would wrongly accept it for caches.
    for (C category : {C::caches, C::logs, C::installers, C::leftovers, C::developer})
        EXPECT_FALSE(policy.contains(root + "/Library/Caches/x", category)) << json::rawValue(category);
    EXPECT_TRUE(policy.contains(root + "/film.mov", C::largeFiles));
    EXPECT_FALSE(policy.contains(root, C::largeFiles));
    // The folder .Trash-<uid> is accepted although it was not created. The shared form two lines
    // further down is refused at this point, as there is no .Trash folder that could pass the
    // checks.
    EXPECT_TRUE(policy.contains(root + "/.Trash-" + uid + "/files/old", C::trash));
    EXPECT_FALSE(policy.contains(root + "/.Trash-" + uid + "/info/old.trashinfo", C::trash));
    EXPECT_FALSE(policy.contains(root + "/.Trash/" + uid + "/files/old", C::trash));
    EXPECT_FALSE(policy.isBuildOutputLocation(root + "/Projects/app"));

    // The shared ".Trash/<uid>" counts once it passes the checks: a real
    // folder with the sticky bit.
    tree.makeDir("Disk/.Trash");
    EXPECT_FALSE(policy.contains(root + "/.Trash/" + uid + "/files/old", C::trash));
    // 01777 is open access for everyone (0777) plus the sticky bit (01000). The assertion stops
    // the test if the mode cannot be set, since the next check would then fail for an unrelated
    // reason. The same policy object refused this path one step earlier, so it has to look at the
    // folder when asked and not keep an answer from its construction.
    ASSERT_EQ(::chmod((root + "/.Trash").c_str(), 01777), 0);
    EXPECT_TRUE(policy.contains(root + "/.Trash/" + uid + "/files/old", C::trash));
    EXPECT_TRUE(policy.contains(root + "/.Trash-" + uid + "/files/old", C::trash));
}

}  // namespace
}  // namespace dravik
