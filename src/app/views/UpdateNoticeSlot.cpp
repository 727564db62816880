/*
 * Keeps one optional banner in step with the update checker and with the work that holds a notice
 * back. A change in an observed source only requests a refresh; refresh() then reads every source
 * again, works out the release to show and compares it with m_visible. A difference either swaps
 * the release in the banner already shown or starts a fade, whose steps go through setOpacity()
 * and whose end goes to fadeFinished(). m_visible holds the target, so it is already empty while
 * the banner still fades out.
 */
#include "app/views/UpdateNoticeSlot.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include "app/ShellPorts.h"
#include "compression/CompressionModel.h"
#include "design/views/DesignAnimation.h"
#include "design/views/PageColumnLayout.h"
#include "screens/settings/UpdateNoticePresentation.h"
#include "screens/views/settings/UpdateNoticeBanner.h"
#include "settings/UpdateChecker.h"

namespace dravik {

UpdateNoticeSlot::Sources UpdateNoticeSlot::Sources::of(std::shared_ptr<UpdateNoticePort> model,
                                                        std::shared_ptr<UpdateChecker> updates,
                                                        const std::shared_ptr<CompressionModel>& compression,
                                                        const std::shared_ptr<ContainerStorageModel>& containers) {
    // Both observables start null and stay so for a missing model; refresh() then takes the phase
    // as idle and the work as none.
    Sources s{std::move(model), std::move(updates), nullptr, nullptr};
    // The observables live as long as their models: the pointers share them.
    if (compression) s.compressionPhase = {compression, &compression->phase()};
    if (containers) s.containerWork = {containers, &containers->activity().work()};
    return s;
}

UpdateNoticeSlot::UpdateNoticeSlot(Sources sources, QWidget* parent)
    : QWidget(parent), m_sources(std::move(sources)) {
    // Checked first, because the observations and refresh() below dereference the model without
    // asking again.
    if (!m_sources.model) throw std::invalid_argument("the update notice slot needs the model");
    setObjectName("updateNoticeSlot");
    auto* frame = new PageColumnLayout(PageColumnLayout::Margins::column, this);
    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, kTopSpace, 0, 0);
    column->setSpacing(0);
    frame->addWidget(m_column);

    m_fade.setDuration(kFadeMs);
    m_fade.setEasingCurve(DesignAnimation::easeOut());
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOpacity(v.toDouble()); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { fadeFinished(); });

    // Ignores the value it is given, so one generic lambda serves observables of different types.
    const auto changed = [this](const auto&) { m_refresh.request(); };
    const UpdateNoticePort& model = *m_sources.model;
    m_observations.push_back(model.showOnboarding().observe(changed));
    m_observations.push_back(model.cleanupActivity().observe(changed));
    m_observations.push_back(model.maintainIsWorking().observe(changed));
    if (m_sources.updates) {
        m_observations.push_back(m_sources.updates->latest().observe(changed));
        m_observations.push_back(m_sources.updates->dismissedVersion().observe(changed));
    }
    if (m_sources.compressionPhase) m_observations.push_back(m_sources.compressionPhase->observe(changed));
    if (m_sources.containerWork) m_observations.push_back(m_sources.containerWork->observe(changed));
    // Hidden before the first refresh(), which returns early when there is no release, as
    // m_visible starts empty too.
    hide();
    refresh();
}

UpdateNoticeSlot::~UpdateNoticeSlot() = default;

void UpdateNoticeSlot::refresh() {
    const UpdateNoticePort& model = *m_sources.model;
    const UpdateNoticeBusy busy = updateNoticeBusy(
        model.showOnboarding().value(), model.cleanupActivity().value(), model.maintainIsWorking().value(),
        m_sources.compressionPhase ? m_sources.compressionPhase->value() : CompressionPhase::idle,
        m_sources.containerWork ? m_sources.containerWork->value() : std::nullopt);
    const std::optional<AvailableRelease> release =
        m_sources.updates ? dravik::visibleRelease(m_sources.updates->notice(), busy) : std::nullopt;
    // Also covers none to none, and leaves a running fade alone when the target has not changed.
    if (release == m_visible) return;
    const bool wasShown = m_visible.has_value();
    m_visible = release;
    // A banner without a visible release is still fading out. It gets the new release and goes on
    // below to fade back in, while a banner already shown, or fading in, only changes its content.
    if (release && m_banner) {
        m_banner->setRelease(*release);
        if (wasShown) return;
    }
    if (release && !m_banner) {
        m_banner = new UpdateNoticeBanner(*release, m_sources.updates, m_column);
        m_column->layout()->addWidget(m_banner);
    }
    show();
    // stop() does not emit finished(), so an interrupted fade-out cannot delete the banner.
    m_fade.stop();
    const double target = release ? 1 : 0;
    if (!DesignAnimation::shouldAnimate(this)) {
        setOpacity(target);
        fadeFinished();
        return;
    }
    // A fade reversed midway goes on from the present opacity, for example from 0.4 to 1. Without
    // an effect the banner is either new (0) or settled (1).
    m_fade.setStartValue(m_effect ? m_effect->opacity() : (release ? 0.0 : 1.0));
    m_fade.setEndValue(target);
    m_fade.start();
}

void UpdateNoticeSlot::setOpacity(double opacity) {
    if (!m_banner) return;
    // The effect only while the banner fades: a settled banner paints directly.
    if (opacity >= 1) {
        if (m_effect) m_banner->setGraphicsEffect(nullptr);  // deletes it
        // The banner owned the effect, so this raw pointer must not outlive it.
        m_effect = nullptr;
        return;
    }
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(m_banner);
        m_banner->setGraphicsEffect(m_effect);
    }
    m_effect->setOpacity(opacity);
}

// Ends both directions: with a release visible the banner stays, otherwise it goes and the slot
// hides.
void UpdateNoticeSlot::fadeFinished() {
    if (m_visible) return;
    delete m_banner;
    // The effect went with the banner. m_banner is a QPointer and clears itself, but this pointer
    // does not.
    m_effect = nullptr;
    hide();
}

}  // namespace dravik
