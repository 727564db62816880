/*
 * Maps each kind of sheet in a PartitionSheet to the state it opens with, and maps that state back
 * to at most one action when the person confirms. The constructor fills m_state through
 * startingState; the fields are then edited through state(), and confirm() passes them to
 * confirmedAction. The two functions must agree on the state type for each kind, because a
 * mismatch yields no action. For a resize sheet, shown() starts a limits query whose answer later
 * lands in the same m_state.
 */
#include "screens/partitioning/PartitionSheetSwitch.h"

#include "core/SharedFormatters.h"
#include "partitioning/PartitioningModel.h"
#include "screens/partitioning/DiskLabels.h"

namespace dravik {

void PartitioningModelSheetPort::perform(const PartitionAction& action) { m_model->perform(action); }

void PartitioningModelSheetPort::resizeLimits(const DiskSegment& segment,
                                              std::function<void(std::variant<SizeLimits, GrowError>)> done) {
    m_model->resizeLimits(segment, std::move(done));
}

DiskToolSupport PartitioningModelSheetPort::support() const { return m_model->actionSupport(); }

std::string PartitioningModelSheetPort::diskLabel(const DiskLayout& disk) const {
    // The qualification is needed: inside this method the plain name diskLabel finds the member
    // itself and hides the free function. The label is worked out against the model's whole list
    // of disks, not from `disk` alone.
    return dravik::diskLabel(disk, *m_model->disks()).text();
}

PartitionSheetState startingState(const PartitionSheet& sheet, DiskToolSupport support, const std::string& diskLabel) {
    using S = PartitionSheet;
    // The lambda names its return type because the branches build different sheet types, and each
    // has to convert to the one variant. With `if constexpr`, a branch is compiled just for its
    // own kind, so it may use fields the other kinds lack.
    return std::visit(
        [&](const auto& c) -> PartitionSheetState {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, S::Erase>) {
                // The display name serves twice: in the texts and as the starting text of the name
                // field, so an erased partition keeps its name unless the person types another.
                // The format starts at exFAT whatever `support` says; if that can't be made, the
                // button stays disabled until another format is chosen.
                const std::string name = c.segment.displayName();
                return FormatSheet{"Erase " + name + "?", "Everything on " + name + " will be deleted.", "Erase", name,
                                   NewPartitionFormat::exfat, support};
            } else if constexpr (std::is_same_v<C, S::EraseDisk>) {
                // The label appears in the texts alone. The new name starts as "Untitled", since a
                // label made for the page need not suit as a name.
                const std::string disk = diskLabel.empty() ? c.disk.name : diskLabel;
                return FormatSheet{"Erase " + disk + "?",
                                   "Every partition on " + disk + " and everything in them will be deleted.",
                                   "Erase Disk", "Untitled", NewPartitionFormat::exfat, support};
            } else if constexpr (std::is_same_v<C, S::Add>) {
                return AddPartitionSheet::make(c.freeSpace, support);
            } else if constexpr (std::is_same_v<C, S::Rename>) {
                // The field starts with the current name, which RenameSheet counts as unchanged,
                // so the button is disabled until the text differs.
                return RenameSheet{c.segment, c.segment.displayName()};
            } else if constexpr (std::is_same_v<C, S::Resize>) {
                // Starts with its limits pending and the new size equal to the current one. It
                // can't be confirmed before shown() has brought the limits.
                return ResizeSheet(c.segment);
            } else if constexpr (std::is_same_v<C, S::Delete>) {
                const std::string name = c.segment.displayName();
                // The empty braces are the notes, which leaves that block out of the sheet; the
                // closing true marks the action as destructive.
                return ConfirmSheet{"Delete " + name + "?",
                                    "Its files will be gone and its " + SharedFormatters::shared().bytes(c.segment.size) +
                                        " becomes free space.",
                                    "Delete", {}, true};
            } else if constexpr (std::is_same_v<C, S::Grow>) {
                // The size in the message comes from c.free, which has no further use: the action
                // built on confirmation carries just the segment.
                const std::string name = c.segment.displayName();
                return ConfirmSheet{"Grow " + name + "?",
                                    "Adds the " + SharedFormatters::shared().bytes(c.free.size) +
                                        " of free space before it. Files stay where they are, and the disk is checked "
                                        "afterwards.",
                                    "Grow",
                                    {"Your system asks for an administrator’s password.",
                                     "Keep the disk connected until it’s done."},
                                    false};
            } else if constexpr (std::is_same_v<C, S::FirstAid>) {
                const std::string name = c.segment.displayName();
                return ConfirmSheet{"Run First Aid on " + name + "?", "Checks the file system and repairs what it can.",
                                    "Run First Aid", {name + " is unavailable while First Aid runs."}, false};
            } else if constexpr (std::is_same_v<C, S::AddVolume>) {
                return AddVolumeSheet{c.segment, "Untitled", false};
            } else if constexpr (std::is_same_v<C, S::RenameVolume>) {
                // The volume's name is passed twice, as the initial name to compare with and as
                // the text to edit. Both must start equal for the button to start disabled.
                return VolumeNameSheet{"Rename " + c.volume.name, "Rename", c.volume.name, c.volume.name};
            } else if constexpr (std::is_same_v<C, S::DeleteVolume>) {
                return ConfirmSheet{"Delete " + c.volume.name + "?",
                                    "Its files will be gone. Its space goes back to the other volumes in the container.",
                                    "Delete Volume", {}, true};
            } else if constexpr (std::is_same_v<C, S::Passphrase>) {
                // Both passphrase fields start empty, so the sheet isn't ready until something is
                // typed.
                return PassphraseSheet{c.volume, c.purpose, {}, {}};
            } else {
                // A kind of sheet added to PartitionSheet without a branch above ends up here and
                // stops the build, instead of silently opening an empty confirm sheet.
                static_assert(std::is_same_v<C, S::Convert>);
                // The convert sheet drives the model itself; it has no state here.
                return ConfirmSheet{};
            }
        },
        sheet.value());
}

