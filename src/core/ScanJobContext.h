#pragma once

#include <exception>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileSystemScanProfile.h"
#include "core/FileSystemScanScope.h"
#include "core/SafePathPolicy.h"
#include "core/ScanIssue.h"
#include "core/ScanServices.h"
#include "platform/Date.h"

namespace dravik {

// What every category job of a scan reads and no job changes: where the
// scan looks, what the person left out, where time, installed apps and
// worker threads come from, and the scan's stop request. The scanner fills
// it in before the jobs start; the job groups hold it by const reference.
// The operations here only read the disk; each checks `stop` where it walks.
struct ScanJobContext {
    // A failure to read one item, kept as data so that pool workers hand
    // it back without sharing an exception object between threads.
    struct ReadError {
        int errorNumber = 0;  // errno of a failed system call, else 0
        std::string description;

        static ReadError of(const std::exception& error);
        static ReadError posix(int error);
    };

    ScanJobContext(SafePathPolicy policy, std::optional<std::string> volumeName, ScanServices services);

    std::string homeURL;  // the policy's, standardized
    FileSystemScanScope scope;
    std::optional<std::string> volumeName;
    SafePathPolicy policy;
    FileSystemScanProfile profile = FileSystemScanProfile::standard;
    std::vector<std::string> exclusions;
    std::set<std::string> excludedFileExtensions;  // lower case, without the dot
    std::set<std::string> excludedApplicationIDs;
    bool includePersonalFolders = false;
    // Not scan data: where time, installed apps and worker threads come
    // from, and the scan's stop request.
    ScanServices services;
    std::stop_token stop;

    Date now() const;
    // The calendar's date `days` days before now; now when it gives none.
    Date cutoff(int days) const;

    // The path as the person sees it: "~/…" in the home scope, "<volume>:/…"
    // on another volume; always valid UTF-8.
    std::string redactedPath(std::string_view path) const;
    // "Access was limited" for a permission failure, else "An item could not be read".
    void appendReadIssue(const std::string& path, const ReadError& error, std::vector<ScanIssue>& issues) const;
    void appendReadIssue(const std::string& path, const std::exception& error, std::vector<ScanIssue>& issues) const;
    // False, with one issue, when `path` is not valid UTF-8.
    bool admitsCandidatePath(const std::string& path, std::vector<ScanIssue>& issues) const;
    // Whether the item is, or holds, a regular file with one of `extensions`
    // (lower case, no dot). Links are never followed nor counted.
    bool containsExcludedFileType(const std::string& path, const std::set<std::string>& extensions) const;
};

}  // namespace dravik
