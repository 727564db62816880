/*
 * Builds the page's fixed widgets once and then keeps them in step with the presentation that the
 * workspace hands out. Input from buttons, the goal picker and the rows goes into the workspace;
 * its change handler asks m_render for a pass, and render() fetches the presentation again and
 * gives it to one step per page part. Those steps update widgets in place, or compare a text key
 * and rebuild a part when the key differs. Hover takes a shorter path past render(), straight to
 * the rows concerned. Meter and row lists hold a reference to the workspace's hover, so they must
 * be destroyed before the workspace.
 */
#include "screens/views/makeroom/MakeRoomView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/AccessibilityAnnouncer.h"
#include "design/views/BottomBars.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/EmptyState.h"
#include "design/views/FrostedBarBackground.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/QtText.h"
#include "design/views/SheetHost.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "screens/clean/AccessAdviceRefresher.h"
#include "screens/clean/CleanStatusModelAdapter.h"
#include "screens/makeroom/MakeRoomModelAdapter.h"
#include "screens/makeroom/MakeRoomWorkspace.h"
#include "screens/views/clean/CleanupStatusRow.h"
#include "screens/views/clean/ScanLimitationsSheet.h"
#include "screens/views/clean/UnscannedLocationsNotice.h"
#include "screens/views/makeroom/MakeRoomGoalMeter.h"
#include "screens/views/makeroom/MakeRoomGoalPicker.h"
#include "screens/views/makeroom/MakeRoomHeading.h"
#include "screens/views/makeroom/MakeRoomItemRow.h"
#include "screens/views/makeroom/MakeRoomItemSection.h"
#include "screens/views/makeroom/MakeRoomPanels.h"
#include "screens/views/makeroom/MakeRoomRowList.h"

