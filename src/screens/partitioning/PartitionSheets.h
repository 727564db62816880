#pragma once

// The Partitioning page's sheets as state values: what the person has
// typed and chosen, what the sheet shows for it (`present()`), and the
// one answer its action button gives (`confirm()`, nothing while the
// button is disabled). Nothing here touches a disk or the model; the
// sheet switch turns an answer into the model's action.
//
// Sizes are chosen in whole megabytes, as the sliders move: gigabytes are
// megabytes ÷ 1000 and the bytes sent are megabytes × 1,000,000, so what a
// size line shows is exactly what is sent.
//
// A passphrase lives only in a PassphraseSheet value; no presentation
// carries it.
//
// Threads: plain values; main thread in practice.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "exfatgrow/GrowError.h"
#include "partitioning/DiskLayout.h"
#include "partitioning/PartitionFormat.h"
#include "partitioning/SizeLimits.h"
#include "platform/DiskTool.h"
#include "screens/partitioning/PartitionSheet.h"
#include "screens/partitioning/PartitionSheetPieces.h"

namespace dravik {

inline constexpr std::int64_t kBytesPerMegabyte = 1'000'000;

// A slider over whole megabytes.
struct MegabyteSlider {
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t value = 0;
    bool operator==(const MegabyteSlider&) const = default;
};

// Erasing a partition or a whole disk: a name and a format.
struct FormatSheet {
    std::string title;
    std::string warning;
    std::string actionTitle;
    std::string name;
    NewPartitionFormat format = NewPartitionFormat::exfat;
    DiskToolSupport support = DiskToolSupport::everything();  // which formats can be made

    // A format that can't be made here is not chosen.
    void choose(NewPartitionFormat next);

    struct Presentation {
        SheetTitlePresentation title;
        NameFieldPresentation nameField;
        FormatPickerPresentation picker;
        SheetButtonsPresentation buttons;
        bool operator==(const Presentation&) const = default;
    };
    struct Confirmation {
        NewPartitionFormat format = NewPartitionFormat::exfat;
        std::string name;
        bool operator==(const Confirmation&) const = default;
    };
    Presentation present() const;
    std::optional<Confirmation> confirm() const;
};

// A new partition in a stretch of free space: name, size and format.
struct AddPartitionSheet {
    DiskSegment free;
    std::string name = "Untitled";
    NewPartitionFormat format = NewPartitionFormat::exfat;
    std::int64_t megabytes = 0;
    DiskToolSupport support = DiskToolSupport::everything();  // which formats can be made

    // Starts at the slider's upper end, as when the sheet comes on screen.
    static AddPartitionSheet make(DiskSegment free, DiskToolSupport support = DiskToolSupport::everything());

    // A format that can't be made here is not chosen.
    void choose(NewPartitionFormat next);
    MegabyteSlider slider() const;
    // All of the free stretch: within half a gigabyte of its end, or half
    // of what lies above the least size where less is free, so that a
    // small stretch can still be split.
    bool isAll() const;
    // Nothing for all of it.
    std::optional<std::int64_t> size() const;

    struct Presentation {
        SheetTitlePresentation title;
        NameFieldPresentation nameField;
        std::string sizeCaption = "Size";
        std::string sizeLabel;  // "All <free>" or the chosen size
        MegabyteSlider slider;
        FormatPickerPresentation picker;
        SheetButtonsPresentation buttons;
        bool operator==(const Presentation&) const = default;
    };
    struct Confirmation {
        NewPartitionFormat format = NewPartitionFormat::exfat;
        std::string name;
        std::optional<std::int64_t> size;
        bool operator==(const Confirmation&) const = default;
    };
    Presentation present() const;
    std::optional<Confirmation> confirm() const;
};

// What a sheet that only asks for a name shows.
struct NameSheetPresentation {
    SheetTitlePresentation title;
    NameFieldPresentation nameField;
    SheetButtonsPresentation buttons;
    bool operator==(const NameSheetPresentation&) const = default;
};

// A partition's new name, under the rule of its format.
struct RenameSheet {
    DiskSegment segment;
    std::string name;

