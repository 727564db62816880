// The disk writer for an ordinary user, against a fake udisks2 on a
// private bus that stands in for the system bus: each step is one method
// on the right object, with its exact arguments and interactive
// authorisation allowed; a dismissed prompt cancels with nothing written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "Environment.h"
#include "FakeUDisks2.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "platform/linux/UDisksDiskWriter.h"

namespace dravik {
namespace {

using Call = test::FakeUDisks2::Call;
constexpr const char* kBlocks = "/org/freedesktop/UDisks2/block_devices/";

// Sets up the fake service and points the system bus address at the session bus, so a writer
// created afterwards talks to the fake. Tests therefore build this before the writer.
struct Bus {
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.makeDir("home")};
    test::FakeUDisks2 udisks;

    Bus() {
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", session != nullptr ? session : "");
        // All three devices share one sparse 1 MiB image; the tests compare the recorded calls and
        // not the image's contents.
        const std::string image = tree.makeSparseFile("disk.img", 1 << 20);
        for (const char* device : {"/dev/sdb", "/dev/sdb1", "/dev/loop3"}) udisks.addDevice(device, image);
    }

    // The calls that change disks, as "<method> <object> (<arguments>)".
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const Call& c : udisks.calls()) {
            // Looking up a device changes nothing, so lookups are left out of the list and of the
            // interactive check.
            if (c.method == "ResolveDevice") continue;
            EXPECT_TRUE(c.interactive) << c.method;
            // Only the last part of the object path is kept, so ".../block_devices/sdb1" is listed
            // as "sdb1".
            out.push_back(c.method + " " + c.target.substr(c.target.rfind('/') + 1) + " (" + c.arguments + ")");
        }
        return out;
    }
};

TEST(UDisksDiskWriter, CallsOneMethodPerStepWithItsArguments) {
    // The test needs a private bus. Outside one, it hands over to a rerun of itself under a
    // session bus and does nothing more here.
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    Bus bus;
    ASSERT_TRUE(bus.udisks.serving());
    UDisksDiskWriter writer;

    EXPECT_EQ(writer.createTable("sdb").status, 0);
    // Offset and size are in bytes: 1 << 20 is 1048576 and 200 << 20 is 209715200, as listed in
    // the call below.
    const DiskWriteResult created =
        writer.createPartition("sdb", 1 << 20, 200 << 20, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "vfat", "EFI");
    EXPECT_EQ(created.status, 0) << created.output;
    EXPECT_EQ(created.created, "sdbp1");
    // Quotes, a slash and a newline must arrive unchanged, since the label travels as a typed
    // D-Bus value and not as command text.
    EXPECT_EQ(writer.format("sdb1", "exfat", "My \"Photos\"/\nnew").status, 0);
    // The disk name and the partition number don't show up in the recorded call: the partition's
    // own object is enough. The same holds for deletePartition below.
    EXPECT_EQ(writer.setType("sdb", "sdb1", 1, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7").status, 0);
    EXPECT_EQ(writer.setLabel("sdb1", "exfat", "Trips").status, 0);
    EXPECT_EQ(writer.repair("sdb1", "exfat").status, 0);
    // The requested folder is not passed on; the mount point comes back from the service in
    // created, and the caller must use that one.
    const DiskWriteResult mounted = writer.mount("sdb1", "exfat", "/ignored");
    EXPECT_EQ(mounted.created, "/media/person/Untitled");
    EXPECT_EQ(writer.unmount("sdb1", "/media/person/Untitled").status, 0);
    EXPECT_EQ(writer.deletePartition("sdb", "sdb1", 1).status, 0);
    EXPECT_EQ(writer.powerOff("sdb").status, 0);
    EXPECT_EQ(writer.detachLoop("loop3").status, 0);

    // The whole list is compared, so an extra call, a missing one or a changed order fails too.
    EXPECT_EQ(bus.writes(),
              (std::vector<std::string>{
                  R"(Block.Format sdb ("gpt", {}))",
                  R"(PartitionTable.CreatePartitionAndFormat sdb (1048576, 209715200, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "", {}, "vfat", {"label": "EFI"}))",
                  "Block.Format sdb1 (\"exfat\", {\"label\": \"My \"Photos\"/\nnew\"})",
                  R"(Partition.SetType sdb1 ("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", {}))",
                  R"(Filesystem.SetLabel sdb1 ("Trips", {}))",
                  R"(Filesystem.Repair sdb1 ({}))",
                  R"(Filesystem.Mount sdb1 ({}))",
                  R"(Filesystem.Unmount sdb1 ({}))",
                  R"(Partition.Delete sdb1 ({}))",
                  R"(Drive.PowerOff sdb ({}))",
                  R"(Loop.Delete loop3 ({}))",
              }));
    // One connection for all of them.
    std::set<std::string> senders;
    // The bus gives each connection its own unique name, so a single sender means a single
    // connection. Lookups count here as well.
    for (const Call& c : bus.udisks.calls()) senders.insert(c.sender);
    EXPECT_EQ(senders.size(), 1u);
}

TEST(UDisksDiskWriter, ADismissedPromptCancelsAndTheNextCallAsksAgain) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    Bus bus;
    UDisksDiskWriter writer;
    // One scripted answer per write, in order: prompt dismissed, authorisation refused, then an
    // empty entry for success.
    bus.udisks.scriptWrites({"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed",
                             "org.freedesktop.UDisks2.Error.NotAuthorized", ""});

    const DiskWriteResult dismissed = writer.format("sdb1", "exfat", "Photos");
    EXPECT_EQ(dismissed.status, 1);
    // A dismissed prompt gives the fixed cancel text, which lets a caller tell it from a failure;
    // the refusal below passes on the service's own message.
    EXPECT_EQ(dismissed.output, std::string(UDisksDiskWriter::kCancelled) + "\n");
    const DiskWriteResult refused = writer.format("sdb1", "exfat", "Photos");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "scripted\n");
    EXPECT_EQ(writer.format("sdb1", "exfat", "Photos").status, 0);
    // All three attempts reached the service, so neither a cancel nor a refusal is remembered and
    // the next call asks again.
    EXPECT_EQ(bus.writes().size(), 3u);

    // A device udisks2 doesn't know is never written.
    const DiskWriteResult unknown = writer.format("sdz1", "exfat", "X");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.output, "udisks2 doesn’t know sdz1.\n");
    // The count stays at 3 because the failed lookup ends the call before a write is sent.
    EXPECT_EQ(bus.writes().size(), 3u);
}

TEST(UDisksDiskWriter, SaysSoWhenThereIsNoService) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.makeDir("home")};
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The bus itself is reachable here but no fake is started, so this covers a missing service
    // and not a missing bus.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", session != nullptr ? session : "");
    UDisksDiskWriter writer;  // nobody owns the service's name
    const DiskWriteResult result = writer.format("sdb1", "exfat", "Photos");
    EXPECT_EQ(result.status, 1);
    // The failure comes back as a status and a readable message, as for a refused write, so
    // callers need no separate path for it.
    EXPECT_EQ(result.output, "udisks2 isn’t running on the system bus, so Dravik can’t ask to change the disk.\n");
}

}  // namespace
}  // namespace dravik