namespace dravik {

namespace {

QColor color(TXColor token) { return DesignContext::shared().color(token); }

// The design context's accessibility settings as the workspace reads them.
class DesignContextAccessibility final : public AccessibilitySettings {
public:
    AccessibilityOptions current() const override { return DesignContext::shared().accessibility(); }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    std::function<void()> m_handler;
};

// How many days a goal buys: the first form that fits on one line, with
// the hourglass; it always speaks the long form.
class RunwayLabel : public QWidget, public AccessibleElement {
public:
    explicit RunwayLabel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("goalRunway"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }
    void setLabel(const MakeRoomRunwayLabel& label) {
        // Each render that has a runway label passes it in again; one with the same forms and help
        // stops here and costs neither a layout nor a repaint.
        if (label.forms == m_label.forms && label.help == m_label.help) return;
        m_label = label;
        setAccessibleName(toQt(label.accessibilityLabel));
        setToolTip(plainToolTip(toQt(label.help)));
        // Both size hints are computed from the forms, so the layout has to ask for them again,
        // besides the repaint.
        updateGeometry();
        update();
    }
    // The form drawn at the current width.
    QString shownForm() const {
        // The first form that fits wins, so the forms must run from longest to shortest. With
        // needed widths of 220, 150 and 90 and a widget 160 wide, the second is drawn. When none
        // fits the last is used, and with no forms the text is empty.
        for (const std::string& form : m_label.forms)
            if (widthOf(toQt(form)) <= width()) return toQt(form);
        return m_label.forms.empty() ? QString() : toQt(m_label.forms.back());
    }
    QSize sizeHint() const override {
        // The preferred width is that of the first form and the minimum that of the last. Between
        // the two the layout can narrow the label, and shownForm() steps down to a shorter form.
        return {m_label.forms.empty() ? 0 : widthOf(toQt(m_label.forms.front())), 20};
    }
    QSize minimumSizeHint() const override {
        return {m_label.forms.empty() ? 0 : widthOf(toQt(m_label.forms.back())), 20};
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double side = SymbolIcon::boxSide(13);
        const QString text = shownForm();
        // Icon and text are placed against the right edge: 200 wide with a form needing 120 puts
        // the icon at 80. If even the last form is too wide, x is negative and the left end is cut
        // off.
        const double x = width() - widthOf(text);
        SymbolIcon::paint(p, QRectF(x, (height() - side) / 2, side, side), m_label.symbol, 13, color(TXColor::secondary));
        p.setFont(DesignFonts::font(TXType::secondary.withMonospacedDigits()));
        p.setPen(color(TXColor::secondary));
        // The rectangle is as wide as the whole widget although it starts after the icon, so it
        // ends beyond the right edge. With left alignment that does not move the text, which fits
        // because widthOf() counted icon, gap and text.
        p.drawText(QRectF(x + side + 5, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }

private:
    static int widthOf(const QString& text) {
        // Font, icon size 13 and gap 5 must match paintEvent(), or the chosen form would not fit
        // where it is drawn. The sum is rounded up and given one spare pixel: an icon box of 16,
        // the gap and a text of 80.3 make 101.3, which becomes 103.
        const QFontMetricsF metrics(DesignFonts::font(TXType::secondary.withMonospacedDigits()));
        return static_cast<int>(std::ceil(SymbolIcon::boxSide(13) + 5 + metrics.horizontalAdvance(text))) + 1;
    }
    MakeRoomRunwayLabel m_label;
};

// The summary bar's glass panel.
class GlassBar : public QWidget {
public:
    explicit GlassBar(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        GlassPanelBackground::paint(p, rect(), 18);
    }
};

// The click is left for the caller to connect. Empty help sets no tooltip, and a null parent is
// allowed when the caller hands the button to another widget afterwards.
TessikButton* makeButton(const MakeRoomButton& b, TessikButtonKind kind, QWidget* parent) {
    auto* button = new TessikButton(toQt(b.title), kind, parent);
    if (b.symbol) button->setSymbol(toQt(*b.symbol));
    if (!b.help.empty()) button->setToolTip(plainToolTip(toQt(b.help)));
    button->setEnabled(b.enabled);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// `model` is copied into both adapters and not moved into either: the order in which the arguments
// are evaluated is unspecified, so a move could leave the other adapter with null. The services
// left empty here are filled in by the constructor below.
MakeRoomView::MakeRoomView(std::shared_ptr<TessikModel> model, std::shared_ptr<MainExecutor> executor,
                           std::shared_ptr<Clock> clock, QWidget* parent)
    : MakeRoomView(std::make_shared<MakeRoomModelAdapter>(model, std::move(clock)),
                   Services{std::make_shared<CleanStatusModelAdapter>(model), std::move(executor), {}, {}}, parent) {}

// The order matters: the workspace takes the accessibility and announcer services, so their
// defaults must exist first; build() needs the workspace's hover for the meter; and render() uses
// the widgets build() made without checking them.
MakeRoomView::MakeRoomView(std::shared_ptr<MakeRoomPort> port, Services services, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("makeRoom"));
    if (!m_services.accessibility) m_services.accessibility = std::make_shared<DesignContextAccessibility>();
    if (!m_services.announcer) m_services.announcer = std::make_shared<AccessibilityAnnouncer>(this);
    m_workspace = std::make_unique<MakeRoomWorkspace>(m_port, m_services.announcer, m_services.accessibility);
    m_workspace->setChangeHandler([this] { m_render.request(); });
    // Hover is observed apart from the change handler, so that moving the pointer touches at most
    // two rows instead of asking for a whole render.
    m_observations.push_back(
        m_workspace->hover().candidateID().observe([this](const std::optional<Uuid>& id) { hoverMoved(id); }));
    build();
    render();
}

MakeRoomView::~MakeRoomView() {
    // Rows and the meter observe the workspace's hover: they go first.
    m_observations.clear();
    // Left to ~QWidget, the children would be deleted after this class's members, the workspace
    // among them, and the meter and rows would be left with a dangling hover reference. Deleting
    // the scroll area takes the meter and all row lists with it while the workspace still exists.
    // The observations are cleared before that so hoverMoved() cannot search lists being
    // destroyed.
    delete m_scroll;
    m_scroll = nullptr;
    delete m_summary;
}

// Goes through the same refresh() as render() but updates no widget, so what is returned can be
// ahead of what the page shows until the next render.
const MakeRoomPresentation& MakeRoomView::presentation() const { return m_workspace->refresh(); }

// Stops at m_sectionsShown because panels beyond it are hidden leftovers whose lists may still
// hold rows from an earlier plan. Null can also mean that the row is listed but is not a widget at
// the moment.
views::MakeRoomItemRow* MakeRoomView::row(const Uuid& id) const {
    for (std::size_t i = 0; i < m_sectionsShown; ++i)
        if (views::MakeRoomItemRow* r = m_rowLists[i]->row(id)) return r;
    return nullptr;
}

// Counts the listed items, whether or not they have a widget, so the result does not change with
// scrolling.
std::size_t MakeRoomView::rowCount() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < m_sectionsShown; ++i) count += m_rowLists[i]->itemCount();
    return count;
}

// Optional: without a host set here, renderSheet() looks for one in the window when it first needs
// it.
void MakeRoomView::setSheetHost(SheetHost* host) { m_sheetHost = host; }

void MakeRoomView::act(MakeRoomAction action) { m_workspace->perform(action); }

void MakeRoomView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_appeared) return;
    // Set before appear(), so that a show event arriving during that call does not start it a
    // second time. Hiding the page and showing it again does not repeat it either.
    m_appeared = true;
    m_workspace->appear();
    render();
}

