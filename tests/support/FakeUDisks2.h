#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dravik::test {

// udisks2's two calls that open a disk, served on the session bus for tests
// that run under rerunUnderSessionBus and point DBUS_SYSTEM_BUS_ADDRESS at
// it: Manager.ResolveDevice({"path": <device>}, {}) answers the block
// object of a device the test added (none for any other), and
// Block.OpenDevice(<mode>, {}) answers by the device's script: a descriptor
// of its image file opened in that mode, no descriptor at all, or an error
// name. Behind a closed gate OpenDevice calls wait unanswered until the
// gate opens. The methods that change disks (Block.Format,
// PartitionTable.CreatePartitionAndFormat, Partition.Delete and SetType,
// Filesystem.SetLabel, Mount, Unmount and Repair, Loop.Delete,
// Drive.PowerOff) are recorded with their arguments and answered by their
// own script; each block object's Drive property names a drive object.
// Served on a connection and thread of its own; every member may be called
// from any thread.
class FakeUDisks2 {
public:
    struct Answer {
        std::string errorName;     // empty: a descriptor of the image
        bool withoutDescriptor = false;  // an empty reply instead of the descriptor
    };
    struct Call {
        std::string method;  // "ResolveDevice" or "OpenDevice"
        std::string target;  // the device path asked for, or the block object opened
        std::string mode;    // OpenDevice only
        std::string sender;  // the caller's unique bus name
        bool interactive = false;  // the caller allowed interactive authorisation
        // The methods that change disks: their arguments written out, such
        // as `"exfat", {label: "Photos"}` (strings quoted, numbers decimal).
        std::string arguments;
    };

    FakeUDisks2();
    ~FakeUDisks2();

    // Whether the service reached the bus and owns its name.
    bool serving() const;
    // `device` ("/dev/<name>") is served by the object
    // /org/freedesktop/UDisks2/block_devices/<name> over `image`; it answers
    // with descriptors until scripted otherwise.
    void addDevice(const std::string& device, const std::string& image);
    // The answers to the device's next OpenDevice calls; the last one repeats.
    void script(const std::string& device, std::vector<Answer> answers);

    void closeGate();
    // Answers every waiting call and those that come later.
    void openGate();
    // Waits until `count` OpenDevice calls wait at the gate; false when
    // `limit` passed first.
    bool waitForWaiting(std::size_t count, std::chrono::milliseconds limit) const;
    // The error names the next calls that change disks answer with, one
    // each; an empty name is a success.
    void scriptWrites(std::vector<std::string> errorNames);

    // The most OpenDevice calls that waited at the gate at one time.
    std::size_t mostWaiting() const;

    std::vector<Call> calls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik::test
