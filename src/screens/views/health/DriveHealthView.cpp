/*
 * Shows the page for the disks the port knows: a header with an optional drive picker above one of
 * three contents, a spinner, an empty state or a report. Changes of the port ask for a render
 * through m_render, while picking a drive renders at once. render() turns the port's state and the
 * picked id into one presentation, and showHeader() and showContent() then change what differs
 * from the widgets in place. The page refreshes the port when shown and holds a mount watcher
 * until it is hidden.
 */
#include "screens/views/health/DriveHealthView.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "design/views/ActivitySpinner.h"
#include "design/views/DesignToolTip.h"
#include "design/views/EmptyState.h"
#include "design/views/PageHeader.h"
#include "design/views/ScrollPage.h"
#include "design/views/TXSegmentedControl.h"
#include "screens/health/DriveHealthPort.h"

namespace dravik {
namespace {

constexpr int kDriveHealthSpinnerHeight = 240;

QString pageText(const std::string& text) { return QString::fromStdString(text); }

// The header's own content: what makes it built again.
bool sameHeader(const DriveHealthPagePresentation& a, const DriveHealthPagePresentation& b) {
    // The picker's selection is not compared: a pick then moves the selection in the existing
    // picker instead of building a new header around it.
    return a.title == b.title && a.subtitle == b.subtitle && a.subtitleHelp == b.subtitleHelp &&
           a.showsPicker == b.showsPicker && a.pickerOptions == b.pickerOptions;
}

}  // namespace

DriveHealthView::DriveHealthView(std::shared_ptr<DriveHealthPort> port, Services services, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("driveHealth"));
    const ScrollPage page = ScrollPage::install(this);
    m_column = page.column;
    m_column->setSpacing(16);
    auto* content = new QWidget(page.body);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(content);
    m_column->addStretch(1);
    // Only requests a render, so several port changes in one event-loop turn lead to one.
    m_observations = m_port->observe([this] { m_render.request(); });
    render();
}

DriveHealthView::~DriveHealthView() = default;

void DriveHealthView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // the page itself was not opened anew, so nothing is read again.
    if (event->spontaneous()) return;
    m_port->refresh();
    // The check of m_mountWatcher keeps a running watcher instead of starting a second one.
    if (m_services.watchMounts && !m_mountWatcher)
        m_mountWatcher = m_services.watchMounts([this] { m_port->refresh(); });
}

void DriveHealthView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Mirrors showEvent(): minimizing the window keeps the watcher, while hiding the page ends it.
    if (!event->spontaneous()) m_mountWatcher.reset();
}

void DriveHealthView::pick(const std::string& id) {
    m_selectedID = id;
    render();
}

void DriveHealthView::render() {
    // m_selectedID is empty until the first pick, so presentDriveHealthPage has to settle which
    // disk shows by default.
    DriveHealthPagePresentation p = presentDriveHealthPage(m_port->disks(), m_port->hasLoaded(), m_selectedID);
    showHeader(p);
    showContent(p);
    // Must come after showHeader(), which compares the new presentation with the previous one held
    // here.
    m_presentation = std::move(p);
    m_rendered = true;
}

void DriveHealthView::showHeader(const DriveHealthPagePresentation& p) {
    if (m_rendered && m_header && sameHeader(p, m_presentation)) {
        if (m_picker) m_picker->setSelection(p.pickerSelection, true);
        return;
    }
    if (m_header) {
        m_header->hide();
        m_header->deleteLater();
    }
    // The old picker may live until deleteLater() takes effect, so the pointer is cleared by hand;
    // it also stays null when the new header has no picker.
    m_picker = nullptr;
    if (p.showsPicker) {
        std::vector<TXSegmentedControl<std::string>::Option> options;
        for (const auto& option : p.pickerOptions)
            options.push_back({option.value, pageText(option.title), pageText(option.systemImage),
                               option.accessibilityLabel ? std::optional(pageText(*option.accessibilityLabel))
                                                         : std::nullopt});
        m_picker = new TXSegmentedControl<std::string>(p.pickerSelection, std::move(options), pageText(p.pickerLabel),
                                                       [this](const std::string& id) { pick(id); });
        m_picker->setObjectName(QStringLiteral("drivePicker"));
    }
    m_header = new PageHeader(pageText(p.title), pageText(p.subtitle), std::nullopt, m_picker, this);
    m_header->setToolTip(p.subtitleHelp ? plainToolTip(pageText(*p.subtitleHelp)) : QString());
    // Index 0 puts the new header above the content, which has been in the column since the
    // constructor.
    m_column->insertWidget(0, m_header);
}

void DriveHealthView::showContent(const DriveHealthPagePresentation& p) {
    using Content = DriveHealthPagePresentation::Content;
    // Sets the pointer to null at once, although the deletion comes later, so that the null checks
    // in the switch below make a new widget in the same pass.
    const auto drop = [](auto& widget) {
        if (!widget) return;
        widget->hide();
        widget->deleteLater();
        widget = nullptr;
    };
    if (p.content != Content::loading) drop(m_spinner);
    if (p.content != Content::empty) drop(m_empty);
    // A report belongs to one disk. Picking another drops it, and the new report starts with the
    // default metric and period. p.disk is read only when the content is a report, as the first
    // test cuts the others off.
    if (p.content != Content::report || (m_report && m_report->diskID() != p.disk->id)) drop(m_report);

    switch (p.content) {
        case Content::loading:
            if (!m_spinner) {
                m_spinner = new QWidget;
                m_spinner->setObjectName(QStringLiteral("loading"));
                m_spinner->setMinimumHeight(kDriveHealthSpinnerHeight);
                auto* centre = new QVBoxLayout(m_spinner);
                centre->addWidget(new ActivitySpinner(m_spinner), 0, Qt::AlignCenter);
                m_content->addWidget(m_spinner);
            }
            break;
        case Content::empty:
            if (!m_empty) {
                m_empty = new EmptyState(pageText(p.empty.systemImage), pageText(p.empty.title),
                                         pageText(p.empty.message));
                m_content->addWidget(m_empty);
            }
            break;
        case Content::report: {
            DriveHealthReportView::Inputs inputs{*p.disk, m_port->readings(*p.disk), m_port->alerts()};
            if (m_report) {
                m_report->update(std::move(inputs));
            } else {
                // The callbacks hold the shared port instead of this page, so the port stays alive
                // as long as the report can call it.
                DriveHealthReportView::Actions actions{
                    .setAlerts = [port = m_port](bool on) { port->setAlerts(on); },
                    .openLoginSettings = [port = m_port] { port->openLoginSettings(); },
                    .loginLink = m_services.loginLink,
                };
                m_report = new DriveHealthReportView(std::move(inputs), std::move(actions));
                m_content->addWidget(m_report);
            }
            break;
        }
    }
}

}  // namespace dravik