void MakeRoomView::hoverMoved(const std::optional<Uuid>& id) {
    // Only the rows whose highlight changed repaint.
    const std::optional<Uuid> previous = std::exchange(m_hovered, id);
    // Going from row A to row B repaints both, and leaving A for nothing repaints A alone. Either
    // lookup may give null, since a row scrolled out of reach has no widget to repaint.
    if (previous)
        if (views::MakeRoomItemRow* r = row(*previous)) r->highlightChanged();
    // When the same id is reported again, the lines above have already told the row, so it is not
    // told twice.
    if (id && id != previous)
        if (views::MakeRoomItemRow* r = row(*id)) r->highlightChanged();
}

// Called once, from the constructor. Texts that depend on the presentation start empty, and the
// header, notice, status panels and sections are not made here but by the render steps, which rely
// on the layout positions set up below.
void MakeRoomView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, and without a horizontal bar anything wider
    // is cut off. Widgets on the page therefore have to be able to shrink, as the runway label
    // does.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_frame = new PageColumnLayout(PageColumnLayout::Margins::frame, content);
    auto* column = new QWidget(content);
    // This column holds the header, then the reconnect state if there is one, then the body and a
    // stretch. render() inserts by index, so changing the order here means changing the indices
    // there.
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_frame->addWidget(column);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    m_reconnect = nullptr;
    m_body = new QWidget(column);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);

    // Goal card.
    auto* card = new QWidget();
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(18);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* cardTitle = new MakeRoomHeading(QStringLiteral("How much space do you need?"), TXType::sectionTitle,
                                          TXColor::text, card);
    cardTitle->setAccessibleName(cardTitle->text());
    m_freeLine = new MakeRoomLabel(QString(), TXType::secondary.withMonospacedDigits(), TXColor::secondary, card);
    m_freeLine->setObjectName(QStringLiteral("freeLine"));
    titles->addWidget(cardTitle);
    titles->addWidget(m_freeLine);
    cardColumn->addLayout(titles);

    // Picker, button and runway share this parent so that renderGoalCard() can disable them
    // together with one call.
    m_controls = new QWidget(card);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    // The picker keeps no goal on its own account here: each callback passes the input to the
    // workspace, and the resulting state comes back through setInputs() in renderGoalCard().
    views::MakeRoomGoalPicker::Actions actions;
    actions.choose = [this](std::int64_t g) { m_workspace->setGoal(g); };
    actions.step = [this](std::int64_t d) { m_workspace->stepGoal(d); };
    actions.submit = [this] { m_workspace->applyTypedGoal(); };
    actions.revert = [this] { m_workspace->revertTypedGoal(); };
    actions.edit = [this](const QString& text) { m_workspace->setTypedGoal(text.toStdString()); };
    actions.setFocused = [this](bool focused) { return m_workspace->setTargetFieldFocused(focused); };
    m_picker = new views::MakeRoomGoalPicker(std::move(actions), m_controls);
    controls->addWidget(m_picker, 0, Qt::AlignVCenter);
    m_setGoal = tessikPrimaryAction(QStringLiteral("Set goal"), m_controls);
    m_setGoal->setObjectName(QStringLiteral("setGoal"));
    m_setGoal->setSymbol(QStringLiteral("return"));
    m_setGoal->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_setGoal, &QAbstractButton::clicked, this, [this] { act(MakeRoomAction::applyTypedGoal); });
    controls->addWidget(m_setGoal, 0, Qt::AlignVCenter);
    // Pushes the runway label to the right edge of the card, where it also draws its text
    // right-aligned.
    controls->addStretch(1);
    m_runway = new RunwayLabel(m_controls);
    controls->addWidget(m_runway, 0, Qt::AlignVCenter);
    cardColumn->addWidget(m_controls);

    m_stageArea = new QWidget(card);
    m_stageLayout = new QVBoxLayout(m_stageArea);
    m_stageLayout->setContentsMargins(0, 0, 0, 0);
    m_stageLayout->setSpacing(16);
    m_firstSearch = new QWidget(m_stageArea);
    auto* first = new QHBoxLayout(m_firstSearch);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(16);
    m_findRoom = tessikPrimaryAction(QStringLiteral("Find room"), m_firstSearch);
    m_findRoom->setObjectName(QStringLiteral("findRoom"));
    m_findRoom->setSymbol(QStringLiteral("magnifyingglass"));
    m_findRoom->setControlSize(ControlSize::large);
    m_findRoom->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_findRoom, &QAbstractButton::clicked, this, [this] { act(MakeRoomAction::searchForRoom); });
    first->addWidget(m_findRoom, 0, Qt::AlignVCenter);
    auto* firstNote = new MakeRoomLabel(QStringLiteral("Read-only. Nothing moves until you approve."), TXType::secondary,
                                      TXColor::secondary, m_firstSearch);
    first->addWidget(firstNote, 1, Qt::AlignVCenter);
    // Must stay the first item of the stage layout, with the progress block added after it:
    // renderStageArea() inserts the status panel at index 1, between the two.
    m_stageLayout->addWidget(m_firstSearch);

    m_progress = new QWidget(m_stageArea);
    auto* progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(16);
    // The meter is given a reference to the workspace's hover, which is one of the reasons for the
    // deletes in the destructor.
    m_meter = new views::MakeRoomGoalMeter(m_workspace->hover(), m_progress);
    progress->addWidget(m_meter);
    m_pendingLine = new MakeRoomLabel(QString(), TXType::secondary, TXColor::secondary, m_progress);
    m_pendingLine->setObjectName(QStringLiteral("pendingLine"));
    progress->addWidget(m_pendingLine);
    m_coveredLine = new MakeRoomLabel(QString(), TXType::secondary, TXColor::secondary, m_progress);
    m_coveredLine->setObjectName(QStringLiteral("coveredLine"));
    progress->addWidget(m_coveredLine);
    m_stageLayout->addWidget(m_progress);
    cardColumn->addWidget(m_stageArea);
    m_goalCard = new TXCard(card, 22, m_body);
    m_goalCard->setObjectName(QStringLiteral("goalCard"));
    body->addWidget(m_goalCard);

    m_sectionsBox = new QWidget(m_body);
    auto* sections = new QVBoxLayout(m_sectionsBox);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(16);
    body->addWidget(m_sectionsBox);
    // Its content is fixed here; render() just shows or hides it.
    m_howItWorks = new views::MakeRoomHowItWorks(MakeRoomHowItWorks{}, m_body);
    body->addWidget(m_howItWorks);
    m_searchCard = new views::MakeRoomSearchCard([this](MakeRoomAction a) { act(a); }, m_body);
    body->addWidget(m_searchCard);
    m_column->addWidget(m_body);
    // Takes up the spare height, so that a short page stays at the top of the viewport instead of
    // being spread over it.
    m_column->addStretch(1);

    // Summary bar, below the scroll area in the page column.
    m_summary = new QWidget(this);
    m_summary->setObjectName(QStringLiteral("summaryBar"));
    BottomBars::mark(m_summary);
    auto* inset = new PageColumnLayout(PageColumnLayout::Margins::column, m_summary);
    auto* padded = new QWidget(m_summary);
    auto* paddedLayout = new QVBoxLayout(padded);
    const QMargins shadow = FrostedBarBackground::shadowMargins();
    // The gap of 10 above and below includes the shadow margins: with a shadow of 4 on top and 14
    // at the bottom, this layout adds 6 and 0. The max() keeps a shadow larger than 10 from giving
    // a negative margin.
    paddedLayout->setContentsMargins(0, std::max(0, 10 - shadow.top()), 0,
                                     std::max(0, 10 - shadow.bottom()));
    auto* frosted = new FrostedBarBackground(18, padded);
    auto* frostedLayout = new QVBoxLayout(frosted);
    frostedLayout->setContentsMargins(0, 0, 0, 0);
    auto* glass = new GlassBar(frosted);
    frostedLayout->addWidget(glass);
    auto* bar = new QHBoxLayout(glass);
    bar->setContentsMargins(14, 14, 14, 14);
    bar->setSpacing(14);
    auto* summaryTexts = new QVBoxLayout();
    summaryTexts->setSpacing(2);
    m_summaryTitle = new MakeRoomLabel(QString(), TXType::rowTitle.withWeight(FontWeight::semibold).withMonospacedDigits(),
                                     TXColor::text, glass);
    m_summaryTitle->setObjectName(QStringLiteral("summaryTitle"));
    m_summaryTitle->setLines(DesignLabel::Lines::single);
    m_summaryDetail = new MakeRoomLabel(QString(), TXType::secondary, TXColor::secondary, glass);
    m_summaryDetail->setObjectName(QStringLiteral("summaryDetail"));
    summaryTexts->addWidget(m_summaryTitle);
    summaryTexts->addWidget(m_summaryDetail);
    // The stretch gives the texts all the spare width, while the review button keeps its fixed
    // size.
    bar->addLayout(summaryTexts, 1);
    bar->addSpacing(12);
    m_review = tessikPrimaryAction(QStringLiteral("Review plan"), glass);
    m_review->setObjectName(QStringLiteral("reviewPlan"));
    m_review->setSymbol(QStringLiteral("arrow.right"));
    m_review->setControlSize(ControlSize::large);
    m_review->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_review, &QAbstractButton::clicked, this, [this] { act(MakeRoomAction::reviewPlan); });
    bar->addWidget(m_review, 0, Qt::AlignVCenter);
    paddedLayout->addWidget(frosted);
    inset->addWidget(padded);
    outer->addWidget(m_summary);

    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs a
    // shortcut of its own.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // Limits the shortcut to times when the focus is on this page or inside it, so that it
        // does not fire from elsewhere in the same window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // A shortcut works independently of the button, so it has to check the button's state
            // itself. isVisible() is also false while the summary bar around the button is hidden,
            // which covers a page with no plan to review.
            if (m_review->isVisible() && m_review->isEnabled()) act(MakeRoomAction::reviewPlan);
        });
    }
}

