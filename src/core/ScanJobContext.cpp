/*
 * Supplies the read-only helpers the scan jobs share: the clock and age limit, the shown form of a
 * path, issue records for read failures, and the checks on names and file types. Failures pass
 * through `ReadError`, which reduces an exception or error number to plain data before
 * `appendReadIssue` sorts it into a permission problem or another read failure. Text from the
 * system and shown paths are repaired to valid UTF-8 on the way.
 */
#include "core/ScanJobContext.h"

#include <cerrno>
#include <system_error>

#include "core/PathRules.h"
#include "core/TessikError.h"
#include "core/TextRules.h"
#include "platform/Calendar.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

constexpr std::string_view kAccessLimitedTitle = "Access was limited";
constexpr std::string_view kAccessLimitedDetail = "Dravik skipped this location and kept the rest of the scan usable.";
constexpr std::string_view kUnreadableTitle = "An item could not be read";
constexpr std::string_view kExternalVolume = "External volume";

}  // namespace

// Takes the number only from the generic category, where the code is an errno value. Other
// exceptions get number 0, so `appendReadIssue` never treats them as permission failures.
ScanJobContext::ReadError ScanJobContext::ReadError::of(const std::exception& error) {
    if (auto* posix = dynamic_cast<const std::system_error*>(&error);
        posix && posix->code().category() == std::generic_category())
        return ReadError::posix(posix->code().value());
    if (auto* tessik = dynamic_cast<const TessikError*>(&error)) return {0, tessik->errorDescription()};
    return {0, repairedUTF8(error.what())};
}

ScanJobContext::ReadError ScanJobContext::ReadError::posix(int error) {
    // The system's sentence only: the path is shown apart, redacted.
    return {error, repairedUTF8(errnoText(error))};
}

// Members are initialized in the order they are declared. `homeURL` and `scope` read the policy
// parameter before it is moved into `policy`, so they must stay declared ahead of it.
ScanJobContext::ScanJobContext(SafePathPolicy policy_, std::optional<std::string> volumeName_, ScanServices services_)
    : homeURL(policy_.homeURL()),
      scope(policy_.scope()),
      volumeName(std::move(volumeName_)),
      policy(std::move(policy_)),
      services(services_) {
    requireDeveloperTools(services);
}

Date ScanJobContext::now() const { return services.clock->now(); }

Date ScanJobContext::cutoff(int days) const {
    // The clock is read once, so the calculation and its fallback use the same moment.
    const Date current = now();
    return Calendar::addingDays(current, -days).value_or(current);
}

// Paths below the base keep their tail; others show only their last component, which hides where
// they lie. With the home "/Users/me", "/Users/me/Library/x" becomes "~/Library/x" and "/opt/a/b"
// becomes "b".
std::string ScanJobContext::redactedPath(std::string_view path) const {
    const std::string item = PathRules::standardize(path);
    const std::string_view last = PathRules::lastComponent(item);
    std::string shown;
    if (!scope.isVolume()) {
        if (item == homeURL)
            shown = "~";
        else if (PathRules::isDescendant(item, homeURL))
            shown = "~" + (homeURL == "/" ? item : item.substr(homeURL.size()));
        else
            shown = std::string(last);
    } else {
        const std::string label = volumeName.value_or(std::string(kExternalVolume));
        // With a label "Disk" and the base "/Volumes/Disk", "/Volumes/Disk/a/b" becomes
        // "Disk:/a/b". The base "/" is handled apart because cutting its one character would also
        // remove the slash that separates the label from the rest.
        if (item == homeURL)
            shown = label + ":/";
        else if (PathRules::isDescendant(item, homeURL))
            shown = label + ":" + (homeURL == "/" ? item : item.substr(homeURL.size()));
        else
            shown = label + ":/" + std::string(last);
    }
    return repairedUTF8(shown);
}

void ScanJobContext::appendReadIssue(const std::string& path, const ReadError& error,
                                     std::vector<ScanIssue>& issues) const {
    // Both numbers mean refused access. Such issues get the fixed wording, and the error's own
    // description is not used.
    const bool permission = error.errorNumber == EACCES || error.errorNumber == EPERM;
    ScanIssue issue;
    issue.id = Uuid::random();
    issue.redactedPath = redactedPath(path);
    if (permission) {
        issue.kind = ScanIssue::Kind::permissionDenied;
        issue.title = kAccessLimitedTitle;
        issue.detail = kAccessLimitedDetail;
    } else {
        issue.kind = ScanIssue::Kind::unreadable;
        issue.title = kUnreadableTitle;
        issue.detail = error.description;
    }
    issues.push_back(std::move(issue));
}

void ScanJobContext::appendReadIssue(const std::string& path, const std::exception& error,
                                     std::vector<ScanIssue>& issues) const {
    appendReadIssue(path, ReadError::of(error), issues);
}

// EILSEQ is not a permission error, so the issue has the unreadable kind. Its path is still valid
// text because `redactedPath` repairs it.
bool ScanJobContext::admitsCandidatePath(const std::string& path, std::vector<ScanIssue>& issues) const {
    if (isValidUTF8(path)) return true;
    // Such a name cannot be stored, shown or named back to the system
    // faithfully, so the item is reported instead of offered.
    appendReadIssue(path, ReadError::posix(EILSEQ), issues);
    return false;
}

bool ScanJobContext::containsExcludedFileType(const std::string& path, const std::set<std::string>& extensions) const {
    // With nothing excluded, the disk is not touched.
    if (extensions.empty()) return false;
    const std::string item = PathRules::standardize(path);
    auto status = statNoFollow(item);
    // An item whose status cannot be read counts as not excluded, and so does a link, whatever it
    // points to.
    if (!status || status->type == FileType::symbolicLink) return false;
    auto excluded = [&](std::string_view name) {
        const std::string_view extension = PathRules::pathExtension(name);
        // The set holds lower-case extensions, so the name's is lowered first: "A.MOV" matches
        // "mov". A name without an extension never matches.
        return !extension.empty() && extensions.count(lowercased(extension)) > 0;
    };
    if (status->type == FileType::regular) return excluded(item);
    if (status->type != FileType::directory) return false;
    // Hidden entries and package contents count too; unreadable parts are passed over.
    DirectoryEnumerator::Options options;
    options.readsStatusOfFoldersOnly = true;  // a kind and a name are all this needs
    DirectoryEnumerator walk(item, options, [](const std::string&, int) { return true; });
    while (const auto* entry = walk.next()) {
        throwIfStopped(stop);
        // Only regular files are judged by name. A folder called "x.mov" does not match by itself,
        // though a file inside it can.
        if (entry->type != FileType::regular) continue;
        if (excluded(entry->name)) return true;
    }
    // A stop that arrives after the last entry, or during a walk that yields none, is caught here;
    // otherwise false could pass for a completed search.
    throwIfStopped(stop);
    return false;
}

}  // namespace dravik
