#include "storage/views/StaleMapNotice.h"

#include <QVBoxLayout>

#include "design/views/InlineNotice.h"
#include "storage/views/StoragePainting.h"

namespace dravik {

StaleMapNotice::StaleMapNotice(StoryMapActivity activity, Date mapDate, std::string change, bool canUpdate,
                               std::function<void()> update, QWidget* parent)
    : QWidget(parent),
      m_activity(activity),
      m_mapDate(mapDate),
      m_change(std::move(change)),
      m_canUpdate(canUpdate),
      m_update(std::move(update)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scanning = m_activity.isScanning.observe([this](bool) { present(); });
    present();
}

void StaleMapNotice::present() {
    m_presentation = staleMapNotice(m_activity.isScanning.value(), m_mapDate, m_change, m_canUpdate);
    // The notice takes its button when made, so a change of state makes a new
    // one. The old one may be inside its own button's click: deleted later.
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
    }
    const auto title = m_presentation.actionTitle ? std::optional(StoragePainting::text(*m_presentation.actionTitle))
                                                  : std::nullopt;
    m_notice = new InlineNotice(StoragePainting::text(m_presentation.symbol), StoragePainting::text(m_presentation.title),
                                StoragePainting::text(m_presentation.message), m_presentation.tint, title,
                                title ? m_update : std::function<void()>{}, this);
    layout()->addWidget(m_notice);
}

}  // namespace dravik
