#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/DirectoryHandle.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/PercentEncoding.h"
#include "platform/PosixError.h"
#include "platform/RelativeFileOperations.h"
#include "platform/TrashLocations.h"
#include "platform/TrashService.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kRecordSuffix = ".trashinfo";
constexpr std::uint32_t kTrashFolderMode = 0700;
// Names tried before giving up; far more than any Trash holds of one name.
constexpr int kMaxAttempts = 10000;

// Paths here come standardized from the caller ("/a/b", no "." or "..",
// no trailing "/").
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `path` below `root`, without the leading "/"; nothing when it is not inside.
std::optional<std::string> relativeTo(const std::string& path, const std::string& root) {
    if (root == "/") return path.size() > 1 ? std::optional(path.substr(1)) : std::nullopt;
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
        return std::nullopt;
    return path.substr(root.size() + 1);
}

bool isStandardAbsolute(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// `name` cut to at most `maxBytes`, never inside a UTF-8 sequence (a name
// that is not UTF-8 is cut where the bytes say, backing off at most three).
std::string cutAtCharacterBoundary(std::string_view name, std::size_t maxBytes) {
    if (name.size() <= maxBytes) return std::string(name);
    std::size_t cut = maxBytes;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back) --cut;
    if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut = maxBytes;
    return std::string(name.substr(0, cut));
}

// "name", then "name 2", "name 3"…, each short enough that the record's
// name "<name>.trashinfo" fits in one directory entry as well.
std::string candidateName(std::string_view name, int attempt) {
    const std::string suffix = attempt == 1 ? std::string() : " " + std::to_string(attempt);
    return cutAtCharacterBoundary(name, kMaxNameBytes - kRecordSuffix.size() - suffix.size()) + suffix;
}

std::string localDeletionDate() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Opens a Trash folder (`name` in `parent`, or `path` itself when there is
// no parent handle), making it with 0700 when missing. A link, a
// non-folder or a folder of another owner is refused.
DirectoryHandle openTrashFolder(const DirectoryHandle* parent, const std::string& path, std::string_view name) {
    auto open = [&](int* error) {
        return parent ? DirectoryHandle::openAt(*parent, name, error) : DirectoryHandle::open(path, error);
    };
    int error = 0;
    auto folder = open(&error);
    if (!folder && error == ENOENT) {
        if (parent) {
            error = makeDirectoryAt(*parent, name, kTrashFolderMode);
        } else {
            const std::string enclosing = parentOf(path);
            try {
                createDirectories(enclosing, kTrashFolderMode);
                error = 0;
            } catch (const std::system_error& e) {
                error = e.code().value();
            }
            if (error == 0) {
                error = fault::check(fault::Operation::create, path);
                if (error == 0 && ::mkdir(path.c_str(), kTrashFolderMode) != 0) error = errno;
            }
        }
        if (error != 0 && error != EEXIST) throw PosixError(error, path);
        folder = open(&error);
    }
    if (!folder) {
        if (error == ELOOP || error == ENOTDIR) throw TrashFolderRefused(path);
        throw PosixError(error, path);
    }
    auto status = folder->status(&error);
    if (!status) throw PosixError(error, path);
    if (status->type != FileType::directory || status->owner != TrashLocations::currentUserID())
        throw TrashFolderRefused(path);
    return std::move(*folder);
}

struct OpenTrash {
    DirectoryHandle files;
    DirectoryHandle info;
};

OpenTrash openTrash(const TrashLocations::Trash& trash) {
    const std::string& base = trash.base;
    DirectoryHandle folder = openTrashFolder(nullptr, base, {});
    DirectoryHandle files = openTrashFolder(&folder, folder.childPath("files"), "files");
    DirectoryHandle info = openTrashFolder(&folder, folder.childPath("info"), "info");
    return {std::move(files), std::move(info)};
}

// The volume's Trash, the preferred form first; a form that is refused or
// cannot be made gives way to the next, and the last one's failure stands.
OpenTrash openVolumeTrash(const std::string& root) {
    const auto forms = TrashLocations::allForVolume(root, TrashLocations::currentUserID());
    for (std::size_t i = 0; i + 1 < forms.size(); ++i) {
        try {
            return openTrash(forms[i]);
        } catch (const std::exception&) {
        }
    }
    return openTrash(forms.back());
}

// Creates the record exclusively and writes it whole; a record that cannot
// be written is removed again. Returns 0 or the errno (EEXIST: name taken).
int writeRecord(const DirectoryHandle& info, const std::string& name, std::string_view text) {
    const std::string full = info.childPath(name);
    if (int injected = fault::check(fault::Operation::create, full)) return injected;
    Fd fd(::openat(info.descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return errno;
    int error = fault::check(fault::Operation::write, full);
    while (error == 0 && !text.empty()) {
        ssize_t n = ::write(fd.get(), text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (error == 0 && ::close(fd.release()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(info.descriptor(), name.c_str(), 0);
        return error == EEXIST ? EIO : error;
    }
    return 0;
}

class FreedesktopTrashService final : public TrashService {
public:
    std::optional<std::string> trashItem(const std::string& item,
                                         const std::optional<std::string>& volumeRoot) override {
        return trashItemWithIntent(item, volumeRoot, {});
    }

    std::optional<std::string> trashItemWithIntent(const std::string& item,
                                                   const std::optional<std::string>& volumeRoot,
                                                   const Intent& intent) override {
        const std::string& path = item;
        if (!isStandardAbsolute(path) || path == "/") throw PosixError(EINVAL, item);
        const std::string name = lastComponentOf(path);
        int error = 0;
        auto parent = DirectoryHandle::open(parentOf(path), &error);
        if (!parent) throw PosixError(error, path);
        if (!parent->statAt(name, &error)) throw PosixError(error, path);

        if (volumeRoot && !isStandardAbsolute(*volumeRoot)) throw PosixError(EINVAL, *volumeRoot);
        OpenTrash trash = volumeRoot ? openVolumeTrash(*volumeRoot) : openTrash(TrashLocations::home());
        // A volume's Trash records paths relative to the volume's root.
        const std::string recorded = volumeRoot ? relativeTo(path, *volumeRoot).value_or(path) : path;
        const std::string record =
            "[Trash Info]\nPath=" + percentEncoded(recorded, true) + "\nDeletionDate=" + localDeletionDate() + "\n";

        for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
            const std::string trashName = candidateName(name, attempt);
            const std::string recordName = trashName + std::string(kRecordSuffix);
            if (intent) {
                // A name seen taken is passed over before it is announced, so
                // that the announced name is nearly always the one taken.
                if (trash.info.statAt(recordName) || trash.files.statAt(trashName)) continue;
                intent(trash.files.childPath(trashName));
            }
            error = writeRecord(trash.info, recordName, record);
            if (error == EEXIST) continue;
            if (error != 0) throw PosixError(error, trash.info.childPath(recordName));
            error = renameExclusiveAt(*parent, name, trash.files, trashName);
            if (error == 0) return trash.files.childPath(trashName);
            removeFileAt(trash.info, recordName);
            if (error == EEXIST) continue;  // an entry without a record holds that name
            throw PosixError(error, path);
        }
        throw PosixError(EEXIST, path);
    }
};

}  // namespace

TrashService& TrashService::system() {
    static FreedesktopTrashService service;
    return service;
}

}  // namespace dravik
