#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <functional>

#include "storage/DiskRunway.h"
#include "storage/DiskRunwayPresentation.h"

namespace dravik {

class DiskRunwayCard;

// The runway in one line: the long title when it fits, else the compact
// one, never wrapped. A click opens the runway card in a popup below it
// (closed by a click outside, or by the card's make-room button, which
// closes it before handing the goal on).
class DiskRunwayStatus : public QAbstractButton {
    Q_OBJECT
public:
    using MakeRoom = std::function<void(std::int64_t goalBytes)>;
    DiskRunwayStatus(const DiskRunway& runway, MakeRoom makeRoom, QWidget* parent = nullptr);

    void setRunway(const DiskRunway& runway);
    const DiskRunwayStatusPresentation& presentation() const { return m_presentation; }
    // The title the current width shows.
    QString shownTitle() const;
    bool showsDetails() const { return m_showsDetails; }
    // The open popup's card; nullptr while closed.
    DiskRunwayCard* card() const;
    QFrame* popup() const { return m_popup; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleDetails();
    void openDetails();
    void closeDetails();

    DiskRunway m_runway;
    DiskRunwayStatusPresentation m_presentation;
    MakeRoom m_makeRoom;
    bool m_showsDetails = false;
    QPointer<QFrame> m_popup;
    QPointer<DiskRunwayCard> m_card;
};

}  // namespace dravik
