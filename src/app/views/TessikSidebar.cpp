/*
 * Builds the sidebar once from the groups that presentSidebar() returns: the volume picker on top,
 * a scrolling list of titled destinations, and the settings button fixed below it. Later changes
 * go through refresh(), which computes a new presentation and hands each row to the button stored
 * for its section, without adding or removing widgets. A click only tells the port which section
 * was chosen; the highlight moves when the next refresh() brings rows with the new selection.
 */
#include "app/views/TessikSidebar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "app/ShellPorts.h"
#include "app/views/StorageVolumePicker.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/FocusRings.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

namespace {

constexpr double kContentInset = 12;
constexpr double kRowRadius = 9;
constexpr FontSpec kGroupFont{11, FontWeight::semibold};
constexpr FontSpec kDetailFont{11, FontWeight::medium, true};
FontSpec titleFont(bool selected) { return {14, selected ? FontWeight::semibold : FontWeight::regular}; }

}  // namespace

SidebarGroupTitle::SidebarGroupTitle(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName("sidebarGroupTitle");
    // The accessible name is also where the visible text is kept: paintEvent() draws it, so
    // changing one changes the other.
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text, then 4 points below it.
    setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(DesignFonts::font(kGroupFont)).height())) + 4);
    DesignContext::repaintOnChange(this);
}

void SidebarGroupTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(DesignFonts::font(kGroupFont));
    p.setPen(DesignContext::shared().color(TXColor::tertiary));
    // The text is placed by its baseline, hence the ascent as y. The 14 on the left matches where
    // the destination buttons put their symbols.
    DesignText::draw(p, QPointF(14, metrics.ascent()),
                     DesignText::elided(accessibleName(), kGroupFont, std::max(0, width() - 14)), kGroupFont);
}

SidebarDestinationButton::SidebarDestinationButton(QWidget* parent)
    : QAbstractButton(parent), m_hover(this, 120, DesignAnimation::easeOut()) {
    setObjectName("sidebarDestination");
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kRadius, kRowRadius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(32);
    DesignContext::repaintOnChange(this);
}

void SidebarDestinationButton::setRow(const SidebarRow& row) {
    // Compared with the previous row, so this has to run before m_row is overwritten. Refreshes
    // that leave the section and label alone do not set the name again.
    if (row.section != m_row.section || row.accessibilityLabel != m_row.accessibilityLabel)
        setAccessibleName(QString::fromStdString(row.accessibilityLabel));
    m_row = row;
    update();
}

void SidebarDestinationButton::adjustAccessibleState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_row.isSelected;
}

void SidebarDestinationButton::enterEvent(QEnterEvent* event) {
    // Sets only the goal; m_hover eases towards it and paintEvent() reads the value in between.
    m_hover.setTarget(1);
    QAbstractButton::enterEvent(event);
}

void SidebarDestinationButton::leaveEvent(QEvent* event) {
    m_hover.setTarget(0);
    QAbstractButton::leaveEvent(event);
}

void SidebarDestinationButton::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = rect();
    // Selection wins over hover: a selected row shows its accent fill alone, even under the
    // pointer.
    if (m_row.isSelected) {
        DesignPainting::fillRoundedRect(p, bounds, kRowRadius, context.color(TXColor::accentSoft));
    } else if (m_hover.value() > 0) {
        QColor hover = context.color(SystemColor::label);
        // The highlight fades with the animation: halfway through, the alpha is 0.05 * 0.5 =
        // 0.025.
        hover.setAlphaF(static_cast<float>(0.05 * m_hover.value()));
        DesignPainting::fillRoundedRect(p, bounds, kRowRadius, hover);
    }
    // In the fixed height of 32 the symbol box starts at y = (32 - 22) / 2 = 5 and spans x from 14
    // to 36, so the title below starts at 46.
    const QRectF symbol(14, (height() - 22) / 2.0, 22, 22);
    SymbolIcon::paint(p, symbol, m_row.symbol, 15,
                      context.color(m_row.isSelected ? TXColor::accentDeep : TXColor::text));
    double right = width() - 14;
    if (m_row.detail) {
        const QString detail = QString::fromStdString(*m_row.detail);
        const double w = DesignText::width(detail, kDetailFont);
        const QFontMetricsF metrics(DesignFonts::font(kDetailFont));
        p.setPen(context.color(m_row.isSelected ? TXColor::secondary : TXColor::tertiary));
        DesignText::draw(p, QPointF(right - w, (height() - metrics.height()) / 2 + metrics.ascent()), detail,
                         kDetailFont);
        // The detail is drawn in full and the title gets what is left. In a button 200 wide with a
        // detail of 40, right goes from 186 to 186 - 48 = 138, which leaves the title 138 - 46 =
        // 92 before it is cut.
        right -= w + 8;
    }
    const FontSpec font = titleFont(m_row.isSelected);
    const QFontMetricsF metrics(DesignFonts::font(font));
    const double left = symbol.right() + 10;
    p.setPen(context.color(TXColor::text));
    DesignText::draw(p, QPointF(left, (height() - metrics.height()) / 2 + metrics.ascent()),
                     DesignText::elided(QString::fromStdString(m_row.title), font, std::max(0.0, right - left)),
                     font);
}