// Can be run any number of times. The header comes first because the reconnect state is inserted
// by its position behind it. renderSheet() comes last because it may call act() on the workspace,
// after which nothing here reads `p` any more.
void MakeRoomView::render() {
    const MakeRoomPresentation& p = m_workspace->refresh();
    m_plan = p.plan;
    renderHeader(p);
    if (p.reconnect) {
        if (!m_reconnect) {
            m_reconnect = new EmptyState(toQt(p.reconnect->symbol), toQt(p.reconnect->title),
                                         toQt(p.reconnect->message), std::nullopt, {}, m_body->parentWidget());
            m_reconnect->setObjectName(QStringLiteral("reconnect"));
            m_column->insertWidget(1, m_reconnect);
        }
        // The body is hidden and not deleted, and the steps below go on updating it, so it is up
        // to date when the reconnect state ends.
        m_body->hide();
        m_reconnect->show();
    } else {
        if (m_reconnect) {
            // deleteLater() waits for the event loop; without the hide() the old state would stay
            // on the page next to the body until then.
            m_reconnect->deleteLater();
            m_reconnect->hide();
            m_reconnect = nullptr;
        }
        m_body->show();
    }
    renderNotice(p);
    renderGoalCard(p);
    renderSections(p);
    m_howItWorks->setVisible(p.howItWorks.has_value());
    m_searchCard->setVisible(p.searchCard.has_value());
    if (p.searchCard) m_searchCard->setCard(*p.searchCard);
    renderSummary(p);
    renderSheet(p);
}

