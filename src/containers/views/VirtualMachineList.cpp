/*
 * Shows machines as rows that survive updates, matched by id. setMachines() takes the machines and
 * their presentation together: the presentation decides which rows stand where, while the machines
 * are kept for the moment a review is asked for. Each row turns button clicks into its own
 * signals, and the list answers them by looking up the current data by id, sending a path to the
 * workspace or a machine to the port. m_entries owns the lookup from id to widgets, m_order the
 * sequence last laid out.
 */
#include "containers/views/VirtualMachineList.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "containers/ContainerStorageModelAdapter.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "platform/Workspace.h"

namespace dravik {

namespace {

// The state's dot, 6 by 6 points, in the state's tint.
class StateDot : public QWidget {
public:
    explicit StateDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(6, 6);
        DesignContext::repaintOnChange(this);
    }
    // Asks for a repaint without comparing; VirtualMachineRow::setPresentation() calls it only
    // when the tint differs or on the first presentation.
    void setTint(TXColor tint) {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The tint is turned into a color at each paint and not stored, so a repaint after a
        // design change picks up the new color.
        p.setBrush(DesignContext::shared().color(m_tint));
        p.drawEllipse(QRectF(rect()));
    }

private:
    TXColor m_tint = TXColor::review;
};

}  // namespace

VirtualMachineRow::VirtualMachineRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("virtualMachineRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 9, 0, 9);
    row->setSpacing(10);
    m_icon = new SymbolGlyph({}, 12, TXColor::secondary, this);
    m_icon->setFixedWidth(16);
    row->addWidget(m_icon);
    m_name = new DesignLabel({}, TXType::body, TXColor::text, this);
    m_name->setLines(DesignLabel::Lines::singleMiddle);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_name);
    auto* state = new QHBoxLayout;
    state->setSpacing(5);
    // Kept as a plain QWidget because StateDot is local to this source; the cast in
    // setPresentation() relies on this being the one place that sets m_dot.
    m_dot = new StateDot(this);
    state->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_state = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    m_state->setLines(DesignLabel::Lines::single);
    m_state->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    state->addWidget(m_state);
    row->addLayout(state);
    row->addStretch(1);
    row->addSpacing(2);
    m_size = new DesignLabel({}, TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits(),
                             TXColor::text, this);
    m_size->setLines(DesignLabel::Lines::single);
    // Fixed at its size hint, so a narrow row takes width from the name or state and not from the
    // figure.
    m_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_size);
    m_reveal = new TessikLinkButton({}, this);
    m_reveal->setObjectName(QStringLiteral("virtualMachineReveal"));
    m_reveal->setLeadingSymbol(QString::fromLatin1(VirtualMachineRowPresentation::kRevealSymbol));
    row->addWidget(m_reveal);
    m_action = new TessikButton({}, TessikButtonKind::secondary, this);
    m_action->setObjectName(QStringLiteral("virtualMachineAction"));
    m_action->setControlSize(ControlSize::small);
    row->addWidget(m_action);
    connect(m_reveal, &QAbstractButton::clicked, this, &VirtualMachineRow::revealPressed);
    connect(m_action, &QAbstractButton::clicked, this, &VirtualMachineRow::actionPressed);
}

void VirtualMachineRow::setPresentation(const VirtualMachineRowPresentation& p) {
    // The first presentation sets everything, since it may equal the default one in places. A
    // machine without a size, for example, would otherwise match the empty default and leave the
    // size label visible.
    const bool first = !m_shown;
    m_shown = true;
    // A reference to the stored presentation, not a copy, so the assignment has to stay at the
    // end, after the last comparison.
    const VirtualMachineRowPresentation& old = m_presentation;
    if (first || p.icon != old.icon) m_icon->setSymbol(toQt(p.icon));
    if (first || p.name != old.name) {
        m_name->setText(toQt(p.name));
        setAccessibleName(toQt(p.name));
    }
    if (first || p.stateLine != old.stateLine) m_state->setText(toQt(p.stateLine));
    if (first || p.stateTint != old.stateTint) static_cast<StateDot*>(m_dot)->setTint(p.stateTint);
    if (first || p.size != old.size) {
        m_size->setText(p.size ? toQt(*p.size) : QString());
        m_size->setVisible(p.size.has_value());
    }
    // Without a reveal the button is only hidden and keeps its old help text, which is set again
    // when a reveal returns.
    if (first || p.reveal != old.reveal) {
        m_reveal->setVisible(p.reveal.has_value());
        if (p.reveal) {
            m_reveal->setHelp(toQt(p.reveal->help));
            m_reveal->setAccessibleName(toQt(p.reveal->accessibilityLabel));
        }
    }
    if (first || p.action != old.action) {
        m_action->setVisible(p.action.has_value());
        if (p.action) {
            m_action->setTitle(toQt(p.action->title));
            m_action->setRole(p.action->destructive ? ButtonRole::destructive : ButtonRole::none);
            m_action->setEnabled(p.action->enabled);
        }
    }
    if (first || p.tooltip != old.tooltip) setToolTip(plainToolTip(toQt(p.tooltip)));
    m_presentation = p;
}

