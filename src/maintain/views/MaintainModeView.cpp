/*
 * Shows the Maintain page: a status card that lives as long as the page, setting cards below it
 * that are thrown away and rebuilt, and a sheet for a scheduled cleanup under review. A model
 * change asks m_render for a render, which reads the model into m_presentation and then updates
 * the three parts from it. Clicks go through act() or straight to a model setter, and the page
 * shows the result by rendering again rather than by editing its own widgets. m_cardsKey and
 * m_actionShown remember what is on screen, so unchanged controls keep their widgets.
 */
#include "maintain/views/MaintainModeView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "design/views/AlertPresenter.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/ScrollPage.h"
#include "design/views/PageHeader.h"
#include "design/views/SettingsComponents.h"
#include "design/views/SheetHost.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "maintain/MaintainPagePort.h"
#include "maintain/views/ScheduledCleanupSheet.h"

namespace dravik {

namespace views {

// The status symbol on its soft circle.
class MaintainStatusIcon : public QWidget {
public:
    explicit MaintainStatusIcon(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(42, 42);
        DesignContext::repaintOnChange(this);
    }
    void setSymbol(const std::string& symbol) {
        // Every page render sets the symbol, so an unchanged one returns here without a repaint.
        if (symbol == m_symbol) return;
        m_symbol = symbol;
        update();
    }
    const std::string& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& design = DesignContext::shared();
        QColor soft = design.color(TXColor::accentSoft);
        // Scales the theme colour's own alpha rather than replacing it: an alpha of 0.5 becomes
        // 0.39.
        soft.setAlphaF(soft.alphaF() * 0.78);
        painter.setPen(Qt::NoPen);
        painter.setBrush(soft);
        painter.drawEllipse(QRectF(rect()));
        const double side = SymbolIcon::boxSide(21);
        // Centres the square symbol box in the widget, whatever side boxSide() gives for size 21.
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        SymbolIcon::paint(painter, box, m_symbol, 21, design.color(TXColor::accentDeep));
    }

private:
    std::string m_symbol;
};

}  // namespace views

namespace {

// Appends each part followed by a separator, so that neighbouring texts cannot run together: "ab",
// "c" and "a", "bc" give different keys.
template <class... Parts>
void keyAdd(std::string& key, const Parts&... parts) {
    ((key += parts, key += '\x1f'), ...);
}

// Being no template, this overload is the one chosen for a settings row. It adds only the parts
// the row has, and the picker's selected index along with its labels, so a changed choice rebuilds
// the cards even when the list of choices stays the same.
void keyAdd(std::string& key, const MaintainSettingsRow& row) {
    keyAdd(key, row.title, row.detail);
    if (row.control) keyAdd(key, row.control->title, std::to_string(static_cast<int>(row.control->kind)));
    if (row.picker) {
        keyAdd(key, row.picker->accessibleName, std::to_string(row.picker->selected));
        for (const auto& label : row.picker->labels) keyAdd(key, label);
    }
}

// What the cards below the status card show, as one text: they are rebuilt
// only when it changes.
std::string cardsKey(const MaintainPagePresentation& p) {
    // Whatever the cards display has to be added to this key. A value missing here can change in
    // the model while the old widgets stay on screen, because renderCards() stops when the key is
    // equal.
    std::string key;
    // The cards go in by order as well as by kind, so moving a card also counts as a change.
    for (MaintainCard card : p.cards) key += std::to_string(static_cast<int>(card));
    key += '|';
    if (p.pending) {
        keyAdd(key, p.pending->summary, p.pending->scheduleLine, p.pending->enabled ? "e" : "d");
    }
    if (p.findingsCard) {
        keyAdd(key, p.findingsCard->row);
        for (const auto& c : p.findingsCard->controls) keyAdd(key, c.title);
    }
    if (p.receipt) {
        keyAdd(key, p.receipt->row);
        keyAdd(key, p.receipt->recordID.string());
    }
    keyAdd(key, p.schedule.enabled ? "e" : "d");
    for (const auto& row : p.schedule.rows) keyAdd(key, row);
    keyAdd(key, p.includedItems.enabled ? "e" : "d");
    for (const auto& row : p.includedItems.rows) keyAdd(key, row.title, row.checked ? "1" : "0");
    if (p.permission) {
        keyAdd(key, p.permission->enabled ? "e" : "d");
        for (const auto& row : p.permission->rows) keyAdd(key, row);
    }
    return key;
}

// One line at its natural width, shortened only when room runs out.
void oneLine(DesignLabel* label) {
    label->setLines(DesignLabel::Lines::single);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// A column filling its width; `alignment` places the children instead.
QWidget* column(int spacing, QWidget* parent = nullptr, Qt::Alignment alignment = {}) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Without an alignment the layout stretches its children to the full width. With one, such as
    // AlignRight, they keep their preferred width and sit at that edge.
    if (alignment) layout->setAlignment(alignment);
    return box;
}

SettingsCard* settingsCard(const QString& title, const QString& symbol, QWidget* content) {
    auto* card = new SettingsCard(title, symbol);
    card->addContent(content);
    return card;
}

QFrame* divider(QWidget* parent = nullptr) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: %1; background: %1; border: none;")
                            .arg(DesignContext::shared().color(TXColor::line).name(QColor::HexArgb)));
    return line;
}

}  // namespace

