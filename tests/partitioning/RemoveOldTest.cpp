// Removing the old partition after the check, growing the target and
// naming it, each over a simulated disk and each safe to run again.
#include <gtest/gtest.h>

#include "GrowErrorText.h"
#include "RecordedDiskTool.h"
#include "WholeConversion.h"

namespace dravik {
namespace {

using test::Conversion;
using test::growErrorOf;
using Args = std::vector<std::string>;

constexpr const char* kNotChecked = "The copy hasn’t been checked, so the old section stays";

// A conversion stopped right after its check, with the fingerprint of the
// source as that check saw it.
struct Checked {
    // Each test works on this one conversion, so its job, simulated disk and cancellation carry
    // over from the stopped run into the removal.
    Conversion c;
    SourceFingerprint verified;
    // Holds only the jobs saved during a removal. Those saved by the run before it went to
    // c.onSave, so an empty list means the removal saved nothing.
    std::vector<ConversionJob> saved;

    // Runs a real conversion and stops it from inside its own save callback: once the job is saved
    // with verify finished, the token is cancelled and the run ends with a GrowError. The old
    // partition is then still there and its copy has been checked, which is the state a removal
    // starts from.
    Checked(const std::string& sgdisk, PartitionFormat format = PartitionFormat::hfs)
        : c(sgdisk, format, std::nullopt) {
        // The callback keeps a pointer to this object, so a Checked must stay where it was built
        // and not be copied or moved.
        c.onSave = [this](const ConversionJob& job) {
            if (job.finished == ConversionStep::verify) c.cancellation->cancel();
        };
        // Only GrowError is expected from the stop. It could also come from an earlier failure, so
        // the expectation after the catch confirms that the run really got as far as verify.
        try {
            c.run();
        } catch (const GrowError&) {
        }
        EXPECT_EQ(c.job.finished, ConversionStep::verify);
        // The old token stays cancelled. The fingerprint and the removal both take the token, so a
        // fresh one has to be in place before either is called.
        c.cancellation = ConversionCancellation::make();
        verified = FormatConversion::fingerprint(c.sim.tool.mountPointOf(c.job.sourceUUID), *c.cancellation);
        // From here the tool's list holds only what the test itself causes, which the call counts
        // below depend on.
        c.sim.tool.clearCalls();
    }
    // An empty fingerprint stands for a run that didn't do the check itself, such as one carried
    // on later.
    void removeOld(std::optional<SourceFingerprint> fingerprint) {
        FormatConversion::removeOld(
            c.operations, c.job, fingerprint, *c.cancellation,
            [this](const ConversionJob& job) { saved.push_back(job); }, {});
    }
    // Removal is either eraseVolume or apfs deleteContainer. The apfs verb also covers the
    // harmless listing, so calls whose second argument is list are left out.
    std::vector<Args> removals() const {
        std::vector<Args> found;
        for (const Args& arguments : c.verbs({"eraseVolume", "apfs"}))
            if (arguments[1] != "list") found.push_back(arguments);
        return found;
    }
};

TEST(RemoveOld, RefusesAndKeepsTheSource) {
    struct Case {
        const char* name;
        std::function<void(Checked&)> arrange;
        bool withFingerprint;
        std::string error;
        // False only where the job record alone is enough to refuse, before a single disk command
        // has run.
        bool touchesDisk;
    };
    const Case cases[] = {
        {"copy not checked", [](Checked& k) { k.c.job.finished = ConversionStep::copy; }, true, kNotChecked, false},
        {"target gone",
         [](Checked& k) {
             // The target is erased through the same simulated tool, so its eraseVolume has to be
             // cleared from the calls or removals() would count it as the removal of the source.
             k.c.sim.tool.run("/usr/sbin/diskutil",
                              {"eraseVolume", "free", "none", k.c.sim.tool.deviceOf(*k.c.job.targetUUID)}, {});
             k.c.sim.tool.clearCalls();
         },
         true, kNotChecked, true},
        {"no fingerprint of this run", [](Checked&) {}, false, kNotChecked, true},
        {"source changed",
         [](Checked& k) { test::writeInto(k.c.sim.tool.folderOf(k.c.job.sourceUUID), "/late", "x"); }, true,
         "Files on Photos 2024 Archive changed after the check. Nothing was removed. Carry on to copy them again",
         true},
        {"unmount refused",
         [](Checked& k) {
             // Read-only already, as the check left it: the first unmount is the removal's.
             const std::string device = k.c.sim.tool.volumeDeviceOf(k.c.job.sourceUUID);
             k.c.sim.tool.run("/usr/sbin/diskutil", {"unmount", device}, {});
             k.c.sim.tool.run("/usr/sbin/diskutil", {"mount", "readOnly", device}, {});
             k.c.sim.tool.clearCalls();
             k.c.sim.tool.failNext({"unmount"}, 16, "Unmount failed: Resource busy\n");
         },
         true,
         "Something is using Photos 2024 Archive, so it wasn’t removed. Quit apps using it, then carry on. Unmount "
         "failed: Resource busy",
         true},
        {"stopped", [](Checked& k) { k.c.cancellation->cancel(); }, true, "Cancelled. Nothing was written", true},
    };
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Checked k(sgdisk);
        test.arrange(k);
        // Taken after arrange, because a case may change the disk itself, as the erased target
        // does. The comparison then covers only what removeOld did.
        const auto table = k.c.sim.tool.table(k.c.job.sourceUUID);
        EXPECT_EQ(growErrorOf([&] { k.removeOld(test.withFingerprint ? std::optional(k.verified) : std::nullopt); }),
                  test.error);
        EXPECT_EQ(k.c.sim.tool.table(k.c.job.sourceUUID), table);
        EXPECT_TRUE(k.removals().empty());
        // removingOld is optional, so this accepts both an empty value and false. A refusal must
        // not leave the mark that a removal has begun.
        EXPECT_NE(k.c.job.removingOld, true);
        EXPECT_EQ(!k.c.sim.tool.calls().empty(), test.touchesDisk);
        EXPECT_FALSE(k.c.cancellation->diskChanging());
        // A changed source is the one refusal that saves the job. It goes back from verify to
        // makeRoom, so carrying on repeats the copy and the check, while the other refusals leave
        // the record as it was.
        if (test.error.starts_with("Files on")) {
            ASSERT_EQ(k.saved.size(), 1u);
            EXPECT_EQ(k.saved[0].finished, ConversionStep::makeRoom);
        } else {
            EXPECT_TRUE(k.saved.empty());
        }
    }
}

TEST(RemoveOld, RemovesByFormatAfterSavingTheMark) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (PartitionFormat format : {PartitionFormat::hfs, PartitionFormat::apfs}) {
        Checked k(sgdisk, format);
        // Looked up before the removal, since the identifier no longer leads to a partition
        // afterwards.
        const std::string partition = k.c.sim.tool.deviceOf(k.c.job.sourceUUID);
        k.c.onSave = nullptr;
        std::size_t callsAtSave = 0;
        FormatConversion::removeOld(
            k.c.operations, k.c.job, k.verified, *k.c.cancellation,
            [&](const ConversionJob& job) {
                k.saved.push_back(job);
                // The number of tool calls at the moment of saving gives the order: the removal is
                // the last call of all, and the total is larger than this number, so the mark was
                // saved first. Were it saved later, a cut-off removal would leave no sign that it
                // had begun.
                callsAtSave = k.c.sim.tool.calls().size();
            },
            {});
        ASSERT_EQ(k.saved.size(), 1u);
        EXPECT_EQ(k.saved[0].removingOld, true);
        const Args expected = format == PartitionFormat::apfs ? Args{"apfs", "deleteContainer", partition}
                                                              : Args{"eraseVolume", "free", "none", partition};
        EXPECT_EQ(k.removals(), std::vector<Args>{expected});
        EXPECT_EQ(k.c.sim.tool.arguments().back(), expected);
        EXPECT_LT(callsAtSave, k.c.sim.tool.calls().size());
        EXPECT_FALSE(k.c.sim.tool.partition(k.c.job.sourceUUID));

        // Carried on after the source went: nothing more to do.
        k.c.sim.tool.clearCalls();
        // With the source present, a missing fingerprint is refused. Passing none here and getting
        // no error shows that the missing source is noticed before the fingerprint is asked for.
        k.removeOld(std::nullopt);
        EXPECT_TRUE(k.removals().empty());
        EXPECT_EQ(k.saved.size(), 1u);
    }
}