// Combines the item carried by `sheet` with the answer typed into `state`. Kinds with input ask
// their state's confirm(), which applies the same conditions as the button. Kinds that are a plain
// yes don't look at `state` at all.
std::optional<PartitionAction> confirmedAction(const PartitionSheet& sheet, const PartitionSheetState& state) {
    using S = PartitionSheet;
    using A = PartitionAction;
    return std::visit(
        [&state](const auto& c) -> std::optional<PartitionAction> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, S::Erase> || std::is_same_v<C, S::EraseDisk>) {
                const auto* s = std::get_if<FormatSheet>(&state);
                // get_if gives null when the state holds another sheet type; that is treated like
                // a disabled button and gives no action.
                const auto answer = s ? s->confirm() : std::nullopt;
                if (!answer) return std::nullopt;
                // This has to be decided at compile time, because Erase carries a segment and
                // EraseDisk a disk; an ordinary `if` would not compile for either.
                if constexpr (std::is_same_v<C, S::Erase>)
                    return A(A::Erase{c.segment, answer->format, answer->name});
                else
                    return A(A::EraseDisk{c.disk, answer->format, answer->name});
            } else if constexpr (std::is_same_v<C, S::Add>) {
                const auto* s = std::get_if<AddPartitionSheet>(&state);
                const auto answer = s ? s->confirm() : std::nullopt;
                if (!answer) return std::nullopt;
                // An empty answer->size is passed on as it is and stands for the whole free
                // stretch.
                return A(A::Add{c.freeSpace, c.anchor, answer->format, answer->name, answer->size});
            } else if constexpr (std::is_same_v<C, S::Rename>) {
                const auto* s = std::get_if<RenameSheet>(&state);
                const auto answer = s ? s->confirm() : std::nullopt;
                if (!answer) return std::nullopt;
                return A(A::Rename{c.segment, *answer});
            } else if constexpr (std::is_same_v<C, S::Resize>) {
                const auto* s = std::get_if<ResizeSheet>(&state);
                const auto answer = s ? s->confirm() : std::nullopt;
                if (!answer) return std::nullopt;
                return A(A::Resize{c.segment, *answer});
            } else if constexpr (std::is_same_v<C, S::Delete>) {
                // No state is read: a ConfirmSheet has nothing to fill in and its button is
                // enabled from the start.
                return A(A::Delete{c.segment});
            } else if constexpr (std::is_same_v<C, S::Grow>) {
                return A(A::GrowExFAT{c.segment});  // the free stretch is the model's to find
            } else if constexpr (std::is_same_v<C, S::FirstAid>) {
                return A(A::FirstAid{c.segment});
            } else if constexpr (std::is_same_v<C, S::AddVolume>) {
                const auto* s = std::get_if<AddVolumeSheet>(&state);
                const auto answer = s ? s->confirm() : std::nullopt;
                if (!answer) return std::nullopt;
                return A(A::AddVolume{c.segment, answer->name, answer->caseSensitive});
            } else if constexpr (std::is_same_v<C, S::RenameVolume>) {
                const auto* s = std::get_if<VolumeNameSheet>(&state);
                const auto answer = s ? s->confirm() : std::nullopt;
                if (!answer) return std::nullopt;
                return A(A::RenameVolume{c.volume, *answer});
            } else if constexpr (std::is_same_v<C, S::DeleteVolume>) {
                return A(A::DeleteVolume{c.volume});
            } else if constexpr (std::is_same_v<C, S::Passphrase>) {
                const auto* s = std::get_if<PassphraseSheet>(&state);
                // Not const, unlike the other answers, so that the passphrase can be moved into
                // the action instead of being copied once more.
                auto passphrase = s ? s->confirm() : std::nullopt;
                if (!passphrase) return std::nullopt;
                switch (c.purpose) {
                    case PassphrasePurpose::encrypt: return A(A::EncryptVolume{c.volume, std::move(*passphrase)});
                    case PassphrasePurpose::decrypt: return A(A::DecryptVolume{c.volume, std::move(*passphrase)});
                    case PassphrasePurpose::unlock: return A(A::UnlockVolume{c.volume, std::move(*passphrase)});
                }
                // Reached if `purpose` holds none of the listed values. The switch has no default,
                // so a compiler that warns about unhandled enumerators can point out a new
                // purpose.
                return std::nullopt;
            } else {
                return std::nullopt;  // the convert sheet starts its conversion itself
            }
        },
        sheet.value());
}

