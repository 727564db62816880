#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "storage/DiskRunway.h"
#include "storage/DiskRunwayPresentation.h"

namespace dravik {

class DiskRunwayChart;
class TessikButton;

// The runway explained: caption and early-estimate badge, headline and
// sentence, the chart of the last readings, how the pace was worked out,
// and the make-room button with the month goal. 340 points wide.
class DiskRunwayCard : public QWidget {
    Q_OBJECT
public:
    using MakeRoom = std::function<void(std::int64_t goalBytes)>;
    DiskRunwayCard(const DiskRunway& runway, MakeRoom makeRoom, QWidget* parent = nullptr);

    const DiskRunwayCardPresentation& presentation() const { return m_presentation; }
    DiskRunwayChart* chart() const { return m_chart; }
    TessikButton* makeRoomButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DiskRunwayCardPresentation m_presentation;
    DiskRunwayChart* m_chart = nullptr;
    TessikButton* m_button = nullptr;
};

}  // namespace dravik
