// The raw-disk authoriser: files this process may use are opened directly;
// any other device through udisks2 on the system bus, here a fake service on
// a private bus answering with an image file's descriptor or an error.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "MissingTool.h"
#include "Environment.h"
#include "FakeDiskAuthorizer.h"
#include "FakeUDisks2.h"
#include "LoopDisk.h"
#include "ProcessProbe.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "GrowErrorText.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using Call = test::FakeUDisks2::Call;

constexpr const char* kDevice = "/dev/dravik-test-sdz";  // no such node: only the service can open it
// The object path that ResolveDevice has to yield for kDevice; OpenDevice calls are checked
// against it below.
constexpr const char* kObject = "/org/freedesktop/UDisks2/block_devices/dravik_test_sdz";
// The error udisks2 gives when the user closes the password prompt. It has to surface as a
// cancellation, not as a refusal.
constexpr const char* kDismissed = "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed";

// A 1 MiB image: 2,048 sectors of 512 bytes.
std::string makeImage(const test::TempTree& tree, const std::string& name = "disk.img") {
    return tree.makeSparseFile(name, 1 << 20);
}

// Reads the image through a separate stream, so a check sees what reached the file rather than
// what the store holds. Bytes past the end of the file stay null, as the string is filled before
// the read.
std::string bytesAt(const std::string& file, std::streamoff offset, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes;
}

// The system bus is the private session bus the test runs on.
struct BusFixture {
    // Declared before environment, whose initialiser makes the home folder inside it.
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.makeDir("home")};
    BusFixture() {
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Has to happen before an authoriser connects, which is why the tests create the fixture
        // first. The fake service and the authoriser then meet on the same bus.
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", session != nullptr ? session : "");
    }
};

// Flattens each call to one string so that a whole exchange can be compared in order: OpenDevice
// shows its mode, as in "OpenDevice rw", and other methods show their target.
std::vector<std::string> methodsOf(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.method + " " + (c.method == "OpenDevice" ? c.mode : c.target));
    return out;
}

// A sender is the unique name the bus gives a connection, so the size of this set is the number of
// connections that made the calls.
std::set<std::string> sendersOf(const std::vector<Call>& calls) {
    std::set<std::string> out;
    for (const Call& c : calls) out.insert(c.sender);
    return out;
}

TEST(DiskAuthorizer, AFileThisProcessMayUseIsOpenedDirectlyWithoutTheService) {
    // Outside a private session bus the test runs itself again under one and returns. This has to
    // come before the fixture, which copies the session bus address.
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    BusFixture f;
    test::FakeUDisks2 udisks;
    ASSERT_TRUE(udisks.serving());
    const std::string image = makeImage(f.tree);
    DiskAuthorizer authorizer;

    EXPECT_NO_THROW(authorizer.checkAccess(image));
    const auto store = authorizer.open(image);
    EXPECT_EQ(store->sectorSize(), 512);
    EXPECT_EQ(store->sectorCount(), 2048u);
    // 0x5A is 'Z', and sector 3 starts at byte 3 * 512 = 1536, where the check below reads.
    store->write(Bytes(512, 0x5A), 3);
    store->synchronize();
    EXPECT_EQ(bytesAt(image, 3 * 512, 2), "ZZ");
    EXPECT_EQ(authorizer.openReadOnly(image)->sectorCount(), 2048u);
    // The service was up and reachable, so an empty call list shows that the direct path was
    // chosen and not merely fallen back on.
    EXPECT_TRUE(udisks.calls().empty());
}

