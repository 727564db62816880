/*
 * Shows the Clean page and keeps it in step with the model. The relay's change signal runs
 * render(), which reads the inputs, derives a presentation and compares its shape string with the
 * last one: a new shape rebuilds the column, the same shape only updates the existing widgets.
 * Cleanup actions and selections go the other way, through act() or the group handlers to the
 * port, and the page redraws when the model reports a change. Which groups are open is state of
 * the page itself and is applied at once, without the model.
 */
#include "screens/views/clean/CleanView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/PathRules.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/EmptyState.h"
#include "design/views/InlineNotice.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/QtText.h"
#include "design/views/SheetHost.h"
#include "design/views/SymbolTile.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "model/views/ModelChangeRelay.h"
#include "platform/Paths.h"
#include "screens/clean/CleanModelAdapter.h"
#include "screens/clean/CleanStatusModelAdapter.h"
#include "screens/views/clean/CleanAccessibility.h"
#include "screens/views/clean/CleanupCompletionView.h"
#include "screens/views/clean/CleanupListBar.h"
#include "screens/views/clean/CleanupStatusRow.h"
#include "screens/views/clean/ScanLimitationsSheet.h"
#include "screens/views/clean/ScanProgressView.h"
#include "screens/views/clean/UnscannedLocationsNotice.h"
#include "screens/views/clean/CleanupSection.h"
#include "screens/views/clean/PastCleanupsLink.h"

namespace dravik {

namespace {

// What decides the page's widget tree: when only selections, figures and
// texts inside the groups change, the page updates its widgets in place and
// keyboard focus stays where it was.
std::string shapeOf(const CleanPagePresentation& p) {
    // Whatever adds, removes or replaces a widget has to enter this string; what updateInPlace()
    // can refresh should stay out, since a difference here costs a rebuild and the keyboard focus.
    std::string s = std::to_string(static_cast<int>(p.body)) + '\n' + p.header.title + '\n' + p.header.subtitle + '\n';
    if (p.header.link) s += "link:" + p.header.link->title + '\n';
    if (p.header.scanAgain) s += "scan:" + p.header.scanAgain->help + '\n';
    if (p.emptyState) s += "empty:" + p.emptyState->title + '\n';
    if (p.readOnlyNotice) s += "read-only\n";
    // The notice follows a new scan in place, keeping its advice.
    if (p.statusLine)
        s += "status:" + std::to_string(static_cast<int>(p.statusLine->kind)) +
             (p.statusLine->kind == CleanStatusLine::Kind::unscannedLocations ? std::string() : p.statusLine->detail) + '\n';
    if (p.nothingToClean) s += "nothing\n";
    if (p.managedNote) s += "managed:" + p.managedNote->text + '\n';
    if (p.pastCleanups) s += "past\n";
    for (const CleanSectionPresentation& section : p.sections) {
        s += "section:" + section.title + '\n';
        // A group adds a line such as "caches:12+": its key, its number of candidates and whether
        // it has a checkbox. Eleven candidates instead of twelve make a new shape; which of them
        // are selected does not enter it.
        for (const CleanupGroupPresentation& g : section.groups)
            s += g.expansionKey + ':' + std::to_string(g.candidates.size()) + (g.checkbox ? "+" : "-") + '\n';
    }
    return s;
}

// A scroll area whose as-needed bar follows its range at once. Qt hides or
// shows it only on the turn after the range changed (a queued update), so
// a page first laid out at its small initial size and then given its real
// one would show an empty bar (range 0) for a turn and in the first frame.
class PageScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class goes first, because it brings the scroll range up to date before
        // settleBar() reads it.
        QScrollArea::resizeEvent(event);
        settleBar();
    }
    bool event(QEvent* event) override {
        const bool handled = QScrollArea::event(event);
        if (event->type() == QEvent::LayoutRequest) settleBar();
        return handled;
    }

private:
    // Acts only when the bar's visibility disagrees with its range, so the relayout it causes ends
    // as soon as the two match.
    void settleBar() {
        const QScrollBar* bar = verticalScrollBar();
        if (!isVisible() || verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded) return;
        // Setting the policy lays the bars and the viewport out again now.
        if (bar->isVisibleTo(this) != (bar->maximum() > bar->minimum()))
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
};

QWidget* spacerOf(int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}
}  // namespace

