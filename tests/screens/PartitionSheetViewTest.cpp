// The sheets' widgets: keys, clicks, the passphrase fields, the height
// following the content, and a screenshot of each sheet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "design/views/DesignLabel.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"
#include "screens/views/partitioning/PartitionSheetView.h"

namespace dravik::test {
namespace {

// Stands in for the model behind the sheets: actions are kept in order instead of carried out, and
// a question about size limits stays open until the test answers it by calling limits itself.
class SheetRecordingPort final : public PartitionSheetPort {
public:
    std::vector<PartitionAction> performed;
    // Empty until a resize sheet asks, which is why tests check it or open such a sheet before
    // calling it. Calling an empty std::function throws, and a second question replaces the first.
    std::function<void(std::variant<SizeLimits, GrowError>)> limits;
    void perform(const PartitionAction& action) override { performed.push_back(action); }
    void resizeLimits(const DiskSegment&, std::function<void(std::variant<SizeLimits, GrowError>)> done) override {
        limits = std::move(done);
    }
};

// A window with a sheet layer showing one sheet of the factory.
struct SheetStage {
    // The host gets the window as its parent, so the stage keeps a plain pointer and doesn't
    // delete it. The window is shown before any sheet is presented because the tests ask for the
    // focus widget and send it keys.
    explicit SheetStage(AppearancePreference appearance = AppearancePreference::light) : design(appearance) {
        window.resize(760, 900);
        host = new SheetHost(&window);
        window.show();
    }
    // The destructor body runs while the members still live, so a sheet left open is taken down
    // before the factory, the port and the window go. After a close, id is empty and nothing is
    // dismissed twice.
    ~SheetStage() {
        if (id) host->dismiss(*id);
    }
    views::PartitionSheetContent& open(const PartitionSheet& sheet) {
        views::PartitionSheetFactory::Slot slot;
        // Counts each close, then empties id before dismissing. A close that comes again during
        // the dismissal, or the destructor later, then finds no sheet to dismiss.
        slot.close = [this] {
            ++closes;
            if (id) host->dismiss(*std::exchange(id, std::nullopt));
        };
        // Each size asked for is recorded, but it reaches the host only once id is set. A size
        // sent while the factory is still building the sheet has no presented sheet to apply to.
        slot.resize = [this](QSize size) {
            sizes.push_back(size);
            if (id) host->resizeSheet(*id, size);
        };
        views::PartitionSheetFactory::Built built = factory.make(sheet, slot);
        // The cast is unchecked, so open() suits only sheets whose content is a
        // PartitionSheetContent. The pointer isn't cleared on close and must not be used after the
        // sheet has gone.
        content = static_cast<views::PartitionSheetContent*>(built.content);
        SheetHost::Sheet entry;
        entry.content = built.content;
        entry.size = built.size;
        entry.heading = built.heading;
        // Escape runs the sheet's own cancel and answers false, leaving the dismissal to
        // slot.close, where it is counted. The lambda copies cancel because built is gone once
        // open() returns.
        entry.escapeDismisses = [cancel = built.cancel] {
            cancel();
            return false;
        };
        id = host->present(std::move(entry));
        partitioningTurn();
        return *content;
    }
    // ASSERT_TRUE leaves this helper, not the test that called it, so a test goes on after a
    // missing sheet. The picture is of the panel around the content, and the turn before it lets
    // pending layout changes land.
    void shoot(const std::string& name, const QStringList& texts) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        partitioningTurn();
        ASSERT_TRUE(host->current());
        QWidget* panel = host->current()->parentWidget();
        EXPECT_TRUE(screenshotShows(panel, DRAVIK_SCREENSHOT_DIR "/" + name + ".png", texts)) << name;
    }

