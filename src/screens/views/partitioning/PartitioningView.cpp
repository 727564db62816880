/*
 * Lays out the partitioning page and keeps it in step with its controller. A change in the
 * controller requests a render, which takes one presentation and rebuilds the header, cards and
 * notices only where their input differs from what was last shown. Clicks go back to the
 * controller as commands or selections. At the end of a render the sheet and the alert are brought
 * in line with the controller too. Their callbacks can outlive the page, so they reach it through
 * a shared cell that the destructor empties.
 */
#include "screens/views/partitioning/PartitioningView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/ActivitySpinner.h"
#include "design/views/AlertPresenter.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/EmptyState.h"
#include "design/views/InlineNotice.h"
#include "design/views/PageHeader.h"
#include "design/views/QtText.h"
#include "design/views/ScrollPage.h"
#include "design/views/SheetHost.h"
#include "design/views/TXSegmentedControl.h"
#include "platform/Clock.h"
#include "screens/views/partitioning/ConversionCard.h"
#include "screens/views/partitioning/DiskPanel.h"
#include "screens/views/partitioning/PartitionSheetFactory.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"
#include "screens/views/partitioning/SymbolMenuButton.h"
#include "screens/views/partitioning/WindowsOfferCard.h"

namespace dravik::views {

namespace {

using Content = PartitioningPagePresentation::Content;

// What the header is built from; the picker's selection and the enabled
// states are set on the kept widgets.
std::string headerKey(const PartitioningPagePresentation& p) {
    // For a subtitle "Two disks", one option with id "a", title "Main" and symbol "s", and a menu,
    // the key is the subtitle, a newline, the three option texts with tabs between them, a newline
    // and "menu". A change in any of these gives a new key and so a new header.
    std::string key = p.subtitle;
    key += '\n';
    if (p.picker)
        for (const auto& option : p.picker->options) key += option.id + '\t' + option.title + '\t' + option.symbol + '\n';
    key += p.menu ? "menu" : "";
    return key;
}

QWidget* pageNotice(const PageNoticePresentation& notice) {
    auto* widget = new InlineNotice(toQt(notice.symbol), toQt(notice.title),
                                    toQt(notice.message), notice.tint);
    return widget;
}

// Replaces the one widget of a slot layout.
void placeInSlot(QVBoxLayout* slot, QWidget*& shown, QWidget* next) {
    // `shown` refers to the caller's pointer, so the pointer and the slot change together. A null
    // `next` just empties the slot.
    if (shown) {
        slot->removeWidget(shown);
        partitionRetire(shown);
    }
    shown = next;
    if (next) slot->addWidget(next);
}

}  // namespace

// m_alive is a small shared cell holding this page's address. Callbacks given to sheets and alerts
// keep it weakly and look in it before they touch the page.
PartitioningView::PartitioningView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_alive(std::make_shared<PartitioningView*>(this)) {
    setObjectName(QStringLiteral("partitioningPage"));
    // The controller comes first, since render() at the end of this constructor asks it for the
    // presentation. Its callback only requests a render and does not draw from within the
    // controller's own work.
    m_controller = std::make_unique<PartitioningPageController>(
        PartitioningPageController::Dependencies{m_services.partitioning, m_services.selectedVolume,
                                                 m_services.watchMounts, m_services.watchBlockDevices},
        [this] { m_render.request(); });
    m_host = m_services.sheetHost;

    ScrollPage page = ScrollPage::install(this);
    m_scroll = page.scroll;
    m_column = page.column;
    m_column->setSpacing(static_cast<int>(PartitioningPagePresentation::kSpacing));

    // The header goes first; the rest keeps its place below it.
    m_working = partitionSpinnerRow(page.body, m_workingText);
    m_workingText->setObjectName(QStringLiteral("workingText"));
    m_column->addWidget(m_working);
    m_working->hide();

    // A slot is a layout that holds a place in the column. Cards and notices come and go inside
    // it, so the order stays the same whichever of them appears first: working line, conversion
    // card, disconnected notice, content.
    m_cardSlot = new QVBoxLayout();
    m_cardSlot->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_cardSlot);

