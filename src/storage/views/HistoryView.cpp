/*
 * Shows one of two pages in a single layout and swaps them as the model's surface changes. The
 * picker never touches the page: it writes the surface to the model, the page's observation fires,
 * and follow() compares and swaps a turn later. The picker is part of the page being swapped out,
 * so each new page gets a new one, set from the model's current surface.
 */
#include "storage/views/HistoryView.h"

#include <QTimer>
#include <QVBoxLayout>

#include "design/views/TXSegmentedControl.h"
#include "storage/StoryPort.h"

namespace dravik {

HistorySurfacePicker::HistorySurfacePicker(std::shared_ptr<StoryPort> model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("historySurfacePicker"));
    auto* line = new QVBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    std::vector<TXSegmentedControl<HistorySurface>::Option> options;
    for (const auto& [surface, raw] : json::EnumTraits<HistorySurface>::cases)
        options.push_back({surface, QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())), std::nullopt});
    // The callback holds its own share of the model, so the model lives at least as long as the
    // control can call it.
    m_control = new TXSegmentedControl<HistorySurface>(
        model->historySurface(), std::move(options), QStringLiteral("Storage Story or cleanup receipts"),
        [model](const HistorySurface& surface) { model->setHistorySurface(surface); }, this);
    line->addWidget(m_control);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

HistoryView::HistoryView(std::shared_ptr<StoryPort> model, Workspace& workspace, Factories factories,
                         QWidget* parent, const FileProbe* probe, std::string home)
    : QWidget(parent),
      m_model(std::move(model)),
      m_workspace(workspace),
      m_factories(std::move(factories)),
      m_probe(probe),
      m_home(std::move(home)) {
    setObjectName(QStringLiteral("historyPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Called directly because follow() would do nothing for a model already on the Story, the
    // value m_surface starts with.
    showSurface(m_model->historySurface());
    // The surface is swapped on the next turn: the picker that asked may be
    // inside its own click.
    m_observation = m_model->observeChanges([this] {
        // With this as the timer's context, a pending call is dropped if the page is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { follow(); });
    });
}

void HistoryView::follow() {
    const HistorySurface surface = m_model->historySurface();
    // Other model changes end here, and so does a switch there and back within one turn.
    if (surface != m_surface) showSurface(surface);
}

void HistoryView::showSurface(HistorySurface surface) {
    m_surface = surface;
    if (m_current) {
        // Deletion waits for the event loop, so the old page is hidden at once to keep the two
        // from showing together.
        m_current->hide();
        m_current->deleteLater();
    }
    // Both are cleared first, so just the page built below is reported by story() or receipts().
    m_story = nullptr;
    m_receipts = nullptr;
    if (surface == HistorySurface::cleanupHistory && m_factories.cleanupHistory)
        m_receipts = m_factories.cleanupHistory(new HistorySurfacePicker(m_model), this);
    // The factory may be unset or return null. In either case m_surface still holds the surface
    // the model asked for.
    if (m_receipts) {
        m_current = m_receipts;
    } else {
        // Without a receipts screen the Story stands in, so the page is never blank.
        m_story = new StorageStoryView(m_model, m_workspace, m_factories.story, new HistorySurfacePicker(m_model),
                                       std::nullopt, this, m_probe, m_home);
        m_current = m_story;
    }
    layout()->addWidget(m_current);
    m_current->show();
}

}  // namespace dravik
