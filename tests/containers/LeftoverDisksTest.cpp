// The disk images of an uninstalled engine: listed with their identities,
// then moved to the real freedesktop Trash one by one, each only while it is
// still the reviewed file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "ChildProcess.h"
#include "Environment.h"
#include "FakeEngineServer.h"
#include "ManualClock.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/EngineTrash.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "core/PathRules.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
// Lists the disk images at an engine's fixed locations, moves them to the Trash and checks what
// was moved, what was kept and why. Each test creates files below a temporary home and calls
// leftoverDisks for a review that holds paths and identities. It then hands that review to
// trashLeftoverDisks, often after changing a file, the engine or the review in between. Device and
// inode numbers taken before and after show whether a path still holds the same file.
constexpr std::int64_t kMiB = 1 << 20;

// Taken by position, so these two depend on the order of allCases().
const ContainerEngine& desktop() { return ContainerEngine::allCases()[1]; }
const ContainerEngine& colima() { return ContainerEngine::allCases()[2]; }

// All five are relative to the home folder and must equal the engine's own locations, since a disk
// image anywhere else is not listed.
const std::string kDockerRaw = "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw";
const std::string kDockerQcow = "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.qcow2";
const std::string kDiffdisk = ".colima/_lima/colima/diffdisk";
const std::string kDisk = ".colima/_lima/colima/disk";
const std::string kDatadisk = ".colima/_lima/_disks/colima/datadisk";

// Does not follow links, so a link has its own identity and not its target's. A missing file gives
// "none", which differs from any device and inode pair; two missing files do compare equal, so
// tests compare with an identity taken while the file was there.
std::string identityOf(const std::string& path) {
    const auto status = statNoFollow(path);
    return status ? std::to_string(status->device) + ":" + std::to_string(status->inode) : "none";
}

