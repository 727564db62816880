/*
 * Turns a storage snapshot, the disk size and the current ticks into the sections, rows and texts
 * of the analysis page, and carries a control's change back to the model. present() gets the index
 * of the snapshot, asks ContainerDiskBreakdown for the parts, builds one section per part and
 * spreads the sections over one or two columns. Volume and repository texts live in the index and
 * are reused while the snapshot id stays the same; checked and enabled flags are worked out anew
 * from ContainerAnalysisModelValues. perform() alters the view state or the model's ticks only, so
 * its effect shows once the values are read and presented again.
 */
#include "containers/ContainerAnalysisPresentation.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "containers/ContainerPageTexts.h"
#include "containers/ContainerStorageModel.h"
#include "core/Saturating.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

using Kind = ContainerDiskBreakdown::Kind;
using Content = ContainerAnalysisRowContent;
namespace T = ContainerPageTexts;

// Registry volumes past this position keep their row as well, so more than five can show while the
// rest are folded.
constexpr std::size_t kFirstVolumeRows = 5;
// Counted in code points by firstCharacters(), and used only for an image that has no name.
constexpr std::size_t kImageIDCharacters = 19;

// The size is compared as text with T::kShared, so a caller marks a row as shared simply by
// passing that text. This has to happen before size and help are moved into the content. A missing
// size adds nothing to the help.
std::shared_ptr<const Content> clearContent(std::string id, ContainerAnalysisAction action, std::string title,
                                            std::string qualifier, std::optional<std::string> size, std::string help,
                                            std::string accessibilityLabel, bool indented = false) {
    // A size that frees little says so in the help.
    if (size && *size == T::kShared) help += T::kSharedSentence;
    return std::make_shared<const Content>(Content{std::move(id), std::move(action), std::move(title),
                                                   std::move(qualifier), std::move(size), std::move(help),
                                                   std::move(accessibilityLabel), indented});
}

// The content must not be null: id() and the row's other accessors dereference it unchecked, and
// ContainerAnalysisPresentation::row() calls id() on the rows it searches.
ContainerAnalysisRow clearRow(std::shared_ptr<const Content> content, bool checked, bool enabled) {
    ContainerAnalysisRow row;
    row.shape = ContainerAnalysisRow::Shape::clear;
    row.content = std::move(content);
    row.checked = checked;
    row.enabled = enabled;
    return row;
}

// A kept row carries a default action, whose kind is unusedImages. Go by the row's shape before
// passing its action to perform(), or a row that only informs would tick the unused images.
ContainerAnalysisRow keptRow(std::string id, std::string title, std::int64_t bytes, std::string help) {
    ContainerAnalysisRow row;
    row.shape = ContainerAnalysisRow::Shape::kept;
    const std::string size = T::size(bytes);
    // The title is copied rather than moved because the label at the end of the same list is built
    // from it.
    row.content = std::make_shared<const Content>(
        Content{std::move(id), {}, title, {}, size, std::move(help), title + ", " + size, false});
    row.enabled = false;
    return row;
}

// The first `count` characters (code points) of UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        // Takes one lead byte, then its continuation bytes (10xxxxxx), so the cut never splits a
        // character. For "aéb" and a count of 2, end goes to 1, then over the two bytes of é to 3,
        // giving "aé". Text shorter than the count comes back whole.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(text.substr(0, end));
}

