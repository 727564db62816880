// The one walk of a conversion's file steps: a folder it can't read, one
// removed or swapped for a link loop while it walks, and a read error, each
// through every step that walks a volume. The check lists the folder as a
// problem; every step that copies or checks fails with it once the rest is
// done, deletes nothing and counts nothing below it as done.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "FaultFs.h"
#include "GrowErrorText.h"
#include "SimulatedConversion.h"
#include "TempTree.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"
#include "partitioning/conversion/VolumeWalk.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::growErrorOf;
using Operation = fault::Operation;
namespace FC = FormatConversion;

constexpr std::int64_t kGiB = 1'073'741'824;

// Every entry below `root` as "file:<bytes>", "link:<text>" or "folder".
std::map<std::string, std::string> listing(const std::string& root, const std::string& relative = "") {
    std::map<std::string, std::string> out;
    auto folder = DirectoryHandle::open(root + relative);
    if (!folder) return out;
    for (const std::string& name : entryNames(*folder)) {
        const std::string path = relative + "/" + name;
        const auto status = statNoFollow(root + path);
        if (status->type == FileType::directory) {
            out[path] = "folder";
            out.merge(listing(root, path));
        } else if (status->type == FileType::symbolicLink) {
            out[path] = "link:" + *readLinkText(*folder, name);
        } else {
            out[path] = "file:" + readRegularFile(root + path, 1 << 20).value_or("?");
        }
    }
    return out;
}

// A source volume with a folder of photos between two files and a link
// that points at itself, a copy of it, and the check's disk around it.
struct Volume {
    test::SimulatedConversion sim;
    std::string source = sim.tree.makeDir("source");
    std::string target = sim.tree.makeDir("target");
    std::string photos = source + "/Photos";
    ConversionCancellation cancellation;

    Volume() {
        sim.tree.writeFile("source/a.txt", "alpha");
        sim.tree.writeFile("source/Photos/b.jpg", "bb");
        sim.tree.writeFile("source/Photos/deep/c.jpg", "ccc");
        sim.tree.writeFile("source/z.txt", "zz");
        sim.tree.symlink("loop", "source/loop");
        TreeCopier(source, target, 0, {}, ConversionCancellation::make(), {}).copyVolume();
    }

    ConversionCheck check() {
        DiskSegment segment;
        segment.id = "disk9s2";
        segment.offset = 200'000'000;
        segment.size = 100 * kGiB;
        segment.format = PartitionFormat::apfs;
        segment.formatDetail = "APFS";
        segment.mountPoint = source;
        segment.used = kGiB;
        DiskLayout disk;
        disk.id = "disk9";
        disk.isGPT = true;
        disk.segments = {segment};
        return FC::check(sim.operations, segment, disk, NewPartitionFormat::exfat, SizeLimits{kGiB, 100 * kGiB},
                         cancellation);
    }
};

using Listing = std::map<std::string, std::string>;

struct Fault {
    const char* name;
    std::function<void(Volume&, FaultFs&)> arrange;
    const char* reason;  // the system's words for the error the walk meets
    // What the fault itself does to the source's listing.
    std::function<void(Listing&)> leaves = [](Listing&) {};
};

void withoutPhotos(Listing& listing) {
    std::erase_if(listing, [](const auto& entry) { return entry.first.starts_with("/Photos"); });
}

const Fault kFaults[] = {
    {"a folder it may not open",
     [](Volume& v, FaultFs& faults) { faults.fail(Operation::open, v.photos, EACCES); }, "Permission denied"},
    {"a folder removed while the walk goes",
     [](Volume& v, FaultFs& faults) { faults.before(Operation::open, v.photos, [&v] { test::removeTree(v.photos); }); },
     "No such file or directory", withoutPhotos},
    {"a folder swapped for a link loop while the walk goes",
     [](Volume& v, FaultFs& faults) {
         faults.before(Operation::open, v.photos, [&v] {
             test::removeTree(v.photos);
             ASSERT_EQ(::symlink("Photos", v.photos.c_str()), 0);
         });
     },
     "Not a directory",  // opened as a folder without following: the link is refused
     [](Listing& listing) {
         withoutPhotos(listing);
         listing["/Photos"] = "link:Photos";
     }},
    {"a read error listing it",
     [](Volume& v, FaultFs& faults) { faults.fail(Operation::list, v.photos, EIO); }, "Input/output error"},
};

std::string refusal(const Fault& fault) {
    return std::string("Dravik can’t read the folder /Photos: ") + fault.reason +
           ". Nothing more was deleted. Make it readable, then carry on";
}

