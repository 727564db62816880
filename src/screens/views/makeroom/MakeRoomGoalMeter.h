#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Observable.h"
#include "design/views/DesignAccessibility.h"
#include "screens/makeroom/MakeRoomGoalMeter.h"

namespace dravik {
class MakeRoomHover;
}

namespace dravik::views {

// The goal meter: the planned amount against the goal, one segment per
// planned item on a track with the goal badge, and a legend while Review
// items are planned. The segment under the pointer names the shared hover
// (and a tooltip below the bar); a row hovered in the list but not planned
// shows as a dashed preview after the planned part. Painted in one pass.
//
// Threads: main thread only. The hover object must outlive the meter.
class MakeRoomGoalMeter : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit MakeRoomGoalMeter(MakeRoomHover& hover, QWidget* parent = nullptr);
    ~MakeRoomGoalMeter() override;

    // `spring`: animate segment changes; `glint`: run the glint once now.
    void setPresentation(MakeRoomMeterPresentation meter, bool spring, bool glint);
    const MakeRoomMeterPresentation& presentation() const { return m_meter; }
    // Where the parts are in the current width.
    MakeRoomMeterLayout currentLayout() const;
    QRect barRow() const;
    bool isSweeping() const { return m_sweep.state() == QAbstractAnimation::Running; }
    // The tooltip under the bar, while a segment is hovered.
    QWidget* tipWidget() const { return m_tip; }
    QString toolTipText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ProgressBar; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void hoverChanged();
    void placeToolTip();
    void pointerAt(QPointF position);
    int headlineHeight() const;

    MakeRoomHover& m_hover;
    MakeRoomMeterPresentation m_meter;
    std::vector<Observation> m_observations;
    bool m_pointerInBar = false;
    QPointer<QWidget> m_tip;
    QVariantAnimation m_sweep;
    QVariantAnimation m_change;
    QVariantAnimation m_bounce;
    // Where segments were when the last change started: a table open-
    // addressed by id, filled in one pass, as a plan of thousands changes on
    // every toggle. The id is kept as two integers in its byte order.
    using IdKey = std::pair<std::uint64_t, std::uint64_t>;
    static IdKey idKey(const Uuid& id);
    struct FromPosition {
        IdKey id;
        double x = 0;
        double width = 0;
        bool used = false;
    };
    void rememberPositions(const MakeRoomMeterLayout& before);
    const FromPosition* positionBefore(const IdKey& id) const;
    std::vector<FromPosition> m_from;  // a power of two long, at most half full
};

}  // namespace dravik::views
