/*
 * Lists earlier cleanups in a folding group with two cards, one for containers and one for virtual
 * machines. The constructor builds the frame once with empty row columns; setPresentation() then
 * compares each card with the one shown and refills only those that differ. Container rows also
 * register their detail groups in m_details, from which a refill reads what was open. Clearing
 * runs from the button through confirmClear() and an alert to m_clearAction, and the list itself
 * changes only when a new presentation arrives.
 */
#include "containers/views/PastCleanups.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "design/views/BoxLayouts.h"
#include "design/views/AlertPresenter.h"
#include "design/views/DesignLabel.h"
#include "design/views/DisclosureGroup.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace {

using P = PastCleanupsPresentation;


// The status, a flexible space and the date.
QWidget* statusLine(const P::Status& status, const std::string& date, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const FontSpec font = TXType::secondary.withWeight(FontWeight::medium);
    row->addWidget(new SymbolGlyph(toQt(status.symbol), 14, status.color, line));
    auto* text = new DesignLabel(toQt(status.text), font, status.color, line);
    text->setLines(DesignLabel::Lines::single);
    // Preferred lets the status give up width in a narrow line, while the Fixed policy below holds
    // the date at its size hint.
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(text);
    row->addStretch(1);
    auto* when = new DesignLabel(toQt(date), font, TXColor::secondary, line);
    when->setLines(DesignLabel::Lines::single);
    when->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(when);
    return line;
}

