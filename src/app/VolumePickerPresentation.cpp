/*
 * Turns a snapshot of the volumes into the texts, symbols, colours and opacities the picker draws.
 * VolumePickerInputs::read() copies the selected volume, the list and the permission to change out
 * of the model, and presentVolumePicker() works from that copy alone. The selected volume and the
 * rows share driveSymbol(), but word their details separately: volumeDetail() for the header,
 * rowDetail() for the list.
 */
#include "app/VolumePickerPresentation.h"

#include <algorithm>

#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

// Both callers deal with a disconnected volume first, so its free space is not shown.
std::string freeText(const StorageVolume& volume) {
    return SharedFormatters::shared().bytes(volume.available) + " free · " + std::string(volume.kindWord());
}

StorageVolumeRowPresentation volumeRow(const StorageVolume& volume, const VolumePickerInputs& inputs) {
    StorageVolumeRowPresentation row;
    row.volumeID = volume.id;
    row.symbol = driveSymbol(volume);
    row.title = oneLine(volume.name);
    row.detail = rowDetail(volume, inputs.volumes);
    // Selection goes by id, so of two volumes with the same name only the selected one is marked.
    row.isSelected = volume.id == inputs.selected.id;
    row.isEnabled = volume.isConnected;
    row.opacity = row.isEnabled ? 1 : 0.45;
    row.accessibilityLabel = row.title;
    // The dereference relies on the detail having been set above; rowDetail() returns a text in
    // every case.
    row.accessibilityValue = *row.detail;
    return row;
}

}  // namespace

VolumePickerInputs VolumePickerInputs::read(const TessikModel& model) {
    return {model.volume().selectedVolume().value(), model.volume().availableVolumes().value(), model.volume().canChangeVolume()};
}

std::string driveSymbol(const StorageVolume& volume) {
    // Disconnection is tested first and so wins over startup and internal.
    if (!volume.isConnected) return "externaldrive.badge.xmark";
    return volume.isStartup || volume.isInternal ? "internaldrive" : "externaldrive";
}

std::string volumeDetail(const StorageVolume& volume) {
    return volume.isConnected ? freeText(volume) : "Disconnected · reconnect to continue";
}

bool hasDuplicateName(const StorageVolume& volume, const std::vector<StorageVolume>& volumes) {
    // The volume is in the list and counts itself, so a unique name gives 1 and two disks called
    // "Data" give 2, the first count that means a duplicate.
    return std::count_if(volumes.begin(), volumes.end(),
                         [&](const StorageVolume& other) { return other.name == volume.name; }) >= 2;
}

std::string rowDetail(const StorageVolume& volume, const std::vector<StorageVolume>& volumes) {
    if (!volume.isConnected) return "Not connected";
    std::string detail = freeText(volume);
    // Volumes that share a name are told apart by their mount folder.
    if (hasDuplicateName(volume, volumes)) detail += " · " + oneLine(volume.mountFolderName());
    return detail;
}

VolumePickerPresentation presentVolumePicker(const VolumePickerInputs& inputs) {
    const StorageVolume& volume = inputs.selected;
    const bool connected = volume.isConnected;
    VolumePickerPresentation p;
    p.symbol = driveSymbol(volume);
    p.symbolColor = connected ? TXColor::accentDeep : TXColor::review;
    p.name = oneLine(volume.name);
    p.detail = volumeDetail(volume);
    p.detailColor = connected ? TXColor::secondary : TXColor::review;
    p.backgroundOpacity = connected ? 0.55 : 0.38;
    p.outlineInReview = !connected;
    p.outlineOpacity = connected ? 0.12 : 0.45;
    // Being connected and being changeable are independent: a disconnected selection still leaves
    // the picker enabled when a change is allowed.
    p.isEnabled = inputs.canChangeVolume;
    p.trailingSymbol = inputs.canChangeVolume ? "chevron.up.chevron.down" : "lock.fill";
    p.toolTip = inputs.canChangeVolume ? "Choose the one volume Dravik should inspect"
                                       : "Finish the current operation before changing volumes";
    p.accessibilityLabel = "Current disk";
    p.accessibilityValue = p.name + ", " + p.detail;
    p.accessibilityHint = "Shows the disks you can choose";
    p.listHeading = "Disks";
    for (const StorageVolume& listed : inputs.volumes) p.rows.push_back(volumeRow(listed, inputs));
    // The refresh row's volumeID stays empty, which sets it apart from the disks.
    p.refreshRow.symbol = "arrow.clockwise";
    p.refreshRow.symbolSize = 12;
    p.refreshRow.title = "Refresh disks";
    p.refreshRow.accessibilityLabel = p.refreshRow.title;
    return p;
}

}  // namespace dravik
