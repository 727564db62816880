#pragma once

class QVBoxLayout;
class QWidget;

namespace dravik {

// The cards of the Speed Test page: `host` filled with a card with an
// inset of 24 whose content is a column with 18 points between its parts.
struct SpeedTestCard {
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;

    static SpeedTestCard install(QWidget* host);
};

}  // namespace dravik
