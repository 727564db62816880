#pragma once

// The sheet that converts one partition to another format without losing
// its files: the targets on offer, the steps, the pre-flight check's result
// with its estimate, the name after converting and the precautions.
// `presentConvertSheet` is a pure function of copies of the model's values;
// `ConvertSheetController` makes the sheet's calls on the model in order.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "partitioning/PartitioningModel.h"
#include "partitioning/conversion/ConversionMethod.h"
#include "screens/partitioning/PartitionPalette.h"
#include "screens/partitioning/PartitionSheetPieces.h"

namespace dravik {

// What the person chose on the sheet.
struct ConvertSheetState {
    NewPartitionFormat target = NewPartitionFormat::exfat;
    std::string name;
    bool operator==(const ConvertSheetState&) const = default;
};

// The target and name a sheet opens with for `segment`.
ConvertSheetState startingConvertState(const DiskSegment& segment);
// `name` cut to the first 11 characters for exFAT and FAT32, 255 otherwise.
std::string convertNameCut(NewPartitionFormat target, std::string_view name);
// The formats offered for a `format` partition, its own left out.
std::vector<NewPartitionFormat> convertTargets(PartitionFormat format);
// "about" is not part of it: "5 minutes", "1.5 hours".
std::string conversionDuration(std::int64_t bytes);

// The method for `format` to `target` on a machine with `support`, or the
// sentence that says why there is none.
struct ConvertMethodChoice {
    std::optional<ConversionMethod> method;
    std::string whyNone;
};
ConvertMethodChoice convertMethod(PartitionFormat format, NewPartitionFormat target, ConversionSupport support);

// What the sheet reads of the model, copied.
struct ConvertSheetInputs {
    DiskSegment segment;  // the partition as the model's disks hold it now
    ConvertSheetState state;
    std::optional<PartitioningModel::CheckState> check;
    PowerStatus power;
    std::optional<std::string> powerProblem;
    ConversionSupport support;
    bool holdsJob = false;  // the model holds a conversion job
    // The sheet asked the model for a check of its target: from then on a
    // model without a running check has stopped it, and nothing spins.
    bool askedForCheck = false;
};

struct ConvertSheetPresentation {
    struct TargetRow {
        FormatPickerPresentation::Row row;
        bool isEnabled = true;
        double opacity = 1;  // 0.5 for a target with no method
        bool operator==(const TargetRow&) const = default;
    };
    struct Step {
        std::string symbol;
        std::string text;
        bool operator==(const Step&) const = default;
    };
    struct Line {
        enum class Kind { checking, success, failure, warning };
        Kind kind = Kind::checking;
        std::string text;
        std::string symbol;  // none for the checking line, which spins
        PartitionColor symbolColor;
        bool operator==(const Line&) const = default;
    };
    struct CheckArea {
        std::vector<Line> lines;
        std::optional<std::string> namesLabel;  // the Windows names disclosure, closed at first
        std::vector<std::string> windowsNames;
        bool operator==(const CheckArea&) const = default;
    };

    std::string title;
    std::string message;
    std::vector<TargetRow> targets;
    std::vector<Step> steps;
    std::optional<CheckArea> checkArea;  // none for the in-place method, with the name
    bool showsName = false;
    std::optional<std::string> nameProblem;
    std::vector<std::string> notes;
    std::string actionTitle = "Convert";
    bool canStart = false;

    bool operator==(const ConvertSheetPresentation&) const = default;
};

ConvertSheetPresentation presentConvertSheet(const ConvertSheetInputs& inputs);

// The sheet's calls on the model. It asks with the segment the model's disks
// hold now under the opened partition's UUID, so a remount that changed the
// segment's other values does not leave a check that never answers.
class ConvertSheetController {
public:
    // Makes a sheet's controller, so that the sheet's view holds the
    // controller alone and never the model.
    using Maker = std::function<std::unique_ptr<ConvertSheetController>(
        DiskSegment segment, std::function<void()> close, std::function<void()> changed)>;
    static Maker over(std::shared_ptr<PartitioningModel> model);

    ConvertSheetController(std::shared_ptr<PartitioningModel> model, DiskSegment segment, std::function<void()> close,
                           std::function<void()> changed);
    ConvertSheetController(const ConvertSheetController&) = delete;
    ConvertSheetController& operator=(const ConvertSheetController&) = delete;

    ConvertSheetPresentation present() const;
    const ConvertSheetState& state() const { return m_state; }

    // The sheet came on screen: the power now, then the check or none.
    void shown();
    void choose(NewPartitionFormat target);
    void setName(std::string name);
    void cancel();
    // Does nothing while Convert is disabled.
    void convert();

private:
    DiskSegment currentSegment() const;
    void checkOrCancel();

    std::shared_ptr<PartitioningModel> m_model;
    DiskSegment m_segment;
    std::function<void()> m_close;
    ConvertSheetState m_state;
    bool m_askedForCheck = false;
    Observation m_observation;
};

}  // namespace dravik