TEST(RemoveOld, ASecondAPFSVolumeIsRefusedBeforeAnythingIsRemoved) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Checked k(sgdisk, PartitionFormat::apfs);
    // Added after the check, so the container holds 2 volumes although only one was copied.
    // Deleting the container would take the second with it.
    k.c.sim.tool.addAPFSVolume(k.c.job.sourceUUID, "Extra");
    EXPECT_EQ(growErrorOf([&] { k.removeOld(k.verified); }),
              "Photos 2024 Archive now holds 2 volumes and Dravik copies only one. Nothing was removed. Move the "
              "added volume’s files off and delete it, then carry on");
    EXPECT_TRUE(k.removals().empty());
    EXPECT_TRUE(k.saved.empty());
}

TEST(RemoveOld, GrowingAgainFindsNothingToTake) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    {
        SCOPED_TRACE("an exFAT target already grown: only the table check");
        Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
        c.run();
        c.sim.tool.clearCalls();
        // Resize requests are kept apart from the tool's calls, so the list from the first run is
        // compared with the one after growing again.
        const auto requests = c.sim.resizing.requests();
        FormatConversion::grow(c.operations, c.job, c.authorizer, c.snapshots);
        EXPECT_EQ(c.sim.resizing.requests(), requests);
        EXPECT_TRUE(c.verbs({"resizeVolume", "unmountDisk"}).empty());  // both table copies agree
    }
    {
        SCOPED_TRACE("a Mac target with nothing after it");
        // An exFAT source with a Mac target is grown by growForward, while the exFAT target above
        // goes through grow with its authorizer and snapshots.
        Conversion c(sgdisk, PartitionFormat::exfat, NewPartitionFormat::hfs);
        c.run();
        c.sim.tool.clearCalls();
        FormatConversion::growForward(c.operations, c.job);
        EXPECT_TRUE(c.verbs({"resizeVolume"}).empty());
    }
}