// A real block device this process may open (as root) brings its own
// geometry and needs no service: without one, any request would fail.
TEST(DiskAuthorizer, ABlockDeviceItMayUseIsOpenedDirectly) {
    if (auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    test::TempTree tree;
    test::LoopDisk disk(tree.path("disk.img"), 8 << 20, {{2048, 8192, "0700", "", "DATA"}});
    // With nullptr there is no service to ask, and a request for one would fail with kCannotAsk,
    // as the refusal test shows.
    DiskAuthorizer authorizer(nullptr);
    EXPECT_NO_THROW(authorizer.checkAccess(disk.device()));
    const auto store = authorizer.open(disk.device());
    EXPECT_EQ(store->sectorSize(), 512);
    // 8 MiB / 512 = 16,384 sectors: the whole disk, not the 8,192 sectors of its partition.
    EXPECT_EQ(store->sectorCount(), (8u << 20) / 512);
    EXPECT_EQ(authorizer.openReadOnly(disk.device())->sectorCount(), (8u << 20) / 512);
}

TEST(DiskAuthorizer, OpensThroughTheServiceAndAsksAgainAfterADismissal) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    BusFixture f;
    test::FakeUDisks2 udisks;
    ASSERT_TRUE(udisks.serving());
    const std::string image = makeImage(f.tree);
    udisks.addDevice(kDevice, image);
    // The first open is dismissed; the empty answer lets the next one through.
    udisks.script(kDevice, {{kDismissed}, {}});
    DiskAuthorizer authorizer;

    EXPECT_EQ(test::growErrorOf([&] { authorizer.open(kDevice); }), GrowError::cancelled().description());
    const auto store = authorizer.open(kDevice);
    // The store reports the device that was asked for, not the image behind the descriptor.
    EXPECT_EQ(store->path(), kDevice);
    EXPECT_EQ(store->sectorCount(), 2048u);
    // 0x41 is 'A'; sector 7 starts at byte 3584.
    store->write(Bytes(512, 0x41), 7);
    store->synchronize();
    EXPECT_EQ(bytesAt(image, 7 * 512, 2), "AA") << "the descriptor writes to the device";
    EXPECT_EQ(authorizer.openReadOnly(kDevice)->sectorCount(), 2048u);
    EXPECT_NO_THROW(authorizer.checkAccess(kDevice));

    const auto calls = udisks.calls();
    // Four requests make eight calls. Each request resolves the device again before opening it,
    // also after the dismissal, so no object path is kept between requests. The last pair belongs
    // to checkAccess, which asks for write access.
    EXPECT_EQ(methodsOf(calls), (std::vector<std::string>{
                                    std::string("ResolveDevice ") + kDevice, "OpenDevice rw",
                                    std::string("ResolveDevice ") + kDevice, "OpenDevice rw",
                                    std::string("ResolveDevice ") + kDevice, "OpenDevice r",
                                    std::string("ResolveDevice ") + kDevice, "OpenDevice rw"}));
    for (const Call& call : calls) {
        // Without the interactive flag udisks2 would refuse instead of letting the user authorise
        // the request.
        EXPECT_TRUE(call.interactive) << call.method;
        if (call.method == "OpenDevice") {
            EXPECT_EQ(call.target, kObject);
        }
    }
    EXPECT_EQ(sendersOf(calls).size(), 1u) << "one held connection serves every call";
}

TEST(DiskAuthorizer, RefusalsOfTheServiceBecomeSentences) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    BusFixture f;
    test::FakeUDisks2 udisks;
    ASSERT_TRUE(udisks.serving());
    udisks.addDevice(kDevice, makeImage(f.tree));
    struct Row {
        const char* what;
        test::FakeUDisks2::Answer answer;
        std::string error;
    };
    // Both NotAuthorized variants give the same sentence, while a plain failure and a successful
    // reply without a descriptor both mean the device can't be opened.
    const std::vector<Row> rows = {
        {"refused", {"org.freedesktop.UDisks2.Error.NotAuthorized"}, DiskAuthorizer::kNotAllowed},
        {"refused, may ask", {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"}, DiskAuthorizer::kNotAllowed},
        {"dismissed", {kDismissed}, "Cancelled. Nothing was written"},
        {"failed", {"org.freedesktop.UDisks2.Error.Failed"}, DiskAuthorizer::kCannotOpen},
        {"no descriptor", {"", true}, DiskAuthorizer::kCannotOpen},
    };
    DiskAuthorizer authorizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One answer is scripted for three requests, so the fake has to go on giving its last
        // answer.
        udisks.script(kDevice, {row.answer});
        EXPECT_EQ(test::growErrorOf([&] { authorizer.open(kDevice); }), row.error);
        EXPECT_EQ(test::growErrorOf([&] { authorizer.openReadOnly(kDevice); }), row.error);
        EXPECT_EQ(test::growErrorOf([&] { authorizer.checkAccess(kDevice); }), row.error);
    }
    // This device was never added to the fake, so the service is reached but doesn't know it:
    // cannot open, as opposed to cannot ask.
    EXPECT_EQ(test::growErrorOf([&] { authorizer.open("/dev/dravik-test-unknown"); }), DiskAuthorizer::kCannotOpen);
    EXPECT_EQ(test::growErrorOf([&] { DiskAuthorizer(nullptr).open(kDevice); }), DiskAuthorizer::kCannotAsk);
}

