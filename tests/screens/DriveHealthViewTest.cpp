// The Drive Health page offscreen on the real model, its real drive-health
// monitor and history store, and a real partitioning model reading the fake
// machine of test::DiskMachine through the disk utility's Linux stand-in:
// an internal NVMe drive, a SATA disk showing wear, a USB stick that
// reports nothing and a disk image. Its drives answer from FakeDriveSmart.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <latch>

#include "DiskMachine.h"
#include "FakeDriveSmart.h"
#include "FixtureModel.h"
#include "LoopDisk.h"
#include "ProcessProbe.h"
#include "QtTestSupport.h"
#include "ReadOnlyPartitioning.h"
#include "SmartPages.h"
#include "design/views/EmptyState.h"
#include "design/views/SegmentButton.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikLinkButton.h"
#include "exfatgrow/DiskUtility.h"
#include "health/DriveHealthMonitor.h"
#include "model/TessikModel.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "platform/Processes.h"
#include "screens/health/DriveHealthModelAdapter.h"
#include "screens/views/health/DriveHealthView.h"
#include "screens/views/health/HealthHistoryChart.h"

namespace dravik::test {
namespace {

// One day in seconds, the unit in which the tests move the clock and date the stored readings.
constexpr double kDay = 86'400;
// The history files this drive's readings under "serial:" followed by this text, so the drive and
// the stored readings must use the same one.
constexpr const char* kNVMeSerial = "S5GXNX0T123456";

// Handles waiting events in three passes, so work that is posted during one pass gets its turn in
// a later one. The checks on the page's widgets come after it.
void turn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Clicks the segment showing `title`.
void clickSegment(SegmentedControlBase& control, const QString& title) {
    // Goes by the visible text, which is the short form such as 1W; the accessible name of the
    // same segment is Past week.
    for (std::size_t i = 0; i < control.segmentCount(); ++i)
        if (control.segment(i)->text() == title) {
            control.segment(i)->click();
            return;
        }
    // Records a failure but does not end the test, so the checks after the call still run.
    ADD_FAILURE() << "no segment " << title.toStdString();
}

// The machine's drives: a healthy NVMe drive, a SATA disk with reallocated
// sectors and a USB stick its bridge keeps quiet.
void setUpDrives(FakeDriveSmart& smart, std::int64_t temperatureKelvin = 311) {
    // Temperatures are set in kelvin and shown in Celsius: 311 gives 38 degrees, 315 gives 42 and
    // 320 gives 47. Calling the function again registers all three drives anew, and that is how
    // tests change the NVMe drive's temperature between checks.
    FakeDriveSmart::Drive nvme;
    nvme.nvmeCode = DriveSmart::succeeded;
    // put takes an offset, a value and a width in bytes; the temperature needs two, since 311 does
    // not fit in one. The numbers come back in the report: 1,500 as the power cycles and 12,050
    // hours as 1.4 years of use.
    nvme.log = NVMeLog()
                   .put(1, static_cast<std::uint64_t>(temperatureKelvin), 2)
                   .put(3, 100, 1)
                   .put(4, 10, 1)
                   .put(5, 3, 1)
                   .counter(32, 40'000'000)
                   .counter(48, 80'000'000)
                   .counter(64, 1'234'567'890)
                   .counter(80, 987'654'321)
                   .counter(96, 4'321)
                   .counter(112, 1'500)
                   .counter(128, 12'050)
                   .counter(144, 12)
                   .counter(176, 7)
                   .put(200, 312, 2)
                   .put(202, 318, 2)
                   .bytes;
    // The link status 0x44 holds a 4 in its lowest four bits, the link speed, and a 4 in the bits
    // above, the number of lanes. The page shows it as PCIe Gen 4 ×4.
    nvme.registry = {.model = "Samsung SSD 980 PRO 512GB",
                     .serialNumber = kNVMeSerial,
                     .firmware = "5B2QGXA7",
                     .interconnect = "PCI-Express",
                     .supportsTRIM = true,
                     .usbSpeed = std::nullopt,
                     .pcieLinkStatus = 0x44};
    smart.set("nvme0n1", nvme);

    FakeDriveSmart::Drive sata;
    sata.ataCode = DriveSmart::succeeded;
    // The last number of each entry is the raw value. The 8 in the first entry becomes "8
    // reallocated sectors" and is what earns the disk its Caution.
    sata.data = ataData({{5, 100, 100, 8},
                         {9, 77, 77, 20'000},
                         {12, 100, 100, 900},
                         {194, 66, 50, 34},
                         {197, 100, 100, 0},
                         {198, 100, 100, 0},
                         {199, 200, 200, 0}});
    // Pairs an attribute's id with its threshold. The first attribute stands at 100 against a
    // threshold of 10, so it has not failed by its own limit.
    sata.thresholds = ataThresholds({{5, 10}, {9, 0}, {12, 0}, {194, 0}, {197, 0}, {198, 0}, {199, 0}});
    sata.registry = {.model = "WDC WD40EFRX-68N32N0",
                     .serialNumber = "WD-WCC7K1234567",
                     .firmware = "82.00A82",
                     .interconnect = "SATA",
                     .supportsTRIM = false,
                     .usbSpeed = std::nullopt,
                     .pcieLinkStatus = std::nullopt};
    // The drive's own verdict is good, yet the page must show Caution: the raw count of
    // reallocated sectors outweighs it.
    sata.status = "Verified";
    smart.set("sda", sata);

    // Gets no answer code and no data of either kind, just the registry's facts. The page can
    // therefore name it and its connection, USB at 10 Gb/s for speed 4, but has no health to show.
    FakeDriveSmart::Drive stick;
    stick.registry.model = "Flash Drive";
    stick.registry.interconnect = "USB";
    stick.registry.usbSpeed = 4;
    smart.set("sdb", stick);
}

// Stands in for the system's mount watcher: the test reports by hand.
struct PageMounts {
    // Counts itself in and out through a reference to PageMounts::alive, which lets a test see
    // whether the page is watching. The PageMounts must outlive its watchers for that reason.
    struct Watcher final : MountWatcher {
        explicit Watcher(int& alive) : alive(alive) { ++alive; }
        ~Watcher() override { --alive; }
        int& alive;
    };
    // Filled when a watcher is made and empty before that, so a test has to open the page before
    // it calls this. It keeps the callback of the newest watcher.
    MountWatcher::Changed changed;
    int alive = 0;

    MountWatcherFactory factory() {
        return [this](MountWatcher::Changed c) {
            changed = std::move(c);
            return std::make_unique<Watcher>(alive);
        };
    }
};

// Sets up the page's surroundings, with a health monitor and a partitioning model that both read
// the same fake machine and drives. A test changes the machine's answer or the clock, reports a
// mount change where the page has to reread, and runs the executor until the work has ended. The
// view is not made in SetUp, so a test can first prepare a history file or swap the partitioning
// model and then call open().
class DriveHealthViewTest : public ::testing::Test {
protected:
    // The order matters: the drives and the machine come before the tool that reads them, and the
    // monitor is put into the dependencies before fixture.make(), so that the model and the tests
    // share one monitor.
    void SetUp() override {
        setUpDrives(*smart);
        machine.smart = smart;
        tool = machine.tool();
        clock = fixture.home.sharedClock();
        fixture.driveHealth = DriveHealthMonitor::create({
            .store = std::make_shared<DriveHealthHistoryStore>(fixture.storeFolder.root()),
            .notifier = fixture.healthNotifier,
            .read =
                [this] {
                    // Reads the listing and the drives anew at each check, so a changed answer or
                    // temperature shows up in the next reading without a new monitor.
                    return DriveHealthReader::physicalDisks(DiskutilLayoutReader::diskName, DiskUtility(*tool), *smart);
                },
            .mainExecutor = fixture.executor,
            .clock = clock,
            .mountWatcher = fixture.mounts.factory(),
            .mountIDs = fixture.mounts.mountIDs(),
        });
        fixture.dependencies.driveHealth = fixture.driveHealth;
        fixture.make();
        fixture.settle();
        partitioning = partitioningOver(*tool);
    }

    // A new partitioning model reading the disks through `diskTool`, their
    // health from the fake drives.
    std::shared_ptr<PartitioningModel> partitioningOver(DiskTool& diskTool) {
        // A new model has loaded nothing yet. That is what lets a test see the spinner again after
        // an earlier model has already read the disks.
        return readOnlyPartitioning(
            std::make_shared<DiskutilLayoutReader>(DiskUtility(diskTool),
                                                   [this](const std::string& disk, const PlistValue::Dictionary& info) {
                                                       // Layout and health come from the same fake drives
                                                       // the monitor reads, so both sides of the page
                                                       // describe the same machine.
                                                       return DriveHealthReader::health(disk, info, *smart);
                                                   }),
            fixture.executor, clock, fixture.storeFolder.makeDir("partitioning"));
    }

    void TearDown() override {
        // The page goes first, so it no longer answers to anything the remaining reads deliver.
        view.reset();
        // The reads still running end before the machine does.
        fixture.executor->runUntilIdle([this] { return partitioning->pendingWork() > 0 || monitor().isChecking().value(); });
    }

    DriveHealthMonitor& monitor() { return *fixture.driveHealth; }

    // Builds the page over whatever `partitioning` holds at this moment, so a test that replaces
    // the model must do so before this call. The height of 1500 gives the long report room for the
    // screenshots.
    DriveHealthView& open(int width = 1000, int height = 1500) {
        port = std::make_shared<DriveHealthModelAdapter>(fixture.modelPointer(), partitioning);
        // The page gets its own mount watcher, apart from the one in `fixture.mounts` that the
        // monitor uses. Calling mounts.changed() therefore speaks to the page and not to the
        // monitor.
        view = std::make_unique<DriveHealthView>(
            port, DriveHealthView::Services{.watchMounts = mounts.factory(), .loginLink = loginLink()});
        view->resize(width, height);
        view->show();
        turn();
        return *view;
    }

    // Runs the main thread until the disk reads and health checks have answered.
    void settle() {
        // The function passed in says whether there is still work to wait for. Both sources are
        // asked, because the disk layouts and the health checks finish independently of each
        // other.
        ASSERT_TRUE(fixture.executor->runUntilIdle(
            [this] { return partitioning->pendingWork() > 0 || monitor().isChecking().value(); }));
        turn();
    }

    // The monitor's first check now, then one a day later.
    void checkTwiceADayApart() {
        monitor().start();
        // Waits for the reading as well as for the end of the check. isChecking is also false
        // before a check has begun, so by itself it could end the wait too early.
        ASSERT_TRUE(fixture.executor->runUntilIdle([this] { return nvmeReadings() < 1 || monitor().isChecking().value(); }));
        // The new temperature is in place before the clock moves, since moving it by a day makes
        // the next check due and that check must find 315 kelvin.
        setUpDrives(*smart, 315);
        fixture.home.clock().advance(kDay);
        ASSERT_TRUE(fixture.executor->runUntilIdle([this] { return nvmeReadings() < 2 || monitor().isChecking().value(); }));
        turn();
    }

    // Counts the NVMe drive's readings alone. Those of the other drives do not end a wait that is
    // meant for this one.
    std::size_t nvmeReadings() { return monitor().readings(std::string("serial:") + kNVMeSerial).size(); }

    // Three weeks of the NVMe drive's daily readings in the history file,
    // after one of its days that has no values, beside another drive's
    // reading from a later clock: neither is a point of the NVMe chart.
    void storeThreeWeeks() {
        // Each entry is turned into JSON by the same type the history uses, so the file has the
        // form the store reads back.
        nlohmann::json readings = nlohmann::json::array();
        const Date now = fixture.home.clock().now();
        DriveHealthReading empty;
        empty.driveID = std::string("serial:") + kNVMeSerial;
        empty.capturedAt = now - 22 * kDay;
        readings.push_back(empty);
        DriveHealthReading other;
        other.driveID = "serial:WD-WCC7K1234567";
        other.capturedAt = now + 40 * kDay;
        other.temperatureCelsius = 90;
        other.bytesWritten = 1;
        readings.push_back(other);
        // Writes 21 readings from the oldest to yesterday. The bytes written rise by 45 GB a day
        // from 40 TB to 40.9 TB and the hours from 11,924 to 12,044, both a little under what the
        // fake drive reports today. The temperature wanders between 33 and 41 degrees, so its
        // curve is not flat.
        for (int day = 21; day >= 1; --day) {
            DriveHealthReading r;
            r.driveID = std::string("serial:") + kNVMeSerial;
            r.capturedAt = now - day * kDay;
            r.status = DriveHealth::Status::verified;
            r.temperatureCelsius = 33 + (day * 7) % 9;
            r.bytesWritten = 40'000'000'000'000 + (21 - day) * 45'000'000'000;
            r.lifeUsedPercent = 3;
            r.powerOnHours = 12'050 - day * 6;
            readings.push_back(r);
        }
        // The unnamed stream closes at the end of this statement, so the file is complete at once.
        // Call this before monitor().start(), or the first check would not find the old readings.
        std::ofstream(fixture.storeFolder.path(DriveHealthHistoryFile::kFileName)) << readings.dump();
    }

    // Makes a plain link that calls openSettings when clicked. The widget belongs to `parent`, so
    // nobody else has to delete it.
    DriveHealthLoginLinkFactory loginLink() {
        return [](QWidget* parent, std::function<void()> openSettings) -> QWidget* {
            auto* link = new TessikLinkButton(QStringLiteral("Turn on Open at login in Settings"), parent);
            QObject::connect(link, &QAbstractButton::clicked, link, [openSettings] { openSettings(); });
            return link;
        };
    }

    // Chooses a drive by its device name, as a user would through the picker. The failure in the
    // last line ends this helper alone, and the test goes on with the drive shown before.
    void pick(const std::string& id) {
        auto* picker = view->picker();
        ASSERT_NE(picker, nullptr);
        // Segment and option at the same index belong together; the segment shows a title, and the
        // device name is found just in the option.
        for (std::size_t i = 0; i < picker->segmentCount(); ++i)
            if (view->presentation().pickerOptions[i].value == id) {
                picker->segment(i)->click();
                turn();
                return;
            }
        FAIL() << "no segment for " << id;
    }

    std::vector<std::string> offered() const {
        std::vector<std::string> ids;
        for (const auto& option : view->presentation().pickerOptions) ids.push_back(option.value);
        return ids;
    }

    // The page in light and in dark, after checking what it shows.
    void shoot(const std::string& name, const QStringList& texts) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        // Takes each picture twice and then returns to light, so the checks and pictures that
        // follow start from the same look.
        for (const auto& [appearance, suffix] :
             {std::pair{AppearancePreference::light, "light"}, {AppearancePreference::dark, "dark"}}) {
            design.setAppearance(appearance);
            turn();
            EXPECT_TRUE(screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/drive-health-" + name + "-" + suffix + ".png",
                                        texts));
        }
        design.setAppearance(AppearancePreference::light);
        turn();
    }

    // Members are destroyed from the last to the first, so the order is part of the design: the
    // view goes before the mounts its watcher counts in, and the models go before the tool and the
    // machine they read.
    DesignScope design;
    FixtureModel fixture;
    DiskMachine machine;
    std::shared_ptr<FakeDriveSmart> smart = std::make_shared<FakeDriveSmart>();
    std::unique_ptr<LinuxDiskTool> tool;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<PartitioningModel> partitioning;
    std::shared_ptr<DriveHealthModelAdapter> port;
    PageMounts mounts;
    std::unique_ptr<DriveHealthView> view;
};

TEST_F(DriveHealthViewTest, TheSpinnerThenTheInternalDriveWithItsHistory) {
    // The old readings must be in the file before the monitor starts and adds today's.
    storeThreeWeeks();
    monitor().start();
    open();
    // The disk read is still waiting for the executor, so the page has no list yet and cannot tell
    // an empty machine from an unread one.
    EXPECT_NE(view->spinner(), nullptr) << "before the first read of the disks";
    EXPECT_EQ(view->presentation().subtitle, "Each drive\u2019s own self-check");
    shoot("loading", {"Health & Diagnostics", "Each drive\u2019s own self-check"});

    settle();
    ASSERT_NE(view->report(), nullptr);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_EQ(view->report()->diskID(), "nvme0n1");
    EXPECT_EQ(offered(), (std::vector<std::string>{"nvme0n1", "sda", "sdb"})) << "the disk image is never offered";
    EXPECT_EQ(view->presentation().subtitle, "512.11 GB \u00B7 PCIe Gen 4 \u00D74");
    const DriveReport::Presentation& report = view->report()->report();
    // The healthy drive gets no badge at all. The page says what is missing and does not turn good
    // numbers into a verdict.
    EXPECT_EQ(report.summary.badge, std::nullopt) << "Linux gives an NVMe drive no self-check verdict";
    EXPECT_EQ(report.summary.sentence, "It reports its numbers but not a self-check result.");
    ASSERT_NE(view->report()->chart(), nullptr);
    EXPECT_EQ(view->report()->history().points.size(), 22u) << "three weeks stored and today's check";
    EXPECT_EQ(view->report()->chart()->accessibleName(), "Written, all readings");
    ASSERT_NE(view->report()->rangePicker(), nullptr);
    EXPECT_EQ(view->report()->rangePicker()->segment(0)->accessibleName(), "Past week");
    shoot("nvme", {"It reports its numbers but not a self-check result.", "Rated life used", "On for 1.4 years",
                   "Power cycles: 1,500", "History", "Written, all readings", "Model: Samsung SSD 980 PRO 512GB",
                   "Alert me when a drive gets worse"});

    // A chosen period and metric stay through a new reading of the drive.
    clickSegment(*view->report()->rangePicker(), "1W");
    clickSegment(*view->report()->metricPicker(), "Temperature");
    turn();
    EXPECT_EQ(view->report()->chart()->accessibleName(), "Temperature, past week");
    // Taken after the two choices were made, so what is counted below is the effect of the new
    // reading alone.
    const int builds = view->report()->builds();
    const std::size_t stored = nvmeReadings();
    setUpDrives(*smart, 320);
    fixture.home.clock().advance(kDay);
    // The history already holds stored readings, so the wait is for one more than before and not
    // for a fixed number.
    ASSERT_TRUE(fixture.executor->runUntilIdle(
        [&] { return nvmeReadings() < stored + 1 || monitor().isChecking().value(); }));
    turn();
    EXPECT_EQ(view->report()->range(), HistoryRange::week);
    EXPECT_EQ(view->report()->metric(), HistoryMetric::temperature);
    // The newest point is the 320 kelvin set above, less 273.
    EXPECT_EQ(view->report()->history().points.back().value, 47);
    EXPECT_EQ(view->report()->chart()->accessibleName(), "Temperature, past week");
    // Exactly one rebuild: fewer would leave the old temperature in the summary, and more would
    // mean the page rebuilds for the same reading again. The period and the metric have to carry
    // over to the rebuilt report.
    EXPECT_EQ(view->report()->builds(), builds + 1) << "the summary's temperature changed, the choice stayed";
}

TEST_F(DriveHealthViewTest, TwoChecksADayApartBringTheChart) {
    open();
    settle();
    monitor().start();
    // Ends with exactly the first reading in hand, the case in which there is a history but not
    // yet a line to draw.
    ASSERT_TRUE(fixture.executor->runUntilIdle([this] { return nvmeReadings() < 1 || monitor().isChecking().value(); }));
    turn();
    ASSERT_NE(view->report(), nullptr);
    EXPECT_EQ(view->report()->history().placeholder, "The chart appears after two days of readings.");
    EXPECT_EQ(view->report()->chart(), nullptr);
    // With no chart there is nothing to choose a period for, so the picker must be missing and not
    // merely disabled.
    EXPECT_EQ(view->report()->rangePicker(), nullptr);

    setUpDrives(*smart, 315);
    fixture.home.clock().advance(kDay);
    ASSERT_TRUE(fixture.executor->runUntilIdle([this] { return nvmeReadings() < 2 || monitor().isChecking().value(); }));
    turn();
    // The second reading turns the placeholder into a chart on the open page, with no reopening.
    ASSERT_NE(view->report()->chart(), nullptr);
    const HistoryCard& card = view->report()->history();
    EXPECT_EQ(card.metrics, (std::vector<HistoryMetric>{HistoryMetric::written, HistoryMetric::lifeUsed,
                                                        HistoryMetric::temperature, HistoryMetric::spare,
                                                        HistoryMetric::errors, HistoryMetric::powerOn}));
    EXPECT_EQ(card.points.size(), 2u);
    EXPECT_EQ(view->report()->rangePicker(), nullptr) << "a day is shorter than any period";
    ASSERT_NE(view->report()->metricPicker(), nullptr);
    EXPECT_EQ(view->report()->metricPicker()->accessibleName(), "Show");
}

TEST_F(DriveHealthViewTest, TheSataDiskShowsItsWearAndTheStickItsNotice) {
    // Both checks are done before the page opens, so the report has a history from its first
    // build.
    checkTwiceADayApart();
    open();
    settle();
    pick("sda");
    ASSERT_NE(view->report(), nullptr);
    EXPECT_EQ(view->report()->diskID(), "sda");
    const DriveReport::Presentation& sata = view->report()->report();
    ASSERT_TRUE(sata.summary.badge.has_value());
    EXPECT_EQ(sata.summary.badge->text, "Caution");
    EXPECT_EQ(sata.summary.warnings, "8 reallocated sectors");
    // Row 0 is the first attribute given in setUpDrives. It counts as failing for its raw value of
    // 8, although its 100 is well above the threshold of 10.
    EXPECT_TRUE(sata.attributes.rows[0].failing);
    EXPECT_EQ(view->presentation().subtitle, "1 TB \u00B7 SATA");
    shoot("sata-caution", {"Caution", "Signs of wear. Keep a current backup.", "8 reallocated sectors",
                           "SMART attributes", "Reallocated Sectors Count", "Not supported"});

    pick("sdb");
    EXPECT_EQ(view->report()->diskID(), "sdb");
    EXPECT_EQ(view->presentation().subtitle, "31.04 GB \u00B7 USB \u00B7 10 Gb/s");
    const DriveReport::Presentation& stick = view->report()->report();
    EXPECT_TRUE(stick.shows(DriveReport::Section::notReported));
    EXPECT_FALSE(stick.shows(DriveReport::Section::history));
    // Looks for the widget as well as for the section, so a history card that is built but left
    // out of the presentation would be noticed.
    EXPECT_EQ(view->report()->findChild<QWidget*>(QStringLiteral("history")), nullptr);
    shoot("usb", {"Health not reported", "USB drives don\u2019t pass it to Linux.", "Connection: USB \u00B7 10 Gb/s"});

    // Back on the NVMe drive, its report starts afresh.
    pick("nvme0n1");
    // Moving to another drive drops the choices: the period is back to all, and an empty metric
    // means none has been chosen. A new reading of the same drive keeps them, as the first test
    // shows.
    EXPECT_EQ(view->report()->range(), HistoryRange::all);
    EXPECT_EQ(view->report()->metric(), std::nullopt);
}

TEST_F(DriveHealthViewTest, AnUnpluggedDriveLeavesThePageUntilItComesBack) {
    open();
    settle();
    pick("sda");
    ASSERT_EQ(mounts.alive, 1) << "the page watches mounts while it shows";

    // `devices` refers into `listing`, so erasing from it changes what dump() prints. `all` is a
    // copy, kept to plug the drive back in later.
    nlohmann::json listing = nlohmann::json::parse(diskMachineListing());
    nlohmann::json& devices = listing["blockdevices"];
    const nlohmann::json all = devices;
    devices.erase(std::remove_if(devices.begin(), devices.end(), [](const nlohmann::json& d) { return d["name"] == "sda"; }),
                  devices.end());
    machine.answerWith(printedResult(listing.dump()));
    // Swapping the machine's answer changes nothing by itself; the page rereads the disks when its
    // watcher reports a change.
    mounts.changed();
    settle();
    EXPECT_EQ(view->report()->diskID(), "nvme0n1") << "the first drive that reports";
    EXPECT_EQ(offered(), (std::vector<std::string>{"nvme0n1", "sdb"}));

    // The full list returns and nothing is picked again, so the drive can come back to the page
    // just by the pick it remembered.
    devices = all;
    machine.answerWith(printedResult(listing.dump()));
    mounts.changed();
    settle();
    EXPECT_EQ(view->report()->diskID(), "sda") << "the pick was kept";

    view->hide();
    // A hidden page gives up its watcher, and showing it makes a new one. A count of 2 after that
    // would mean the old one was left behind.
    EXPECT_EQ(mounts.alive, 0);
    view->show();
    EXPECT_EQ(mounts.alive, 1);
    settle();
    // monitor().start() is not called in this test, so a recorded check could have come from the
    // page alone.
    EXPECT_EQ(monitor().lastCheck(), std::nullopt) << "the page starts no health check";
}

TEST_F(DriveHealthViewTest, FailedAndHungReadsOfTheDisks) {
    // A failing first read: nothing to show.
    machine.answerWith(printedResult("", 32, "lsblk: failed\n"));
    open();
    settle();
    // A first read that fails ends the spinner too: it counts as an answer with no disks.
    ASSERT_NE(view->emptyState(), nullptr);
    shoot("empty", {"No drives found", "Connect a drive to see its health."});

    // A later failure keeps the last list.
    machine.answerWith(printedResult(diskMachineListing()));
    mounts.changed();
    settle();
    ASSERT_NE(view->report(), nullptr);
    machine.answerWith(printedResult("", 32, "lsblk: failed\n"));
    mounts.changed();
    settle();
    ASSERT_NE(view->report(), nullptr);
    // All three drives are still offered, so an error is not taken for a machine without drives.
    EXPECT_EQ(offered().size(), 3u);

    // A read that hangs keeps the spinner of a fresh page until a newer one answers.
    view.reset();
    // The former model has already loaded its disks and would show them at once. A new one starts
    // from nothing.
    partitioning = partitioningOver(*tool);
    std::latch hung(1);
    std::atomic<int> runs = 0;
    machine.runner.onRun([&](const ProcessRequest&, std::stop_token) {
        // The first run is held at the latch and later runs answer at once. The counter is atomic
        // because the held run sits on another thread while the test goes on and reads it.
        if (runs++ == 0) hung.wait();
        return printedResult(diskMachineListing());
    });
    open();
    // Makes sure the first read has really begun. Otherwise the second one could take the place of
    // the held read.
    EXPECT_TRUE(eventually([&] { return runs.load() >= 1; }));
    turn();
    EXPECT_NE(view->spinner(), nullptr);
    mounts.changed();
    // Waits for the list to load and not through settle(), because the older read is still held at
    // the latch at this point.
    ASSERT_TRUE(fixture.executor->runUntilIdle([&] { return !partitioning->hasLoaded().value(); }));
    turn();
    EXPECT_NE(view->report(), nullptr);
    // Lets the held read finish after the newer one, the order in which a stale answer could
    // overwrite a fresh one.
    hung.count_down();
    settle();
    EXPECT_NE(view->report(), nullptr) << "the late answer of the older read is dropped";
    // Replaces the callback that refers to `hung` and `runs`, since both end with this test body
    // while TearDown may still run reads.
    machine.answerWith(printedResult(diskMachineListing()));
}

TEST_F(DriveHealthViewTest, TheAlertsSwitchAndTheWayToOpenAtLogin) {
    open();
    settle();
    QCheckBox* alerts = view->report()->alertsSwitch();
    ASSERT_NE(alerts, nullptr);
    EXPECT_TRUE(alerts->isChecked());
    EXPECT_EQ(alerts->accessibleName(), "Alert me when a drive gets worse");
    // The switch carries no text of its own, so the accessible name checked above is what a screen
    // reader has to go by.
    EXPECT_TRUE(alerts->text().isEmpty());
    // Setting up has written to the defaults before, so the save is shown by a rise in the count
    // and not by its value.
    const int writes = fixture.defaults->writeCount();
    alerts->click();
    fixture.settle();
    turn();
    EXPECT_FALSE(fixture.model().settings().preferences().driveHealthAlerts);
    EXPECT_GT(fixture.defaults->writeCount(), writes) << "saved at once";
    EXPECT_FALSE(view->report()->alertsSwitch()->isChecked());

    std::vector<std::string> steps;
    Observation pane = fixture.model().navigation().settingsPane().observe([&](SettingsPane p) {
        steps.push_back(std::string("pane ") + std::string(json::rawValue(p)));
    });
    Observation section = fixture.model().navigation().section().observe([&](AppSection s) {
        steps.push_back("section " + std::string(id(s)));
    });
    // Moves away from General first, so that the link's request is a real change the observer can
    // report. Clearing the steps then drops what was recorded up to here.
    fixture.model().navigation().setSettingsPane(SettingsPane::agents);
    steps.clear();
    auto* link = qobject_cast<QAbstractButton*>(view->report()->loginLink());
    ASSERT_NE(link, nullptr);
    link->click();
    // The pane is set before the section changes, so Settings opens on General and does not show
    // the agents pane first.
    EXPECT_EQ(steps, (std::vector<std::string>{"pane General", "section Settings"}));
}

TEST_F(DriveHealthViewTest, AnUnreadableHistoryGivesThePlaceholder) {
    // The text stops in the middle of an entry and cannot be parsed. The history then counts as
    // empty, and the page shows the same placeholder as after a single reading.
    std::ofstream(fixture.storeFolder.path(DriveHealthHistoryFile::kFileName)) << "[{\"driveID\": 7";
    monitor().start();
    open();
    settle();
    ASSERT_NE(view->report(), nullptr);
    EXPECT_EQ(view->report()->history().placeholder, "The chart appears after two days of readings.");
}

// As root: a loop disk the test makes is listed by partitioning, but a
// disk image is no drive of this page.
TEST_F(DriveHealthViewTest, ALoopDiskIsNeverOffered) {
    // Where a loop disk cannot be made, the test is skipped with the reason given and does not
    // fail.
    if (auto reason = LoopDisk::reason()) GTEST_SKIP() << *reason;
    TempTree images;
    LoopDisk disk(images.path("loop.img"), 32 << 20, {{2048, 16384, "0700", "", "Data"}});
    const std::string own = disk.name();
    // The filter admits the test's own loop device and no other disk of the computer, so the count
    // of exactly one below holds on any machine.
    auto loopTool = std::make_unique<LinuxDiskTool>(ProcessRunner::system(), LinuxDiskRoots{},
                                                    [own](const std::string& name) { return name == own; });
    // Must come before open(), which binds the page to the current model.
    partitioning = partitioningOver(*loopTool);
    open();
    settle();
    ASSERT_EQ(partitioning->disks().value().size(), 1u);
    // Partitioning does list the disk, so the empty page below comes from leaving out disk images
    // and not from a failed read.
    EXPECT_TRUE(partitioning->disks().value()[0].isDiskImage);
    EXPECT_NE(view->emptyState(), nullptr);
    EXPECT_EQ(view->presentation().content, DriveHealthPagePresentation::Content::empty);
    // The page goes here, ahead of the local tool and the loop disk, which end with this function.
    view.reset();
}

// The page on this computer's own drives, read by the system's tools.
TEST_F(DriveHealthViewTest, ThisComputersOwnDrives) {
    // Built without the fake tool or the fake drives, so both the list and the health come from
    // the computer running the test.
    partitioning = readOnlyPartitioning(std::make_shared<DiskutilLayoutReader>(), fixture.executor, clock,
                                        fixture.storeFolder.path("partitioning"));
    open();
    ASSERT_TRUE(fixture.executor->runUntilIdle([this] { return !partitioning->hasLoaded().value(); }));
    turn();
    // The drives of this computer are unknown, so a report and an empty page are both accepted;
    // the page just has to leave the spinner behind.
    EXPECT_NE(view->presentation().content, DriveHealthPagePresentation::Content::loading);
    shoot("real", {"Health & Diagnostics"});
}

}  // namespace
}  // namespace dravik::test