void imageRows(const ContainerStorageSnapshot& snapshot, std::int64_t total, const ContainerAnalysisModelValues& values,
               const ContainerAnalysisState& state, std::vector<ContainerAnalysisRow>& rows) {
    std::size_t unused = 0;
    // Starts at 0 and is emptied by the first unused image without a unique size; the `else if`
    // then keeps it empty. Sizes of 3, unknown and 5 give 3, none, none, not a sum of 8 that would
    // pass for the whole.
    std::optional<std::int64_t> unique = 0;
    for (const auto& image : snapshot.images) {
        // Only an exact 0 makes an image unused; any other value leaves it out of both the count
        // and the sum.
        if (image.containers != 0) continue;
        ++unused;
        if (!image.uniqueBytes)
            unique.reset();
        else if (unique)
            unique = saturatingAdd(*unique, *image.uniqueBytes);
    }
    // With no unused image this row is left out while the sum stays 0, so the whole part then
    // appears as in use below.
    if (unused >= 1) {
        const auto n = static_cast<std::int64_t>(unused);
        auto row = clearRow(clearContent("images.unused", {ContainerAnalysisAction::Kind::unusedImages, {}, {}},
                                         T::counted(n, "unused image"), {}, T::clearSize(unique),
                                         std::string("No container uses ") + (n == 1 ? "it" : "them") +
                                             ". Images that come back into use are skipped.",
                                         "Remove unused images"),
                            values.includeUnusedImages, !values.statusShows);
        // Giving listOpen a value, even false, is what marks this row as having a list to open;
        // the other rows leave it empty.
        row.listOpen = state.showUnusedImages;
        row.listToggleLabel = state.showUnusedImages ? ContainerAnalysisRow::kHideList : ContainerAnalysisRow::kShowList;
        if (state.showUnusedImages)
            for (const auto& image : snapshot.images) {
                // Must be the same test as in the count above, or the list would not have as many
                // lines as the title says.
                if (image.containers != 0) continue;
                row.list.push_back({image.id,
                                    oneLine(image.names.empty() ? firstCharacters(image.id, kImageIDCharacters)
                                                                : image.names.front()),
                                    T::size(image.bytes)});
            }
        rows.push_back(std::move(row));
    }
    // Without every unique size the freed amount is unknown, and so is what stays.
    if (!unique) return;
    // Only unique bytes are taken off, so what unused images share stays on the in-use side. A
    // part of 900 with 300 unique leaves 600. If the sum reaches or exceeds the total, the result
    // is below 1 and no row is added.
    const std::int64_t kept = saturatingSubtract(total, *unique);
    if (kept >= 1)
        rows.push_back(keptRow("images.inUse", "In use", kept,
                               "Images containers use, and files containers wrote. Remove those containers to clear "
                               "them."));
}

void buildCacheRows(const ContainerStorageSnapshot& snapshot, std::int64_t total,
                    const ContainerAnalysisModelValues& values, std::vector<ContainerAnalysisRow>& rows) {
    // The section's total splits into what can be cleared and the remainder: with a total of 500
    // and 350 reclaimable, the rows show 350 and 150. Either row is dropped when its share is
    // below 1.
    const std::int64_t reclaimable = snapshot.buildCacheBytes;
    if (reclaimable >= 1)
        rows.push_back(clearRow(clearContent("buildCache.unused", {ContainerAnalysisAction::Kind::buildCache, {}, {}},
                                             "Unused cache", {}, T::size(reclaimable),
                                             "Layers saved from earlier image builds. Safe to clear: the next build of "
                                             "each image is slower.",
                                             "Clear the build cache"),
                                values.includeBuildCache, !values.statusShows));
    const std::int64_t kept = saturatingSubtract(total, reclaimable);
    if (kept >= 1)
        rows.push_back(keptRow("buildCache.inUse", "In use", kept, "Cache a build is using right now. It stays."));
}

void volumeRows(const ContainerAnalysisIndex& index, const ContainerAnalysisModelValues& values,
                const ContainerAnalysisState& state, ContainerAnalysisSection& section) {
    const auto& volumes = index.visibleVolumes();
    const auto& repositories = index.repositories();
    // `at` is a position in index.repositories(), shared by the volume entries and the elsewhere
    // list. A registry without a set in the ticks counts as having nothing ticked.
    auto repositoryRow = [&](std::size_t at) {
        const auto& entry = repositories[at];
        const auto set = values.selectedRepositories.find(entry.registry);
        const bool checked = set != values.selectedRepositories.end() && set->second.count(entry.name) > 0;
        section.rows.push_back(clearRow(entry.content, checked, !values.statusShows));
    };
    auto volumeRow = [&](const ContainerAnalysisIndex::VolumeEntry& volume) {
        section.rows.push_back(
            clearRow(volume.content, values.selectedVolumes.count(volume.name) > 0, !values.statusShows));
        // A volume's repositories follow it directly, which is what makes their indented rows read
        // as belonging to it.
        for (const std::size_t at : volume.repositories) repositoryRow(at);
    };
    if (state.showAllVolumes)
        for (const auto& volume : volumes) volumeRow(volume);
    else
        for (const std::size_t at : index.firstRows()) volumeRow(volumes[at]);
    // Repositories without a volume row come last and show whether or not the list is folded.
    // Folding hides no repository at all, since a volume that holds a registry is among the first
    // rows.
    for (const std::size_t at : index.repositoriesElsewhere()) repositoryRow(at);
    // The folded count belongs to the analysis, not to the view state, so it stays above 0 while
    // every volume shows and the control to fold them again remains.
    if (index.foldedCount() > 0)
        section.moreTitle = state.showAllVolumes ? std::string("Show fewer")
                                                 : std::to_string(index.foldedCount()) + " more \u00b7 " +
                                                       T::size(index.foldedBytes());
}

