/*
 * Keeps a progress label and a button in one row and shows one of them at a time. The activity's
 * scanning value decides which: a change to it runs present, which works out the presentation
 * again and applies it. Progress figures take a shorter path, straight from their observer to the
 * label.
 */
#include "storage/views/StoryMapUpdateControl.h"

#include <QHBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignToolTip.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/TessikButton.h"
#include "storage/views/StoragePainting.h"

namespace dravik {

StoryMapUpdateControl::StoryMapUpdateControl(StoryMapActivity activity, const QString& title, bool isDisabled,
                                             std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      m_activity(activity),
      m_title(title),
      m_isDisabled(isDisabled),
      m_presentation(storyMapUpdateControl(activity.isScanning.value(), title.toStdString(), isDisabled)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_progress = new MappingProgressLabel(m_activity.mappingProgress.value(),
                                          StoragePainting::text(m_presentation.progressTitle), TXType::metadata, this);
    m_progress->setMinimumHeight(32);
    m_button = new TessikButton(title, TessikButtonKind::secondary, this);
    m_button->setSymbol(StoragePainting::text(m_presentation.buttonSymbol));
    m_button->setToolTip(plainToolTip(StoragePainting::text(m_presentation.help)));
    // The action is moved into the connection, not kept as a member, and an empty one makes a
    // click do nothing.
    QObject::connect(m_button, &TessikButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    row->addWidget(m_progress);
    row->addWidget(m_button);
    // The new value is ignored here because present reads isScanning itself.
    m_scanning = m_activity.isScanning.observe([this](bool) { present(); });
    m_mappingProgress = m_activity.mappingProgress.observe(
        [this](const std::optional<DiskMapScanProgress>& progress) { m_progress->setProgress(progress); });
    // Both widgets were just added to the row, so the starting state is applied here without
    // waiting for a change.
    present();
}

// The title and the disabled flag are fixed at construction, so scanning is the input that varies
// between calls. The two setVisible calls take opposite values, which keeps the progress and the
// button from showing together.
void StoryMapUpdateControl::present() {
    m_presentation = storyMapUpdateControl(m_activity.isScanning.value(), m_title.toStdString(), m_isDisabled);
    m_progress->setVisible(m_presentation.showsProgress);
    m_button->setEnabled(m_presentation.buttonEnabled);
    m_button->setVisible(!m_presentation.showsProgress);
}

}  // namespace dravik