TEST(RemoveOld, AHalfRemovedSourceIsAnAPFSContainerLeftWithoutVolumes) {
    // Builds a listing with one container stored on disk4s2, the partition the test asks about.
    // The argument goes inside its Volumes array, so an empty string means a container without
    // volumes.
    const auto apfsList = [](const std::string& volumes) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Containers</key><array>"
               "<dict><key>PhysicalStores</key><array><dict><key>DeviceIdentifier</key><string>disk4s2</string>"
               "</dict></array><key>Volumes</key><array>" +
               volumes + "</array></dict></array></dict></plist>";
    };
    const std::string oneVolume = "<dict><key>DeviceIdentifier</key><string>disk5s1</string></dict>";
    struct Case {
        const char* name;
        PartitionFormat format;
        std::optional<bool> removingOld;
        int status;
        std::string output;
        bool halfRemoved;
    };
    // The first case meets every condition, and each of the others breaks just one: the mark, the
    // empty volume list, a container on this partition, a listing that succeeds, or the APFS
    // format. A failed listing counts as not half removed, because it proves nothing about the
    // volumes.
    const Case cases[] = {
        {"container without volumes", PartitionFormat::apfs, true, 0, apfsList(""), true},
        {"removal not begun", PartitionFormat::apfs, std::nullopt, 0, apfsList(""), false},
        {"a volume left", PartitionFormat::apfs, true, 0, apfsList(oneVolume), false},
        {"no container for the partition", PartitionFormat::apfs, true, 0,
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Containers</key><array/></dict></plist>", false},
        {"the listing fails", PartitionFormat::apfs, true, 1, "Error\n", false},
        {"not APFS", PartitionFormat::hfs, true, 0, apfsList(""), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordedDiskTool tool;
        tool.answer({"apfs", "list", "-plist"}, test.status, test.output);
        const DiskutilLayoutReader reader{DiskUtility(tool, Clock::system())};
        const FormatConversion::Operations operations(ConversionServices(
            tool, reader, ExFATResizing::system(), {}, Clock::system(), "/sys", ConversionSupport::everything()));
        ConversionJob job;
        job.sourceFormat = test.format;
        job.removingOld = test.removingOld;
        EXPECT_EQ(FormatConversion::isHalfRemoved(operations, job, {"disk4s2", "disk4"}), test.halfRemoved);
    }
}

TEST(RemoveOld, FinishNamesTheTarget) {
    struct Case {
        std::string original;
        std::optional<NewPartitionFormat> target;
        std::optional<std::string> newName;
        std::string expected;
    };
    // An exFAT name holds 11 UTF-16 units, and an empty target format is treated as exFAT. "Photos
    // 2024" is exactly 11, so " Archive" is cut. "Fotos 2" is 7 units and a flag 4, which just
    // fits at 11, but after "Fotos 20" the flag would reach 12 and is dropped whole. APFS and HFS+
    // targets keep the full name.
    const Case cases[] = {
        {"Photos 2024 Archive", std::nullopt, std::nullopt, "Photos 2024"},
        {"Photos 2024 Archive", NewPartitionFormat::exfat, "Pics", "Pics"},
        {"Photos 2024 Archive", NewPartitionFormat::apfs, std::nullopt, "Photos 2024 Archive"},
        {"Photos 2024 Archive", NewPartitionFormat::hfs, std::nullopt, "Photos 2024 Archive"},
        {"My Backups 1", std::nullopt, std::nullopt, "My Backups "},  // the trailing space stays
        {"Trips 2024📷x", std::nullopt, std::nullopt, "Trips 2024"},   // the emoji would take units 11 and 12
        {"Fotos 2🇩🇪 DE", std::nullopt, std::nullopt, "Fotos 2🇩🇪"},   // a flag is one character of four units
        {"Fotos 20🇩🇪", std::nullopt, std::nullopt, "Fotos 20"},      // never half a flag
        {"Café ñandú!!", std::nullopt, std::nullopt, "Café ñandú!"},
    };
    for (const Case& test : cases) {
        ConversionJob job;
        job.originalName = test.original;
        job.targetFormat = test.target;
        job.newName = test.newName;
        EXPECT_EQ(FormatConversion::finalName(job), test.expected) << test.original;
    }

    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::exfat, NewPartitionFormat::apfs, "Trips 2024📷x");
    EXPECT_EQ(c.run().finished, ConversionStep::finish);
    const auto target = c.sim.tool.partition(*c.job.targetUUID);
    EXPECT_EQ(target->volumes.front().name, "Trips 2024📷x");  // APFS keeps the whole name
    const auto renames = c.verbs({"rename"});
    // The target is renamed once, at the very end, and by its volume's device, which on APFS
    // differs from the partition holding the container.
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0][1], c.sim.tool.volumeDeviceOf(*c.job.targetUUID));
}

}  // namespace
}  // namespace dravik