// The key is made of the title, the subtitle and whether a search button exists and is enabled,
// such as "Title\nSubtitle\nsearch+". While it is unchanged the header stays, and with it any
// keyboard focus on its button; otherwise a whole new header is put in its place.
void MakeRoomView::renderHeader(const MakeRoomPresentation& p) {
    std::string key = p.header.title + '\n' + p.header.subtitle;
    if (p.header.searchAgain) key += p.header.searchAgain->enabled ? "\nsearch+" : "\nsearch-";
    if (key == m_headerKey && m_header) return;
    m_headerKey = key;
    // Refers to the button of the header being built now, and stays null when that header has
    // none.
    m_searchAgain = nullptr;
    if (p.header.searchAgain) {
        m_searchAgain = makeButton(*p.header.searchAgain, TessikButtonKind::secondary, nullptr);
        m_searchAgain->setObjectName(QStringLiteral("searchAgain"));
        connect(m_searchAgain, &QAbstractButton::clicked, this, [this] { act(MakeRoomAction::searchForRoom); });
    }
    auto* header = new PageHeader(toQt(p.header.title), toQt(p.header.subtitle), std::nullopt,
                                  m_searchAgain, m_body->parentWidget());
    placePageHeader(m_column, m_header, header);
    m_header = header;
}

