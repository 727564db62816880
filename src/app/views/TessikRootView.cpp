#include "app/views/TessikRootView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "app/views/PageDestination.h"
#include "app/views/TessikSidebar.h"
#include "app/views/UpdateNoticeSlot.h"
#include "design/TXType.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignFonts.h"
#include "design/views/SheetHost.h"
#include "model/TessikModel.h"
#include "model/views/ModelChangeRelay.h"

namespace dravik {

TitleBarStrip::TitleBarStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("titleBarStrip");
    setAttribute(Qt::WA_NoSystemBackground);
}

void TitleBarStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
    event->accept();
}

void TitleBarStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    event->accept();
}

TessikRootView::TessikRootView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_model(std::move(dependencies.model)),
      m_pageInputs{m_model, std::move(dependencies.mainExecutor), std::move(dependencies.clock)} {
    if (!m_model) throw std::invalid_argument("the root view needs the model");
    setObjectName("rootView");

    m_backdrop = new AtmosphericCanvas(m_model->section().value(), this);
    m_backdrop->setObjectName("backdrop");

    m_columns = new QWidget(this);
    m_columns->setObjectName("columns");
    auto* row = new QHBoxLayout(m_columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new TessikSidebar(m_model, m_columns);
    auto* sidebarBox = new QVBoxLayout;
    sidebarBox->setContentsMargins(kSidebarPadding, kSidebarPadding, kSidebarPadding, kSidebarPadding);
    sidebarBox->addWidget(m_sidebar);
    row->addLayout(sidebarBox);

    m_detail = new QWidget(m_columns);
    m_detail->setObjectName("detailColumn");
    m_detail->setFont(DesignFonts::font(TXType::body));
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, kDetailTopPadding, 0, 0);
    detail->setSpacing(0);
    detail->addWidget(new UpdateNoticeSlot(m_detail));
    row->addWidget(m_detail, 1);

    m_strip = new TitleBarStrip(this);
    m_sheets = new SheetHost(this);

    m_relay = new ModelChangeRelay(*m_model, this);
    connect(m_relay, &ModelChangeRelay::changed, this, &TessikRootView::render);
    showPage(m_model->section().value());
    m_sectionObservation = m_model->section().observe([this](AppSection section) { sectionChanged(section); });
    if (dependencies.watchMounts)
        m_mountWatcher = dependencies.watchMounts([model = std::weak_ptr(m_model)] {
            if (auto m = model.lock()) m->refreshVolumes();
        });
}

TessikRootView::~TessikRootView() = default;

QWidget* TessikRootView::titleStrip() const { return m_strip; }

void TessikRootView::sectionChanged(AppSection section) {
    // The window reopens on the last page; writing the same page again saves nothing.
    if (m_model->preferences().lastSection == section) return;
    m_model->editPreferences([section](AppPreferences& p) { p.lastSection = section; });
}

void TessikRootView::sceneBecameActive() {
    m_model->refreshVolumes();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model = std::weak_ptr(m_model)] {
            if (auto m = model.lock()) m->refreshMaintainNotificationAuthorization();
        },
        Qt::QueuedConnection);
}

void TessikRootView::render() {
    ++m_renders;
    m_sidebar->refresh();
    if (m_model->section().value() != m_pageSection) showPage(m_model->section().value());
}

void TessikRootView::showPage(AppSection section) {
    // Called from a queued signal, never from inside the old page's own event.
    delete m_page;
    m_pageSection = section;
    m_backdrop->setSection(section);
    m_page = makePage(section, m_pageInputs, m_detail);
    m_page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_detail->layout()->addWidget(m_page);
}

void TessikRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    m_columns->setGeometry(rect());
    m_strip->setGeometry(kTitleStripInset, 0, std::max(0, width() - kTitleStripInset), kTitleStripHeight);
    m_strip->raise();
    m_sheets->raise();
}

}  // namespace dravik