MaintainModeView::MaintainModeView(std::shared_ptr<MaintainPagePort> model, Services services, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("maintainPage"));
    const ScrollPage scrollPage = ScrollPage::install(this);
    m_scroll = scrollPage.scroll;
    m_content = scrollPage.content;
    m_column = scrollPage.column;

    // render() has not run yet, so the header takes the title and subtitle that a
    // default-constructed presentation carries. It is not updated later.
    m_column->addWidget(new PageHeader(toQt(m_presentation.title), toQt(m_presentation.subtitle)));

    // The status card: built once, its texts and parts set at every render.
    auto* statusContent = column(16);
    auto* top = new QWidget(statusContent);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(14);
    m_statusIcon = new views::MaintainStatusIcon(top);
    topRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    auto* texts = column(5, top);
    m_statusTitle = new DesignLabel({}, TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, texts);
    m_statusTitle->setObjectName(QStringLiteral("maintainStatusTitle"));
    m_statusDetail = new DesignLabel({}, TXType::secondary, TXColor::secondary, texts);
    m_statusDetail->setObjectName(QStringLiteral("maintainStatusDetail"));
    texts->layout()->addWidget(m_statusTitle);
    texts->layout()->addWidget(m_statusDetail);
    topRow->addWidget(texts, 1, Qt::AlignTop);
    topRow->addSpacing(4);
    m_turnOff = new TessikLinkButton(QStringLiteral("Turn off"), top);
    m_turnOff->setStyle(TessikLinkButton::Style::plain);
    m_turnOff->setObjectName(QStringLiteral("maintainTurnOff"));
    connect(m_turnOff, &QAbstractButton::clicked, this, [this] { act(MaintainPageAction::turnOff); });
    topRow->addWidget(m_turnOff, 0, Qt::AlignTop);
    statusContent->layout()->addWidget(top);

    m_progressRow = column(6, statusContent);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setObjectName(QStringLiteral("maintainProgress"));
    // Progress is a fraction that renderStatus() multiplies by 1000, which gives the bar steps of
    // a tenth of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progressHeadline = new DesignLabel({}, TXType::secondary, TXColor::secondary, m_progressRow);
    m_spinner = new QProgressBar(m_progressRow);
    m_spinner->setObjectName(QStringLiteral("maintainSpinner"));
    // An empty range of 0 to 0 makes a QProgressBar show a busy animation instead of a value.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(64, 6);
    m_progressRow->layout()->addWidget(m_progress);
    m_progressRow->layout()->addWidget(m_progressHeadline);
    m_progressRow->layout()->addWidget(m_spinner);
    statusContent->layout()->addWidget(m_progressRow);

    auto* bottom = new QWidget(statusContent);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(12);
    // An empty holder for the action button. renderStatus() replaces the button inside it, so the
    // rest of the bottom row keeps its place and order.
    m_actionSlot = new QWidget(bottom);
    auto* slotLayout = new QHBoxLayout(m_actionSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    bottomRow->addWidget(m_actionSlot);
    bottomRow->addStretch(1);
    bottomRow->addSpacing(8);
    m_checkLines = column(3, bottom, Qt::AlignRight);
    m_nextCheck = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_checkLines);
    m_nextCheck->setObjectName(QStringLiteral("maintainNextCheck"));
    m_nextCheck->setAlignment(Qt::AlignRight);
    oneLine(m_nextCheck);
    m_lastCheck = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_checkLines);
    m_lastCheck->setObjectName(QStringLiteral("maintainLastCheck"));
    m_lastCheck->setAlignment(Qt::AlignRight);
    oneLine(m_lastCheck);
    m_checkLines->layout()->addWidget(m_nextCheck);
    m_checkLines->layout()->addWidget(m_lastCheck);
    bottomRow->addWidget(m_checkLines);
    statusContent->layout()->addWidget(bottom);

    m_statusCard = new TXCard(statusContent, 18);
    m_statusCard->setObjectName(QStringLiteral("maintainStatusCard"));
    m_column->addWidget(m_statusCard);
    m_column->addSpacing(14);
    m_cardsBox = column(0);  // each card keeps its own space below
    m_column->addWidget(m_cardsBox);
    m_column->addStretch(1);

    // The callback captures the page by plain pointer, so the observation must end before the page
    // does; the destructor clears it first. It only requests a render and touches no widgets
    // itself.
    m_observations.push_back(m_model->observeChanges([this] { m_render.request(); }));
    // The application outlives the page. Passing the page as the context object makes Qt drop this
    // connection when the page is destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationBecameActive();
    });
    // The first render is made directly, so the page has its content as soon as it is constructed.
    // It must come after all the widgets above exist, as renderStatus() uses them without a check.
    render();
}