// Wraps the model in the port's adapter and leaves the setup to the other constructor.
VirtualMachineList::VirtualMachineList(std::shared_ptr<VirtualMachineStorageModel> model, Workspace& workspace,
                                       QWidget* parent)
    : VirtualMachineList(std::make_shared<ContainerStorageModelAdapter::Machines>(std::move(model)), workspace,
                         parent) {}

VirtualMachineList::VirtualMachineList(std::shared_ptr<ContainerStoragePort::Machines> machines, Workspace& workspace,
                                       QWidget* parent)
    : QWidget(parent), m_port(std::move(machines)), m_workspace(workspace) {
    setObjectName(QStringLiteral("virtualMachineList"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

// Gives null for an unknown id, which the reveal handler relies on.
VirtualMachineRow* VirtualMachineList::row(const std::string& machineID) const {
    const auto it = m_entries.find(machineID);
    return it == m_entries.end() ? nullptr : it->second.row;
}

int VirtualMachineList::dividerCount() const {
    // isVisibleTo(this) asks whether a divider would show if the list did, so the count also holds
    // while the list itself is hidden.
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [this](const auto& e) { return e.second.divider->isVisibleTo(this); }));
}

// Reuses the rows of known ids, makes rows for new ones and drops the rest. Going from a, b to b,
// c keeps the widget of b, makes c and deletes a.
void VirtualMachineList::setMachines(std::vector<VirtualMachineStorage> machines,
                                     const VirtualMachineListPresentation& presentation) {
    m_machines = std::move(machines);
    std::vector<std::string> order;
    order.reserve(presentation.entries.size());
    bool made = false;
    for (const auto& entry : presentation.entries) {
        order.push_back(entry.row.id);
        // A new id gets an entry with null pointers, and the null row is what marks it as still to
        // be made.
        Entry& shown = m_entries[entry.row.id];
        if (!shown.row) {
            made = true;
            shown.divider = new Divider(this);
            shown.row = new VirtualMachineRow(this);
            // The handlers outlive this loop, so they capture a copy of the id and not the entry.
            const std::string id = entry.row.id;
            // Connected once per row, yet it reads the path when pressed, so it follows later
            // presentations.
            connect(shown.row, &VirtualMachineRow::revealPressed, this, [this, id] {
                if (const auto* row = this->row(id); row && row->presentation().reveal)
                    m_workspace.reveal({row->presentation().reveal->path});
            });
            connect(shown.row, &VirtualMachineRow::actionPressed, this, [this, id] {
                // Searches the machines of the latest call, so the review starts from current
                // data; an id no longer among them does nothing.
                const auto machine = std::find_if(m_machines.begin(), m_machines.end(),
                                                  [&](const VirtualMachineStorage& m) { return m.id() == id; });
                if (machine != m_machines.end()) m_port->review(*machine);
            });
        }
        shown.divider->setVisible(entry.dividerAbove);
        shown.row->setPresentation(entry.row);
    }
    // Updated rows need no new layout. A removed machine always changes the order, so a, b
    // becoming a still gets past this check.
    if (!made && order == m_order) return;
    std::unordered_map<std::string, Entry> kept;
    // Each id in order got its entry in the loop above, so at() finds it.
    for (const auto& id : order) kept.emplace(id, m_entries.at(id));
    for (auto& [id, entry] : m_entries)
        if (!kept.count(id)) {
            // Deleted at once, so pointers that row() gave out for these ids end here.
            delete entry.divider;
            delete entry.row;
        }
    m_entries = std::move(kept);
    while (QLayoutItem* item = m_column->takeAt(0)) delete item;
    // Deleting the layout items left their widgets alive, and these now go back in the
    // presentation's order.
    for (const auto& id : order) {
        m_column->addWidget(m_entries.at(id).divider);
        m_column->addWidget(m_entries.at(id).row);
        // A child made under a visible parent stays hidden until shown; the divider's visibility
        // was already set above.
        m_entries.at(id).row->show();
    }
    m_order = std::move(order);
}

}  // namespace dravik
