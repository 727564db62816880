// The Partitioning page on 16 disks, one of them with 128 APFS partitions
// of 4 volumes each: a change of the selected partition (presented again
// and laid out again, rows kept) against building the page anew; and 200
// keystrokes in the erase sheet's name field (each presents the sheet
// again) against the same keystrokes in a bare line edit. Each pair in one
// run; the run fails when a ratio passes its bound.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

#include <cstdio>
#include <string>
#include <vector>

#include "../RatioReporter.h"
#include "PartitioningModelFixture.h"
#include "design/views/DesignContext.h"
#include "screens/partitioning/PartitionSheetSwitch.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"
#include "screens/views/partitioning/PartitionSheetView.h"
#include "screens/views/partitioning/PartitioningView.h"

namespace {

using namespace dravik;

constexpr std::int64_t kGB = 1'000'000'000;
constexpr int kDisks = 16;
constexpr int kPartitions = 128;
constexpr double kSelectionBound = 0.3;
constexpr int kKeystrokes = 200;
constexpr double kKeystrokeBound = 3;

std::vector<DiskLayout> benchDisks() {
    std::vector<DiskLayout> disks;
    for (int d = 0; d < kDisks; ++d) {
        const std::string id = "disk" + std::to_string(d + 2);
        std::vector<DiskSegment> segments;
        const int count = d == 0 ? kPartitions : 3;
        std::int64_t offset = 20'480;
        for (int p = 0; p < count; ++p) {
            DiskSegment s = test::partition(id + "s" + std::to_string(p + 1), PartitionFormat::apfs,
                                            "Partition " + std::to_string(p + 1));
            s.offset = offset;
            s.size = 30 * kGB + p;
            s.used = 10 * kGB;
            s.containerFree = 20 * kGB;
            for (int v = 0; v < 4; ++v) {
                APFSVolume volume;
                volume.id = s.id + "v" + std::to_string(v);
                volume.name = "Volume " + std::to_string(v);
                volume.uuid = "VOL-" + volume.id;
                volume.used = kGB;
                if (v % 2 == 0) volume.mountPoint = "/media/person/" + volume.id;
                s.volumes.push_back(volume);
            }
            offset += s.size;
            segments.push_back(std::move(s));
        }
        DiskLayout disk = test::disk(id, std::move(segments), "External " + std::to_string(d + 1));
        disk.size = offset + kGB;
        disks.push_back(std::move(disk));
    }
    return disks;
}

struct BenchModel {
    test::PartitioningFixture f;
    BenchModel() {
        f.make();
        f.refresh(benchDisks());
        f.model->selectDisk("disk2");
    }
};

views::PartitioningView::Services services(const std::shared_ptr<PartitioningModel>& model) {
    views::PartitioningView::Services s;
    s.partitioning = model;
    return s;
}

void layOut(QWidget& view) {
    QCoreApplication::sendPostedEvents();
    if (view.layout()) view.layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_BuildPage(benchmark::State& state) {
    BenchModel bench;
    for (auto _ : state) {
        views::PartitioningView view(services(bench.f.model));
        view.resize(1180, 900);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        layOut(view);
        benchmark::DoNotOptimize(view.diskPanel());
    }
}
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond);

void BM_SelectPartition(benchmark::State& state) {
    BenchModel bench;
    views::PartitioningView view(services(bench.f.model));
    view.resize(1180, 900);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    layOut(view);
    int next = 0;
    for (auto _ : state) {
        next = (next + 37) % kPartitions;
        bench.f.model->setSelectedSegmentID("disk2s" + std::to_string(next + 1));
        // What the event loop does next: the one redraw the change
        // scheduled, then the layout it asked for.
        QCoreApplication::processEvents();
        layOut(view);
        benchmark::DoNotOptimize(view.diskPanel());
    }
}
BENCHMARK(BM_SelectPartition)->Unit(benchmark::kMillisecond);

// Types 100 letters and takes them back again: 200 keystrokes, and the
// field ends as it began.
void type200(QWidget* field) {
    for (int i = 0; i < kKeystrokes; ++i) {
        const bool back = i >= kKeystrokes / 2;
        const int key = back ? Qt::Key_Backspace : Qt::Key_A + i % 26;
        const QString text = back ? QString() : QString(QChar('a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
}

class BenchSheetPort final : public PartitionSheetPort {
public:
    void perform(const PartitionAction&) override {}
    void resizeLimits(const DiskSegment&, std::function<void(std::variant<SizeLimits, GrowError>)>) override {}
};

void BM_EraseSheetKeystrokes(benchmark::State& state) {
    const DiskSegment segment = test::partition("disk4s2", PartitionFormat::exfat, "Photos");
    views::PartitionSheetContent sheet(PartitionSheet::Erase{segment}, std::make_shared<BenchSheetPort>(), {});
    sheet.resize(views::PartitionSheetContent::kWidth, sheet.preferredHeight());
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QCoreApplication::processEvents();
    QWidget* field = sheet.nameField()->field();
    for (auto _ : state) {
        type200(field);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EraseSheetKeystrokes)->Unit(benchmark::kMillisecond);

void BM_BareFieldKeystrokes(benchmark::State& state) {
    QLineEdit field(QStringLiteral("Photos"));
    field.resize(464, 30);
    field.setAttribute(Qt::WA_DontShowOnScreen);
    field.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        type200(&field);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BareFieldKeystrokes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_SelectPartition", "BM_BuildPage", "selection change / page built anew", kSelectionBound);
    reporter.printRatio("BM_EraseSheetKeystrokes", "BM_BareFieldKeystrokes", "erase sheet keystrokes / bare field",
                        kKeystrokeBound);
    const double selection = reporter.ratio("BM_SelectPartition", "BM_BuildPage");
    const double keystrokes = reporter.ratio("BM_EraseSheetKeystrokes", "BM_BareFieldKeystrokes");
    benchmark::Shutdown();
    return selection > kSelectionBound || keystrokes > kKeystrokeBound ? 1 : 0;
}