// Ends the model's callbacks before anything else, so that none asks a page being destroyed to
// render. Then it takes down a sheet that is still open, since the sheet's callbacks point back to
// this page.
MaintainModeView::~MaintainModeView() {
    m_observations.clear();
    if (m_sheet && m_sheetID)
        if (SheetHost* host = sheetHost()) host->dismiss(*m_sheetID);
}

void MaintainModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show made by the application itself refreshes the authorization here.
    if (event->spontaneous()) return;
    m_model->refreshMaintainNotificationAuthorization();
    // The window's sheet layer may have come after the page.
    if (m_presentation.scheduledReview && !m_sheet) m_render.request();
}

// The notification permission can be changed in the desktop's settings while another application
// is in front, so it is read again on return. A hidden page skips this and catches up in
// showEvent().
void MaintainModeView::applicationBecameActive() {
    if (isVisible()) m_model->refreshMaintainNotificationAuthorization();
}

void MaintainModeView::render() {
    // The presentation is replaced first because the three steps below take everything from it.
    // They read the same snapshot of the inputs, so the status, the cards and the sheet agree with
    // each other within one render.
    m_presentation = present(MaintainPageInputs::read(*m_model));
    renderStatus();
    renderCards();
    renderSheet();
}

SheetHost* MaintainModeView::sheetHost() {
    // Searches the window only while no host is known, then keeps the result in m_services. It can
    // return null when the window has no sheet layer yet, so callers check it and a later call
    // searches again.
    if (!m_services.sheetHost && window()) m_services.sheetHost = window()->findChild<SheetHost*>();
    return m_services.sheetHost;
}

// Makes the widget for one control and connects its click to act(). The label kind is the
// exception: it is a link button used as plain text with a symbol, disabled, out of the focus
// order and connected to nothing. The result has no parent, so the caller must put it in a layout.
QWidget* MaintainModeView::controlWidget(const MaintainControl& control) {
    if (control.kind == MaintainControlKind::label) {
        auto* label = new TessikLinkButton(toQt(control.title));
        label->setStyle(TessikLinkButton::Style::plain);
        label->setFontSpec(TXType::secondary);
        if (!control.symbol.empty()) label->setLeadingSymbol(toQt(control.symbol));
        label->setEnabled(false);
        label->setFocusPolicy(Qt::NoFocus);
        label->setObjectName(QStringLiteral("maintainAllowedLabel"));
        return label;
    }
    QAbstractButton* button = nullptr;
    if (control.kind == MaintainControlKind::link || control.kind == MaintainControlKind::borderless) {
        auto* link = new TessikLinkButton(toQt(control.title));
        if (control.kind == MaintainControlKind::borderless) link->setStyle(TessikLinkButton::Style::plain);
        button = link;
    } else {
        auto* tessik = new TessikButton(toQt(control.title), control.kind == MaintainControlKind::primary
                                                              ? TessikButtonKind::primary
                                                              : TessikButtonKind::secondary);
        if (!control.symbol.empty()) tessik->setSymbol(toQt(control.symbol));
        button = tessik;
    }
    // The action is copied because the control belongs to a presentation that the next render
    // replaces, while the button can stay on screen longer.
    const MaintainPageAction action = control.action;
    connect(button, &QAbstractButton::clicked, this, [this, action] { act(action); });
    return button;
}

