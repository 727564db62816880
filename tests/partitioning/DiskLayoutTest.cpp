// What a segment shows, system volumes, finding segments again, and equality.
#include <gtest/gtest.h>

#include "partitioning/DiskLayout.h"

namespace dravik {
namespace {

// Every segment built here has the id disk4s2, so a test that puts several into one layout gives
// the others ids of its own. Fields without a parameter, such as kind, offset and mount point,
// keep their defaults.
DiskSegment partition(PartitionFormat format, std::string name = "", std::optional<std::string> detail = {},
                      std::vector<std::string> volumes = {}) {
    DiskSegment segment;
    segment.id = "disk4s2";
    segment.format = format;
    segment.name = std::move(name);
    segment.formatDetail = std::move(detail);
    segment.apfsVolumes = std::move(volumes);
    return segment;
}

TEST(DiskSegment, ShowsANameAndASubtitle) {
    using F = PartitionFormat;
    struct Row {
        const char* name;
        DiskSegment segment;
        std::string displayName, subtitle;
    };
    // A gap that is given a name and a format on purpose: the row below expects "Free space" and
    // "Not in use" all the same, so the kind is decided before the name or the format is looked
    // at.
    DiskSegment namedFree = DiskSegment::freeSpace(1 << 20, 1 << 30);
    namedFree.name = "Leftover";
    namedFree.formatDetail = "ExFAT";
    // The recorded format detail wins over the format's own wording: "ExFAT" comes from the
    // detail, "exFAT" from the enum when there is none. EFI and system segments show "System" even
    // with a detail. A name wins over a volume name, and volume names count for APFS alone, which
    // is why "Ignored" does not show for the other format.
    const std::vector<Row> rows{
        {"Free", DiskSegment::freeSpace(0, 1 << 30), "Free space", "Not in use"},
        {"FreeWhateverItHolds", namedFree, "Free space", "Not in use"},
        {"Named", partition(F::exfat, "SHARE", "ExFAT"), "SHARE", "ExFAT"},
        {"UnnamedExfat", partition(F::exfat), "Untitled", "exFAT"},
        {"UnnamedEfi", partition(F::efi, "", "MS-DOS (FAT32)"), "EFI", "System"},
        {"NamedSystem", partition(F::system, "Recovery", "APFS"), "Recovery", "System"},
        {"UnnamedSystem", partition(F::system), "System", "System"},
        {"ContainerShowsFirstVolume", partition(F::apfs, "", "APFS", {"Work", "Backup"}), "Work", "APFS"},
        {"ContainerWithoutVolumes", partition(F::apfs), "Untitled", "APFS"},
        {"Hfs", partition(F::hfs), "Untitled", "Mac OS Extended"},
        {"Fat", partition(F::fat), "Untitled", "MS-DOS (FAT)"},
        {"Ntfs", partition(F::ntfs), "Untitled", "NTFS"},
        {"Other", partition(F::other, "", {}, {"Ignored"}), "Untitled", "Other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.segment.displayName(), row.displayName);
        EXPECT_EQ(row.segment.subtitle(), row.subtitle);
    }
    EXPECT_TRUE(partition(F::efi).isSystem());
    EXPECT_TRUE(partition(F::system).isSystem());
    EXPECT_FALSE(partition(F::other).isSystem());
}

TEST(DiskSegment, FreeSpaceCarriesNothingButItsPlace) {
    // The id is made from the offset, so two gaps on one disk get different ids and the same gap
    // keeps its id as long as it starts at the same byte.
    const DiskSegment free = DiskSegment::freeSpace(21684572160, 104840192);
    DiskSegment expected;
    expected.id = "free-21684572160";
    expected.kind = DiskSegment::Kind::free;
    expected.offset = 21684572160;
    expected.size = 104840192;
    EXPECT_EQ(free, expected);
    EXPECT_EQ(free.format, PartitionFormat::other);
}

TEST(APFSVolume, SystemRolesMakeASystemVolume) {
    struct Row {
        std::vector<std::string> roles;
        bool system;
    };
    // One system role among others is enough, as with Data and xART, and the comparison is
    // case-sensitive: "system" in lower case does not count.
    for (const Row& row : std::vector<Row>{{{}, false},
                                           {{"Data", "Backup"}, false},
                                           {{"Preboot"}, true},
                                           {{"Data", "xART"}, true},
                                           {{"system"}, false}}) {
        APFSVolume volume;
        volume.roles = row.roles;
        EXPECT_EQ(volume.isSystem(), row.system) << ::testing::PrintToString(row.roles);
    }
}

TEST(DiskLayout, FindsSegmentsByUUIDAndIdOnlyWhenAsked) {
    DiskLayout layout;
    // This segment comes first and has no UUID. A lookup that simply compared optionals would
    // return it when asked for nullopt, while the test expects nothing.
    DiskSegment withoutUUID = partition(PartitionFormat::exfat);
    withoutUUID.id = "disk4s1";
    DiskSegment first = partition(PartitionFormat::apfs);
    first.partitionUUID = "AAA";
    DiskSegment second = partition(PartitionFormat::hfs);
    second.id = "disk4s3";
    // The same UUID as the segment before it: the lookup has to return the first match in segment
    // order, disk4s2 and not disk4s3.
    second.partitionUUID = "AAA";
    layout.segments = {withoutUUID, first, second};
    EXPECT_EQ(layout.segmentWithUUID(std::nullopt), std::nullopt);
    EXPECT_EQ(layout.segmentWithUUID("AAA"), first);
    EXPECT_EQ(layout.segmentWithUUID("BBB"), std::nullopt);
    EXPECT_EQ(layout.segment(std::nullopt), std::nullopt);
    EXPECT_EQ(layout.segment("disk4s3"), second);
    EXPECT_EQ(layout.segment("disk4s9"), std::nullopt);
}

TEST(DiskLayout, HealthTakesPartInEquality) {
    DiskLayout a;
    a.id = "disk4";
    DiskLayout b = a;
    EXPECT_EQ(a, b);
    // Only the health differs from here on, so the inequality below can come from no other field.
    b.health.status = DriveHealth::Status::failing;
    EXPECT_NE(a, b);
    EXPECT_EQ(DriveHealth::unreported().status, DriveHealth::Status::unreported);
}

}  // namespace
}  // namespace dravik
