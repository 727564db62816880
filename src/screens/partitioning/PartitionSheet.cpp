/*
 * Gives a sheet its identity and tells whether the thing it is about still exists. Both answers
 * come from visiting the held case at compile time, so each kind uses the member it has: a
 * segment, a free stretch, a disk or a volume. Presence is decided by the finders of
 * PartitionAction, whose GrowError is turned into a plain false.
 */
#include "screens/partitioning/PartitionSheet.h"

#include "exfatgrow/GrowError.h"
#include "partitioning/PartitionAction.h"

namespace dravik {

std::string_view rawValue(PassphrasePurpose purpose) {
    switch (purpose) {
        case PassphrasePurpose::encrypt: return "encrypt";
        case PassphrasePurpose::decrypt: return "decrypt";
        case PassphrasePurpose::unlock: return "unlock";
    }
    return "unlock";
}

std::optional<PassphrasePurpose> passphrasePurpose(std::string_view raw) {
    // Compares against rawValue, so the texts are written once and both directions agree. The
    // match is exact, including case.
    for (PassphrasePurpose purpose : {PassphrasePurpose::encrypt, PassphrasePurpose::decrypt, PassphrasePurpose::unlock})
        if (raw == rawValue(purpose)) return purpose;
    return std::nullopt;
}

// Built from the kind and the item's id alone, so a new reading that changes only a size leaves
// the identity as it was, although the sheets no longer compare equal.
std::string PartitionSheet::id() const {
    using S = PartitionSheet;
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, S::Erase>) return "erase-" + c.segment.id;
            if constexpr (std::is_same_v<C, S::Rename>) return "rename-" + c.segment.id;
            if constexpr (std::is_same_v<C, S::Resize>) return "resize-" + c.segment.id;
            if constexpr (std::is_same_v<C, S::Delete>) return "delete-" + c.segment.id;
            if constexpr (std::is_same_v<C, S::Add>) return "add-" + c.freeSpace.id;
            if constexpr (std::is_same_v<C, S::Grow>) return "grow-" + c.segment.id;
            // The extra hyphen keeps this apart from erasing a partition: disk4 gives
            // "erase-disk-disk4", while partition disk4s2 gives "erase-disk4s2".
            if constexpr (std::is_same_v<C, S::EraseDisk>) return "erase-disk-" + c.disk.id;
            if constexpr (std::is_same_v<C, S::Convert>) return "convert-" + c.segment.id;
            if constexpr (std::is_same_v<C, S::FirstAid>) return "first-aid-" + c.segment.id;
            if constexpr (std::is_same_v<C, S::AddVolume>) return "add-volume-" + c.segment.id;
            if constexpr (std::is_same_v<C, S::RenameVolume>) return "rename-volume-" + c.volume.id;
            if constexpr (std::is_same_v<C, S::DeleteVolume>) return "delete-volume-" + c.volume.id;
            // The purpose is part of the identity, so unlocking and encrypting the same volume
            // count as different sheets.
            if constexpr (std::is_same_v<C, S::Passphrase>) return std::string(rawValue(c.purpose)) + "-" + c.volume.id;
        },
        m_case);
}

bool PartitionSheet::isPresent(const std::vector<DiskLayout>& disks) const {
    // The finders' refusal texts are of no use here: a sheet whose item is
    // gone closes without a message.
    try {
        // What the finders return is dropped; only whether they throw matters. An exception other
        // than GrowError passes on to the caller.
        std::visit(
            [&disks](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                // An add sheet has no member named segment, so it needs its own branch. exFAT and
                // the empty values merely complete an action to resolve; nothing is performed.
                if constexpr (std::is_same_v<C, Add>) {
                    (void)PartitionAction(PartitionAction::Add{c.freeSpace, c.anchor, NewPartitionFormat::exfat, {}, {}})
                        .resolved(disks);
                } else if constexpr (std::is_same_v<C, EraseDisk>) {
                    (void)PartitionAction::current(c.disk, disks);
                } else if constexpr (requires { c.volume; }) {
                    (void)PartitionAction::current(c.volume, disks);
                } else {
                    (void)PartitionAction::current(c.segment, disks);
                }
            },
            m_case);
        return true;
    } catch (const GrowError&) {
        return false;
    }
}

}  // namespace dravik