DesignLabel* selectable(const std::string& text, const FontSpec& font, TXColor color, QWidget* parent) {
    auto* label = new DesignLabel(toQt(text), font, color, parent);
    // Lets a person mark the text with the mouse to copy it; the receipt details use this, the
    // other lines are plain labels.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Leaves both row columns empty and the titles of the clear button and cards at their defaults
// until setPresentation() brings content.
PastCleanups::PastCleanups(std::shared_ptr<AlertPresenting> alerts, std::function<void()> clearAction,
                           QWidget* parent)
    : QWidget(parent), m_alerts(std::move(alerts)), m_clear(nullptr) {
    setObjectName(QStringLiteral("pastCleanups"));
    m_clearAction = std::move(clearAction);
    auto* box = column(this, 0);
    auto* content = new QWidget;
    auto* cards = column(content, 16);
    cards->setContentsMargins(0, 10, 0, 0);

    // The container card: title and "Clear receipts…", then the rows.
    auto* containers = new QWidget;
    auto* containerColumn = column(containers, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(new DesignLabel(QStringLiteral("Containers"), TXType::sectionTitle, TXColor::text, containers));
    header->addStretch(1);
    m_clear = tessikSecondaryAction(QStringLiteral("Clear receipts\u2026"), containers);
    m_clear->setObjectName(QStringLiteral("pastCleanupsClear"));
    header->addWidget(m_clear);
    containerColumn->addLayout(header);
    // The rows get a widget of their own, so emptying their column in fillContainers() leaves the
    // header and its clear button alone.
    auto* containerRows = new QWidget(containers);
    m_containerRows = column(containerRows, 12);
    containerColumn->addWidget(containerRows);
    m_containerCard = new TXCard(containers, 20, content);
    cards->addWidget(m_containerCard);

    auto* machines = new QWidget;
    auto* machineColumn = column(machines, 10);
    machineColumn->addWidget(
        new DesignLabel(QStringLiteral("Virtual machines"), TXType::sectionTitle, TXColor::text, machines));
    auto* machineRows = new QWidget(machines);
    m_machineRows = column(machineRows, 10);
    machineColumn->addWidget(machineRows);
    m_machineCard = new TXCard(machines, 20, content);
    cards->addWidget(m_machineCard);

    m_group = new DisclosureGroup(QString::fromLatin1(P::kTitle), content,
                                  TXType::secondary.withWeight(FontWeight::medium), this);
    box->addWidget(m_group);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { confirmClear(); });
    // Hidden explicitly, so showing the page does not show this widget before setPresentation()
    // has something to list.
    hide();
}

// Gives null for an id without a row. Each refill of the container card makes new groups, so ask
// again after a presentation change instead of keeping the pointer.
DisclosureGroup* PastCleanups::details(const std::string& receiptID) const {
    const auto it = m_details.find(receiptID);
    return it == m_details.end() ? nullptr : it->second;
}

void PastCleanups::setPresentation(const std::optional<PastCleanupsPresentation>& presentation) {
    // m_presentation starts out empty, so without m_shown a first call with nothing to list would
    // pass for a repeat of an earlier one.
    if (m_shown && presentation == m_presentation) return;
    m_shown = true;
    setVisible(presentation.has_value());
    if (presentation) {
        // The cards are compared one by one, so a change to the machines alone does not rebuild
        // the container rows. After a spell with nothing to list there is no old presentation to
        // compare with, and both cards count as changed.
        const bool sameContainers = m_presentation && presentation->containers == m_presentation->containers;
        if (!sameContainers) {
            m_containerCard->setVisible(presentation->containers.has_value());
            if (presentation->containers) fillContainers(*presentation->containers);
        }
        if (!m_presentation || presentation->machines != m_presentation->machines) {
            m_machineCard->setVisible(presentation->machines.has_value());
            if (presentation->machines) fillMachines(*presentation->machines);
        }
    }
    // Stored last, because the comparisons above need the previous presentation. It is stored when
    // empty too, which is what makes the next filled one refill both cards.
    m_presentation = presentation;
}

void PastCleanups::fillContainers(const P::Containers& card) {
    m_clear->setTitle(toQt(card.clearTitle));
    m_clear->setEnabled(card.clearEnabled);
    // Rebuilt, keeping which receipts' details were open.
    std::map<std::string, bool> open;
    // Read before the column is cleared, while the groups still exist. With r1 open and r2 closed,
    // a new list of r1 and r3 shows r1 open again and r3 closed.
    for (const auto& [id, group] : m_details) open[id] = group->isExpanded();
    // Emptied along with the rows, so details() cannot hand out a group that belonged to a row
    // taken away.
    m_details.clear();
    clearLayout(m_containerRows);
    // New rows are children of the widget that carries this column, not of the card around it.
    QWidget* owner = m_containerRows->parentWidget();
    for (const auto& row : card.rows) {
        m_containerRows->addWidget(new Divider(owner));
        auto* receipt = new QWidget(owner);
        auto* lines = column(receipt, 6);
        lines->addWidget(statusLine(row.status, row.date, receipt));
        lines->addWidget(new DesignLabel(toQt(row.summary), TXType::secondary, TXColor::text, receipt));
        // The line is left out when there is no measurement; a text that does not come from a
        // measured value takes the stronger text color.
        if (row.measurement)
            lines->addWidget(new DesignLabel(toQt(*row.measurement), TXType::metadata,
                                             row.measured ? TXColor::secondary : TXColor::text, receipt));
        auto* details = new QWidget;
        auto* detailLines = column(details, 4);
        // Details marked as an issue stand out in the review color, the others use the normal text
        // color.
        for (const auto& detail : row.details)
            detailLines->addWidget(
                selectable(detail.text, TXType::metadata, detail.issue ? TXColor::review : TXColor::text, details));
        auto* group = new DisclosureGroup(QString::fromLatin1(P::kDetails), details, TXType::metadata, receipt);
        // Looking up an id that was not listed before inserts false, so a new receipt starts
        // closed.
        group->setExpanded(open[row.id]);
        lines->addWidget(group);
        m_details[row.id] = group;
        m_containerRows->addWidget(receipt);
    }
}

// Machine rows hold nothing a person can open, so they are rebuilt without saving any state first.
void PastCleanups::fillMachines(const P::Machines& card) {
    clearLayout(m_machineRows);
    QWidget* owner = m_machineRows->parentWidget();
    for (const auto& row : card.rows) {
        m_machineRows->addWidget(new Divider(owner));
        m_machineRows->addWidget(statusLine(row.status, row.date, owner));
        m_machineRows->addWidget(new DesignLabel(toQt(row.message), TXType::metadata, TXColor::secondary, owner));
    }
}

// Checks the presentation as well as relying on the button's state, and returns while an earlier
// question is still unanswered, so no second alert appears on top of it.
void PastCleanups::confirmClear() {
    if (m_asking || !m_presentation || !m_presentation->containers || !m_presentation->containers->clearEnabled)
        return;
    m_asking = true;
    // The alert's callbacks can run after this widget is gone; the guarded pointer then reads null
    // and they do nothing.
    const QPointer<PastCleanups> self(this);
    Alert alert;
    alert.title = QString::fromLatin1(ClearReceiptsConfirmation::kTitle);
    alert.message = QString::fromLatin1(ClearReceiptsConfirmation::kMessage);
    alert.buttons.push_back({QString::fromLatin1(ClearReceiptsConfirmation::kCancel), AlertButton::Role::cancel,
                             [self](bool) {
                                 // Cancelling must reset the flag too, or the clear button would
                                 // stay without effect from then on.
                                 if (self) self->m_asking = false;
                             }});
    alert.buttons.push_back({QString::fromLatin1(ClearReceiptsConfirmation::kConfirm), AlertButton::Role::destructive,
                             [self](bool) {
                                 if (!self) return;
                                 // Reset before the action runs, so the flag is already right if
                                 // the action leads back here.
                                 self->m_asking = false;
                                 if (self->m_clearAction) self->m_clearAction();
                             }});
    // Made at the first question and not in the constructor, because window() gives the real
    // top-level window only once this widget has been placed in it. It is then kept for later
    // questions.
    if (!m_alerts) m_alerts = std::make_shared<AlertPresenter>(window());
    m_alerts->present(std::move(alert));
}

}  // namespace dravik
