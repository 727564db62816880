/*
 * Describes the card shown while a search runs: a running total, a progress fraction and one row
 * per scan category. presentSearchCard puts it together, asking the helpers in MakeRoomSearchCards
 * for the summary, the row states and the wording of active rows. Progress may still be absent
 * when the search has just begun, and each step that reads it has an answer for that case. Nothing
 * is kept between calls, so the card is rebuilt in full from the latest progress.
 */
#include "screens/makeroom/MakeRoomSearchCard.h"

#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {

namespace MakeRoomSearchCards {

namespace {
std::string items(std::int64_t count) { return std::to_string(count) + (count == 1 ? " item" : " items"); }
}  // namespace

// Absent progress and a count of zero get different texts: the first means the search has not
// reported yet, the second that it has reported without a find.
std::string foundSummary(const std::optional<ScanProgressState>& progress) {
    if (!progress) return "Starting a read-only search…";
    if (progress->discoveredCount < 1) return "Nothing found yet";
    return SharedFormatters::shared().bytes(progress->discoveredBytes) + " found so far in " +
           items(progress->discoveredCount);
}

MakeRoomSearchCard::RowState rowState(const std::optional<ScanProgressState>& progress, ScanCategory category) {
    using State = MakeRoomSearchCard::RowState;
    // Before the first report the caches row is shown as active, so the card has one row at work
    // instead of seven idle-looking ones.
    if (!progress) return category == ScanCategory::caches ? State::active : State::waiting;
    // Without a default case, a compiler that checks enum switches can point out a newly added
    // state here. The return below covers a value outside the enum.
    switch (progress->state(category)) {
        case ScanProgressState::CategoryState::done: return State::done;
        case ScanProgressState::CategoryState::active: return State::active;
        case ScanProgressState::CategoryState::waiting: return State::waiting;
        case ScanProgressState::CategoryState::skipped: return State::skipped;
    }
    return State::waiting;
}

// Wording for a row that is active. The deeper Make Room search has its own text in each category,
// so a new category needs two.
std::string activity(ScanCategory category, bool isMakeRoomSearch) {
    switch (category) {
        case ScanCategory::caches:
            return isMakeRoomSearch ? "Checking smaller and newer regenerable caches" : "Checking regenerable caches";
        case ScanCategory::logs:
            return isMakeRoomSearch ? "Searching more recent logs and diagnostics" : "Reading old logs and diagnostics";
        case ScanCategory::installers:
            return isMakeRoomSearch ? "Searching Downloads for older installers" : "Finding old installers";
        case ScanCategory::trash:
            return isMakeRoomSearch ? "Checking whether Trash review is enabled" : "Reviewing the Trash";
        case ScanCategory::leftovers:
            return isMakeRoomSearch ? "Searching deeper for application leftovers" : "Checking application leftovers";
        case ScanCategory::largeFiles:
            return isMakeRoomSearch ? "Mapping large files for manual review" : "Mapping large personal files";
        case ScanCategory::developer:
            return isMakeRoomSearch ? "Searching for build output and developer caches"
                                    : "Finding build output and developer caches";
    }
    return "";
}

}  // namespace MakeRoomSearchCards

MakeRoomSearchCard presentSearchCard(const std::string& volumeName, const std::optional<ScanProgressState>& progress,
                                     bool isMakeRoomSearch) {
    using State = MakeRoomSearchCard::RowState;
    MakeRoomSearchCard card;
    card.title = "Looking for room on " + volumeName + "…";
    card.foundSummary = MakeRoomSearchCards::foundSummary(progress);
    // The key follows the bytes and not the wording, so a find of zero bytes changes the summary
    // text but leaves the key as it was.
    card.summaryKey = progress ? progress->discoveredBytes : 0;
    const std::int64_t done = progress ? progress->completedCategories : 0;
    // Until progress arrives, the spoken value reads "0 of 7 categories checked".
    const std::int64_t total = progress ? progress->totalCategories : 7;
    // The test avoids a division by zero and otherwise leaves progressValue at its default. The
    // casts keep the fraction: 3 of 7 gives about 0.43, where integer division would give 0.
    if (progress && progress->totalCategories > 0)
        card.progressValue = static_cast<double>(done) / static_cast<double>(progress->totalCategories);
    card.progressAccessibilityValue = std::to_string(done) + " of " + std::to_string(total) + " categories checked";

    // Rows follow the order of kAllScanCategories, whatever order the search finishes them in.
    for (ScanCategory category : kAllScanCategories) {
        MakeRoomSearchCard::Row row;
        row.category = category;
        row.state = MakeRoomSearchCards::rowState(progress, category);
        row.title = std::string(displayTitle(category));
        switch (row.state) {
            case State::done: row.symbol = "checkmark.circle.fill"; row.symbolColor = TXColor::accent; break;
            // An active row sets no symbol of its own; its title weight and activity text set it
            // apart.
            case State::active: break;
            case State::waiting: row.symbol = "circle"; break;
            case State::skipped: row.symbol = "minus.circle"; break;
        }
        row.titleSemibold = row.state == State::active;
        row.titleColor = row.state == State::done || row.state == State::active ? TXColor::text : TXColor::secondary;
        if (row.state == State::active) row.activity = MakeRoomSearchCards::activity(category, isMakeRoomSearch);
        // The totals of a finished category are added up from the candidates found so far, so each
        // done row walks the whole candidate list. Two caches of 300 and 200 bytes give a sum of
        // 500 and the ending "2 items". A category that finished without candidates says "Nothing
        // found".
        if (row.state == State::done) {
            std::int64_t bytes = 0;
            std::int64_t count = 0;
            // rowState gives done only when there is progress, so this test guards the
            // pointer-like access and does not select a separate case.
            if (progress)
                for (const ScanCandidate& c : progress->candidates)
                    if (c.category == category) {
                        // Saturating, so that extreme sizes stop at the limit instead of
                        // overflowing.
                        bytes = saturatingAdd(bytes, c.size);
                        ++count;
                    }
            row.status = count > 0 ? SharedFormatters::shared().bytes(bytes) + " · " + std::to_string(count) +
                                         (count == 1 ? " item" : " items")
                                   : "Nothing found";
        } else if (row.state == State::skipped) {
            row.status = "Not included";
        }
        // Built after activity and status are settled, because it joins both. An active row is
        // read as title and activity, a done or skipped one as title and status, and a waiting one
        // as its title alone.
        row.accessibilityLabel = row.title;
        if (row.activity) row.accessibilityLabel += ", " + *row.activity;
        if (!row.status.empty()) row.accessibilityLabel += ", " + row.status;
        card.rows.push_back(std::move(row));
    }
    // Only the Make Room search promises a finished plan on return; the other search says just
    // that it continues in the background.
    card.note = isMakeRoomSearch
                    ? "Read-only, so nothing is moved. You can leave this page; your plan will be ready when you’re back."
                    : "Read-only, so nothing is moved. You can use another page while the search continues.";
    return card;
}

}  // namespace dravik
