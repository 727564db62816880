#pragma once

#include <QWidget>

#include <array>

#include "screens/speedtest/SpeedTestUse.h"

namespace dravik {

class DesignLabel;

namespace views {
class SpeedUseLadderStepView;
}

// The "Keeps up with" card: the five uses in a row, each a round badge
// between its links with its title and threshold below. A new result lights
// the steps from left to right (each eases over 0.3 seconds, 0.07 seconds
// after its left neighbour); under reduce motion they change at once.
// Main thread only.
class SpeedUseLadder : public QWidget {
    Q_OBJECT
public:
    explicit SpeedUseLadder(QWidget* parent = nullptr);

    void setPresentation(const SpeedUseLadderPresentation& presentation);
    const SpeedUseLadderPresentation& presentation() const { return m_presentation; }
    QWidget* step(std::size_t index) const;
    // How far the step's latest change has come, 0 to 1.
    double stepProgress(std::size_t index) const;

private:
    SpeedUseLadderPresentation m_presentation;
    bool m_shown = false;
    DesignLabel* m_heading;
    std::array<views::SpeedUseLadderStepView*, kSpeedTestUses.size()> m_steps{};
};

}  // namespace dravik
