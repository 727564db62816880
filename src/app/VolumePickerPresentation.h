#pragma once

// What the volume picker at the top of the sidebar shows: the selected
// volume with its free space and kind, whether it can be changed now, and
// the rows of its disk list. No Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "design/TXColor.h"

namespace dravik {

class TessikModel;

struct StorageVolumeRowPresentation {
    // The volume's id; empty for "Refresh disks".
    std::string volumeID;
    std::string symbol;
    double symbolSize = 14;
    std::string title;
    std::optional<std::string> detail;
    bool isSelected = false;
    bool isEnabled = true;
    double opacity = 1;  // 0.45 when disabled
    std::string accessibilityLabel;
    std::string accessibilityValue;
};

struct VolumePickerPresentation {
    std::string symbol;
    TXColor symbolColor = TXColor::accentDeep;
    std::string name;
    std::string detail;
    TXColor detailColor = TXColor::secondary;
    double backgroundOpacity = 0.55;  // of accentSoft
    // The outline: the primary colour at 12 % when connected, review at 45 % when not.
    bool outlineInReview = false;
    double outlineOpacity = 0.12;
    std::string trailingSymbol;
    bool isEnabled = true;
    std::string toolTip;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string accessibilityHint;
    std::string listHeading;
    std::vector<StorageVolumeRowPresentation> rows;
    StorageVolumeRowPresentation refreshRow;
};

struct VolumePickerInputs {
    StorageVolume selected;
    std::vector<StorageVolume> volumes;
    bool canChangeVolume = true;

    static VolumePickerInputs read(const TessikModel& model);
};

std::string driveSymbol(const StorageVolume& volume);
// The detail under the selected volume's name (and its accessibility value's second half).
std::string volumeDetail(const StorageVolume& volume);
// A row's detail; `volumes` is the list the row is in.
std::string rowDetail(const StorageVolume& volume, const std::vector<StorageVolume>& volumes);
bool hasDuplicateName(const StorageVolume& volume, const std::vector<StorageVolume>& volumes);

VolumePickerPresentation presentVolumePicker(const VolumePickerInputs& inputs);

}  // namespace dravik