void returnRows(const ContainerDiskBreakdown::Part& part, const ContainerStorageSnapshot& snapshot,
                const ContainerAnalysisModelValues& values, ContainerAnalysisSection& section) {
    // The returnable part comes from the selected engine, while the snapshot may be another
    // engine's. Without the engine check, a tick beside one engine's figures would apply to a
    // different one. When nothing is offered, the part is explained in words instead of a
    // checkbox.
    const bool offered = values.returnablePart && values.returnablePart->bytes >= 1 && values.engine == snapshot.engine;
    if (!offered) {
        section.helpText = part.help;
        return;
    }
    const std::string& engine = snapshot.engine.rawValue;
    // Both variants below set the same tick, returnEmptySpace; only their ids and texts differ.
    const ContainerAnalysisAction tick{ContainerAnalysisAction::Kind::emptySpace, {}, {}};
    // For freed space the part's size is what the row promises. The other variant passes no size,
    // because only the free portion of that part comes back and the full figure would overstate
    // it.
    if (part.kind == Kind::freed)
        section.rows.push_back(clearRow(
            clearContent("emptySpace", tick, "Return to your computer", {}, T::size(part.bytes),
                         part.help + " Returning it changes nothing inside " + engine + " and takes a minute or two.",
                         "Return empty space to your computer"),
            values.returnEmptySpace, !values.statusShows));
    else
        section.rows.push_back(clearRow(
            clearContent("otherSpace", tick, "Return free space to your computer", {}, std::nullopt,
                         part.help + " Returning gives back the free part and changes nothing inside " + engine + ".",
                         "Return free space to your computer"),
            values.returnEmptySpace, !values.statusShows));
}

// The switch decides whether a part gets rows, words or either. A new Kind needs its own case
// here; without one its section would show a header and nothing beneath it.
ContainerAnalysisSection section(const ContainerDiskBreakdown::Part& part, const ContainerStorageSnapshot& snapshot,
                                 const ContainerAnalysisModelValues& values, const ContainerAnalysisState& state,
                                 const ContainerAnalysisIndex& index) {
    ContainerAnalysisSection s;
    s.kind = part.kind;
    s.title = part.title;
    s.size = T::size(part.bytes);
    s.help = part.help;
    s.accessibilityLabel = part.title + ", " + s.size;
    switch (part.kind) {
        case Kind::volumes: volumeRows(index, values, state, s); break;
        case Kind::images: imageRows(snapshot, part.bytes, values, state, s.rows); break;
        case Kind::buildCache: buildCacheRows(snapshot, part.bytes, values, s.rows); break;
        case Kind::engine: s.helpText = part.help; break;
        case Kind::freed:
        case Kind::unaccounted: returnRows(part, snapshot, values, s); break;
    }
    return s;
}

}  // namespace

bool ContainerAnalysisRow::operator==(const ContainerAnalysisRow& other) const {
    // Rows made from one index share their content pointer, so the texts are compared only when
    // the pointers differ. Image and cache rows get new content on every presentation and rely on
    // that comparison. Two null contents are equal; one null and one set are not.
    const bool sameContent = content == other.content || (content && other.content && *content == *other.content);
    return sameContent && shape == other.shape && checked == other.checked && enabled == other.enabled &&
           listOpen == other.listOpen && listToggleLabel == other.listToggleLabel && list == other.list;
}

// The result points into `columns`, so it is valid only until they change or the presentation goes
// away. Null means the breakdown had no such part.
const ContainerAnalysisSection* ContainerAnalysisPresentation::section(ContainerDiskBreakdown::Kind kind) const {
    for (const auto& column : columns)
        for (const auto& s : column)
            if (s.kind == kind) return &s;
    return nullptr;
}

