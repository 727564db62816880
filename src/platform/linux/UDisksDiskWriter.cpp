/*
 * Turns each disk operation into a udisks2 method call and the answer into a DiskWriteResult. The
 * public methods supply the interface, the method name and a function that appends the arguments,
 * and some add one that reads the reply; call does the rest. It takes the lock, opens the bus if
 * needed, has resolve translate the kernel name into an object path, sends the message and hands
 * errors to answered.
 */
#include "platform/linux/UDisksDiskWriter.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/linux/SdBusThread.h"

namespace dravik {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManager = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kPartitionTable = "org.freedesktop.UDisks2.PartitionTable";
constexpr const char* kPartition = "org.freedesktop.UDisks2.Partition";
constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kLoop = "org.freedesktop.UDisks2.Loop";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";
constexpr std::string_view kDismissed = "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed";

DiskWriteResult failure(std::string sentence) { return {1, std::move(sentence) + "\n", {}}; }

DiskWriteResult unavailable() {
    return failure("udisks2 isn’t running on the system bus, so Dravik can’t ask to change the disk.");
}

// The udisks2 methods used here take an options dictionary that can't be left out, so a count of 0
// sends an empty one.
int emptyOptions(sd_bus_message* m) { return sd_bus_message_append(m, "a{sv}", 0); }

// One dictionary entry: the key "label", the variant's type "s", then the value. An empty label is
// still sent as an entry.
int labelOptions(sd_bus_message* m, const std::string& label) {
    return sd_bus_message_append(m, "a{sv}", 1, "label", "s", label.c_str());
}

// Tells a broken connection from a refusal by udisks2. An error name from the other side means a
// reply came through, so the errno counts only when there is no name or sd-bus made one from an
// errno ("System.Error."). Call it before drop, as it asks the bus itself.
bool connectionLost(sd_bus* bus, int result, const sd_bus_error& error) {
    if (sd_bus_is_open(bus) <= 0) return true;
    const std::string_view name = error.name != nullptr ? error.name : "";
    if (!name.empty() && !name.starts_with("System.Error.")) return false;
    return result == -ECONNRESET || result == -ENOTCONN || result == -EPIPE || result == -ESHUTDOWN;
}

// The order decides the text: a dismissed prompt and an absent service get fixed sentences even if
// the error carries a message. Otherwise the message wins, then the error name, then the errno
// text: -ENOMEM with neither gives "udisks2 failed: Cannot allocate memory". The result must be a
// negative errno.
DiskWriteResult answered(const sd_bus_error& error, int result) {
    const std::string_view name = error.name != nullptr ? error.name : "";
    if (name == kDismissed) return failure(UDisksDiskWriter::kCancelled);
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return unavailable();
    if (error.message != nullptr && *error.message != '\0') return failure(error.message);
    return failure("udisks2 failed: " + (name.empty() ? std::string(std::strerror(-result)) : std::string(name)));
}

// A block object's kernel name: udisks2 writes other bytes than letters and
// digits as "_" and two hexadecimal digits.
std::string deviceOfObject(std::string_view object) {
    const std::string_view last = object.substr(object.rfind('/') + 1);
    std::string name;
    for (std::size_t i = 0; i < last.size(); ++i) {
        // In "dm_2d0" the "_" is followed by "2d", the code of "-", and i moves past both digits,
        // giving "dm-0". An underscore without two hexadecimal digits after it is kept as it is;
        // the digit test also keeps stoi from throwing.
        if (last[i] == '_' && i + 2 < last.size() && std::isxdigit(static_cast<unsigned char>(last[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(last[i + 2]))) {
            name += static_cast<char>(std::stoi(std::string(last.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            name += last[i];
        }
    }
    return name;
}

}  // namespace

std::shared_ptr<DiskWriter> DiskWriter::udisks() { return std::make_shared<UDisksDiskWriter>(); }

UDisksDiskWriter::~UDisksDiskWriter() { drop(); }

// sd_bus_flush_close_unref returns null, which clears m_bus and makes the next call reconnect.
// Apart from the destructor, callers hold m_mutex.
void UDisksDiskWriter::drop() {
    if (m_bus != nullptr) m_bus = sd_bus_flush_close_unref(m_bus);
}

// Needs m_bus open and the lock held by call. This round trip comes before the operation itself,
// so a connection that is already dead fails here, before any change is asked for.
std::string UDisksDiskWriter::resolve(const std::string& device, DiskWriteResult& result) {
    SdBusCallResult resolved;
    const int r = sd_bus_call_method(m_bus, kService, kManagerPath, kManager, "ResolveDevice", &resolved.error,
                                     &resolved.reply, "a{sv}a{sv}", 1, "path", "s", ("/dev/" + device).c_str(), 0);
    if (r < 0) {
        if (connectionLost(m_bus, r, resolved.error)) drop();
        result = answered(resolved.error, r);
        return {};
    }
    const char* path = nullptr;
    // The reply is an array of object paths. For an unknown device it is empty and the read
    // returns 0; of several paths the first is taken.
    if (sd_bus_message_enter_container(resolved.reply, 'a', "o") <= 0 ||
        sd_bus_message_read(resolved.reply, "o", &path) <= 0 || path == nullptr) {
        result = failure("udisks2 doesn’t know " + device + ".");
        return {};
    }
    return path;
}

DiskWriteResult UDisksDiskWriter::call(const std::string& device, const char* interface, const char* method,
                                       const Arguments& arguments, const Reply& reply) {
    std::lock_guard lock(m_mutex);
    if (m_bus == nullptr) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return unavailable();
        // Lets polkit ask the person instead of refusing the call.
        if (sd_bus_set_allow_interactive_authorization(bus, 1) < 0) {
            sd_bus_flush_close_unref(bus);
            return unavailable();
        }
        // Stored only once interactive authorisation is set, so a kept connection has it for every
        // later call.
        m_bus = bus;
    }
    DiskWriteResult result;
    std::string object = resolve(device, result);
    if (object.empty()) return result;
    // Drive methods belong to another object than the disk's block object, so one more lookup
    // replaces the path.
    if (std::string_view(interface) == kDrive) {
        // The drive is the block object's "Drive" property.
        SdBusCallResult property;
        const char* drive = nullptr;
        const int r = sd_bus_get_property(m_bus, kService, object.c_str(), kBlock, "Drive", &property.error,
                                          &property.reply, "o");
        if (r < 0) return answered(property.error, r);
        // udisks2 gives "/" for a block device without a drive.
        if (sd_bus_message_read(property.reply, "o", &drive) <= 0 || drive == nullptr || std::string_view(drive) == "/")
            return failure(device + " has no drive that udisks2 can power down.");
        object = drive;
    }
    SdBusCallResult answer;
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(m_bus, &message, kService, object.c_str(), interface, method);
    // Each step runs only if the one before it succeeded. The unref runs either way, as it accepts
    // null.
    if (r >= 0) r = arguments(message);
    if (r >= 0) r = sd_bus_call(m_bus, message, kCallTimeoutMicroseconds, &answer.error, &answer.reply);
    sd_bus_message_unref(message);
    if (r < 0) {
        if (connectionLost(m_bus, r, answer.error)) drop();
        return answered(answer.error, r);
    }
    if (reply) reply(answer.reply, result);
    return result;
}

DiskWriteResult UDisksDiskWriter::createTable(const std::string& disk) {
    return call(disk, kBlock, "Format", [](sd_bus_message* m) {
        const int r = sd_bus_message_append(m, "s", "gpt");
        return r < 0 ? r : emptyOptions(m);
    });
}

DiskWriteResult UDisksDiskWriter::createPartition(const std::string& disk, std::int64_t offset, std::int64_t bytes,
                                                  const std::string& type, const std::string& fileSystem,
                                                  const std::string& label) {
    DiskWriteResult result = call(
        disk, kPartitionTable, "CreatePartitionAndFormat",
        [&](sd_bus_message* m) {
            // The casts matter: for "t" sd-bus takes an unsigned 64-bit value from the variable
            // arguments. The order is offset, size, partition type, partition name (left empty),
            // options, then the file system and its own options.
            int r = sd_bus_message_append(m, "ttss", static_cast<std::uint64_t>(offset),
                                          static_cast<std::uint64_t>(bytes), type.c_str(), "");
            if (r >= 0) r = emptyOptions(m);
            if (r >= 0) r = sd_bus_message_append(m, "s", fileSystem.c_str());
            return r < 0 ? r : labelOptions(m, label);
        },
        [](sd_bus_message* reply, DiskWriteResult& out) {
            const char* created = nullptr;
            if (sd_bus_message_read(reply, "o", &created) > 0 && created != nullptr) out.created = deviceOfObject(created);
        });
    // A status of 0 from this method thus promises a non-empty created.
    if (result.status == 0 && result.created.empty()) return failure("udisks2 didn’t say which partition it made.");
    return result;
}

// The partition has a block object of its own, so neither the disk nor the number is needed.
DiskWriteResult UDisksDiskWriter::deletePartition(const std::string&, const std::string& partition, int) {
    return call(partition, kPartition, "Delete", emptyOptions);
}

DiskWriteResult UDisksDiskWriter::setType(const std::string&, const std::string& partition, int,
                                          const std::string& type) {
    return call(partition, kPartition, "SetType", [&](sd_bus_message* m) {
        const int r = sd_bus_message_append(m, "s", type.c_str());
        return r < 0 ? r : emptyOptions(m);
    });
}

DiskWriteResult UDisksDiskWriter::format(const std::string& partition, const std::string& fileSystem,
                                         const std::string& label) {
    return call(partition, kBlock, "Format", [&](sd_bus_message* m) {
        const int r = sd_bus_message_append(m, "s", fileSystem.c_str());
        return r < 0 ? r : labelOptions(m, label);
    });
}

DiskWriteResult UDisksDiskWriter::setLabel(const std::string& partition, const std::string&, const std::string& label) {
    return call(partition, kFilesystem, "SetLabel", [&](sd_bus_message* m) {
        const int r = sd_bus_message_append(m, "s", label.c_str());
        return r < 0 ? r : emptyOptions(m);
    });
}

DiskWriteResult UDisksDiskWriter::repair(const std::string& partition, const std::string&) {
    return call(partition, kFilesystem, "Repair", emptyOptions, [&](sd_bus_message* reply, DiskWriteResult& out) {
        // sd-bus stores a "b" in an int, not a bool. The call can succeed and still answer false,
        // which becomes a failure here.
        int repaired = 0;
        if (sd_bus_message_read(reply, "b", &repaired) > 0 && !repaired)
            out = failure("udisks2 couldn’t repair " + partition + ".");
    });
}

// The file system and the wanted folder aren't passed on; the folder udisks2 picked comes back in
// created.
DiskWriteResult UDisksDiskWriter::mount(const std::string& partition, const std::string&, const std::string&) {
    return call(partition, kFilesystem, "Mount", emptyOptions, [](sd_bus_message* reply, DiskWriteResult& out) {
        const char* folder = nullptr;
        if (sd_bus_message_read(reply, "s", &folder) > 0 && folder != nullptr) out.created = folder;
    });
}

DiskWriteResult UDisksDiskWriter::unmount(const std::string& partition, const std::string&) {
    return call(partition, kFilesystem, "Unmount", emptyOptions);
}

DiskWriteResult UDisksDiskWriter::detachLoop(const std::string& disk) {
    return call(disk, kLoop, "Delete", emptyOptions);
}

DiskWriteResult UDisksDiskWriter::powerOff(const std::string& disk) {
    return call(disk, kDrive, "PowerOff", emptyOptions);
}

}  // namespace dravik
