// Finding partitions by their unique identifier and mounting their volumes,
// over a simulated diskutil whose disks change with each verb: the call log
// shows that each operation asks only what it must.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GrowErrorText.h"
#include "RecordedDiskTool.h"
#include "SimulatedConversion.h"
#include "platform/Plist.h"

namespace dravik {
namespace {

using test::growErrorOf;
using test::SimulatedConversion;
using test::SimulatedDiskTool;
using Args = std::vector<std::string>;
using Mount = SimulatedDiskTool::Volume::Mount;

// Typed as 64-bit so that products such as 100 * kGiB, about 107 billion, don't overflow a 32-bit
// int.
constexpr std::int64_t kGiB = 1'073'741'824;

// The state a test's partition starts in. The defaults make a mounted, writable, unencrypted Mac
// OS Extended volume, so a case written as {} means just that and the others name only what
// differs. Designated initializers have to follow the order of declaration, so moving a field here
// breaks the cases that name several.
struct Source {
    PartitionFormat format = PartitionFormat::hfs;
    bool mounted = true;
    bool readOnly = false;
    bool encrypted = false;
};

// A 100 GiB disk with EFI and one 60 GiB partition "Photos".
std::string addSource(SimulatedConversion& sim, const Source& source) {
    const std::string disk = sim.tool.addDisk("Backup Drive", 100 * kGiB);
    // EFI ends at 20480 + 200,000,000 = 200,020,480, the very byte where Photos begins, so there
    // is no gap between them. Photos ends a little past 60 GiB, which leaves the rest of the disk
    // free for a test that adds a target at 70 GiB.
    sim.tool.addPartition(disk, {.offset = 20480, .size = 200'000'000, .format = PartitionFormat::efi});
    // What comes back is the partition's unique identifier, not its device name. Tests keep the
    // identifier and ask deviceOf or diskOf when they need a name, because names change when a
    // disk is plugged in again.
    return sim.tool.addPartition(disk, {.offset = 200'020'480,
                                        .size = 60 * kGiB,
                                        .format = source.format,
                                        .name = "Photos",
                                        .mounted = source.mounted,
                                        .readOnly = source.readOnly,
                                        .encrypted = source.encrypted});
}

// One partition is looked up by the same identifier before its disk is unplugged, while it is gone
// and after it returns under another number. Only the identifier stays the same throughout.
TEST(LocateMount, locateFindsAPartitionByItsIdentifierAcrossRenumbering) {
    SimulatedConversion sim;
    const std::string uuid = addSource(sim, {});
    const std::string disk = sim.tool.diskOf(uuid);

    EXPECT_EQ(growErrorOf([&] { sim.operations.locate(std::nullopt); }), "The conversion lost track of a partition");
    EXPECT_TRUE(sim.tool.calls().empty()) << "no identifier asks diskutil nothing";

    EXPECT_EQ(sim.operations.locate(uuid), (FormatConversion::Located{sim.tool.deviceOf(uuid), disk}));
    // A single listing has to yield both the partition and the disk it belongs to; a further info
    // call would fail this check.
    EXPECT_EQ(sim.tool.arguments(), (std::vector<Args>{{"list", "-plist"}}));

    sim.tool.unplug(disk);
    EXPECT_EQ(growErrorOf([&] { sim.operations.locate(uuid); }), "The disk isn’t connected. Connect it to carry on");

    const std::string again = sim.tool.replug(uuid);
    // Without a new disk name the lookup below would pass even if an old name had been remembered,
    // so the test stops here if the number didn't change.
    ASSERT_NE(again, disk);
    const auto located = sim.operations.locate(uuid);
    EXPECT_EQ(located.disk, again);
    // EFI was added first and Photos second, hence s2 on whatever disk number comes back.
    EXPECT_EQ(located.partition, again + "s2");
}

TEST(LocateMount, locateTreatsMistypedValuesAsAbsent) {
    // Entries whose identifier or unique identifier is of the wrong type are
    // passed over; the first whole entry wins.
    const auto partition = [](PlistValue device, PlistValue uuid) {
        // Both values are taken as PlistValue so that a caller can pass a number where diskutil
        // would give a string.
        return PlistValue(PlistValue::Dictionary{{"DeviceIdentifier", device}, {"DiskUUID", uuid}});
    };
    // Four entries carry "U" before or beside the right one. Disk 4 has a number for its own
    // identifier, so its well-formed disk4s2 is passed over with it. On disk5 the first partition
    // has a number for a device and the second a number for its unique identifier, which leaves
    // disk5s3. The one on disk6 is whole too but comes later.
    const PlistValue listing(PlistValue::Dictionary{
        {"AllDisksAndPartitions",
         PlistValue::Array{
             PlistValue::Dictionary{{"DeviceIdentifier", 4},
                                    {"Partitions", PlistValue::Array{partition("disk4s2", "U")}}},
             PlistValue::Dictionary{{"DeviceIdentifier", "disk5"},
                                    {"Partitions", PlistValue::Array{partition(7, "U"), partition("disk5s1", 1),
                                                                     partition("disk5s3", "U")}}},
             PlistValue::Dictionary{{"DeviceIdentifier", "disk6"},
                                    {"Partitions", PlistValue::Array{partition("disk6s1", "U")}}}}}});
    RecordedDiskTool recorded;
    recorded.answer({"list", "-plist"}, 0, listing.xml());
    SimulatedConversion sim;
    // The operations are built on the recorded tool instead of the simulation's own, so the
    // listing above is what they read; the simulation only supplies the reader and resizing
    // arguments.
    const FormatConversion::Operations operations(ConversionServices(recorded, sim.reader, sim.resizing, {},
                                                                     Clock::system(), "/sys",
                                                                     ConversionSupport::everything()));
    EXPECT_EQ(operations.locate("U"), (FormatConversion::Located{"disk5s3", "disk5"}));
    // An identifier that no entry carries ends in the same sentence as an unplugged disk.
    EXPECT_EQ(growErrorOf([&] { operations.locate("V"); }), "The disk isn’t connected. Connect it to carry on");
}

// Mounting starts from a partition but acts on a volume, which for APFS is another device. Each
// case pins the whole sequence of diskutil calls, so an extra question or a needless mount fails
// it.
TEST(LocateMount, mountUsesTheMountAVolumeHasOrGets) {
    struct Case {
        const char* name;
        Source source;
        bool apfs;
        bool mounts;  // "mount" run
    };
    const Case cases[] = {
        {"mounted writable", {.mounted = true}, false, false},
        {"mounted read-only is returned as it is", {.mounted = true, .readOnly = true}, false, false},
        {"unmounted is mounted", {.mounted = false}, false, true},
        {"APFS: its first volume", {.format = PartitionFormat::apfs, .mounted = false}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedConversion sim;
        const std::string uuid = addSource(sim, c.source);
        const std::string partition = sim.tool.deviceOf(uuid);
        const std::string volume = sim.tool.volumeDeviceOf(uuid);
        // Guards the set-up: only an APFS partition has a volume device of its own, and for the
        // others both names are equal.
        EXPECT_EQ(c.apfs, volume != partition);

        const std::string point = sim.operations.mount(partition);
        EXPECT_EQ(point, sim.tool.mountPointOf(uuid));
        EXPECT_EQ(point, sim.tree.path("disks/Volumes/Photos"));
        // The APFS list comes first for every format, since it tells whether the partition stands
        // for a container's volume. Then info is asked about the volume, and a mount point found
        // there ends the work.
        std::vector<Args> expected{{"apfs", "list", "-plist"}, {"info", "-plist", volume}};
        if (c.mounts) {
            expected.push_back({"mount", volume});
            // The mount point is read back with a second info after the mount, not taken from what
            // the mount command prints.
            expected.push_back({"info", "-plist", volume});
        }
        EXPECT_EQ(sim.tool.arguments(), expected);
    }
}

TEST(LocateMount, mountFailures) {
    SimulatedConversion sim;
    const std::string uuid = addSource(sim, {.mounted = false});
    const std::string partition = sim.tool.deviceOf(uuid);

    // The error is diskutil's own text without its trailing newline.
    sim.tool.failNext({"mount"}, 1, "Volume on " + partition + " failed to mount\n");
    EXPECT_EQ(growErrorOf([&] { sim.operations.mount(partition); }), "Volume on " + partition + " failed to mount");

    // diskutil says it mounted, yet no mount point shows up.
    sim.tool.failNext({"mount"}, 0, "Volume Photos mounted\n");
    // Exit status 0 is not taken as proof: with no mount point in the info that follows, the
    // operation still fails.
    EXPECT_EQ(growErrorOf([&] { sim.operations.mount(partition); }), "The system couldn’t open " + partition);

    EXPECT_EQ(growErrorOf([&] { sim.operations.mount("disk99s1"); }), "diskutil doesn't know disk99s1");

    // Unplugged between the question and the mount.
    sim.tool.clearCalls();
    // The two calls are the APFS list and the info, so the disk disappears just before the third,
    // the mount. The last check confirms that the mount was really tried.
    sim.tool.unplugAfterCall(2, sim.tool.diskOf(uuid));
    EXPECT_EQ(growErrorOf([&] { sim.operations.mount(partition); }), "Volume on " + partition + " failed to mount");
    EXPECT_EQ(sim.tool.arguments().back(), (Args{"mount", partition}));
}

// The conversion's source is brought to a read-only mount where that is possible. A writable
// volume is unmounted first and then mounted read-only, while an encrypted one keeps or gets an
// ordinary mount.
TEST(LocateMount, mountSourceMakesTheSourceReadOnly) {
    struct Case {
        const char* name;
        Source source;
        std::vector<Args> verbs;  // the calls other than info and apfs list
        Mount after;
    };
    const Case cases[] = {
        {"read-only is kept without unmounting", {.readOnly = true}, {}, Mount::readOnly},
        {"writable is remounted read-only", {}, {{"unmount", "V"}, {"mount", "readOnly", "V"}}, Mount::readOnly},
        {"unmounted is mounted read-only", {.mounted = false}, {{"mount", "readOnly", "V"}}, Mount::readOnly},
        {"encrypted is never made read-only", {.encrypted = true}, {}, Mount::writable},
        {"encrypted and unmounted is mounted as diskutil chooses", {.mounted = false, .encrypted = true},
         {{"mount", "V"}}, Mount::writable},
        {"APFS: its volume", {.format = PartitionFormat::apfs}, {{"unmount", "V"}, {"mount", "readOnly", "V"}},
         Mount::readOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedConversion sim;
        const std::string uuid = addSource(sim, c.source);
        const std::string volume = sim.tool.volumeDeviceOf(uuid);
        // A file put into the volume's folder beforehand is looked for at the mount point
        // afterwards, to show that the same volume is there with its contents.
        std::ofstream(sim.tool.folderOf(uuid) + "/a.txt") << "x";

        const std::string point = sim.operations.mountSource(sim.tool.deviceOf(uuid), "Photos");
        EXPECT_EQ(point, sim.tool.mountPointOf(uuid));
        EXPECT_EQ(sim.tool.mountOf(uuid), c.after);
        std::vector<Args> verbs;
        for (Args arguments : sim.tool.arguments()) {
            if (arguments.front() == "info" || arguments.front() == "apfs") continue;
            EXPECT_EQ(arguments.back(), volume);
            // The device is known only at run time, so once it has been checked it is replaced by
            // "V", which lets the table spell out its calls. For APFS the check also proves that
            // the volume is addressed, not the partition.
            arguments.back() = "V";
            verbs.push_back(arguments);
        }
        EXPECT_EQ(verbs, c.verbs);
        EXPECT_TRUE(std::filesystem::exists(sim.tool.mountPointOf(uuid) + "/a.txt"));
    }
}

// The two steps fail at different points and so leave different states. A refused unmount stops
// before anything changed; a refused read-only mount comes after the unmount succeeded, and the
// volume stays unmounted.
TEST(LocateMount, mountSourceRefusalsSayWhyAndLeaveTheVolume) {
    struct Case {
        const char* name;
        Args refused;
        Mount after;
    };
    const Case cases[] = {
        {"unmount refused: still mounted writable", {"unmount"}, Mount::writable},
        {"read-only mount refused: left unmounted", {"mount", "readOnly"}, Mount::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedConversion sim;
        const std::string uuid = addSource(sim, {});
        // The given words match the start of a command, so {"mount", "readOnly"} hits that mount
        // whatever device follows. The output reappears at the end of the error, after the advice.
        sim.tool.failNext(c.refused, 1, "Volume Photos on disk4s2 failed: dissented by PID 42 (Finder)\n");
        EXPECT_EQ(growErrorOf([&] { sim.operations.mountSource(sim.tool.deviceOf(uuid), "Photos"); }),
                  "The system couldn’t make Photos read-only for the check. Quit apps using it, then carry on. "
                  "Volume Photos on disk4s2 failed: dissented by PID 42 (Finder)");
        EXPECT_EQ(sim.tool.mountOf(uuid), c.after);
    }

    SimulatedConversion sim;
    const std::string uuid = addSource(sim, {.mounted = false});
    // Success reported without a mount point is a separate error, and it names the volume by the
    // name passed in, where mount names the device.
    sim.tool.failNext({"mount", "readOnly"}, 0, "mounted\n");
    EXPECT_EQ(growErrorOf([&] { sim.operations.mountSource(sim.tool.deviceOf(uuid), "Photos"); }),
              "The system couldn’t open Photos");
}

TEST(LocateMount, remountWritableOnlyTouchesWhatIsNotWritable) {
    struct Case {
        const char* name;
        Source source;
        std::vector<std::string> verbs;
        Mount after;
    };
    const Case cases[] = {
        {"writable is left untouched", {}, {}, Mount::writable},
        {"unmounted is mounted", {.mounted = false}, {"mount"}, Mount::writable},
        {"read-only is unmounted and mounted again", {.readOnly = true}, {"unmount", "mount"}, Mount::writable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedConversion sim;
        const std::string uuid = addSource(sim, c.source);
        sim.operations.remountWritable(uuid);
        std::vector<std::string> verbs;
        // Only the first word is kept, so a read-only mount would look like a plain one here; the
        // mount state checked below tells them apart.
        for (const Args& arguments : sim.tool.arguments())
            if (arguments.front() == "mount" || arguments.front() == "unmount") verbs.push_back(arguments.front());
        EXPECT_EQ(verbs, c.verbs);
        EXPECT_EQ(sim.tool.mountOf(uuid), c.after);
    }

    // Failures end it quietly.
    SimulatedConversion sim;
    // Unlike mountSource, this operation doesn't throw for a refused unmount, a missing identifier
    // or an unplugged disk. After the refused unmount the volume is still mounted read-only.
    const std::string uuid = addSource(sim, {.readOnly = true});
    sim.tool.failNext({"unmount"}, 1, "busy\n");
    EXPECT_NO_THROW(sim.operations.remountWritable(uuid));
    EXPECT_EQ(sim.tool.mountOf(uuid), Mount::readOnly);
    EXPECT_NO_THROW(sim.operations.remountWritable(std::nullopt));
    sim.tool.unplug(sim.tool.diskOf(uuid));
    EXPECT_NO_THROW(sim.operations.remountWritable(uuid));
}

// Fills in only what these tests need; the target's format and identifier are left for a test to
// set. The format is the caller's claim and isn't compared with the partition, which lets a test
// describe a Mac OS Extended partition as APFS.
ConversionJob jobFor(const std::string& uuid, PartitionFormat format) {
    ConversionJob job;
    job.sourceUUID = uuid;
    job.sourceFormat = format;
    job.originalName = "Photos";
    return job;
}

TEST(LocateMount, requireOneVolumeRefusesAnAddedAPFSVolume) {
    SimulatedConversion sim;
    const std::string uuid = addSource(sim, {.format = PartitionFormat::apfs});
    const ConversionJob job = jobFor(uuid, PartitionFormat::apfs);
    EXPECT_NO_THROW(sim.operations.requireOneVolume(job));

    // With the volume it was created with, the container now holds 2, the number the message
    // gives.
    sim.tool.addAPFSVolume(uuid, "Added");
    EXPECT_EQ(growErrorOf([&] { sim.operations.requireOneVolume(job); }),
              "Photos now holds 2 volumes and Dravik copies only one. Nothing was removed. Move the added volume’s "
              "files off and delete it, then carry on");

    // A list that can't be read counts as a refusal, not as a single volume.
    sim.tool.failNext({"apfs", "list"}, 1, "busy\n");
    EXPECT_EQ(growErrorOf([&] { sim.operations.requireOneVolume(job); }), "The system couldn’t list the APFS volumes");

    // The partition is no container's store (yet): not listed.
    SimulatedConversion other;
    const std::string hfs = addSource(other, {.format = PartitionFormat::hfs});
    // The job says APFS but the partition is Mac OS Extended, so the APFS list succeeds without
    // naming it. That gives a message to wait, different from the one for a failed list.
    ConversionJob claimed = jobFor(hfs, PartitionFormat::apfs);
    EXPECT_EQ(growErrorOf([&] { other.operations.requireOneVolume(claimed); }),
              "The system hasn’t listed Photos’s volumes yet. Nothing was removed. Carry on in a moment");

    // Not APFS: never checked. Gone: skipped.
    other.tool.clearCalls();
    EXPECT_NO_THROW(other.operations.requireOneVolume(jobFor(hfs, PartitionFormat::hfs)));
    EXPECT_NO_THROW(other.operations.requireOneVolume(jobFor(hfs, PartitionFormat::exfat)));
    // The job's format alone settles these two, before diskutil is asked anything.
    EXPECT_TRUE(other.tool.calls().empty());
    EXPECT_NO_THROW(sim.operations.requireOneVolume(jobFor("gone", PartitionFormat::apfs)));
}

// With no target recorded, a partition named "Converting" counts only if its side and format both
// fit the job. A Mac source expects exFAT after it; an exFAT source expects the job's target
// format before it.
TEST(LocateMount, existingTargetLooksOnTheRightSideForTheRightFormat) {
    struct Case {
        const char* name;
        PartitionFormat source;
        std::optional<NewPartitionFormat> target;
        PartitionFormat converting;  // the format of the partition named "Converting"
        bool before;                 // it lies before the source
        bool found;
    };
    const Case cases[] = {
        {"Mac source, exFAT after", PartitionFormat::apfs, std::nullopt, PartitionFormat::exfat, false, true},
        {"Mac source, exFAT before", PartitionFormat::hfs, std::nullopt, PartitionFormat::exfat, true, false},
        {"Mac source, other format", PartitionFormat::hfs, std::nullopt, PartitionFormat::fat, false, false},
        {"exFAT source, APFS before", PartitionFormat::exfat, NewPartitionFormat::apfs, PartitionFormat::apfs, true,
         true},
        {"exFAT source, Mac OS Extended before", PartitionFormat::exfat, NewPartitionFormat::hfs,
         PartitionFormat::hfs, true, true},
        {"exFAT source, APFS after", PartitionFormat::exfat, NewPartitionFormat::apfs, PartitionFormat::apfs, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedConversion sim;
        const std::string disk = sim.tool.addDisk("Backup Drive", 100 * kGiB);
        const std::string source = sim.tool.addPartition(
            disk, {.offset = 30 * kGiB, .size = 30 * kGiB, .format = c.source, .name = "Photos"});
        // The source fills 30 to 60 GiB, and this partition fills 1 to 21 GiB or 70 to 90 GiB, so
        // it lies wholly on one side and never overlaps.
        const std::string converting = sim.tool.addPartition(
            disk, {.offset = c.before ? kGiB : 70 * kGiB, .size = 20 * kGiB, .format = c.converting,
                   .name = "Converting"});
        ConversionJob job = jobFor(source, c.source);
        job.targetFormat = c.target;
        const auto located = sim.operations.locate(source);
        EXPECT_EQ(sim.operations.existingTarget(located, job), c.found ? std::optional(converting) : std::nullopt);
    }
}

TEST(LocateMount, existingTargetPrefersTheRecordedTarget) {
    SimulatedConversion sim;
    const std::string source = addSource(sim, {});
    const std::string disk = sim.tool.diskOf(source);
    ConversionJob job = jobFor(source, PartitionFormat::hfs);
    const auto located = sim.operations.locate(source);
    EXPECT_EQ(sim.operations.existingTarget(located, job), std::nullopt) << "no Converting partition";

    // Neither the name "Converting" nor a format is given, so only the identifier recorded in the
    // job can lead to this partition.
    const std::string target =
        sim.tool.addPartition(disk, {.offset = 70 * kGiB, .size = 20 * kGiB, .name = "Renamed already"});
    job.targetUUID = target;
    sim.tool.clearCalls();
    EXPECT_EQ(sim.operations.existingTarget(located, job), target);
    EXPECT_EQ(sim.tool.arguments(), (std::vector<Args>{{"list", "-plist"}})) << "found by its identifier alone";

    job.targetUUID = "lost";
    EXPECT_EQ(sim.operations.existingTarget(located, job), std::nullopt);
    // A disk that isn't in the listing gives no target, not an error.
    EXPECT_EQ(sim.operations.existingTarget({"disk99s2", "disk99"}, job), std::nullopt);
}

}  // namespace
}  // namespace dravik
