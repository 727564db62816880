#pragma once

// The Local data pane of Settings: what Dravik recorded for the selected
// disk (Storage Story, mapping while idle, Disk Runway, cleanup receipts)
// and the saved Keep choices of every disk. Each clear asks the page for
// its confirmation; the two "Open" buttons lead to the History page.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>

#include "screens/settings/LocalDataPanePresentation.h"
#include "storage/HistorySurface.h"

class QCheckBox;

namespace dravik {

class SettingsCard;
class SettingsRow;
class TessikButton;

class LocalDataSettingsPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(LocalDataClear)> confirm;
        std::function<void(HistorySurface)> openHistory;
        std::function<void(bool)> setMapsStoryWhenIdle;
    };

    LocalDataSettingsPane(Actions actions, const LocalDataPanePresentation& p, QWidget* parent = nullptr);

    void present(const LocalDataPanePresentation& p);

    SettingsCard* recordsCard() const { return m_records; }
    SettingsRow* storyRow() const { return m_storyRow; }
    TessikButton* storyClearButton() const { return m_storyClear; }
    TessikButton* openStoryButton() const { return m_openStory; }
    QCheckBox* mapSwitch() const { return m_map; }
    SettingsRow* runwayRow() const { return m_runwayRow; }
    TessikButton* runwayClearButton() const { return m_runwayClear; }
    SettingsRow* receiptsRow() const { return m_receiptsRow; }
    TessikButton* receiptsClearButton() const { return m_receiptsClear; }
    TessikButton* openReceiptsButton() const { return m_openReceipts; }
    SettingsRow* keepRow() const { return m_keepRow; }
    TessikButton* keepClearButton() const { return m_keepClear; }

private:
    Actions m_actions;

    SettingsCard* m_records;
    SettingsRow* m_storyRow;
    TessikButton* m_storyClear;
    TessikButton* m_openStory;
    SettingsRow* m_mapRow;
    QCheckBox* m_map;
    SettingsRow* m_runwayRow;
    TessikButton* m_runwayClear;
    SettingsRow* m_receiptsRow;
    TessikButton* m_receiptsClear;
    TessikButton* m_openReceipts;
    SettingsCard* m_appWide;
    SettingsRow* m_keepRow;
    TessikButton* m_keepClear;
};

}  // namespace dravik
