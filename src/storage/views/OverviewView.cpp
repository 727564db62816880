/*
 * Assembles the page once and afterwards only refreshes it. The constructor builds the header,
 * banner, gap and card, wires their actions to the page object, and subscribes to the sources of
 * change. Each change merely requests a flush, which lets the page react first and then renders
 * its new presentation into the existing widgets. The reconnect message is the exception: it is
 * created when first needed and takes the place of the banner and card while the page is
 * disconnected.
 */
#include "storage/views/OverviewView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignLabel.h"
#include "design/views/EmptyState.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/PageHeader.h"
#include "design/views/ScrollPage.h"
#include "design/views/TessikButton.h"
#include "diskmap/DiskMapSession.h"
#include "storage/ContainerDisksPort.h"
#include "storage/OverviewPort.h"
#include "storage/OverviewPagePresentation.h"
#include "storage/views/CleanupReadyBanner.h"
#include "storage/views/OverviewStorageCard.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using StoragePainting::text;

constexpr int kReconnectHeight = 500;
constexpr int kBannerGap = 14;

}  // namespace

OverviewView::OverviewView(std::shared_ptr<OverviewPort> model, std::shared_ptr<ContainerDisksPort> containers,
                           QWidget* parent, StorageAreaContext context)
    : QWidget(parent), m_model(model), m_containers(containers), m_page(model, containers, std::move(context)) {
    setObjectName(QStringLiteral("overview"));
    const ScrollPage scrollPage = ScrollPage::install(this);
    m_scroll = scrollPage.scroll;
    m_column = scrollPage.column;
    QWidget* column = scrollPage.body;

    // The header's trailing content: the map status and the map button.
    auto* status = new QWidget;
    auto* statusLine = new QHBoxLayout(status);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(14);
    m_mapping = new MappingProgressLabel(std::nullopt, QStringLiteral("Mapping storage"), TXType::metadata, status);
    m_lastMapped = new DesignLabel({}, TXType::metadata, TXColor::secondary, status);
    m_lastMapped->setObjectName(QStringLiteral("lastMapped"));
    m_lastMapped->setLines(DesignLabel::Lines::single);
    m_lastMapped->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_mapButton = tessikSecondaryAction({}, status);
    m_mapButton->setObjectName(QStringLiteral("mapButton"));
    connect(m_mapButton, &QAbstractButton::clicked, this, [this] { m_page.refreshStorageMap(); });
    statusLine->addWidget(m_mapping, 0, Qt::AlignVCenter);
    statusLine->addWidget(m_lastMapped, 0, Qt::AlignVCenter);
    statusLine->addWidget(m_mapButton, 0, Qt::AlignVCenter);
    // A default-constructed presentation supplies the title and subtitle. The header is built from
    // it once, and render() updates only the status widgets inside it.
    const OverviewPagePresentation heading;
    m_column->addWidget(new PageHeader(QString::fromStdString(heading.title), QString::fromStdString(heading.subtitle),
                                       std::nullopt, status, column));

    m_banner = new CleanupReadyBanner({}, [this] { m_page.openCleanup(); }, column);
    m_column->addWidget(m_banner);
    // The gap is a widget of its own so that it can disappear together with the banner; fixed
    // layout spacing would remain above the card.
    m_bannerGap = new QWidget(column);
    m_bannerGap->setFixedHeight(kBannerGap);
    m_column->addWidget(m_bannerGap);

    // The card gets callbacks instead of the page, so every user action passes through m_page,
    // whose state changes come back through observeState below.
    OverviewStorageCard::Actions actions;
    actions.makeRoom = [this](std::int64_t goal) { m_page.makeRoom(goal); };
    actions.select = [this](OverviewStorageKind kind) { m_page.select(kind); };
    actions.detail.openStory = [this] { m_page.openStory(); };
    actions.detail.toggleOwner = [this](const std::string& id) { m_page.toggleOwner(id); };
    actions.detail.openOwner = [this](const OverviewStorageOwner& owner, const OverviewStorageOwnerDetail& detail) {
        m_page.open(owner, detail);
    };
    actions.detail.nextStep = [this](OverviewNextStep::Action action) { m_page.performNextStep(action); };
    m_card = new OverviewStorageCard(std::move(actions), column);
    m_column->addWidget(m_card);
    m_column->addStretch(1);

    // All sources share one request, so several changes in the same turn lead to a single render.
    // The observations are kept as a member for as long as the view lives.
    m_observations.push_back(m_model->observeChanges([this] { m_flush.request(); }));
    m_observations.push_back(m_containers->observeChanges([this] { m_flush.request(); }));
    m_observations.push_back(m_page.observeState([this] { m_flush.request(); }));
    const DiskMapSession& session = m_model->diskMapSession();
    auto tell = [this](const auto&) { m_flush.request(); };
    m_observations.push_back(session.presentation().observe(tell));
    m_observations.push_back(session.isScanning().observe(tell));
    m_observations.push_back(session.overviewSnapshot().observe(tell));
    m_observations.push_back(session.mappingProgress().observe(tell));
    m_observations.push_back(session.lastMappedAt().observe(tell));
    // Fills the widgets right away, so the view and its accessors have content before the first
    // change arrives.
    render();
}