// Searches only the rows presented: a folded volume gives null although the index has an entry for
// it. The pointer has the same lifetime as the one from section().
const ContainerAnalysisRow* ContainerAnalysisPresentation::row(const std::string& id) const {
    for (const auto& column : columns)
        for (const auto& s : column)
            for (const auto& r : s.rows)
                if (r.id() == id) return &r;
    return nullptr;
}

// Takes copies of the ticks, so later changes in the model do not reach these values; read again
// before presenting after a tick. For the status only its presence matters, not its text.
ContainerAnalysisModelValues ContainerAnalysisModelValues::read(const ContainerStorageModel& model) {
    ContainerAnalysisModelValues v;
    v.statusShows = model.activity().status().value().has_value();
    v.engine = model.engineWatch().engine().value();
    v.returnablePart = model.analysis().returnablePart();
    v.includeUnusedImages = model.analysis().includeUnusedImages().value();
    v.includeBuildCache = model.analysis().includeBuildCache().value();
    v.returnEmptySpace = model.analysis().returnEmptySpace().value();
    v.selectedVolumes = model.analysis().selectedVolumes().value();
    v.selectedRepositories = model.analysis().selectedRepositories().value();
    return v;
}

// Works in passes: containers per volume, repositories with their own bytes, volume entries, and
// last the repository entries, which need to know where the volumes placed them. The maps and the
// pending list refer into the snapshot, so it must stay unchanged until the constructor returns;
// the stored entries hold copies.
ContainerAnalysisIndex::ContainerAnalysisIndex(const ContainerStorageSnapshot& snapshot) : m_snapshotID(snapshot.id) {
    // The containers on each volume, found in one pass.
    std::unordered_map<std::string_view, std::vector<const ContainerInstance*>> users;
    for (const auto& container : snapshot.containers)
        for (const auto& mount : container.mounts)
            if (mount.Type == "volume" && mount.Name) {
                auto& list = users[*mount.Name];
                // Containers are visited one after another, so looking at the last entry is enough
                // to catch a container that mounts the same volume at two paths. Otherwise its
                // name would appear twice in the help and it would count as two users.
                if (list.empty() || list.back() != &container) list.push_back(&container);
            }

    // Every repository that can be cleared, with the bytes no other
    // repository of its registry links; its texts once its place is known.
    struct Pending {
        const RegistryInventory* registry;
        const RegistryRepository* repository;
        std::int64_t own;
    };
    std::vector<Pending> pending;
    std::unordered_map<std::string_view, std::vector<std::size_t>> repositoriesOn;
    for (const auto& registry : snapshot.registries) {
        // Counts, within this registry, how many repositories link a layer. If one holds a (10)
        // and b (20) and another holds b and c (5), their own bytes are 10 and 5, and b counts for
        // neither.
        std::unordered_map<std::string_view, int> links;
        for (const auto& repository : registry.repositories)
            for (const auto& layer : repository.layers) ++links[layer];
        for (const auto& repository : registry.repositories) {
            // A repository without manifests gets no row, yet its layers were counted above, so a
            // layer it links is not reported as freed by clearing another repository.
            if (repository.manifests.empty()) continue;
            std::int64_t own = 0;
            for (const auto& layer : repository.layers) {
                if (links[layer] != 1) continue;
                // A layer without a recorded blob size adds nothing, so the own size may come out
                // too low but not too high on its account.
                if (const auto blob = registry.blobBytes.find(layer); blob != registry.blobBytes.end())
                    own = saturatingAdd(own, blob->second);
            }
            // Stores the position the next line is about to fill. In the opposite order it would
            // point one past the repository.
            repositoriesOn[registry.volume].push_back(pending.size());
            pending.push_back({&registry, &repository, own});
        }
    }

    // Marks the repositories that went under a volume row. The last loop reads it to indent them,
    // or to list them among those shown elsewhere.
    std::vector<bool> placed(pending.size(), false);
    for (const auto& volume : snapshot.volumes) {
        const auto held = repositoriesOn.find(volume.name);
        const bool holdsRegistry = held != repositoriesOn.end();
        // Volumes of zero bytes or less get no row unless they hold a registry, whose repositories
        // need a row to sit under.
        if (volume.bytes <= 0 && !holdsRegistry) continue;
        // A named empty vector lets `on` refer to either list without a copy.
        static const std::vector<const ContainerInstance*> none;
        const auto found = users.find(volume.name);
        const auto& on = found == users.end() ? none : found->second;

        // A display name that differs from the real name marks the volume as unnamed. It then
        // takes the name of its container if it has exactly one, say "web"; with no container or
        // several, the display name is used.
        const bool named = volume.displayName() == volume.name;
        std::string title = oneLine(named ? volume.name
                                          : on.size() == 1 ? T::containerName(on.front()->name) : volume.displayName());
        std::string names;
        bool active = false;
        for (const auto* container : on) {
            if (!names.empty()) names += ", ";
            names += T::containerName(container->name);
            // One running or paused container is enough to make the volume in use, and a missing
            // paused value counts as not paused.
            active = active || container->running || container->paused.value_or(false);
        }
        const std::string them = on.size() == 1 ? "that container" : "them";
        const auto use = on.empty() ? ContainerStorageSnapshot::VolumeUse::unused
                         : active   ? ContainerStorageSnapshot::VolumeUse::inUse
                                    : ContainerStorageSnapshot::VolumeUse::stopped;
        // Two stopped containers db and web give "Used only by stopped db, web. Deleting it
        // removes them too."; with one of them running, the sentence says that deleting stops them
        // as well.
        const std::string sentence = on.empty() ? std::string("No container uses it.")
                                     : active   ? "Used by " + names + ". Deleting it stops and removes " + them + " too."
                                                : "Used only by stopped " + names + ". Deleting it removes " + them +
                                                    " too.";
        const std::string qualifier(displayText(use));
        // The tooltip opens with the real volume name, since the title of an unnamed volume may be
        // a container's name.
        const std::string firstLine = oneLine(named ? volume.name : "Unnamed volume " + volume.name);
        VolumeEntry entry;
        entry.name = volume.name;
        entry.bytes = volume.bytes;
        entry.content = clearContent("volume:" + volume.name, {ContainerAnalysisAction::Kind::volume, {}, volume.name},
                                     title, qualifier, T::size(volume.bytes),
                                     firstLine + "\n" + sentence + " Its data is gone for good.",
                                     "Delete volume " + title + " and its data, " + qualifier);
        if (holdsRegistry) {
            entry.repositories = held->second;
            for (const std::size_t at : held->second) placed[at] = true;
        }
        // The size of m_visible is the position this volume takes below, so the push has to stay
        // after this block. With eight visible volumes of which the seventh holds a registry, the
        // first rows are 0 to 4 and 6, and two volumes are folded.
        const bool first = m_visible.size() < kFirstVolumeRows || holdsRegistry;
        if (first)
            m_firstRows.push_back(m_visible.size());
        else {
            ++m_foldedCount;
            m_foldedBytes = saturatingAdd(m_foldedBytes, volume.bytes);
        }
        m_visible.push_back(std::move(entry));
    }
    // Adds exactly one entry per pending repository, in the same order. The positions already
    // stored in the volume entries rely on this, so skipping or sorting here would attach
    // repositories to the wrong volumes.
    for (std::size_t at = 0; at < pending.size(); ++at) {
        const auto& [registry, repository, own] = pending[at];
        const std::string name = oneLine(repository->name);
        const auto tags = static_cast<std::int64_t>(repository->tags.size());
        // With no bytes of its own, a repository shows the shared text in place of a size, and
        // clearContent() then adds the matching sentence to its help.
        m_repositories.push_back(
            {registry->container.id, repository->name,
             clearContent("repository:" + registry->container.id + "/" + repository->name,
                          {ContainerAnalysisAction::Kind::repository, registry->container.id, repository->name}, name,
                          T::counted(tags, "version"), own > 0 ? T::size(own) : std::string(T::kShared),
                          T::registryHelp(*registry, *repository), "Delete all stored versions of " + name,
                          placed[at])});
        if (!placed[at]) m_elsewhere.push_back(at);
    }
}

