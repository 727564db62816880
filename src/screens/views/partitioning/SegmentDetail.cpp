/*
 * Shows one segment as a column of blocks: a header, chips, used space, volumes, and a startup
 * note or actions. The constructor builds the fixed widgets once; setPresentation then fills them,
 * hides the blocks that have no content, and adds or retires volume rows and flow buttons until
 * their number fits. Buttons and commands are tied by m_commands: setCommand writes the entry, a
 * click looks it up and passes a copy to m_act, and buttons() uses it to tell which buttons are in
 * use. Volume menus are given m_act directly and bypass that map.
 */
#include "screens/views/partitioning/SegmentDetail.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FlowLayout.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"
#include "screens/views/partitioning/SegmentDetailPieces.h"
#include "screens/views/partitioning/SymbolMenuButton.h"

namespace dravik::views {

// The header's icon: the segment's symbol on a tile of its colour.
class SegmentDetailTile : public QWidget {
public:
    explicit SegmentDetailTile(QWidget* parent) : QWidget(parent) {
        setFixedSize(42, 42);
        // The colour is stored unresolved and resolved on each paint, so a change of appearance
        // needs only a repaint, not another set().
        DesignContext::repaintOnChange(this);
    }
    void set(std::string symbol, PartitionColor color) {
        if (symbol == m_symbol && color == m_color) return;
        m_symbol = std::move(symbol);
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = partitionQColor(m_color);
        // The 0.7 outline is centred on the path, so the box is inset by half of it. On the
        // 42-wide tile the path runs from 0.35 to 41.65 and the line just reaches the edges;
        // without the inset its outer half would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
        const QPainterPath shape = DesignPainting::roundedRect(box, 11);
        p.fillPath(shape, partitionAlpha(c, SegmentDetailPresentation::kTileFill(DesignContext::shared().appearance())));
        p.setPen(QPen(partitionAlpha(c, SegmentDetailPresentation::kTileOutline), 0.7));
        p.drawPath(shape);
        SymbolIcon::paint(p, QRectF(rect()), m_symbol, 22, c);
    }

private:
    std::string m_symbol;
    PartitionColor m_color;
};

namespace {

// A destructive command maps to the secondary kind here; setCommand marks it as destructive
// through the button's role.
TessikButtonKind kindOf(const PartitionCommand& command) {
    return command.style == PartitionCommand::Style::primary ? TessikButtonKind::primary : TessikButtonKind::secondary;
}

QVBoxLayout* detailColumn(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A label's text and whether it shows; an empty text hides it.
void showText(DesignLabel* label, const std::optional<std::string>& text) {
    // Only an absent value hides the label. A present but empty string leaves it visible, which is
    // why renderVolumes turns an empty detail into nullopt. The old text stays in a hidden label.
    if (text) label->setText(toQt(*text));
    label->setVisible(text.has_value());
}

}  // namespace

SegmentDetail::SegmentDetail(std::function<void(const PartitionCommand&)> act, QWidget* parent)
    : QWidget(parent), m_act(std::move(act)) {
    setObjectName(QStringLiteral("segmentDetail"));
    QVBoxLayout* column = detailColumn(this, 14);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(13);
    m_tile = new SegmentDetailTile(this);
    header->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    m_name = new DesignLabel({}, FontSpec{20, FontWeight::semibold}, TXColor::text, this);
    m_name->setObjectName(QStringLiteral("segmentName"));
    names->addWidget(m_name);
    m_subtitle = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    names->addWidget(m_subtitle);
    // The names take the spare width, which keeps the size and share at the right edge.
    header->addLayout(names, 1);
    header->addSpacing(8);
    auto* sizes = new QVBoxLayout();
    sizes->setSpacing(2);
    m_size = new DesignLabel({}, FontSpec{18, FontWeight::semibold, true}, TXColor::text, this);
    m_size->setLines(DesignLabel::Lines::single);
    m_size->setAlignment(Qt::AlignRight);
    sizes->addWidget(m_size, 0, Qt::AlignRight);
    m_share = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    m_share->setObjectName(QStringLiteral("segmentShare"));
    m_share->setLines(DesignLabel::Lines::single);
    sizes->addWidget(m_share, 0, Qt::AlignRight);
    header->addLayout(sizes);
    column->addLayout(header);

    // The two chips.
    m_chips = new QWidget(this);
    auto* chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    for (int i = 0; i < 2; ++i) {
        m_chipViews.push_back(new CompatibilityChip({}, m_chips));
        chips->addWidget(m_chipViews.back());
    }
    chips->addStretch(1);
    column->addWidget(m_chips);

    // Used and free.
    m_used = new QWidget(this);
    QVBoxLayout* used = detailColumn(m_used, 6);
    m_usedBar = new FillBar({}, {}, m_used);
    used->addWidget(m_usedBar);
    m_usedText = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_used);
    used->addWidget(m_usedText);
    column->addWidget(m_used);