PartitionSheetSwitch::PartitionSheetSwitch(PartitionSheet sheet, std::shared_ptr<PartitionSheetPort> port,
                                           std::function<void()> close, std::function<void()> changed)
    : m_sheet(std::move(sheet)),
      m_port(std::move(port)),
      m_close(std::move(close)),
      m_changed(std::move(changed)),
      m_alive(std::make_shared<PartitionSheetSwitch*>(this)) {
    // m_state is declared before m_port and so is initialised first, as an empty FormatSheet. Its
    // real value depends on the port, which is why it is assigned here in the body.
    const auto* wipe = m_sheet.as<PartitionSheet::EraseDisk>();
    // The label is asked for just when a whole disk is to be erased; other kinds pass an empty
    // string. Without a port the defaults apply: every format supported, and the disk under its
    // own name.
    m_state = m_port ? startingState(m_sheet, m_port->support(), wipe ? m_port->diskLabel(wipe->disk) : std::string())
                     : startingState(m_sheet);
}

// Destroying m_alive, the one lasting strong reference, is what makes a pending limits answer find
// nothing to lock.
PartitionSheetSwitch::~PartitionSheetSwitch() = default;

void PartitionSheetSwitch::shown() {
    const auto* resize = m_sheet.as<PartitionSheet::Resize>();
    if (!resize || m_asked) return;
    // Set before the query, so that a second shown() does not ask again even while the first
    // answer is pending. It isn't reset, so a failed query is not repeated by showing the sheet
    // again.
    m_asked = true;
    // The callback captures this weak pointer and not `this`, since it may run after the switch is
    // destroyed.
    std::weak_ptr<PartitionSheetSwitch*> alive = m_alive;
    m_port->resizeLimits(resize->segment, [alive](std::variant<SizeLimits, GrowError> answer) {
        // Locking shows that the switch still exists but doesn't keep it alive, as the shared
        // object is just a pointer to it. That is enough because destruction and answers both
        // happen on the main thread.
        const auto self = alive.lock();
        if (!self) return;  // the sheet closed first
        PartitionSheetSwitch& sheet = **self;
        if (auto* state = std::get_if<ResizeSheet>(&sheet.m_state)) state->answer(std::move(answer));
        // Runs after the state took the answer, so whoever redraws here already sees the limits or
        // the failure.
        if (sheet.m_changed) sheet.m_changed();
    });
}

void PartitionSheetSwitch::cancel() {
    if (m_close) m_close();
}

void PartitionSheetSwitch::confirm() {
    // The action is built into a local before closing, since m_sheet and m_state may be gone
    // afterwards.
    std::optional<PartitionAction> action = confirmedAction(m_sheet, m_state);
    if (!action) return;
    // The sheet goes before the model accepts or refuses: nothing comes back to it.
    const std::shared_ptr<PartitionSheetPort> port = m_port;
    // Closing may destroy this switch. From here on just the locals `port` and `action` may be
    // used; the copied shared pointer keeps the port alive for the call below.
    if (m_close) m_close();
    port->perform(*action);
}

}  // namespace dravik
