/*
 * Builds the sidebar's content as plain values in two steps, so that the presentation itself never
 * touches the model. SidebarValues::read first copies the needed figures out of the model.
 * presentSidebar then walks the fixed group table and turns each section into a row, asking
 * sidebarDetail and sidebarSymbol for its text and icon. The snapshot does not follow the model,
 * so a later change shows only after another read and present. chooseSection works the other way
 * and writes a choice back to the model.
 */
#include "app/SidebarPresentation.h"

#include <cmath>
#include <utility>

#include "core/SharedFormatters.h"
#include "core/SpeedParts.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

struct GroupSpec {
    const char* title;
    std::vector<AppSection> sections;
};

// The order here is the order on screen, for groups and for rows within them. The table is built
// on the first call and shared afterwards, so the returned reference stays valid between calls.
const std::vector<GroupSpec>& groupSpecs() {
    static const std::vector<GroupSpec> groups{
        {"See what’s there", {AppSection::overview, AppSection::explore, AppSection::speedTest}},
        {"Free up space", {AppSection::clean, AppSection::makeRoom, AppSection::containers, AppSection::compress}},
        {"Stay tidy", {AppSection::maintain, AppSection::history}},
        {"Utilities", {AppSection::partitioning, AppSection::driveHealth}},
    };
    return groups;
}

// Gives text only while a conversion is running; an absent phase or any other state leaves the row
// without a detail.
std::optional<std::string> conversionDetail(const std::optional<ConversionPhase>& phase) {
    if (!phase || phase->state != ConversionPhase::State::running) return std::nullopt;
    // A fraction that is not a number reads as work without a figure.
    if (!phase->fraction || !std::isfinite(*phase->fraction)) return "Working";
    // The finite check above has to come first, because NaN would pass through the clamp and
    // converting it to int is undefined. The clamp then bounds the figure: 1.2 shows as 100%, -0.1
    // as 0%.
    const double fraction = std::clamp(*phase->fraction, 0.0, 1.0);
    // The cast drops the decimals, so 0.999 shows as 99% and 100% appears only once the fraction
    // reaches 1.
    return std::to_string(static_cast<int>(fraction * 100)) + "%";
}

SidebarRow row(AppSection section, AppSection selected, const SidebarValues& values) {
    const std::string title(displayTitle(section));
    return {section, sidebarSymbol(section), title, section == selected,
            section == AppSection::settings ? std::nullopt : sidebarDetail(section, values), title};
}

}  // namespace

SidebarValues SidebarValues::read(const TessikModel& model) {
    const StorageVolume& volume = model.volume().selectedVolume().value();
    const auto& speeds = model.speedTest().results().value();
    const auto speed = speeds.find(volume.id);
    return {
        .recommendedCleanupBytes = model.selection().recommendedCleanupBytes(),
        .cleanupResultsNeedRefresh = model.scan().cleanupResultsNeedRefresh(),
        .selectedVolumeSequentialRead =
            speed == speeds.end() ? std::nullopt : std::optional<double>(speed->second.sequentialRead),
        .conversion = model.partitioning().conversionPhase(),
        .selectedVolumeIsStartup = volume.isStartup,
        .completedSavings = model.compression().completedSavings(),
        .recoverableReceiptCount = model.receipts().recoverableReceiptCount(),
    };
}

std::optional<std::string> sidebarDetail(AppSection section, const SidebarValues& values) {
    switch (section) {
        case AppSection::clean:
            // A figure that needs a refresh is withheld, however large it is.
            if (values.recommendedCleanupBytes >= 1 && !values.cleanupResultsNeedRefresh)
                return SharedFormatters::shared().bytes(values.recommendedCleanupBytes);
            return std::nullopt;
        case AppSection::speedTest:
            if (!values.selectedVolumeSequentialRead) return std::nullopt;
            {
                const SpeedParts parts = speedParts(*values.selectedVolumeSequentialRead);
                return parts.value + " " + parts.unit;
            }
        case AppSection::partitioning: return conversionDetail(values.conversion);
        case AppSection::compress:
            // Savings appear only while the startup volume is selected, and zero counts as nothing
            // to show.
            if (values.selectedVolumeIsStartup && values.completedSavings && *values.completedSavings > 0)
                return SharedFormatters::shared().bytes(*values.completedSavings);
            return std::nullopt;
        case AppSection::history:
            if (values.recoverableReceiptCount >= 1) return std::to_string(values.recoverableReceiptCount) + " ready";
            return std::nullopt;
        // A section added to the enum lands here and gets no detail until it has a case of its
        // own.
        default: return std::nullopt;
    }
}

std::string sidebarSymbol(AppSection section) {
    switch (section) {
        case AppSection::overview: return "chart.bar.xaxis";
        case AppSection::clean: return "wand.and.stars";
        case AppSection::explore: return "circle.hexagongrid";
        case AppSection::speedTest: return "speedometer";
        case AppSection::partitioning: return "rectangle.split.3x1";
        case AppSection::driveHealth: return "stethoscope";
        case AppSection::containers: return "shippingbox";
        case AppSection::compress: return "rectangle.compress.vertical";
        case AppSection::makeRoom: return "arrow.down.right.and.arrow.up.left";
        case AppSection::maintain: return "clock.badge.checkmark";
        case AppSection::history: return "chart.line.uptrend.xyaxis";
        case AppSection::settings: return "gearshape";
    }
    // Reached only by a value outside the cases above; the switch has no default, which lets
    // compilers warn about a section without a symbol.
    return "gearshape";
}

SidebarPresentation presentSidebar(AppSection selected, const SidebarValues& values, Appearance appearance) {
    SidebarPresentation presentation;
    // Held as a std::string so that the comparison below is by text, not by pointer. A later group
    // with the same title would also lose its 8.0 margin.
    const std::string firstTitle = groupSpecs().front().title;
    for (const GroupSpec& spec : groupSpecs()) {
        SidebarGroup group{spec.title, spec.title == firstTitle ? 0.0 : 8.0, {}};
        for (AppSection section : spec.sections) group.rows.push_back(row(section, selected, values));
        presentation.groups.push_back(std::move(group));
    }
    // Settings is kept out of the group table because it is placed here; listing it there too
    // would show it twice.
    presentation.settings = row(AppSection::settings, selected, values);
    presentation.glassTint = appearance == Appearance::dark ? 0.24 : 0.34;
    return presentation;
}

void chooseSection(TessikModel& model, AppSection section) {
    if (section == AppSection::explore) {
        model.navigation().setExploreFocusPath(std::nullopt);
        DiskMapSession& session = model.diskMapSession();
        if (const DiskMapNode* root = session.root()) session.focus(root->id);
    }
    // Set last, so the focus is already reset when the section changes. Code that calls setSection
    // directly skips that reset.
    model.navigation().setSection(section);
}

}  // namespace dravik
