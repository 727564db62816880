/*
 * Builds one section of the Clean page: a line with heading and subtitle above a glass panel that
 * holds the groups. The constructor fixes how many groups there are and creates them without data;
 * update() then gives each one its presentation, its expanded state and the row context. The panel
 * is the Qt parent of the group widgets, while m_groups keeps plain pointers in section order, so
 * position alone ties a widget to its data.
 */
#include "screens/views/clean/CleanupSection.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/QtText.h"

namespace dravik {

namespace {

// Reports itself to assistive technology as a heading. Q_OBJECT inside a source file is why
// CleanupSection.moc is included at the end.
class SectionHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    using DesignLabel::DesignLabel;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// The glass panel behind a section's groups.
class GroupsPanel : public QWidget {
public:
    explicit GroupsPanel(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        GlassPanelBackground::paint(p, rect(), 14);
    }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DesignContext::shared().color(TXColor::line));
    }
};
}  // namespace

CleanupSection::CleanupSection(const CleanSectionPresentation& section, CleanupGroup::Handlers handlers,
                               QWidget* parent)
    : QWidget(parent), m_kind(section.kind) {
    setObjectName(QString::fromLatin1(CleanupSections::rawValue(section.kind)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(14, 0, 14, 0);
    header->setSpacing(10);
    auto* title = new SectionHeading(toQt(section.title), TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, this);
    auto* subtitle = new DesignLabel(toQt(section.subtitle), TXType::metadata, TXColor::secondary, this);
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addWidget(subtitle, 0, Qt::AlignBaseline);
    header->addStretch(1);
    column->addLayout(header);

    auto* panel = new GroupsPanel(this);
    auto* groups = new QVBoxLayout(panel);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(0);
    for (std::size_t i = 0; i < section.groups.size(); ++i) {
        // A divider goes before each group but the first, so three groups get two dividers and
        // none touches the panel's edge.
        if (i) groups->addWidget(new Divider(panel));
        auto* group = new CleanupGroup(handlers, panel);
        groups->addWidget(group);
        m_groups.push_back(group);
    }
    column->addWidget(panel);
}

void CleanupSection::update(const CleanSectionPresentation& section, const std::set<std::string>& expanded,
                            const CleanupGroup::RowContext& context) {
    // Stops at the shorter list, so neither index runs out of range. No widgets are added or
    // removed here: a different number of groups needs a new CleanupSection.
    for (std::size_t i = 0; i < m_groups.size() && i < section.groups.size(); ++i) {
        const CleanupGroupPresentation& g = section.groups[i];
        // Expansion is looked up by key, not by position.
        m_groups[i]->setPresentation(g, expanded.contains(g.expansionKey), context);
    }
}

}  // namespace dravik

#include "CleanupSection.moc"