TEST(DiskAuthorizer, WithoutTheServiceOrABusNoRequestCanStart) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    BusFixture f;
    // The bus is running here, but nothing on it provides udisks2.
    DiskAuthorizer onBus;
    EXPECT_EQ(test::growErrorOf([&] { onBus.open(kDevice); }), DiskAuthorizer::kCannotAsk);

    // No socket exists at this path, so even connecting fails. A new authoriser is used because
    // the first may already hold a connection to the old address.
    f.environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + f.tree.path("no-bus"));
    DiskAuthorizer noBus;
    EXPECT_EQ(test::growErrorOf([&] { noBus.openReadOnly(kDevice); }), DiskAuthorizer::kCannotAsk);
    EXPECT_EQ(test::growErrorOf([&] { noBus.checkAccess(kDevice); }), DiskAuthorizer::kCannotAsk);
}

TEST(DiskAuthorizer, ASecondCallerWaitsForTheFirstAndReusesItsConnection) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    BusFixture f;
    test::FakeUDisks2 udisks;
    ASSERT_TRUE(udisks.serving());
    udisks.addDevice(kDevice, makeImage(f.tree));
    udisks.addDevice("/dev/dravik-test-sdy", makeImage(f.tree, "other.img"));
    auto authorizer = std::make_shared<DiskAuthorizer>();

    // With the gate closed a call stays pending in the fake, like a prompt that nobody has
    // answered yet.
    udisks.closeGate();
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::string firstError;
    std::string secondError;
    std::jthread a([&] { firstError = test::growErrorOf([&] { first = authorizer->open(kDevice)->sectorCount(); }); });
    // The second thread starts only once the first call is waiting in the service, which fixes who
    // comes first.
    ASSERT_TRUE(udisks.waitForWaiting(1, 60s));
    std::jthread b([&] {
        secondError =
            test::growErrorOf([&] { second = authorizer->openReadOnly("/dev/dravik-test-sdy")->sectorCount(); });
    });
    // The second prompt must not come while the first is shown.
    EXPECT_FALSE(udisks.waitForWaiting(2, 300ms));
    udisks.openGate();
    // Both threads must have ended before their results are read; the joins also make the writes
    // to the captured variables visible here.
    a.join();
    b.join();
    EXPECT_EQ(firstError, "");
    EXPECT_EQ(secondError, "");
    EXPECT_EQ(first, 2048u);
    EXPECT_EQ(second, 2048u);
    // Checked over the whole run, so it also covers the time after the gate opened.
    EXPECT_EQ(udisks.mostWaiting(), 1u);
    const auto calls = udisks.calls();
    // ResolveDevice and OpenDevice for each of the two devices, all from one sender.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(sendersOf(calls).size(), 1u);
}

