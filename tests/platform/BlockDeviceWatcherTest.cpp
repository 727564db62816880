/*
 * Tests which kernel device events count as a change of disks, and how a running
 * BlockDeviceWatcher reports them. isBlockDeviceChange is fed hand-built messages, without any
 * device. The second test attaches and detaches a real loop device and skips where that, or
 * listening for events, is not possible. The watcher posts to a manual executor, so its callback
 * runs only when the test pumps.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "LoopDisk.h"
#include "ManualMainExecutor.h"
#include "TempTree.h"
#include "platform/BlockDeviceWatcher.h"

namespace dravik {
namespace {

// Builds an event's text with a NUL after every field, the last one too: the parts "a" and "b"
// give four bytes.
std::string message(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += part;
        out += '\0';
    }
    return out;
}

TEST(BlockDeviceWatcher, OnlyBlockDevicesAddedRemovedOrChangedCount) {
    struct Case {
        const char* what;
        std::string text;
        bool counts;
    };
    const std::string loop = "/devices/virtual/block/loop3";
    // The literal with the libudev header contains a NUL, so its length is given: 7 letters, the
    // NUL and 4 bytes make 12. The subsystem must match whole, so "blocks" fails, yet a last field
    // without its closing NUL still counts.
    const Case cases[] = {
        {"a loop device attached", message({"change@" + loop, "ACTION=change", "DEVPATH=" + loop, "SUBSYSTEM=block",
                                            "DEVNAME=loop3", "DEVTYPE=disk", "SEQNUM=4711"}),
         true},
        {"a partition added", message({"add@" + loop + "/loop3p1", "ACTION=add", "SUBSYSTEM=block", "DEVTYPE=partition"}),
         true},
        {"a disk removed", message({"remove@/devices/pci/sdb", "ACTION=remove", "SUBSYSTEM=block"}), true},
        {"a block device bound", message({"bind@" + loop, "ACTION=bind", "SUBSYSTEM=block"}), false},
        {"a block device moved", message({"move@" + loop, "ACTION=move", "SUBSYSTEM=block"}), false},
        {"a network device added", message({"add@/devices/virtual/net/veth0", "ACTION=add", "SUBSYSTEM=net"}), false},
        {"a USB device added", message({"add@/devices/usb1/1-1", "ACTION=add", "SUBSYSTEM=usb"}), false},
        {"udev's re-broadcast", std::string("libudev\0\xfe\xed\xca\xfe", 12) + message({"ACTION=add", "SUBSYSTEM=block"}),
         false},
        {"no header", message({"ACTION=add", "SUBSYSTEM=block"}), false},
        {"a prefix of the subsystem", message({"add@/x", "ACTION=add", "SUBSYSTEM=blocks"}), false},
        {"empty", std::string(), false},
        {"fields cut off", "add@/x" + std::string(1, '\0') + "ACTION=add" + std::string(1, '\0') + "SUBSYSTEM=block",
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(isBlockDeviceChange(c.text), c.counts) << c.what;
}

// As root: a loop device attached and then detached each reach the main
// thread as one post, however many events the kernel sends for it, and
// nothing arrives once the watcher is gone.
TEST(BlockDeviceWatcher, ALoopDeviceAttachedAndDetachedPostsOnceEach) {
    if (auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    test::TempTree tree;
    const std::string image = tree.path("blank.img");
    test::runOrThrow({"truncate", "-s", "8M", image});

    auto executor = std::make_shared<test::ManualMainExecutor>();
    // A plain int will do, since the callback runs inside runPending on this thread.
    int changes = 0;
    auto watcher = BlockDeviceWatcher::system(executor, [&] { ++changes; });
    if (!watcher) GTEST_SKIP() << "the kernel's device events cannot be listened to here";

    // The device attached now, detached whatever the test's outcome.
    struct Attached {
        std::string device;
        void attach(const std::string& file) {
            device = test::runOrThrow({"losetup", "--find", "--show", file});
            while (!device.empty() && device.back() == '\n') device.pop_back();
        }
        // The name is cleared before the command runs, so the destructor does not try a second
        // time, even if the command throws.
        void detach() { test::runOrThrow({"losetup", "--detach", std::exchange(device, std::string())}); }
        ~Attached() {
            try {
                if (!device.empty()) detach();
            } catch (const std::runtime_error&) {
                // Already gone.
            }
        }
    } loop;
    loop.attach(image);

    // No event here may just mean that the surroundings hide them, so the test skips. Once the
    // attach has been seen, a missing detach below is a failure.
    if (!executor->waitForJob()) GTEST_SKIP() << "no device events reach this namespace";
    // However many events the attach sent, one post waits until the main thread runs it.
    EXPECT_EQ(executor->pendingCount(), 1u);
    executor->runPending();
    EXPECT_EQ(changes, 1);

    loop.detach();
    ASSERT_TRUE(executor->waitForJob()) << "the detach reaches the main thread";
    EXPECT_EQ(executor->pendingCount(), 1u);
    executor->runPending();
    // At least 2 and not exactly 2: an event of the attach that arrived after the first pump has a
    // post of its own.
    EXPECT_GE(changes, 2);

    // A post still queued when the watcher goes does nothing.
    const int before = changes;
    loop.attach(image);
    ASSERT_TRUE(executor->waitForJob());
    // The job is already queued when the watcher goes, so the job itself must notice that and
    // leave the callback alone.
    watcher.reset();
    executor->runPending();
    EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace dravik
