#pragma once

// The shell's side of the partitioning model: its say on a quit, and its
// alerts shown over the main window.
//
// Threads: main thread only.

#include <functional>
#include <memory>

#include "app/AppPorts.h"
#include "partitioning/PartitioningAlerts.h"
#include "partitioning/PartitioningModel.h"

class QWidget;

namespace dravik {

class PartitioningQuitConfirmation final : public QuitConfirming {
public:
    explicit PartitioningQuitConfirmation(std::shared_ptr<PartitioningModel> model) : m_model(std::move(model)) {}
    void confirmQuit(std::function<void(bool)> answer) override { m_model->confirmQuit(std::move(answer)); }

private:
    std::shared_ptr<PartitioningModel> m_model;
};

// Window-modal and never blocking; the last of several buttons is the one
// Escape presses. Without a window the alert still shows, on its own.
class WindowPartitioningAlerts final : public PartitioningAlerts {
public:
    explicit WindowPartitioningAlerts(std::function<QWidget*()> window) : m_window(std::move(window)) {}
    void show(Alert alert, std::function<void(std::size_t)> completion) override;

private:
    std::function<QWidget*()> m_window;
};

}  // namespace dravik
