/*
 * Imitates a disk service whose devices are image files, with answers that a test scripts. Device
 * lookups map a path to a bus object, opens return a descriptor of the image or a scripted
 * failure, and the remaining operations are merely written down and answered with fixed results. A
 * gate can hold opens back so that a test sees how many are outstanding at once. Scripts and
 * records are shared under a mutex, whereas held messages belong to the bus thread, so the gate is
 * drained there.
 */
#include "FakeUDisks2.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "FakeBusService.h"
#include "platform/linux/SdBusThread.h"

namespace dravik::test {
namespace {

constexpr const char* kName = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kBlockPrefix = "/org/freedesktop/UDisks2/block_devices";
constexpr const char* kDrivePrefix = "/org/freedesktop/UDisks2/drives";

// The arguments still to be read in `m`, written out: strings quoted,
// arrays in brackets, dictionary entries as "key: value".
std::string rendered(sd_bus_message* m) {
    // Reading moves the message on, so the arguments can be rendered once. A string "ext4"
    // followed by a dictionary with label "A" gives "ext4", {"label": "A"}.
    std::string out;
    char type = 0;
    const char* contents = nullptr;
    // Peeking gives 0 at the end of the current container as well as at the end of the message,
    // which is what ends a recursive call.
    while (sd_bus_message_peek_type(m, &type, &contents) > 0) {
        if (!out.empty()) out += ", ";
        if (type == 'a' || type == 'e' || type == 'v' || type == 'r') {
            if (sd_bus_message_enter_container(m, type, contents) < 0) break;
            std::string inner = rendered(m);
            if (type == 'e') {
                // An entry is rendered as key, separator, value, so the first separator is the one
                // to turn into a colon, given a key without ", " in it. Later ones belong to the
                // value: "k", [1, 2] becomes "k": [1, 2].
                const auto comma = inner.find(", ");
                if (comma != std::string::npos) inner.replace(comma, 2, ": ");
            }
            // An array whose element type starts with "{" is a dictionary, and an empty one still
            // shows as {}. Entries, variants and structs add no brackets of their own.
            out += type == 'a' ? (contents[0] == '{' ? "{" + inner + "}" : "[" + inner + "]") : inner;
            sd_bus_message_exit_container(m);
            continue;
        }
        if (type == 's' || type == 'o') {
            const char* text = nullptr;
            if (sd_bus_message_read_basic(m, type, &text) < 0) break;
            out += type == 's' ? "\"" + std::string(text) + "\"" : std::string(text);
        } else if (type == 't') {
            std::uint64_t value = 0;
            if (sd_bus_message_read_basic(m, type, &value) < 0) break;
            out += std::to_string(value);
        } else if (type == 'b') {
            // sd-bus stores a boolean through an int pointer; a bool would be too small for it.
            int value = 0;
            if (sd_bus_message_read_basic(m, type, &value) < 0) break;
            out += value ? "true" : "false";
        } else {
            out += "?";
            // Skipping an unhandled type moves past it; otherwise the loop would peek at the same
            // value for ever.
            if (sd_bus_message_skip(m, std::string(1, type).c_str()) < 0) break;
        }
    }
    return out;
}

}  // namespace

struct FakeUDisks2::Impl {
    struct Device {
        std::string object;
        std::string image;
        // Holds at least one answer at all times, which the index arithmetic in answer() needs.
        std::vector<Answer> answers{Answer{}};
        // Counts the opens answered since the script was set and may run past its end.
        std::size_t next = 0;
    };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Device> devices;  // by device path; guarded by mutex
    std::vector<Call> calls;                // guarded by mutex
    std::deque<std::string> writeAnswers;   // guarded by mutex
    bool gateClosed = false;                // guarded by mutex
    // The size of `waiting` as other threads may see it, since the vector itself is left to the
    // bus thread.
    std::size_t waitingCount = 0;           // guarded by mutex
    std::size_t mostWaiting = 0;            // guarded by mutex
    // Holds one reference per message, dropped when the gate opens or on destruction.
    std::vector<sd_bus_message*> waiting;   // bus thread only

