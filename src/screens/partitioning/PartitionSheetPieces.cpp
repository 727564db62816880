/*
 * Builds the values that sheets show for their title, buttons, name field and format list, and
 * maps key presses to actions. The functions keep no state: a caller builds the buttons first and
 * hands them to sheetKeyAction, so the keyboard follows the same enabled flag as the button.
 */
#include "screens/partitioning/PartitionSheetPieces.h"

#include "screens/partitioning/ActionAvailability.h"

namespace dravik {

SheetTitlePresentation presentSheetTitle(std::string title, std::optional<std::string> message, bool isWarning) {
    return {std::move(title), std::move(message), isWarning ? TXColor::review : TXColor::secondary};
}

SheetButtonsPresentation presentSheetButtons(std::string actionTitle, bool isDestructive, bool isEnabled) {
    SheetButtonsPresentation buttons;
    buttons.actionTitle = std::move(actionTitle);
    buttons.actionKind = isDestructive ? TessikButtonKind::destructive : TessikButtonKind::primary;
    buttons.isEnabled = isEnabled;
    return buttons;
}

SheetKeyAction sheetKeyAction(SheetKey key, const SheetButtonsPresentation& buttons) {
    switch (key) {
        case SheetKey::escape: return SheetKeyAction::cancel;
        // Return on a disabled button does nothing at all; it does not fall back to Cancel.
        case SheetKey::returnKey: return buttons.isEnabled ? SheetKeyAction::action : SheetKeyAction::nothing;
        case SheetKey::other: return SheetKeyAction::nothing;
    }
    return SheetKeyAction::nothing;
}

NameFieldPresentation presentNameField(std::string_view name, const std::optional<std::string>& problem) {
    NameFieldPresentation field;
    // An empty name shows no problem line, so a field not yet filled in raises no complaint. The
    // button's enabled flag is set separately.
    if (problem && !name.empty()) field.problem = problem;
    return field;
}

std::string formatDescription(NewPartitionFormat format) {
    switch (format) {
        case NewPartitionFormat::exfat: return "Mac and Windows";
        case NewPartitionFormat::apfs: return "Mac only · best for Macs";
        case NewPartitionFormat::hfs: return "Mac only · older Macs";
        case NewPartitionFormat::fat32: return "Everything · 4 GB file limit";
    }
    return "Mac and Windows";
}

FormatPickerPresentation presentFormatPicker(NewPartitionFormat selection, DiskToolSupport support) {
    FormatPickerPresentation picker;
    // This list fixes both which formats are offered and their order, so a new format appears only
    // once it is added here.
    for (NewPartitionFormat format :
         {NewPartitionFormat::exfat, NewPartitionFormat::apfs, NewPartitionFormat::hfs, NewPartitionFormat::fat32}) {
        const bool selected = format == selection;
        // A format that can't be made here still gets its row, with the reason attached, and is
        // marked as selected if it is the selection.
        picker.rows.push_back({format, std::string(displayName(format)), formatDescription(format),
                               selected ? "largecircle.fill.circle" : "circle",
                               selected ? TXColor::accentDeep : TXColor::tertiary, selected,
                               unavailableFormat(format, support)});
    }
    return picker;
}

}  // namespace dravik
