#pragma once

// The place above every page where the update notice shows: the banner of
// the checker's notice while nothing keeps it away (the welcome, a
// cleanup-type activity, Maintain Mode at work, compressing or
// uncompressing, cleaning containers), laid into the page column 10 points
// below the top. It comes and goes with a 0.2 s ease-out fade, at once under
// reduce motion, and takes no room while it shows nothing. It follows the
// checker, the model, the compression phase and the container work.
//
// Threads: main thread only.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "compression/CompressionRecords.h"
#include "containers/ContainerStorageModel.h"
#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "screens/views/settings/UpdateNoticeBanner.h"
#include "settings/AvailableRelease.h"

class QGraphicsOpacityEffect;

namespace dravik {

class CompressionModel;
class UpdateNoticePort;
class UpdateChecker;

class UpdateNoticeSlot final : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        std::shared_ptr<UpdateNoticePort> model;  // required
        std::shared_ptr<UpdateChecker> updates;  // none: never a notice
        // What the notice waits out; none: never busy.
        std::shared_ptr<const Observable<CompressionPhase>> compressionPhase;
        std::shared_ptr<const Observable<std::optional<ContainerStorageModel::Work>>> containerWork;

        // The phase and work of the application's two models (either may be null).
        static Sources of(std::shared_ptr<UpdateNoticePort> model, std::shared_ptr<UpdateChecker> updates,
                          const std::shared_ptr<CompressionModel>& compression,
                          const std::shared_ptr<ContainerStorageModel>& containers);
    };

    static constexpr int kTopSpace = 10;
    static constexpr int kFadeMs = 200;

    explicit UpdateNoticeSlot(Sources sources, QWidget* parent = nullptr);
    ~UpdateNoticeSlot() override;

    // The release shown, or fading in; none while nothing shows.
    std::optional<AvailableRelease> visibleRelease() const { return m_visible; }
    // The banner while it shows or fades out.
    UpdateNoticeBanner* banner() const { return m_banner; }
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }

private:
    void refresh();
    void setOpacity(double opacity);
    void fadeFinished();

    Sources m_sources;
    // Before the observations, which request it.
    NextTurnCall m_refresh{this, [this] { refresh(); }};
    std::vector<Observation> m_observations;
    std::optional<AvailableRelease> m_visible;
    QWidget* m_column;
    QPointer<UpdateNoticeBanner> m_banner;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QVariantAnimation m_fade;
};

}  // namespace dravik