TEST(VolumeWalk, EveryStepWalksTheWholeVolumeWithoutFollowingTheLoop) {
    Volume v;
    const ConversionCheck checked = v.check();
    EXPECT_TRUE(checked.problems.empty());
    EXPECT_EQ(checked.fileCount, 4);

    test::removeTree(v.target + "/Photos/deep");
    const auto files = FC::filesToCopy(v.source, v.target, v.cancellation);
    EXPECT_EQ(files.waiting, (std::vector<std::pair<std::string, std::int64_t>>{{"/Photos/deep/c.jpg", 3}}));
    EXPECT_EQ(files.copied, (std::vector<std::string>{"/Photos/b.jpg", "/a.txt", "/z.txt"}));
    EXPECT_TRUE(files.unreadable.empty());

    TreeCopier copier(v.source, v.target, 0, {}, ConversionCancellation::make(), {});
    copier.copyVolume();
    EXPECT_EQ(copier.copied, 3);
    EXPECT_EQ(listing(v.target), listing(v.source));
    EXPECT_EQ(listing(v.target).at("/loop"), "link:loop");

    const CopyComparison compared = FC::compare(v.source, v.target, 0, v.cancellation, {});
    EXPECT_EQ(compared.fingerprint.entries, 7);  // a.txt, loop, Photos, b.jpg, deep, c.jpg, z.txt
    EXPECT_EQ(compared.fingerprint, FC::fingerprint(v.source, v.cancellation));
}

TEST(VolumeWalk, AFolderItCantReadIsAProblemOfTheCheckAndStopsEveryOtherStep) {
    const struct {
        const char* name;
        // Runs the step with the fault in place and checks what it did.
        std::function<void(Volume&, const Fault&)> run;
    } steps[] = {
        {"the check lists it first among what it can't read",
         [](Volume& v, const Fault& fault) {
             const ConversionCheck checked = v.check();
             EXPECT_EQ(checked.problems, std::vector<std::string>{FC::unreadableProblem(1, "/Photos")}) << fault.name;
             EXPECT_EQ(checked.fileCount, 2) << fault.name;
         }},
        {"the files of a round: none below it counts as waiting or copied, and no round starts",
         [](Volume& v, const Fault& fault) {
             const auto files = FC::filesToCopy(v.source, v.target, v.cancellation);
             ASSERT_EQ(files.unreadable.size(), 1u) << fault.name;
             EXPECT_EQ(files.unreadable[0].path, "/Photos");
             EXPECT_TRUE(files.waiting.empty()) << fault.name;
             EXPECT_EQ(files.copied, (std::vector<std::string>{"/a.txt", "/z.txt"})) << fault.name;
             EXPECT_EQ(growErrorOf([&] { FC::requireReadable(files.unreadable); }), refusal(fault));
         }},
        {"the copier copies the rest, then fails with it, counting none of its bytes",
         [](Volume& v, const Fault& fault) {
             test::removeTree(v.target);
             v.sim.tree.makeDir("target");
             TreeCopier copier(v.source, v.target, 0, {}, ConversionCancellation::make(), {});
             EXPECT_EQ(growErrorOf([&] { copier.copyVolume(); }), refusal(fault));
             EXPECT_EQ(copier.done, 7);  // a.txt and z.txt
             EXPECT_EQ(listing(v.target), (std::map<std::string, std::string>{
                                              {"/a.txt", "file:alpha"}, {"/loop", "link:loop"}, {"/z.txt", "file:zz"}}))
                 << fault.name;
         }},
        {"the comparison fails with it, not with a mismatch",
         [](Volume& v, const Fault& fault) {
             EXPECT_EQ(growErrorOf([&] { FC::compare(v.source, v.target, 0, v.cancellation, {}); }), refusal(fault));
         }},
        {"the fingerprint before the old section goes",
         [](Volume& v, const Fault& fault) {
             EXPECT_EQ(growErrorOf([&] { FC::fingerprint(v.source, v.cancellation); }), refusal(fault));
         }},
    };
    for (const auto& step : steps) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(step.name) + ": " + fault.name);
            Volume v;
            Listing expected = listing(v.source);
            fault.leaves(expected);
            {
                FaultFs faults;
                fault.arrange(v, faults);
                step.run(v, fault);
            }
            // The step deleted and changed nothing of the source.
            EXPECT_EQ(listing(v.source), expected);
        }
    }
}

}  // namespace
}  // namespace dravik