// The key combines kind and enabled state, such as "unscanned+" or "stopped-". It stays empty when
// there is no notice, and also for unscanned locations without a status service, since that notice
// is built from the service's snapshot.
void MakeRoomView::renderNotice(const MakeRoomPresentation& p) {
    std::string key;
    if (p.incompleteNotice) {
        const bool unscanned = p.incompleteNotice->kind == MakeRoomIncompleteNotice::Kind::unscannedLocations;
        if (!unscanned || m_services.status)
            key = (unscanned ? "unscanned" : "stopped") + std::string(p.incompleteNotice->enabled ? "+" : "-");
    }
    if (key == m_noticeKey) {
        // m_unscanned is set only under a non-empty key, and the key has not changed, so
        // incompleteNotice is known to hold a value here. The widget takes the new snapshot and
        // detail in place.
        if (m_unscanned && m_services.status) m_unscanned->setSnapshot(m_services.status->snapshot(), p.incompleteNotice->detail);
        return;
    }
    m_noticeKey = key;
    if (m_notice) {
        // Hidden at once because deletion is put off. Putting it off lets the old notice finish if
        // a click on its own button is what led to this pass.
        m_notice->hide();
        m_notice->deleteLater();
    }
    m_notice = nullptr;
    m_stoppedRow = nullptr;
    m_unscanned = nullptr;
    if (key.empty()) return;
    const MakeRoomIncompleteNotice& n = *p.incompleteNotice;
    if (n.kind == MakeRoomIncompleteNotice::Kind::unscannedLocations) {
        UnscannedLocationsNotice::Callbacks callbacks;
        // The action is captured by value: `n` refers into the presentation, which may have been
        // replaced by the time the button is clicked.
        callbacks.scanAgain = [this, a = n.scanAgain] { act(a); };
        callbacks.review = [this, a = n.review.value_or(MakeRoomAction::showScanLimitations)] { act(a); };
        m_unscanned = new UnscannedLocationsNotice(m_services.status, m_services.executor,
                                                   m_services.status->snapshot(), n.detail, n.scanAgainTitle,
                                                   std::move(callbacks), AccessAdviceRefresher::liveResolver(), m_body);
        m_notice = m_unscanned;
    } else {
        CleanupStatusRowPresentation row;
        row.symbol = n.symbol;
        row.title = n.title;
        row.detail = n.detail;
        row.tint = n.tint;
        row.actionTitle = n.scanAgainTitle;
        row.action = [this, a = n.scanAgain] { act(a); };
        m_stoppedRow = new CleanupStatusRow(std::move(row), m_body);
        m_notice = m_stoppedRow;
    }
    m_notice->setObjectName(QStringLiteral("incompleteNotice"));
    m_notice->setEnabled(n.enabled);
    // Index 0 puts the notice above the goal card. The cast holds because build() gave the body a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(m_body->layout())->insertWidget(0, m_notice);
}

void MakeRoomView::renderGoalCard(const MakeRoomPresentation& p) {
    m_goalCard->setVisible(p.goalCard.has_value());
    // renderStageArea() dereferences goalCard unchecked, so it must be called from behind this
    // test.
    if (!p.goalCard) return;
    const MakeRoomGoalCard& c = *p.goalCard;
    m_freeLine->setText(toQt(c.freeLine));
    m_controls->setEnabled(c.controlsEnabled);
    m_picker->setInputs(c.picker);
    m_setGoal->setVisible(c.setGoal.has_value());
    if (c.setGoal) {
        m_setGoal->setEnabled(c.setGoal->enabled);
        m_setGoal->setToolTip(plainToolTip(toQt(c.setGoal->help)));
    }
    m_runway->setVisible(c.runway.has_value());
    // RunwayLabel is local to this source file, so the member has a more general type. The cast
    // holds because build() is the one place that assigns it.
    if (c.runway) static_cast<RunwayLabel*>(m_runway)->setLabel(*c.runway);
    renderStageArea(p);
}

void MakeRoomView::renderStageArea(const MakeRoomPresentation& p) {
    const MakeRoomGoalCard& c = *p.goalCard;
    m_firstSearch->setVisible(c.firstSearch.has_value());
    if (c.firstSearch) m_findRoom->setEnabled(c.firstSearch->button.enabled);

    showPanel(m_stagePanel, c.panel ? &*c.panel : nullptr, m_stageLayout, 1, QStringLiteral("stagePanel"));

    m_progress->setVisible(c.progress.has_value());
    const MakeRoomProgressBlock* block = c.progress ? &*c.progress : nullptr;
    // Without a progress block the meter is left as it was, hidden along with its parent.
    if (block) m_meter->setPresentation(block->meter, p.meterChange.has_value(), p.startsGlint);
    m_pendingLine->setVisible(block && block->pendingLine);
    if (block && block->pendingLine) m_pendingLine->setText(toQt(*block->pendingLine));
    m_coveredLine->setVisible(block && block->coveredLine);
    if (block && block->coveredLine) m_coveredLine->setText(toQt(*block->coveredLine));
    // Index -1 appends the panel, so it comes after the pending and covered lines.
    showPanel(m_nextStep, block && block->nextStep ? &*block->nextStep : nullptr,
              static_cast<QBoxLayout*>(m_progress->layout()), -1, QStringLiteral("nextStep"));
}

