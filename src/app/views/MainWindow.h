#pragma once

// The main window: identifier "main", title "Dravik", at least 980×650,
// first shown at 1440×820 or the screen's available size when that is
// smaller. Deleted when closed; the controller builds a new one on demand.

#include <QMainWindow>

namespace dravik {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "main";
    static constexpr const char* kTitle = "Dravik";
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 650;
    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 820;

    explicit MainWindow(QWidget* parent = nullptr);

    // The default size within `available` (a screen's available area), never
    // below the minimum.
    static QSize defaultSize(const QSize& available);

signals:
    void shown();
    void activated();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace dravik
