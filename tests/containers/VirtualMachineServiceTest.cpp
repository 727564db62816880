/*
 * Runs the storage service against a temporary home where shell scripts play the managers' tools,
 * so command lines, output parsing, disk measuring and removal are tested together. A test lays
 * out files and tool output, builds a service and scans or lists. For a removal it turns a listed
 * machine into a review and hands that back to the service. The scripts' log shows which commands
 * ran and in what order. FaultFs makes chosen paths fail or report altered status, and a scripted
 * runner supplies interrupted commands.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "ProcessProbe.h"
#include "FaultFs.h"
#include "containers/ContainerStorageError.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/VirtualMachineStorageService.h"
#include "core/FixtureHome.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using Provider = VirtualMachineProvider;
using Service = VirtualMachineStorageService;
using test::FixtureHome;

// The stubs print the lower-case form. The service is expected to turn it into the upper-case one,
// both in native IDs and in the arguments it passes back to the tool, so files with machine
// details are named after the upper-case form.
constexpr const char* kUuid = "0d15c0de-f1a1-4e00-8000-000000000001";
constexpr const char* kUpperUuid = "0D15C0DE-F1A1-4E00-8000-000000000001";

// A temporary home with stub manager tools in a bin/ folder beside it. Each
// stub logs its arguments (and LIMA_HOME) to one log, runs
// out/<tool>-<key>.sh when there is one, prints out/<tool>-<key> and exits
// with out/<tool>-<key>.status (0 without); the key is the first argument
// ("showvminfo-<uuid>" for VirtualBox's details).
class VirtualMachineServiceTest : public ::testing::Test {
protected:
    // The tree's helpers take paths relative to the tree's root, while the tests think relative to
    // the home. With root /t and home /t/home, "x" becomes "home/x"; the added 1 skips the slash.
    std::string rel(std::string_view relative) const {
        return home.home().substr(home.tree().root().size() + 1) + "/" + std::string(relative);
    }
    std::string folder(std::string_view relative) const { return home.tree().makeDir(rel(relative)); }
    // Asks for allocated blocks because the service measures allocation and not file length.
    std::string file(std::string_view relative, std::int64_t bytes) const {
        return home.tree().makeAllocatedFile(rel(relative), bytes);
    }
    std::string text(std::string_view relative, std::string_view contents) const {
        return home.tree().writeFile(rel(relative), contents);
    }
    // Goes beside the home and not into it, so tool output can't turn up in a scan of the home.
    void out(const std::string& name, std::string_view contents) const {
        home.tree().writeFile("out/" + name, contents);
    }

    std::string stub(const std::string& name) const {
        const std::string outDir = home.tree().path("out");
        home.tree().makeDir("out");
        // The log line comes first, so a command that blocks or fails later is still recorded; the
        // test with two removals waits for that line. The .sh file is sourced before the output is
        // printed, so it can rewrite that output, empty another list or end the stub with its own
        // exit.
        const std::string script = "#!/bin/sh\n"
                                   "echo \"" + name + " $* LIMA_HOME=$LIMA_HOME\" >> " + log() + "\n"
                                   "key=\"$1\"\n"
                                   "[ \"$1\" = showvminfo ] && key=\"$1-$2\"\n"
                                   "o=" + outDir + "/" + name + "-$key\n"
                                   "[ -e \"$o.sh\" ] && . \"$o.sh\"\n"
                                   "[ -e \"$o\" ] && cat \"$o\"\n"
                                   "exit $(cat \"$o.status\" 2>/dev/null || echo 0)\n";
        const std::string path = home.tree().writeFile("bin/" + name, script);
        ::chmod(path.c_str(), 0755);
        // The full path is returned, ready to be used as the tool's entry in the executables.
        return path;
    }
    std::string log() const { return home.tree().path("tool.log"); }
    // Without a log file the result is empty, which is how a test sees that no stub ran.
    std::vector<std::string> logLines() const {
        std::ifstream in(log());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The Linux places of the system, with libvirt's system pool in the temporary tree.
    Service::System system(bool asRoot = false) const {
        Service::System s{VirtualMachinePlaces::forLinux(), asRoot};
        // Moves the pool into the tree, so a real pool on the test computer can't change the
        // results and the tests can fill it without being root.
        s.places.libvirtSystemImages = home.tree().path("var/lib/libvirt/images");
        return s;
    }
    // The limactl argument has two levels. An absent outer value means not given, and the service
    // falls back on the Lima tool; a present outer value holding nothing means that there is no
    // limactl. An empty trash mover leaves the service's own way of trashing in place.
    Service service(Service::Executables tools, bool tart = false,
                    std::optional<std::optional<std::string>> limactl = std::nullopt,
                    Service::TrashMover trash = {}, bool asRoot = false) {
        return Service(runner, home.home(), home.clock(), std::move(trash), std::move(tools), tart, limactl,
                       system(asRoot));
    }

    FixtureHome home;
    LocalContainerCommandRunner runner;
};

std::vector<std::string> names(const VirtualMachineScan& scan) {
    std::vector<std::string> out;
    for (const auto& m : scan.machines) out.push_back(m.name);
    return out;
}

// Points into the scan that was passed in, so it is valid as long as that scan is. Null when no
// machine has the name.
const VirtualMachineStorage* named(const VirtualMachineScan& scan, const std::string& name) {
    for (const auto& m : scan.machines)
        if (m.name == name) return &m;
    return nullptr;
}

// Catches ContainerStorageError alone, so another exception type still fails the test. The text
// "no error" makes a comparison fail readably when nothing was thrown.
template <class Body>
std::string errorOf(Body body) {
    try {
        body();
    } catch (const ContainerStorageError& e) {
        return e.message();
    }
    return "no error";
}

// ---- Tools ----

TEST_F(VirtualMachineServiceTest, ToolsAreTheFirstExecutableRegularFileOfEachList) {
    const auto stubPath = stub("limactl");
    // A regular file that lacks the execute permission.
    const std::string notExecutable = home.tree().writeFile("other/limactl", "#!/bin/sh\n");
    // A folder usually has execute permission, so a permission check alone would accept it; the
    // regular-file condition rules it out.
    const std::string folderNamed = home.tree().makeDir("dir/limactl");
    Service::ToolCandidates candidates;
    // The unusable candidates come before the stub. /bin/sh after it would qualify too, which
    // shows that the first match wins.
    candidates.tools[Provider::lima] = {home.tree().path("missing/limactl"), notExecutable, folderNamed, stubPath,
                                        "/bin/sh"};
    // A provider without a usable candidate gets no entry in the result, rather than an empty
    // path.
    candidates.tools[Provider::colima] = {home.tree().path("missing/colima")};
    const auto found = Service::findExecutables(candidates);
    EXPECT_EQ(found, (Service::Executables{{Provider::lima, stubPath}}));

    // Relative and empty PATH entries are dropped and a trailing slash is trimmed: of the four
    // entries, /first and /second remain. They come before the fixed folders.
    const auto defaults = Service::defaultCandidates("/first:relative::/second/");
    EXPECT_EQ(defaults.tools.at(Provider::lima),
              (std::vector<std::string>{"/first/limactl", "/second/limactl", "/opt/homebrew/bin/limactl",
                                        "/usr/local/bin/limactl", "/home/linuxbrew/.linuxbrew/bin/limactl"}));
    // Index 2 is the first fixed place, after the two taken from PATH.
    EXPECT_EQ(defaults.tools.at(Provider::virtualBox).at(2), "/Applications/VirtualBox.app/Contents/MacOS/VBoxManage");
    // Tart has a candidate list of its own, because the service asks whether it is there and keeps
    // no tool for it to run.
    EXPECT_FALSE(defaults.tools.contains(Provider::tart));

    // Finding Tart takes less than finding a tool: here a mere folder counts, though the same
    // folder was turned down as limactl above.
    candidates.tart = {home.tree().path("missing/tart"), folderNamed};
    EXPECT_TRUE(Service::findsTart(candidates));
    candidates.tart = {home.tree().path("missing/tart")};
    EXPECT_FALSE(Service::findsTart(candidates));

    // limactl defaults to the Lima tool; given explicitly it wins.
    EXPECT_EQ(service(found).limactl(), stubPath);
    // An explicit "none" must win over the Lima tool that was found.
    EXPECT_EQ(service(found, false, std::optional<std::string>()).limactl(), std::nullopt);
}

// ---- Measuring and identity ----

TEST_F(VirtualMachineServiceTest, MeasuringCountsAllocatedBlocksOnceAndNeverPartially) {
    const auto disk = file("m/Big.utm/Data/disk.qcow2", 3 * FixtureHome::kMiB);
    // Two names for one inode; its blocks must be counted once.
    home.tree().hardLink(rel("m/Big.utm/Data/disk.qcow2"), rel("m/Big.utm/Data/.link.qcow2"));
    file("m/Big.utm/.hidden", 4096);
    // A link inside the measured folder must not add its target's size a second time.
    home.tree().symlink(disk, rel("m/Big.utm/link"));
    // The expected sizes are read back from the file system, which decides how many blocks a file
    // really takes.
    const auto fileBytes = statNoFollow(disk)->allocatedSize;
    const auto hiddenBytes = statNoFollow(home.path("m/Big.utm/.hidden"))->allocatedSize;

    auto measured = Service::measure(home.path("m/Big.utm"));
    EXPECT_TRUE(measured.complete);
    // Hidden files count, links don't: the disk once plus .hidden.
    EXPECT_EQ(measured.bytes, fileBytes + hiddenBytes);
    EXPECT_EQ(Service::measure(disk).bytes, fileBytes);
    // A symbolic link given as the starting point is not followed and has no size.
    EXPECT_FALSE(Service::measure(home.path("m/Big.utm/link")).bytes);
    EXPECT_FALSE(Service::measure(home.path("m/none")).bytes);

    {
        test::FaultFs faults;
        faults.failSubtree(home.path("m/Big.utm/Data"), EACCES);
        measured = Service::measure(home.path("m/Big.utm"));
        // One unreadable subfolder voids the whole total. A partial sum would look like a real
        // size, so the bytes are absent instead.
        EXPECT_FALSE(measured.complete);
        EXPECT_FALSE(measured.bytes);
    }
}

TEST_F(VirtualMachineServiceTest, MeasuringStopsPastTheEntryCap) {
    folder("cap");
    // Exactly as many files as the limit allows. The folder itself doesn't use up a place, since
    // this is still complete.
    for (int i = 0; i < Service::kMeasureLimit; ++i) {
        std::ofstream(home.path("cap/f" + std::to_string(i)));
    }
    EXPECT_TRUE(Service::measure(home.path("cap")).complete);
    // One file past the limit gives no size, as an unreadable folder does.
    std::ofstream(home.path("cap/one-more"));
    const auto measured = Service::measure(home.path("cap"));
    EXPECT_FALSE(measured.complete);
    EXPECT_FALSE(measured.bytes);
}

TEST_F(VirtualMachineServiceTest, IdentityFollowsReplacementNotWrites) {
    const auto path = file("vm/disk.img", 4096);
    const auto first = Service::identity(path);
    // Without a birth time there is no identity, and the comparisons below would mean nothing.
    ASSERT_TRUE(first) << "the test folder's file system reports no birth time";
    const auto status = statNoFollow(path);
    // Five parts joined by colons: path, device, inode, birth seconds, birth nanoseconds. For
    // example, /vm/disk.img on device 2049 with inode 12 gives
    // "/vm/disk.img:2049:12:1700000000:5".
    EXPECT_EQ(*first, path + ":" + std::to_string(status->device) + ":" + std::to_string(status->inode) + ":" +
                          std::to_string(status->birthTime->seconds) + ":" +
                          std::to_string(status->birthTime->nanoseconds));
    // The path is normalised first, so a "." in it doesn't make a different identity.
    EXPECT_EQ(Service::identity(home.path("vm/./disk.img")), first);

    // Appending changes length and modification time, and neither is part of the identity.
    std::ofstream(path, std::ios::app) << "more";
    EXPECT_EQ(Service::identity(path), first);

    // A replacement may get the old inode number back; the birth time differs.
    ::unlink(path.c_str());
    file("vm/disk.img", 4096);
    EXPECT_NE(Service::identity(path), first);

    home.tree().symlink(path, rel("vm/link.img"));
    // A link gets no identity of its own and none from its target.
    EXPECT_FALSE(Service::identity(home.path("vm/link.img")));
    EXPECT_FALSE(Service::identity(home.path("vm/none")));
    {
        test::FaultFs faults;
        // A file system that reports no birth time yields no identity, and
        // VirtualMachineRemoval::make then refuses the machine, because a replacement with a
        // reused inode number could not be told apart.
        faults.changeStatus(path, [](FileStatus& s) { s.birthTime.reset(); });
        EXPECT_FALSE(Service::identity(path));
    }
}

// ---- Discovery ----

TEST_F(VirtualMachineServiceTest, DiscoveryFindsBundlesAndImagesWithoutGoingInside) {
    // The .pvm bundle is the find; the disk inside it must not be listed beside it.
    file("x/Win.pvm/inner.hdd", 4096);
    // The extension is matched without case, and ordinary subfolders are searched.
    file("x/sub/disk.QCOW2", 4096);
    file("x/notes.txt", 4096);
    file("x/.hidden/secret.vdi", 4096);
    file("x/.dot.vmdk", 4096);
    // Hidden files, hidden folders and links are skipped although their extensions fit.
    home.tree().symlink(home.path("x/sub/disk.QCOW2"), rel("x/link.vdi"));
    auto found = Service::discoverDisks(home.path("x"));
    // The order of directory entries isn't fixed, so the finds are sorted before they are
    // compared.
    std::sort(found.items.begin(), found.items.end());
    EXPECT_EQ(found.items, (std::vector<std::string>{home.path("x/Win.pvm"), home.path("x/sub/disk.QCOW2")}));
    EXPECT_TRUE(found.issues.empty());

    // A folder that doesn't exist is no problem worth a note, because the usual places are tried
    // whether they exist or not.
    EXPECT_EQ(Service::discoverDisks(home.path("absent")).issues, std::vector<std::string>{});
    home.tree().symlink(home.path("x"), rel("linked"));
    found = Service::discoverDisks(home.path("linked"));
    EXPECT_TRUE(found.items.empty());
    // A linked starting folder isn't entered either, but here the user is told.
    EXPECT_EQ(found.issues, std::vector<std::string>{"Symbolic-link folder was skipped: " + home.path("linked")});

    test::FaultFs faults;
    // Seven folders fail to open, while five notes are expected below: the notes per folder are
    // capped.
    for (int i = 0; i < 7; ++i) {
        folder("bad/d" + std::to_string(i));
        faults.fail(test::FaultFs::Operation::open, home.path("bad/d" + std::to_string(i)), EACCES);
    }
    file("bad/ok.raw", 4096);
    found = Service::discoverDisks(home.path("bad"));
    // Unreadable neighbours don't stop the search; the one good disk is still found.
    EXPECT_EQ(found.items, std::vector<std::string>{home.path("bad/ok.raw")});
    ASSERT_EQ(found.issues.size(), 5u);
    // Which five of the seven are named depends on directory order, so just the shared beginning
    // is compared.
    EXPECT_TRUE(found.issues[0].starts_with("Could not read " + home.path("bad/d")));
    // A folder that can't be looked at differs from one that is absent: the first gives a note,
    // the second stays silent.
    faults.fail(test::FaultFs::Operation::stat, home.path("gone"), EACCES);
    EXPECT_EQ(Service::discoverDisks(home.path("gone")).issues,
              std::vector<std::string>{"Could not read " + home.path("gone")});
}

TEST_F(VirtualMachineServiceTest, DiscoveryStopsAtItsLimitKeepingWhatItFound) {
    folder("many");
    std::ofstream(home.path("many/a.img"));
    // With a.img this makes 60,001 entries, enough to pass the limit.
    for (int i = 0; i < 60'000; ++i) std::ofstream(home.path("many/f" + std::to_string(i)));
    const auto found = Service::discoverDisks(home.path("many"));
    // a.img may be met before or after the limit is reached, depending on directory order, so
    // finding it or not are both right.
    EXPECT_LE(found.items.size(), 1u);
    EXPECT_EQ(found.issues, std::vector<std::string>{"Scan limit reached in " + home.path("many") +
                                                     ". Choose a smaller folder to inspect the remaining files."});
}

TEST(VirtualMachinePodmanMatchTest, LongestNameFollowedByDashOrUnderscore) {
    const auto podman = [](std::string name, std::optional<std::string> location = std::nullopt) {
        VirtualMachineStorage m;
        m.provider = Provider::podman;
        m.name = name;
        m.nativeID = name;
        m.location = location;
        return m;
    };
    // Its name fits the first disk better than any Podman machine's does. It must be ignored
    // because of its provider.
    VirtualMachineStorage lima = podman("podman-machine-default-arm64");
    lima.provider = Provider::lima;
    const std::vector<VirtualMachineStorage> machines{podman("podman-machine"), podman("podman-machine-default"),
                                                      lima, podman("podman-machine-defaults")};
    // The disk's name without extension must equal the machine's name or go on with "-" or "_".
    // "podman-machine-default-arm64" fits machines 0 and 1, and the longer name, 1, wins.
    // "podman-machine-other" leaves just 0, while "podman-machinex" fits none because an "x"
    // follows the name.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> rows{
        {"/m/podman-machine-default-arm64.raw", 1},
        {"/m/podman-machine-default_x.qcow2", 1},
        {"/m/podman-machine-default.raw", 1},
        {"/m/podman-machine.img", 0},
        {"/m/podman-machine-other.img", 0},
        {"/m/podman-machinex.img", std::nullopt},
        {"/m/other.img", std::nullopt},
    };
    for (const auto& [path, index] : rows) EXPECT_EQ(Service::podmanMachine(path, machines), index) << path;

    auto located = machines;
    // The best match already has a disk. The file must not slip down to the shorter name, machine
    // 0, which would credit that machine with a disk belonging to another.
    located[1].location = "/m/disk.raw";
    EXPECT_EQ(Service::podmanMachine("/m/podman-machine-default-arm64.raw", located), std::nullopt);
}

// ---- The scan ----

TEST_F(VirtualMachineServiceTest, ScanWithNothingInstalledFindsNothing) {
    // Equal to a default scan, so absent tools and folders leave neither notes nor manager names.
    EXPECT_EQ(service({}).scan({}), VirtualMachineScan{});
}

TEST_F(VirtualMachineServiceTest, ScanJoinsInventoriesTartAndFoldersLargestFirst) {
    // VirtualBox lists one machine whose folder lies under "VirtualBox VMs".
    const auto vbox = stub("VBoxManage");
    // The stub lists the lower-case UUID, but its details are stored under the upper-case name, so
    // the scan must convert before it asks for them.
    out("VBoxManage-list", std::string("\"Dev box\" {") + kUuid + "}\n");
    const auto cfg = text("VirtualBox VMs/Dev box/Dev box.vbox", "<xml/>");
    file("VirtualBox VMs/Dev box/Dev box.vdi", 2 * FixtureHome::kMiB);
    out(std::string("VBoxManage-showvminfo-") + kUpperUuid, "name=\"Dev box\"\nCfgFile=\"" + cfg + "\"\n");
    // Podman lists two machines; one disk matches the longer name.
    const auto podman = stub("podman");
    out("podman-machine",
        R"([{"Name":"podman-machine","Running":true},{"Name":"podman-machine-default","Running":false}])");
    file(".local/share/containers/podman/machine/podman-machine-default-arm64.raw", 5 * FixtureHome::kMiB);
    // Fits "podman-machine-default" as well, but that machine takes one disk, so this file becomes
    // an entry of its own.
    file(".local/share/containers/podman/machine/podman-machine-default_2.raw", FixtureHome::kMiB);
    // Lima fails with long output.
    const auto limactl = stub("limactl");
    // The output is 1 + 900 + 4 = 905 characters. Notes keep the last 800, since the end of a
    // tool's output tends to hold the error: 796 times "e" and "TAIL".
    out("limactl-list", "x" + std::string(900, 'e') + "TAIL");
    out("limactl-list.status", "1");
    // Tart folders, sorted by name, one without config.json.
    file(".tart/vms/b-vm/disk.img", FixtureHome::kMiB);
    text(".tart/vms/b-vm/config.json", "{}");
    file(".tart/vms/a-vm/disk.img", 2 * FixtureHome::kMiB);
    text(".tart/vms/a-vm/config.json", "{}");
    // The biggest disk of all, left out because the folder has no config.json.
    file(".tart/vms/c-vm/disk.img", 8 * FixtureHome::kMiB);
    // Desktop apps' folders and an extra one.
    file("Documents/Parallels/Windows.pvm/harddisk.hdd", 3 * FixtureHome::kMiB);
    // Adds to the bundle's size but must not be listed separately.
    file("Documents/Parallels/Windows.pvm/inner.vmdk", FixtureHome::kMiB);
    file("extra/Ubuntu.utm/Data/disk.qcow2", 4 * FixtureHome::kMiB);
    file("extra/notes.txt", FixtureHome::kMiB);
    // A folder with a disk's extension whose one file will be unreadable: it should be listed
    // without a size and with a note.
    file("extra/broken.vmdk/unreadable", FixtureHome::kMiB);

    test::FaultFs faults;
    faults.failSubtree(home.path("extra/broken.vmdk/unreadable"), EACCES);
    const auto scan = service({{Provider::lima, limactl}, {Provider::podman, podman}, {Provider::virtualBox, vbox}},
                              true)
                          .scan({home.path("extra"), home.path("Documents/Parallels")});

    // Lima is named although its list failed: the tool was found, and the failure goes into the
    // notes. Tart isn't a manager in this sense.
    EXPECT_EQ(scan.managers, (std::vector<std::string>{"Lima", "Podman", "VirtualBox"}));
    // Largest first, unmeasured last. Windows holds 3 + 1 = 4 MiB and so stands level with Ubuntu;
    // "podman-machine" has no disk and "broken" no total, which puts them at the end.
    EXPECT_EQ(names(scan), (std::vector<std::string>{"podman-machine-default", "Windows", "Ubuntu", "Dev box",
                                                      "a-vm", "b-vm", "podman-machine-default_2", "podman-machine",
                                                      "broken"}));
    EXPECT_EQ(scan.issues, (std::vector<std::string>{"Lima: " + std::string(796, 'e') + "TAIL",
                                                      "broken.vmdk: some files could not be measured."}));

    const auto* matched = named(scan, "podman-machine-default");
    const std::string disk = home.path(".local/share/containers/podman/machine/podman-machine-default-arm64.raw");
    // The disk found by folder is joined to the machine from Podman's list, which keeps its state
    // and gains location, covered path and size.
    EXPECT_EQ(matched->location, disk);
    EXPECT_EQ(matched->measuredPaths, std::vector<std::string>{disk});
    EXPECT_EQ(matched->allocatedBytes, statNoFollow(disk)->allocatedSize);
    EXPECT_EQ(matched->state, "Stopped");
    // Finding the disk gives no identity, so this machine can't be reviewed for removal.
    EXPECT_FALSE(matched->identity);
    EXPECT_EQ(named(scan, "podman-machine-default_2")->provider, Provider::podman);
    EXPECT_EQ(named(scan, "Windows")->provider, Provider::parallels);
    EXPECT_EQ(named(scan, "Ubuntu")->provider, Provider::utm);
    EXPECT_EQ(named(scan, "broken")->provider, Provider::other);
    EXPECT_FALSE(named(scan, "broken")->allocatedBytes);
    const auto* box = named(scan, "Dev box");
    EXPECT_EQ(box->nativeID, kUpperUuid);
    // The identity comes from the settings file and not from the machine's folder.
    EXPECT_EQ(box->identity, Service::identity(cfg));
    const auto* tart = named(scan, "a-vm");
    EXPECT_EQ(tart->provider, Provider::tart);
    // For a machine found by folder no tool was asked, so its state is unknown.
    EXPECT_EQ(tart->state, "State unavailable");
    EXPECT_EQ(tart->nativeID, home.path(".tart/vms/a-vm"));
    EXPECT_FALSE(tart->identity);
}

// Libvirt's pools and GNOME Boxes' images are found by folder, whatever a
// disk's name, and are analysis only; an unreadable pool is one note.
TEST_F(VirtualMachineServiceTest, LinuxManagersAreFoundByTheirImageFolders) {
    // Written through the tree directly, because the system pool lies outside the home.
    home.tree().makeAllocatedFile("var/lib/libvirt/images/debian12.qcow2", 3 * FixtureHome::kMiB);
    // Neither the .iso here nor the name without extension below would count as a disk in an
    // ordinary folder search; inside an image folder the place decides.
    home.tree().makeAllocatedFile("var/lib/libvirt/images/netinst.iso", FixtureHome::kMiB);
    file(".local/share/libvirt/images/dev.img", 2 * FixtureHome::kMiB);
    file(".local/share/gnome-boxes/images/fedora39", 4 * FixtureHome::kMiB);
    // A dot file stays out even there.
    file(".local/share/gnome-boxes/images/.fedora39.lock", FixtureHome::kMiB);
    // The folder Boxes uses when it is installed as a Flatpak; both places must be searched.
    file(".var/app/org.gnome.Boxes/data/gnome-boxes/images/ubuntu24", 5 * FixtureHome::kMiB);

    const auto scan = service({}).scan({});
    EXPECT_EQ(names(scan), (std::vector<std::string>{"ubuntu24", "fedora39", "debian12", "dev", "netinst"}));
    EXPECT_TRUE(scan.issues.empty());
    // Managers are named for their tools, and none is given here.
    EXPECT_TRUE(scan.managers.empty());
    for (const auto& [name, provider] : {std::pair{"debian12", Provider::libvirt}, std::pair{"netinst", Provider::libvirt},
                                         std::pair{"dev", Provider::libvirt}, std::pair{"fedora39", Provider::gnomeBoxes},
                                         std::pair{"ubuntu24", Provider::gnomeBoxes}}) {
        const auto* found = named(scan, name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->provider, provider) << name;
        EXPECT_EQ(found->allocatedBytes, statNoFollow(*found->location)->allocatedSize) << name;
        EXPECT_EQ(found->state, "State unavailable");
        // libvirt and GNOME Boxes don't support removal, so the review is refused although the
        // disk is found and measured.
        EXPECT_THROW(VirtualMachineRemoval::make(*found, home.clock().now()), ContainerStorageError) << name;
    }
    EXPECT_EQ(named(scan, "fedora39")->id(), "GNOME Boxes:" + home.path(".local/share/gnome-boxes/images/fedora39"));

    // The system pool is root's alone: a person's scan says so and goes on.
    test::FaultFs faults;
    const std::string pool = home.tree().path("var/lib/libvirt/images");
    // From here on the pool fails for this scan, while the folders in the home stay readable.
    faults.failSubtree(pool, EACCES);
    const auto denied = service({}).scan({});
    EXPECT_EQ(denied.issues, std::vector<std::string>{"Could not read " + pool});
    // The two pool disks are gone from the list, and the three in the home remain.
    EXPECT_EQ(names(denied), (std::vector<std::string>{"ubuntu24", "fedora39", "dev"}));
}

// Podman's machine command refuses to run as root: as root it is not asked
// and nothing is reported, while its disks are still found by folder.
TEST_F(VirtualMachineServiceTest, AsRootPodmansMachinesAreLeftOutQuietly) {
    const auto podman = stub("podman");
    // This text would surface as a note if the command were run as root after all.
    out("podman-machine", "Error: cannot run command \"podman machine list\" as root\n");
    out("podman-machine.status", "125");
    file(".local/share/containers/podman/machine/podman-machine-default.raw", FixtureHome::kMiB);

    const auto asRoot = service({{Provider::podman, podman}}, false, std::nullopt, {}, true).scan({});
    EXPECT_TRUE(asRoot.issues.empty());
    EXPECT_TRUE(asRoot.managers.empty());
    // An empty log proves that the command was not started, rather than that its failure was
    // hidden.
    EXPECT_TRUE(logLines().empty());
    // With no list to match against, the disk is named after its file.
    EXPECT_EQ(names(asRoot), std::vector<std::string>{"podman-machine-default"});

    // The same stub without root: now the command runs and its failure is reported, with the
    // tool's final newline left in.
    const auto asPerson = service({{Provider::podman, podman}}).scan({});
    EXPECT_EQ(asPerson.managers, std::vector<std::string>{"Podman"});
    EXPECT_EQ(asPerson.issues,
              std::vector<std::string>{"Podman: Error: cannot run command \"podman machine list\" as root\n"});
}

TEST_F(VirtualMachineServiceTest, AChosenFolderThatIsGoneGivesANote) {
    // Exists but is empty, which gives no note.
    const auto kept = folder("vms");
    const auto gone = home.path("unplugged/vms");
    const auto scan = service({}).scan({kept, gone});
    // discoverDisks stays quiet about an absent folder, so the scan itself adds this note for a
    // folder that the user chose.
    EXPECT_EQ(scan.issues, std::vector<std::string>{gone + Service::kChosenFolderMissing});
}

TEST_F(VirtualMachineServiceTest, TartDownloadCacheCountsFromAMillionBytes) {
    const auto image = file(".tart/cache/OCIs/image.img", 4096);
    // The limit is a decimal million and inclusive: 999,999 is left out and 1,000,000 is listed.
    for (const auto& [bytes, listed] : {std::pair{999'999, false}, std::pair{1'000'000, true}}) {
        test::FaultFs faults;
        // The allocation is set by hand, because a real file takes whole blocks and can't be made
        // to occupy exactly these sizes.
        faults.changeStatus(image, [bytes = bytes](FileStatus& s) { s.allocatedSize = bytes; });
        // The cache is listed whether or not Tart is there; what changes is the state text, which
        // marks it as left behind.
        for (const bool installed : {false, true}) {
            const auto scan = service({}, installed).scan({});
            ASSERT_EQ(scan.machines.size(), listed ? 1u : 0u) << bytes;
            if (!listed) continue;
            const auto& cache = scan.machines.front();
            EXPECT_TRUE(cache.isDownloadCache);
            EXPECT_EQ(cache.name, "Downloaded images");
            EXPECT_EQ(cache.allocatedBytes, bytes);
            EXPECT_EQ(cache.state, installed ? "Used for new VMs" : "Not installed \u00B7 left behind");
            // Taken from the cache folder itself. A removal compares it again before it moves
            // anything.
            EXPECT_EQ(cache.identity, Service::identity(home.path(".tart/cache")));
            EXPECT_EQ(cache.id(), "Tart:" + home.path(".tart/cache"));
        }
    }
}

// ---- Inventories ----

TEST_F(VirtualMachineServiceTest, LimaAndPodmanInventories) {
    const auto limactl = stub("limactl");
    const auto dir = folder(".lima/default");
    file(".lima/default/diffdisk", FixtureHome::kMiB);
    // Lima prints one object per line. The warning between them isn't JSON and is passed over, and
    // the unknown key is ignored. The k8s folder is named but not created.
    out("limactl-list", "{\"name\":\"default\",\"status\":\"Stopped\",\"dir\":\"" + dir +
                            "\"}\ntime=\"2026\" level=warning msg=x\n{\"name\":\"k8s\",\"status\":\"Running\","
                            "\"dir\":\"" + home.path(".lima/k8s") + "\",\"extra\":[1]}\n");
    const auto podman = stub("podman");
    // Covers the three readings of "Running": true, false and absent.
    out("podman-machine", R"([{"Name":"one","Running":true},{"Name":"two","Running":false},{"Name":"three"}])");
    auto vm = service({{Provider::lima, limactl}, {Provider::podman, podman}});

    const auto lima = vm.inventory(Provider::lima);
    ASSERT_EQ(lima.size(), 2u);
    EXPECT_EQ(lima[0].id(), "Lima:default");
    EXPECT_EQ(lima[0].state, "Stopped");
    EXPECT_EQ(lima[0].location, dir);
    EXPECT_EQ(lima[0].allocatedBytes, Service::measure(dir).bytes);
    EXPECT_EQ(lima[0].identity, Service::identity(dir));
    EXPECT_EQ(lima[0].measuredPaths, std::vector<std::string>{dir});
    EXPECT_EQ(lima[0].discoveredAt, home.clock().now());
    EXPECT_EQ(lima[1].state, "Running");
    // A machine whose folder is absent is still listed, without a size and without an identity, so
    // it can be seen but not removed.
    EXPECT_FALSE(lima[1].allocatedBytes);
    EXPECT_FALSE(lima[1].identity);

    const auto machines = vm.inventory(Provider::podman);
    ASSERT_EQ(machines.size(), 3u);
    EXPECT_EQ(machines[0].state, "Running");
    EXPECT_EQ(machines[1].state, "Stopped");
    // Without the key the state isn't guessed as stopped.
    EXPECT_EQ(machines[2].state, "Unknown");
    for (const auto& m : machines) {
        // Podman's list names no disk. Location and size come later, when a scan matches the files
        // it finds.
        EXPECT_FALSE(m.location);
        EXPECT_FALSE(m.allocatedBytes);
        EXPECT_FALSE(m.identity);
        EXPECT_TRUE(m.measuredPaths.empty());
    }
    // One command for each inventory, with these exact arguments and with LIMA_HOME left empty.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"limactl list --json LIMA_HOME=",
                                                     "podman machine list --format json LIMA_HOME="}));
}

TEST_F(VirtualMachineServiceTest, ColimaProfilesFindTheirFolderAndDataDisk) {
    const auto colima = stub("colima");
    // The list holds names and states but no folders, so the service has to derive those from the
    // profile's name.
    out("colima-list", "{\"name\":\"default\",\"status\":\"Stopped\"}\n{\"name\":\"work\",\"status\":\"Running\"}\n"
                       "{\"name\":\"broken\",\"status\":\"Stopped\"}\n");
    // The default profile maps to "colima" and any other to "colima-" plus its name, as "work" to
    // "colima-work". The data disk lies under _disks with the same instance name.
    const auto folderDefault = folder(".colima/_lima/colima");
    file(".colima/_lima/colima/basedisk", FixtureHome::kMiB);
    const auto disk = file(".colima/_lima/_disks/colima/datadisk", 2 * FixtureHome::kMiB);
    const auto folderWork = folder(".colima/_lima/colima-work");
    file(".colima/_lima/colima-broken/sub/file", FixtureHome::kMiB);
    file(".colima/_lima/_disks/colima-broken/datadisk", FixtureHome::kMiB);

    test::FaultFs faults;
    // Breaks the folder and leaves the profile's data disk readable.
    faults.failSubtree(home.path(".colima/_lima/colima-broken/sub"), EACCES);
    const auto machines = service({{Provider::colima, colima}}).inventory(Provider::colima);
    ASSERT_EQ(machines.size(), 3u);
    EXPECT_EQ(machines[0].location, folderDefault);
    EXPECT_EQ(machines[0].measuredPaths, (std::vector<std::string>{folderDefault, disk}));
    // The data disk lies outside the machine's folder, so its size has to be added separately.
    EXPECT_EQ(machines[0].allocatedBytes, *Service::measure(folderDefault).bytes + *Service::measure(disk).bytes);
    EXPECT_EQ(machines[1].location, folderWork);
    EXPECT_EQ(machines[1].measuredPaths, std::vector<std::string>{folderWork});
    // An empty folder that could be read measures zero, which is not the same as having no size.
    EXPECT_EQ(machines[1].allocatedBytes, 0);
    EXPECT_EQ(machines[2].measuredPaths.size(), 2u);
    // One of the two paths failed, so there is no total, though both are still listed as covered.
    EXPECT_FALSE(machines[2].allocatedBytes);
}

TEST_F(VirtualMachineServiceTest, UnreadableOutputFailsTheWholeInventory) {
    const auto limactl = stub("limactl");
    const auto dir = folder(".lima/ok");
    const std::string ok = "{\"name\":\"ok\",\"status\":\"Stopped\",\"dir\":\"" + dir + "\"}";
    // Balanced brackets 600 deep: valid JSON, turned down for its nesting.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // One bad entry fails the whole list, even after a good one, so a caller never works from half
    // an inventory. Names may not hold a space or a slash, start with "-" or ".", or exceed 128
    // characters; they are later passed to limactl as an argument, where a leading dash would read
    // as an option. The folder must be an absolute path.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"not json", Service::kUnrecognizedInventory},
        {"5", Service::kUnrecognizedInventory},
        {"[" + ok + ",3]", Service::kUnrecognizedInventory},
        {ok + "\n[1]", Service::kUnrecognizedInventory},
        {deep, Service::kUnrecognizedInventory},
        {ok + "\n{\"name\":\"has space\",\"dir\":\"/x\"}", Service::kInvalidIdentity},
        {"{\"name\":\"a/b\",\"dir\":\"/x\"}", Service::kInvalidIdentity},
        {"{\"name\":\"" + std::string(129, 'a') + "\",\"dir\":\"/x\"}", Service::kInvalidIdentity},
        {"{\"name\":\"-lead\",\"dir\":\"/x\"}", Service::kInvalidIdentity},
        {"{\"name\":\".lead\",\"dir\":\"/x\"}", Service::kInvalidIdentity},
        {"{\"name\":5,\"dir\":\"/x\"}", Service::kInvalidIdentity},
        {"{\"status\":\"Stopped\",\"dir\":\"/x\"}", Service::kInvalidIdentity},
        {"{\"name\":\"rel\",\"dir\":\"lima/rel\"}", Service::kNoLimaLocation},
        {"{\"name\":\"nodir\"}", Service::kNoLimaLocation},
    };
    auto vm = service({{Provider::lima, limactl}});
    for (const auto& [output, message] : rows) {
        // The same service is asked again for each row and must run the tool each time, not reuse
        // an earlier answer.
        out("limactl-list", output);
        EXPECT_EQ(errorOf([&] { vm.inventory(Provider::lima); }), message) << output.substr(0, 60);
    }
    // No output at all is a valid answer and means no machines.
    out("limactl-list", "");
    EXPECT_TRUE(vm.inventory(Provider::lima).empty());
    // 128 characters is the longest name accepted; the 129 in the table fail.
    out("limactl-list", "{\"name\":\"" + std::string(128, 'a') + "\",\"dir\":\"/x\"}");
    EXPECT_EQ(vm.inventory(Provider::lima).size(), 1u);

    EXPECT_EQ(errorOf([&] { service({}).inventory(Provider::lima); }), Service::kToolUnavailable);
}

TEST_F(VirtualMachineServiceTest, VirtualBoxInventoryReadsListAndMachineInformation) {
    const auto vbox = stub("VBoxManage");
    auto vm = service({{Provider::virtualBox, vbox}});
    out("VBoxManage-list", "");
    EXPECT_TRUE(vm.inventory(Provider::virtualBox).empty());
    // With an empty list no machine details are asked for.
    EXPECT_EQ(logLines(), std::vector<std::string>{"VBoxManage list vms LIMA_HOME="});

    const auto cfg = text("VirtualBox VMs/My VM/My VM.vbox", "<xml/>");
    // The blank line is skipped. The second name holds braces itself, so the UUID must be taken
    // from the last pair on the line.
    out("VBoxManage-list", std::string("\"My VM\" {") + kUuid + "}\n\n\"x{y}\" {" + kUuid + "}\n");
    // Lines with no "=", nothing before it or nothing after it must not upset the reading. CfgFile
    // appears twice and the later value counts, or the location would come from "/old".
    out(std::string("VBoxManage-showvminfo-") + kUpperUuid,
        "name=\"My VM\"\nnoequals\n=lead\ntrail=\nVMState=\"poweroff\"\nCfgFile=\"/old\"\nCfgFile=\"" + cfg +
            "\"\n\"quoted\"=\"x\"\n");
    const auto machines = vm.inventory(Provider::virtualBox);
    ASSERT_EQ(machines.size(), 2u);
    EXPECT_EQ(machines[0].name, "My VM");
    EXPECT_EQ(machines[0].nativeID, kUpperUuid);
    EXPECT_EQ(machines[0].state, "poweroff");
    // The location is the folder that holds the settings file.
    EXPECT_EQ(machines[0].location, home.path("VirtualBox VMs/My VM"));
    EXPECT_EQ(machines[0].identity, Service::identity(cfg));
    EXPECT_TRUE(machines[0].measuredPaths.empty());
    EXPECT_TRUE(machines[0].allocatedBytes);

    out(std::string("VBoxManage-showvminfo-") + kUpperUuid, "CfgFile=\"" + cfg + "\"\n");
    // The name comes from the machine's details and not from the list, which still says "My VM".
    // Without it the UUID is used, and the state becomes "Unknown".
    EXPECT_EQ(vm.inventory(Provider::virtualBox)[0].name, kUpperUuid);
    EXPECT_EQ(vm.inventory(Provider::virtualBox)[0].state, "Unknown");

    // Each line must end with a UUID in braces; even a space after the closing brace fails the
    // inventory.
    const std::vector<std::pair<std::string, std::string>> lists{
        {"\"no braces\" " + std::string(kUuid) + "\n", Service::kBadVirtualBoxIdentity},
        {"\"bad\" {not-a-uuid}\n", Service::kBadVirtualBoxIdentity},
        {std::string("\"trailing\" {") + kUuid + "} \n", Service::kBadVirtualBoxIdentity},
    };
    for (const auto& [list, message] : lists) {
        out("VBoxManage-list", list);
        EXPECT_EQ(errorOf([&] { vm.inventory(Provider::virtualBox); }), message) << list;
    }
    out("VBoxManage-list", std::string("\"My VM\" {") + kUuid + "}\n");
    // The settings file must be named by an absolute path without backslashes. The second entry
    // reaches the service with two of them.
    for (const std::string info : {"name=\"x\"\n", "CfgFile=\"/vms\\\\x.vbox\"\n", "CfgFile=\"relative.vbox\"\n"}) {
        out(std::string("VBoxManage-showvminfo-") + kUpperUuid, info);
        EXPECT_EQ(errorOf([&] { vm.inventory(Provider::virtualBox); }), Service::kBadVirtualBoxLocation) << info;
    }
    out(std::string("VBoxManage-showvminfo-") + kUpperUuid + ".status", "3");
    out(std::string("VBoxManage-showvminfo-") + kUpperUuid, "VBoxManage: error: not found");
    // When the tool fails, its own output becomes the message.
    EXPECT_EQ(errorOf([&] { vm.inventory(Provider::virtualBox); }), "VBoxManage: error: not found");
}

TEST_F(VirtualMachineServiceTest, RunnerFailuresPassUnchanged) {
    const auto limactl = stub("limactl");
    test::ScriptedContainerRunner timing;
    // Answers this command as interrupted, without starting a process.
    timing.interrupted({"list", "--json"});
    Service vm(timing, home.home(), home.clock(), {}, Service::Executables{{Provider::lima, limactl}}, false);
    EXPECT_EQ(errorOf([&] { vm.inventory(Provider::lima); }), LocalContainerCommandRunner::kInterrupted);
    // In a scan the same message becomes a note under the manager's name and isn't thrown.
    EXPECT_EQ(vm.scan({}).issues,
              std::vector<std::string>{std::string("Lima: ") + LocalContainerCommandRunner::kInterrupted});

    const auto podman = stub("podman");
    // Writes more than the runner accepts and then exits with 0, so the failure can come from the
    // amount of output alone.
    out("podman-machine.sh", "head -c " + std::to_string(LocalContainerCommandRunner::kOutputLimit + 4096) +
                                 " /dev/zero\nexit 0\n");
    EXPECT_EQ(errorOf([&] { service({{Provider::podman, podman}}).inventory(Provider::podman); }),
              LocalContainerCommandRunner::kTooMuchOutput);
}

// ---- Removal ----

class VirtualMachineRemovalTest : public VirtualMachineServiceTest {
protected:
    // Starts with one stopped Lima machine that has a real folder, so it has an identity and can
    // be reviewed.
    void SetUp() override {
        limactl = stub("limactl");
        dir = folder(".lima/default");
        file(".lima/default/diffdisk", FixtureHome::kMiB);
        listed("Stopped");
    }
    // Rewrites the tool's answer, which lets a test change the state between the review and the
    // removal.
    void listed(const std::string& state) {
        out("limactl-list", "{\"name\":\"default\",\"status\":\"" + state + "\",\"dir\":\"" + dir + "\"}\n");
    }
    // Takes a fresh inventory first, so the review carries the folder's identity and the clock's
    // time as of now.
    VirtualMachineRemoval review(Service& vm) {
        const auto machines = vm.inventory(Provider::lima);
        return VirtualMachineRemoval::make(machines.at(0), home.clock().now());
    }
    // Picks the delete commands out of the log, leaving out the list commands that surround them.
    std::vector<std::string> deletes() const {
        std::vector<std::string> lines;
        for (const auto& line : logLines())
            if (line.find(" delete") != std::string::npos) lines.push_back(line);
        return lines;
    }

    std::string limactl;
    std::string dir;
};

TEST_F(VirtualMachineRemovalTest, ConfirmationFollowsTheListAfterDeletion) {
    struct Row {
        const char* name;
        // Sourced by the stub, so it takes effect after the service's check before deletion and
        // ahead of its confirming look at the list.
        std::string afterDelete;  // shell run by the delete command
        bool removed;
        // Absent unless the removal went through but could not be confirmed; then it is false.
        std::optional<bool> confirmed;
        std::string message;
    };
    const std::string list = home.tree().path("out/limactl-list");
    const std::string status = list + ".status";
    // The answer depends on the list read after the deletion. Not listed means removed. An
    // unreadable list, or a listed machine whose folder is gone, means removed but unconfirmed.
    // The same name with a new folder has another identity, so the old machine counts as removed.
    // The same name with the same identity means that nothing was deleted, even though the command
    // succeeded.
    const std::vector<Row> rows{
        {"gone", "rm -rf " + dir + "; : > " + list, true, std::nullopt, Service::kConfirmedRemoval},
        {"list unreadable", "echo 1 > " + status + "; echo broken > " + list, true, false,
         "Lima deleted it, but its list couldn\u2019t be read to confirm. Refresh to check."},
        {"new machine", "rm -rf " + dir + "; mkdir " + dir, true, std::nullopt,
         "Removed. A new machine named default is listed now; it wasn\u2019t touched."},
        {"folder gone", "rm -rf " + dir, true, false,
         "Its folder is gone, but Lima still lists it. Refresh to check."},
        {"still there", ":", false, std::nullopt, Service::kStillListed},
    };
    for (const auto& row : rows) {
        ::unlink(status.c_str());
        // Earlier rows leave a failing status, an absent folder or an emptied list behind. All
        // three are restored before the next review, which would otherwise fail or lack an
        // identity.
        folder(".lima/default");
        listed("Stopped");
        out("limactl-delete.sh", row.afterDelete + "\n");
        auto vm = service({{Provider::lima, limactl}});
        const auto removal = review(vm);
        const auto receipt = vm.remove(removal);
        EXPECT_EQ(receipt.removed, row.removed) << row.name;
        EXPECT_EQ(receipt.confirmed, row.confirmed) << row.name;
        EXPECT_EQ(receipt.message, row.message) << row.name;
        EXPECT_FALSE(receipt.trashedPath) << row.name;
        EXPECT_EQ(receipt.name, "default");
        EXPECT_EQ(receipt.provider, "Lima");
        EXPECT_FALSE(vm.isRemoving());
        // The log grows over the rows, so the last deletion belongs to this one. The --tty=false
        // keeps limactl from prompting.
        EXPECT_EQ(deletes().back(), "limactl delete --tty=false default LIMA_HOME=") << row.name;
    }
}

TEST_F(VirtualMachineRemovalTest, RefusedRemovalsRunNoDeleteCommand) {
    struct Row {
        const char* name;
        // Alters the review itself or the clock, whereas "before" alters what the tool and the
        // folder show.
        std::function<void(VirtualMachineRemoval&)> change;
        std::function<void()> before;
        std::string message;
    };
    // A review expires after 900 seconds in remove() too, not just when it is made. The service
    // then lists again and compares state, identity and location with the review. Remaking the
    // folder keeps its path but changes its identity, which is enough to refuse.
    const std::vector<Row> rows{
        {"stale review", [&](auto&) { home.clock().advance(900); }, [] {}, VirtualMachineRemoval::kRefused},
        {"running now", [](auto&) {}, [&] { listed("Running"); }, Service::kMachineChanged},
        {"not listed", [](auto&) {}, [&] { out("limactl-list", ""); }, Service::kMachineChanged},
        {"re-identified", [](auto&) {}, [&] { std::filesystem::remove_all(dir); folder(".lima/default"); },
         Service::kMachineChanged},
        {"moved", [&](auto& r) { r.machine.location = dir + "-old"; }, [] {}, Service::kMachineChanged},
        {"list fails", [](auto&) {}, [&] { out("limactl-list.status", "2"); out("limactl-list", "boom"); }, "boom"},
    };
    for (const auto& row : rows) {
        listed("Stopped");
        ::unlink(home.tree().path("out/limactl-list.status").c_str());
        auto vm = service({{Provider::lima, limactl}});
        // Taken while everything still fits; both changes come after it.
        auto removal = review(vm);
        row.change(removal);
        row.before();
        // A refusal comes back as a receipt and not as an exception.
        const auto receipt = vm.remove(removal);
        EXPECT_FALSE(receipt.removed) << row.name;
        EXPECT_EQ(receipt.message, row.message) << row.name;
        EXPECT_FALSE(receipt.confirmed);
        EXPECT_TRUE(deletes().empty()) << row.name;
    }
}

TEST_F(VirtualMachineRemovalTest, ASecondRemovalIsAnsweredAtOnce) {
    const std::string gate = home.tree().path("gate");
    // The first deletion waits in the stub until the gate file exists, then empties the list so
    // that the removal can be confirmed.
    out("limactl-delete.sh", "while [ ! -e " + gate + " ]; do sleep 0.05; done\n: > " +
                                 home.tree().path("out/limactl-list") + "\n");
    auto vm = service({{Provider::lima, limactl}});
    const auto removal = review(vm);
    // The service and the review are declared before the future, so they outlive the thread that
    // uses them by reference.
    auto first = std::async(std::launch::async, [&] { return vm.remove(removal); });
    // The log line shows that the first removal has reached its command. Without this wait the
    // second call could come first and run the deletion itself.
    if (!test::eventually([&] { return !deletes().empty(); }, std::chrono::seconds(60))) {
        std::ofstream{gate};  // lets the first removal end before the future joins it
        FAIL() << "the first removal never ran limactl delete";
    }
    EXPECT_TRUE(vm.isRemoving());
    const auto second = vm.remove(removal);
    EXPECT_FALSE(second.removed);
    EXPECT_EQ(second.message, Service::kRemovalRunning);
    // The refused call must not clear the mark that the first one set.
    EXPECT_TRUE(vm.isRemoving());
    // Creating the file opens the gate.
    std::ofstream{gate};
    EXPECT_EQ(first.get().message, Service::kConfirmedRemoval);
    EXPECT_FALSE(vm.isRemoving());
}

TEST_F(VirtualMachineRemovalTest, DeleteFailuresBecomeReceipts) {
    // 903 characters, of which the last 800 are kept: 797 times "z" and "END".
    out("limactl-delete", std::string(900, 'z') + "END");
    out("limactl-delete.status", "1");
    auto vm = service({{Provider::lima, limactl}});
    auto receipt = vm.remove(review(vm));
    EXPECT_FALSE(receipt.removed);
    EXPECT_EQ(receipt.message, std::string(797, 'z') + "END");

    test::ScriptedContainerRunner timing;
    timing.on({"list", "--json"}, 0, "{\"name\":\"default\",\"status\":\"Stopped\",\"dir\":\"" + dir + "\"}\n");
    // The list succeeds and the deletion is cut off, so the failure falls in the middle of a
    // removal.
    timing.interrupted({"delete", "--tty=false", "default"});
    Service timed(timing, home.home(), home.clock(), {}, Service::Executables{{Provider::lima, limactl}}, false);
    receipt = timed.remove(review(timed));
    EXPECT_EQ(receipt.message, LocalContainerCommandRunner::kInterrupted);
    // The mark must be cleared after a failure too, or later removals would be refused.
    EXPECT_FALSE(timed.isRemoving());
}

TEST_F(VirtualMachineServiceTest, VirtualBoxMachinesAreUnregisteredAndDeleted) {
    const auto vbox = stub("VBoxManage");
    const auto cfg = text("VirtualBox VMs/Box/Box.vbox", "<xml/>");
    out("VBoxManage-list", std::string("\"Box\" {") + kUuid + "}\n");
    // The review takes the power state without regard to case, so this spelling counts as off.
    out(std::string("VBoxManage-showvminfo-") + kUpperUuid, "VMState=\"PowerOff\"\nCfgFile=\"" + cfg + "\"\n");
    // Empties the list, so the confirming look finds the machine gone.
    out("VBoxManage-unregistervm.sh", ": > " + home.tree().path("out/VBoxManage-list") + "\n");
    auto vm = service({{Provider::virtualBox, vbox}});
    const auto receipt = vm.remove(VirtualMachineRemoval::make(vm.inventory(Provider::virtualBox).at(0),
                                                               home.clock().now()));
    EXPECT_TRUE(receipt.removed);
    EXPECT_EQ(receipt.message, Service::kConfirmedRemoval);
    EXPECT_EQ(receipt.provider, "VirtualBox");
    const auto lines = logLines();
    // Searched for and not compared by position, because list and detail commands surround it in
    // the log. The UUID must go out in upper case, and --delete removes the files along with the
    // registration.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("VBoxManage unregistervm ") + kUpperUuid + " --delete LIMA_HOME="),
              lines.end());
}

TEST_F(VirtualMachineServiceTest, ColimaMachinesAreDeletedThroughLimaWithTheirDataDisk) {
    const auto colima = stub("colima");
    const auto limactl = stub("limactl");
    // Passed as LIMA_HOME, since Colima keeps its Lima instances in a folder of its own and
    // limactl would otherwise look in the usual one.
    const std::string limaHome = home.path(".colima/_lima");
    struct Row {
        std::string profile;
        std::string instance;
        bool dataDisk;
        bool diskFails;
    };
    // Covers both forms of the instance name, a machine without a data disk, and a disk whose
    // deletion fails.
    const std::vector<Row> rows{
        {"default", "colima", true, false},
        {"work", "colima-work", false, false},
        {"work", "colima-work", true, true},
    };
    for (const auto& row : rows) {
        ::unlink(log().c_str());
        folder(".colima/_lima/" + row.instance);
        if (row.dataDisk) file(".colima/_lima/_disks/" + row.instance + "/datadisk", FixtureHome::kMiB);
        out("colima-list", "{\"name\":\"" + row.profile + "\",\"status\":\"Stopped\"}\n");
        // limactl does the deleting, but the confirmation comes from Colima's list, so that is the
        // one to empty.
        out("limactl-delete.sh", ": > " + home.tree().path("out/colima-list") + "\n");
        out("limactl-disk", "disk in use");
        out("limactl-disk.status", row.diskFails ? "1" : "0");
        // limactl is given separately and Lima isn't among the tools, so Colima's removal must use
        // this path.
        auto vm = service({{Provider::colima, colima}}, false, limactl);
        const auto machine = vm.inventory(Provider::colima).at(0);
        const auto receipt = vm.remove(VirtualMachineRemoval::make(machine, home.clock().now()));
        EXPECT_TRUE(receipt.removed) << row.instance;
        // The review's own reading, the check before deletion, the deletion, the confirmation.
        std::vector<std::string> expected{"colima list --json LIMA_HOME=", "colima list --json LIMA_HOME=",
                                          "limactl delete --tty=false " + row.instance + " LIMA_HOME=" + limaHome};
        // The disk is deleted after the machine, and just when there is one; for the second row
        // the command must not appear.
        if (row.dataDisk) expected.push_back("limactl disk delete " + row.instance + " LIMA_HOME=" + limaHome);
        expected.push_back("colima list --json LIMA_HOME=");
        EXPECT_EQ(logLines(), expected) << row.instance;
        // A disk that can't be deleted doesn't undo the removal: the receipt still says removed,
        // with the tool's reason and the path to free added to the message.
        const std::string note = row.diskFails ? " Its data disk was kept: disk in use Delete ~/.colima/_lima/_disks/" +
                                                     row.instance + " to free it."
                                               : "";
        EXPECT_EQ(receipt.message, Service::kConfirmedRemoval + note) << row.instance;
        // Clears the disk that a failed deletion left behind, so no row sees the files of another.
        std::filesystem::remove_all(home.path(".colima"));
    }

    folder(".colima/_lima/colima");
    out("colima-list", "{\"name\":\"default\",\"status\":\"Stopped\"}\n");
    // Listing works without limactl; it is the removal that needs it and refuses.
    auto noLima = service({{Provider::colima, colima}}, false, std::optional<std::string>());
    const auto machine = noLima.inventory(Provider::colima).at(0);
    EXPECT_EQ(noLima.remove(VirtualMachineRemoval::make(machine, home.clock().now())).message, Service::kNoLimactl);
}

TEST_F(VirtualMachineServiceTest, DownloadedImagesMoveToTheTrash) {
    file(".tart/cache/OCIs/image.img", 2 * FixtureHome::kMiB);
    auto vm = service({}, true);
    // With no machines in this home the cache is the first entry, and its identity was taken at
    // this moment.
    auto cache = vm.scan({}).machines.at(0);
    ASSERT_TRUE(cache.isDownloadCache);

    // Replaced since measuring: nothing moves.
    const std::string cachePath = home.path(".tart/cache");
    // An empty folder takes over the same path. Its identity differs from the one in the review,
    // so the removal must not trash whatever is there now.
    std::filesystem::rename(cachePath, home.path(".tart/cache-old"));
    folder(".tart/cache");
    auto receipt = vm.remove(VirtualMachineRemoval::make(cache, home.clock().now()));
    EXPECT_FALSE(receipt.removed);
    EXPECT_EQ(receipt.message, Service::kImagesChanged);
    // Succeeds because the replacement is empty, which leaves the path free for the rename back.
    std::filesystem::remove(cachePath);
    // A rename keeps inode and birth time, so the identity read earlier fits again and the same
    // cache record can be removed next.
    std::filesystem::rename(home.path(".tart/cache-old"), cachePath);

    receipt = vm.remove(VirtualMachineRemoval::make(cache, home.clock().now()));
    EXPECT_TRUE(receipt.removed);
    EXPECT_EQ(receipt.message, Service::kMovedToTrash);
    EXPECT_EQ(receipt.provider, "Tart");
    // The receipt names the place in the Trash, so the user can find the images again.
    EXPECT_EQ(receipt.trashedPath, home.trashFiles() + "/cache");
    // Absent, since the confirmation applies to deletions and not to a move to the Trash.
    EXPECT_FALSE(receipt.confirmed);
    EXPECT_FALSE(pathExistsNoFollow(cachePath));
    EXPECT_TRUE(pathExistsNoFollow(home.trashFiles() + "/cache/OCIs/image.img"));

    // A mover that cannot confirm where the item went, and one that fails.
    file(".tart/cache/OCIs/image.img", 2 * FixtureHome::kMiB);
    // The folder is new and has a new identity, so the earlier record would be refused.
    cache = vm.scan({}).machines.at(0);
    // This mover reports success without a place. The receipt still says removed and leaves the
    // path out.
    Service unconfirmed(runner, home.home(), home.clock(), [](const std::string&) { return std::nullopt; },
                        Service::Executables{}, true);
    receipt = unconfirmed.remove(VirtualMachineRemoval::make(cache, home.clock().now()));
    EXPECT_TRUE(receipt.removed);
    EXPECT_FALSE(receipt.trashedPath);
    // The return type is spelled out because a lambda that just throws would be taken to return
    // void. The mover before it moved nothing, so the cache and its identity are still there for
    // this one.
    Service failing(runner, home.home(), home.clock(),
                    [](const std::string&) -> std::optional<std::string> { throw ContainerStorageError("No room."); },
                    Service::Executables{}, true);
    receipt = failing.remove(VirtualMachineRemoval::make(cache, home.clock().now()));
    EXPECT_FALSE(receipt.removed);
    // The mover's own message reaches the receipt, and the exception goes no further.
    EXPECT_EQ(receipt.message, "No room.");
    EXPECT_FALSE(receipt.trashedPath);
}

}  // namespace
}  // namespace dravik
