/*
 * Ties an item in a Trash folder to its ".trashinfo" record and reads what the record tells. The
 * record's path is worked out from the item's path alone, and both the arrival time and the
 * removal of a record start from that. Reading the original path takes the record's own path
 * instead and decodes its Path= line.
 */
#include "platform/TrashService.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace dravik {

namespace {

// A record is a few lines; anything larger is not one of ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, while "%4" is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the slash.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<std::string> TrashService::trashItemWithIntent(const std::string& item,
                                                             const std::optional<std::string>& volumeRoot,
                                                             const Intent& intent) {
    // Announced before the item is moved, with no value; an empty callback is skipped.
    if (intent) intent(std::nullopt);
    return trashItem(item, volumeRoot);
}

std::optional<std::string> trashRecordOriginalPath(const std::string& recordPath) {
    std::optional<FileBytes> bytes;
    try {
        bytes = AtomicFile::readBytes(recordPath, kMaxRecordBytes);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    const std::string_view text = bytes->view();
    // An empty record gives an empty string, which a caller can tell from the nothing returned for
    // an unreadable record or one without a usable path.
    if (text.empty()) return std::string();
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // The first Path= line decides: if it is badly encoded or empty, later lines are not
        // tried.
        if (line.starts_with("Path=")) {
            auto decoded = percentDecoded(line.substr(5));
            if (!decoded || decoded->empty()) return std::nullopt;
            return decoded;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> trashRecordPath(const std::string& trashedItem) {
    const auto nameStart = trashedItem.find_last_of('/');
    if (nameStart == std::string::npos || nameStart + 1 >= trashedItem.size()) return std::nullopt;
    const std::string folder = trashedItem.substr(0, nameStart);
    const auto folderStart = folder.find_last_of('/');
    // The item must lie directly in "files": /t/files/a gives /t/info/a.trashinfo, while
    // /t/files/d/a gives nothing, since only the top entry has a record.
    if (folderStart == std::string::npos || folder.compare(folderStart + 1, std::string::npos, "files") != 0)
        return std::nullopt;
    return folder.substr(0, folderStart) + "/info/" + trashedItem.substr(nameStart + 1) + ".trashinfo";
}

std::optional<double> trashArrivalTime(const std::string& trashedItem) {
    const auto record = trashRecordPath(trashedItem);
    if (!record) return std::nullopt;
    auto status = statNoFollow(*record);
    // The time comes from the record, not the item, whose own modification time says nothing about
    // when it was trashed.
    if (!status || status->type != FileType::regular) return std::nullopt;
    return static_cast<double>(status->modifiedTime.seconds) +
           static_cast<double>(status->modifiedTime.nanoseconds) / 1e9;
}

void removeTrashRecord(const std::string& trashedItem) {
    if (const auto record = trashRecordPath(trashedItem)) {
        try {
            // A record that cannot be removed is left behind without telling the caller.
            removeFile(*record);
        } catch (const std::system_error&) {
        }
    }
}

}  // namespace dravik
