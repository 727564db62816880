#include "app/VolumePickerPresentation.h"

#include <algorithm>

#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

// Decodes one code point of valid UTF-8 at `i`, advancing `i`.
std::uint32_t decode(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (byte(i + k) & 0x3F);
    i += length;
    return code;
}

bool isBidiControl(std::uint32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isLineOrControl(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

std::string freeText(const StorageVolume& volume) {
    return SharedFormatters::shared().bytes(volume.available) + " free · " + std::string(volume.kindWord());
}

VolumeRowPresentation volumeRow(const StorageVolume& volume, const VolumePickerInputs& inputs) {
    VolumeRowPresentation row;
    row.volumeID = volume.id;
    row.symbol = driveSymbol(volume);
    row.title = oneLine(volume.name);
    row.detail = rowDetail(volume, inputs.volumes);
    row.isSelected = volume.id == inputs.selected.id;
    row.isEnabled = volume.isConnected;
    row.opacity = row.isEnabled ? 1 : 0.45;
    row.accessibilityLabel = row.title;
    row.accessibilityValue = *row.detail;
    return row;
}

}  // namespace

VolumePickerInputs VolumePickerInputs::read(const TessikModel& model) {
    return {model.selectedVolume().value(), model.availableVolumes().value(), model.canChangeVolume()};
}

std::string driveSymbol(const StorageVolume& volume) {
    if (!volume.isConnected) return "externaldrive.badge.xmark";
    return volume.isStartup || volume.isInternal ? "internaldrive" : "externaldrive";
}

std::string volumeDetail(const StorageVolume& volume) {
    return volume.isConnected ? freeText(volume) : "Disconnected · reconnect to continue";
}

bool hasDuplicateName(const StorageVolume& volume, const std::vector<StorageVolume>& volumes) {
    return std::count_if(volumes.begin(), volumes.end(),
                         [&](const StorageVolume& other) { return other.name == volume.name; }) >= 2;
}

std::string rowDetail(const StorageVolume& volume, const std::vector<StorageVolume>& volumes) {
    if (!volume.isConnected) return "Not connected";
    std::string detail = freeText(volume);
    if (hasDuplicateName(volume, volumes)) detail += " · " + oneLine(volume.mountFolderName());
    return detail;
}

std::string oneLine(std::string_view text) {
    const std::string valid = repairedUTF8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const std::size_t start = i;
        const std::uint32_t code = decode(valid, i);
        if (isBidiControl(code)) continue;
        if (isLineOrControl(code))
            out += ' ';
        else
            out.append(valid, start, i - start);
    }
    return out;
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
    p.isEnabled = inputs.canChangeVolume;
    p.trailingSymbol = inputs.canChangeVolume ? "chevron.up.chevron.down" : "lock.fill";
    p.toolTip = inputs.canChangeVolume ? "Choose the one volume Dravik should inspect"
                                       : "Finish the current operation before changing volumes";
    p.accessibilityLabel = "Current disk";
    p.accessibilityValue = p.name + ", " + p.detail;
    p.accessibilityHint = "Shows the disks you can choose";
    p.listHeading = "Disks";
    for (const StorageVolume& listed : inputs.volumes) p.rows.push_back(volumeRow(listed, inputs));
    p.refreshRow.symbol = "arrow.clockwise";
    p.refreshRow.symbolSize = 12;
    p.refreshRow.title = "Refresh disks";
    p.refreshRow.accessibilityLabel = p.refreshRow.title;
    return p;
}

}  // namespace dravik