// `panel` in the slot: the panel on show takes it in place, a new one goes
// at `index` of `layout`, none deletes it.
void MakeRoomView::showPanel(views::MakeRoomStatusPanel*& slot, const MakeRoomStatusPanel* panel, QBoxLayout* layout,
                             int index, const QString& name) {
    // `slot` is a reference to the member, so resetting it here makes the next panel a new widget.
    // Deleting a null slot does nothing, so a panel that was never shown needs no test.
    if (!panel) {
        delete slot;
        slot = nullptr;
    } else if (slot) {
        slot->setPanel(*panel);
    } else {
        // The new panel's parent is the widget that owns `layout`, so the layout must already be
        // installed on one.
        slot = new views::MakeRoomStatusPanel(*panel, [this](MakeRoomAction a) { act(a); }, layout->parentWidget());
        slot->setObjectName(name);
        layout->insertWidget(index, slot);
    }
}

void MakeRoomView::renderSections(const MakeRoomPresentation& p) {
    // A focused row that moves to another panel keeps the focus there.
    std::optional<Uuid> focused;
    // The focus widget is looked up across the whole application, so a row in some other view is
    // ruled out by ancestry. The id is copied now because the row widget may be recycled for
    // another item when the lists are filled below.
    if (auto* f = qobject_cast<views::MakeRoomItemRow*>(QApplication::focusWidget()); f && isAncestorOf(f))
        focused = f->id();
    auto* layout = static_cast<QVBoxLayout*>(m_sectionsBox->layout());
    // Adds panels until there are enough and never removes one. m_sections, m_rowLists and
    // m_sectionKeys grow together, and the same index means the same panel in all three.
    while (m_sections.size() < p.sections.size()) {
        auto* section = new views::MakeRoomItemSection(m_sectionsBox);
        layout->addWidget(section);
        views::MakeRoomItemRow::Actions actions;
        actions.toggle = [this](const ScanCandidate& candidate) { m_workspace->toggle(candidate); };
        actions.inspect = [this](const Uuid& id) { m_workspace->inspect(id); };
        auto* list = new views::MakeRoomRowList(m_workspace->hover(), std::move(actions), section);
        list->followScrolling(m_scroll);
        section->rowsLayout()->addWidget(list);
        m_sections.push_back(section);
        m_rowLists.push_back(list);
        // Every key fillSection() builds contains line breaks, so this one can never match, and a
        // new panel is always filled on its first pass.
        m_sectionKeys.emplace_back("\x01");
    }
    // A panel no longer presented is hidden, not deleted: taking the last
    // item out of a panel and putting it back shows the same widgets again.
    m_sectionsShown = p.sections.size();
    // With three panels made and two presented, the first two are filled and shown and the third
    // is hidden with its old content and key, ready for reuse.
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (i < m_sectionsShown) fillSection(i, p.sections[i], p);
        m_sections[i]->setVisible(i < m_sectionsShown);
    }
    m_sectionsBox->setVisible(!p.sections.empty());
    // Runs when no shown list has a widget for the id any more. materialise() makes one even for a
    // row far out of view and gives null in a list without that item, so an id listed nowhere sets
    // no focus.
    if (focused && !row(*focused))
        for (std::size_t i = 0; i < m_sectionsShown; ++i)
            if (views::MakeRoomItemRow* r = m_rowLists[i]->materialise(*focused)) {
                r->setFocus(Qt::OtherFocusReason);
                break;
            }
}

