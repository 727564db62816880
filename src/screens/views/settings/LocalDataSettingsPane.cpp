/*
 * Creates its rows and buttons with empty titles, then lets present() fill in the texts, enabled
 * states and tooltips, both at the end of construction and on later updates. Clicks carry a fixed
 * enum value to a callback in Actions, so the handlers need nothing from the last presentation and
 * no copy of it is kept. Nothing is erased here: a clear button only passes on which record it
 * concerns. Unset callbacks are skipped.
 */
#include "screens/views/settings/LocalDataSettingsPane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SettingsComponents.h"
#include "design/views/TessikButton.h"

namespace dravik {
namespace {


// Two buttons in a row, vertically centred, 8 apart.
QWidget* buttonPair(TessikButton* first, TessikButton* second) {
    // Adding the buttons to the box's layout makes them children of the box, so the pair is shown,
    // moved and deleted as one widget. The row can then take both as its single trailing control.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(first, 0, Qt::AlignVCenter);
    row->addWidget(second, 0, Qt::AlignVCenter);
    return box;
}

void apply(TessikButton* button, const LocalDataButton& b) {
    button->setTitle(toQt(b.title));
    button->setEnabled(b.enabled);
    // An empty text becomes a null string instead of going through plainToolTip(), which removes a
    // tooltip left by an earlier presentation, for example once a disabled button is enabled
    // again.
    button->setToolTip(b.tooltip.empty() ? QString() : plainToolTip(toQt(b.tooltip)));
}

}  // namespace

LocalDataSettingsPane::LocalDataSettingsPane(Actions actions, const LocalDataPanePresentation& p, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName("localDataSettingsPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_records = new SettingsCard(toQt(p.recordsTitle), toQt(p.recordsSymbol), this);
    m_records->setObjectName("recordsCard");
    // The empty titles here and below are placeholders until present(p) runs at the end of the
    // constructor. The object names are set once and do not follow the displayed text.
    m_storyClear = tessikDestructiveAction({});
    m_storyClear->setObjectName("clearStory");
    m_openStory = tessikSecondaryAction({});
    m_openStory->setObjectName("openStory");
    m_storyRow = new SettingsRow({}, {}, buttonPair(m_storyClear, m_openStory));
    m_map = new QCheckBox;
    m_map->setObjectName("mapWhileIdleSwitch");
    m_mapRow = new SettingsRow({}, {}, m_map);
    m_runwayClear = tessikDestructiveAction({});
    m_runwayClear->setObjectName("clearRunway");
    m_runwayRow = new SettingsRow({}, {}, m_runwayClear);
    m_receiptsClear = tessikDestructiveAction({});
    m_receiptsClear->setObjectName("clearReceipts");
    m_openReceipts = tessikSecondaryAction({});
    m_openReceipts->setObjectName("openReceipts");
    m_receiptsRow = new SettingsRow({}, {}, buttonPair(m_receiptsClear, m_openReceipts));
    m_records->addContent(m_storyRow);
    m_records->addContent(new Divider);
    m_records->addContent(m_mapRow);
    m_records->addContent(new Divider);
    m_records->addContent(m_runwayRow);
    m_records->addContent(new Divider);
    m_records->addContent(m_receiptsRow);
    column->addWidget(m_records);

    // This card's title and symbol are set only here, whereas present() sets the title of the
    // records card again each time.
    m_appWide = new SettingsCard(toQt(p.appWideTitle), toQt(p.appWideSymbol), this);
    m_keepClear = tessikDestructiveAction({});
    m_keepClear->setObjectName("forgetChoices");
    m_keepRow = new SettingsRow({}, {}, m_keepClear);
    m_appWide->addContent(m_keepRow);
    column->addWidget(m_appWide);

    // Returns a handler with its own copies of this and of the enum value, so it stays valid after
    // this local helper goes out of scope. m_actions.confirm is looked up when the click happens.
    const auto confirm = [this](LocalDataClear clear) {
        return [this, clear] {
            if (m_actions.confirm) m_actions.confirm(clear);
        };
    };
    const auto open = [this](HistorySurface surface) {
        return [this, surface] {
            if (m_actions.openHistory) m_actions.openHistory(surface);
        };
    };
    connect(m_storyClear, &QAbstractButton::clicked, this, confirm(LocalDataClear::storageStory));
    connect(m_runwayClear, &QAbstractButton::clicked, this, confirm(LocalDataClear::runway));
    connect(m_receiptsClear, &QAbstractButton::clicked, this, confirm(LocalDataClear::receipts));
    connect(m_keepClear, &QAbstractButton::clicked, this, confirm(LocalDataClear::keepChoices));
    connect(m_openStory, &QAbstractButton::clicked, this, open(HistorySurface::storageStory));
    connect(m_openReceipts, &QAbstractButton::clicked, this, open(HistorySurface::cleanupHistory));
    // clicked reports a user's click with the new state and is not emitted by setChecked(). With
    // toggled, each change made by present() would be sent back as if the user had asked for it.
    connect(m_map, &QCheckBox::clicked, this, [this](bool on) {
        if (m_actions.setMapsStoryWhenIdle) m_actions.setMapsStoryWhenIdle(on);
    });
    present(p);
}

// Can be called again at any time after construction, since it only overwrites values on existing
// widgets. A control added to the pane needs its line here too, or it keeps its empty title.
void LocalDataSettingsPane::present(const LocalDataPanePresentation& p) {
    m_records->setTitle(toQt(p.recordsTitle));
    m_storyRow->setTitle(toQt(p.storyTitle));
    m_storyRow->setDetail(toQt(p.storyDetail));
    apply(m_storyClear, p.storyClear);
    apply(m_openStory, p.openStory);
    m_mapRow->setTitle(toQt(p.mapTitle));
    m_mapRow->setDetail(toQt(p.mapDetail));
    // Overrides whatever the click left in the box, so the switch returns to its old position if
    // the presented setting did not change.
    m_map->setChecked(p.mapsStoryWhenIdle);
    // The box has no text of its own, so the row's title is reused as the name a screen reader
    // announces.
    m_map->setAccessibleName(toQt(p.mapTitle));
    m_runwayRow->setTitle(toQt(p.runwayTitle));
    m_runwayRow->setDetail(toQt(p.runwayDetail));
    apply(m_runwayClear, p.runwayClear);
    m_receiptsRow->setTitle(toQt(p.receiptsTitle));
    m_receiptsRow->setDetail(toQt(p.receiptsDetail));
    apply(m_receiptsClear, p.receiptsClear);
    apply(m_openReceipts, p.openReceipts);
    m_keepRow->setTitle(toQt(p.keepTitle));
    m_keepRow->setDetail(toQt(p.keepDetail));
    apply(m_keepClear, p.keepClear);
}

}  // namespace dravik
