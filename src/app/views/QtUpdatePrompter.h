#pragma once

// Shows the update checker's prompts as a message box over the main window
// (window-modal), or on its own when no window is open. Main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "settings/UpdatePrompter.h"

namespace dravik {

class QtUpdatePrompter final : public UpdatePrompter {
public:
    // `window` gives the window to show over; null for none.
    explicit QtUpdatePrompter(std::function<QWidget*()> window) : m_window(std::move(window)) {}
    void present(const Prompt& prompt, std::function<void(std::size_t)> answered) override;

private:
    std::function<QWidget*()> m_window;
};

}  // namespace dravik
