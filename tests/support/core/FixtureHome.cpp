/*
 * Fills a temporary home with items of chosen size and age for scans to find. Most builders take a
 * path relative to home, make it absolute with path(), and shorten it with relativeToTree() to
 * what TempTree expects. Ages count back from the fixture's own clock, not from the moment of the
 * call. Contents come first and dates last, because creating an entry renews the modification time
 * of the folder it lies in. layOutEverything combines the builders into one home and depends on
 * that order too.
 */
#include "FixtureHome.h"

#include <cmath>
#include <filesystem>


namespace dravik::test {
namespace {

// Drops the fraction, so an age of whole days also gives a modification time on a whole second.
Date wholeSecondNow() { return Date::since1970(std::floor(Date::now().timeIntervalSince1970())); }

DesktopEntryAppRegistry::Roots fakeRoots(const TempTree& tree) {
    DesktopEntryAppRegistry::Roots roots;
    roots.systemRoot = tree.path("system");
    roots.desktopEntryFolders = {tree.path("desktop-entries")};
    return roots;
}

// Cuts off the root and the slash after it: with the root "/tmp/t", "/tmp/t/home/a" becomes
// "home/a". The path must lie below the root, which is not checked; the root itself makes substr
// throw.
std::string relativeToTree(const TempTree& tree, const std::string& absolute) {
    return absolute.substr(tree.root().size() + 1);
}

}  // namespace

// Members are built in the order the header declares them, so the tree exists before the
// environment and the registry ask it for paths. They go in reverse order, so the environment
// guard ends while the tree is still there.
FixtureHome::FixtureHome()
    : m_environment(std::make_unique<EnvironmentGuard>(m_tree.root())),
      m_clock(std::make_shared<ManualClock>(wholeSecondNow())),
      m_apps(fakeRoots(m_tree)) {
    m_tree.makeDir("system/Applications");
    m_tree.makeDir("desktop-entries");
}

FixtureHome::~FixtureHome() = default;

std::string FixtureHome::path(std::string_view relative) const {
    return relative.empty() ? home() : home() + "/" + std::string(relative);
}

std::string FixtureHome::trashFiles() const { return m_environment->dataHome() + "/Trash/files"; }

std::string FixtureHome::systemApplications() const { return m_tree.path("system/Applications"); }

double FixtureHome::secondsAgo(double daysOld) const {
    // Fractions work as well: 0.5 means 43,200 seconds before the clock.
    return m_clock->now().timeIntervalSince1970() - daysOld * kDay;
}

std::string FixtureHome::file(std::string_view relative, std::int64_t bytes, double daysOld) const {
    const std::string p = m_tree.makeAllocatedFile(relativeToTree(m_tree, path(relative)), bytes);
    // Dated after the allocation, since writing the file would renew its modification time.
    m_tree.setModified(relativeToTree(m_tree, p), secondsAgo(daysOld));
    return p;
}

std::string FixtureHome::folder(std::string_view relative, std::int64_t bytes, double daysOld) const {
    file(std::string(relative) + "/data", bytes, daysOld);
    // Creating "data" renewed the folder's own date, so the folder is dated once its content is in
    // place. Folders above it keep the time of their creation unless a caller ages them.
    age(relative, daysOld);
    return path(relative);
}

void FixtureHome::age(std::string_view relative, double daysOld) const {
    namespace fs = std::filesystem;
    const std::string top = path(relative);
    const double when = secondsAgo(daysOld);
    std::error_code error;
    // symlink_status looks at the item itself, so a link to a folder is not walked through. An
    // error ends the walk without a report, leaving the remaining entries with their old dates.
    if (fs::is_directory(fs::symlink_status(top, error)))
        for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
            m_tree.setModified(relativeToTree(m_tree, it->path().string()), when);
    m_tree.setModified(relativeToTree(m_tree, top), when);
}

std::string FixtureHome::trashItem(std::string_view name, std::int64_t bytes, double daysOld) const {
    const std::string item = trashFiles() + "/" + std::string(name);
    m_tree.makeAllocatedFile(relativeToTree(m_tree, item), bytes);
    // `daysOld` shows only in this modification time; the deletion date in the record below is the
    // same for every item.
    m_tree.setModified(relativeToTree(m_tree, item), secondsAgo(daysOld));
    m_tree.writeFile(relativeToTree(m_tree, m_environment->dataHome() + "/Trash/info/" + std::string(name) + ".trashinfo"),
                     "[Trash Info]\nPath=/somewhere/" + std::string(name) + "\nDeletionDate=2024-01-01T00:00:00\n");
    return item;
}

std::string FixtureHome::app(const std::string& bundlePath, std::string_view identifier) const {
    // `bundlePath` is absolute, unlike the paths of the other builders, and must lie inside the
    // tree. The identifier goes into the XML unescaped, so it must not contain "&" or "<".
    m_tree.writeFile(relativeToTree(m_tree, bundlePath + "/Contents/Info.plist"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleIdentifier</key>\n\t<string>" +
                         std::string(identifier) + "</string>\n</dict>\n</plist>\n");
    return bundlePath;
}

void FixtureHome::registerApplication(std::string_view identifier) const {
    // The identifier is carried by the file name alone; the entry's text is the same for each
    // application. The folder is the one fakeRoots gives the registry.
    m_tree.writeFile("desktop-entries/" + std::string(identifier) + ".desktop",
                     "[Desktop Entry]\nType=Application\nName=App\nExec=app\n");
}

void FixtureHome::cacheTag(std::string_view relativeFolder, std::string_view tool) const {
    std::string text = "Signature: 8a477f597d28d172789f06886806bc55\n";
    if (!tool.empty()) text += "# This file is a cache directory tag created by " + std::string(tool) + ".\n";
    m_tree.writeFile(relativeToTree(m_tree, path(relativeFolder) + "/CACHEDIR.TAG"), text);
}

std::string FixtureHome::cargoTarget(std::string_view relativeTarget, std::int64_t bytesPerBuild,
                                     double hoursApart) const {
    const std::string target(relativeTarget);
    m_tree.writeFile(relativeToTree(m_tree, path(target + "/.rustc_info.json")), "{}");
    // The newer build is 20 days old; with the default gap of 72 hours the older one is 23 days
    // old.
    const double newest = m_clock->now().timeIntervalSince1970() - 20 * kDay;
    // One build is a fingerprint folder, a library and a dependency file, tied together by the
    // same hash in their names.
    auto build = [&](std::string_view hash, double when) {
        const std::string id = "app-" + std::string(hash);
        for (const std::string& relative :
             {target + "/debug/.fingerprint/" + id + "/lib-app", target + "/debug/deps/libapp-" + std::string(hash) + ".rlib",
              target + "/debug/deps/app-" + std::string(hash) + ".d"}) {
            // Only the library takes the requested size; the other two files ask for 4096 bytes
            // each.
            const bool big = relative.ends_with(".rlib");
            m_tree.makeAllocatedFile(relativeToTree(m_tree, path(relative)), big ? bytesPerBuild : 4096);
            m_tree.setModified(relativeToTree(m_tree, path(relative)), when);
        }
        // Comes after the loop because creating "lib-app" renewed this folder's date.
        m_tree.setModified(relativeToTree(m_tree, path(target + "/debug/.fingerprint/" + id)), when);
    };
    build("0123456789abcdef", newest - hoursApart * 3600);
    build("fedcba9876543210", newest);
    m_tree.setModified(relativeToTree(m_tree, path(target + "/.rustc_info.json")), newest);
    // These folders are shared by both builds, so they are dated only after the second one; dating
    // them earlier would be undone by its new files.
    for (const std::string& dir : {target + "/debug/.fingerprint", target + "/debug/deps", target + "/debug", target})
        m_tree.setModified(relativeToTree(m_tree, path(dir)), newest);
    return path(target);
}

void FixtureHome::layOutEverything() {
    constexpr std::int64_t MiB = kMiB;
    // Caches and logs.
    folder("Library/Caches/com.example.editor", 12 * MiB, 30);
    // As old as the editor's cache but a twelfth of its size. The next one is larger than both but
    // only 2 days old, so one stands apart by size and the other by age.
    folder("Library/Caches/com.example.small", 1 * MiB, 30);
    folder("Library/Caches/com.example.fresh", 20 * MiB, 2);
    folder("Library/Caches/OrbStack", 9 * MiB, 40);
    folder("Library/Caches/com.apple.Safari", 30 * MiB, 40);
    file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 64 * MiB, 1);
    folder("Library/Logs/Editor", 3 * MiB, 45);
    // Installers: one old, one recent, one not an installer.
    file("Downloads/Setup.DMG", 4096, 100);
    file("Downloads/Recent.pkg", 2 * MiB, 10);
    file("Downloads/archive.zip", 2 * MiB, 300);
    // The Trash.
    trashItem("old report.pdf", 3 * MiB, 400);
    trashItem("tiny.txt", 4096, 400);
    // Leftovers: a removed app's preferences and container; an installed app's state.
    file("Library/Preferences/com.gone.writer.plist", 256 * 1024, 200);
    folder("Library/Containers/com.gone.writer", 2 * MiB, 200);
    folder("Library/Saved Application State/com.example.installed.savedState", 64 * 1024, 400);
    // The identifier matches the saved state folder above, which therefore has an application
    // here, while nothing is set up for com.gone.writer.
    app(systemApplications() + "/Installed.app", "com.example.installed");
    // Large personal files: one big enough, one not.
    file("Documents/film.mov", 600 * MiB, 50);
    file("Desktop/notes.txt", 1 * MiB, 50);
    // Developer: Xcode build data, a download cache, toolchains, Gradle versions, build folders.
    folder("Library/Developer/Xcode/DerivedData/MyApp-abcdefghijklmnopqrstuvwxyzab", 110 * MiB, 30);
    folder(".npm/_cacache", 120 * MiB, 3);
    folder(".rustup/toolchains/stable-x86_64-unknown-linux-gnu", 4096, 60);
    folder(".rustup/toolchains/nightly-2023-01-01-x86_64-unknown-linux-gnu", 105 * MiB, 60);
    // Names the stable toolchain as the default, so of two toolchains of the same age the nightly
    // is the one that is not.
    m_tree.writeFile(relativeToTree(m_tree, path(".rustup/settings.toml")),
                     "default_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n");
    folder(".gradle/caches/7.6", 101 * MiB, 60);
    folder(".gradle/caches/8.5", 1 * MiB, 60);
    folder("code/zigapp/zig-cache", 104 * MiB, 30);
    cacheTag("code/zigapp/zig-cache", "zig");
    // Writing the tag renewed the date of zig-cache after folder() had set it, so the whole
    // project is aged again.
    age("code/zigapp", 30);
    // folder() dated only the two version folders; this also covers .gradle and the "caches"
    // folder between them.
    age(".gradle", 60);
    cargoTarget("code/rusty/target", 110 * MiB);
    // A cache that an active project still needs.
    folder("Library/Caches/ms-playwright", 50 * MiB, 30);
    // Left with the date of its writing, so the project looks freshly edited. Its dependency on
    // Playwright is what connects it to the 30-day-old ms-playwright cache.
    m_tree.writeFile(relativeToTree(m_tree, path("code/webapp/package.json")),
                     "{\"devDependencies\": {\"@playwright/test\": \"1.40.0\"}}\n");
}

}  // namespace dravik::test