OverviewView::~OverviewView() = default;

// The page must react to the change before it is presented; in the opposite order render() would
// show the state from before that reaction.
void OverviewView::flush() {
    m_page.changed();
    render();
}

void OverviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_page.shown();
    m_flush.request();
}

void OverviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_page.hidden();
}

// The presentation depends on the panels' width and the view's height, so a new size can change
// it. Going through the request also merges a burst of resizes.
void OverviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_flush.request();
}

// The title is the key: while it stays the same the existing message is reused, and a different
// title replaces the widget.
void OverviewView::placeReconnect(const OverviewDisconnectedMessage& message) {
    if (m_reconnect && m_reconnectTitle == message.title) return;
    // Deleting a null pointer on first use is harmless, and a deleted widget leaves the layout by
    // itself, so the positions below are correct again.
    delete m_reconnect;
    m_reconnectTitle = message.title;
    m_reconnect = new EmptyState(text(message.symbol), text(message.title), text(message.message), std::nullopt, {},
                                 m_card->parentWidget());
    m_reconnect->setObjectName(QStringLiteral("reconnect"));
    m_reconnect->setMinimumHeight(kReconnectHeight);
    // Position 1 is directly beneath the page header, which the constructor added first at
    // position 0.
    m_column->insertWidget(1, m_reconnect);
}

void OverviewView::render() {
    // Before the first layout the panels may have no width yet; the card's own width then stands
    // in.
    const int panelsWidth = m_card->panels()->width() > 0 ? m_card->panels()->width() : m_card->width();
    m_presentation = m_page.present(panelsWidth, height());
    const OverviewPagePresentation& p = m_presentation;

    const OverviewMapStatus& status = p.mapStatus;
    m_mapping->setVisible(status.isMapping);
    m_mapping->setProgress(status.progress);
    m_lastMapped->setVisible(!status.isMapping);
    m_lastMapped->setText(text(status.lastMappedLabel));
    m_mapButton->setVisible(status.showsButton);
    m_mapButton->setTitle(text(status.buttonTitle));
    m_mapButton->setSymbol(text(status.buttonSymbol));
    m_mapButton->setEnabled(status.buttonEnabled);

    // The header above is already up to date at this point. Returning early leaves the banner and
    // card with their last contents, hidden, until a connected presentation fills them again.
    if (p.disconnected) {
        placeReconnect(*p.disconnected);
        m_reconnect->show();
        m_banner->hide();
        m_bannerGap->hide();
        m_card->hide();
        return;
    }
    // Only hidden, not deleted, so placeReconnect() can reuse it when the same message comes back.
    if (m_reconnect) m_reconnect->hide();
    m_banner->setVisible(p.banner.has_value());
    m_bannerGap->setVisible(p.banner.has_value());
    if (p.banner) m_banner->setBanner(*p.banner);
    m_card->setPresentation(p, m_model->diskRunway());
    m_card->show();
}

}  // namespace dravik
