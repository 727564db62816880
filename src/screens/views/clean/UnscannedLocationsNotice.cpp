#include "screens/views/clean/UnscannedLocationsNotice.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include "screens/clean/CleanStatusModelAdapter.h"
#include "screens/views/clean/CleanupStatusRow.h"

namespace dravik {

namespace {
// What the notice keeps of a snapshot: never its findings.
ScanSnapshot withoutFindings(const ScanSnapshot& snapshot) {
    ScanSnapshot kept;
    kept.id = snapshot.id;
    kept.startedAt = snapshot.startedAt;
    kept.completedAt = snapshot.completedAt;
    kept.status = snapshot.status;
    kept.issues = snapshot.issues;
    kept.skippedCategories = snapshot.skippedCategories;
    kept.scannedCategoryCount = snapshot.scannedCategoryCount;
    return kept;
}
}  // namespace

UnscannedLocationsNotice::UnscannedLocationsNotice(std::shared_ptr<TessikModel> model,
                                                   std::shared_ptr<MainExecutor> executor, const ScanSnapshot& snapshot,
                                                   std::string detail, std::string scanAgainTitle, Callbacks callbacks,
                                                   AccessAdviceRefresher::Resolver resolver, QWidget* parent)
    : UnscannedLocationsNotice(std::make_shared<CleanStatusModelAdapter>(std::move(model)), std::move(executor), snapshot,
                               std::move(detail), std::move(scanAgainTitle), std::move(callbacks), std::move(resolver),
                               parent) {}

UnscannedLocationsNotice::UnscannedLocationsNotice(std::shared_ptr<CleanStatusPort> status,
                                                   std::shared_ptr<MainExecutor> executor, const ScanSnapshot& snapshot,
                                                   std::string detail, std::string scanAgainTitle, Callbacks callbacks,
                                                   AccessAdviceRefresher::Resolver resolver, QWidget* parent)
    : QWidget(parent),
      m_status(std::move(status)),
      m_snapshot(withoutFindings(snapshot)),
      m_detail(std::move(detail)),
      m_scanAgainTitle(std::move(scanAgainTitle)),
      m_callbacks(std::move(callbacks)),
      m_refresher(std::move(executor), std::move(resolver), [this](ScanAccessAdvice advice) {
          m_advice = advice;
          present();
      }) {
    setObjectName(QStringLiteral("unscannedLocationsNotice"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_row = new CleanupStatusRow({}, this);
    layout->addWidget(m_row);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationBecameActive();
    });
    present();
}

UnscannedLocationsNotice::~UnscannedLocationsNotice() = default;

void UnscannedLocationsNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    m_refresher.refresh(m_snapshot);
}

void UnscannedLocationsNotice::setSnapshot(const ScanSnapshot& snapshot, std::string detail) {
    const bool changed = snapshot.id != m_snapshot.id;
    m_snapshot = withoutFindings(snapshot);
    m_detail = std::move(detail);
    if (changed && m_shown) m_refresher.refresh(m_snapshot);
    present();
}

void UnscannedLocationsNotice::applicationBecameActive() {
    if (m_shown) m_refresher.refresh(m_snapshot);
}

void UnscannedLocationsNotice::present() {
    m_presentation = presentUnscannedNotice(m_snapshot, m_advice, m_detail, m_scanAgainTitle);
    CleanupStatusRowPresentation row;
    row.symbol = m_presentation.symbol;
    row.title = m_presentation.title;
    row.detail = m_presentation.detail;
    row.tint = m_presentation.tint;
    row.actionTitle = m_presentation.actionTitle;
    if (m_presentation.action != UnscannedNoticeAction::none) row.action = [this] { act(); };
    m_row->setPresentation(std::move(row));
}

void UnscannedLocationsNotice::act() {
    switch (m_presentation.action) {
        case UnscannedNoticeAction::none: return;
        case UnscannedNoticeAction::review:
            if (m_callbacks.review) m_callbacks.review();
            return;
        case UnscannedNoticeAction::relaunch: m_status->relaunchApp(); return;
        case UnscannedNoticeAction::scanAgain:
            if (m_callbacks.scanAgain) m_callbacks.scanAgain();
            return;
    }
}

}  // namespace dravik
