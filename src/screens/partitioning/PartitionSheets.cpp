/*
 * Works out, for each sheet value, what to show and what to answer, directly from its current
 * fields. present() and confirm() test the same conditions separately, so a change to one must be
 * made in the other, or an enabled button could give no answer. Names are checked by problem() and
 * formats by unavailableFormat(). The sliders work in megabytes while limits and free space are in
 * bytes, so the helpers at the top round inwards to keep slider ends within what is possible.
 */
#include "screens/partitioning/PartitionSheets.h"

#include <algorithm>
#include <cstdlib>

#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "screens/partitioning/ActionAvailability.h"

namespace dravik {
namespace {

// The least size the add sheet's slider offers: 1000 megabytes.
constexpr std::int64_t kGigabyte = 1'000'000'000;
// The most leeway at the slider's end, however large the free stretch is.
constexpr std::int64_t kHalfGigabyte = 500'000'000;
// The least leeway at the slider's end: the disk tool aligns a partition's
// start, so a size right at the end would not fit.
constexpr std::int64_t kLeastLeeway = 16 * 1024 * 1024;

std::string sizeText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// Whole megabytes at or above `bytes`, and at or below it.
std::int64_t megabytesUp(std::int64_t bytes) {
    // Division truncates towards zero, so just a positive remainder needs the extra one: 1,500,001
    // bytes give 2, exactly 2,000,000 also give 2.
    return bytes / kBytesPerMegabyte + (bytes % kBytesPerMegabyte > 0 ? 1 : 0);
}
std::int64_t megabytesDown(std::int64_t bytes) {
    // The mirror case: 1,999,999 bytes give 1 by truncation alone, and just a negative remainder
    // needs the step down, so -1,500,000 gives -2.
    return bytes / kBytesPerMegabyte - (bytes % kBytesPerMegabyte < 0 ? 1 : 0);
}

}  // namespace

// Erasing.

void FormatSheet::choose(NewPartitionFormat next) {
    // An unavailable format is ignored and the earlier choice stays.
    if (!unavailableFormat(next, support)) format = next;
}

FormatSheet::Presentation FormatSheet::present() const {
    // `rule` holds the sentence about what is wrong with the name, or nothing. It is shown at the
    // field and also disables the button. It depends on the format, so changing the format can
    // make the same name valid or invalid.
    const std::optional<std::string> rule = problem(format, name);
    return {presentSheetTitle(title, warning, true), presentNameField(name, rule), presentFormatPicker(format, support),
            presentSheetButtons(actionTitle, true, !rule && !unavailableFormat(format, support))};
}

std::optional<FormatSheet::Confirmation> FormatSheet::confirm() const {
    if (problem(format, name) || unavailableFormat(format, support)) return std::nullopt;
    return Confirmation{format, name};
}

// Adding a partition.

AddPartitionSheet AddPartitionSheet::make(DiskSegment free, DiskToolSupport support) {
    AddPartitionSheet sheet;
    sheet.free = std::move(free);
    sheet.support = support;
    // Must come after `free` is set, because the slider's maximum is derived from it. `megabytes`
    // is still 0 here, which affects the slider's value but not its maximum.
    sheet.megabytes = sheet.slider().maximum;
    return sheet;
}

void AddPartitionSheet::choose(NewPartitionFormat next) {
    if (!unavailableFormat(next, support)) format = next;
}

MegabyteSlider AddPartitionSheet::slider() const {
    const std::int64_t lowest = kGigabyte / kBytesPerMegabyte;
    // Taking the larger of the two keeps the range valid for std::clamp, which needs low <= high.
    // With 5,300,500,000 bytes free the slider runs from 1000 to 5300; with 400,000,000 free both
    // ends are 1000.
    const std::int64_t highest = std::max(lowest, megabytesDown(free.size));
    return {lowest, highest, std::clamp(megabytes, lowest, highest)};
}

bool AddPartitionSheet::isAll() const {
    if (free.size < kGigabyte) return true;  // the slider's least value is already all
    // Half of what lies above a gigabyte, held between the two bounds. With 1.6 GB free the leeway
    // is 300 MB, so 1300 MB and up means all. With 5 GB free, half would be 2 GB and is capped, so
    // all starts at 4500 MB. With 1.01 GB free, 5 MB is raised to the least leeway and even 1000
    // MB means all.
    const std::int64_t leeway = std::clamp((free.size - kGigabyte) / 2, kLeastLeeway, kHalfGigabyte);
    return megabytes * kBytesPerMegabyte >= free.size - leeway;
}

std::optional<std::int64_t> AddPartitionSheet::size() const {
    if (isAll()) return std::nullopt;
    return megabytes * kBytesPerMegabyte;
}

AddPartitionSheet::Presentation AddPartitionSheet::present() const {
    const std::optional<std::string> rule = problem(format, name);
    Presentation p;
    p.title = presentSheetTitle("Add a partition", "Uses free space. Nothing else on the disk changes.", false);
    p.nameField = presentNameField(name, rule);
    // When the choice counts as all, the label shows the full free size and not the slider's
    // megabytes, matching the empty size that confirm() gives.
    p.sizeLabel = isAll() ? "All " + sizeText(free.size) : sizeText(megabytes * kBytesPerMegabyte);
    p.slider = slider();
    p.picker = presentFormatPicker(format, support);
    p.buttons = presentSheetButtons("Add Partition", false, !rule && !unavailableFormat(format, support));
    return p;
}

std::optional<AddPartitionSheet::Confirmation> AddPartitionSheet::confirm() const {
    if (problem(format, name) || unavailableFormat(format, support)) return std::nullopt;
    // size() is empty when the choice counts as all, so the exact byte count of the stretch is not
    // sent.
    return Confirmation{format, name, size()};
}

// Renaming a partition.

NewPartitionFormat RenameSheet::ruleFor(PartitionFormat format) {
    switch (format) {
        case PartitionFormat::exfat: return NewPartitionFormat::exfat;
        case PartitionFormat::fat: return NewPartitionFormat::fat32;
        // Other partition formats can be renamed too but have no counterpart among the new formats
        // handled here, so their names are held to the APFS rule.
        default: return NewPartitionFormat::apfs;
    }
}

RenameSheet::Presentation RenameSheet::present() const {
    const std::optional<std::string> rule = problem(ruleFor(segment.format), name);
    // An unchanged name disables the button without a message, since `rule` speaks just about
    // invalid names.
    return {presentSheetTitle("Rename " + segment.displayName(), std::nullopt, false), presentNameField(name, rule),
            presentSheetButtons("Rename", false, !rule && name != segment.displayName())};
}

std::optional<std::string> RenameSheet::confirm() const {
    if (problem(ruleFor(segment.format), name) || name == segment.displayName()) return std::nullopt;
    return name;
}

// Confirming.

ConfirmSheet::Presentation ConfirmSheet::present() const {
    Presentation p;
    p.title = presentSheetTitle(title, message, isDestructive);
    // Left empty when there are no notes, so that a sheet without them gets no blank block.
    if (!notes.empty()) p.notes = SheetNotesPresentation{notes, TXColor::secondary, "•"};
    p.buttons = presentSheetButtons(actionTitle, isDestructive, true);
    return p;
}

// Resizing.

void ResizeSheet::answer(std::variant<SizeLimits, GrowError> outcome) {
    if (const auto* range = std::get_if<SizeLimits>(&outcome)) {
        limits = *range;
        // Starts the choice over from the current size once limits are known. A failure leaves
        // newSize alone, which does no harm because isChanged() is false without limits.
        newSize = segment.size;
    } else {
        limits = std::get<GrowError>(outcome);
    }
}

bool ResizeSheet::isChanged() const {
    const auto* range = std::get_if<SizeLimits>(&limits);
    // Covers the pending and failed states as well: both give a null range, so the button stays
    // disabled.
    if (range == nullptr || newSize < range->minimum || newSize > range->maximum) return false;
    const std::int64_t distance = newSize > segment.size ? newSize - segment.size : segment.size - newSize;
    // Strictly more: from 10,000,000,000 bytes, 9,900,000,000 is exactly the least change and
    // doesn't count, while one megabyte less does, if the limits allow it.
    return distance > kLeastChange;
}

ResizeSheet::Presentation ResizeSheet::present() const {
    Presentation p;
    p.title = presentSheetTitle("Resize " + segment.displayName(),
                                "Files stay. Shrinking leaves free space after it; growing uses free space after it.",
                                false);
    // Exactly one of checking, failure and range is filled, following which alternative `limits`
    // holds.
    if (std::holds_alternative<Pending>(limits)) {
        p.checking = "Checking how far it can go…";
    } else if (const auto* failure = std::get_if<GrowError>(&limits)) {
        p.failure = failure->description();
    } else {
        const SizeLimits& range = std::get<SizeLimits>(limits);
        Range block;
        block.value = sizeText(newSize);
        // The lower end rounds up and the upper end down, so the slider stays inside the limits:
        // 1,200,300,000 to 5,000,900,000 bytes becomes 1201 to 5000. If both limits are
        // 2,000,000,000 the slider runs from 2000 to 2001, and isChanged() rejects the upper value
        // for exceeding the maximum.
        const std::int64_t lowest = megabytesUp(range.minimum);
        // The range never has no length: at least one megabyte.
        const std::int64_t highest = std::max(megabytesDown(range.maximum), lowest + 1);
        // Rounding and clamping affect just the slider's position. newSize keeps its exact bytes
        // until choose() replaces it, so opening the sheet does not count as a change.
        block.slider = {lowest, highest, std::clamp(newSize / kBytesPerMegabyte, lowest, highest)};
        block.smallest = "Smallest " + sizeText(range.minimum);
        block.largest = "Largest " + sizeText(range.maximum);
        p.range = std::move(block);
    }
    p.buttons = presentSheetButtons("Resize", false, isChanged());
    return p;
}

std::optional<std::int64_t> ResizeSheet::confirm() const {
    if (!isChanged()) return std::nullopt;
    return newSize;
}

// Volumes.

AddVolumeSheet::Presentation AddVolumeSheet::present() const {
    const std::optional<std::string> rule = problem(NewPartitionFormat::apfs, name);
    // The amount is named when the container's free space is known; otherwise the sentence reads
    // the same without a figure.
    const std::string shared = segment.containerFree
                                   ? "the container’s " + sizeText(*segment.containerFree) + " of"
                                   : std::string("the container’s");
    return {presentSheetTitle("Add a volume", "It shares " + shared + " free space with the other volumes.", false),
            presentNameField(name, rule), "Case-sensitive", presentSheetButtons("Add Volume", false, !rule)};
}

std::optional<AddVolumeSheet::Confirmation> AddVolumeSheet::confirm() const {
    if (problem(NewPartitionFormat::apfs, name)) return std::nullopt;
    return Confirmation{name, caseSensitive};
}

VolumeNameSheet::Presentation VolumeNameSheet::present() const {
    const std::optional<std::string> rule = problem(NewPartitionFormat::apfs, name);
    // Compared with initialName as it was when the sheet opened, so typing the old name back
    // disables the button again.
    return {presentSheetTitle(title, std::nullopt, false), presentNameField(name, rule),
            presentSheetButtons(actionTitle, false, !rule && name != initialName)};
}

std::optional<std::string> VolumeNameSheet::confirm() const {
    if (problem(NewPartitionFormat::apfs, name) || name == initialName) return std::nullopt;
    return name;
}

bool PassphraseSheet::isReady() const {
    // Tested first for every purpose, so two empty fields don't count as a match.
    if (passphrase.empty()) return false;
    if (purpose != Purpose::encrypt) return true;
    // A new passphrase must be typed twice and have at least four characters as a reader sees
    // them: a letter with a combining accent counts once, not by its bytes. For decrypting and
    // unlocking no length is required, since the passphrase already exists.
    return passphrase == repeated && graphemeClusterCount(passphrase) >= kShortest;
}

PassphraseSheet::Presentation PassphraseSheet::present() const {
    Presentation p;
    switch (purpose) {
        case Purpose::encrypt:
            p.title = presentSheetTitle(
                "Encrypt " + volume.name + "?",
                "If you forget the passphrase, the files can’t be recovered. Dravik doesn’t keep it.", true);
            p.repeatLabel = "Type it again";
            // Held back until the second field has text, so the message doesn't appear before the
            // person gets there. Until then the button is disabled without an explanation.
            if (!repeated.empty() && repeated != passphrase) p.mismatch = "The passphrases don’t match.";
            p.buttons = presentSheetButtons("Encrypt", false, isReady());
            break;
        case Purpose::decrypt:
            // Decrypting and unlocking leave repeatLabel and mismatch empty, as `repeated` plays
            // no part in their isReady().
            p.title = presentSheetTitle("Decrypt " + volume.name + "?",
                                        "Its files stay. Anyone with the disk can read them afterwards.", false);
            p.buttons = presentSheetButtons("Decrypt", false, isReady());
            break;
        case Purpose::unlock:
            p.title = presentSheetTitle("Unlock " + volume.name, "Enter the passphrase to open it.", false);
            p.buttons = presentSheetButtons("Unlock", false, isReady());
            break;
    }
    return p;
}

std::optional<std::string> PassphraseSheet::confirm() const {
    if (!isReady()) return std::nullopt;
    // The one place here where the passphrase leaves the sheet; present() passes on just whether
    // it is ready and whether the two entries differ.
    return passphrase;
}

}  // namespace dravik
