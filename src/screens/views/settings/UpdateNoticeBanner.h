#pragma once

// The notice of a newer release at the top of the page column: the title,
// what Update does, "Update", "What’s new" and a close button that puts the
// release aside until Dravik next opens. One accessibility group.
//
// Threads: main thread only, like the checker.

#include <QWidget>

#include <memory>

#include "core/Observable.h"
#include "design/views/GlassPanelBackground.h"
#include "screens/settings/UpdateNoticePresentation.h"
#include "settings/AvailableRelease.h"

namespace dravik {

class DesignLabel;
class SettingsHeading;
class SettingsSymbolButton;
class TessikButton;
class TessikLinkButton;
class UpdateChecker;

class UpdateNoticeBanner : public QWidget {
    Q_OBJECT
public:
    UpdateNoticeBanner(AvailableRelease release, std::shared_ptr<UpdateChecker> updates, QWidget* parent = nullptr);
    ~UpdateNoticeBanner() override;

    // Another release: the banner changes in place.
    void setRelease(AvailableRelease release);
    const AvailableRelease& release() const { return m_release; }
    const UpdateNoticePresentation& presentation() const { return m_presentation; }

    SettingsHeading* title() const { return m_title; }
    TessikButton* updateButton() const { return m_update; }
    TessikLinkButton* whatsNewButton() const { return m_whatsNew; }
    SettingsSymbolButton* closeButton() const { return m_close; }

    static constexpr int kInset = 14;
    static constexpr double kCornerRadius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void present();

    AvailableRelease m_release;
    std::shared_ptr<UpdateChecker> m_updates;
    UpdateNoticePresentation m_presentation;
    Observation m_canCheck;

    SettingsHeading* m_title;
    DesignLabel* m_text;
    TessikButton* m_update;
    TessikLinkButton* m_whatsNew;
    SettingsSymbolButton* m_close;
    GlassPanelBackground::Cached m_panel;
};

}  // namespace dravik