    // Volumes.
    m_volumes = new QWidget(this);
    QVBoxLayout* volumes = detailColumn(m_volumes, 6);
    auto* heading = new QHBoxLayout();
    m_volumesHeading =
        new DesignLabel({}, TXType::secondary.withWeight(FontWeight::semibold), TXColor::text, m_volumes);
    heading->addWidget(m_volumesHeading);
    heading->addStretch(1);
    m_containerFree = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_volumes);
    heading->addWidget(m_containerFree);
    volumes->addLayout(heading);
    // The rows have a layout of their own so that one appended later still lands above the add
    // button, which is already in the outer column.
    m_volumeRowsLayout = new QVBoxLayout();
    m_volumeRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_volumeRowsLayout->setSpacing(6);
    volumes->addLayout(m_volumeRowsLayout);
    volumes->addSpacing(2);
    m_addVolume = commandButton(m_volumes);
    m_addVolume->setControlSize(ControlSize::small);
    volumes->addWidget(m_addVolume, 0, Qt::AlignLeft);
    column->addWidget(m_volumes);

    // The last block: the startup note or the actions.
    m_startupNote = new DesignLabel({}, TXType::secondary, TXColor::secondary, this);
    column->addWidget(m_startupNote);
    m_actions = new QWidget(this);
    QVBoxLayout* actions = detailColumn(m_actions, 10);
    // Replaces the zero margins detailColumn has just set, for a little more room above the
    // actions.
    actions->setContentsMargins(0, 4, 0, 0);
    m_addPartition = commandButton(m_actions);
    actions->addWidget(m_addPartition, 0, Qt::AlignLeft);
    m_eraseToUse = new DesignLabel({}, TXType::secondary, TXColor::secondary, m_actions);
    actions->addWidget(m_eraseToUse);
    m_grow = commandButton(m_actions);
    actions->addWidget(m_grow, 0, Qt::AlignLeft);
    // The flow gets its own widget so that renderActions can hide it as a whole when there are no
    // buttons.
    m_flowBox = new QWidget(m_actions);
    m_flow = new FlowLayout(8, m_flowBox);
    m_flow->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(m_flowBox);
    column->addWidget(m_actions);
    // Takes up spare height, so the blocks stay together at the top when some are hidden.
    column->addStretch(1);
    // Until the first segment: the header alone.
    for (QWidget* block : {m_chips, m_used, m_volumes, static_cast<QWidget*>(m_startupNote), m_actions}) block->hide();
}