// What trash-cli's trash-list prints, with this process's XDG_DATA_HOME.
std::string trashList() {
    // Stays empty when the command cannot be run, and then the searches for the moved paths fail.
    std::string out;
    if (FILE* pipe = ::popen("trash-list 2>/dev/null", "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

class LeftoverDisksTest : public ::testing::Test {
public:
    // The environment is set up from the tree's root. Members are built in the order of their
    // declaration, so tree has to stay above environment.
    LeftoverDisksTest() : environment(tree.root()) {}

    std::string home() const { return environment.home(); }
    std::string at(const std::string& location) const { return home() + "/" + location; }
    // The path is relative to the tree's root, where "home/" is the folder that home() names, so
    // disk() and at() give the same full path. The bytes are really allocated, which matters
    // because disks are sorted by allocated size.
    std::string disk(const std::string& location, std::int64_t bytes) const {
        return tree.makeAllocatedFile("home/" + location, bytes);
    }
    // An empty mover leaves the service with its default one, which moves to the real Trash.
    Service service(Service::TrashMover mover = {}) {
        return Service(std::make_shared<test::ScriptedContainerRunner>(), home(), {}, std::move(mover), registries,
                       clock);
    }
    std::string trashFiles() const { return environment.dataHome() + "/Trash/files"; }

    test::TempTree tree;
    test::EnvironmentGuard environment;
    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
};

TEST_F(LeftoverDisksTest, ListsEachRegularDiskOnceAndMovesItIntoTheTrashKeepingItsInode) {
    const std::string diffdisk = disk(kDiffdisk, 3 * kMiB);
    // 1024 MiB long but with almost no blocks. Sorted by length it would come before the 3 MiB
    // diffdisk; sorted by allocated space it comes second.
    const std::string plain = tree.makeSparseFile("home/" + kDisk, 1024 * kMiB);  // nearly nothing allocated
    std::filesystem::create_directories(std::filesystem::path(at(kDatadisk)).parent_path());
    // Both names have the same device and inode, so the file is listed once, under the location
    // that comes first.
    std::filesystem::create_hard_link(plain, at(kDatadisk));  // the same file: listed once

    Service engine = service();
    const LeftoverDiskRemoval removal = engine.leftoverDisks(colima());
    EXPECT_EQ(removal.engine, colima());
    EXPECT_EQ(removal.date, clock.now());
    ASSERT_EQ(removal.disks.size(), 2u);
    EXPECT_EQ(removal.disks[0].path, diffdisk);  // largest first
    EXPECT_EQ(removal.disks[1].path, plain);
    EXPECT_EQ(removal.identities, (std::map<std::string, std::string>{{diffdisk, identityOf(diffdisk)},
                                                                      {plain, identityOf(plain)}}));
    // A new listing gets a new id even when the disks are the same.
    EXPECT_NE(engine.leftoverDisks(colima()).id, removal.id);

    const LeftoverDiskOutcome outcome = engine.trashLeftoverDisks(removal);
    EXPECT_TRUE(outcome.issues.empty());
    EXPECT_EQ(outcome.moved, removal.disks);
    ASSERT_EQ(outcome.trashedPaths.size(), 2u);
    EXPECT_EQ(outcome.trashedPaths.at(diffdisk), trashFiles() + "/diffdisk");
    EXPECT_EQ(outcome.trashedPaths.at(plain), trashFiles() + "/disk");
    for (const auto& [before, after] : outcome.trashedPaths) {
        EXPECT_FALSE(statNoFollow(before)) << before;
        // The same inode after the move means the file was renamed and not copied, so no second
        // copy of a large disk was ever needed.
        EXPECT_EQ(identityOf(after), removal.identities.at(before));
    }
    // Only the listed name went to the Trash. The other hard link still leads to the same data, so
    // its space would stay in use even after the Trash is emptied.
    EXPECT_TRUE(statNoFollow(at(kDatadisk)));  // the other name of the file stays

    // A second program reads the Trash here and prints original paths, so the record needed to
    // restore each file must have been written too, not just the file moved.
    const std::string listed = trashList();
    EXPECT_NE(listed.find(diffdisk), std::string::npos) << listed;
    EXPECT_NE(listed.find(plain), std::string::npos) << listed;
}

TEST_F(LeftoverDisksTest, ListingRefusesARunningEngineAndOneWithoutARegularDisk) {
    const std::string elsewhere = tree.writeFile("elsewhere/Docker.raw", "data");
    std::filesystem::create_directories(std::filesystem::path(at(kDockerRaw)).parent_path());
    // Both of the engine's locations exist now, but neither is a regular file, and the answer is
    // the same as if there were nothing there.
    std::filesystem::create_symlink(elsewhere, at(kDockerRaw));  // a link is never listed
    std::filesystem::create_directory(at(kDockerQcow));            // nor a folder

    Service engine = service();
    try {
        engine.leftoverDisks(desktop());
        ADD_FAILURE() << "listing must fail";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), "No disk image was found for Docker Desktop.");
    }

    std::filesystem::remove(at(kDockerRaw));
    // With a regular disk in place, the running engine is the only reason left to refuse.
    disk(kDockerRaw, kMiB);
    std::filesystem::create_directories(home() + "/.docker/run");
    // The engine counts as running because this server answers on its socket, so the object has to
    // live through the call.
    test::FakeEngineServer running(home() + "/.docker/run/docker.sock");
    try {
        engine.leftoverDisks(desktop());
        ADD_FAILURE() << "listing must fail";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), "Docker Desktop is running, so its disk is in use.");
    }
}

TEST_F(LeftoverDisksTest, AnEngineThatStartedAgainKeepsEveryDisk) {
    const std::string raw = disk(kDockerRaw, kMiB);
    Service engine = service();
    // The review has to be made before the server starts, since listing refuses a running engine.
    const LeftoverDiskRemoval removal = engine.leftoverDisks(desktop());

    std::filesystem::create_directories(home() + "/.docker/run");
    test::FakeEngineServer running(home() + "/.docker/run/docker.sock");
    const LeftoverDiskOutcome outcome = engine.trashLeftoverDisks(removal);
    // One issue stands for the whole review, not one for each disk, because the engine is checked
    // before the first move.
    EXPECT_EQ(outcome, (LeftoverDiskOutcome{{}, {"Docker Desktop started again, so nothing was moved."}, {}}));
    EXPECT_EQ(identityOf(raw), removal.identities.at(raw));
}

