// Putting a partition table right after a cut-off resize, on a real GPT
// image with one copy damaged by dd: sgdisk judges the table afterwards,
// the real fsck.exfat checks the volume, and the disk is always mounted
// again before an error is reported.
#include <gtest/gtest.h>

#include "../exfatgrow/ExFATImages.h"
#include "FakeDiskAuthorizer.h"
#include "GrowErrorText.h"
#include "ImageDiskTool.h"
#include "SimulatedDiskTool.h"
#include "health/DriveHealth.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/conversion/FormatConversion.h"

namespace dravik {
namespace {

using test::FakeDiskAuthorizer;
using test::growErrorOf;
using test::ImageDiskTool;
using Args = std::vector<std::string>;
using Request = FakeDiskAuthorizer::Request;

// The image's listing with a unique identifier for each partition, which
// the conversion finds partitions by.
class IdentifiedImageTool final : public DiskTool {
public:
    // Keeps only a reference, so the image tool must outlive this one.
    explicit IdentifiedImageTool(ImageDiskTool& image) : m_image(image) {}

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override {
        DiskToolResult result = m_image.run(executable, arguments, input);
        // Only a successful plain listing is changed. Other commands and failures pass through
        // untouched, so answers set on the image tool reach the code under test as they are.
        if (arguments != Args{"list", "-plist"} || result.status != 0) return result;
        auto listing = PlistValue::parse(result.output);
        if (!listing || !listing->dictionary()) return result;
        // Each disk in the listing must have a Partitions array. An empty outer array is fine and
        // simply skips the loop, as in the unplugged case.
        for (PlistValue& disk : *(*listing->dictionary())["AllDisksAndPartitions"].array())
            for (PlistValue& partition : *(*disk.dictionary())["Partitions"].array())
                (*partition.dictionary())["DiskUUID"] = "UUID-" + *partition.find("DeviceIdentifier")->string();
        result.output = listing->xml();
        return result;
    }

private:
    ImageDiskTool& m_image;
};

struct Repair {
    // Members are built in the order they are declared, and each uses earlier ones: the image is
    // made inside the tree, the tools wrap the image, and the reader and operations take the
    // tools. Moving a line up would hand over something not yet built.
    test::TempTree tree;
    std::string image;
    ImageDiskTool images{image};
    IdentifiedImageTool tool{images};
    DiskutilLayoutReader reader{DiskUtility(tool, Clock::system()),
                                [](const std::string&, const PlistValue::Dictionary&) {
                                    return DriveHealth::unreported();
                                }};
    FakeDiskAuthorizer authorizer{tree.root()};
    FormatConversion::Operations operations{ConversionServices(tool, reader, ExFATResizing::system(), {},
                                                               Clock::system(), tree.makeDir("sys"),
                                                               ConversionSupport::everything())};

    // An exFAT partition in a GPT image that stands for the disk "img0".
    Repair(const std::string& sgdisk, const std::string& mkfs)
        : image(test::makeExfatDisk(sgdisk, mkfs, tree, "img0")) {}
    void run() { operations.repairPartitionTable("UUID-img0p1", authorizer); }
    // Reads the calls recorded by the inner image tool and keeps the first argument of each, which
    // is enough to check their order.
    std::vector<std::string> verbs() const {
        std::vector<std::string> names;
        for (const Args& arguments : images.calls()) names.push_back(arguments.front());
        return names;
    }
};

// Zeroes one 512-byte sector of the image, as a cut-off write leaves it.
void damageSector(const std::string& image, std::uint64_t sector) {
    // seek counts in blocks of 512 bytes, so sector 1 starts at byte 512. Without notrunc, dd
    // would cut the image off right after the zeroed sector and lose the partition with it.
    const test::CommandResult zeroed =
        test::runCommand({"dd", "if=/dev/zero", "of=" + image, "bs=512", "seek=" + std::to_string(sector), "count=1",
                          "conv=notrunc", "status=none"});
    // A failed ASSERT leaves only this helper, so the calling test carries on after recording the
    // failure.
    ASSERT_EQ(zeroed.exitCode, 0) << zeroed.output;
}

// sgdisk reads a damaged table from its other copy and may then find no
// problem in that; its warnings tell the damage.
bool sgdiskFindsNoProblem(const std::string& sgdisk, const std::string& image) {
    const std::string verdict = test::sgdiskVerify(sgdisk, image);
    return verdict.find("No problems found") != std::string::npos && verdict.find("ERROR") == std::string::npos &&
           verdict.find("Warning") == std::string::npos && verdict.find("Caution") == std::string::npos;
}

// The table is first judged through a read-only opening, and the disk is opened for writing only
// once a repair turns out to be needed.
const std::vector<Request> kReadThenWrite{{"openReadOnly", "/dev/img0"}, {"open", "/dev/img0"}};

TEST(RepairTable, anIntactTableIsOnlyRead) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    Repair r(sgdisk, mkfsExfat);
    r.run();
    // No unmount and no disk check either: an intact table must not disturb a disk in use.
    EXPECT_EQ(r.images.calls(), (std::vector<Args>{{"list", "-plist"}}));
    EXPECT_EQ(r.authorizer.requests(), (std::vector<Request>{{"openReadOnly", "/dev/img0"}}));
}

TEST(RepairTable, aDamagedCopyIsRewrittenFromTheIntactOne) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    struct Case {
        const char* name;
        bool primary;
    };
    for (const Case& c : {Case{"primary header", true}, Case{"backup header", false}}) {
        SCOPED_TRACE(c.name);
        Repair r(sgdisk, mkfsExfat);
        // GPT keeps its primary header in sector 1 and the backup in the last sector, so on an
        // image of N sectors the backup is at N - 1.
        damageSector(r.image, c.primary ? 1 : test::sectorsOf(r.image) - 1);
        // Confirms that the damage shows before the repair, or the check after it would prove
        // nothing.
        ASSERT_FALSE(sgdiskFindsNoProblem(sgdisk, r.image));

        r.run();
        EXPECT_TRUE(sgdiskFindsNoProblem(sgdisk, r.image)) << test::sgdiskVerify(sgdisk, r.image);
        // The order matters: the volumes are unmounted before the table is written, and the volume
        // is checked while still unmounted.
        EXPECT_EQ(r.images.calls(), (std::vector<Args>{{"list", "-plist"},
                                                       {"unmountDisk", "img0"},
                                                       {"verifyVolume", "img0p1"},
                                                       {"mountDisk", "img0"}}));
        EXPECT_EQ(r.authorizer.requests(), kReadThenWrite);
    }
}