    m_disconnectedSlot = new QVBoxLayout();
    m_disconnectedSlot->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_disconnectedSlot);

    m_contentLayout = new QVBoxLayout();
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(static_cast<int>(PartitioningPagePresentation::kSpacing));
    m_column->addLayout(m_contentLayout);
    // The stretch takes up spare height, which keeps short content at the top of the page.
    m_column->addStretch(1);
    render();
}

PartitioningView::~PartitioningView() {
    *m_alive = nullptr;
    // The cell was emptied first on purpose: if dismissing the sheet runs one of its callbacks,
    // that callback finds null and leaves the page alone.
    dismissSheet();
}

void PartitioningView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The controller hears of the first showing only; coming back to a hidden page does not start
    // it again.
    if (m_appeared) return;
    m_appeared = true;
    m_controller->shown();
}

void PartitioningView::render() {
    m_render.cancel();  // this render is the one that was waiting
    PartitioningPagePresentation p = m_controller->present();
    // Counts redraws after the first, so the constructor's own render is left out.
    if (m_hasPresented) ++m_renders;
    renderHeader(p);
    renderWorking(p);
    // Acts only when the card has to appear or go. While it stays wanted the same card is kept, so
    // whatever it is showing is not reset by a page render.
    if (p.showsConversionCard != (m_card != nullptr)) {
        // Not owned: the system clock lives as long as the process.
        auto clock = m_services.clock ? m_services.clock : std::shared_ptr<Clock>(std::shared_ptr<void>(), &Clock::system());
        ConversionCard* next = p.showsConversionCard ? new ConversionCard(m_controller->modelPointer(), clock) : nullptr;
        // placeInSlot() needs a reference to a QWidget pointer, which a ConversionCard pointer
        // cannot bind to. A local takes its place and m_card is set afterwards; the offer card
        // below does the same.
        QWidget* shown = m_card;
        placeInSlot(m_cardSlot, shown, next);
        m_card = next;
    }
    // Two empty values compare equal, so nothing happens while there is no notice. A notice with
    // other contents counts as different and replaces the old one.
    if (p.disconnected != m_disconnectedShown) {
        placeInSlot(m_disconnectedSlot, m_disconnected, p.disconnected ? pageNotice(*p.disconnected) : nullptr);
        if (m_disconnected) m_disconnected->setObjectName(QStringLiteral("disconnectedNotice"));
        m_disconnectedShown = p.disconnected;
    }
    renderContent(p);
    // `p` is moved from here, so code that reads it has to stand above this line.
    m_presentation = std::move(p);
    m_hasPresented = true;
    // The sheet and the alert are read from the controller itself, not from the presentation, and
    // come last so that they meet a page already up to date.
    renderSheet();
    renderAlert();
}

void PartitioningView::act(const PartitionCommand& command) { m_controller->perform(command); }

