#pragma once

// The selected segment's detail under or beside the disk panel's list. Its
// widgets are made once and kept: another segment sets their texts and
// commands and shows or hides its blocks, volume rows and action buttons
// being added or retired only when their number changes, so that choosing
// another partition lays out only what changed. Every button and menu
// entry hands its PartitionCommand to `act`.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "screens/partitioning/SegmentDetailPresentation.h"

class QVBoxLayout;

namespace dravik {
class DesignLabel;
class FlowLayout;
class SymbolGlyph;
class TessikButton;
}  // namespace dravik

namespace dravik::views {

class CompatibilityChip;
class FillBar;
class SegmentDetailTile;
class SymbolMenuButton;

class SegmentDetail : public QWidget {
    Q_OBJECT
public:
    explicit SegmentDetail(std::function<void(const PartitionCommand&)> act, QWidget* parent = nullptr);

    void setPresentation(SegmentDetailPresentation presentation);
    const std::optional<SegmentDetailPresentation>& presentation() const { return m_presentation; }

    // The action or volume button on show titled `title`; null when none.
    TessikButton* button(const QString& title) const;
    // The buttons on show.
    QList<TessikButton*> buttons() const;
    // The menu button of the volume row `id`; null when it has none.
    SymbolMenuButton* volumeMenu(const QString& id) const;

private:
    struct VolumeRow {
        QWidget* widget = nullptr;
        SymbolGlyph* symbol = nullptr;
        DesignLabel* name = nullptr;
        DesignLabel* detail = nullptr;
        SymbolMenuButton* menu = nullptr;
    };

    TessikButton* commandButton(QWidget* parent);
    // Shows the button with the command, or hides it for none.
    void setCommand(TessikButton* button, const std::optional<PartitionCommand>& command);
    void renderVolumes(const std::optional<SegmentDetailPresentation::Volumes>& volumes);
    void renderActions(const std::optional<SegmentDetailPresentation::Actions>& actions);
    VolumeRow makeVolumeRow();

    std::function<void(const PartitionCommand&)> m_act;
    std::optional<SegmentDetailPresentation> m_presentation;
    // What each command button does now.
    std::map<const TessikButton*, PartitionCommand> m_commands;

    SegmentDetailTile* m_tile = nullptr;
    DesignLabel* m_name = nullptr;
    DesignLabel* m_subtitle = nullptr;
    DesignLabel* m_size = nullptr;
    DesignLabel* m_share = nullptr;
    QWidget* m_chips = nullptr;
    std::vector<CompatibilityChip*> m_chipViews;
    QWidget* m_used = nullptr;
    FillBar* m_usedBar = nullptr;
    DesignLabel* m_usedText = nullptr;
    QWidget* m_volumes = nullptr;
    DesignLabel* m_volumesHeading = nullptr;
    DesignLabel* m_containerFree = nullptr;
    QVBoxLayout* m_volumeRowsLayout = nullptr;
    std::vector<VolumeRow> m_volumeRows;
    TessikButton* m_addVolume = nullptr;
    DesignLabel* m_startupNote = nullptr;
    QWidget* m_actions = nullptr;
    TessikButton* m_addPartition = nullptr;
    DesignLabel* m_eraseToUse = nullptr;
    TessikButton* m_grow = nullptr;
    QWidget* m_flowBox = nullptr;
    FlowLayout* m_flow = nullptr;
    std::vector<TessikButton*> m_flowButtons;
};

}  // namespace dravik::views