void MaintainModeView::renderStatus() {
    const MaintainStatusCard& s = m_presentation.status;
    m_statusIcon->setSymbol(s.icon);
    m_statusTitle->setText(toQt(s.title));
    m_statusDetail->setText(toQt(s.detail));
    m_turnOff->setVisible(s.showsTurnOff);
    // At most one of the two indicators is visible: the bar with its headline when the progress
    // can be measured, the spinner when it cannot. With no progress the whole row is hidden and
    // takes no space.
    m_progressRow->setVisible(s.progress != MaintainStatusCard::Progress::none);
    const bool determinate = s.progress == MaintainStatusCard::Progress::determinate;
    m_progress->setVisible(determinate);
    m_progressHeadline->setVisible(determinate);
    m_spinner->setVisible(s.progress == MaintainStatusCard::Progress::indeterminate);
    if (determinate) {
        // The cast drops the fraction: 0.4256 is 425.6 and sets the bar to 425.
        m_progress->setValue(static_cast<int>(s.progressValue * 1000));
        m_progressHeadline->setText(toQt(s.progressHeadline));
    }
    // The button is replaced only when its control differs from the one shown. Progress updates
    // can render the page often, and a new button each time would lose the keyboard focus or a
    // press in progress.
    if (s.action != m_actionShown) {
        m_actionShown = s.action;
        delete m_action;
        // Cleared at once because the new status may have no action; the visibility test below
        // would otherwise see a pointer to the deleted button.
        m_action = nullptr;
        if (s.action) {
            m_action = controlWidget(*s.action);
            // Replaces any name controlWidget() gave, so the status action is found under one name
            // whatever its kind.
            m_action->setObjectName(QStringLiteral("maintainStatusAction"));
            m_actionSlot->layout()->addWidget(m_action);
        }
    }
    m_actionSlot->setVisible(m_action != nullptr);
    // This hides the last check line too, as both lines are in the same box: without a next check
    // neither is shown.
    m_checkLines->setVisible(s.nextCheckLine.has_value());
    m_nextCheck->setText(toQt(s.nextCheckLine.value_or("")));
    m_lastCheck->setVisible(s.lastCheckLine.has_value());
    m_lastCheck->setText(toQt(s.lastCheckLine.value_or("")));
}

// Builds one row with at most one control at its end. A picker wins over a button when the row has
// both, and a row with neither gets a null trailing widget.
QWidget* MaintainModeView::settingsRow(const MaintainSettingsRow& row) {
    QWidget* trailing = nullptr;
    if (row.picker) {
        auto* combo = new QComboBox;
        combo->setFixedWidth(120);
        combo->setAccessibleName(toQt(row.picker->accessibleName));
        combo->setObjectName(toQt(row.picker->accessibleName));
        for (const auto& label : row.picker->labels) combo->addItem(toQt(label));
        // Set before the connection below. The activated signal also fires only for a choice made
        // by the person, so filling the box does not write to the model.
        combo->setCurrentIndex(row.picker->selected);
        // Copied for the handler, which must not refer to a row that the next render replaces. The
        // name also selects the setting to write.
        const std::string name = row.picker->accessibleName;
        connect(combo, &QComboBox::activated, this, [this, name](int index) {
            if (index < 0) return;
            // The index of the chosen label is used as the index into the matching array of
            // values, so labels and values must be in the same order. The bounds checks below
            // ignore a label that has no value, and an unknown picker name writes nothing.
            const auto i = static_cast<std::size_t>(index);
            if (name == "Check frequency" && i < kMaintainCadences.size())
                m_model->setMaintainCadence(kMaintainCadences[i]);
            else if (name == "Keep free" && i < kMaintainFloors.size())
                m_model->setFreeSpaceFloor(kMaintainFloors[i]);
            else if (name == "Per-run ceiling" && i < kMaintainLimits.size())
                writeMaintainPerRunLimit(*m_model, kMaintainLimits[i]);
            // Rebuilt from the stored value: a refused change does not stay shown.
            m_cardsKey.clear();
            m_render.request();
        });
        trailing = combo;
    } else if (row.control) {
        trailing = controlWidget(*row.control);
    }
    return new SettingsRow(toQt(row.title), toQt(row.detail), trailing);
}