// model and clock are copied in the initialisers because the list bar, created in the body, still
// needs them.
CleanView::CleanView(std::shared_ptr<TessikModel> model, std::shared_ptr<MainExecutor> executor,
                     std::shared_ptr<Clock> clock, bool opensEveryGroup, QWidget* parent)
    : QWidget(parent),
      m_status(std::make_shared<CleanStatusModelAdapter>(model)),
      m_executor(executor),
      m_port(std::make_unique<CleanModelAdapter>(model, clock)),
      m_relay(std::make_unique<ModelChangeRelay>(*m_status)),
      m_refresh(*m_port, std::move(executor), clock),
      m_opensEveryGroup(opensEveryGroup),
      m_home(PathRules::standardize(Paths::home())) {
    setObjectName(QStringLiteral("clean"));
    installCleanAccessibility();
    // Lets the page take focus by click and by Tab, so that Ctrl+A can reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scroll = new PageScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_frame = new PageColumnLayout(PageColumnLayout::Margins::frame, content);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // The bar is a sibling of the scroll area, so it keeps its place at the bottom while the page
    // scrolls.
    m_barInset = new CleanupListBarInset(model, std::move(clock), true, this);
    outer->addWidget(m_barInset);

    connect(m_relay.get(), &ModelChangeRelay::changed, this, &CleanView::render);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationBecameActive();
    });
    // Builds the first widget tree: m_column is still null, so render() takes the rebuild path.
    render();
}

CleanView::~CleanView() = default;

void CleanView::render() {
    m_inputs = m_port->pageInputs();
    // A hidden page still renders, but its refresher hears of no model change until showEvent()
    // hands it the latest m_inputs.
    if (isVisible()) m_refresh.modelChanged(m_inputs);
    // The copy is given away to present(), while m_inputs stays whole for rowContext() and
    // showEvent().
    CleanPageInputs copy = m_inputs;
    m_presentation = present(std::move(copy));
    std::string shape = shapeOf(m_presentation);
    if (shape != m_shape || !m_column) {
        m_shape = std::move(shape);
        rebuild();
    } else {
        updateInPlace();
    }
}

void CleanView::applicationBecameActive() { m_refresh.becameActive(); }

void CleanView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_refresh.pageShown(m_inputs);
}

void CleanView::keyPressEvent(QKeyEvent* event) {
    // Tests for Ctrl among the modifiers, so Ctrl+Shift+A selects everything too. Qt maps this
    // modifier to Command on macOS.
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        act(CleanAction::selectAll);
        event->accept();
        return;
    }
    event->ignore();
}

// Keys, not widgets, are remembered, so an open group stays open across a rebuild as long as its
// expansionKey stays the same. When the page opens every group, the toggle has no effect.
void CleanView::setGroupExpanded(const std::string& key, bool expanded) {
    if (m_opensEveryGroup) return;
    if (expanded)
        m_expanded.insert(key);
    else
        m_expanded.erase(key);
    updateInPlace();
}

void CleanView::act(CleanAction action) {
    // Only selecting all needs the candidates; the other actions pass an empty list. ordered is
    // dereferenced here, so the presentation must carry a list, even an empty one, whenever Ctrl+A
    // can be pressed.
    perform(action, *m_port, action == CleanAction::selectAll ? *m_presentation.ordered : std::vector<ScanCandidate>{});
}

CleanupGroup::RowContext CleanView::rowContext() const {
    return {m_presentation.ordered, m_inputs.selectedIDs, m_inputs.now, m_home};
}

void CleanView::updateInPlace() {
    // Works on a copy, so that a page which opens every group does not record them all in
    // m_expanded.
    std::set<std::string> expanded = m_expanded;
    if (m_opensEveryGroup)
        for (const CleanSectionPresentation& s : m_presentation.sections)
            for (const CleanupGroupPresentation& g : s.groups) expanded.insert(g.expansionKey);
    const CleanupGroup::RowContext context = rowContext();
    // Sections are matched by position, which holds because an equal shape means the same section
    // titles and groups in the same order. m_sections is empty when the body has no list, for
    // instance during a scan or with nothing to clean, and the bound on both sizes then skips the
    // loop.
    for (std::size_t i = 0; i < m_sections.size() && i < m_presentation.sections.size(); ++i)
        m_sections[i]->update(m_presentation.sections[i], expanded, context);
    // The link is created without content in buildReview(); this call gives it its first content
    // as well as later changes.
    if (m_pastCleanups && m_presentation.pastCleanups) m_pastCleanups->setPresentation(*m_presentation.pastCleanups);
    if (m_notice && m_presentation.statusLine) m_notice->setSnapshot(m_status->snapshot(), m_presentation.statusLine->detail);
}

void CleanView::setSheetHost(SheetHost* host) { m_sheetHost = host; }

ScanLimitationsSheet* CleanView::scanLimitationsSheet() const { return m_sheet.data(); }

