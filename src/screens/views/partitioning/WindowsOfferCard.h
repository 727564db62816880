#pragma once

// The offer above the disk panel to convert a Mac-only partition to exFAT
// so Windows can read it: a card with an icon, the offer and "Convert…",
// which hands its command (the convert sheet) on.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>

#include "screens/partitioning/PartitioningPagePresentation.h"

namespace dravik {
class TessikButton;
}

namespace dravik::views {

class WindowsOfferCard : public QWidget {
    Q_OBJECT
public:
    WindowsOfferCard(const WindowsOfferPresentation& offer, std::function<void(const PartitionCommand&)> act,
                     QWidget* parent = nullptr);
    TessikButton* convertButton() const { return m_convert; }

private:
    TessikButton* m_convert = nullptr;
};

}  // namespace dravik::views
