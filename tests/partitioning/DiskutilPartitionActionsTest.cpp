// Partition actions carried out through a recorded diskutil: the argument
// list of every case, the passphrase on standard input only, the resize
// limits and their refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "FakeDiskAuthorizer.h"
#include "ManualClock.h"
#include "RecordedDiskTool.h"
#include "TempTree.h"
#include "GrowErrorText.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskutilPartitionActions.h"

namespace dravik {
namespace {

using A = PartitionAction;
using Args = std::vector<std::string>;
using F = NewPartitionFormat;

constexpr const char* kDiskutil = "/usr/sbin/diskutil";

// The UUID is derived from the id, as in "UUID-disk4s2", so segments with different ids also
// differ by UUID.
DiskSegment segment(std::string id, PartitionFormat format, std::string name) {
    DiskSegment s;
    s.id = std::move(id);
    s.format = format;
    s.name = std::move(name);
    s.size = 8'000'000'000;
    s.partitionUUID = "UUID-" + s.id;
    return s;
}

APFSVolume volume() {
    APFSVolume v;
    v.id = "disk5s1";
    v.name = "Work";
    v.uuid = "WORK-UUID";
    return v;
}

// Members are built in the order they stand in and destroyed in reverse. The tree has to come
// before the authorizer and the actions, which take paths from it, and the tool and the clock
// before the actions, which work through them.
struct Fixture {
    test::TempTree tree;
    RecordedDiskTool tool;
    test::ManualClock clock{Date::since1970(1'765'432'109.75)};
    std::shared_ptr<test::FakeDiskAuthorizer> authorizer =
        std::make_shared<test::FakeDiskAuthorizer>(tree.makeDir("images"));
    // The snapshots path is named but the folder is not made, unlike "images" above. A later test
    // relies on this to see that nothing was saved.
    DiskutilPartitionActions actions{authorizer, tree.path("snapshots"), DiskUtility(tool, clock), clock};
};

TEST(DiskutilPartitionActions, EachActionRunsItsOneDiskutilCommand) {
    const DiskSegment exfat = segment("disk4s2", PartitionFormat::exfat, "Photos");
    const DiskSegment hfs = segment("disk4s3", PartitionFormat::hfs, "Old");
    DiskSegment apfs = segment("disk4s4", PartitionFormat::apfs, "");
    // The container disk differs from the partition that holds it, so the rows can tell them
    // apart: adding a volume addresses disk5, while erasing, deleting and resizing address
    // disk4s4.
    apfs.apfsContainer = "disk5";
    DiskSegment mounted = exfat;
    // A mounted partition is renamed by its mount point, yet unmounted by its identifier. One row
    // covers each.
    mounted.mountPoint = "/media/me/Photos";
    const DiskSegment gap = DiskSegment::freeSpace(9'000'000'000, 4'000'000'000);
    DiskLayout disk;
    disk.id = "disk4";
    disk.name = "Samsung T7";
    const APFSVolume v = volume();
    // Spaces around names are trimmed, line breaks and quotes kept, and
    // every name stays one argument.
    const std::string odd = "  Mine \"2\"/x\nY \t";
    const std::string oddTrimmed = "Mine \"2\"/x\nY";
    struct Row {
        A action;
        Args arguments;
        std::optional<std::string> input = std::nullopt;
    };
    // A name for a new FAT32 volume is put in capitals, "usb" to "USB", while a rename passes on
    // the case it was given. Erasing an APFS container deletes it and hands the new format and
    // name to the same command. Adding names the partition before the gap and not the gap, and a
    // size left open becomes "0", a given one the byte count with a B.
    const std::vector<Row> rows = {
        {A::Erase{hfs, F::fat32, " my disk "}, {"eraseVolume", "MS-DOS FAT32", "MY DISK", "disk4s3"}},
        {A::Erase{exfat, F::apfs, odd}, {"eraseVolume", "APFS", oddTrimmed, "disk4s2"}},
        {A::Erase{apfs, F::exfat, " Card "}, {"apfs", "deleteContainer", "disk4s4", "ExFAT", "Card", "0"}},
        {A::Rename{exfat, " New "}, {"rename", "disk4s2", "New"}},
        {A::Rename{mounted, odd}, {"rename", "/media/me/Photos", oddTrimmed}},
        {A::Rename{segment("disk4s6", PartitionFormat::fat, "OLD"), "lower case"}, {"rename", "disk4s6", "lower case"}},
        {A::Delete{exfat}, {"eraseVolume", "free", "none", "disk4s2"}},
        {A::Delete{apfs}, {"apfs", "deleteContainer", "disk4s4"}},
        {A::Add{gap, exfat, F::hfs, " Spare ", std::nullopt}, {"addPartition", "disk4s2", "JHFS+", "Spare", "0"}},
        {A::Add{gap, exfat, F::exfat, "Spare", 2'500'000'000},
         {"addPartition", "disk4s2", "ExFAT", "Spare", "2500000000B"}},
        {A::Resize{hfs, 7'000'000'000}, {"resizeVolume", "disk4s3", "7000000000B"}},
        {A::Resize{apfs, 9'000'000'000}, {"apfs", "resizeContainer", "disk4s4", "9000000000B"}},
        {A::EraseDisk{disk, F::fat32, "usb"}, {"eraseDisk", "MS-DOS FAT32", "USB", "GPT", "disk4"}},
        {A::ConvertToAPFS{hfs}, {"apfs", "convert", "disk4s3"}},
        {A::FirstAid{exfat}, {"repairVolume", "disk4s2"}},
        {A::Mount{exfat}, {"mount", "disk4s2"}},
        {A::Unmount{mounted}, {"unmount", "disk4s2"}},
        {A::Eject{disk}, {"eject", "disk4"}},
        {A::AddVolume{apfs, " Notes ", false}, {"apfs", "addVolume", "disk5", "APFS", "Notes"}},
        {A::AddVolume{apfs, "Code", true}, {"apfs", "addVolume", "disk5", "Case-sensitive APFS", "Code"}},
        {A::RenameVolume{v, " Job "}, {"rename", "disk5s1", "Job"}},
        {A::DeleteVolume{v}, {"apfs", "deleteVolume", "disk5s1"}},
        {A::MountVolume{v}, {"mount", "disk5s1"}},
        {A::UnmountVolume{v}, {"unmount", "disk5s1"}},
        {A::EncryptVolume{v, " pass wörd\n"},
         {"apfs", "encryptVolume", "disk5s1", "-user", "disk", "-stdinpassphrase"},
         " pass wörd\n"},
        {A::DecryptVolume{v, "s3cret"}, {"apfs", "decryptVolume", "disk5s1", "-user", "disk", "-stdinpassphrase"},
         "s3cret"},
        {A::UnlockVolume{v, "s3cret"}, {"apfs", "unlockVolume", "disk5s1", "-stdinpassphrase"}, "s3cret"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action.progressTitle());
        // A fresh fixture for each row keeps the list of calls to those of one action, so the
        // comparison below also proves that no second command ran.
        Fixture f;
        f.tool.answer(row.arguments, 0, "Finished\n");
        EXPECT_NO_THROW(f.actions.perform(row.action));
        // The input is compared too: rows without one expect nullopt, so nothing may reach
        // standard input for actions that need no passphrase.
        EXPECT_EQ(f.tool.calls(), (std::vector<RecordedDiskTool::Call>{{kDiskutil, row.arguments, row.input}}));
    }
}

TEST(DiskutilPartitionActions, APassphraseStaysOutOfArgumentsAndErrors) {
    Fixture f;
    const std::string passphrase = "correct horse";
    const Args arguments = {"apfs", "unlockVolume", "disk5s1", "-stdinpassphrase"};
    // Three lines of output, of which the error keeps the last two, joined by a space. The
    // progress line in front is dropped.
    f.tool.answer(arguments, 1, "Unlocking disk5s1\nPassphrase incorrect\nError -69749\n");
    EXPECT_EQ(test::growErrorOf([&] { f.actions.perform(A::UnlockVolume{volume(), passphrase}); }),
              "Passphrase incorrect Error -69749");
    const auto calls = f.tool.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, arguments);
    // The passphrase arrives on standard input exactly as given, with no line break added.
    EXPECT_EQ(calls[0].input, passphrase);
}

TEST(DiskutilPartitionActions, RefusalsRunNothing) {
    Fixture f;
    // An APFS partition whose apfsContainer was not set, so there is no disk to add a volume to.
    const DiskSegment notAContainer = segment("disk4s4", PartitionFormat::apfs, "");
    EXPECT_EQ(test::growErrorOf([&] { f.actions.perform(A::AddVolume{notAContainer, "Notes", false}); }),
              "This partition isn’t an APFS container");
    // diskutil's own failure is passed on.
    EXPECT_EQ(test::growErrorOf([&] { f.actions.perform(A::Mount{segment("disk4s2", PartitionFormat::exfat, "X")}); }),
              "Could not find disk: disk4s2");
    // The one call belongs to the mount. Adding the volume was refused before any command was
    // started.
    EXPECT_EQ(f.tool.calls().size(), 1u);
}

TEST(DiskutilPartitionActions, GrowingGoesToTheResizerThroughTheSameDiskutil) {
    Fixture f;
    const DiskSegment photos = segment("disk4s2", PartitionFormat::exfat, "Photos");
    // The resizer asks about the partition first; this tool knows no disk.
    EXPECT_EQ(test::growErrorOf([&] { f.actions.perform(A::GrowExFAT{photos}); }), "diskutil doesn't know disk4s2");
    EXPECT_EQ(f.tool.arguments(), (std::vector<std::vector<std::string>>{{"info", "-plist", "disk4s2"}}));
    struct stat status {};
    // A stat that fails means the folder does not exist: the resizer stopped at its first
    // question, before it had anything to save.
    EXPECT_NE(::stat(f.tree.path("snapshots").c_str(), &status), 0) << "nothing is saved before the resizer does";
}

TEST(DiskutilPartitionActions, ResizeLimitsComeFromDiskutilOrAreRefused) {
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
    };
    const DiskSegment hfs = segment("disk4s3", PartitionFormat::hfs, "Old");
    DiskSegment apfs = segment("disk4s4", PartitionFormat::apfs, "");
    // The partition itself has no name, so messages about it fall back to its first volume, which
    // the end of this test checks.
    apfs.apfsVolumes = {"Work"};
    const Args hfsArgs = {"resizeVolume", "disk4s3", "limits", "-plist"};
    const Args apfsArgs = {"apfs", "resizeContainer", "disk4s4", "limits", "-plist"};
    {
        Fixture f;
        // MinimumSize is there as a decoy with the value 5. The lower limit has to come from
        // MinimumSizeNoGuard, 1000000.
        f.tool.answer(hfsArgs, 0,
                      plist("<dict><key>MinimumSizeNoGuard</key><integer>1000000</integer>"
                            "<key>MaximumSize</key><integer>8000000000</integer>"
                            "<key>MinimumSize</key><integer>5</integer></dict>"));
        EXPECT_EQ(f.actions.resizeLimits(hfs), (SizeLimits{1'000'000, 8'000'000'000}));
        // A real is accepted as a number as well, and equal limits are valid: they describe a
        // partition with no room to move.
        f.tool.answer(apfsArgs, 0,
                      plist("<dict><key>MinimumSizeNoGuard</key><real>2000000</real>"
                            "<key>MaximumSize</key><integer>2000000</integer></dict>"));
        EXPECT_EQ(f.actions.resizeLimits(apfs), (SizeLimits{2'000'000, 2'000'000}));
    }
    const std::string failure = "The system couldn't work out how far Old can be resized";
    struct Row {
        const char* what;
        int status;
        std::string output;
    };
    // Both limits have to be there, be numbers and stand in order; 9 to 8 is refused. Each of
    // these answers ends in the same message, whatever diskutil printed.
    const std::vector<Row> rows = {
        {"only a minimum", 0, plist("<dict><key>MinimumSizeNoGuard</key><integer>1</integer></dict>")},
        {"only a maximum", 0, plist("<dict><key>MaximumSize</key><integer>1</integer></dict>")},
        {"inverted", 0,
         plist("<dict><key>MinimumSizeNoGuard</key><integer>9</integer><key>MaximumSize</key><integer>8</integer>"
               "</dict>")},
        {"text values", 0,
         plist("<dict><key>MinimumSizeNoGuard</key><string>1</string><key>MaximumSize</key><string>8</string>"
               "</dict>")},
        {"not a dictionary", 0, plist("<array><integer>1</integer></array>")},
        {"not a property list", 0, "Resize limits: 1 to 8\n"},
        {"a failing tool", 1, "Could not find disk\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        f.tool.answer(hfsArgs, row.status, row.output);
        EXPECT_EQ(test::growErrorOf([&] { f.actions.resizeLimits(hfs); }), failure);
        // Exactly one query: a refused answer is not asked for again.
        EXPECT_EQ(f.tool.arguments(), std::vector<Args>{hfsArgs});
    }
    // No answer is registered here, so the tool fails the call. What counts is the name in the
    // message, "Work", taken from the volume of the unnamed container.
    Fixture f;
    EXPECT_EQ(test::growErrorOf([&] { f.actions.resizeLimits(apfs); }),
              "The system couldn't work out how far Work can be resized");
}

}  // namespace
}  // namespace dravik
