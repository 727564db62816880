/*
 * Supplies the expected texts and ready-trashed folders that restore and removal tests work from.
 * TrashedCaches runs a real cleanup in its constructor and keeps the plan items beside the
 * receipt, so a test can hand that receipt, whole or cut to one row, to an executor of its own.
 * The failures that come back are flattened by reasonsOf and compared with the strings in the
 * reason namespace. The trash-list helpers look at the same Trash through an outside program, so
 * haveTrashList has to be asked first.
 */
#pragma once

// Receipts of real cleanups, for the tests that restore or remove their items.
#include <string>
#include <vector>

#include "ExecutorFixtures.h"
#include "OutsidePrograms.h"

namespace dravik::test {

// The reasons restoring and removing write, as the person reads them.
namespace reason {
inline const std::string noLongerInTrash = "The recovery copy is no longer in Trash.";
inline const std::string olderRecord =
    "This older recovery record cannot verify the Trash item. Restore it manually in Files.";
inline const std::string alreadyExists = "An item with the same name already exists at the original location.";
inline const std::string destinationElsewhere =
    "The restore destination is now on another mounted volume, so Dravik left the recovery copy in Trash.";
inline const std::string notRecordedCopy = "The item in Trash is not the recovery copy Dravik recorded.";
inline const std::string copyChanged = "The recovery item changed, so Dravik left it in Trash.";
inline const std::string restoreChangedWhileValidating =
    "The volume or restore destination changed while Dravik was validating it. The recovery copy remains in Trash.";
inline const std::string buildFolderGone = "The build folder these copies came from is gone, so they stayed in Trash.";
inline const std::string cargoBusy = "Cargo is building in this folder right now. Try again when it finishes.";
inline const std::string outsideRecordedRoot =
    "The recovery paths do not belong to the recorded volume, so Dravik left the item alone.";
inline const std::string otherVolume = "The connected volume is not the one recorded for this cleanup.";
inline const std::string recoveryContainsVolume =
    "The recovery item contains another mounted volume, so Dravik left it alone.";
// The escape is the typographic apostrophe. The tests compare whole strings, so a straight one
// here would no longer match.
inline const std::string notFound = "The operation couldn\u2019t be completed. No such file or directory.";
inline const std::string notPermitted = "The operation couldn\u2019t be completed. Operation not permitted.";

inline const std::string removalNotAllowed = "The system did not allow this recovery item to be removed.";
inline const std::string cannotVerify =
    "The recovery record cannot verify this Trash item, so Dravik left it alone.";
inline const std::string unapprovedItem =
    "Dravik didn't approve this item, so it stays in Trash until you restore or delete it.";
// Differs from notRecordedCopy only in its wording, yet the two are not interchangeable under an
// exact comparison.
inline const std::string notExactCopy = "The item in Trash is not the exact recovery copy Dravik recorded.";
inline const std::string changedInGrace =
    "The recovery item changed during its grace period, so Dravik left it alone.";
inline const std::string removalChangedWhileValidating =
    "The recovery item changed while Dravik was validating it, so Dravik left it alone.";
inline const std::string arrivedAgain =
    "This item was put back and moved to Trash again since this cleanup, so Dravik left it alone.";
inline const std::string notConfirmedRemoval = "The system did not confirm permanent removal.";
inline const std::string partlyRemoved =
    "Part of this item was permanently removed, so it can no longer be restored. The rest is still in Trash; empty "
    "the Trash in Files to remove it.";
}  // namespace reason

// A home folder whose cache folders went to the Trash through the executor;
// `receipt` is what the cleanup recorded.
struct TrashedCaches : CacheHome {
    std::vector<CleanupPlanItem> items;
    CleanupRecord receipt;

    // Makes one cache folder per name and trashes them all in a single cleanup. Tests pair
    // items[i] with receipt.recoveryItems[i], so both must keep the order of the names.
    explicit TrashedCaches(const std::vector<std::string>& names) {
        for (const auto& name : names) items.push_back(planItemFor(makeCache(name), ScanCategory::caches, name));
        FileSystemCleanupExecutor executor(home, FileSystemScanScope::home());
        receipt = executor.execute(planOf(items), Uuid::random(), {}).record;
        // A cleanup that moved only some folders would make later row indexes meaningless, so
        // construction fails here instead.
        if (receipt.recoveryItems.size() != names.size()) throw std::runtime_error("the fixture cleanup failed");
    }

    // The receipt narrowed to one row, as the model asks for a single restore.
    CleanupRecord only(std::size_t row) const {
        CleanupRecord narrowed = receipt;
        // at() throws for a row that does not exist. Totals such as movedBytes still describe the
        // whole cleanup, so compare against the row's own size.
        narrowed.recoveryItems = {receipt.recoveryItems.at(row)};
        return narrowed;
    }
};

// Keeps order and duplicates, so comparing the result with a vector checks the number of failures
// as well as their texts.
inline std::vector<std::string> reasonsOf(const std::vector<CleanupFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.reason);
    return out;
}

inline bool haveTrashList() { return runCommand({"trash-list", "--version"}).exitCode == 0; }

// What trash-cli lists of the home Trash: "<date> <time> <original path>" lines.
inline std::string trashListing() { return runCommand({"trash-list"}).output; }

// The leading space and the newline pin both ends of the path: looking for "/c/one" does not match
// a line that ends in "/c/one2" or "/x/c/one".
inline bool listsOriginal(const std::string& listing, const std::string& original) {
    return listing.find(" " + original + "\n") != std::string::npos;
}

}  // namespace dravik::test
