/*
 * Turns a cleanup plan into the finished texts and flags of its review sheet. make() walks the
 * plan and its snapshot once and fills a section for each kind of thing the plan touches; sections
 * that don't apply stay absent or empty. Whether the plan deletes something sets the tone
 * throughout, from the icon to the confirm button. The result is a plain value, so a ticked
 * checkbox or a change of the working state shows only after another make().
 */
#include "containers/ContainerCleanupReviewPresentation.h"

#include "containers/ContainerPageTexts.h"
#include "core/Saturating.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

namespace T = ContainerPageTexts;

// Just 1 is singular, so a repository without tags reads "All 0 versions".
std::string plural(std::size_t count) { return count == 1 ? "" : "s"; }

// The pointers lead into a vector of the caller, which must stay unchanged during the call.
std::string joinedNames(const std::vector<const ContainerInstance*>& containers) {
    std::string text;
    for (const auto* container : containers) {
        if (!text.empty()) text += ", ";
        text += T::containerName(container->name);
    }
    return text;
}

std::string emptySpaceTitle(const ContainerCleanupPlan& plan) {
    // A size is named from 1 byte up. With deletions it gets "or more", because what the cleanup
    // frees comes on top of the empty space the plan already counts.
    if (plan.emptySpaceBytes() >= 1)
        return "Return " + T::size(plan.emptySpaceBytes()) + (plan.deletesSomething() ? " or more" : "") +
               " of empty space to your computer";
    return plan.deletesSomething() ? "Return the space this frees to your computer"
                                   : "Return free space to your computer";
}

std::string emptySpaceText(const ContainerCleanupPlan& plan) {
    const std::string& engine = plan.snapshot().engine.rawValue;
    std::string start;
    // The deletion case is asked first, since its sentence holds whether or not there is empty
    // space now. Without deletions the amount decides: below 1 byte the text promises only
    // whatever is free.
    if (plan.deletesSomething())
        start = "After the cleanup, " + engine +
                " hands its empty space back to this computer, including what the cleanup frees. ";
    else if (plan.emptySpaceBytes() < 1)
        start = engine + " hands back whatever space inside it is free. ";
    else
        start = engine + " hands back space it already freed. ";
    return start + "No files inside change. It can take a few minutes.";
}

}  // namespace

std::string ContainerCleanupReviewPresentation::removalDetail(const std::vector<ContainerInstance>& containers) {
    if (containers.empty()) return "Not used by any container";
    std::vector<const ContainerInstance*> active, stopped;
    // A paused container counts as active even when it isn't reported as running; an absent paused
    // flag counts as not paused. The pointers stay valid because `containers` isn't changed here.
    for (const auto& container : containers)
        (container.running || container.paused.value_or(false) ? active : stopped).push_back(&container);
    std::string text;
    if (!active.empty()) text = "stops and removes " + joinedNames(active);
    if (!stopped.empty()) text += (text.empty() ? "" : " \u00b7 ") + ("removes stopped " + joinedNames(stopped));
    // Capitalised last, because either phrase can come first.
    return capitalizedFirst(text);
}

