#pragma once

// Asks the person for one folder: a window-modal file dialog over a page's
// window (Qt's own dialog, so it looks and behaves the same on every
// desktop). The call returns at once; `chosen` runs later on the main
// thread with the path, or with nothing when the person cancelled.
//
// Linux has no application bundles: asking for an application offers
// folders, with those named "*.app" (copied from a Mac) listed first by the
// filter; what a chosen folder holds is for the caller to judge.
//
// Threads: main thread only.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace dravik {

class OpenPanel {
public:
    enum class Kind { folder, applicationBundle };
    struct Request {
        QString title;
        QString acceptLabel;
        Kind kind = Kind::folder;
    };

    virtual ~OpenPanel() = default;
    virtual void choose(QWidget* over, const Request& request, std::function<void(std::optional<QString>)> chosen) = 0;

    // A non-native QFileDialog, window-modal over `over`'s window.
    static std::shared_ptr<OpenPanel> system();
};

}  // namespace dravik
