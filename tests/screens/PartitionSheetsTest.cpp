// The sheets' state values: what each shows for what the person typed and
// chose, and the one answer its action button gives.
#include <gtest/gtest.h>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "screens/partitioning/PartitionSheets.h"

namespace dravik::test {
namespace {

// Expected sizes go through the same formatter as the sheets, so these tests check which size is
// shown and not how a size is written.
std::string sizeText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// The second argument of presentSheetButtons makes the action destructive and the third enables
// it. Escape cancels even when the action is disabled, while Return needs it enabled.
TEST(PartitionSheetPieces, KeysNameFieldAndPicker) {
    const SheetButtonsPresentation enabled = presentSheetButtons("Erase", true, true);
    const SheetButtonsPresentation disabled = presentSheetButtons("Erase", true, false);
    EXPECT_EQ(enabled.actionKind, TessikButtonKind::destructive);
    EXPECT_EQ(presentSheetButtons("Rename", false, true).actionKind, TessikButtonKind::primary);
    EXPECT_EQ(sheetKeyAction(SheetKey::escape, disabled), SheetKeyAction::cancel);
    EXPECT_EQ(sheetKeyAction(SheetKey::returnKey, enabled), SheetKeyAction::action);
    EXPECT_EQ(sheetKeyAction(SheetKey::returnKey, disabled), SheetKeyAction::nothing);
    EXPECT_EQ(sheetKeyAction(SheetKey::other, enabled), SheetKeyAction::nothing);

    // Spaces alone earn a line under the field, but an empty field doesn't, so a person who has
    // just cleared it isn't scolded.
    EXPECT_EQ(presentNameField("   ", problem(NewPartitionFormat::exfat, "   ")).problem, "Give it a name.");
    EXPECT_EQ(presentNameField("", problem(NewPartitionFormat::exfat, "")).problem, std::nullopt);

    const FormatPickerPresentation picker = presentFormatPicker(NewPartitionFormat::hfs);
    std::vector<std::string> rows;
    // Each row is flattened to one string so that a single comparison covers order, wording and
    // symbol. The filled circle belongs to the chosen format, here the third row.
    for (const auto& row : picker.rows) rows.push_back(row.name + " / " + row.description + " / " + row.symbol);
    EXPECT_EQ(rows, (std::vector<std::string>{"exFAT / Mac and Windows / circle",
                                              "APFS / Mac only · best for Macs / circle",
                                              "Mac OS Extended / Mac only · older Macs / largecircle.fill.circle",
                                              "MS-DOS (FAT32) / Everything · 4 GB file limit / circle"}));
    EXPECT_EQ(picker.rows[2].symbolColor, TXColor::accentDeep);
    EXPECT_EQ(picker.rows[0].symbolColor, TXColor::tertiary);
}

TEST(FormatSheet, TheSelectedFormatsRuleAppliesAtOnce) {
    FormatSheet sheet{"Erase Seventeen chars?", "Everything on Seventeen chars will be deleted.", "Erase",
                      "Seventeen chars !", NewPartitionFormat::exfat};
    // Guards the sample itself: it must be over exFAT's 11 characters and under the 255 of APFS
    // for the rest of the test to mean anything.
    ASSERT_EQ(sheet.name.size(), 17u);
    // present() gives a value worked out from the fields at that moment, so it has to be called
    // again after each change to the sheet.
    FormatSheet::Presentation p = sheet.present();
    EXPECT_EQ(p.nameField.problem, "exFAT names fit 11 characters.");
    EXPECT_FALSE(p.buttons.isEnabled);
    EXPECT_EQ(p.title.messageColor, TXColor::review);
    EXPECT_EQ(p.buttons.actionKind, TessikButtonKind::destructive);
    // A disabled button and an empty confirmation go together: even if confirm() is called, a name
    // the format refuses isn't handed on.
    EXPECT_FALSE(sheet.confirm());
    sheet.format = NewPartitionFormat::apfs;
    p = sheet.present();
    EXPECT_EQ(p.nameField.problem, std::nullopt);
    EXPECT_TRUE(p.buttons.isEnabled);
    EXPECT_EQ(sheet.confirm(), (FormatSheet::Confirmation{NewPartitionFormat::apfs, "Seventeen chars !"}));

    // The problem is the line the person sees. Without a value no line is shown, which doesn't by
    // itself mean that the name is accepted.
    struct Case {
        NewPartitionFormat format;
        std::string name;
        std::optional<std::string> problem;
    };
    // Photos.2024 has exactly 11 characters, so only its dot is at fault. One more digit breaks
    // both rules, and the length is the one reported. An emoji takes two UTF-16 units: 9 + 2 = 11
    // still fits, 10 + 2 = 12 doesn't.
    const Case cases[] = {
        {NewPartitionFormat::fat32, "Photos.2024", "FAT32 names use plain letters and numbers."},
        {NewPartitionFormat::fat32, "Photos.20245", "MS-DOS (FAT32) names fit 11 characters."},  // length first
        {NewPartitionFormat::exfat, "   ", "Give it a name."},
        {NewPartitionFormat::exfat, "", std::nullopt},  // no line, still disabled
        {NewPartitionFormat::exfat, "Ten emoji😀", std::nullopt},  // 9 + 2 UTF-16 units
        {NewPartitionFormat::exfat, "Elev emoji😀", "exFAT names fit 11 characters."},
    };
    for (const Case& c : cases) {
        sheet.format = c.format;
        sheet.name = c.name;
        EXPECT_EQ(sheet.present().nameField.problem, c.problem) << c.name;
        // Compared with the rule itself and not with the line shown, because the empty name has a
        // problem that disables the button without being displayed.
        EXPECT_EQ(sheet.present().buttons.isEnabled, !problem(c.format, c.name)) << c.name;
    }
}

// The slider counts in millions of bytes, with its fields in the order least, most, value. A size
// without a value stands for the whole stretch, so the exact number of free bytes needn't survive
// rounding to megabytes.
TEST(AddPartitionSheet, TheSliderStartsAtAllAndSendsWholeMegabytes) {
    AddPartitionSheet sheet = AddPartitionSheet::make(freeStretch(0, 10 * kGB));
    EXPECT_EQ(sheet.slider(), (MegabyteSlider{1'000, 10'000, 10'000}));
    struct Case {
        std::int64_t megabytes;
        std::string label;
        std::optional<std::int64_t> size;
    };
    // With 10,000 at the end the leeway is 500, so 9,500 and 9,600 still mean all and are labelled
    // with the full 10 GB. 9,400 lies outside and is sent as that exact size.
    const Case cases[] = {
        {10'000, "All " + sizeText(10 * kGB), std::nullopt},
        {9'600, "All " + sizeText(10 * kGB), std::nullopt},
        {9'500, "All " + sizeText(10 * kGB), std::nullopt},
        {9'400, sizeText(9'400'000'000), 9'400'000'000},
        {1'000, sizeText(kGB), kGB},
    };
    for (const Case& c : cases) {
        sheet.megabytes = c.megabytes;
        EXPECT_EQ(sheet.present().sizeLabel, c.label) << c.megabytes;
        EXPECT_EQ(sheet.size(), c.size) << c.megabytes;
        // confirm() can be dereferenced here because the sheet starts with a valid name and
        // format. The check ties the size sent to the one size() gives.
        EXPECT_EQ(sheet.confirm()->size, c.size) << c.megabytes;
    }
    const AddPartitionSheet::Presentation p = sheet.present();
    EXPECT_EQ(p.title.title, "Add a partition");
    EXPECT_EQ(p.title.message, "Uses free space. Nothing else on the disk changes.");
    EXPECT_EQ(p.title.messageColor, TXColor::secondary);
    EXPECT_EQ(p.buttons.actionTitle, "Add Partition");
    EXPECT_EQ(sheet.name, "Untitled");
    EXPECT_EQ(sheet.format, NewPartitionFormat::exfat);

    // Under a gigabyte and a half the stretch can still be split, down to
    // the least size: the leeway at the end is half of what lies above it.
    AddPartitionSheet narrow = AddPartitionSheet::make(freeStretch(0, 1'400'000'000));
    // The slider spans 1,000 to 1,400, and half of those 400 is 200. So 1,200 and above mean all,
    // and 1,199 is the first value sent as a size. A fixed leeway of 500 would swallow the whole
    // slider.
    EXPECT_EQ(narrow.slider(), (MegabyteSlider{1'000, 1'400, 1'400}));
    for (const auto& [megabytes, size] : {std::pair<std::int64_t, std::optional<std::int64_t>>{1'400, std::nullopt},
                                          {1'200, std::nullopt},
                                          {1'199, 1'199'000'000},
                                          {1'000, kGB}}) {
        narrow.megabytes = megabytes;
        EXPECT_EQ(narrow.size(), size) << megabytes;
    }
    // The least and the most are both 1,000 here, which leaves no leeway, and the only position
    // still has to read as all rather than as a size of one gigabyte.
    AddPartitionSheet exact = AddPartitionSheet::make(freeStretch(0, kGB));
    EXPECT_EQ(exact.size(), std::nullopt) << "one gigabyte free is all of it";

    // Under a gigabyte the slider runs from 1 to 1, and it is all.
    for (std::int64_t bytes : {std::int64_t{600'000'000}, std::int64_t{3'072}}) {
        // The ends can't fall below 1,000 even when less is free. The label therefore takes its
        // size from the stretch, down to 3,072 bytes, and no size is sent that wouldn't fit.
        const AddPartitionSheet small = AddPartitionSheet::make(freeStretch(0, bytes));
        EXPECT_EQ(small.slider(), (MegabyteSlider{1'000, 1'000, 1'000})) << bytes;
        EXPECT_EQ(small.present().sizeLabel, "All " + sizeText(bytes));
        EXPECT_EQ(small.size(), std::nullopt);
    }
}

TEST(RenameSheet, TheFormatsRuleAndAnExactChange) {
    DiskSegment hfs = partition("disk4s3", PartitionFormat::hfs, "Old Files");
    // The second value is the text in the field, which starts as the name already shown. That is
    // why the sheet opens with its button disabled.
    RenameSheet sheet{hfs, hfs.displayName()};
    RenameSheet::Presentation p = sheet.present();
    EXPECT_EQ(p.title.title, "Rename Old Files");
    EXPECT_EQ(p.title.message, std::nullopt);
    EXPECT_FALSE(p.buttons.isEnabled) << "the name is the shown one";
    // The comparison is exact: one trailing space makes it a different name, and confirm() doesn't
    // trim it.
    sheet.name = "Old Files ";
    EXPECT_TRUE(sheet.present().buttons.isEnabled);
    EXPECT_EQ(sheet.confirm(), "Old Files ") << "handed on as typed";
    // One character over the limit. The partition is Mac OS Extended, yet the rule and the wording
    // applied are those of APFS.
    sheet.name = std::string(256, 'x');
    EXPECT_EQ(sheet.present().nameField.problem, "APFS names fit 255 characters.");

    // exFAT and FAT are held to their own naming rules. NTFS, which isn't among the formats
    // offered for a new partition, falls back to the APFS rule.
    EXPECT_EQ(RenameSheet::ruleFor(PartitionFormat::exfat), NewPartitionFormat::exfat);
    EXPECT_EQ(RenameSheet::ruleFor(PartitionFormat::fat), NewPartitionFormat::fat32);
    EXPECT_EQ(RenameSheet::ruleFor(PartitionFormat::ntfs), NewPartitionFormat::apfs);
    // Three characters are well within the length limit, so the dot alone brings up the line.
    RenameSheet fat{partition("disk4s4", PartitionFormat::fat, "STICK"), "A.B"};
    EXPECT_EQ(fat.present().nameField.problem, "FAT32 names use plain letters and numbers.");
}

// The last value marks the action as destructive: true gives the message the review colour, false
// the secondary one. An empty list of notes gives no notes block at all, not an empty one.
TEST(ConfirmSheet, NotesOnlyWhenThereAreSomeAndTheButtonAlwaysWorks) {
    const ConfirmSheet plain{"Delete Photos?", "Its files will be gone.", "Delete", {}, true};
    EXPECT_FALSE(plain.present().notes);
    EXPECT_TRUE(plain.present().buttons.isEnabled);
    EXPECT_EQ(plain.present().title.messageColor, TXColor::review);
    const ConfirmSheet grow{"Grow SHARE?", "Adds…", "Grow", {"One.", "Two."}, false};
    ASSERT_TRUE(grow.present().notes);
    EXPECT_EQ(grow.present().notes->notes, (std::vector<std::string>{"One.", "Two."}));
    EXPECT_EQ(grow.present().notes->tint, TXColor::secondary);
    EXPECT_EQ(grow.present().title.messageColor, TXColor::secondary);
}

// The sheet moves from checking to either a range or a failure, depending on what answer()
// receives, and the button stays off in each state until a size that counts as a change is chosen.
TEST(ResizeSheet, TheSliderRunsBetweenTheLimitsAndResizeNeedsARealChange) {
    DiskSegment photos = partition("disk4s2", PartitionFormat::apfs, "Photos");
    // Set by hand because the slider positions and the smallest accepted change below are all
    // measured from 500 GB.
    photos.size = 500 * kGB;
    ResizeSheet sheet(photos);
    ResizeSheet::Presentation p = sheet.present();
    EXPECT_EQ(p.title.title, "Resize Photos");
    EXPECT_EQ(p.checking, "Checking how far it can go…");
    EXPECT_FALSE(p.range);
    EXPECT_FALSE(p.buttons.isEnabled);

    sheet.answer(SizeLimits{120 * kGB, 800 * kGB});
    p = sheet.present();
    ASSERT_TRUE(p.range);
    EXPECT_EQ(p.range->slider, (MegabyteSlider{120'000, 800'000, 500'000}));
    EXPECT_EQ(p.range->smallest, "Smallest " + sizeText(120 * kGB));
    EXPECT_EQ(p.range->largest, "Largest " + sizeText(800 * kGB));
    EXPECT_EQ(p.range->value, sizeText(500 * kGB));
    EXPECT_FALSE(p.buttons.isEnabled);
    struct Case {
        std::int64_t megabytes;
        bool enabled;
    };
    // 100 MB either way is not yet a change, 200 MB is. 120,000 is the lower limit itself, which
    // shows that the ends of the range may be chosen.
    for (const Case& c : {Case{500'100, false}, Case{499'900, false}, Case{500'200, true}, Case{120'000, true}}) {
        sheet.choose(c.megabytes);
        EXPECT_EQ(sheet.present().buttons.isEnabled, c.enabled) << c.megabytes;
        // The value shown follows the slider even while the button is disabled: 500,100 reads as
        // 500,100,000,000 bytes, not as the current size.
        EXPECT_EQ(sheet.present().range->value, sizeText(c.megabytes * 1'000'000)) << "what is shown is what is sent";
    }
    sheet.choose(500'200);
    // The answer is in bytes: 500,200 megabytes × 1,000,000.
    EXPECT_EQ(sheet.confirm(), 500'200'000'000);

    // Equal ends: a slider one megabyte long, and only that size fits.
    ResizeSheet equal(photos);
    // The upper end is raised to 300,001 so that the slider has some length. That extra megabyte
    // lies over the largest size allowed, so choosing it doesn't count as a change, although it is
    // far from the current 500 GB.
    equal.answer(SizeLimits{300 * kGB, 300 * kGB});
    // The current size lies above them: the slider shows the nearer end.
    EXPECT_EQ(equal.present().range->slider, (MegabyteSlider{300'000, 300'001, 300'001}));
    equal.choose(300'000);
    EXPECT_TRUE(equal.isChanged());
    equal.choose(300'001);
    EXPECT_FALSE(equal.isChanged());

    // Limits that leave out the current size: the slider shows the nearer
    // end, the size chosen stays the current one until the person moves it.
    ResizeSheet outside(photos);
    // 500 GB is below the smallest size allowed, so the slider shows 600,000 while newSize keeps
    // the 500 GB. Storing the shown value instead would enable Resize before anyone had chosen
    // anything.
    outside.answer(SizeLimits{600 * kGB, 700 * kGB});
    EXPECT_EQ(outside.present().range->slider.value, 600'000);
    EXPECT_EQ(outside.newSize, 500 * kGB);
    EXPECT_FALSE(outside.present().buttons.isEnabled);

    // The error's text is shown word for word. Range and checking line must both be absent, or the
    // sheet would show two states at once.
    ResizeSheet failed(photos);
    failed.answer(GrowError("Dravik couldn’t work out how far Photos can be resized"));
    p = failed.present();
    EXPECT_EQ(p.failure, "Dravik couldn’t work out how far Photos can be resized");
    EXPECT_FALSE(p.range);
    EXPECT_FALSE(p.checking);
    EXPECT_FALSE(p.buttons.isEnabled);
}

TEST(VolumeSheets, AddVolumeRenameVolumeAndPassphrases) {
    DiskSegment container = partition("disk4s2", PartitionFormat::apfs, "Photos");
    // No free space has been set on the container yet, so the message must read well without a
    // figure.
    AddVolumeSheet add{container};
    EXPECT_EQ(add.present().title.message, "It shares the container’s free space with the other volumes.");
    container.containerFree = 180 * kGB;
    // The changed container is put into the sheet again before the message is read, which now
    // names the 180 GB.
    add.segment = container;
    EXPECT_EQ(add.present().title.message,
              "It shares the container’s " + sizeText(180 * kGB) + " of free space with the other volumes.");
    EXPECT_TRUE(add.present().buttons.isEnabled);
    EXPECT_EQ(add.confirm(), (AddVolumeSheet::Confirmation{"Untitled", false}));
    // Add Volume treats names as the partition sheets do: an empty one disables the button
    // silently, one made of spaces also gets a line.
    add.name = "";
    EXPECT_FALSE(add.present().buttons.isEnabled);
    EXPECT_FALSE(add.present().nameField.problem);
    add.name = "  ";
    EXPECT_EQ(add.present().nameField.problem, "Give it a name.");

    // The current name and the typed one start out equal. Typing Books and then Library again
    // disables the button, so it depends on the comparison and not on whether the field was ever
    // edited.
    VolumeNameSheet rename{"Rename Library", "Rename", "Library", "Library"};
    EXPECT_FALSE(rename.present().buttons.isEnabled);
    rename.name = "Books";
    EXPECT_TRUE(rename.present().buttons.isEnabled);
    rename.name = "Library";
    EXPECT_FALSE(rename.present().buttons.isEnabled);

    const APFSVolume vault = apfsVolume("disk5s3", "Vault");
    struct Case {
        PassphrasePurpose purpose;
        const char* title;
        TXColor messageColor;
        const char* action;
    };
    // Encrypting is the only one of the three whose message has the review colour, and below it is
    // also the only one with a second field.
    const Case titles[] = {
        {PassphrasePurpose::encrypt, "Encrypt Vault?", TXColor::review, "Encrypt"},
        {PassphrasePurpose::decrypt, "Decrypt Vault?", TXColor::secondary, "Decrypt"},
        {PassphrasePurpose::unlock, "Unlock Vault", TXColor::secondary, "Unlock"},
    };
    for (const Case& c : titles) {
        PassphraseSheet sheet{vault, c.purpose, {}, {}};
        const auto p = sheet.present();
        EXPECT_EQ(p.title.title, c.title);
        EXPECT_EQ(p.title.messageColor, c.messageColor);
        EXPECT_EQ(p.buttons.actionTitle, c.action);
        EXPECT_EQ(p.repeatLabel.has_value(), c.purpose == PassphrasePurpose::encrypt);
        EXPECT_FALSE(p.buttons.isEnabled) << "empty";
        // One character is enough to decrypt or unlock, where the passphrase already exists.
        // Encrypting sets a new one, which needs at least four characters and the same text typed
        // twice.
        sheet.passphrase = "x";
        EXPECT_EQ(sheet.isReady(), c.purpose != PassphrasePurpose::encrypt);
    }

    // Both fields agree, so there is no mismatch line. The length alone keeps the sheet from being
    // ready.
    PassphraseSheet encrypt{vault, PassphrasePurpose::encrypt, "abc", "abc"};
    EXPECT_FALSE(encrypt.isReady()) << "3 characters";
    EXPECT_FALSE(encrypt.present().mismatch);
    // Only the first field changes. The second still holds abc, which is what brings up the
    // mismatch.
    encrypt.passphrase = "abcd";
    EXPECT_EQ(encrypt.present().mismatch, "The passphrases don’t match.");
    encrypt.repeated = "";
    EXPECT_FALSE(encrypt.present().mismatch) << "nothing typed again yet";
    encrypt.repeated = "abcd";
    EXPECT_TRUE(encrypt.isReady());
    EXPECT_EQ(encrypt.confirm(), "abcd");
    // Characters as a person counts them: four flags are four.
    encrypt.passphrase = encrypt.repeated = "🇸🇪🇫🇷🇯🇵🇧🇷";
    EXPECT_TRUE(encrypt.isReady());
    // Three flags are six code points and 24 bytes in UTF-8. Counting either of those would reach
    // four and wrongly accept them, so this case shows that whole visible characters are counted.
    encrypt.passphrase = encrypt.repeated = "🇸🇪🇫🇷🇯🇵";
    EXPECT_FALSE(encrypt.isReady());
}

}  // namespace
}  // namespace dravik::test