TEST(RepairTable, failuresLeaveTheDiskMountedAgainThenReport) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    {
        SCOPED_TRACE("the disk check fails after the repair");
        Repair r(sgdisk, mkfsExfat);
        damageSector(r.image, 1);
        // Only the check's answer is replaced, while the table is really rewritten. It stays
        // repaired although an error is reported, since the writing comes before the check.
        r.images.answer("verifyVolume", {8, "Checking file system\nFile system check failed\n"});
        EXPECT_EQ(growErrorOf([&] { r.run(); }),
                  "The disk check failed on img0p1 after a resize was cut off. Run First Aid on the Partitioning page, then "
                  "carry on");
        EXPECT_EQ(r.verbs(), (std::vector<std::string>{"list", "unmountDisk", "verifyVolume", "mountDisk"}));
        EXPECT_TRUE(sgdiskFindsNoProblem(sgdisk, r.image));
    }
    {
        SCOPED_TRACE("the real check finds a broken volume");
        Repair r(sgdisk, mkfsExfat);
        // Zeroing the boot sector makes the real check fail. The backup header is damaged as well,
        // because with an intact table no check would run at all.
        damageSector(r.image, test::kPartitionStart);  // the volume's boot sector
        damageSector(r.image, test::sectorsOf(r.image) - 1);
        EXPECT_NE(growErrorOf([&] { r.run(); }).find("The disk check failed on img0p1"), std::string::npos);
        EXPECT_EQ(r.verbs().back(), "mountDisk");
    }
    {
        SCOPED_TRACE("unmountDisk refused: passed on, nothing written, mounted again");
        Repair r(sgdisk, mkfsExfat);
        damageSector(r.image, 1);
        // A refused unmount may still have unmounted some of the volumes, so mountDisk follows
        // even here. The tool's message is passed on without its line break.
        r.images.answer("unmountDisk", {1, "Unmount of img0 failed: at least one volume could not be unmounted\n"});
        EXPECT_EQ(growErrorOf([&] { r.run(); }), "Unmount of img0 failed: at least one volume could not be unmounted");
        EXPECT_EQ(r.verbs(), (std::vector<std::string>{"list", "unmountDisk", "mountDisk"}));
        EXPECT_EQ(r.authorizer.requests(), (std::vector<Request>{{"openReadOnly", "/dev/img0"}}));
        EXPECT_FALSE(sgdiskFindsNoProblem(sgdisk, r.image));
    }
    {
        SCOPED_TRACE("mountDisk refused afterwards: ignored");
        Repair r(sgdisk, mkfsExfat);
        damageSector(r.image, 1);
        // By then the table is repaired and the volume checked, so a failed mount doesn't turn the
        // repair into an error.
        r.images.answer("mountDisk", {1, "Mount failed\n"});
        EXPECT_NO_THROW(r.run());
        EXPECT_TRUE(sgdiskFindsNoProblem(sgdisk, r.image));
    }
    {
        SCOPED_TRACE("both copies damaged: the reader's refusal, nothing unmounted");
        Repair r(sgdisk, mkfsExfat);
        damageSector(r.image, 1);
        damageSector(r.image, test::sectorsOf(r.image) - 1);
        // With neither header readable there is nothing to rewrite from. The wording belongs to
        // the reader, so only the presence of a message is checked.
        EXPECT_FALSE(growErrorOf([&] { r.run(); }).empty());
        EXPECT_EQ(r.verbs(), std::vector<std::string>{"list"});
    }
    {
        SCOPED_TRACE("unplugged");
        Repair r(sgdisk, mkfsExfat);
        // An empty listing has no partition with the wanted identifier, so the repair ends before
        // any device is opened.
        r.images.answer("list", {0, PlistValue(PlistValue::Dictionary{{"AllDisksAndPartitions", PlistValue::Array{}}}).xml()});
        EXPECT_EQ(growErrorOf([&] { r.run(); }), "The disk isn’t connected. Connect it to carry on");
        EXPECT_TRUE(r.authorizer.requests().empty());
    }
}

}  // namespace
}  // namespace dravik