TEST_F(LeftoverDisksTest, AKeptDiskNeverStopsTheOthers) {
    const std::string changed = "diffdisk changed since the review and was kept.";
    // Each row spoils the review's first disk (diffdisk) in one way and
    // gives the mover that the service uses.
    struct Row {
        const char* what;
        std::function<void(LeftoverDisksTest&, LeftoverDiskRemoval&)> spoil;
        std::function<std::string(const std::string&)> mover;  // for diffdisk only; empty: the default
        std::string issue;
    };
    // Made once outside the rows so that a row's own mover can replace it for diffdisk while the
    // other two disks still really move.
    const auto defaultMover = LeftoverDiskTrash::defaultTrashMover(home());
    const std::vector<Row> rows{
        {"replaced by a file of the same name",
         [](LeftoverDisksTest& t, LeftoverDiskRemoval&) {
             // Made before the old one goes, so it cannot reuse its inode.
             std::filesystem::rename(t.disk(kDiffdisk + ".new", kMiB), t.at(kDiffdisk));
         },
         {}, changed},
        {"turned into a link",
         [](LeftoverDisksTest& t, LeftoverDiskRemoval&) {
             const std::string kept = t.at(kDiffdisk) + ".kept";
             std::filesystem::rename(t.at(kDiffdisk), kept);
             // The link leads to the very file that was reviewed, so a check that followed links
             // would find the recorded identity and move the link.
             std::filesystem::create_symlink(kept, t.at(kDiffdisk));
         },
         {}, changed},
        {"removed", [](LeftoverDisksTest& t, LeftoverDiskRemoval&) { std::filesystem::remove(t.at(kDiffdisk)); }, {},
         changed},
        {"no recorded identity",
         [](LeftoverDisksTest& t, LeftoverDiskRemoval& removal) { removal.identities.erase(t.at(kDiffdisk)); }, {},
         changed},
        {"no longer one of the engine's locations",
         [](LeftoverDisksTest& t, LeftoverDiskRemoval& removal) {
             const std::string moved = t.home() + "/diffdisk";
             std::filesystem::rename(t.at(kDiffdisk), moved);
             // The identity is recorded for the new path and matches the file, so only the check
             // against the engine's locations can keep this disk.
             removal.identities[moved] = removal.identities.at(t.at(kDiffdisk));
             removal.disks[0].path = moved;
         },
         {}, changed},
        {"the mover fails", {}, [](const std::string&) -> std::string { throw ContainerStorageError("disk busy"); },
         "diffdisk: disk busy"},
        {"the mover lands another file", {},
         [](const std::string&) { return std::string("/"); },  // a folder: no file identity
         "The system did not confirm diffdisk reached the Trash."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Sizes of 3, 2 and 1 MiB fix the order of the review, so disks[0] is always the diffdisk
        // that the rows spoil.
        disk(kDiffdisk, 3 * kMiB);
        const std::string second = disk(kDisk, 2 * kMiB);
        const std::string third = disk(kDatadisk, 1 * kMiB);
        const std::string first = at(kDiffdisk);
        const auto mover = row.mover;
        Service engine = service([&, mover](const std::string& path) {
            // An empty mover counts as false, so rows without one use the default for all three
            // disks.
            return mover && path == first ? mover(path) : defaultMover(path);
        });
        LeftoverDiskRemoval removal = engine.leftoverDisks(colima());
        ASSERT_EQ(removal.disks.size(), 3u);
        // Copied before the row spoils the review, since a row may erase an entry that the later
        // checks need.
        const auto identities = removal.identities;
        if (row.spoil) row.spoil(*this, removal);

        const LeftoverDiskOutcome outcome = engine.trashLeftoverDisks(removal);
        EXPECT_EQ(outcome.issues, std::vector<std::string>{row.issue});
        // The failure comes first in the list, so both others being moved shows that the loop went
        // on after it.
        EXPECT_EQ(outcome.moved, (std::vector<ContainerDiskLocation>{removal.disks[1], removal.disks[2]}));
        EXPECT_EQ(identityOf(outcome.trashedPaths.at(second)), identities.at(second));
        EXPECT_EQ(identityOf(outcome.trashedPaths.at(third)), identities.at(third));
        EXPECT_FALSE(outcome.trashedPaths.contains(removal.disks[0].path));
        if (row.mover) {
            // Rows with their own mover never touch the file, so it must still be the reviewed one
            // at its old path.
            EXPECT_EQ(identityOf(first), identities.at(first));  // still in place
        }
        // The Trash is not emptied between rows, so later rows land under changed names. That is
        // why the checks above compare identities and not paths in the Trash.
        std::filesystem::remove_all(home() + "/.colima");
        // Only one row puts a file here; for the others remove finds nothing and returns false
        // without an error.
        std::filesystem::remove(home() + "/diffdisk");
    }
}

TEST_F(LeftoverDisksTest, ANameTakenInTheTrashGivesANewNameAndASecondConfirmationMovesNothing) {
    const std::string other = tree.writeFile("other/Docker.raw", "someone else's");
    // Takes the name Docker.raw in the Trash first, so the engine's disk of that name cannot have
    // it and must not overwrite it.
    ASSERT_EQ(moveToPersonsTrash(other, home()), trashFiles() + "/Docker.raw");

    const std::string raw = disk(kDockerRaw, 2 * kMiB);
    const std::string qcow = disk(kDockerQcow, kMiB);
    Service engine = service();
    const LeftoverDiskRemoval removal = engine.leftoverDisks(desktop());
    const LeftoverDiskOutcome outcome = engine.trashLeftoverDisks(removal);
    EXPECT_TRUE(outcome.issues.empty());
    ASSERT_EQ(outcome.moved.size(), 2u);
    const std::string landed = outcome.trashedPaths.at(raw);
    EXPECT_NE(landed, trashFiles() + "/Docker.raw");
    EXPECT_EQ(std::filesystem::path(landed).parent_path(), trashFiles());
    EXPECT_EQ(identityOf(landed), removal.identities.at(raw));
    EXPECT_EQ(identityOf(outcome.trashedPaths.at(qcow)), removal.identities.at(qcow));

    // The same review again, with both files gone from their places: neither matches its identity,
    // so each gets its own issue, in the order of the review.
    const LeftoverDiskOutcome again = engine.trashLeftoverDisks(removal);
    EXPECT_EQ(again, (LeftoverDiskOutcome{{},
                                          {"Docker.raw changed since the review and was kept.",
                                           "Docker.qcow2 changed since the review and was kept."},
                                          {}}));
}

TEST_F(LeftoverDisksTest, ADiskOnAnotherFileSystemGoesToThatMountsOwnTrash) {
    const std::string mount = tree.makeDir("volume");
    // The location is an absolute path outside the home folder, so the disk can be on another file
    // system than the home Trash.
    const ContainerEngine engine{"Test", "/run/test-engine.sock", {mount + "/vms/disk.img"}};
    const int code = test::runOnOwnTmpfs(mount, [&] {
        // Created inside the body, when the tmpfs is already mounted. Made earlier, the file would
        // be in the folder beneath the mount and out of reach.
        const std::string image = tree.makeAllocatedFile("volume/vms/disk.img", kMiB);
        // The this-> is needed: the new variable has the same name and hides the method from its
        // own initializer on.
        Service service = this->service();
        const LeftoverDiskRemoval removal = service.leftoverDisks(engine);
        const LeftoverDiskOutcome outcome = service.trashLeftoverDisks(removal);
        // The body reports by its return value: 10, 11 and 12 tell which check failed, and 0 means
        // all of them held.
        if (!outcome.issues.empty() || outcome.moved.size() != 1) return 10;
        const std::string landed = outcome.trashedPaths.at(image);
        // A rename within the mount: not the home Trash, same inode.
        if (!PathRules::isDescendant(landed, mount + "/.Trash-" + std::to_string(::getuid()))) return 11;
        if (identityOf(landed) != removal.identities.at(image) || statNoFollow(image)) return 12;
        return 0;
    });
    // Not every system lets a process make its own mount namespace; without one the case cannot be
    // set up, so it is skipped and not failed.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are refused here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace dravik
