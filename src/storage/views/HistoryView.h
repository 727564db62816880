#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "core/Observable.h"
#include "storage/HistorySurface.h"
#include "storage/views/StorageStoryView.h"

namespace dravik {

class FileProbe;
class SegmentedControlBase;
class StoryPort;
class Workspace;

// The picker between the History page's two surfaces: "Storage Story" and
// "Cleanup Receipts". Choosing one sets the model's surface. Main thread.
class HistorySurfacePicker : public QWidget {
    Q_OBJECT
public:
    explicit HistorySurfacePicker(std::shared_ptr<StoryPort> model, QWidget* parent = nullptr);
    SegmentedControlBase* control() const { return m_control; }

private:
    SegmentedControlBase* m_control;
};

// The History page: the Storage Story or the Cleanup Receipts, as the
// model's surface says, each with the surface picker in its header. A turn
// to the Story makes a fresh Story page at the present. The receipts screen
// comes from a higher area through its factory, as do the Story's list bar
// and scan progress.
//
// Threads: main thread only. The model, the workspace and the probe outlive
// the page.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    struct Factories {
        StorageStoryView::Factories story;
        // The receipts screen with `trailing` (the picker) in its header.
        std::function<QWidget*(QWidget* trailing, QWidget* parent)> cleanupHistory;
    };

    HistoryView(std::shared_ptr<StoryPort> model, Workspace& workspace, Factories factories,
                QWidget* parent = nullptr, const FileProbe* probe = nullptr, std::string home = {});

    HistorySurface surface() const { return m_surface; }
    // The Story page, while it is the surface shown.
    StorageStoryView* story() const { return m_story; }
    // The receipts screen, while it is the surface shown.
    QWidget* receipts() const { return m_receipts; }

private:
    void follow();
    void showSurface(HistorySurface surface);

    std::shared_ptr<StoryPort> m_model;
    Workspace& m_workspace;
    Factories m_factories;
    const FileProbe* m_probe;
    std::string m_home;
    HistorySurface m_surface = HistorySurface::storageStory;
    QWidget* m_current = nullptr;
    StorageStoryView* m_story = nullptr;
    QWidget* m_receipts = nullptr;
    Observation m_observation;
};

}  // namespace dravik
