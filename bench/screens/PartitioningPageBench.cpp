// The Partitioning page on 16 disks, one of them with 128 APFS partitions
// of 4 volumes each: a change of the selected partition (presented again
// and laid out again, rows kept) against building the page anew; 1,000
// progress reports of a conversion on that disk, with the page open on it
// (only the conversion card is presented again), against building the page
// anew 1,000 times; and 200 keystrokes in the erase sheet's name field
// (each presents the sheet again) against the same keystrokes in a bare
// line edit. Each pair in one run; the run fails when a ratio passes its
// bound, or when a progress report drew the page again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "../RatioReporter.h"
#include "PartitioningModelFixture.h"
#include "design/views/DesignContext.h"
#include "screens/partitioning/PartitionSheetSwitch.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"
#include "screens/views/partitioning/ConversionCard.h"
#include "screens/views/partitioning/PartitionSheetView.h"
#include "screens/views/partitioning/PartitioningView.h"

namespace {

using namespace dravik;

// Times three kinds of page work against a baseline each, then turns the ratios into the exit
// status. The benchmarks that need a page take a fresh BenchModel over the same made-up disks, and
// layOut does by hand what a running event loop would do after a change. Progress reports come
// through ReportingRun, which passes batches between the conversion's thread and the benchmark's.
// The number of page draws during those batches leaves its benchmark through a global, which main
// reads once the benchmarks have run.
constexpr std::int64_t kGB = 1'000'000'000;
constexpr int kDisks = 16;
constexpr int kPartitions = 128;
constexpr double kSelectionBound = 0.3;
constexpr int kReports = 1000;
constexpr double kProgressBound = 0.25;
constexpr int kKeystrokes = 200;
constexpr double kKeystrokeBound = 3;

// Only the first disk, "disk2", gets 128 partitions; the other fifteen get 3. Partitions lie end
// to end from byte 20,480, each one byte larger than the one before, and the disk ends 1 GB past
// the last of them.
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
                // Volumes 0 and 2 get a mount point, 1 and 3 none, so both kinds are on the page.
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

// The disks go in before selectDisk, which names the large one; the partition ids used further
// down all belong to it.
struct BenchModel {
    test::PartitioningFixture f;
    BenchModel() {
        f.make();
        f.refresh(benchDisks());
        f.model->selectDisk("disk2");
    }
};

views::PartitioningView::Services services(const test::PartitioningFixture& f) {
    views::PartitioningView::Services s;
    s.clock = f.clock;
    return s;
}

// Nothing here runs an event loop, so posted events are sent by hand. Deferred deletions need the
// second call: a plain sendPostedEvents leaves them waiting outside a loop, and replaced widgets
// would pile up from one iteration to the next.
void layOut(QWidget& view) {
    QCoreApplication::sendPostedEvents();
    if (view.layout()) view.layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each measured step is a function of its own, so that an instruction
// count (valgrind --tool=callgrind --toggle-collect='*buildPage*') can
// take exactly one.
[[gnu::noinline]] void buildPage(BenchModel& bench) {
    // The view is a local, so its destruction is timed with its construction. The size matches the
    // other page benchmarks, which keeps the ratios comparable.
    views::PartitioningView view({bench.f.model}, services(bench.f));
    view.resize(1180, 900);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    layOut(view);
    benchmark::DoNotOptimize(view.diskPanel());
}

void BM_BuildPage(benchmark::State& state) {
    BenchModel bench;
    for (auto _ : state) buildPage(bench);
}
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond);

// `partition` counts from 0 and the ids from 1: 36 selects "disk2s37".
[[gnu::noinline]] void selectPartition(BenchModel& bench, views::PartitioningView& view, int partition) {
    bench.f.model->setSelectedSegmentID("disk2s" + std::to_string(partition + 1));
    // What the event loop does next: the one redraw the change scheduled,
    // then the layout it asked for.
    QCoreApplication::processEvents();
    layOut(view);
    benchmark::DoNotOptimize(view.diskPanel());
}

void BM_SelectPartition(benchmark::State& state) {
    BenchModel bench;
    views::PartitioningView view({bench.f.model}, services(bench.f));
    view.resize(1180, 900);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    layOut(view);
    int next = 0;
    for (auto _ : state) {
        // 37 shares no factor with 128, so the steps 37, 74, 111, 20 and on reach every partition
        // before one repeats, and no iteration selects what is already selected.
        next = (next + 37) % kPartitions;
        selectPartition(bench, view, next);
    }
}
BENCHMARK(BM_SelectPartition)->Unit(benchmark::kMillisecond);

// A conversion of the first partition that reports 1,000 steps of its copy
// each time the bench asks, on the run's own thread, until it is let go.
class ReportingRun {
public:
    explicit ReportingRun(test::PartitioningFixture& f) : m_f(f) {
        f.engine->supportAnswer = ConversionSupport::everything();
        f.engine->checkScript = [](const auto&, const auto&) {
            ConversionCheck check;
            check.fileCount = kReports;
            check.totalBytes = 10 * kGB;
            check.shrinkTo = 15 * kGB;
            return check;
        };
        // Runs until nextBatch returns false, so one conversion serves all iterations. The
        // fractions go from 0 to 0.999 and start again with each batch. The script holds `this`,
        // so the object has to outlive the run.
        f.engine->runScript = [this](ConversionJob job, const auto&, const auto&, const auto& progress) {
            job.finished = ConversionStep::makeRoom;
            while (nextBatch())
                for (int i = 0; i < kReports; ++i)
                    progress(ConversionProgress{ConversionStep::copy, double(i) / kReports,
                                                std::to_string(i) + " of 1,000 files"});
            return job;
        };
        f.model->checkConversion(f.model->disks()->front().segments.front(), NewPartitionFormat::exfat);
        f.settle();
        // The run started here returns only after the destructor sets m_done, which is why settle
        // is called before it.
        f.model->startConversion("PARTITION 1");
    }
    ~ReportingRun() {
        {
            // The lock is dropped before settle: the run has to take the mutex to wake in
            // nextBatch and see m_done.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_f.settle();
    }
    // Lets the run report 1,000 times and hands each report to the page.
    void report() {
        {
            std::lock_guard lock(m_mutex);
            ++m_asked;
        }
        m_changed.notify_all();
        std::unique_lock lock(m_mutex);
        // Waits for the whole batch. The first call makes m_asked 1, and the run raises m_reported
        // to 1 when it comes back to nextBatch after its last report.
        m_changed.wait(lock, [&] { return m_reported == m_asked; });
        lock.unlock();
        // Runs on the calling thread, and only after the mutex is released, so nothing handed over
        // here runs under the lock.
        m_f.main->runPending();
    }

private:
    // Called by the run before each batch, and so also after the one before it: each call but the
    // first counts a finished batch and wakes report(). It then sleeps until there is a new
    // request or the end. A request made before the run gets here is not lost, because the wait
    // tests the counters first. m_done wins over an open request.
    bool nextBatch() {
        std::unique_lock lock(m_mutex);
        if (m_started) {
            ++m_reported;
            m_changed.notify_all();
        }
        m_started = true;
        m_changed.wait(lock, [&] { return m_done || m_asked > m_reported; });
        return !m_done;
    }

    test::PartitioningFixture& m_f;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Requests made and batches finished, both under m_mutex. They are equal when the run is idle,
    // and m_asked is one ahead while a batch is under way.
    int m_asked = 0, m_reported = 0;
    bool m_started = false, m_done = false;
};

// Assigned rather than added to, so it holds the figure from the benchmark's latest call. It stays
// 0 if that benchmark is filtered out.
int g_pageDrawsDuringReports = 0;

[[gnu::noinline]] void reportThousand(ReportingRun& run, views::PartitioningView& view) {
    run.report();
    QCoreApplication::processEvents();
    layOut(view);
    benchmark::DoNotOptimize(view.conversionCard());
}

void BM_ThousandProgressReports(benchmark::State& state) {
    BenchModel bench;
    // Declared after the model and before the view: the view goes first, then the run is ended,
    // while the fixture it refers to still stands.
    ReportingRun run(bench.f);
    views::PartitioningView view({bench.f.model}, services(bench.f));
    view.resize(1180, 900);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    layOut(view);
    // One batch goes through before the count and the clock start, so page draws that belong to
    // the conversion first appearing are not held against the reports.
    run.report();
    QCoreApplication::processEvents();
    layOut(view);
    const int draws = view.renderCount();
    for (auto _ : state) reportThousand(run, view);
    g_pageDrawsDuringReports = view.renderCount() - draws;
    // Without the card, the loop would have timed a page that shows nothing of the reports.
    if (!view.conversionCard()) state.SkipWithError("the conversion card did not show");
}
BENCHMARK(BM_ThousandProgressReports)->Unit(benchmark::kMillisecond);

// Types 100 letters and takes them back again: 200 keystrokes, and the
// field ends as it began.
void type200(QWidget* field) {
    for (int i = 0; i < kKeystrokes; ++i) {
        const bool back = i >= kKeystrokes / 2;
        // Letters run from A to Z and start over, so i = 26 is A again. From i = 100 on, each key
        // is a Backspace with no text.
        const int key = back ? Qt::Key_Backspace : Qt::Key_A + i % 26;
        const QString text = back ? QString() : QString(QChar('a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        // sendEvent delivers at once and straight to the field, so the events can live on the
        // stack and the field needs no focus.
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
}

class BenchSheetPort final : public PartitionSheetPort {
public:
    void perform(const PartitionAction&) override {}
    // Never calls back, so no answer arrives in the middle of a measurement.
    void resizeLimits(const DiskSegment&, std::function<void(std::variant<SizeLimits, GrowError>)>) override {}
};

void BM_EraseSheetKeystrokes(benchmark::State& state) {
    const DiskSegment segment = test::partition("disk4s2", PartitionFormat::exfat, "Photos");
    views::PartitionSheetContent sheet(PartitionSheet::Erase{segment}, std::make_shared<BenchSheetPort>(), {});
    sheet.resize(views::PartitionSheetContent::kWidth, sheet.preferredHeight());
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QCoreApplication::processEvents();
    // Fetched once for the whole loop, which relies on the sheet keeping this same field each time
    // it is presented again.
    QWidget* field = sheet.nameField()->field();
    for (auto _ : state) {
        type200(field);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EraseSheetKeystrokes)->Unit(benchmark::kMillisecond);

void BM_BareFieldKeystrokes(benchmark::State& state) {
    // Starts with the same text as the erase sheet's segment name, and gets the same keys and one
    // processEvents per 200 of them.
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
    // Has to be set before QApplication is constructed, which reads it. A platform chosen by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_SelectPartition", "BM_BuildPage", "selection change / page built anew", kSelectionBound);
    // One iteration makes 1,000 reports but BM_BuildPage builds one page, hence kReports as the
    // factor. At 8 ms a page, 1,000 builds take 8 s and the bound of 0.25 allows 2 s.
    reporter.printRatio("BM_ThousandProgressReports", "BM_BuildPage", "1,000 progress reports / page built anew 1,000 times",
                        kProgressBound, kReports);
    std::printf("page drawn again during the progress reports: %d times (target 0)\n", g_pageDrawsDuringReports);
    reporter.printRatio("BM_EraseSheetKeystrokes", "BM_BareFieldKeystrokes", "erase sheet keystrokes / bare field",
                        kKeystrokeBound);
    const double selection = reporter.ratio("BM_SelectPartition", "BM_BuildPage");
    const double progress = reporter.ratio("BM_ThousandProgressReports", "BM_BuildPage", kReports);
    const double keystrokes = reporter.ratio("BM_EraseSheetKeystrokes", "BM_BareFieldKeystrokes");
    benchmark::Shutdown();
    // A ratio equal to its bound still passes, while a single page draw during the reports fails
    // the run.
    return selection > kSelectionBound || progress > kProgressBound || g_pageDrawsDuringReports > 0 ||
                   keystrokes > kKeystrokeBound
               ? 1
               : 0;
}
