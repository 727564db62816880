#pragma once

#include <QWidget>

#include <array>
#include <memory>

#include "screens/clean/ScanProgressPresentation.h"

namespace dravik {

class DesignLabel;
class ModelChangeRelay;
class ScanCategoryProgressRow;
class ScanProgressBar;
class CleanStatusPort;
class TessikButton;
class TessikModel;

// The card of a running category scan: what the scanner does now, how many
// of the seven categories are done, one row per category with what it
// found so far, and "Stop scan". Reads everything from the model and
// re-renders once per event-loop turn after the model changed, in place.
//
// Threads: main thread only.
class ScanProgressView : public QWidget {
    Q_OBJECT
public:
    explicit ScanProgressView(std::shared_ptr<CleanStatusPort> status, QWidget* parent = nullptr);
    // Over the central model, through its status port.
    explicit ScanProgressView(std::shared_ptr<TessikModel> model, QWidget* parent = nullptr);
    ~ScanProgressView() override;

    const ScanProgressPresentation& presentation() const { return m_presentation; }
    const std::array<ScanCategoryProgressRow*, 7>& rows() const { return m_rows; }
    TessikButton* stopButton() const { return m_stop; }

    void render();

private:
    void stop();

    std::shared_ptr<CleanStatusPort> m_status;
    std::unique_ptr<ModelChangeRelay> m_relay;
    ScanProgressPresentation m_presentation;
    DesignLabel* m_headline;
    DesignLabel* m_counter;
    ScanProgressBar* m_bar;
    std::array<ScanCategoryProgressRow*, 7> m_rows{};
    TessikButton* m_stop;
};

}  // namespace dravik
