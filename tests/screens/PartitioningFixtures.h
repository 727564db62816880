#pragma once

// Disks for the Partitioning page's tests and the page over the real
// partitioning model with fake reader, actions and engine: a recording
// selected volume, scripted mount and block-device watchers, a recording
// alert presenter and a sheet factory that records what the page asked
// for.

#include <QApplication>
#include <QLabel>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PartitioningModelFixture.h"
#include "ProcessProbe.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "ScriptedMountWatcher.h"
#include "design/views/SheetHost.h"
#include "screens/partitioning/SelectedVolumePort.h"
#include "screens/views/partitioning/PartitionSheetFactory.h"
#include "screens/views/partitioning/PartitioningView.h"

namespace dravik::test {

constexpr std::int64_t kGB = 1'000'000'000;

inline DiskSegment freeStretch(std::int64_t offset, std::int64_t size) { return DiskSegment::freeSpace(offset, size); }

// A partition at `offset`.
inline DiskSegment partitionAt(std::string id, PartitionFormat format, std::string name, std::int64_t offset,
                               std::int64_t size) {
    DiskSegment s = partition(std::move(id), format, std::move(name));
    s.offset = offset;
    s.size = size;
    return s;
}

inline APFSVolume apfsVolume(std::string id, std::string name) {
    APFSVolume v;
    v.id = id;
    v.name = std::move(name);
    v.uuid = "VOL-" + id;
    return v;
}

// An external 2 TB drive: EFI, an APFS partition with two volumes, a Mac
// OS Extended one, a gap, an exFAT one and free space at the end.
inline DiskLayout externalDrive(std::string id = "disk4", std::string name = "Archive Drive") {
    DiskSegment efi = partitionAt(id + "s1", PartitionFormat::efi, "", 20'480, 209'715'200);
    DiskSegment photos = partitionAt(id + "s2", PartitionFormat::apfs, "Photos", 209'735'680, 500 * kGB);
    photos.used = 320 * kGB;
    photos.mountPoint = "/media/person/Photos";
    photos.containerFree = 180 * kGB;
    APFSVolume library = apfsVolume(id + "v1", "Library");
    library.used = 300 * kGB;
    library.mountPoint = "/media/person/Library";
    APFSVolume vault = apfsVolume(id + "v2", "Vault");
    vault.isEncrypted = true;
    vault.isLocked = true;
    photos.volumes = {library, vault};
    photos.apfsVolumes = {"Library", "Vault"};
    DiskSegment old = partitionAt(id + "s3", PartitionFormat::hfs, "Old Files", 500'209'735'680, 200 * kGB);
    old.used = 150 * kGB;
    DiskSegment gap = freeStretch(700'209'735'680, 100 * kGB);
    DiskSegment share = partitionAt(id + "s4", PartitionFormat::exfat, "SHARE", 800'209'735'680, 400 * kGB);
    share.used = 40 * kGB;
    share.mountPoint = "/media/person/SHARE";
    DiskSegment tail = freeStretch(1'200'209'735'680, 799'790'264'320);
    DiskLayout d = disk(std::move(id), {efi, photos, old, gap, share, tail}, std::move(name));
    d.size = 2000 * kGB;
    d.protocolName = "USB";
    return d;
}

// The internal startup disk.
inline DiskLayout startupDisk() {
    DiskSegment system = partitionAt("disk0s1", PartitionFormat::system, "Startup support", 24'576, 524'288'000);
    DiskSegment data = partitionAt("disk0s2", PartitionFormat::apfs, "Computer", 524'312'576, 494 * kGB);
    data.used = 300 * kGB;
    DiskLayout d = disk("disk0", {system, data}, "Internal SSD");
    d.size = 500 * kGB;
    d.isInternal = true;
    d.containsStartup = true;
    return d;
}

// The selected volume of the application, set by the test.
class ScriptedSelectedVolume final : public SelectedVolumePort {
public:
    Volume volume{"startup-id", "/"};
    Volume current() const override { return volume; }
    Observation observe(std::function<void()> changed) const override {
        return m_published.observe([changed = std::move(changed)](int) { changed(); });
    }
    void select(Volume next) {
        volume = std::move(next);
        m_published.set(m_published.value() + 1);
    }

private:
    Observable<int> m_published{0};
};

// Block-device watchers a test triggers by hand.
class ScriptedBlockDevices {
public:
    BlockDeviceWatcher::Changed changed;
    BlockDeviceWatcherFactory factory() {
        return [this](BlockDeviceWatcher::Changed c) {
            changed = std::move(c);
            return std::make_unique<Watcher>();
        };
    }

private:
    struct Watcher final : BlockDeviceWatcher {};
};

// Records which sheets the page built; each is a plain label.
class RecordingSheetFactory final : public views::PartitionSheetFactory {
public:
    std::vector<std::string> made;
    Slot lastSlot;
    Built make(const PartitionSheet& sheet, Slot slot) override {
        made.push_back(sheet.id());
        lastSlot = slot;
        auto* label = new QLabel(QString::fromStdString(sheet.id()));
        label->setObjectName(QStringLiteral("recordedSheet"));
        return {label, QSize(520, 200), nullptr, {}};
    }
};

inline void partitioningTurn() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Saves `widget` as <name>.png in the light appearance and <name>-dark.png
// in the dark one, each only when it shows `texts`; light again afterwards.
inline void shootLightAndDark(DesignScope& design, QWidget* widget, const std::string& name, const QStringList& texts) {
    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    for (const auto& [appearance, suffix] :
         {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
        design.setAppearance(appearance);
        partitioningTurn();
        EXPECT_TRUE(screenshotShows(widget, DRAVIK_SCREENSHOT_DIR "/" + name + suffix + ".png", texts)) << name << suffix;
    }
    design.setAppearance(AppearancePreference::light);
    partitioningTurn();
}

// The page over the real partitioning model with fakes, in a window of its
// own that has a sheet layer.
struct PartitioningPage {
    explicit PartitioningPage(AppearancePreference appearance = AppearancePreference::light) : design(appearance) {}
    ~PartitioningPage() {
        view.reset();
        window.reset();
    }
    // Closes the page, and with it its watchers, and waits for the readings
    // they started: a test's real disk tool must outlive them.
    void close() {
        view.reset();
        window.reset();
        if (f.model) f.settle();
    }

    views::PartitioningView& make(int width = 1180, int height = 900) {
        if (!f.model) f.make();
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        host = new SheetHost(window.get());
        views::PartitioningView::Services services;
        services.partitioning = f.model;
        services.selectedVolume = volume;
        services.watchMounts = mounts.factory();
        services.watchBlockDevices = blockDevices.factory();
        if (realBlockDevices)
            services.watchBlockDevices = [main = f.main](BlockDeviceWatcher::Changed changed) {
                return BlockDeviceWatcher::system(main, std::move(changed));
            };
        services.alerts = alerts;
        services.sheetHost = host;
        services.sheets = sheetFactory ? sheetFactory : sheets;
        view = std::make_unique<views::PartitioningView>(services, window.get());
        view->setGeometry(0, 0, width, height);
        host->raise();
        window->show();
        partitioningTurn();
        return *view;
    }
    // The page over `disks`, read and drawn.
    views::PartitioningView& open(std::vector<DiskLayout> disks, int width = 1180, int height = 900) {
        f.reader->answer(std::move(disks));
        make(width, height);
        settle();
        return *view;
    }
    // Runs the model's posts and the page's redraws until both are idle.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            f.settle();
            partitioningTurn();
        }
    }
    // Where the kernel's events of other disks keep the model reading, the
    // page may never be idle: runs its posts and redraws until `done` holds
    // (false when it did not within the bound for a broken test).
    bool settleUntil(const std::function<bool()>& done) {
        return eventually([&] {
            f.main->runPending();
            partitioningTurn();
            return done();
        });
    }
    // The disks the fake reader answers from now on, read at once.
    void show(std::vector<DiskLayout> disks) {
        f.refresh(std::move(disks));
        partitioningTurn();
    }
    void shoot(const std::string& name, const QStringList& texts) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        partitioningTurn();
        EXPECT_TRUE(screenshotShows(window.get(), DRAVIK_SCREENSHOT_DIR "/" + name + ".png", texts)) << name;
    }
    // As shoot(), in the light appearance and then as <name>-dark in the dark one.
    void shootBoth(const std::string& name, const QStringList& texts) {
        shootLightAndDark(design, window.get(), name, texts);
    }

    DesignScope design;
    PartitioningFixture f;
    std::shared_ptr<ScriptedSelectedVolume> volume = std::make_shared<ScriptedSelectedVolume>();
    ScriptedMounts mounts;
    ScriptedBlockDevices blockDevices;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    std::shared_ptr<RecordingSheetFactory> sheets = std::make_shared<RecordingSheetFactory>();
    // The page's sheets when set, in place of the recording ones.
    std::shared_ptr<views::PartitionSheetFactory> sheetFactory;
    // The kernel's device events in place of the scripted ones.
    bool realBlockDevices = false;
    std::unique_ptr<QWidget> window;
    SheetHost* host = nullptr;
    std::unique_ptr<views::PartitioningView> view;
};

}  // namespace dravik::test
