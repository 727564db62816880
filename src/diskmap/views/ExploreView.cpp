/*
 * Turns the page's presentation into widgets and rebuilds only the parts whose shape has changed.
 * Changes in the model, the session's presentation and its scanning state all request a flush;
 * flush() tells m_page about them and calls render(). That takes a new presentation and compares
 * it with the stored header and row shapes, then either rebuilds a part or refreshes the current
 * map or list in place. Both rebuild methods read m_presentation, so render() has to store it
 * before calling them. Actions in the widgets go back to m_page or the model rather than changing
 * the widgets directly.
 */
#include "diskmap/views/ExploreView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/views/EmptyState.h"
#include "design/views/InlineNotice.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/QtText.h"
#include "design/views/TXSegmentedControl.h"
#include "diskmap/DiskAnalyzerInputs.h"
#include "diskmap/DiskMapSession.h"
#include "diskmap/ExplorePort.h"
#include "diskmap/views/DiskAnalyzerView.h"
#include "diskmap/views/ExploreLargestItems.h"

namespace dravik {

// The model is copied into both members rather than moved, so the page logic and this view share
// one instance.
ExploreView::ExploreView(std::shared_ptr<ExplorePort> model, QWidget* bottomInset, DescribeStorageArea describeArea,
                         Workspace& workspace, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_page(model),
      m_describeArea(std::move(describeArea)),
      m_workspace(workspace) {
    setObjectName(QStringLiteral("explore"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* frame = new PageColumnLayout(PageColumnLayout::Margins::frame, content);
    auto* column = new QWidget(content);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch(1);  // the header and the row sit above it
    frame->addWidget(column);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    // The inset goes into the outer layout, below the scroll area, so it stays in place while the
    // content scrolls. Reparenting it here is what takes over its ownership.
    if (bottomInset) {
        bottomInset->setParent(this);
        outer->addWidget(bottomInset);
    }

    m_observations.push_back(m_model->observeChanges([this] { m_flush.request(); }));
    const DiskMapSession& session = m_model->diskMapSession();
    m_observations.push_back(session.presentation().observe([this](const auto&) {
        // The flag carries the cause over to flush(), which could not otherwise tell a new session
        // presentation from a model or scanning change. Several publications before the flush
        // become one notification.
        m_sessionPublished = true;
        m_flush.request();
    }));
    m_observations.push_back(session.isScanning().observe([this](bool) { m_flush.request(); }));
    // The first rendering runs here directly, so the header and the row exist as soon as the
    // constructor returns.
    render();
}

ExploreView::~ExploreView() = default;

void ExploreView::flush() {
    m_page.modelChanged();
    // Clearing the flag before the call means that a presentation published during it sets the
    // flag again and is kept for the next flush. Both notifications come before render(), so
    // present() already takes them into account.
    if (std::exchange(m_sessionPublished, false)) m_page.sessionPresentationChanged();
    render();
}

void ExploreView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page becomes visible again, but m_page hears of the
    // first one only.
    if (m_appeared) return;
    m_appeared = true;
    m_page.appeared();
    render();
}

// Renders at once, where the switch's own callback waits for the next turn because the control is
// still running its code.
void ExploreView::choose(ExplorePresentation presentation) {
    m_page.setPresentation(presentation);
    render();
}

void ExploreView::render() {
    m_presentation = m_page.present();
    // m_headerShape starts at -1, which equals neither value, so the first pass always builds a
    // header.
    const int headerShape = m_presentation.showsSwitch ? 1 : 0;
    if (headerShape != m_headerShape) {
        m_headerShape = headerShape;
        rebuildHeader();
    }
    // Brings the switch in line when the presentation changed by another way, such as choose(). It
    // is null while the header shows no switch.
    if (m_switch) m_switch->setSelection(m_presentation.presentation);
    // The key names everything that decides which widgets the row holds. With content cast to 2,
    // presentation cast to 1, a notice and no empty title it reads "2n1"; once the notice goes it
    // becomes "2-1" and the row is rebuilt. Even the shortest key has three characters, so it
    // differs from the initially empty m_rowShape.
    std::string rowShape = std::to_string(static_cast<int>(m_presentation.content)) +
                           (m_presentation.showsStoppedNotice ? "n" : "-") +
                           std::to_string(static_cast<int>(m_presentation.presentation)) + m_presentation.emptyTitle;
    // A rebuild throws away the state inside the row, such as the list's search text. New data
    // under an unchanged key therefore takes the branches below, which keep the widget.
    if (rowShape != m_rowShape) {
        m_rowShape = std::move(rowShape);
        rebuildRow();
    } else if (m_map) {
        m_map->update(diskAnalyzerInputs(m_model));
    } else if (m_list) {
        m_list->render();
    }
}

void ExploreView::rebuildHeader() {
    QWidget* trailing = nullptr;
    // Cleared first, so that it does not go on pointing into the old header when the new one has
    // no switch.
    m_switch = nullptr;
    if (m_presentation.showsSwitch) {
        trailing = new QWidget;
        auto* stack = new QHBoxLayout(trailing);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        std::vector<TXSegmentedControl<ExplorePresentation>::Option> options;
        for (ExplorePresentation p : kExplorePresentations) options.push_back({p, toQt(title(p)), toQt(symbol(p))});
        m_switch = new TXSegmentedControl<ExplorePresentation>(
            m_presentation.presentation, std::move(options), toQt(m_presentation.switchLabel),
            [this](const ExplorePresentation& p) {
                // Chosen from inside the control: present once it has returned.
                m_page.setPresentation(p);
                m_flush.request();
            },
            trailing);
        m_switch->setObjectName(QStringLiteral("exploreSwitch"));
        stack->addWidget(m_switch);
    }
    auto* header = new PageHeader(toQt(m_presentation.title), toQt(m_presentation.subtitle), std::nullopt, trailing);
    header->setObjectName(QStringLiteral("exploreHeader"));
    placePageHeader(m_column, m_header, header);
    m_header = header;
}

void ExploreView::rebuildRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("exploreRow"));
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // At most one of the two is set again below, and neither is for an empty state; render()
    // relies on this to choose what to refresh.
    m_map = nullptr;
    m_list = nullptr;
    const auto& p = m_presentation;
    switch (p.content) {
        case ExplorePagePresentation::Content::reconnect:
        case ExplorePagePresentation::Content::scan: {
            // Without an action title the callback stays empty too, so the empty state gets both
            // or neither.
            std::function<void()> action;
            if (p.emptyActionTitle) action = [this] { m_page.scan(); };
            auto* empty = new EmptyState(toQt(p.emptySymbol), toQt(p.emptyTitle), toQt(p.emptyMessage),
                                         p.emptyActionTitle ? std::optional<QString>(toQt(*p.emptyActionTitle)) : std::nullopt,
                                         std::move(action), row);
            empty->setObjectName(QStringLiteral("exploreEmpty"));
            empty->setMinimumHeight(500);
            stack->addWidget(empty);
            break;
        }
        case ExplorePagePresentation::Content::results: {
            if (p.showsStoppedNotice) {
                auto* notice = new InlineNotice(toQt(p.noticeSymbol), toQt(p.noticeTitle), toQt(p.noticeMessage), TXColor::review,
                                                toQt(p.noticeActionTitle), [this] { m_page.scan(); }, row);
                notice->setObjectName(QStringLiteral("exploreStoppedNotice"));
                stack->addWidget(notice);
                stack->addSpacing(14);
            }
            if (p.presentation == ExplorePresentation::list) {
                // Showing an item on the map only sets the focus path in the model; the row is not
                // touched from inside the list's callback.
                m_list = new ExploreLargestItems(
                    m_model, [this](const std::string& path) { m_model->setExploreFocusPath(path); }, m_describeArea,
                    m_workspace, row);
                stack->addWidget(m_list);
            } else {
                m_map = new DiskAnalyzerView(m_model->diskMapSession(), diskAnalyzerInputs(m_model), row);
                stack->addWidget(m_map);
            }
            break;
        }
    }
    if (m_row) {
        // replaceWidget() hands back the old layout item, which the caller must delete, but leaves
        // the old widget alive as a child of the column. It is hidden at once so that it does not
        // show beside the new row, and deleted later because this code may have been reached from
        // one of its own buttons.
        delete m_column->replaceWidget(m_row, row);
        m_row->hide();
        m_row->deleteLater();
    } else {
        // On the first pass the header is already in place, so index 1 puts the row between it and
        // the stretch.
        m_column->insertWidget(1, row);
    }
    m_row = row;
}

}  // namespace dravik
