#include "platform/TrashService.h"

#include "platform/FileSystem.h"

namespace dravik {

namespace {

// "<trash>/files/<name>" has its record at "<trash>/info/<name>.trashinfo".
std::optional<std::string> recordOf(const std::string& trashedItem) {
    const auto nameStart = trashedItem.find_last_of('/');
    if (nameStart == std::string::npos || nameStart + 1 >= trashedItem.size()) return std::nullopt;
    const std::string folder = trashedItem.substr(0, nameStart);
    const auto folderStart = folder.find_last_of('/');
    if (folderStart == std::string::npos || folder.compare(folderStart + 1, std::string::npos, "files") != 0)
        return std::nullopt;
    return folder.substr(0, folderStart) + "/info/" + trashedItem.substr(nameStart + 1) + ".trashinfo";
}

}  // namespace

std::optional<double> trashArrivalTime(const std::string& trashedItem) {
    const auto record = recordOf(trashedItem);
    if (!record) return std::nullopt;
    auto status = statNoFollow(*record);
    if (!status || status->type != FileType::regular) return std::nullopt;
    return static_cast<double>(status->modifiedTime.seconds) +
           static_cast<double>(status->modifiedTime.nanoseconds) / 1e9;
}

void removeTrashRecord(const std::string& trashedItem) {
    if (const auto record = recordOf(trashedItem)) {
        try {
            removeFile(*record);
        } catch (const std::system_error&) {
        }
    }
}

}  // namespace dravik
