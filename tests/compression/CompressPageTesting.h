/*
 * Gives tests of the Compress page two ways to set up their data from plain values.
 * RecordingCompressPort serves a page that talks to its port: a test writes the answers into
 * fields beforehand and reads the counters afterwards. PageCase goes without the port; its
 * inputs() turns values into the structure that dravik::present() takes. The two builders fill
 * such a case and meet by path under /home/ada, and cardNames() reduces the resulting cards to
 * strings that can be compared in one go.
 */
#pragma once

// The central model's side of the Compress page as a test sets it, and
// page inputs built from plain values.

#include <optional>
#include <string>
#include <vector>

#include "compression/CompressPort.h"
#include "compression/CompressPagePresentation.h"
#include "compression/CompressionModel.h"

namespace dravik::test {

// Answers what the test set and keeps what the page asked for.
class RecordingCompressPort final : public CompressPort {
public:
    bool startupVolumeSelected() const override { return startup; }
    bool canChangeVolume() const override { return canChange; }
    std::vector<std::string> excludedPaths() const override {
        // Counted inside a const method, hence the mutable counter.
        ++exclusionReads;
        return exclusions;
    }
    std::string homeFolder() const override { return home; }
    Date now() const override { return date; }
    void selectStartupVolume() override {
        ++startupSelections;
        // Set before touch(), so an observer that reads the port on this change already finds the
        // startup volume selected.
        startup = true;
        touch();
    }
    void openFullDiskAccessSettings() override { ++fullDiskAccessOpened; }
    Observation observeChanges(std::function<void()> changed) const override {
        // The observable hands over its counter value, which the page's callback does not take, so
        // a wrapper drops it.
        return m_changes.observe([changed = std::move(changed)](int) { changed(); });
    }

    // Tells the observers that something changed.
    void touch() { m_changes.set(m_changes.value() + 1); }

    // Writing these fields notifies nobody; a test that changes one while the page is observing
    // calls touch() afterwards.
    bool startup = true;
    bool canChange = true;
    std::vector<std::string> exclusions;
    std::string home = "/home/ada";
    Date date = Date::sinceReferenceDate(790000000);
    mutable int exclusionReads = 0;
    int startupSelections = 0;
    int fullDiskAccessOpened = 0;

private:
    Observable<int> m_changes{0};
};

// What the page reads, as values; inputs() points into them.
struct PageCase {
    bool available = true;
    bool startup = true;
    bool canChange = true;
    CompressionPhase phase = CompressionPhase::idle;
    std::optional<CompressionEstimate> estimate;
    std::vector<CompressionRunItem> running;
    std::optional<CompressionReceipt> result;
    std::vector<std::string> kept;
    CompressionCompressedFolders compressed;
    std::optional<CompressionReview> review;
    std::optional<std::string> error;
    std::optional<bool> fullDiskAccess;
    CompressPageState state;
    std::string home = "/home/ada";
    Date now = Date::sinceReferenceDate(790000000);

    // Pointers in the result lead into this case, so the case must outlive them and its optionals
    // must not be reset meanwhile. An empty optional becomes a null pointer, while running, kept
    // and compressed are passed even when empty.
    CompressPageInputs inputs() const {
        CompressPageInputs in;
        in.available = available;
        in.startupVolumeSelected = startup;
        in.canChangeVolume = canChange;
        in.phase = phase;
        in.estimate = estimate ? &*estimate : nullptr;
        in.running = &running;
        in.latestResult = result ? &*result : nullptr;
        in.keptCopies = &kept;
        in.compressedFolders = &compressed;
        in.review = review ? &*review : nullptr;
        in.error = error ? &*error : nullptr;
        in.fullDiskAccess = fullDiskAccess;
        // As the model offers them: finished, saving 1 MiB or more, not compressed.
        if (estimate && phase == CompressionPhase::idle) {
            for (const auto& item : estimate->items) {
                const auto it = compressed.find(item.folder.path);
                // An unfinished record does not count as compressed: a folder saving 1 MiB whose
                // record has finished set to false is still offered.
                const bool isCompressed = it != compressed.end() && it->second.finished;
                if (item.finished && item.savedBytes >= CompressionModel::kLeastOffered && !isCompressed)
                    in.compressible.push_back(item);
            }
        }
        in.home = home;
        in.now = now;
        in.state = state;
        return in;
    }
    CompressPagePresentation present() const { return dravik::present(inputs()); }
};

// Sizes are derived from the saving, so that saved < compressible < measured for a positive value:
// 10 gives 20 and 30. The path does not follow a changed PageCase::home.
inline CompressionEstimateItem estimateItem(const std::string& name, CompressionLocationKind kind, std::int64_t saved,
                                            bool finished = true) {
    CompressionEstimateItem item;
    item.folder = {"/home/ada/" + name, name, kind};
    item.savedBytes = saved;
    item.compressibleBytes = saved * 2;
    item.measuredBytes = saved * 3;
    item.finished = finished;
    return item;
}

inline CompressionReceipt::Folder compressedRecord(const std::string& name, std::int64_t before, std::int64_t after,
                                                   const std::string& kind = "toolchains", std::string path = {}) {
    CompressionReceipt::Folder folder;
    folder.name = name;
    // Without a path the record gets the one estimateItem() builds from the same name. Keyed by
    // that path in PageCase::compressed, it takes the item off the compressible list.
    folder.path = path.empty() ? "/home/ada/" + name : std::move(path);
    folder.kind = kind;
    folder.changedFiles = 3;
    folder.bytesBefore = before;
    folder.bytesAfter = after;
    folder.finished = true;
    return folder;
}

// The card's name as the tests list them.
inline std::string cardName(const CompressPageCard& card) {
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, CompressIntroductionCard>) return "introduction";
            if constexpr (std::is_same_v<T, CompressCheckedKindsCard>) return "checked";
            if constexpr (std::is_same_v<T, CompressSummaryCard>) return "summary";
            if constexpr (std::is_same_v<T, CompressKindCard>) return "kind:" + c.title;
            if constexpr (std::is_same_v<T, CompressNotCountedCard>) return "notCounted";
            if constexpr (std::is_same_v<T, CompressRunProgressCard>) return "progress";
            if constexpr (std::is_same_v<T, CompressResultCard>) return "result";
            if constexpr (std::is_same_v<T, CompressKeptCopiesCard>) return "kept";
            if constexpr (std::is_same_v<T, CompressedFoldersCard>) return "compressed";
            if constexpr (std::is_same_v<T, CompressEmptyState>)
                return c.kind == CompressEmptyState::Kind::startupOnly ? "startupOnly" : "unavailable";
            // A card type without a branch above still compiles and shows up as "?" in the list.
            return "?";
        },
        card);
}

inline std::vector<std::string> cardNames(const CompressPagePresentation& p) {
    std::vector<std::string> out;
    for (const auto& card : p.cards) out.push_back(cardName(card));
    return out;
}

}  // namespace dravik::test