    // exFAT's rule for exFAT, FAT32's for FAT, APFS's for every other format.
    static NewPartitionFormat ruleFor(PartitionFormat format);

    using Presentation = NameSheetPresentation;
    Presentation present() const;
    std::optional<std::string> confirm() const;
};

// A plain yes.
struct ConfirmSheet {
    std::string title;
    std::string message;
    std::string actionTitle;
    std::vector<std::string> notes;
    bool isDestructive = false;

    struct Presentation {
        SheetTitlePresentation title;
        std::optional<SheetNotesPresentation> notes;
        SheetButtonsPresentation buttons;
        bool operator==(const Presentation&) const = default;
    };
    Presentation present() const;
    bool confirm() const { return true; }
};

// A partition's new size, between the limits the system reports.
struct ResizeSheet {
    struct Pending {
        bool operator==(const Pending&) const = default;
    };
    DiskSegment segment;
    std::variant<Pending, SizeLimits, GrowError> limits = Pending{};
    std::int64_t newSize = 0;  // bytes; the current size until the slider moves

    explicit ResizeSheet(DiskSegment s) : segment(std::move(s)), newSize(segment.size) {}

    // The answer of the limits query; the slider starts at the current size.
    void answer(std::variant<SizeLimits, GrowError> answer);
    // The person moved the slider.
    void choose(std::int64_t megabytes) { newSize = megabytes * kBytesPerMegabyte; }
    // Within the limits, and more than 100,000,000 bytes from the current size.
    bool isChanged() const;

    struct Range {
        std::string caption = "New size";
        std::string value;
        MegabyteSlider slider;
        std::string smallest;  // "Smallest <size>"
        std::string largest;   // "Largest <size>"
        bool operator==(const Range&) const = default;
    };
    struct Presentation {
        SheetTitlePresentation title;
        std::optional<std::string> checking;  // "Checking how far it can go…"
        std::optional<std::string> failure;   // the query's sentence, in the review colour
        std::optional<Range> range;
        SheetButtonsPresentation buttons;
        bool operator==(const Presentation&) const = default;
    };
    Presentation present() const;
    std::optional<std::int64_t> confirm() const;

    static constexpr std::int64_t kLeastChange = 100'000'000;
};

// A new APFS volume in a partition's container.
struct AddVolumeSheet {
    DiskSegment segment;
    std::string name = "Untitled";
    bool caseSensitive = false;

    struct Presentation {
        SheetTitlePresentation title;
        NameFieldPresentation nameField;
        std::string toggle = "Case-sensitive";
        SheetButtonsPresentation buttons;
        bool operator==(const Presentation&) const = default;
    };
    struct Confirmation {
        std::string name;
        bool caseSensitive = false;
        bool operator==(const Confirmation&) const = default;
    };
    Presentation present() const;
    std::optional<Confirmation> confirm() const;
};

// A volume's new name.
struct VolumeNameSheet {
    std::string title;
    std::string actionTitle;
    std::string initialName;
    std::string name;

    using Presentation = NameSheetPresentation;
    Presentation present() const;
    std::optional<std::string> confirm() const;
};

// A passphrase to encrypt, decrypt or unlock a volume with.
struct PassphraseSheet {
    using Purpose = PassphrasePurpose;
    APFSVolume volume;
    Purpose purpose = Purpose::unlock;
    std::string passphrase;
    std::string repeated;  // to encrypt only

    bool isReady() const;

    struct Presentation {
        SheetTitlePresentation title;
        std::string passphraseLabel = "Passphrase";
        std::optional<std::string> repeatLabel;  // "Type it again", to encrypt only
        std::optional<std::string> mismatch;     // "The passphrases don’t match."
        SheetButtonsPresentation buttons;
        bool operator==(const Presentation&) const = default;
    };
    Presentation present() const;
    std::optional<std::string> confirm() const;

    static constexpr std::size_t kShortest = 4;
};

}  // namespace dravik