    // Comes after the state above, so the handlers find it constructed, and is destroyed before
    // it.
    SdBusThread bus{[this] { return open(); }};

    sd_bus* open() {
        static const sd_bus_vtable manager[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ResolveDevice", "a{sv}a{sv}", "ao", &Impl::onResolve, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable block[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("OpenDevice", "sa{sv}", "h", &Impl::onOpen, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Format", "sa{sv}", "", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_PROPERTY("Drive", "o", &Impl::driveOf, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("CreatePartitionAndFormat", "ttssa{sv}sa{sv}", "o", &Impl::onWrite,
                          SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable partition[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Delete", "a{sv}", "", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("SetType", "sa{sv}", "", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable filesystem[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("SetLabel", "sa{sv}", "", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Mount", "a{sv}", "s", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Unmount", "a{sv}", "", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Repair", "a{sv}", "b", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable loop[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Delete", "a{sv}", "", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable drive[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("PowerOff", "a{sv}", "", &Impl::onWrite, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        // Devices are added after the bus has been set up, so block devices and drives are
        // registered by path prefix. Their handlers take the actual object from the path of the
        // call.
        return openFakeService({kName},
                               {{kManagerPath, "org.freedesktop.UDisks2.Manager", manager},
                                {kBlockPrefix, "org.freedesktop.UDisks2.Block", block, true},
                                {kBlockPrefix, "org.freedesktop.UDisks2.PartitionTable", table, true},
                                {kBlockPrefix, "org.freedesktop.UDisks2.Partition", partition, true},
                                {kBlockPrefix, "org.freedesktop.UDisks2.Filesystem", filesystem, true},
                                {kBlockPrefix, "org.freedesktop.UDisks2.Loop", loop, true},
                                {kDrivePrefix, "org.freedesktop.UDisks2.Drive", drive, true}},
                               this);
    }

    // Locks the mutex itself, so callers must not hold it. An absent sender is stored as an empty
    // string, and an error when asking for the authorization flag counts as not allowed.
    void record(sd_bus_message* m, std::string method, std::string target, std::string mode) {
        const char* sender = sd_bus_message_get_sender(m);
        std::lock_guard lock(mutex);
        calls.push_back({std::move(method), std::move(target), std::move(mode), sender != nullptr ? sender : "",
                         sd_bus_message_get_allow_interactive_authorization(m) > 0, {}});
    }

    static int onResolve(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        std::string device;
        int r = sd_bus_message_enter_container(m, 'a', "{sv}");
        if (r < 0) return r;
        while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            const char* contents = nullptr;
            if ((r = sd_bus_message_read(m, "s", &key)) < 0 ||
                (r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0)
                return r;
            // Other keys, and a path that is not text, are skipped; without a usable path `device`
            // stays empty. The second dictionary is not read.
            if (std::string_view(key) == "path" && contents != nullptr && std::string_view(contents) == "s") {
                const char* value = nullptr;
                if ((r = sd_bus_message_read(m, "v", "s", &value)) < 0) return r;
                device = value;
            } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
                return r;
            }
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        }
        // Recorded before the lookup, so requests for unknown devices show up too.
        impl.record(m, "ResolveDevice", device, "");
        std::string object;
        {
            std::lock_guard lock(impl.mutex);
            if (auto found = impl.devices.find(device); found != impl.devices.end()) object = found->second.object;
        }
        sd_bus_message* reply = nullptr;
        if ((r = sd_bus_message_new_method_return(m, &reply)) < 0) return r;
        // An "ao" argument is a count followed by that many paths. An unknown device thus gets an
        // empty array rather than an error.
        if (object.empty())
            r = sd_bus_message_append(reply, "ao", 0);
        else
            r = sd_bus_message_append(reply, "ao", 1, object.c_str());
        // With no bus given, the reply goes out on the connection it was created for.
        if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        // A positive result tells sd-bus that the call has been dealt with.
        return r < 0 ? r : 1;
    }

    static int driveOf(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error*) {
        // The drive takes the last path element of its block object: block_devices/sdb belongs to
        // drives/sdb. A partition sdb1 likewise gets drives/sdb1 and does not share its disk's
        // drive.
        const std::string object = path;
        return sd_bus_message_append(reply, "o", (kDrivePrefix + object.substr(object.rfind('/'))).c_str());
    }

    static int onWrite(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        const std::string interface = sd_bus_message_get_interface(m);
        const std::string member = sd_bus_message_get_member(m);
        const std::string object = sd_bus_message_get_path(m);
        const std::string arguments = rendered(m);
        const char* sender = sd_bus_message_get_sender(m);
        std::string errorName;
        {
            // Recording the call and taking its scripted answer under one lock keeps both in the
            // same order. The object is not checked against `devices`, so writes to unknown
            // objects succeed too.
            std::lock_guard lock(impl.mutex);
            // The last part of the interface name is kept, which tells Partition.Delete from
            // Loop.Delete.
            impl.calls.push_back({interface.substr(interface.rfind('.') + 1) + "." + member, object, "",
                                  sender != nullptr ? sender : "",
                                  sd_bus_message_get_allow_interactive_authorization(m) > 0, arguments});
            // Each write uses up one entry. An empty name means success, and so does a script that
            // has run out.
            if (!impl.writeAnswers.empty()) {
                errorName = impl.writeAnswers.front();
                impl.writeAnswers.pop_front();
            }
        }
        if (!errorName.empty()) return sd_bus_reply_method_errorf(m, errorName.c_str(), "scripted");
        // Formatting block_devices/sdb answers block_devices/sdbp1. That object is not added to
        // `devices`, so opening it fails until the test adds a matching device.
        if (member == "CreatePartitionAndFormat") return sd_bus_reply_method_return(m, "o", (object + "p1").c_str());
        if (member == "Mount") return sd_bus_reply_method_return(m, "s", "/media/person/Untitled");
        if (member == "Repair") return sd_bus_reply_method_return(m, "b", 1);
        return sd_bus_reply_method_return(m, "");
    }

    static int onOpen(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        const char* mode = nullptr;
        if (const int r = sd_bus_message_read(m, "s", &mode); r < 0) return r;
        impl.record(m, "OpenDevice", sd_bus_message_get_path(m), mode);
        bool hold = false;
        {
            std::lock_guard lock(impl.mutex);
            // The gate is checked and the call counted under one lock, so a waiting test sees a
            // count that matches the decision.
            hold = impl.gateClosed;
            if (hold) {
                impl.mostWaiting = std::max(impl.mostWaiting, ++impl.waitingCount);
                impl.changed.notify_all();
            }
        }
        if (hold) {
            // The extra reference keeps the message alive after this handler returns. Returning 1
            // without a reply leaves the caller waiting.
            impl.waiting.push_back(sd_bus_message_ref(m));
            return 1;  // answered when the gate opens
        }
        return impl.answer(m);
    }

    // Answers one OpenDevice call by its device's script.
    int answer(sd_bus_message* m) {
        const std::string object = sd_bus_message_get_path(m);
        const char* mode = nullptr;
        // onOpen() has already read the mode, so reading starts again from the first argument.
        sd_bus_message_rewind(m, true);
        if (const int r = sd_bus_message_read(m, "s", &mode); r < 0) return r;
        Answer reply;
        std::string image;
        {
            std::lock_guard lock(mutex);
            // The map is keyed by device path but the call names an object, hence the search
            // through the values.
            const auto device = std::find_if(devices.begin(), devices.end(),
                                             [&](const auto& entry) { return entry.second.object == object; });
            if (device == devices.end())
                return sd_bus_reply_method_errorf(m, "org.freedesktop.UDisks2.Error.Failed", "No such object");
            Device& d = device->second;
            // The last answer repeats: with two answers, successive opens use index 0, 1, 1 and so
            // on.
            reply = d.answers[std::min(d.next, d.answers.size() - 1)];
            ++d.next;
            // Copied so that opening the file and replying happen without the lock.
            image = d.image;
        }
        if (!reply.errorName.empty()) return sd_bus_reply_method_errorf(m, reply.errorName.c_str(), "scripted");
        if (reply.withoutDescriptor) return sd_bus_reply_method_return(m, "");
        // "rw" opens for writing as well; any other mode gives a read-only descriptor.
        const int fd = ::open(image.c_str(), (std::string_view(mode) == "rw" ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) return sd_bus_reply_method_errorf(m, "org.freedesktop.UDisks2.Error.Failed", "cannot open");
        // The reply holds a duplicate of the descriptor, so ours can be closed whether or not
        // sending worked.
        const int r = sd_bus_reply_method_return(m, "h", fd);
        ::close(fd);
        return r;
    }
};

FakeUDisks2::FakeUDisks2() : m_impl(std::make_unique<Impl>()) { serving(); }

FakeUDisks2::~FakeUDisks2() {
    // `waiting` is bus thread state, so it is emptied there, while Impl still exists. Calls still
    // held get no reply from here.
    m_impl->bus.call([this] {
        for (sd_bus_message* m : m_impl->waiting) sd_bus_message_unref(m);
        m_impl->waiting.clear();
    });
}

bool FakeUDisks2::serving() const {
    return test::serving(m_impl->bus);
}

void FakeUDisks2::addDevice(const std::string& device, const std::string& image) {
    // Object path elements allow letters, digits and "_" only.
    std::string name = device.substr(device.rfind('/') + 1);
    // For example, /dev/disk/by-id/usb-A becomes usb_A. A device given without a slash is used
    // whole.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::lock_guard lock(m_impl->mutex);
    // Adding a device again replaces its image and resets its script.
    m_impl->devices[device] = Impl::Device{std::string(kBlockPrefix) + "/" + name, image};
}

void FakeUDisks2::script(const std::string& device, std::vector<Answer> answers) {
    std::lock_guard lock(m_impl->mutex);
    // Throws std::out_of_range unless addDevice() came first.
    Impl::Device& d = m_impl->devices.at(device);
    // An empty script falls back to one default answer, since size() - 1 in answer() would wrap
    // around on an empty vector.
    d.answers = answers.empty() ? std::vector<Answer>{Answer{}} : std::move(answers);
    d.next = 0;
}

void FakeUDisks2::scriptWrites(std::vector<std::string> errorNames) {
    std::lock_guard lock(m_impl->mutex);
    // Replaces whatever was left of an earlier script.
    m_impl->writeAnswers.assign(errorNames.begin(), errorNames.end());
}

void FakeUDisks2::closeGate() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->gateClosed = true;
}

void FakeUDisks2::openGate() {
    {
        std::lock_guard lock(m_impl->mutex);
        // Opened before the held calls are drained, so opens handled from here on are answered
        // directly. Any that saw the gate closed are in `waiting` by the time the bus thread runs
        // the task below.
        m_impl->gateClosed = false;
    }
    m_impl->bus.call([this] {
        for (sd_bus_message* m : m_impl->waiting) {
            // Answered in order of arrival, which decides who gets which scripted answer. answer()
            // locks the mutex, so it must not be held here.
            m_impl->answer(m);
            sd_bus_message_unref(m);
        }
        m_impl->waiting.clear();
        if (sd_bus* connection = m_impl->bus.connection()) sd_bus_flush(connection);
        std::lock_guard lock(m_impl->mutex);
        // Reset after the replies are sent; `mostWaiting` keeps its peak.
        m_impl->waitingCount = 0;
    });
}

bool FakeUDisks2::waitForWaiting(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_impl->mutex);
    // The count drops back to 0 when the gate opens, so this is meant to be called while the gate
    // is closed. Gives false if the limit passes first.
    return m_impl->changed.wait_for(lock, limit, [&] { return m_impl->waitingCount >= count; });
}

std::size_t FakeUDisks2::mostWaiting() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->mostWaiting;
}

std::vector<FakeUDisks2::Call> FakeUDisks2::calls() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->calls;
}

}  // namespace dravik::test
