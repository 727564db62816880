/*
 * Checks the disk chooser in the sidebar on two levels. The first tests pass plain volume values
 * to presentVolumePicker and compare the texts, symbols and opacities it returns, with no widget
 * involved, and feed awkward names to oneLine. The PickerTest cases put a real sidebar over the
 * fixture's model: a click on a row goes through the ShellModelAdapter to the model, and the
 * picker then shows what the model holds. No window relays model changes here, so a test that
 * needs the sidebar to follow one calls refresh() itself, after the model has settled where work
 * is pending.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "app/ShellModelAdapter.h"
#include "app/VolumePickerPresentation.h"
#include "app/views/StorageVolumePicker.h"
#include "app/views/StorageVolumeRow.h"
#include "app/views/TessikSidebar.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

// The sizes are fixed so that texts can be compared exactly: 120'000'000'000 bytes reads as "120
// GB free", in units of a thousand. Neither isStartup nor isInternal is set, so a volume from here
// counts as external unless the test changes it.
StorageVolume volume(std::string id, std::string name, std::string mountPath, bool connected = true) {
    StorageVolume v;
    v.id = std::move(id);
    v.name = std::move(name);
    v.mountPath = std::move(mountPath);
    v.total = 500'000'000'000;
    v.available = 120'000'000'000;
    v.isConnected = connected;
    return v;
}

TEST(VolumePickerPresentation, ADisconnectedVolumeKeepsItsNameInTheReviewLook) {
    const StorageVolume gone = volume("ext", "Archive", "/media/archive", false);
    // The values are the chosen volume, the volumes to list and whether a change is allowed. A
    // change is allowed here, so the disabled row below comes from the lost connection and not
    // from the lock.
    const VolumePickerPresentation p = presentVolumePicker({gone, {gone}, true});
    EXPECT_EQ(p.name, "Archive");
    EXPECT_EQ(p.detail, "Disconnected · reconnect to continue");
    EXPECT_EQ(p.symbol, "externaldrive.badge.xmark");
    EXPECT_EQ(p.symbolColor, TXColor::review);
    EXPECT_EQ(p.detailColor, TXColor::review);
    EXPECT_EQ(p.backgroundOpacity, 0.38);
    EXPECT_TRUE(p.outlineInReview);
    EXPECT_EQ(p.outlineOpacity, 0.45);
    EXPECT_EQ(p.accessibilityValue, "Archive, Disconnected · reconnect to continue");
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].detail, "Not connected");
    EXPECT_FALSE(p.rows[0].isEnabled);
    EXPECT_EQ(p.rows[0].opacity, 0.45);
}

// A mount folder is added to a row when another row has the same name, letter for letter. "Backup"
// appears twice and gets "one" and "two", the trailing slash of "/media/two/" being ignored, while
// "backup" differs in case and stays bare. For a volume mounted at "/" there is no folder name, so
// the slash itself is shown.
TEST(VolumePickerPresentation, OnlyExactlyEqualNamesCarryTheirMountFolder) {
    StorageVolume startup = volume("s", "Computer", "/");
    startup.isStartup = true;
    StorageVolume internal = volume("i", "Data", "/mnt/data");
    internal.isInternal = true;
    const std::vector<StorageVolume> volumes{
        startup, internal, volume("a", "Backup", "/media/one"), volume("b", "Backup", "/media/two/"),
        volume("c", "backup", "/media/three"), volume("r", "Root", "/"), volume("r2", "Root", "/")};
    const VolumePickerPresentation p = presentVolumePicker({internal, volumes, true});
    std::vector<std::string> details;
    // The detail is optional. It can be read directly here because each volume row has one; the
    // refresh row, which has none, is held apart from the rows.
    for (const auto& row : p.rows) details.push_back(*row.detail);
    EXPECT_EQ(details, (std::vector<std::string>{
                           "120 GB free · Startup",
                           "120 GB free · Internal",
                           "120 GB free · External · one",
                           "120 GB free · External · two",
                           "120 GB free · External",
                           "120 GB free · External · /",
                           "120 GB free · External · /",
                       }));
    EXPECT_EQ(p.detail, "120 GB free · Internal");
    EXPECT_EQ(p.accessibilityValue, "Data, 120 GB free · Internal");
    EXPECT_EQ(p.symbol, "internaldrive");
    EXPECT_TRUE(p.rows[1].isSelected);
    EXPECT_FALSE(p.rows[0].isSelected);
    EXPECT_EQ(p.refreshRow.title, "Refresh disks");
    EXPECT_EQ(p.refreshRow.symbol, "arrow.clockwise");
    EXPECT_EQ(p.refreshRow.detail, std::nullopt);
    // The picker's own label never carries the suffix.
    EXPECT_EQ(presentVolumePicker({volumes[2], volumes, true}).detail, "120 GB free · External");
}

TEST(VolumePickerPresentation, LockedWhileTheModelRefusesAChange) {
    const StorageVolume v = volume("e", "Photos", "/media/photos");
    // The same volume is presented twice, with the last value as the single difference, so what
    // changes between the two results comes from the lock.
    const VolumePickerPresentation open = presentVolumePicker({v, {v}, true});
    EXPECT_TRUE(open.isEnabled);
    EXPECT_EQ(open.trailingSymbol, "chevron.up.chevron.down");
    EXPECT_EQ(open.toolTip, "Choose the one volume Dravik should inspect");
    EXPECT_EQ(open.accessibilityLabel, "Current disk");
    EXPECT_EQ(open.accessibilityHint, "Shows the disks you can choose");
    const VolumePickerPresentation locked = presentVolumePicker({v, {v}, false});
    EXPECT_FALSE(locked.isEnabled);
    EXPECT_EQ(locked.trailingSymbol, "lock.fill");
    EXPECT_EQ(locked.toolTip, "Finish the current operation before changing volumes");
}

TEST(VolumePickerPresentation, HostileNamesBecomeOneLineOfPlainText) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Markup is kept as typed, since it is shown as plain text. A newline, carriage return, tab or
    // U+2028 becomes one space each, so "\r\t" leaves two. The direction marks U+202E, U+2066 and
    // U+2069 are dropped, because they could reorder the letters on screen. A byte that is not
    // valid UTF-8 becomes U+FFFD. That literal is split in two because a hex escape takes in each
    // hex digit after it, and the b of "byte" is one.
    const Case cases[] = {
        {"<b>Bold</b> & <i>co</i>", "<b>Bold</b> & <i>co</i>"},
        {"Two\nlines\r\tand tab", "Two lines  and tab"},
        {"evil\u202Egpj.exe\u2066x\u2069", "evilgpj.exex"},
        {"sep\u2028line", "sep line"},
        {std::string("bad\xff" "byte"), "bad\uFFFDbyte"},
    };
    for (const Case& c : cases) EXPECT_EQ(oneLine(c.name), c.shown) << c.name;
    const std::string thousand(1000, 'x');
    EXPECT_EQ(oneLine(thousand), thousand) << "length is cut by the view, in the middle";
}

class PickerTest : public ::testing::Test {
protected:
    // The twin has the data volume's name but its own id and mount folder, so two rows share a
    // name. It is added before make() and stands last, where a test can take it away with
    // pop_back.
    void SetUp() override {
        StorageVolume twin = test::FixtureModel::dataVolume();
        twin.id = "twin-id";
        twin.mountPath = "/media/twin";
        fixture.volumes.push_back(twin);
        fixture.make();
        fixture.settle();
        model = fixture.modelPointer();
    }

    test::DesignScope design;
    test::FixtureModel fixture;
    std::shared_ptr<TessikModel> model;
};

TEST_F(PickerTest, ARowClickClosesTheListBeforeTheVolumeChanges) {
    // One adapter fills both of the sidebar's ports.
    auto ports = std::make_shared<ShellModelAdapter>(model);
    TessikSidebar sidebar(ports, ports);
    sidebar.resize(TessikSidebar::kWidth, 700);
    sidebar.show();
    QCoreApplication::processEvents();  // the scroll bars settle on a later turn
    StorageVolumePicker* picker = sidebar.picker();
    QTest::mouseClick(picker, Qt::LeftButton);
    QFrame* list = picker->diskList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width(), StorageVolumePicker::kListWidth);
    // The list is a window of its own, so its position is in screen coordinates, and the picker's
    // lower edge has to be mapped to the screen before the two can be compared.
    EXPECT_GE(list->pos().y(), picker->mapToGlobal(QPoint(0, picker->height())).y());

    const auto rows = list->findChildren<StorageVolumeRow*>();
    ASSERT_EQ(rows.size(), 4);  // three volumes and "Refresh disks"
    const test::A11y first = test::a11y(rows[0]);
    EXPECT_EQ(first.role, QAccessible::Button);
    EXPECT_EQ(first.name, QString::fromStdString(test::FixtureModel::startupVolume().name));
    EXPECT_TRUE(first.state.selected);
    EXPECT_EQ(first.childCount, 0);
    EXPECT_TRUE(test::screenshotShows(sidebar.window(), DRAVIK_SCREENSHOT_DIR "/picker-sidebar.png",
                                      {QString::fromStdString(test::FixtureModel::startupVolume().name), "Refresh disks"}));
    {
        // The open list drawn where it shows, over the sidebar.
        QPixmap composed(sidebar.size().width() + 40, sidebar.height());
        // A new pixmap has undefined content, so it is cleared before painting.
        composed.fill(Qt::transparent);
        QPainter painter(&composed);
        sidebar.render(&painter);
        // The list's screen position is turned back into sidebar coordinates, which are also those
        // of the picture, as the sidebar is drawn from its corner.
        painter.drawPixmap(sidebar.mapFromGlobal(list->pos()), list->grab());
        painter.end();
        EXPECT_TRUE(composed.save(DRAVIK_SCREENSHOT_DIR "/picker-open.png"));
    }

    // Starts as true, so the test also fails if the observer is never told of a change after the
    // list has closed.
    bool listOpenWhenChosen = true;
    const Observation chosen = model->volume().selectedVolume().observe([&](const auto&) {
        listOpenWhenChosen = picker->diskList() != nullptr;
    });
    // The click closes the list, so the pointers in list and rows are not used after it, and the
    // picker is asked again for its list.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(model->volume().selectedVolume()->id, test::FixtureModel::kDataID);
    EXPECT_FALSE(listOpenWhenChosen);
    EXPECT_EQ(picker->diskList(), nullptr);
}

TEST_F(PickerTest, RefreshingTheDisksKeepsTheListOpenAndUpdatesItInPlace) {
    auto ports = std::make_shared<ShellModelAdapter>(model);
    TessikSidebar sidebar(ports, ports);
    sidebar.resize(TessikSidebar::kWidth, 700);
    sidebar.show();
    QCoreApplication::processEvents();  // the scroll bars settle on a later turn
    StorageVolumePicker* picker = sidebar.picker();
    picker->openList();
    QFrame* list = picker->diskList();
    ASSERT_NE(list, nullptr);
    StorageVolumeRow* refresh = list->findChild<StorageVolumeRow*>("refreshDisks");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(test::a11y(refresh).name, "Refresh disks");

    // Removes the twin from what the provider will answer. The open list still shows it until the
    // refresh row asks again.
    fixture.volumes.pop_back();
    const int asked = fixture.providerCalls;
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(fixture.providerCalls, asked + 1);
    fixture.settle();
    sidebar.refresh();  // what the window's relay does after the model step
    EXPECT_EQ(picker->diskList(), list) << "the same list stays open";
    // Two volumes and the refresh row are left of the four rows, in the list that was already
    // open.
    EXPECT_EQ(list->findChildren<StorageVolumeRow*>().size(), 3);
    // The data volume's row. With the twin listed its detail ended in the mount folder; now that
    // the name is unique it ends at "External".
    const std::string detail = *picker->presentation().rows[1].detail;
    EXPECT_TRUE(detail.ends_with("free · External")) << "no twin left, so no suffix: " << detail;
}

// A disk's name changes between readings (its label could be read only
// later): the list that opens names it as the picker will once it is chosen.
TEST_F(PickerTest, TheListNamesEachDiskAsThePickerWillOnceItIsChosen) {
    auto ports = std::make_shared<ShellModelAdapter>(model);
    TessikSidebar sidebar(ports, ports);
    sidebar.resize(TessikSidebar::kWidth, 700);
    sidebar.show();
    QCoreApplication::processEvents();
    StorageVolumePicker* picker = sidebar.picker();
    // Changed at the source after the sidebar was built, with no refresh in between, so the new
    // name can reach the list just through a new reading when it opens.
    fixture.volumes[1].name = "H1ASPEED";
    picker->openList();
    ASSERT_NE(picker->diskList(), nullptr);
    const auto& listed = picker->presentation().rows;
    const auto named = std::find_if(listed.begin(), listed.end(),
                                    [](const StorageVolumeRowPresentation& r) { return r.title == "H1ASPEED"; });
    ASSERT_NE(named, listed.end());
    const auto rows = picker->diskList()->findChildren<StorageVolumeRow*>();
    // The widgets stand in the order of the presentation's rows, so a place in one serves as the
    // index in the other. The check keeps that index within the list.
    ASSERT_GT(rows.size(), named - listed.begin());
    QTest::mouseClick(rows[named - listed.begin()], Qt::LeftButton);
    fixture.settle();
    sidebar.refresh();
    EXPECT_EQ(picker->presentation().name, "H1ASPEED");
}

TEST_F(PickerTest, LockedWhileAScanRuns) {
    // Set before the sidebar exists, so the picker has to be locked from its first presentation
    // on.
    model->activity().setScanning(true);
    auto ports = std::make_shared<ShellModelAdapter>(model);
    TessikSidebar sidebar(ports, ports);
    sidebar.resize(TessikSidebar::kWidth, 700);
    sidebar.show();
    QCoreApplication::processEvents();  // the scroll bars settle on a later turn
    StorageVolumePicker* picker = sidebar.picker();
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_EQ(picker->toolTip(), "Finish the current operation before changing volumes");
    // A disabled widget does not act on mouse presses, so no list may open.
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_EQ(picker->diskList(), nullptr);
    const test::A11y read = test::a11y(picker);
    EXPECT_EQ(read.name, "Current disk");
    EXPECT_TRUE(read.value.startsWith(QString::fromStdString(test::FixtureModel::startupVolume().name) + ", "));
    EXPECT_EQ(read.childCount, 0);
    EXPECT_TRUE(test::screenshotShows(&sidebar, DRAVIK_SCREENSHOT_DIR "/picker-locked.png",
                                      {QString::fromStdString(test::FixtureModel::startupVolume().name)}));

    model->activity().setScanning(false);
    // The lock is part of the presentation, so the picker stays locked until the sidebar reads the
    // model again.
    sidebar.refresh();
    EXPECT_TRUE(picker->isEnabled());
}

}  // namespace
}  // namespace dravik
