#pragma once

// The five pieces every sheet of the Partitioning page is made of, as what
// they show: the title with its message, the bulleted notes, the Cancel
// and action buttons (Escape is Cancel, Return the action only while it is
// enabled), the name field with its problem line, and the four formats to
// choose from.
//
// Threads: pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/ButtonLook.h"
#include "design/TXColor.h"
#include "partitioning/PartitionFormat.h"
#include "platform/DiskTool.h"

namespace dravik {

struct SheetTitlePresentation {
    std::string title;
    std::optional<std::string> message;
    TXColor messageColor = TXColor::secondary;  // review for a warning
    bool operator==(const SheetTitlePresentation&) const = default;
};
SheetTitlePresentation presentSheetTitle(std::string title, std::optional<std::string> message, bool isWarning);

struct SheetNotesPresentation {
    std::vector<std::string> notes;
    TXColor tint = TXColor::secondary;
    std::string bullet = "•";
    bool operator==(const SheetNotesPresentation&) const = default;
};

struct SheetButtonsPresentation {
    std::string cancelTitle = "Cancel";
    std::string actionTitle;
    TessikButtonKind actionKind = TessikButtonKind::primary;  // destructive for a destructive request
    bool isEnabled = true;
    bool operator==(const SheetButtonsPresentation&) const = default;
};
SheetButtonsPresentation presentSheetButtons(std::string actionTitle, bool isDestructive, bool isEnabled);

// What a key pressed in a sheet does.
enum class SheetKey { escape, returnKey, other };
enum class SheetKeyAction { cancel, action, nothing };
SheetKeyAction sheetKeyAction(SheetKey key, const SheetButtonsPresentation& buttons);

struct NameFieldPresentation {
    std::string label = "Name";
    std::optional<std::string> problem;  // shown only for a name that is not empty
    bool operator==(const NameFieldPresentation&) const = default;
};
NameFieldPresentation presentNameField(std::string_view name, const std::optional<std::string>& problem);

struct FormatPickerPresentation {
    struct Row {
        NewPartitionFormat format = NewPartitionFormat::exfat;
        std::string name;
        std::string description;
        std::string symbol;  // "largecircle.fill.circle" when selected, else "circle"
        TXColor symbolColor = TXColor::tertiary;
        bool isSelected = false;  // the row's accent fill and selected trait
        // Why the format can't be made here: the row is disabled, at half
        // opacity, with this as its tooltip and accessible description.
        std::optional<std::string> unavailable;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    bool operator==(const FormatPickerPresentation&) const = default;
};
FormatPickerPresentation presentFormatPicker(NewPartitionFormat selection,
                                             DiskToolSupport support = DiskToolSupport::everything());

// "Mac and Windows", "Mac only · best for Macs", "Mac only · older Macs",
// "Everything · 4 GB file limit".
std::string formatDescription(NewPartitionFormat format);

}  // namespace dravik