void MakeRoomView::fillSection(std::size_t index, const MakeRoomSection& section, const MakeRoomPresentation& p) {
    views::MakeRoomItemSection* widget = m_sections[index];
    views::MakeRoomRowList* list = m_rowLists[index];
    // Done on every pass, ahead of the key test, because the key says nothing about the rows,
    // their enabled state or the current time. Passing the plan along keeps the candidates the
    // groups refer to alive.
    list->setRows({p.plan, section.groups, p.rowsEnabled, p.now});

    // What decides the panel's other widgets; the rows are the list's.
    std::string key = section.title + '\n' + section.subtitle + '\n';
    // The "e:", "m:" and "n:" marks keep the same words in different places apart: "x" as the
    // empty text and "x" as the note give different keys. A new text in the panel's header or
    // footer has to be added here too, or a change to it alone would not be shown.
    if (section.reset) key += "reset\n";
    key += "e:" + section.emptyText.value_or("") + "\nm:" + (section.showMore ? section.showMore->title : "") +
           "\nn:" + section.note.value_or("");
    if (key == m_sectionKeys[index]) return;
    m_sectionKeys[index] = key;

    QWidget* trailing = nullptr;
    if (section.reset) {
        auto* reset = new TessikLinkButton(toQt(section.reset->title));
        reset->setObjectName(QStringLiteral("resetPlan"));
        reset->setHelp(toQt(section.reset->help));
        connect(reset, &QAbstractButton::clicked, this, [this, a = section.reset->action] { act(a); });
        trailing = reset;
    }
    widget->setHeader(section.title, section.subtitle, trailing);

    // Everything after the list goes; the list stays first.
    QVBoxLayout* rows = widget->rowsLayout();
    // Taking index 1 again and again works because the remaining items move up, and index 0, the
    // row list, is never touched. takeAt() hands over the layout item but deleting that does not
    // delete its widget, so both are disposed of, the widget later in case its own click led here.
    while (rows->count() > 1) {
        QLayoutItem* item = rows->takeAt(1);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (section.emptyText) {
        auto* empty = new MakeRoomLabel(toQt(*section.emptyText), TXType::secondary, TXColor::secondary, widget);
        empty->setObjectName(QStringLiteral("sectionEmpty"));
        empty->setContentsMargins(18, 14, 18, 14);
        rows->addWidget(empty);
    }
    if (section.showMore || section.note) {
        auto* foot = new QWidget(widget);
        auto* footLayout = new QHBoxLayout(foot);
        footLayout->setContentsMargins(18, 10, 18, 12);
        footLayout->setSpacing(8);
        if (section.note) {
            auto* note = new MakeRoomLabel(toQt(*section.note), TXType::metadata, TXColor::secondary, foot);
            note->setObjectName(QStringLiteral("sectionNote"));
            footLayout->addWidget(note, 1);
        } else {
            // Without a note, the stretch takes its place and keeps the "show more" link at the
            // right edge.
            footLayout->addStretch(1);
        }
        if (section.showMore) {
            auto* more = new TessikLinkButton(toQt(section.showMore->title), foot);
            more->setObjectName(QStringLiteral("showMore"));
            connect(more, &QAbstractButton::clicked, this, [this, a = section.showMore->action] { act(a); });
            footLayout->addWidget(more);
        }
        rows->addWidget(foot);
    }
}

void MakeRoomView::renderSummary(const MakeRoomPresentation& p) {
    m_summary->setVisible(p.summaryBar.has_value());
    // A hidden bar keeps its last texts, and summaryTitle() and summaryDetail() go on returning
    // them.
    if (!p.summaryBar) return;
    const MakeRoomSummaryBar& bar = *p.summaryBar;
    m_summaryTitle->setText(toQt(bar.title));
    m_summaryDetail->setText(toQt(bar.detail));
    m_review->setEnabled(bar.review.enabled);
    m_review->setToolTip(plainToolTip(toQt(bar.review.help)));
}

QString MakeRoomView::summaryTitle() const { return m_summaryTitle->text(); }
QString MakeRoomView::summaryDetail() const { return m_summaryDetail->text(); }

void MakeRoomView::renderSheet(const MakeRoomPresentation& p) {
    // Opens the sheet but never closes it. The test of m_sheet keeps later renders from opening a
    // second one while the first is up.
    if (!p.showsScanLimitations || m_sheet || !m_services.status) return;
    if (!m_sheetHost && window()) m_sheetHost = window()->findChild<SheetHost*>();
    if (!m_sheetHost) {
        // With nowhere to show the sheet, the workspace is told that it is closed, so its state
        // does not claim a sheet that nobody sees.
        act(MakeRoomAction::closeScanLimitations);
        return;
    }
    m_sheet = ScanLimitationsSheet::present(*m_sheetHost, m_services.status, m_services.executor,
                                            AccessAdviceRefresher::liveResolver(),
                                            [self = QPointer<MakeRoomView>(this)] {
                                                // The sheet belongs to a host outside this view and
                                                // may outlive it; the QPointer is then null and
                                                // closing the sheet does nothing here.
                                                if (self) self->act(MakeRoomAction::closeScanLimitations);
                                            });
}

}  // namespace dravik
