/*
 * Builds the Storage Story page and keeps it in step with its page object, m_page, which holds the
 * state and carries out what the buttons ask for. Changes in the model, the page state or the
 * scanning flag request a flush; flush() tells m_page and then renders what it presents. render()
 * shows a message, the scan's progress or the content, whichever the presentation has. The message
 * card, progress view and timeline are reused between renders, while the hero's upper part, its
 * prompt, the change card and the rewound notice are made anew and swapped in by replace().
 */
#include "storage/views/StorageStoryView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/views/BoxLayouts.h"
#include "design/views/DesignAnimation.h"
#include "design/TXType.h"
#include "design/views/DesignLabel.h"
#include "design/views/Divider.h"
#include "design/views/EmptyState.h"
#include "design/views/InlineNotice.h"
#include "design/views/PageHeader.h"
#include "design/views/ScrollPage.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "diskmap/DiskMapSession.h"
#include "platform/Paths.h"
#include "storage/FileProbe.h"
#include "storage/StoryMapActivity.h"
#include "storage/StoryPort.h"
#include "storage/views/StoragePainting.h"
#include "storage/views/StoryChangeCard.h"
#include "storage/views/StoryChangeRows.h"
#include "storage/views/StoryMapUpdateControl.h"
#include "storage/views/StoryTimelineSection.h"

namespace dravik {
namespace {

using StoragePainting::text;

constexpr FontSpec kHeadline{27, FontWeight::semibold};
// Showing more or fewer changes: ease-in-out over 0.18 seconds.
constexpr int kShowMoreMs = 180;

QWidget* divider(QWidget* parent) { return new Divider(parent); }


}  // namespace

// `model` is copied into m_model because m_page needs it too. Without a `probe` the system's is
// used, and an empty `home` falls back to Paths::home().
StorageStoryView::StorageStoryView(std::shared_ptr<StoryPort> model, Workspace& workspace, Factories factories,
                                   QWidget* picker, std::optional<std::string> rewoundTo, QWidget* parent,
                                   const FileProbe* probe, std::string home)
    : QWidget(parent),
      m_model(model),
      m_factories(std::move(factories)),
      m_page(model, workspace, probe ? *probe : FileProbe::system(), home.empty() ? Paths::home() : std::move(home),
             std::move(rewoundTo)) {
    setObjectName(QStringLiteral("storageStory"));
    const ScrollPage scrollPage = ScrollPage::install(this);
    m_scroll = scrollPage.scroll;
    QWidget* page = scrollPage.body;
    // Both the factory and the bar it returns are optional. The bar goes into the outer layout,
    // not into the column with the page's content.
    if (m_factories.listBar) {
        if (QWidget* bar = m_factories.listBar(this)) scrollPage.outer->addWidget(bar);
    }

    scrollPage.column->addWidget(new PageHeader(QStringLiteral("Storage Story"),
                                                QStringLiteral("Your storage over time"), std::nullopt, picker,
                                                page));

    // The scanning row.
    m_scanningRow = new QWidget(page);
    m_scanningRow->setObjectName(QStringLiteral("scanningRow"));
    auto* scanLine = new QHBoxLayout(m_scanningRow);
    scanLine->setContentsMargins(0, 0, 0, 14);
    scanLine->setSpacing(10);
    auto* busy = new QProgressBar(m_scanningRow);
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 6);
    scanLine->addWidget(busy, 0, Qt::AlignVCenter);
    scanLine->addWidget(new DesignLabel(QStringLiteral("Refreshing storage totals… You can leave this page while the "
                                                       "scan continues."),
                                        TXType::secondary, TXColor::secondary, m_scanningRow),
                        1);
    auto* stop = new TessikLinkButton(QStringLiteral("Stop scan"), m_scanningRow);
    stop->setObjectName(QStringLiteral("stopScan"));
    connect(stop, &QAbstractButton::clicked, this, [this] { m_page.stopScan(); });
    scanLine->addWidget(stop, 0, Qt::AlignVCenter);
    scrollPage.column->addWidget(m_scanningRow);

    // Holds the message, the scan's progress and the content in one column; render() decides which
    // of them are visible.
    auto* body = new QWidget(page);
    m_body = column(body, 0);
    scrollPage.column->addWidget(body);
    // Takes up the spare height, so that a short page stays at the top.
    scrollPage.column->addStretch(1);