void CleanView::showScanLimitations() {
    if (m_sheet) return;
    // Without a host from setSheetHost(), the first one found in the window is used and kept; with
    // none at all, no sheet opens.
    if (!m_sheetHost && window()) m_sheetHost = window()->findChild<SheetHost*>();
    if (!m_sheetHost) return;
    m_showsScanLimitations = true;
    // The callback holds a QPointer because the page may be gone when the sheet calls it.
    m_sheet = ScanLimitationsSheet::present(*m_sheetHost, m_status, m_executor, AccessAdviceRefresher::liveResolver(),
                                            [self = QPointer<CleanView>(this)] {
                                                if (self) self->m_showsScanLimitations = false;
                                            });
}

void CleanView::rebuild() {
    // These point to widgets of the old column, so they are cleared before it goes; the builders
    // set them again only for what the new page shows.
    m_sections.clear();
    m_pastCleanups = nullptr;
    m_notice = nullptr;
    m_statusRow = nullptr;
    if (m_column) {
        // Removes the layout item only; the widget belongs to its parent and is disposed of below.
        // The column has to be the layout's first item.
        delete m_frame->takeAt(0);
        // Deletion waits for the event loop, in case the rebuild was started by a click on a
        // button inside this very column. Until then the old column is hidden so that it does not
        // show beside the new one.
        m_column->deleteLater();
        m_column->hide();
    }
    m_column = new QWidget(m_frame->parentWidget());
    auto* stack = new QVBoxLayout(m_column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    const CleanPageHeader& h = m_presentation.header;
    std::optional<PageHeaderLink> link;
    // The handler copies its action, since h refers into m_presentation and the next render()
    // replaces that.
    if (h.link) link = PageHeaderLink{toQt(h.link->title), toQt(h.link->help), [this, a = h.link->action] { act(a); }};
    TessikButton* scanAgain = nullptr;
    if (h.scanAgain) {
        scanAgain = tessikSecondaryAction(toQt(h.scanAgain->title));
        scanAgain->setObjectName(QStringLiteral("scanAgain"));
        scanAgain->setSymbol(toQt(h.scanAgain->symbol));
        scanAgain->setToolTip(plainToolTip(toQt(h.scanAgain->help)));
        scanAgain->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(scanAgain, &QAbstractButton::clicked, this, [this, a = h.scanAgain->action] { act(a); });
    }
    stack->addWidget(new PageHeader(toQt(h.title), toQt(h.subtitle), std::move(link), scanAgain, m_column));
    m_body = buildBody();
    stack->addWidget(m_body);
    stack->addStretch(1);
    m_frame->addWidget(m_column);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_column->show();
    // The sections were built without the expanded keys and the row context; this pass supplies
    // both.
    updateInPlace();
}

QWidget* CleanView::buildBody() {
    const CleanPagePresentation& p = m_presentation;
    // An empty state takes precedence over the body kind. Otherwise a body that is neither review
    // nor scanning gets the completion view.
    if (p.emptyState) {
        const CleanEmptyState& e = *p.emptyState;
        std::function<void()> action;
        if (e.action) action = [this, a = *e.action] { act(a); };
        auto* state = new EmptyState(toQt(e.symbol), toQt(e.title), toQt(e.message),
                                     e.actionTitle ? std::optional<QString>(toQt(*e.actionTitle)) : std::nullopt,
                                     std::move(action), m_column);
        state->setObjectName(QStringLiteral("emptyState"));
        if (e.minimumHeight > 0) state->setMinimumHeight(e.minimumHeight);
        return state;
    }
    if (p.body == CleanPageBody::review) return buildReview();
    if (p.body == CleanPageBody::scanning) return new ScanProgressView(m_status, m_column);
    return new CleanupCompletionView(m_status, m_alerts, m_column);
}

QWidget* CleanView::buildReview() {
    const CleanPagePresentation& p = m_presentation;
    auto* review = new QWidget(m_column);
    review->setObjectName(QStringLiteral("review"));
    auto* stack = new QVBoxLayout(review);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    if (p.readOnlyNotice) {
        const CleanNotice& n = *p.readOnlyNotice;
        auto* notice = new InlineNotice(toQt(n.symbol), toQt(n.title), toQt(n.message), n.tint, std::nullopt, {}, review);
        notice->setObjectName(QStringLiteral("readOnlyNotice"));
        stack->addWidget(notice);
    }
    if (p.statusLine) {
        const CleanStatusLine& line = *p.statusLine;
        // Unscanned locations get a widget that later renders update in place, so its detail is
        // not part of the shape; the other kinds get a fixed row, and a changed detail rebuilds
        // the page.
        if (line.kind == CleanStatusLine::Kind::unscannedLocations) {
            UnscannedLocationsNotice::Callbacks callbacks;
            callbacks.scanAgain = [this, a = line.action] { act(a); };
            callbacks.review = [this] { showScanLimitations(); };
            m_notice = new UnscannedLocationsNotice(m_status, m_executor, m_status->snapshot(), line.detail,
                                                    line.actionTitle, std::move(callbacks),
                                                    AccessAdviceRefresher::liveResolver(), review);
            stack->addWidget(m_notice);
        } else {
            CleanupStatusRowPresentation row;
            row.symbol = line.symbol;
            row.title = line.title;
            row.detail = line.detail;
            row.tint = line.tint;
            row.actionTitle = line.actionTitle;
            row.action = [this, a = line.action] { act(a); };
            m_statusRow = new CleanupStatusRow(std::move(row), review);
            stack->addWidget(m_statusRow);
        }
    }
    // Takes the place of the sections and the managed note. Such a state must bring both an action
    // title and an action, because both are dereferenced here.
    if (p.nothingToClean) {
        const CleanEmptyState& e = *p.nothingToClean;
        auto* state = new EmptyState(toQt(e.symbol), toQt(e.title), toQt(e.message), toQt(*e.actionTitle),
                                     [this, a = *e.action] { act(a); });
        auto* card = new TXCard(state, 20, review);
        card->setObjectName(QStringLiteral("nothingToClean"));
        stack->addWidget(card);
    } else {
        auto* candidates = new QWidget(review);
        auto* list = new QVBoxLayout(candidates);
        list->setContentsMargins(0, 4, 0, 0);
        list->setSpacing(26);
        CleanupGroup::Handlers handlers;
        // Reads m_expanded at the click, so one handler serves opening and closing.
        handlers.toggleExpanded = [this](const std::string& key) { setGroupExpanded(key, !m_expanded.contains(key)); };
        handlers.setSelection = [this](const CandidateRefs& eligible, bool selected) {
            std::vector<ScanCandidate> chosen;
            chosen.reserve(eligible.size());
            for (const ScanCandidate* c : eligible) chosen.push_back(*c);
            m_port->setSelection(chosen, selected);
        };
        handlers.rows.toggle = [this](const ScanCandidate& c) { m_port->toggleSelection(c); };
        handlers.rows.inspect = [this](const Uuid& id) { m_port->inspect(id); };
        handlers.rows.openContainers = [this] { act(CleanAction::openContainers); };
        for (const CleanSectionPresentation& s : p.sections) {
            auto* section = new CleanupSection(s, handlers, candidates);
            m_sections.push_back(section);
            list->addWidget(section);
        }
        if (p.managedNote) {
            const ManagedElsewhereNote& m = *p.managedNote;
            auto* note = new QWidget(candidates);
            note->setObjectName(QStringLiteral("managedElsewhere"));
            auto* row = new QHBoxLayout(note);
            row->setContentsMargins(14, 4, 14, 0);
            row->setSpacing(10);
            SymbolTile::Style plain;
            plain.side = 18;
            plain.symbolSize = 15;
            plain.tint = TXColor::secondary;
            plain.fillOpacity = 0;
            row->addWidget(new SymbolTile(toQt(m.symbol), plain, note), 0, Qt::AlignVCenter);
            auto* text = new DesignLabel(toQt(m.text), TXType::metadata, TXColor::secondary, note);
            text->setObjectName(QStringLiteral("managedElsewhereText"));
            row->addWidget(text, 1);
            row->addSpacing(8);
            auto* linkButton = new TessikLinkButton(toQt(m.linkTitle), note);
            linkButton->setFontSpec(TXType::metadata.withWeight(FontWeight::semibold));
            connect(linkButton, &QAbstractButton::clicked, this, [this, a = m.action] { act(a); });
            row->addWidget(linkButton, 0, Qt::AlignVCenter);
            list->addWidget(note);
        }
        stack->addWidget(candidates);
    }
    if (p.pastCleanups) {
        // The stack puts its spacing of 10 on both sides of the spacer, so the gap above the link
        // is 10 + 12 + 10 = 32.
        stack->addWidget(spacerOf(22 - 10, review));
        m_pastCleanups = new PastCleanupsLink(review);
        connect(m_pastCleanups, &QAbstractButton::clicked, this, [this] { act(CleanAction::openPastCleanups); });
        stack->addWidget(m_pastCleanups);
    }
    return review;
}

}  // namespace dravik
