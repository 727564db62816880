#pragma once

// Alerts over a window: a title, a plain-text message, buttons with their
// roles and, when asked, a check box ("Don’t ask again"). Shown
// window-modal and without blocking: the call returns at once and the
// pressed button's action runs later on the main thread.
//
// Threads: main thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace dravik {

struct AlertButton {
    enum class Role { normal, cancel, destructive };
    QString title;
    Role role = Role::normal;
    // Gets whether the check box was ticked (false without one).
    std::function<void(bool checked)> action;
};

struct Alert {
    QString title;
    QString message;
    std::vector<AlertButton> buttons;
    std::optional<QString> checkBox;
};

// Which button Return presses, if any: in an alert with a destructive
// button its cancel button (none without one), else its first button that
// does not cancel, else its first button (an alert that only has "OK").
std::optional<std::size_t> alertDefaultButton(const std::vector<AlertButton>& buttons);

class AlertPresenting {
public:
    virtual ~AlertPresenting() = default;
    virtual void present(Alert alert) = 0;
};

// Presents with a QMessageBox opened over `window`. Escape presses the
// cancel button (the first one of that role).
class AlertPresenter final : public AlertPresenting {
public:
    explicit AlertPresenter(QWidget* window) : m_window(window) {}
    void present(Alert alert) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace dravik