// A message bus daemon of the test's own at `socket`, stopped on request.
class OwnBus {
public:
    explicit OwnBus(const std::string& socket) : m_socket(socket) {
        ::unlink(socket.c_str());
        const std::string address = "--address=unix:path=" + socket;
        // With --nofork the daemon stays the process that was spawned, so m_pid is the right one
        // to signal and wait for.
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", address.c_str(), nullptr};
        if (::posix_spawn(&m_pid, "/usr/bin/dbus-daemon", nullptr, nullptr, const_cast<char* const*>(argv),
                          environ) != 0)
            m_pid = -1;
        // Ready once the socket accepts connections.
        if (m_pid > 0) test::eventually([&] { return accepts(); });
    }
    ~OwnBus() { stop(); }
    // Makes a real connection each time, so a daemon that started but doesn't answer on its socket
    // counts as not running.
    bool running() const { return m_pid > 0 && accepts(); }
    void stop() {
        // Makes a second stop harmless, such as the destructor's after an explicit call. It also
        // keeps -1 away from kill, where it would signal every process this user may signal.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        // Waiting reaps the child and ensures the daemon is gone before another one takes over the
        // same socket path.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    std::string address() const { return "unix:path=" + m_socket; }

private:
    // Tries a client connection and drops it at once. The steps stop at the first failure, and the
    // bus object is released whether or not they succeeded.
    bool accepts() const {
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0) return false;
        const bool ok = sd_bus_set_address(bus, address().c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
                        sd_bus_start(bus) >= 0;
        sd_bus_flush_close_unref(bus);
        return ok;
    }

    std::string m_socket;
    // Above zero while a daemon is running; -1 before the start, after a failed spawn and after
    // stop.
    pid_t m_pid = -1;
};

TEST(DiskAuthorizer, ReconnectsOnceWhenTheBusWentAwayBetweenCalls) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "dbus-daemon is not installed";
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.makeDir("home"));
    const std::string socket = tree.path("bus");
    const std::string image = makeImage(tree);
    // Lives outside the block below, so the connection it holds outlasts the daemon it was made
    // to.
    DiskAuthorizer authorizer;
    {
        OwnBus bus(socket);
        ASSERT_TRUE(bus.running());
        // Both variables are set before the fake service starts, so that it and the authoriser use
        // this daemon whichever bus they ask for.
        environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
        test::FakeUDisks2 udisks;
        ASSERT_TRUE(udisks.serving());
        udisks.addDevice(kDevice, image);
        // Opens the connection that goes stale when the block ends. The fake service is destroyed
        // before the bus, in reverse order of declaration.
        EXPECT_EQ(authorizer.open(kDevice)->sectorCount(), 2048u);
    }
    OwnBus bus(socket);  // the same address, a new daemon
    ASSERT_TRUE(bus.running());
    test::FakeUDisks2 udisks;
    ASSERT_TRUE(udisks.serving());
    udisks.addDevice(kDevice, image);
    // The held connection leads to a daemon that no longer exists, yet a single request must
    // succeed, with no error for the caller to retry.
    EXPECT_EQ(test::growErrorOf([&] { authorizer.openReadOnly(kDevice); }), "");
    const auto calls = udisks.calls();
    // The new service sees exactly one pair of calls, so reconnecting doesn't send the request
    // twice.
    EXPECT_EQ(methodsOf(calls),
              (std::vector<std::string>{std::string("ResolveDevice ") + kDevice, "OpenDevice r"}));
}

TEST(FakeDiskAuthorizer, StandsForTheAuthoriserOverImageFiles) {
    test::TempTree tree;
    // The image's file name matches the last part of the device path: images/disk9 stands for
    // /dev/disk9.
    tree.makeSparseFile("images/disk9", 1 << 20);
    test::FakeDiskAuthorizer authorizer(tree.path("images"));
    EXPECT_EQ(authorizer.open("/dev/disk9")->sectorCount(), 2048u);
    authorizer.setBehaviour(test::FakeDiskAuthorizer::Behaviour::cancels);
    EXPECT_EQ(test::growErrorOf([&] { authorizer.openReadOnly("/dev/disk9"); }), "Cancelled. Nothing was written");
    authorizer.setBehaviour(test::FakeDiskAuthorizer::Behaviour::refuses);
    EXPECT_EQ(test::growErrorOf([&] { authorizer.checkAccess("/dev/disk9"); }), DiskAuthorizer::kNotAllowed);
    using R = test::FakeDiskAuthorizer::Request;
    // Requests are recorded in order, including the cancelled and the refused one, so a test can
    // tell what was asked for even when nothing was opened.
    EXPECT_EQ(authorizer.requests(), (std::vector<R>{{"open", "/dev/disk9"}, {"openReadOnly", "/dev/disk9"},
                                                     {"checkAccess", "/dev/disk9"}}));
}

}  // namespace
}  // namespace dravik
