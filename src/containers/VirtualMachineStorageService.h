#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/VirtualMachineStorage.h"
#include "containers/VirtualMachineStorageServicing.h"
#include "platform/Clock.h"
#include "platform/VirtualMachinePlaces.h"

namespace dravik {

// Finds, measures and removes the machines and disk images of the
// virtual-machine managers, through their command-line tools (run with the
// runner) and their known folders under `home`. Sizes are allocated sizes,
// hard links counted once, links never followed.
//
// Threads: every call blocks its caller and may run on any worker thread,
// never the main thread; calls may overlap (a scan beside a removal). What
// the service knows is fixed at creation; its one shared state is whether a
// removal runs, so a second removal is refused at once.
class VirtualMachineStorageService final : public VirtualMachineStorageServicing {
public:
    using Executables = std::map<VirtualMachineProvider, std::string>;
    // Moves one item (an absolute path) to the Trash and returns where it
    // landed, or nothing when the move was not confirmed; throws on failure
    // with the item left in place.
    using TrashMover = std::function<std::optional<std::string>(const std::string& path)>;

    // What the service finds outside the home: the image folders of the
    // Linux desktop's managers, and whether it runs as root, where Podman's
    // machines are not asked for.
    struct System {
        VirtualMachinePlaces places;
        bool asRoot = false;
        // This system's places, and this process's user.
        static System current();
    };

    // Where each manager's tool and Tart are looked for, in order.
    struct ToolCandidates {
        std::map<VirtualMachineProvider, std::vector<std::string>> tools;
        std::vector<std::string> tart;
    };

    static constexpr double kCommandTimeout = 60;
    static constexpr double kColimaTimeout = 120;
    static constexpr std::size_t kFailureTail = 800;
    static constexpr int kDiscoveryLimit = 50'000;
    static constexpr int kMeasureLimit = 100'000;
    static constexpr std::size_t kFolderIssueLimit = 5;
    static constexpr std::int64_t kDownloadCacheMinimum = 1'000'000;

    // Follows the path of a chosen folder that is not there.
    static constexpr const char* kChosenFolderMissing = " wasn\u2019t found. Connect its drive, then check again.";
    static constexpr const char* kToolUnavailable = "The manager\u2019s command-line tool is unavailable.";
    static constexpr const char* kUnrecognizedInventory =
        "The manager returned an unrecognized inventory. No deletion is available from these results.";
    static constexpr const char* kInvalidIdentity = "Invalid virtual machine identity.";
    static constexpr const char* kNoLimaLocation = "Lima did not report a storage location.";
    static constexpr const char* kBadVirtualBoxIdentity = "VirtualBox returned an unrecognized machine identity.";
    static constexpr const char* kBadVirtualBoxLocation = "VirtualBox did not report a supported storage location.";
    static constexpr const char* kRemovalRunning = "Another virtual machine cleanup is running.";
    static constexpr const char* kMachineChanged =
        "The machine changed or is no longer shut down. Nothing was deleted. Refresh and review again.";
    static constexpr const char* kUseOwnApp = "Use this machine\u2019s own app to delete it.";
    static constexpr const char* kNoLimactl =
        "Lima\u2019s limactl, which Colima runs on, wasn\u2019t found. Nothing was deleted. Use colima delete instead.";
    static constexpr const char* kUnconfirmedColima =
        "Dravik couldn\u2019t confirm which Colima machine this is. Nothing was deleted. Use colima delete instead.";
    static constexpr const char* kImagesChanged =
        "These images changed since they were measured. Nothing was moved. Refresh and review again.";
    static constexpr const char* kMovedToTrash =
        "Moved to the Trash. Empty the Trash to free the space; until then you can put it back from History.";
    static constexpr const char* kConfirmedRemoval =
        "The manager confirmed removal. Actual reclaimed disk space may differ from the measured folder size.";
    static constexpr const char* kStillListed =
        "The manager still lists this machine. Deletion could not be confirmed; refresh before retrying.";

    // Non-owning: `runner` and `clock` outlive the service. Each optional
    // left out is found: the tools and Tart through defaultCandidates(),
    // limactl as the Lima tool, the Trash mover as the person's Trash, the
    // system through System::current().
    VirtualMachineStorageService(ContainerCommandRunning& runner, std::string home, const Clock& clock,
                                 TrashMover trash = {}, std::optional<Executables> executables = std::nullopt,
                                 std::optional<bool> tartInstalled = std::nullopt,
                                 std::optional<std::optional<std::string>> limactlPath = std::nullopt,
                                 std::optional<System> system = std::nullopt);