// Rebuilds the cards below the status card when their key has changed. The focused control's name
// is noted, the old widgets are deleted, each listed card is built in order, and the focus is then
// given to the new control of that name. Pointers to cards or their controls must not be kept past
// this call.
void MaintainModeView::renderCards() {
    std::string key = cardsKey(m_presentation);
    if (key == m_cardsKey) return;
    m_cardsKey = std::move(key);
    // Keep the keyboard focus on the control of the same name.
    QString focused;
    // Must be read before the deletion below. Focus elsewhere, in the status card for instance,
    // leaves the name empty and is not disturbed.
    if (QWidget* f = QApplication::focusWidget(); f && m_cardsBox->isAncestorOf(f)) focused = f->objectName();
    // Deleting the direct children takes everything inside them along, and the layout drops the
    // entries of deleted widgets itself. The search is kept to direct children so that no widget
    // is listed along with its parent and deleted twice.
    qDeleteAll(m_cardsBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // The map still holds pointers to the cards just deleted, so it is emptied before the new ones
    // are added.
    m_cards.clear();
    auto* layout = static_cast<QVBoxLayout*>(m_cardsBox->layout());
    const MaintainPagePresentation& p = m_presentation;
    auto rowsContent = [this](const std::vector<MaintainSettingsRow>& rows) {
        auto* content = column(0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) content->layout()->addWidget(divider());
            content->layout()->addWidget(settingsRow(rows[i]));
        }
        return content;
    };
    // Disabling a card disables everything inside it, so the controls need no setting of their
    // own. The map entry is what card() later finds.
    auto add = [&](MaintainCard which, QWidget* card, bool enabled) {
        card->setEnabled(enabled);
        layout->addWidget(card);
        m_cards[which] = card;
    };
    for (MaintainCard which : p.cards) {
        switch (which) {
            case MaintainCard::pendingCleanup: {
                // A card named in the list needs its optional value to be present: pending,
                // findingsCard, receipt and permission are read below without a test. The
                // presentation has to keep the list and these values in step.
                const auto& pending = *p.pending;
                auto* content = column(10);
                auto* summary = new DesignLabel(toQt(pending.summary), TXType::rowTitle.withWeight(FontWeight::semibold),
                                                TXColor::text);
                auto* line = new DesignLabel(toQt(pending.scheduleLine), TXType::secondary, TXColor::secondary);
                auto* buttons = new QWidget;
                auto* row = new QHBoxLayout(buttons);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(12);
                row->addWidget(controlWidget(pending.review));
                auto* more = new QToolButton;
                more->setObjectName(QStringLiteral("maintainMore"));
                more->setText(toQt(pending.menuTitle));
                more->setAutoRaise(true);
                more->setPopupMode(QToolButton::InstantPopup);
                // The menu belongs to the button, so it goes away with the card on the next
                // rebuild. Its entries use the page as context and reach act() like the buttons
                // do.
                auto* menu = new QMenu(more);
                menu->setObjectName(QStringLiteral("maintainMoreMenu"));
                for (const auto& item : pending.menu) {
                    const MaintainPageAction action = item.action;
                    menu->addAction(toQt(item.title), this, [this, action] { act(action); });
                }
                more->setMenu(menu);
                row->addWidget(more);
                row->addStretch(1);
                // Only the buttons are disabled while the cleanup cannot be acted on. The card
                // itself is added as enabled, so the summary and the schedule stay readable.
                buttons->setEnabled(pending.enabled);
                content->layout()->addWidget(summary);
                content->layout()->addWidget(line);
                content->layout()->addWidget(buttons);
                add(which, settingsCard(toQt(pending.title), toQt(pending.symbol), content), true);
                break;
            }
            case MaintainCard::findings: {
                const auto& findings = *p.findingsCard;
                MaintainSettingsRow row = findings.row;
                QWidget* trailing = nullptr;
                if (!findings.controls.empty()) {
                    // The findings can have several controls, so they are stacked at the right
                    // edge and passed as one trailing widget. With none, the row gets a null
                    // pointer instead of an empty box.
                    trailing = column(8, nullptr, Qt::AlignRight);
                    for (const auto& control : findings.controls)
                        trailing->layout()->addWidget(controlWidget(control));
                }
                auto* content = column(0);
                content->layout()->addWidget(new SettingsRow(toQt(row.title), toQt(row.detail), trailing));
                add(which, settingsCard(toQt(findings.title), toQt(findings.symbol), content), true);
                break;
            }
            case MaintainCard::receipt: {
                const auto& receipt = *p.receipt;
                // Never disabled: the receipt opens whatever runs.
                add(which, settingsCard(toQt(receipt.title), toQt(receipt.symbol), rowsContent({receipt.row})), true);
                break;
            }
            case MaintainCard::schedule:
                add(which, settingsCard(toQt(p.schedule.title), toQt(p.schedule.symbol), rowsContent(p.schedule.rows)),
                    p.schedule.enabled);
                break;
            case MaintainCard::includedItems: {
                auto* content = column(0);
                for (std::size_t i = 0; i < p.includedItems.rows.size(); ++i) {
                    const auto& item = p.includedItems.rows[i];
                    auto* row = new QWidget;
                    auto* rowLayout = new QHBoxLayout(row);
                    rowLayout->setContentsMargins(0, 10, 0, 10);
                    rowLayout->setSpacing(8);
                    auto* box = new QCheckBox;
                    // The name carries the category's number, so it stays the same over rebuilds.
                    // checkBox() searches for it, and the focus returns to the box by it after a
                    // toggle has rebuilt the cards.
                    box->setObjectName(QStringLiteral("maintainCategory%1").arg(static_cast<int>(item.category)));
                    // The toggled signal also fires when code changes the state, so the stored
                    // value is set before the handler is connected. In the other order, building
                    // the card would write the setting back to the model.
                    box->setChecked(item.checked);
                    box->setAccessibleName(toQt(item.title));
                    box->setAccessibleDescription(toQt(item.detail));
                    rowLayout->addWidget(box, 0, Qt::AlignTop);
                    auto* label = column(3);
                    auto* line = new QWidget;
                    auto* lineLayout = new QHBoxLayout(line);
                    lineLayout->setContentsMargins(0, 0, 0, 0);
                    lineLayout->setSpacing(8);
                    auto* title =
                        new DesignLabel(toQt(item.title), TXType::rowTitle.withWeight(FontWeight::medium), TXColor::text);
                    oneLine(title);
                    lineLayout->addWidget(title);
                    if (!item.tag.empty())
                        lineLayout->addWidget(new DesignLabel(toQt(item.tag), TXType::metadata, TXColor::secondary));
                    lineLayout->addStretch(1);
                    label->layout()->addWidget(line);
                    label->layout()->addWidget(new DesignLabel(toQt(item.detail), TXType::secondary, TXColor::secondary));
                    rowLayout->addWidget(label, 1);
                    const MaintainModeCategory category = item.category;
                    connect(box, &QCheckBox::toggled, this, [this, category](bool on) {
                        m_model->setMaintainCategory(category, on);
                        // With the key emptied the next render rebuilds the cards even if the
                        // model kept its old value. The check box then shows what is stored, not
                        // what was clicked.
                        m_cardsKey.clear();
                        m_render.request();
                    });
                    content->layout()->addWidget(row);
                    // Dividers go between rows only: three rows get two, and the last row gets
                    // none.
                    if (i + 1 < p.includedItems.rows.size()) content->layout()->addWidget(divider());
                }
                auto* card = settingsCard(toQt(p.includedItems.title), toQt(p.includedItems.symbol), content);
                card->setObjectName(QStringLiteral("maintain-items"));
                add(which, card, p.includedItems.enabled);
                break;
            }
            case MaintainCard::permission:
                add(which,
                    settingsCard(toQt(p.permission->title), toQt(p.permission->symbol), rowsContent(p.permission->rows)),
                    p.permission->enabled);
                break;
        }
    }
    // The note belongs to the cards, so a page without any leaves it out.
    if (!p.cards.empty()) {
        auto* note = new DesignLabel(toQt(p.note), TXType::secondary, TXColor::secondary);
        note->setObjectName(QStringLiteral("maintainNote"));
        layout->addWidget(note);
    }
    // The control may be missing from the new cards or now be disabled; in either case the focus
    // is not set. Controls that were given no object name leave the text empty and are not
    // restored.
    if (!focused.isEmpty())
        if (auto* again = m_cardsBox->findChild<QWidget*>(focused); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
}

// Brings the sheet in line with the review in the presentation. No review closes an open sheet, a
// review with a sheet open updates that sheet in place, and a review without one presents a new
// sheet. Running it again with the same state does not stack a second sheet.
void MaintainModeView::renderSheet() {
    const auto& review = m_presentation.scheduledReview;
    if (!review) {
        if (m_sheet) closeScheduledSheet();
        return;
    }
    if (m_sheet) {
        m_sheet->setProposal(*review);
        // The new proposal can have a different number of items and so a different list height;
        // only the height follows it, the width is fixed.
        if (SheetHost* host = sheetHost(); host && m_sheetID)
            host->resizeSheet(*m_sheetID, QSize(ScheduledCleanupSheet::kWidth, m_sheet->sizeHint().height()));
        return;
    }
    SheetHost* host = sheetHost();
    // With no sheet layer yet, nothing is recorded and m_sheet stays empty. The next render tries
    // again, and showEvent() requests one for this case.
    if (!host) return;
    auto* sheet = new ScheduledCleanupSheet(m_model, *review);
    m_sheet = sheet;
    // The sheet's own buttons must not delete it under their click.
    sheet->setDismiss([this] { QTimer::singleShot(0, this, [this] { closeScheduledSheet(); }); });
    SheetHost::Sheet entry;
    entry.content = sheet;
    entry.size = QSize(ScheduledCleanupSheet::kWidth, sheet->sizeHint().height());
    entry.priority = SheetHost::Priority::page;
    entry.heading = sheet->heading();
    entry.escapeDismisses = [] { return true; };
    // Runs when the host reports the sheet as gone, for example after Escape. The model has to be
    // told as well: while it still names a review, the next render would find no sheet open and
    // present it again.
    entry.dismissed = [this] {
        m_sheet = nullptr;
        m_sheetID.reset();
        m_model->clearScheduledCleanupReview();
    };
    m_sheetID = host->present(std::move(entry));
}

// Closes the sheet from the page's side and can be called when nothing is open, which matters
// because the delayed close may come after the sheet has already gone. The page's own fields are
// cleared before the model is told, so a render that follows from that change finds no sheet left
// to close.
void MaintainModeView::closeScheduledSheet() {
    if (!m_sheet && !m_sheetID) return;
    if (SheetHost* host = sheetHost(); host && m_sheetID) host->dismiss(*m_sheetID);
    m_sheet = nullptr;
    m_sheetID.reset();
    m_model->clearScheduledCleanupReview();
}

// The one entry point for the page's buttons and menu entries. Actions that need this page's
// widgets, a sheet or a confirmation are handled here; the rest go to performMaintainAction() with
// the presentation now on screen. A new render is requested in every case, even if the model
// reports no change.
void MaintainModeView::act(MaintainPageAction action) {
    switch (action) {
        case MaintainPageAction::chooseIncludedItems: chooseIncludedItems(); break;
        case MaintainPageAction::reviewScanLimits: {
            SheetHost* host = sheetHost();
            // The flag keeps a second click from opening the limits twice. It is set before the
            // service is called, so a callback that runs at once still leaves it cleared.
            if (m_showsScanLimitations || !host || !m_services.scanLimitations) break;
            m_showsScanLimitations = true;
            // The callback may come after the page has been destroyed. The guarded pointer is null
            // by then, and the flag is not touched.
            QPointer<MaintainModeView> self(this);
            m_services.scanLimitations(*host, [self] {
                if (self) self->m_showsScanLimitations = false;
            });
            break;
        }
        case MaintainPageAction::confirmAutomaticCleanup:
            // The click itself changes nothing in the model. The setting is written only by the
            // function passed here, which runs when the person presses Authorize.
            confirm(m_presentation.automaticConfirmation, m_confirmAutomaticMaintenance, [this] {
                m_model->setMaintainModeOperation(MaintainModeOperation::automaticAfterNotice);
            });
            break;
        case MaintainPageAction::confirmFinalRemoval:
            confirm(m_presentation.removalConfirmation, m_confirmPermanentRemoval,
                    [this] { m_model->setPermanentRemovalEnabled(true); });
            break;
        default: performMaintainAction(*m_model, action, m_presentation); break;
    }
    m_render.request();
}

// Asks before a change that needs consent and runs authorize only on the Authorize button. The
// flag is a member of the page, one for each question, and stays set until a button is pressed, so
// the same question is not asked twice at once.
void MaintainModeView::confirm(const MaintainConfirmation& confirmation, bool& flag, std::function<void()> authorize) {
    if (flag) return;
    flag = true;
    // Made on first need, when the page is already in its window, unless the caller supplied a
    // presenter. It is then kept for later questions.
    if (!m_services.alerts) m_services.alerts = std::make_shared<AlertPresenter>(window());
    QPointer<MaintainModeView> self(this);
    // Points into the page itself, so it may be followed only while the page exists; reset checks
    // self before writing through it.
    bool* shown = &flag;
    auto reset = [self, shown] {
        if (self) *shown = false;
    };
    Alert alert;
    alert.title = toQt(confirmation.title);
    alert.message = toQt(confirmation.message);
    alert.buttons.push_back({QStringLiteral("Cancel"), AlertButton::Role::cancel, [reset](bool) { reset(); }});
    alert.buttons.push_back({QStringLiteral("Authorize"),
                             confirmation.destructive ? AlertButton::Role::destructive : AlertButton::Role::normal,
                             [reset, self, authorize = std::move(authorize)](bool) {
                                 // The flag is cleared before the change is made, so whatever
                                 // authorize sets off finds the question closed. After the page is
                                 // gone neither step does anything, as authorize uses the page
                                 // too.
                                 reset();
                                 if (self) authorize();
                             }});
    m_services.alerts->present(std::move(alert));
}

void MaintainModeView::chooseIncludedItems() {
    QWidget* items = card(MaintainCard::includedItems);
    if (!items) return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The centre is measured in the coordinates of the scrolled content, so it does not depend on
    // the current scroll position. A centre at 900 in a viewport 600 high gives 900 - 300 = 600,
    // and if the bar ends at 500 the page scrolls to 500.
    const int centre = items->mapTo(m_content, QPoint(0, items->height() / 2)).y();
    const int target = std::clamp(centre - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // People who asked for less motion get the jump without the animation.
    if (DesignContext::shared().accessibility().reduceMotion) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is set, so the animation begins at the bar's current value. It deletes itself
    // when it stops.
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Null when the current presentation does not list that card. A returned pointer is good only
// until renderCards() next rebuilds.
QWidget* MaintainModeView::card(MaintainCard which) const {
    const auto it = m_cards.find(which);
    return it == m_cards.end() ? nullptr : it->second;
}

// Tries the buttons' Qt text first and then the titles of the two button classes, over the whole
// page including the status card. The first match wins, so of two buttons with the same title only
// one can be reached.
QAbstractButton* MaintainModeView::button(const QString& title) const {
    for (auto* b : findChildren<QAbstractButton*>())
        if (b->text() == title) return b;
    for (auto* b : findChildren<TessikButton*>())
        if (b->title() == title) return b;
    for (auto* b : findChildren<TessikLinkButton*>())
        if (b->title() == title) return b;
    return nullptr;
}

QComboBox* MaintainModeView::picker(const QString& accessibleName) const {
    for (auto* c : findChildren<QComboBox*>())
        if (c->accessibleName() == accessibleName) return c;
    return nullptr;
}

// Builds the same name as the included items card gives its boxes; the two must change together.
// Null while that card is not shown.
QCheckBox* MaintainModeView::checkBox(MaintainModeCategory category) const {
    return findChild<QCheckBox*>(QStringLiteral("maintainCategory%1").arg(static_cast<int>(category)));
}

ScheduledCleanupSheet* MaintainModeView::scheduledSheet() const { return m_sheet; }

// The menu exists only as part of the pending cleanup card, so this is null without one.
QMenu* MaintainModeView::moreMenu() const { return findChild<QMenu*>(QStringLiteral("maintainMoreMenu")); }

}  // namespace dravik
