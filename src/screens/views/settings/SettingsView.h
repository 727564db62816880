#pragma once

// The Settings page: the "Settings" header, the pane picker and the chosen
// pane in a scroll area of its own (each pane opens at its top). The chosen
// pane lives in the model, so it is the same when the page comes back. The
// page keeps five flags of its own: the exclusions sheet and the four
// confirmations of the Local data pane, which end with the page (its sheet
// is taken away with it; a confirmation still open then does nothing).
//
// Everything shown comes from SettingsPagePresentation, re-presented once
// per event-loop turn after the model changed; widgets are kept and only
// their texts and states change.
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "screens/settings/LocalDataPanePresentation.h"
#include "screens/settings/ScanningPanePresentation.h"
#include "screens/settings/SettingsPagePresentation.h"
#include "screens/views/settings/ExclusionsSheet.h"
#include "screens/views/settings/SettingsServices.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class GeneralSettingsPane;
class LocalDataSettingsPane;
class ScanningSettingsPane;
class SettingsPort;
class SheetHost;
template <class Value>
class TXSegmentedControl;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // The page's own state, false when it opens.
    struct Flags {
        bool confirmHistoryClear = false;
        bool confirmStorageStoryClear = false;
        bool confirmRunwayClear = false;
        bool confirmKeepChoicesClear = false;
        bool showExclusions = false;
    };

    SettingsView(std::shared_ptr<SettingsPort> port, SettingsServices services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Presents the model again now (a change does it on the next turn).
    void render();
    const SettingsPagePresentation& presentation() const { return m_presentation; }
    const Flags& flags() const { return m_flags; }

    TXSegmentedControl<SettingsPane>* picker() const { return m_picker; }
    SettingsPane shownPane() const { return m_shownPane; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The pane on show: its widget, and the General pane while it shows.
    QWidget* pane() const { return m_pane; }
    GeneralSettingsPane* generalPane() const;
    ScanningSettingsPane* scanningPane() const;
    LocalDataSettingsPane* localDataPane() const;
    // The exclusions sheet while it shows.
    ExclusionsSheet* exclusionsSheet() const { return m_sheet; }
    // The confirmation on show, as it was made; none while none shows.
    const std::optional<LocalDataConfirmation>& confirmation() const { return m_confirmation; }

private:
    SettingsPagePresentation present() const;
    LocalDataPanePresentation::Inputs localDataInputs() const;
    ScanningPanePresentation scanningPresentation() const;
    void presentPane();
    void showPane(SettingsPane pane);
    QWidget* makePane(SettingsPane pane, QWidget* parent);
    void scan();
    void showExclusions();
    void closeExclusions();
    void exclusionsClosed();
    void confirm(LocalDataClear clear);
    bool& flag(LocalDataClear clear);
    SheetHost* sheetHost();

    std::shared_ptr<SettingsPort> m_port;
    SettingsServices m_services;
    SettingsPagePresentation m_presentation;
    Flags m_flags;
    // Before the observations, which request it.
    NextTurnCall m_render{this, [this] { render(); }};
    std::vector<Observation> m_observations;

    QVBoxLayout* m_column = nullptr;
    TXSegmentedControl<SettingsPane>* m_picker = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_pane = nullptr;
    SettingsPane m_shownPane = SettingsPane::general;
    QPointer<ExclusionsSheet> m_sheet;
    std::optional<int> m_sheetID;
    std::optional<LocalDataConfirmation> m_confirmation;
};

}  // namespace dravik