// Works in two steps. A changed key rebuilds the header with its picker and menu; the part after
// that runs on each render and sets what the key leaves out on the widgets that are kept.
void PartitioningView::renderHeader(const PartitioningPagePresentation& p) {
    const std::string key = headerKey(p);
    if (!m_header || key != m_headerKey) {
        m_headerKey = key;
        // The trailing controls are made with the header that owns them.
        m_trailing = new QWidget;
        auto* row = new QHBoxLayout(m_trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // The old picker and menu belong to the old header and go with it. Cleared pointers keep
        // the updates below away from them when the new header has neither.
        m_picker = nullptr;
        m_menu = nullptr;
        if (p.picker) {
            std::vector<TXSegmentedControl<std::string>::Option> options;
            for (const auto& option : p.picker->options)
                options.push_back({option.id, toQt(option.title), toQt(option.symbol)});
            m_picker = new TXSegmentedControl<std::string>(
                p.picker->selection, std::move(options), toQt(p.picker->accessibilityLabel),
                [this](const std::string& id) { m_controller->selectDisk(id); }, m_trailing);
            m_picker->setObjectName(QStringLiteral("diskPicker"));
            row->addWidget(m_picker);
        }
        if (p.menu) {
            m_menu = new SymbolMenuButton(toQt(p.menu->symbol), 17,
                                          [this](const PartitionCommand& command) { act(command); }, m_trailing);
            m_menu->setObjectName(QStringLiteral("diskMenu"));
            row->addWidget(m_menu);
        }
        auto* header = new PageHeader(toQt(p.title), toQt(p.subtitle), std::nullopt, m_trailing);
        // The call is given the old header along with the new one, so m_header may change only
        // after it.
        placePageHeader(m_column, m_header, header);
        m_header = header;
    }
    if (m_picker && p.picker) {
        // Setting the selection lays the picker out again: only when it moved.
        if (m_picker->selection() != p.picker->selection) m_picker->setSelection(p.picker->selection);
        m_picker->setEnabled(p.picker->isEnabled);
    }
    if (m_menu && p.menu) {
        // The key records just that there is a menu, not what is in it, so entries, state and
        // texts are set anew each time.
        m_menu->setEntries(p.menu->entries);
        m_menu->setEnabled(p.menu->isEnabled);
        m_menu->setToolTip(plainToolTip(toQt(p.menu->help)));
        m_menu->setAccessibleName(toQt(p.menu->accessibilityLabel));
    }
}

void PartitioningView::renderWorking(const PartitioningPagePresentation& p) {
    if (p.working) m_workingText->setText(toQt(*p.working));
    // The row is hidden, not removed, so it keeps its place and its last text until the next
    // message.
    m_working->setVisible(p.working.has_value());
}

void PartitioningView::renderContent(const PartitioningPagePresentation& p) {
    if (m_contentShown != p.content) {
        // Another kind of content: what stood there goes.
        partitionClearLayout(m_contentLayout);
        // The widgets behind these pointers went with the cleared layout. The remembered values
        // must be reset as well: otherwise, on a return to the disk content, an identical health
        // notice would compare equal and never be built again.
        m_empty = nullptr;
        m_loading = nullptr;
        m_health = nullptr;
        m_offer = nullptr;
        m_panel = nullptr;
        m_viewOnly = nullptr;
        m_healthShown.reset();
        m_offerShown.reset();
        m_viewOnlyShown.reset();
        m_contentShown = p.content;
        switch (p.content) {
            case Content::empty:
                m_empty = new EmptyState(toQt(p.emptySymbol), toQt(p.emptyTitle),
                                         toQt(p.emptyMessage));
                m_contentLayout->addWidget(m_empty);
                break;
            case Content::unchosen: break;  // the notice above asks for a choice
            case Content::loading: {
                m_loading = new QWidget;
                m_loading->setObjectName(QStringLiteral("partitioningLoading"));
                m_loading->setMinimumHeight(static_cast<int>(PartitioningPagePresentation::kLoadingHeight));
                auto* centre = new QVBoxLayout(m_loading);
                centre->addWidget(new ActivitySpinner(m_loading), 0, Qt::AlignCenter);
                m_contentLayout->addWidget(m_loading);
                break;
            }
            case Content::disk:
                // Four slots in a fixed order: 0 health notice, 1 offer, 2 disk panel, 3 view-only
                // notice. The code below finds them by these numbers and casts them to
                // QVBoxLayout, so another item put in between would break both.
                for (int i = 0; i < 4; ++i) {
                    auto* slot = new QVBoxLayout();
                    slot->setContentsMargins(0, 0, 0, 0);
                    m_contentLayout->addLayout(slot);
                }
                m_panel = new DiskPanel({[this](const std::string& id) { m_controller->selectSegment(id); },
                                         [this](const PartitionCommand& command) { act(command); }});
                static_cast<QVBoxLayout*>(m_contentLayout->itemAt(2)->layout())->addWidget(m_panel);
                break;
        }
    }
    // Only the disk content has the four slots. With the others, itemAt(0) is a plain widget item
    // or null, and the lookups below would fail.
    if (p.content != Content::disk) return;

    auto* healthSlot = static_cast<QVBoxLayout*>(m_contentLayout->itemAt(0)->layout());
    auto* offerSlot = static_cast<QVBoxLayout*>(m_contentLayout->itemAt(1)->layout());
    auto* viewOnlySlot = static_cast<QVBoxLayout*>(m_contentLayout->itemAt(3)->layout());
    if (p.healthNotice != m_healthShown) {
        placeInSlot(healthSlot, m_health, p.healthNotice ? pageNotice(*p.healthNotice) : nullptr);
        m_healthShown = p.healthNotice;
    }
    if (p.offer != m_offerShown) {
        QWidget* shown = m_offer;
        WindowsOfferCard* next =
            p.offer ? new WindowsOfferCard(*p.offer, [this](const PartitionCommand& command) { act(command); }) : nullptr;
        placeInSlot(offerSlot, shown, next);
        m_offer = next;
        m_offerShown = p.offer;
    }
    // The panel is kept and updated in place, unlike the notices around it, which are replaced
    // when they change.
    if (p.panel) m_panel->setPresentation(*p.panel);
    if (p.viewOnly != m_viewOnlyShown) {
        placeInSlot(viewOnlySlot, m_viewOnly, p.viewOnly ? pageNotice(*p.viewOnly) : nullptr);
        m_viewOnlyShown = p.viewOnly;
    }
}

SheetHost* PartitioningView::sheetHost() {
    // Without a host from the services, it is looked up in the window the first time a sheet needs
    // it, as the page may not be in its window when it is constructed. A host once found is kept;
    // a failed search is repeated on the next call.
    if (!m_host && window()) m_host = window()->findChild<SheetHost*>();
    return m_host;
}

// May be called with no sheet open. Forgetting m_sheetShown as well lets the same sheet be
// presented again later.
void PartitioningView::dismissSheet() {
    if (m_sheetID && m_host) m_host->dismiss(*m_sheetID);
    m_sheetID.reset();
    m_sheetShown.reset();
    m_sheetContent = nullptr;
}

void PartitioningView::renderSheet() {
    const std::optional<PartitionSheet>& wanted = m_controller->sheet();
    // An unchanged sheet is left alone, so a page render does not throw away what is being typed
    // in it.
    if (wanted == m_sheetShown) return;
    dismissSheet();
    // From here on, a return without presenting leaves m_sheetShown empty, so the next render
    // tries again.
    if (!wanted || !m_services.sheets) return;
    SheetHost* host = sheetHost();
    if (!host) return;
    std::weak_ptr<PartitioningView*> alive = m_alive;
    PartitionSheetFactory::Slot slot;
    // Two checks are needed: the cell may be gone, or still be held by someone while the address
    // in it is already null.
    slot.close = [alive] {
        if (const auto self = alive.lock(); self && *self) (*self)->m_controller->closeSheet();
    };
    // Does nothing until present() has returned an id. A resize sent while the sheet is being
    // built is dropped, and built.size brings the height instead.
    slot.resize = [alive](QSize size) {
        if (const auto self = alive.lock(); self && *self && (*self)->m_sheetID && (*self)->m_host)
            (*self)->m_host->resizeSheet(*(*self)->m_sheetID, size);
    };
    // The factory gets a copy of the slot, because slot.close is needed again below for sheets
    // that come without a cancel function.
    PartitionSheetFactory::Built built = m_services.sheets->make(*wanted, slot);
    if (!built.content) return;
    SheetHost::Sheet sheet;
    sheet.content = built.content;
    sheet.size = built.size;
    sheet.priority = SheetHost::Priority::page;
    sheet.heading = built.heading;
    // Escape is the sheet's Cancel, which empties the slot; the page then
    // dismisses the sheet.
    sheet.escapeDismisses = [cancel = built.cancel, close = slot.close] {
        if (cancel)
            cancel();
        else
            close();
        return false;
    };
    // Recorded before present(), so a render that starts during that call finds the sheet already
    // shown and does not build a second one.
    m_sheetShown = wanted;
    m_sheetContent = built.content;
    m_sheetID = host->present(std::move(sheet));
}

void PartitioningView::renderAlert() {
    // The page keeps no record of alerts it has shown; the controller alone decides whether a
    // message is due, and is told through alertDismissed() when the button is pressed.
    const std::optional<std::string> message = m_controller->alertToPresent();
    if (!message) return;
    std::shared_ptr<AlertPresenting> alerts = m_services.alerts;
    if (!alerts) alerts = std::make_shared<AlertPresenter>(window());
    std::weak_ptr<PartitioningView*> alive = m_alive;
    Alert alert;
    alert.title = toQt(kPartitioningAlertTitle);
    alert.message = toQt(*message);
    alert.buttons.push_back({QStringLiteral("OK"), AlertButton::Role::cancel, [alive](bool) {
                                 if (const auto self = alive.lock(); self && *self)
                                     (*self)->m_controller->alertDismissed();
                             }});
    alerts->present(std::move(alert));
}

}  // namespace dravik::views
