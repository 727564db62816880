#pragma once

#include <string>

namespace dravik {

struct FileStatus;

// The seam through which tests make the platform's file-system calls fail
// or lie: every path-taking call of the platform layer asks the installed
// injector first. Production code never installs one; the check is one
// atomic load. Tests install one for their own duration (see FaultFs in
// tests/support).
namespace fault {

// `sync` is asked before every flush to stable storage (fsync and its
// fallbacks), so that a test can refuse one and see the order of writes,
// syncs and renames in its log.
enum class Operation { stat, open, list, read, write, rename, remove, create, link, other, sync };

class Injector {
public:
    virtual ~Injector() = default;
    // Called before the operation on `path` (the full path of the entry
    // concerned; for a rename, the source, then the destination with
    // Operation::create). A non-zero errno makes the call fail with it.
    virtual int before(Operation, const std::string& /*path*/) { return 0; }
    // May change what a stat of `path` reports (for example its device).
    virtual void adjust(const std::string& /*path*/, FileStatus& /*status*/) {}
};

// Installs `injector` (nullptr removes it). The caller keeps ownership and
// must remove it before destroying it.
void install(Injector* injector);
Injector* current();

// Shorthands for the platform's own calls.
int check(Operation operation, const std::string& path);
void adjust(const std::string& path, FileStatus& status);

}  // namespace fault
}  // namespace dravik
