/*
 * Turns an alert of the partitioning model into the window's own alert type and reports the
 * pressed button back by its index.
 */
#include "app/PartitioningShellPorts.h"

#include "design/views/AlertPresenter.h"

namespace dravik {

void WindowPartitioningAlerts::show(Alert alert, std::function<void(std::size_t)> completion) {
    dravik::Alert shown;
    shown.title = QString::fromStdString(alert.message);
    shown.message = QString::fromStdString(alert.informativeText);
    // Shared, because each button's handler calls the same completion.
    auto answer = std::make_shared<std::function<void(std::size_t)>>(std::move(completion));
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        // With three buttons, index 2 cancels; a single button stays normal.
        const bool cancels = alert.buttons.size() > 1 && i + 1 == alert.buttons.size();
        shown.buttons.push_back({QString::fromStdString(alert.buttons[i]),
                                 cancels ? AlertButton::Role::cancel : AlertButton::Role::normal,
                                 [answer, i](bool) { (*answer)(i); }});
    }
    AlertPresenter(m_window ? m_window() : nullptr).present(std::move(shown));
}

}  // namespace dravik
