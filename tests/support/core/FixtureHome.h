#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Environment.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "core/DeveloperToolScanning.h"
#include "core/ScanServices.h"
#include "platform/DesktopEntryAppRegistry.h"

namespace dravik::test {

// A person's home folder in a temporary tree, for scans: HOME and the XDG
// folders point into it while it lives (the freedesktop home Trash stands
// for the person's Trash), its clock stands still at a whole second near
// the real time until a test moves it, and its application registry looks
// only at folders of its own. Sizes are real allocations (fallocate) and
// dates are set with utimensat, relative to the clock.
class FixtureHome {
public:
    static constexpr double kDay = 86'400;
    static constexpr std::int64_t kMiB = 1'048'576;

    FixtureHome();
    ~FixtureHome();
    FixtureHome(const FixtureHome&) = delete;
    FixtureHome& operator=(const FixtureHome&) = delete;

    const TempTree& tree() const { return m_tree; }
    const std::string& home() const { return m_environment->home(); }
    // home + "/" + relative
    std::string path(std::string_view relative) const;
    ManualClock& clock() { return *m_clock; }
    // Shared, so that a wait of an alarm still under way when the fixture
    // ends keeps the clock it sleeps on.
    std::shared_ptr<ManualClock> sharedClock() const { return m_clock; }
    const AppRegistry& apps() const { return m_apps; }
    // The home's clock and registry, the shared pool, and the developer
    // tools: none until a test above them hands in the real ones.
    ScanServices services() { return ScanServices{m_clock.get(), &m_apps, &WorkerPool::shared(), m_developerTools}; }
    void useDeveloperTools(const DeveloperToolScanning& tools) { m_developerTools = &tools; }
    // Sets one more environment variable for the home's lifetime (an XDG
    // folder moved, say); what is built afterwards reads it.
    void setEnvironment(const std::string& name, const std::string& value) { m_environment->set(name, value); }
    std::string trashFiles() const;  // where the person's trashed items lie
    std::string systemApplications() const;  // the registry's "/Applications"

    // The seconds since 1970 that lie `daysOld` days before the clock.
    double secondsAgo(double daysOld) const;
    // A file under home of at least `bytes` allocated bytes, `daysOld` days old.
    std::string file(std::string_view relative, std::int64_t bytes, double daysOld) const;
    // A folder under home holding one file "data" of `bytes`, all of it `daysOld` days old.
    std::string folder(std::string_view relative, std::int64_t bytes, double daysOld) const;
    // Dates the item under home and everything in it `daysOld` days back.
    void age(std::string_view relative, double daysOld) const;
    // An item in the Trash (with its .trashinfo record).
    std::string trashItem(std::string_view name, std::int64_t bytes, double daysOld) const;
    // An application bundle at `bundlePath` whose Info.plist (XML) names `identifier`.
    std::string app(const std::string& bundlePath, std::string_view identifier) const;
    // Registers `identifier` with the registry the way an installed desktop application is.
    void registerApplication(std::string_view identifier) const;
    // A CACHEDIR.TAG in the folder under home, naming `tool` (none: no "created by").
    void cacheTag(std::string_view relativeFolder, std::string_view tool) const;
    // A Cargo target folder under home whose crate "app" was built twice, the
    // older build `hoursApart` behind, each build about `bytesPerBuild` big.
    std::string cargoTarget(std::string_view relativeTarget, std::int64_t bytesPerBuild, double hoursApart = 72) const;

    // Something for every category: caches (one a container runtime's, one
    // a macOS folder), Docker's disk image, logs, old installers, Trash
    // items, leftovers of a removed app (and of an installed one), large
    // personal files, Xcode build data, tool caches, unused toolchains and
    // Gradle versions, tagged build folders and a Cargo target folder.
    void layOutEverything();

private:
    TempTree m_tree;
    std::unique_ptr<EnvironmentGuard> m_environment;
    std::shared_ptr<ManualClock> m_clock;
    DesktopEntryAppRegistry m_apps;
    const DeveloperToolScanning* m_developerTools = &DeveloperToolScanning::none();
};

}  // namespace dravik::test
