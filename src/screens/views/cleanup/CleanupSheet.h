#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "core/CleanupPlan.h"
#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "design/views/SheetHost.h"
#include "screens/cleanup/CleanupScreensModel.h"
#include "screens/cleanup/CleanupSheetAgentSource.h"
#include "screens/cleanup/CleanupSheetFooter.h"
#include "screens/cleanup/CleanupSheetStage.h"

namespace dravik {

class AlertPresenting;
class CleanupSheetContent;
class TessikModel;
class Workspace;

// The review sheet of one plan, from its review to the end of its cleanup.
// It keeps no cleanup state: once per event-loop turn after the model or
// the agent source changed, it reads them again, derives the plan's stage
// and presents it; with no stage (a newer cleanup replaced the plan's
// receipt) its content is empty until the window closes it. 640 points
// wide on the clean page's canvas; its height follows the content, and a
// host that has less room may give it less: the item list gives way.
//
// The footer's presses call the model (each press one call); Return
// presses the enabled primary button, Escape the review's cancel or, after
// the move, the sheet's dismissal (nothing while work runs). Its two
// confirmations go through an AlertPresenting; one answered after the
// sheet closed does nothing, and one answered after the stage changed acts
// on the stage as it is then.
//
// It lives inside a SheetHost: hostedSheet() says when it may be dismissed
// (not while items move, the Trash empties, or items are deleted or put
// back), and a dismissal closes it in the model.
//
// Threads: main thread only.
class CleanupSheet : public QWidget {
    Q_OBJECT
public:
    CleanupSheet(std::shared_ptr<CleanupScreensModel> model, std::shared_ptr<CleanupSheetAgentSource> agent,
                 CleanupPlan plan, QWidget* parent = nullptr);
    // Over the central model, through its cleanup screens' port.
    CleanupSheet(std::shared_ptr<TessikModel> model, std::shared_ptr<CleanupSheetAgentSource> agent, CleanupPlan plan,
                 QWidget* parent = nullptr);
    ~CleanupSheet() override;

    const CleanupPlan& plan() const { return *m_plan; }
    const std::optional<CleanupSheetStage>& stage() const { return m_stage; }
    CleanupSheetContent* content() const { return m_content; }

    // Whether the sheet may be closed by other means than its own buttons.
    bool allowsDismissal() const;
    // Closes the sheet in the model (the window then takes it away).
    void dismiss();
    // The sheet as a SheetHost shows it: this widget at its size, review
    // priority, focus on its heading, Escape only while dismissal is allowed.
    SheetHost::Sheet hostedSheet();

    // Reads the model and presents it now (a change does it on the next turn).
    void render();

    // Where the confirmations show; by default a message box over the window.
    void setAlertPresenter(std::shared_ptr<AlertPresenting> alerts);
    // What "Show Finder" brings forward; by default the person's desktop.
    void setWorkspace(std::shared_ptr<Workspace> workspace);
    // Carries out a press of the footer or of a confirmation on the stage shown.
    void press(CleanupSheetAction action);
    const CleanupSheetViewState& viewState() const { return m_viewState; }

    QSize sizeHint() const override;

signals:
    // The sheet's height may have changed; a host resizes its panel.
    void preferredSizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Tells the host when the height that shows everything changed.
    void followPreferredHeight();
    void presentFooter();
    void confirm(bool emptyTrash);
    void answer(CleanupSheetAction action);
    AlertPresenting& alerts();

    std::shared_ptr<CleanupScreensModel> m_model;
    std::shared_ptr<CleanupSheetAgentSource> m_agent;
    std::shared_ptr<const CleanupPlan> m_plan;
    std::string m_home;
    std::optional<CleanupSheetStage> m_stage;
    CleanupSheetContent* m_content;
    CleanupSheetViewState m_viewState;
    CleanupSheetFooterInputs m_footerInputs;
    std::shared_ptr<AlertPresenting> m_alerts;
    std::shared_ptr<Workspace> m_workspace;
    Observation m_modelObservation;
    Observation m_agentObservation;
    NextTurnCall m_render{this, [this] { render(); }};
    int m_announcedHeight = -1;
};

}  // namespace dravik