    // The Story itself; its hero card and timeline stay across renders.
    m_content = new QWidget(body);
    m_contentStack = column(m_content, 12);
    auto* heroBody = new QWidget;
    m_heroStack = column(heroBody, 14);
    m_heroCard = new TXCard(heroBody, 22, m_content);
    m_heroCard->setObjectName(QStringLiteral("storyHero"));
    m_contentStack->addWidget(m_heroCard);
    m_footerRow = new QWidget(m_content);
    auto* footerLine = new QHBoxLayout(m_footerRow);
    footerLine->setContentsMargins(4, 2, 4, 0);
    footerLine->setSpacing(6);
    footerLine->addWidget(new SymbolGlyph(QStringLiteral("lock.shield"), TXType::metadata.size, TXColor::secondary,
                                          m_footerRow));
    m_footer = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_footerRow);
    m_footer->setObjectName(QStringLiteral("storyFooter"));
    footerLine->addWidget(m_footer, 1);
    // The footer row marks the end of the content: renderContent() looks up its index to place the
    // change card and the rewound notice above it, so it must stay in this layout.
    m_contentStack->addWidget(m_footerRow);
    m_body->addWidget(m_content);

    // The observers end in the same request to m_flush rather than rendering themselves, so there
    // is one path to a new render.
    m_observations.push_back(m_model->observeChanges([this] { m_flush.request(); }));
    m_observations.push_back(m_page.observeState([this] { m_flush.request(); }));
    const DiskMapSession& session = m_model->diskMapSession();
    auto tell = [this](const auto&) { m_flush.request(); };
    m_observations.push_back(session.isScanning().observe(tell));
    // With `this` as the context object, Qt drops the connection when the view is destroyed; the
    // application object outlives it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationBecameActive();
    });
    // Fills the page at once; later renders come through flush().
    render();
}

StorageStoryView::~StorageStoryView() = default;

void StorageStoryView::flush() {
    // The page takes in the change first, because render() shows whatever it then presents.
    m_page.changed();
    render();
}

void StorageStoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each show, so also when the page comes back after being hidden, not just the first
    // time.
    m_page.shown();
}

void StorageStoryView::applicationBecameActive() { m_page.becameActive(); }

// Puts `fresh` where the slot's old widget was; `index` counts only when the slot is empty, and a
// null `fresh` just empties it. The old widget stays in the layout, hidden, until it is deleted:
// replaced at 2, it sits at 3 for a while. Callers should therefore find places with indexOf() and
// not by counting visible widgets.
void StorageStoryView::replace(QWidget*& slot, QWidget* fresh, QVBoxLayout* layout, int index) {
    if (slot) {
        index = layout->indexOf(slot);
        slot->hide();
        slot->deleteLater();  // may be inside its own button's click
    }
    slot = fresh;
    if (!fresh) return;
    layout->insertWidget(index, fresh);
    // Made without a parent and then placed: shown with the page.
    fresh->show();
}

void StorageStoryView::render() {
    // Kept in a member, and replaced at each render; callbacks that outlive a render must copy
    // what they need from it.
    m_presentation = m_page.present();
    const StoryPagePresentation& p = m_presentation;
    m_scanningRow->setVisible(p.scanningRow.has_value());

    const bool hasMessage = p.message.has_value();
    // The title stands for the whole message: while it is unchanged the card is kept, and it is
    // reused after having been hidden. The button's action is fixed when the card is made, so
    // messages that act differently need different titles.
    if (hasMessage && p.message->title != m_messageTitle) {
        m_messageTitle = p.message->title;
        const bool failure = p.body == StoryPagePresentation::Body::loadFailure;
        auto* state = new EmptyState(text(p.message->symbol), text(p.message->title), text(p.message->message),
                                     text(p.message->actionTitle), [this, failure] {
                                         if (failure)
                                             m_page.openSettings();
                                         else
                                             m_page.scan();
                                     });
        m_messageButton = state->button();
        auto* card = new TXCard(state, 20);
        card->setObjectName(failure ? QStringLiteral("storyLoadFailure") : QStringLiteral("storyEmpty"));
        replace(m_message, card, m_body, 0);
    } else if (hasMessage && p.body == StoryPagePresentation::Body::empty && m_messageButton) {
        // The button's title can change under the same message title, so it is updated in place
        // without a new card.
        m_messageButton->setTitle(text(p.message->actionTitle));
    }
    if (m_message) m_message->setVisible(hasMessage);

    const bool progress = p.body == StoryPagePresentation::Body::scanProgress;
    // Made when first needed and then kept. If the factory returns null, it is asked again at the
    // next render that shows progress.
    if (progress && !m_scanProgress && m_factories.scanProgress) {
        m_scanProgress = m_factories.scanProgress(m_body->parentWidget());
        if (m_scanProgress) m_body->addWidget(m_scanProgress);
    }
    if (m_scanProgress) m_scanProgress->setVisible(progress);

    // Without content the old widgets are only hidden; they stay as last rendered until content
    // returns.
    m_content->setVisible(p.content.has_value());
    if (p.content) renderContent(*p.content);
    m_footer->setText(text(p.footer));
}