    // The application's PATH (`searchPath`) first, then the managers' usual
    // install folders, then Homebrew on Linux; Tart's install paths as they are.
    static ToolCandidates defaultCandidates(std::string_view searchPath);
    // The first candidate of each provider that is a regular file this
    // process may execute (links followed).
    static Executables findExecutables(const ToolCandidates& candidates);
    // Whether anything exists at one of Tart's paths.
    static bool findsTart(const ToolCandidates& candidates);

    const Executables& executables() const { return m_executables; }
    const std::optional<std::string>& limactl() const { return m_limactl; }
    bool tartInstalled() const { return m_tartInstalled; }
    bool isRemoving() const { return m_removing.load(); }

    // The machines of every installed manager, Tart's folders and cache,
    // and the disks and bundles in the fixed folders and `extraFolders`,
    // largest first. Never fails: what cannot be read becomes an issue.
    VirtualMachineScan scan(const std::vector<std::string>& extraFolders) const override;

    // One manager's machines in its own order; all or nothing. Throws
    // ContainerStorageError, or the system's error when the tool cannot start.
    std::vector<VirtualMachineStorage> inventory(VirtualMachineProvider provider) const;

    // Carries out one reviewed removal; every failure is a receipt.
    VirtualMachineReceipt remove(const VirtualMachineRemoval& removal) override;

    // A tool's output as JSON objects: one list, or one object per line
    // (lines beginning "time=" skipped). Throws ContainerStorageError.
    static std::vector<Json> objects(std::string_view output);
    // Whether a manager's machine name may be used as its key and passed to
    // its tool: 1 to 128 ASCII letters, digits, "_", "." or "-", the first a
    // letter or digit.
    static bool isValidMachineName(std::string_view name);
    // The Podman entry of `machines` that the disk at `path` belongs to,
    // when it has no location yet.
    static std::optional<std::size_t> podmanMachine(std::string_view path,
                                                    const std::vector<VirtualMachineStorage>& machines);

    struct Measurement {
        std::optional<std::int64_t> bytes;
        bool complete = false;
    };
    // The allocated size of a file, or of everything below a folder; never
    // a partial number: an incomplete walk gives no bytes.
    static Measurement measure(const std::string& path);
    // The path, device, inode and birth time of the item, joined by ":";
    // nothing for a link, an unreadable item, or one without a birth time.
    static std::optional<std::string> identity(const std::string& path);

    struct Discovery {
        std::vector<std::string> items;
        std::vector<std::string> issues;
    };
    // The disk images and VM bundles in a folder tree (not inside them).
    // In a storage pool every regular file is a disk image, whatever its
    // name: GNOME Boxes names its images without an extension.
    static Discovery discoverDisks(const std::string& folder, bool isPool = false);

    // The Lima instance name of a Colima profile.
    static std::string colimaInstance(std::string_view profile);

private:
    std::string run(VirtualMachineProvider provider, const std::vector<std::string>& arguments) const;
    std::vector<VirtualMachineStorage> virtualBoxInventory() const;
    VirtualMachineStorage machineFrom(VirtualMachineProvider provider, const Json& object) const;
    std::vector<std::string> tartMachineFolders() const;
    std::optional<VirtualMachineStorage> tartDownloadCache() const;
    VirtualMachineReceipt removeOnce(const VirtualMachineRemoval& removal);
    VirtualMachineReceipt trashImages(const VirtualMachineStorage& machine) const;
    // Returns a note about a data disk that was kept, or nothing.
    std::optional<std::string> deleteColima(const VirtualMachineStorage& machine) const;
    void lima(const std::string& limaHome, const std::vector<std::string>& arguments) const;
    std::string inHome(std::string_view relative) const;

    ContainerCommandRunning& m_runner;
    std::string m_home;
    const Clock& m_clock;
    TrashMover m_trash;
    Executables m_executables;
    std::optional<std::string> m_limactl;
    bool m_tartInstalled = false;
    System m_system;
    std::atomic<bool> m_removing{false};
};

}  // namespace dravik