const ContainerAnalysisIndex& ContainerAnalysisIndex::of(const ContainerStorageSnapshot& snapshot,
                                                         std::shared_ptr<const ContainerAnalysisIndex>& cache) {
    // Only the id is compared, so a snapshot altered under the same id would keep its old texts.
    // The returned reference points into the object held by `cache` and ends when that is
    // replaced.
    if (!cache || !(cache->snapshotID() == snapshot.id)) cache = std::make_shared<const ContainerAnalysisIndex>(snapshot);
    return *cache;
}

ContainerAnalysisPresentation present(const ContainerStorageSnapshot& snapshot, std::optional<std::int64_t> diskBytes,
                                      const ContainerAnalysisModelValues& values, const ContainerAnalysisState& state,
                                      std::shared_ptr<const ContainerAnalysisIndex>& cache) {
    const ContainerAnalysisIndex& index = ContainerAnalysisIndex::of(snapshot, cache);
    ContainerAnalysisPresentation p;
    const auto breakdown = ContainerDiskBreakdown::make(snapshot, diskBytes);
    // Without a breakdown the parts come from the snapshot's contents alone and no bar is shown;
    // the sections are built the same way in both cases.
    const std::vector<ContainerDiskBreakdown::Part> parts =
        breakdown ? breakdown->parts : ContainerDiskBreakdown::contents(snapshot);
    if (breakdown) p.bar = ContainerDiskBreakdownBarPresentation::make(*breakdown);
    if (parts.empty()) p.emptyText = ContainerAnalysisPresentation::kNothing;

    std::vector<ContainerAnalysisSection> sections;
    for (const auto& part : parts) sections.push_back(section(part, snapshot, values, state, index));
    const auto isVolumes = [](const ContainerAnalysisSection& s) { return s.kind == Kind::volumes; };
    const auto volumes = std::count_if(sections.begin(), sections.end(), isVolumes);
    // Two columns, Volumes beside the rest, once each column has room.
    const bool twoColumns = state.contentWidth - ContainerAnalysisPresentation::kColumnSpacing >=
                                ContainerAnalysisPresentation::kTwoColumnContent &&
                            volumes > 0 && volumes < static_cast<std::ptrdiff_t>(sections.size());
    // The gap of 40 and the 680 for content mean two columns start at a width of 720; 719, or the
    // 0 before measuring, gives one. Requiring both a volumes section and some other section keeps
    // either column from being empty.
    if (twoColumns) {
        p.columns.resize(2);
        for (auto& s : sections) p.columns[isVolumes(s) ? 0 : 1].push_back(std::move(s));
    } else if (!sections.empty()) {
        // With no sections `columns` stays empty, so a caller must not assume there is a first
        // column.
        p.columns.push_back(std::move(sections));
    }
    for (const auto& issue : snapshot.issues) p.issues.push_back(oneLine(issue));
    return p;
}