// Returns a widget without a parent; renderContent() gives it one and places it.
QWidget* StorageStoryView::heroUpper(const StoryHeroPresentation& hero) {
    auto* upper = new QWidget;
    auto* stack = column(upper, 14);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(14);
    auto* label = new StoryLabelView(hero.label, TXType::secondary.withWeight(FontWeight::semibold), upper);
    label->setObjectName(QStringLiteral("heroLabel"));
    titles->addWidget(label);
    if (hero.headline) {
        auto* headline = new StoryHeading(text(*hero.headline), kHeadline, upper);
        headline->setObjectName(QStringLiteral("heroHeadline"));
        titles->addWidget(headline);
    }
    top->addLayout(titles, 1);
    top->addSpacing(12);
    auto* update = new StoryMapUpdateControl(StoryMapActivity::of(m_model->diskMapSession()),
                                             text(hero.updateTitle), hero.updateDisabled,
                                             [this] { m_page.updateMap(); }, upper);
    update->setObjectName(QStringLiteral("mapUpdate"));
    top->addWidget(update, 0, Qt::AlignTop);
    stack->addLayout(top);

    const FontSpec lineFont = TXType::metadata.withWeight(FontWeight::semibold);
    if (hero.capacitySummary) {
        auto* summary = new DesignLabel(text(*hero.capacitySummary), TXType::secondary.withMonospacedDigits(),
                                        TXColor::secondary, upper);
        summary->setObjectName(QStringLiteral("capacitySummary"));
        stack->addWidget(summary);
    }
    if (hero.checkAgain) stack->addWidget(new DesignLabel(text(*hero.checkAgain), TXType::secondary, TXColor::secondary, upper));
    if (hero.availableCapacity) stack->addWidget(new StoryLabelView(*hero.availableCapacity, lineFont, upper));
    if (hero.runwayLine) {
        auto* runway = new StoryLabelView(*hero.runwayLine, lineFont, upper);
        runway->setObjectName(QStringLiteral("runwayLine"));
        stack->addWidget(runway);
    }
    // The previous button belongs to the upper part about to be replaced, so the pointer is
    // cleared even when no new button follows.
    m_makeRoom = nullptr;
    if (hero.makeRoom) {
        m_makeRoom = tessikPrimaryAction(text(hero.makeRoom->title), upper);
        m_makeRoom->setObjectName(QStringLiteral("makeRoom"));
        m_makeRoom->setSymbol(QStringLiteral("arrow.down.right.and.arrow.up.left"));
        // The target is copied into the callback, since `hero` refers to the presentation that the
        // next render replaces.
        connect(m_makeRoom, &QAbstractButton::clicked, this,
                [this, target = hero.makeRoom->targetBytes] { m_page.makeRoom(target); });
        stack->addWidget(m_makeRoom, 0, Qt::AlignLeft);
    }
    return upper;
}

// Null means no prompt, which replace() takes as an empty slot.
QWidget* StorageStoryView::heroPrompt(const StoryHeroPresentation& hero) {
    if (!hero.detailsPrompt) return nullptr;
    auto* prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("detailsPrompt"));
    auto* stack = column(prompt, 14);
    stack->addWidget(divider(prompt));
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new StoryIconTile(QStringLiteral("circle.hexagongrid"), TXColor::accentDeep, 16, prompt,
                                      TXColor::accentSoft));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DesignLabel(text(hero.detailsPrompt->title), TXType::rowTitle.withWeight(FontWeight::semibold),
                                     TXColor::text, prompt));
    texts->addWidget(new DesignLabel(text(hero.detailsPrompt->message), TXType::metadata, TXColor::secondary, prompt));
    line->addLayout(texts, 1);
    line->addSpacing(12);
    stack->addLayout(line);
    return prompt;
}

