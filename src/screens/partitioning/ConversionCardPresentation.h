#pragma once

// The card that follows a conversion that copies files: title, subtitle,
// the buttons of its phase and the six step rows. A pure function of copies
// of the model's values and the clock's now.
//
// Threads: pure functions.

#include <optional>
#include <string>
#include <vector>

#include "design/TXColor.h"
#include "partitioning/PartitioningModel.h"
#include "partitioning/conversion/ConversionJob.h"

namespace dravik {

struct ConversionCardInputs {
    ConversionJob job;
    PartitioningModel::ConversionPhase phase;
    bool onBattery = false;
    std::optional<Date> stepStartedAt;
    Date now;
    bool isBusy = false;
    bool diskConnected = true;  // the model has the job's disk
};

struct ConversionCardPresentation {
    enum class Action { stop, putBack, carryOn, done };
    struct Button {
        Action action = Action::stop;
        std::string title;
        bool isPrimary = false;
        bool isEnabled = true;
        std::string help;
        bool operator==(const Button&) const = default;
    };
    enum class Icon { done, inProgress, waiting };
    struct Row {
        ConversionStep step = ConversionStep::makeRoom;
        std::string title;
        Icon icon = Icon::waiting;
        bool isCurrent = false;  // semibold
        TXColor titleColor = TXColor::secondary;
        std::optional<std::string> detail;
        std::optional<std::string> remountNote;
        std::optional<double> fraction;
        std::optional<std::string> elapsed;  // redrawn once a second
        bool operator==(const Row&) const = default;
    };

    std::string title;
    std::optional<std::string> subtitle;
    TXColor subtitleColor = TXColor::secondary;
    std::vector<Button> buttons;
    std::vector<Row> rows;  // none once finished
    std::optional<ConversionStep> current;

    bool operator==(const ConversionCardPresentation&) const = default;
};

ConversionCardPresentation presentConversionCard(const ConversionCardInputs& inputs);

// Stop stops only a run still at making room, copying or checking.
bool conversionStopApplies(const std::optional<PartitioningModel::ConversionPhase>& phase);

}  // namespace dravik