void SegmentDetail::setPresentation(SegmentDetailPresentation presentation) {
    if (m_presentation == presentation) return;
    const SegmentDetailPresentation& p = presentation;
    m_tile->set(p.symbol, p.color);
    m_name->setText(toQt(p.name));
    m_subtitle->setText(toQt(p.subtitle));
    m_size->setText(toQt(p.size));
    m_share->setText(toQt(p.share));

    m_chips->setVisible(!p.chips.empty());
    // Runs over the chip widgets, not the data: with one chip the second widget is hidden, and a
    // chip beyond the second is not drawn.
    for (std::size_t i = 0; i < m_chipViews.size(); ++i) {
        m_chipViews[i]->setVisible(i < p.chips.size());
        if (i < p.chips.size()) m_chipViews[i]->setChip(p.chips[i]);
    }

    m_used->setVisible(p.used.has_value());
    if (p.used) {
        m_usedBar->setBar(p.used->bar, p.color);
        m_usedText->setText(toQt(p.used->text));
    }

    renderVolumes(p.volumes);
    showText(m_startupNote, p.startupNote);
    renderActions(p.actions);
    // Must come last: p refers to the parameter, and moving it earlier would leave the lines above
    // reading a moved-from value.
    m_presentation = std::move(presentation);
}

// The click handler captures the button, not a command, so this one connection serves whatever
// command setCommand stores later. A button starts hidden and without an entry.
TessikButton* SegmentDetail::commandButton(QWidget* parent) {
    auto* button = new TessikButton({}, TessikButtonKind::secondary, parent);
    button->hide();
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // A copy: acting may set another presentation meanwhile.
        const auto found = m_commands.find(button);
        // No entry means the button has been cleared or dropped from the flow since; a click then
        // does nothing.
        if (found == m_commands.end() || !m_act) return;
        const PartitionCommand command = found->second;
        m_act(command);
    });
    return button;
}

// Keeps the map in step with what is shown: no command hides the button and drops its entry, and a
// command stores it and shows the button.
void SegmentDetail::setCommand(TessikButton* button, const std::optional<PartitionCommand>& command) {
    if (!command) {
        button->hide();
        m_commands.erase(button);
        return;
    }
    const QString title = toQt(command->title);
    // Each setter lays the button out again: only what changed.
    if (button->title() != title) {
        button->setTitle(title);
        button->setObjectName(title);
    }
    // Looked up before the new command is stored, since afterwards the symbols would compare equal
    // and a changed one would never reach the button. A new or cleared button has no entry, so its
    // symbol is set in any case.
    const auto previous = m_commands.find(button);
    if (previous == m_commands.end() || previous->second.symbol != command->symbol)
        button->setSymbol(command->symbol ? toQt(*command->symbol) : QString());
    if (button->kind() != kindOf(*command)) button->setKind(kindOf(*command));
    const ButtonRole role =
        command->style == PartitionCommand::Style::destructive ? ButtonRole::destructive : ButtonRole::none;
    if (button->role() != role) button->setRole(role);
    button->setEnabled(command->isEnabled);
    button->setToolTip(command->help.empty() ? QString() : plainToolTip(toQt(command->help)));
    // Why it is disabled, for those who don't see the tooltip.
    button->setAccessibleDescription(toQt(command->help));
    m_commands.insert_or_assign(button, *command);
    button->show();
}

// Builds an empty row at the end of the list; renderVolumes adds it to m_volumeRows and fills it
// in.
SegmentDetail::VolumeRow SegmentDetail::makeVolumeRow() {
    VolumeRow row;
    row.widget = new QWidget(m_volumes);
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(8);
    row.symbol = new SymbolGlyph(QStringLiteral("internaldrive"), 14, TXColor::secondary, row.widget);
    row.symbol->setFixedWidth(18);
    line->addWidget(row.symbol);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    row.name = new DesignLabel({}, TXType::secondary, TXColor::text, row.widget);
    texts->addWidget(row.name);
    row.detail = new DesignLabel({}, TXType::metadata, TXColor::secondary, row.widget);
    texts->addWidget(row.detail);
    line->addLayout(texts, 1);
    row.menu = new SymbolMenuButton(QStringLiteral("ellipsis.circle"), 15, m_act, row.widget);
    line->addWidget(row.menu);
    m_volumeRowsLayout->addWidget(row.widget);
    // Qt leaves a child added to an already visible parent hidden until it is shown.
    row.widget->show();
    return row;
}