// Works down the hero card first, then the stack below it. The hero's upper part has to be in
// place before the timeline, which is inserted relative to it.
void StorageStoryView::renderContent(const StoryContentPresentation& c) {
    QWidget* heroBody = static_cast<TXCard*>(m_heroCard)->content();
    QWidget* upper = heroUpper(c.hero);
    upper->setParent(heroBody);
    replace(m_heroUpper, upper, m_heroStack, 0);

    if (c.timeline) {
        // Made once and then fed through setInputs(): a new section at each render would lose
        // keyboard focus and a drag under way in the old one.
        if (!m_timeline) {
            m_timelineDivider = divider(heroBody);
            m_heroStack->insertWidget(m_heroStack->indexOf(m_heroUpper) + 1, m_timelineDivider);
            StoryTimelineSection::Actions actions;
            actions.setTimelineRange = [this](StoryTimelineRange range) { m_page.setRange(range); };
            actions.setSelectedPointID = [this](const std::optional<std::string>& id) { m_page.select(id); };
            m_timeline = new StoryTimelineSection(*c.timeline, std::move(actions), heroBody);
            m_heroStack->insertWidget(m_heroStack->indexOf(m_timelineDivider) + 1, m_timeline);
        } else {
            m_timeline->setInputs(*c.timeline);
        }
    }
    // Hidden together with its divider when there is no timeline, and kept for when one returns.
    if (m_timeline) {
        m_timeline->setVisible(c.timeline.has_value());
        m_timelineDivider->setVisible(c.timeline.has_value());
    }
    QWidget* prompt = heroPrompt(c.hero);
    if (prompt) prompt->setParent(heroBody);
    // The count as index appends a first prompt at the end. The divider and timeline are inserted
    // right after the upper part, so the prompt stays below them even if it was there first.
    replace(m_heroPrompt, prompt, m_heroStack, m_heroStack->count());

    // The change section: made anew each time.
    const int at = m_contentStack->indexOf(m_footerRow);
    QWidget* changes = nullptr;
    if (c.changes) {
        StoryChangeCard::Actions actions;
        actions.setScope = [this](StoryChangeScope scope) { m_page.setScope(scope); };
        actions.toggleShowMore = [this] { m_page.toggleShowMore(); };
        actions.updateMap = [this] { m_page.updateMap(); };
        actions.addSafe = [this](const std::vector<ScanCandidate>& candidates) { m_page.addSafe(candidates); };
        actions.openCleanup = [this] { m_page.openCleanup(); };
        actions.perform = [this](StoryRowAction action, const StoryChangeRowPresentation& row) {
            m_page.perform(action, row);
        };
        changes = new StoryChangeCard(*c.changes, StoryMapActivity::of(m_model->diskMapSession()), std::move(actions),
                                      m_content);
    }
    // Showing more or fewer changes eases the new card from the old one's height.
    const bool showMoreToggled = m_changes && changes && m_showsAllChanges != m_page.state().showsAllDomainChanges;
    // Read before replace() takes the old card away. The comparison above needs the flag from the
    // last render, so m_showsAllChanges is updated only after it.
    const int fromHeight = m_changes ? m_changes->height() : 0;
    m_showsAllChanges = m_page.state().showsAllDomainChanges;
    // replace() needs a reference to a QWidget pointer, which a StoryChangeCard pointer cannot
    // bind to, so a local stands in. The cast back holds because the slot then contains either the
    // card made above or null.
    QWidget* changesSlot = m_changes;
    replace(changesSlot, changes, m_contentStack, at);
    m_changes = static_cast<StoryChangeCard*>(changesSlot);
    // showMoreToggled requires both an old and a new card, so m_changes is not null here. Other
    // renders swap the card without easing.
    if (showMoreToggled) DesignAnimation::easeHeight(m_changes, fromHeight, kShowMoreMs);

    QWidget* rewound = nullptr;
    if (c.rewoundNotice) {
        const auto& n = *c.rewoundNotice;
        rewound = new TXCard(new InlineNotice(text(n.symbol), text(n.title), text(n.message), n.tint), 20, m_content);
        rewound->setObjectName(QStringLiteral("rewoundNotice"));
    }
    // A first notice goes in directly above the footer row; a later one takes its predecessor's
    // place, and a missing one removes it.
    replace(m_rewound, rewound, m_contentStack, m_contentStack->indexOf(m_footerRow));
}

}  // namespace dravik