ContainerCleanupReviewPresentation ContainerCleanupReviewPresentation::make(const ContainerCleanupPlan& plan,
                                                                             bool stopsOrbStack, bool acknowledged,
                                                                             bool working) {
    ContainerCleanupReviewPresentation p;
    const bool deletes = plan.deletesSomething();
    const auto& snapshot = plan.snapshot();
    p.icon = deletes ? "shippingbox" : "arrow.uturn.backward";
    p.iconTint = deletes ? IconTint::red : IconTint::accentDeep;
    p.title = deletes ? "Review container cleanup" : "Return empty space to your computer";
    p.subtitle = snapshot.engine.rawValue + " \u00b7 This computer" + (deletes ? " \u00b7 permanent" : "");

    for (const auto& registry : snapshot.registries) {
        // Registries are matched by container id, not by name. One the plan didn't choose gets no
        // block at all.
        const auto chosen = plan.repositories().find(registry.container.id);
        if (chosen == plan.repositories().end()) continue;
        RegistryBlock block{registry.container.id, T::containerName(registry.container.name), {}};
        for (const auto& repository : registry.repositories) {
            // The cards come from the snapshot's repositories, filtered by the chosen names, so
            // they keep the snapshot's order and a chosen name the snapshot lacks shows no card.
            if (!chosen->second.count(repository.name)) continue;
            const std::size_t tags = repository.tags.size(), manifests = repository.manifests.size();
            block.repositories.push_back({oneLine(repository.name),
                                          "All " + std::to_string(tags) + " version" + plural(tags) + " \u00b7 " +
                                              std::to_string(manifests) + " manifest" + plural(manifests),
                                          {}});
        }
        p.registries.push_back(std::move(block));
    }
    if (plan.repositoryCount() >= 1)
        p.estimate = Notice{"info.circle", "About " + T::size(plan.registryEstimate()) + " could be freed",
                            "An estimate of layers no other service uses; the space actually freed is measured "
                            "afterwards. The registry pauses during cleanup and returns to its previous state. Removed "
                            "versions must be rebuilt or pushed again before those services use them."};

    if (!plan.images().empty()) {
        Images images;
        images.title = "Remove " + T::counted(static_cast<std::int64_t>(plan.images().size()), "unused image");
        for (const auto& image : plan.images()) {
            std::string names;
            // An image can carry several names, and removing it takes them all, so each one is
            // listed.
            for (const auto& name : image.references()) names += (names.empty() ? "" : ", ") + oneLine(name);
            images.images.push_back({image.id, std::move(names)});
        }
        images.note = "Each image goes with every name shown for it. Images that become used are skipped.";
        p.images = std::move(images);
    }

    if (!plan.volumes().empty()) {
        Volumes volumes;
        const std::size_t count = plan.volumes().size();
        std::int64_t total = 0;
        for (const auto& volume : plan.volumes()) {
            // Saturating, so that huge sizes stop at the largest number instead of wrapping to a
            // negative total.
            total = saturatingAdd(total, volume.bytes);
            std::vector<ContainerInstance> users;
            // A container that uses two of the volumes is named under both, as each card describes
            // its own volume alone.
            for (const auto& container : plan.volumeContainers())
                if (container.uses(volume.name)) users.push_back(container);
            volumes.volumes.push_back({oneLine(volume.displayName()), removalDetail(users), T::size(volume.bytes)});
        }
        volumes.title = (count == 1 ? std::string("Delete 1 volume and its data")
                                    : "Delete " + std::to_string(count) + " volumes and their data") +
                        " (" + T::size(total) + ")";
        volumes.warning = count == 1 ? "Databases and other files in it can\u2019t be recovered."
                                     : "Databases and other files in them can\u2019t be recovered.";
        if (plan.stopsContainers())
            volumes.warning += " Running containers are stopped first, so apps that use them stop working.";
        p.volumes = std::move(volumes);
    }

    // When images go too, the size is worded as a lower bound: "at least" stands before it.
    if (plan.clearsBuildCache())
        p.buildCache = Paragraph{"Clear the build cache (" + std::string(plan.images().empty() ? "" : "at least ") +
                                     T::size(snapshot.buildCacheBytes) + ")",
                                 "The next build of each image starts without cache and takes longer. Cache a running "
                                 "build is using stays."};
    // This case goes first and wins even if the plan also asks to return space: on the computer's
    // own storage a deletion frees its bytes directly. A plan there that deletes nothing falls
    // through to the next case.
    if (snapshot.onThisComputer && deletes)
        p.emptySpace = Paragraph{"The space is free at once",
                                 snapshot.engine.rawValue +
                                     " keeps its data on this computer\u2019s own storage, so what the cleanup deletes "
                                     "frees its space right away. Nothing has to be handed back afterwards."};
    else if (plan.returnsEmptySpace())
        p.emptySpace = Paragraph{emptySpaceTitle(plan), emptySpaceText(plan)};
    if (stopsOrbStack) p.orbStack = "OrbStack will be stopped again afterwards.";

    // A permanent deletion needs the tick and an idle model: acknowledged with work still going on
    // leaves the button disabled. Returning space destroys nothing, so it has no checkbox and
    // waits only for the work to end.
    if (deletes) {
        p.acknowledgement =
            "I understand this permanently deletes this container data. It can\u2019t be recovered from Trash.";
        p.confirm = {"Delete permanently", true, acknowledged && !working};
    } else {
        p.confirm = {"Return space", false, !working};
    }
    return p;
}

}  // namespace dravik
