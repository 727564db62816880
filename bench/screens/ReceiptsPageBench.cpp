// The Cleanup Receipts page: building it and painting it once with 10,000
// receipts, the one on show holding 5,000 items, should cost at most twice
// the same with 10 receipts of 2 items (the ratio is printed by main).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLayout>
#include <QPainter>

#include "platform/Clock.h"
#include "screens/cleanup/CleanupReceiptsPort.h"
#include "screens/views/cleanup/CleanupHistoryView.h"

namespace {

using namespace dravik;

// Builds the receipts page over a model held in memory and renders it into an image, at two sizes
// of history. The clock stands still and the model never changes or notifies, so the two cases
// differ only in their data. buildAndPaint fills the model before the timed loop, and each
// iteration then makes, lays out, paints and destroys one page.
class StillClock final : public Clock {
public:
    Date now() const override { return Date::since1970(1'780'000'000.0); }
    std::uint64_t continuousNanoseconds() const override { return 0; }
    bool sleepUntil(std::uint64_t, std::stop_token) override { return false; }
};

class ReceiptsModel final : public CleanupReceiptsPort {
public:
    // The pointers lead into `receipts`, so that vector must not grow while a page may still hold
    // them.
    std::vector<const CleanupRecord*> selectedVolumeHistory() const override {
        std::vector<const CleanupRecord*> all;
        all.reserve(receipts.size());
        for (const CleanupRecord& r : receipts) all.push_back(&r);
        return all;
    }
    // The first receipt is the one on show although no id is selected, so the large one has to be
    // pushed first. Null when there are no receipts.
    const CleanupRecord* selectedHistoryRecord() const override { return receipts.empty() ? nullptr : &receipts[0]; }
    const std::optional<Uuid>& selectedHistoryID() const override { return m_none; }
    std::uint64_t historyVersion() const override { return 1; }
    const StorageVolume& selectedVolume() const override { return volume; }
    bool isVolumeConnected(const CleanupRecord&) const override { return true; }
    bool isScanning() const override { return false; }
    CleanupActivity cleanupActivity() const override { return CleanupActivity::idle; }
    void setSelectedHistoryID(std::optional<Uuid>) override {}
    void setSection(AppSection) override {}
    void openTrash(const CleanupRecord&) override {}
    void restore(const CleanupRecord&, std::optional<Uuid>) override {}
    Observation observe(std::function<void()>) const override { return Observation(); }

    std::vector<CleanupRecord> receipts;
    StorageVolume volume{"startup", "Macintosh HD", "/", 1'000'000'000'000, 250'000'000'000, true};

private:
    // A member because selectedHistoryID returns a reference.
    std::optional<Uuid> m_none;
};

// Totals follow from the items: two items add 1,000,000 and 1,000,001 bytes and give 2 locations
// and 20 moved items.
CleanupRecord receipt(std::size_t items, double secondsAgo) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.completedAt = StillClock().now() - secondsAgo;
    r.recoveryState = RecoveryState::available;
    r.categories = {ScanCategory::caches, ScanCategory::logs};
    for (std::size_t i = 0; i < items; ++i) {
        RecoveryItem item;
        item.id = Uuid::random();
        item.displayName = "Cache " + std::to_string(i);
        item.originalPath = "/home/ann/Library/Caches/app-" + std::to_string(i);
        item.size = 1'000'000 + static_cast<std::int64_t>(i);
        r.recoveryItems.push_back(item);
        r.movedBytes += item.size;
    }
    r.movedLocationCount = static_cast<std::int64_t>(items);
    r.movedItemCount = r.movedLocationCount * 10;
    return r;
}

void buildAndPaint(benchmark::State& state, std::size_t receipts, std::size_t items) {
    auto model = std::make_shared<ReceiptsModel>();
    model->receipts.push_back(receipt(items, 60));
    // The rest hold 2 items each and lie one hour apart, so the list runs from newest to oldest;
    // with 10,000 receipts the last is about 416 days old.
    for (std::size_t i = 1; i < receipts; ++i) model->receipts.push_back(receipt(2, 3600.0 * static_cast<double>(i)));
    auto clock = std::make_shared<StillClock>();
    QImage image(1100, 860, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        CleanupHistoryView page(model, clock, nullptr, "en_US");
        page.resize(image.size());
        // The page is never shown, so its layout is activated by hand at the size just set.
        page.layout()->activate();
        // Declared after the page, so painting ends before the page is destroyed.
        QPainter painter(&image);
        page.render(&painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ReceiptsPage10(benchmark::State& state) { buildAndPaint(state, 10, 2); }
// Both the list and the receipt on show grow here, so a cost that rises with either one shows in
// the ratio.
void BM_ReceiptsPage10000(benchmark::State& state) { buildAndPaint(state, 10'000, 5'000); }
BENCHMARK(BM_ReceiptsPage10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiptsPage10000)->Unit(benchmark::kMillisecond);

}  // namespace