    // Declared first, so it is built before the window and destroyed after it: the chosen
    // appearance holds for the whole life of the widgets.
    DesignScope design;
    QWidget window;
    SheetHost* host = nullptr;
    // Must stay above factory, whose initializer copies this pointer. Members are built in the
    // order they are declared.
    std::shared_ptr<SheetRecordingPort> port = std::make_shared<SheetRecordingPort>();
    views::PartitionSheetView factory{port};
    views::PartitionSheetContent* content = nullptr;
    // Holds a value while a sheet is up. Whoever dismisses the sheet empties it in the same step
    // with std::exchange.
    std::optional<int> id;
    int closes = 0;
    std::vector<QSize> sizes;
};

// The indices rely on the order in externalDrive(): 1 is the APFS container Photos with the
// volumes Library and Vault, 2 is Old Files, 3 is free space and 4 is SHARE. A new kind of sheet
// has to be added here by hand to be covered by the Escape test.
std::vector<PartitionSheet> everySheet() {
    const DiskLayout d = externalDrive();
    const APFSVolume library = d.segments[1].volumes[0];
    return {PartitionSheet::Erase{d.segments[4]},
            PartitionSheet::EraseDisk{d},
            PartitionSheet::Add{d.segments[3], d.segments[2]},
            PartitionSheet::Rename{d.segments[4]},
            PartitionSheet::Resize{d.segments[1]},
            PartitionSheet::Delete{d.segments[2]},
            PartitionSheet::Grow{d.segments[4], d.segments[3]},
            PartitionSheet::FirstAid{d.segments[1]},
            PartitionSheet::AddVolume{d.segments[1]},
            PartitionSheet::RenameVolume{library},
            PartitionSheet::DeleteVolume{library},
            PartitionSheet::Passphrase{library, PassphrasePurpose::encrypt},
            PartitionSheet::Passphrase{d.segments[1].volumes[1], PassphrasePurpose::unlock}};
}

TEST(PartitionSheetView, EscapeCancelsEverySheetAndTheTitleHasTheFocus) {
    for (const PartitionSheet& sheet : everySheet()) {
        // A new stage for each sheet, so closes starts at 0 and performed starts empty, and a
        // failure points to one sheet by its id.
        SheetStage stage;
        views::PartitionSheetContent& content = stage.open(sheet);
        EXPECT_EQ(QApplication::focusWidget(), content.heading()) << sheet.id();
        EXPECT_EQ(stage.host->current()->parentWidget()->width(), 520);
        // The key goes to whatever has the focus, which the check above has shown to be the
        // heading. Escape must therefore work without the person clicking into a field first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(stage.closes, 1) << sheet.id();
        EXPECT_TRUE(stage.port->performed.empty()) << sheet.id();
    }
}

TEST(PartitionSheetView, ReturnActsOnlyWhileTheActionIsEnabled) {
    SheetStage stage;
    // The name has 17 characters (9, a space and 7): too long for exFAT's 11 but within the 255 of
    // APFS. Changing the format alone therefore turns the same name from refused to accepted.
    DiskSegment long17 = partition("disk4s4", PartitionFormat::exfat, "Seventeen letters");
    views::PartitionSheetContent& content = stage.open(PartitionSheet::Erase{long17});
    EXPECT_FALSE(content.buttons()->actionButton()->isEnabled());
    EXPECT_TRUE(content.nameField()->problem()->isVisibleTo(&content));
    EXPECT_EQ(content.nameField()->problem()->text(), "exFAT names fit 11 characters.");
    // Return in the field must not get round the disabled button: the sheet stays open and the
    // port hears nothing.
    QTest::keyClick(content.nameField()->field(), Qt::Key_Return);
    EXPECT_EQ(stage.closes, 0);
    EXPECT_TRUE(stage.port->performed.empty());

    // A click anywhere in a format row picks it: here on its far end.
    views::FormatPickerRow* apfs = content.picker()->rows()[1];
    QTest::mouseClick(apfs, Qt::LeftButton, {}, QPoint(apfs->width() - 4, apfs->height() / 2));
    EXPECT_TRUE(apfs->row().isSelected);
    EXPECT_TRUE(a11y(apfs).state.selected);
    EXPECT_FALSE(content.nameField()->problem()->isVisibleTo(&content));
    EXPECT_TRUE(content.buttons()->actionButton()->isEnabled());
    // The same key in the same field now closes the sheet once and performs one action, with the
    // name unchanged by the switch of format.
    QTest::keyClick(content.nameField()->field(), Qt::Key_Return);
    EXPECT_EQ(stage.closes, 1);
    ASSERT_EQ(stage.port->performed.size(), 1u);
    EXPECT_EQ(stage.port->performed[0],
              PartitionAction(PartitionAction::Erase{long17, NewPartitionFormat::apfs, "Seventeen letters"}));
}

TEST(PartitionSheetView, SlidersMoveInWholeMegabytesAndTheSheetFollowsItsContent) {
    SheetStage stage;
    const DiskLayout d = externalDrive();
    // Ten gigabytes give round slider ends: the unit is a million bytes, so the slider runs from
    // 1,000 to 10,000 and starts at its far end, which means the whole stretch.
    DiskSegment gap = freeStretch(d.segments[3].offset, 10 * kGB);
    views::PartitionSheetContent& add = stage.open(PartitionSheet::Add{gap, d.segments[2]});
    EXPECT_EQ(add.slider()->minimum(), 1'000);
    EXPECT_EQ(add.slider()->maximum(), 10'000);
    EXPECT_EQ(add.slider()->value(), 10'000);
    EXPECT_EQ(add.sizeLabel()->text().toStdString(), "All " + SharedFormatters::shared().bytes(10 * kGB));
    // The last 500 MB of this slider still count as all, so 9,400 is clear of that zone, which
    // begins at 9,500. It is sent as 9,400 × 1,000,000 = 9,400,000,000 bytes.
    add.slider()->setValue(9'400);
    EXPECT_EQ(add.sizeLabel()->text().toStdString(), SharedFormatters::shared().bytes(9'400'000'000));
    add.buttons()->actionButton()->click();
    ASSERT_EQ(stage.port->performed.size(), 1u);
    EXPECT_EQ(std::get<PartitionAction::Add>(stage.port->performed[0].value()).size, 9'400'000'000);

    // The resize block appears when the limits arrive: the sheet grows.
    SheetStage resize;
    DiskSegment photos = d.segments[1];
    views::PartitionSheetContent& sheet = resize.open(PartitionSheet::Resize{photos});
    // The sheet asks for the limits by itself as it opens. Without this check the call further
    // down would throw on an empty function.
    ASSERT_TRUE(resize.port->limits);
    EXPECT_FALSE(sheet.buttons()->actionButton()->isEnabled());
    // Measured before the answer, while the sheet shows just its checking line. The comparison
    // after the turn means nothing if this is read later.
    const int before = resize.host->current()->parentWidget()->height();
    resize.port->limits(SizeLimits{120 * kGB, 800 * kGB});
    partitioningTurn();
    EXPECT_FALSE(resize.sizes.empty());
    EXPECT_GT(resize.host->current()->parentWidget()->height(), before);
    EXPECT_EQ(sheet.slider()->value(), 500'000);
    // 100 MB away from the current 500 GB is too little to count as a change, while 200 MB is
    // enough. The button follows that rule, not merely whether the slider moved.
    sheet.slider()->setValue(500'100);
    EXPECT_FALSE(sheet.buttons()->actionButton()->isEnabled());
    sheet.slider()->setValue(500'200);
    EXPECT_TRUE(sheet.buttons()->actionButton()->isEnabled());

    // Limits that leave out the current size: the slider sits at the
    // nearer end, and nothing is chosen until the person moves it.
    SheetStage outside;
    views::PartitionSheetContent& clamped = outside.open(PartitionSheet::Resize{photos});
    outside.port->limits(SizeLimits{600 * kGB, 700 * kGB});
    partitioningTurn();
    EXPECT_EQ(clamped.slider()->value(), 600'000);
    // Placing the slider at 600,000 is done by the sheet, not the person, and must not be written
    // back as a choice. The state still holds the current size, which keeps Resize disabled.
    EXPECT_EQ(std::get<ResizeSheet>(clamped.sheetSwitch().state()).newSize, photos.size);
    EXPECT_FALSE(clamped.buttons()->actionButton()->isEnabled());
}

TEST(PartitionSheetView, PassphraseFieldsHideWhatIsTypedAndAreClearedWithTheSheet) {
    SheetStage stage;
    const APFSVolume library = externalDrive().segments[1].volumes[0];
    views::PartitionSheetContent& sheet = stage.open(PartitionSheet::Passphrase{library, PassphrasePurpose::encrypt});
    QLineEdit* first = sheet.passphraseField();
    QLineEdit* again = sheet.repeatField();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    EXPECT_EQ(again->contextMenuPolicy(), Qt::NoContextMenu);
    // Typing goes through key events, as a person's would, so the sheet hears of each letter
    // through the field. The two texts differ only in their last letter.
    QTest::keyClicks(first, "swordfish");
    EXPECT_FALSE(sheet.mismatchLine()->isVisibleTo(&sheet)) << "nothing typed again yet";
    QTest::keyClicks(again, "swordfisk");
    EXPECT_TRUE(sheet.mismatchLine()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.mismatchLine()->text(), "The passphrases don’t match.");
    EXPECT_FALSE(sheet.buttons()->actionButton()->isEnabled());
    // Searches each widget below the sheet, the fields included, for the stem both typed texts
    // share. Finding it in a name or value would mean a screen reader could speak the passphrase.
    for (QWidget* widget : sheet.findChildren<QWidget*>()) {
        const A11y a = a11y(widget);
        EXPECT_FALSE(a.name.contains("swordfis")) << a.name.toStdString();
        EXPECT_FALSE(a.value.contains("swordfis")) << a.value.toStdString();
    }
    // Starts as the typed text, so it can be empty at the end only if the field reported being
    // cleared. Reading the field after the dismissal could touch a deleted widget.
    QString last = first->text();
    QObject::connect(first, &QLineEdit::textChanged, [&last](const QString& text) { last = text; });
    stage.shoot("sheet-encrypt", {"Encrypt Library?", "The passphrases don’t match.", "Encrypt"});
    // Dismissed here rather than left to the stage's destructor: last is declared after stage and
    // destroyed before it, so a late clearing would write to a string that is gone.
    stage.host->dismiss(*std::exchange(stage.id, std::nullopt));
    EXPECT_TRUE(last.isEmpty()) << "cleared as the sheet closed";
}

TEST(PartitionSheetView, EverySheetOnScreen) {
    const DiskLayout d = externalDrive();
    const APFSVolume library = d.segments[1].volumes[0];
    // std::pair{…} deduces const char* for both suffixes, though the two literals differ in
    // length, so both pairs have one type and can share a list. The suffix keeps the dark pictures
    // from overwriting the light ones.
    for (const auto& [appearance, suffix] :
         {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
        SheetStage erase(appearance);
        erase.open(PartitionSheet::Erase{partition("disk4s4", PartitionFormat::exfat, "Seventeen letters")});
        erase.shoot(std::string("sheet-erase") + suffix,
                    {"Erase Seventeen letters?", "exFAT names fit 11 characters.", "Mac only · older Macs", "Erase"});
        SheetStage checking(appearance);
        // The limits are left unanswered on purpose, which holds this sheet in its checking state
        // for the picture.
        checking.open(PartitionSheet::Resize{d.segments[1]});
        checking.shoot(std::string("sheet-resize-checking") + suffix, {"Resize Photos", "Checking how far it can go…"});
        SheetStage range(appearance);
        range.open(PartitionSheet::Resize{d.segments[1]});
        // Answered before shoot(), whose own turn lets the sheet grow before the picture is taken.
        range.port->limits(SizeLimits{120 * kGB, 800 * kGB});
        range.shoot(std::string("sheet-resize-range") + suffix, {"New size", "Smallest", "Largest", "Resize"});
        SheetStage failed(appearance);
        failed.open(PartitionSheet::Resize{d.segments[2]});
        failed.port->limits(GrowError("resizeVolume isn’t available on Linux."));
        failed.shoot(std::string("sheet-resize-failed") + suffix, {"Resize Old Files", "resizeVolume isn’t available on Linux."});
    }
    // One sheet with the file name of its picture and the texts that must be found in it. These
    // are taken in the light appearance only.
    struct Shot {
        PartitionSheet sheet;
        const char* name;
        QStringList texts;
    };
    const Shot shots[] = {
        {PartitionSheet::EraseDisk{d}, "sheet-erase-disk", {"Erase Archive Drive?", "Erase Disk", "Untitled"}},
        {PartitionSheet::Add{d.segments[3], d.segments[2]}, "sheet-add", {"Add a partition", "Size", "All", "Add Partition"}},
        {PartitionSheet::Rename{d.segments[4]}, "sheet-rename", {"Rename SHARE", "Rename"}},
        {PartitionSheet::Delete{d.segments[2]}, "sheet-delete", {"Delete Old Files?", "Delete"}},
        {PartitionSheet::Grow{d.segments[4], d.segments[3]}, "sheet-grow",
         {"Grow SHARE?", "Keep the disk connected until it’s done.", "Grow"}},
        {PartitionSheet::FirstAid{d.segments[1]}, "sheet-first-aid",
         {"Run First Aid on Photos?", "Photos is unavailable while First Aid runs."}},
        {PartitionSheet::AddVolume{d.segments[1]}, "sheet-add-volume", {"Add a volume", "Case-sensitive", "Add Volume"}},
        {PartitionSheet::RenameVolume{library}, "sheet-rename-volume", {"Rename Library"}},
        {PartitionSheet::Passphrase{d.segments[1].volumes[1], PassphrasePurpose::unlock}, "sheet-unlock",
         {"Unlock Vault", "Enter the passphrase to open it.", "Unlock"}},
    };
    for (const Shot& shot : shots) {
        SheetStage stage;
        stage.open(shot.sheet);
        stage.shoot(shot.name, shot.texts);
    }
}

}  // namespace
}  // namespace dravik::test