void perform(const ContainerAnalysisAction& action, bool on, ContainerStorageModel& model,
             ContainerAnalysisState& state) {
    using K = ContainerAnalysisAction::Kind;
    // List toggles come first and return, because they touch only the view state and so work even
    // while a status shows. They flip the current value and ignore `on`.
    switch (action.kind) {
        case K::unusedImageList: state.showUnusedImages = !state.showUnusedImages; return;
        case K::volumeList: state.showAllVolumes = !state.showAllVolumes; return;
        default: break;
    }
    // The checkboxes are disabled while work shows its status; a tick that
    // still arrives changes nothing.
    if (model.activity().status().value()) return;
    switch (action.kind) {
        case K::unusedImages: model.analysis().setIncludeUnusedImages(on); break;
        case K::buildCache: model.analysis().setIncludeBuildCache(on); break;
        case K::emptySpace: model.analysis().setReturnEmptySpace(on); break;
        case K::volume: {
            // The published set is read-only here, so a copy is changed and handed back whole.
            // Ticking a name twice, or unticking one that is absent, leaves the set as it was.
            std::set<std::string> volumes = model.analysis().selectedVolumes().value();
            if (on)
                volumes.insert(action.name);
            else
                volumes.erase(action.name);
            model.analysis().setSelectedVolumes(std::move(volumes));
            break;
        }
        case K::repository: {
            const auto& ticks = model.analysis().selectedRepositories().value();
            const auto set = ticks.find(action.registry);
            // Unticking in a registry that has no set changes nothing, so it ends here without
            // creating an empty set or calling the model.
            if (!on && set == ticks.end()) break;
            // A registry's set is made on its first tick and stays, even empty.
            std::set<std::string> names = set == ticks.end() ? std::set<std::string>{} : set->second;
            if (on)
                names.insert(action.name);
            else
                names.erase(action.name);
            model.analysis().setRepositoryTicks(action.registry, std::move(names));
            break;
        }
        // Both kinds returned above; they are named so that the switch covers every kind without a
        // default.
        case K::unusedImageList:
        case K::volumeList: break;
    }
}

}  // namespace dravik
