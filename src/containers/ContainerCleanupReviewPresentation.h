#pragma once

#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerInstance.h"

namespace dravik {

// The review sheet of a container cleanup: what the plan deletes, what
// space goes back, and the acknowledgement a permanent deletion needs.
struct ContainerCleanupReviewPresentation {
    static constexpr double kWidth = 600;
    static constexpr double kMiddleHeight = 360;  // the scrolling middle at most
    static constexpr const char* kCloseLabel = "Close container review";
    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kShowImages = "Show exact images";

    enum class IconTint { red, accentDeep };
    struct Card {
        std::string title;
        std::string detail;
        std::string size;  // empty: none
        bool operator==(const Card&) const = default;
    };
    struct RegistryBlock {
        std::string id;  // the registry container's
        std::string name;
        std::vector<Card> repositories;
        bool operator==(const RegistryBlock&) const = default;
    };
    struct Notice {
        std::string symbol;
        std::string title;
        std::string message;
        bool operator==(const Notice&) const = default;
    };
    struct Image {
        std::string id;
        std::string names;
        bool operator==(const Image&) const = default;
    };
    struct Images {
        std::string title;
        std::vector<Image> images;  // behind "Show exact images"
        std::string note;
        bool operator==(const Images&) const = default;
    };
    struct Volumes {
        std::string title;
        std::vector<Card> volumes;
        std::string warning;
        bool operator==(const Volumes&) const = default;
    };
    struct Paragraph {
        std::string title;
        std::string text;
        bool operator==(const Paragraph&) const = default;
    };
    struct Confirm {
        std::string title;
        bool destructive = false;  // the destructive kind and role, else primary
        bool enabled = false;
        bool operator==(const Confirm&) const = default;
    };

    std::string icon;
    IconTint iconTint = IconTint::accentDeep;
    std::string title;
    std::string subtitle;
    std::vector<RegistryBlock> registries;
    std::optional<Notice> estimate;
    std::optional<Images> images;
    std::optional<Volumes> volumes;
    std::optional<Paragraph> buildCache;
    std::optional<Paragraph> emptySpace;
    std::optional<std::string> orbStack;  // with the symbol "pause.circle"
    std::optional<std::string> acknowledgement;  // the checkbox, for plans that delete
    Confirm confirm;

    // `acknowledged`: the checkbox is ticked; `working`: the container model
    // has work, so no confirmation can start the plan now.
    static ContainerCleanupReviewPresentation make(const ContainerCleanupPlan& plan, bool stopsOrbStack,
                                                   bool acknowledged, bool working);
    // What deleting a volume does to the containers that use it.
    static std::string removalDetail(const std::vector<ContainerInstance>& containers);

    bool operator==(const ContainerCleanupReviewPresentation&) const = default;
};

}  // namespace dravik