void SegmentDetail::renderVolumes(const std::optional<SegmentDetailPresentation::Volumes>& volumes) {
    m_volumes->setVisible(volumes.has_value());
    // The rows stay as they were behind the hidden block and are reused when volumes come back.
    if (!volumes) return;
    m_volumesHeading->setText(toQt(volumes->heading));
    showText(m_containerFree, volumes->containerFree);
    // Rows are matched by position, not by volume. Going from five volumes to three retires the
    // last two rows and refills the first three, so each property of a row has to be set again
    // below.
    while (m_volumeRows.size() > volumes->rows.size()) {
        partitionRetire(m_volumeRows.back().widget);
        m_volumeRows.pop_back();
    }
    while (m_volumeRows.size() < volumes->rows.size()) m_volumeRows.push_back(makeVolumeRow());
    for (std::size_t i = 0; i < volumes->rows.size(); ++i) {
        const VolumeRowPresentation& p = volumes->rows[i];
        const VolumeRow& row = m_volumeRows[i];
        row.symbol->setSymbol(toQt(p.symbol));
        row.name->setText(toQt(p.name));
        showText(row.detail, p.detail.empty() ? std::nullopt : std::optional(p.detail));
        row.menu->setVisible(p.hasMenu);
        // The name follows the volume now in the row; volumeMenu() finds the menu by it.
        row.menu->setObjectName(QStringLiteral("volumeMenu-") + toQt(p.id));
        row.menu->setAccessibleName(toQt(p.menuAccessibilityLabel));
        row.menu->setEntries(p.menu);
        row.menu->setEnabled(p.menuIsEnabled);
    }
    setCommand(m_addVolume, volumes->addVolume);
}

void SegmentDetail::renderActions(const std::optional<SegmentDetailPresentation::Actions>& actions) {
    m_actions->setVisible(actions.has_value());
    if (!actions) return;
    setCommand(m_addPartition, actions->addPartition);
    showText(m_eraseToUse, actions->eraseToUse);
    setCommand(m_grow, actions->grow);
    while (m_flowButtons.size() > actions->buttons.size()) {
        // The entry goes first: the map is keyed by pointer, and one left behind would outlive the
        // button and could match a later button at the same address.
        m_commands.erase(m_flowButtons.back());
        partitionRetire(m_flowButtons.back());
        m_flowButtons.pop_back();
    }
    while (m_flowButtons.size() < actions->buttons.size()) {
        m_flowButtons.push_back(commandButton(m_flowBox));
        m_flow->addWidget(m_flowButtons.back());
    }
    // Covers reused and new buttons alike, so a button may change its title and command while
    // keeping its place.
    for (std::size_t i = 0; i < actions->buttons.size(); ++i) setCommand(m_flowButtons[i], actions->buttons[i]);
    m_flowBox->setVisible(!actions->buttons.empty());
}

// Compares whole titles among the buttons in use; if two share a title, the first found is
// returned.
TessikButton* SegmentDetail::button(const QString& title) const {
    for (TessikButton* button : buttons())
        if (button->title() == title) return button;
    return nullptr;
}

QList<TessikButton*> SegmentDetail::buttons() const {
    QList<TessikButton*> shown;
    // Both tests are needed. A retired button is still a child until it is deleted but has no
    // entry, and a button in a hidden block keeps its entry but is not visible. isVisibleTo(this)
    // ignores whether this view itself is on screen.
    for (TessikButton* button : findChildren<TessikButton*>())
        if (m_commands.count(button) && button->isVisibleTo(this)) shown.push_back(button);
    return shown;
}

SymbolMenuButton* SegmentDetail::volumeMenu(const QString& id) const {
    // Searches the current rows, not the child widgets, so a retired row awaiting deletion is not
    // found under its old id.
    for (const VolumeRow& row : m_volumeRows)
        if (row.menu->objectName() == QStringLiteral("volumeMenu-") + id && row.menu->isVisibleTo(this))
            return row.menu;
    return nullptr;
}

}  // namespace dravik::views