TessikSidebar::TessikSidebar(std::shared_ptr<SidebarPort> port, std::shared_ptr<VolumePickerPort> volumes,
                             QWidget* parent)
    : QWidget(parent), m_port(std::move(port)) {
    setObjectName("sidebar");
    setFixedWidth(kWidth);
    // The appearance is an input of presentSidebar(), so a design change needs a new presentation
    // and not just a repaint.
    connect(&DesignContext::shared(), &DesignContext::changed, this, &TessikSidebar::refresh);
    // Needed before the widgets, because the loop below makes the titles and buttons from these
    // groups.
    m_presentation = presentSidebar(m_port->section().value(), m_port->sidebarValues(),
                                    DesignContext::shared().appearance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_picker = new StorageVolumePicker(std::move(volumes), this);
    auto* pickerBox = new QVBoxLayout;
    pickerBox->setContentsMargins(kContentInset, 38, kContentInset, 12);
    pickerBox->addWidget(m_picker);
    layout->addLayout(pickerBox);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("sidebarDestinations");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this the viewport would paint its own background over the glass that paintEvent()
    // draws on the sidebar.
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(kContentInset, 0, kContentInset, 6);
    rows->setSpacing(2);
    // The owner widget owns the button; m_buttons only points to it. The lambda captures the
    // section by value, so the click does not depend on the row the button shows at that time.
    const auto addButton = [this](AppSection section, QWidget* owner) {
        auto* button = new SidebarDestinationButton(owner);
        connect(button, &QAbstractButton::clicked, this, [this, section] { m_port->chooseSection(section); });
        m_buttons[section] = button;
        return button;
    };
    for (const SidebarGroup& group : m_presentation.groups) {
        rows->addSpacing(static_cast<int>(group.topMargin));
        rows->addWidget(new SidebarGroupTitle(QString::fromStdString(group.title), list));
        for (const SidebarRow& row : group.rows) rows->addWidget(addButton(row.section, list));
    }
    // Takes up the spare height, so the rows stay together at the top when the list is shorter
    // than the viewport.
    rows->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // setWidget turns it on; the glass shows through
    layout->addWidget(scroll, 1);

    auto* settingsBox = new QVBoxLayout;
    settingsBox->setContentsMargins(kContentInset, 0, kContentInset, kContentInset);
    // Parented to the sidebar itself and placed outside the scroll area, so settings stays in view
    // however far the list is scrolled.
    settingsBox->addWidget(addButton(AppSection::settings, this));
    layout->addLayout(settingsBox);
    // The buttons have been made without their rows; this fills them in.
    refresh();
}

void TessikSidebar::refresh() {
    m_presentation = presentSidebar(m_port->section().value(), m_port->sidebarValues(),
                                    DesignContext::shared().appearance());
    // at() throws for a section without a button. The groups may change their texts, details and
    // selection from one presentation to the next, but must not bring in a section that was
    // missing when the constructor ran.
    for (const SidebarGroup& group : m_presentation.groups)
        for (const SidebarRow& row : group.rows) m_buttons.at(row.section)->setRow(row);
    m_buttons.at(AppSection::settings)->setRow(m_presentation.settings);
    m_picker->refresh();
    // Repaints the sidebar's own background, since the glass tint comes from the presentation too.
    update();
}

void TessikSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    GlassPanelBackground::paint(p, rect(), kCornerRadius, m_presentation.glassTint);
}

}  // namespace dravik
