#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

#include "design/views/AlertPresenter.h"

namespace dravik::test {

// Keeps the alerts it is asked to show; a test presses their buttons.
class RecordingAlertPresenter final : public AlertPresenting {
public:
    void present(Alert alert) override { alerts.push_back(std::move(alert)); }

    // Presses the button titled `title` of the latest alert and takes the alert away.
    void press(const QString& title, bool checked = false) {
        if (alerts.empty()) throw std::logic_error("no alert shows");
        Alert alert = std::move(alerts.back());
        alerts.pop_back();
        for (AlertButton& button : alert.buttons)
            if (button.title == title) {
                if (button.action) button.action(checked);
                return;
            }
        throw std::logic_error("the alert has no such button");
    }

    std::vector<Alert> alerts;
};

}  // namespace dravik::test
