#pragma once

// The card that follows a conversion on the Partitioning page: presented
// again on each publication of the model, its header and only the step rows
// that changed made again; one 1 s timer, aligned to the step's start,
// lives only while a row shows the running time.
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/Observable.h"
#include "screens/partitioning/ConversionCardController.h"

class QTimer;
class QVBoxLayout;

namespace dravik {
class TessikButton;
}  // namespace dravik

namespace dravik::views {

class ConversionCard : public QWidget {
    Q_OBJECT
public:
    explicit ConversionCard(std::unique_ptr<ConversionCardController> controller, QWidget* parent = nullptr);

    const ConversionCardPresentation& presentation() const { return m_shown; }
    TessikButton* button(ConversionCardPresentation::Action action) const;
    bool ticks() const;
    void render();

private:
    void schedule();

    std::unique_ptr<ConversionCardController> m_controller;
    Observation m_observation;
    ConversionCardPresentation m_shown;
    bool m_rendered = false;
    QWidget* m_content = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_rows = nullptr;
    std::vector<QWidget*> m_rowWidgets;  // one per step row, in order
    QTimer* m_tick = nullptr;
    std::vector<std::pair<ConversionCardPresentation::Action, TessikButton*>> m_buttons;
};

}  // namespace dravik::views
