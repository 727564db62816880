/*
 * Checks how paths are compared, how a recorded path is moved from an old mount path to the
 * current one, and which volume of a list holds a path. The tests hand made-up paths and volumes
 * to static calls and compare the answers, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "model/VolumePaths.h"

namespace dravik {
namespace {

// Fields other than these three keep their defaults, so the expectations below rest on id, mount
// path and the startup flag alone.
StorageVolume mountedAt(const std::string& id, const std::string& mount, bool startup = false) {
    StorageVolume v;
    v.id = id;
    v.mountPath = mount;
    v.isStartup = startup;
    return v;
}

TEST(VolumePaths, PathsIntersectComponentByComponentAfterStandardising) {
    struct Case {
        const char* a;
        const char* b;
        bool intersect;
    };
    // "/Users/x/Lib" begins "/Users/x/Library" as text but not as a whole component, so that row
    // must be false. The first two rows swap their arguments to show that the order doesn't
    // matter.
    const Case cases[] = {
        {"/Users/x/Library", "/Users/x/Library/Caches", true},
        {"/Users/x/Library/Caches", "/Users/x/Library", true},
        {"/Users/x/Lib", "/Users/x/Library", false},
        {"/a/b", "/a/b", true},
        {"/a/b/", "/a/b", true},
        {"/a/./b", "/a/b", true},
        {"/a/c/../b", "/a/b", true},
        {"/a//b", "/a/b/c", true},
        {"/a/B", "/a/b", false},
        {"a/b", "/a/b", false},  // a relative path is never taken for an absolute one
        {"a/b", "a/b/c", true},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumePaths::pathsIntersect(c.a, c.b), c.intersect) << c.a << " ~ " << c.b;
}

TEST(VolumePaths, RebasesARecordedPathOntoTheCurrentMountPath) {
    const StorageVolume moved = mountedAt("d", "/Volumes/New");
    EXPECT_EQ(VolumePaths::rebasedPath("/Volumes/Old/.Trashes/501/a.txt", "/Volumes/Old", moved),
              "/Volumes/New/.Trashes/501/a.txt");
    EXPECT_EQ(VolumePaths::rebasedPath("/Volumes/Old/.Trashes/501/a.txt", "/Volumes/Old/", moved),
              "/Volumes/New/.Trashes/501/a.txt");
    // "/Volumes/Ol" is a prefix only as text. Accepting it would leave "d/.Trashes/501/a.txt" as
    // the rest and give a wrong path.
    EXPECT_EQ(VolumePaths::rebasedPath("/Volumes/Old/.Trashes/501/a.txt", "/Volumes/Ol", moved), std::nullopt);
    // Without a recorded root there is nothing to cut off, so a volume mounted elsewhere gives no
    // path. The startup volume at "/" below returns the path unchanged.
    EXPECT_EQ(VolumePaths::rebasedPath("/Volumes/Old/a", std::nullopt, moved), std::nullopt);
    EXPECT_EQ(VolumePaths::rebasedPath("/Volumes/O", "/Volumes/Old", moved), std::nullopt);
    EXPECT_EQ(VolumePaths::rebasedPath("/Users/x/.Trash/a", std::nullopt, mountedAt("s", "/", true)),
              "/Users/x/.Trash/a");
}

TEST(VolumePaths, TheClosestMountPathHoldsAPath) {
    const std::vector<StorageVolume> volumes{mountedAt("root", "/", true), mountedAt("data", "/Volumes/Data"),
                                             mountedAt("data-twin", "/Volumes/Data")};
    // "Data2" is another component than "Data", so only "/" holds this path.
    EXPECT_EQ(VolumePaths::volumeID("/Volumes/Data2/x", volumes), "root");
    EXPECT_EQ(VolumePaths::volumeID("/Volumes/Data/x", volumes), "data");  // the earlier of equal lengths
    EXPECT_EQ(VolumePaths::volumeID("/Volumes/Data", volumes), "data");
    EXPECT_EQ(VolumePaths::volumeID("/Volumes/Data/x", {mountedAt("data", "/Volumes/Data")}), "data");
    // With no volume at "/" in the list, a path outside the mount paths has no volume rather than
    // a default one.
    EXPECT_EQ(VolumePaths::volumeID("/elsewhere", {mountedAt("data", "/Volumes/Data")}), std::nullopt);
}

}  // namespace
}  // namespace dravik
