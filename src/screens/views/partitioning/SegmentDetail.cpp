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
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"
#include "screens/views/partitioning/SegmentDetailPieces.h"
#include "screens/views/partitioning/SymbolMenuButton.h"

namespace dravik::views {

namespace {

// The header's icon: the segment's symbol on a tile of its colour.
class SegmentDetailTile : public QWidget {
public:
    SegmentDetailTile(std::string symbol, PartitionColor color, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_color(color) {
        setFixedSize(42, 42);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = partitionQColor(m_color);
        const QRectF box = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
        const QPainterPath shape = DesignPainting::roundedRect(box, 11);
        p.fillPath(shape, partitionAlpha(c, SegmentDetailPresentation::kTileFill(partitionAppearance())));
        p.setPen(QPen(partitionAlpha(c, SegmentDetailPresentation::kTileOutline), 0.7));
        p.drawPath(shape);
        SymbolIcon::paint(p, QRectF(rect()), m_symbol, 22, c);
    }

private:
    std::string m_symbol;
    PartitionColor m_color;
};

TessikButtonKind kindOf(const PartitionCommand& command) {
    switch (command.style) {
        case PartitionCommand::Style::primary: return TessikButtonKind::primary;
        case PartitionCommand::Style::destructive:
        case PartitionCommand::Style::plain: return TessikButtonKind::secondary;
    }
    return TessikButtonKind::secondary;
}

}  // namespace

SegmentDetail::SegmentDetail(std::function<void(const PartitionCommand&)> act, QWidget* parent)
    : QWidget(parent), m_act(std::move(act)) {
    setObjectName(QStringLiteral("segmentDetail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SegmentDetail::setPresentation(SegmentDetailPresentation presentation) {
    if (m_presentation == presentation) return;
    m_presentation = std::move(presentation);
    build();
}

QWidget* SegmentDetail::commandButton(const PartitionCommand& command) {
    auto* button = new TessikButton(partitionText(command.title), kindOf(command));
    button->setObjectName(partitionText(command.title));
    if (command.symbol) button->setSymbol(partitionText(*command.symbol));
    if (command.style == PartitionCommand::Style::destructive) button->setRole(ButtonRole::destructive);
    button->setEnabled(command.isEnabled);
    if (!command.help.empty()) button->setToolTip(plainToolTip(partitionText(command.help)));
    connect(button, &QAbstractButton::clicked, this, [this, command] {
        if (m_act) m_act(command);
    });
    return button;
}

void SegmentDetail::build() {
    if (m_body) {
        // Later: a click inside the old body may still be on the stack.
        m_body->hide();
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    if (!m_presentation) return;
    const SegmentDetailPresentation& p = *m_presentation;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(13);
    header->addWidget(new SegmentDetailTile(p.symbol, p.color, m_body), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* name = new DesignLabel(partitionText(p.name), FontSpec{20, FontWeight::semibold}, TXColor::text);
    name->setObjectName(QStringLiteral("segmentName"));
    names->addWidget(name);
    names->addWidget(new DesignLabel(partitionText(p.subtitle), TXType::metadata, TXColor::secondary));
    header->addLayout(names, 1);
    header->addSpacing(8);
    auto* sizes = new QVBoxLayout();
    sizes->setSpacing(2);
    auto* size = new DesignLabel(partitionText(p.size), FontSpec{18, FontWeight::semibold, true}, TXColor::text);
    size->setLines(DesignLabel::Lines::single);
    size->setAlignment(Qt::AlignRight);
    sizes->addWidget(size, 0, Qt::AlignRight);
    auto* share = new DesignLabel(partitionText(p.share), TXType::metadata, TXColor::secondary);
    share->setObjectName(QStringLiteral("segmentShare"));
    share->setLines(DesignLabel::Lines::single);
    sizes->addWidget(share, 0, Qt::AlignRight);
    header->addLayout(sizes);
    column->addLayout(header);

    if (!p.chips.empty()) {
        auto* chips = new QHBoxLayout();
        chips->setSpacing(6);
        for (const CompatibilityChipPresentation& chip : p.chips) chips->addWidget(new CompatibilityChip(chip, m_body));
        chips->addStretch(1);
        column->addLayout(chips);
    }

    if (p.used) {
        auto* used = new QVBoxLayout();
        used->setSpacing(6);
        used->addWidget(new FillBar(p.used->bar, p.color, m_body));
        used->addWidget(new DesignLabel(partitionText(p.used->text), TXType::metadata, TXColor::secondary));
        column->addLayout(used);
    }

    if (p.volumes) {
        auto* volumes = new QVBoxLayout();
        volumes->setSpacing(6);
        auto* heading = new QHBoxLayout();
        heading->addWidget(new DesignLabel(partitionText(p.volumes->heading), TXType::secondary.withWeight(FontWeight::semibold),
                                           TXColor::text));
        heading->addStretch(1);
        if (p.volumes->containerFree)
            heading->addWidget(new DesignLabel(partitionText(*p.volumes->containerFree), TXType::metadata, TXColor::secondary));
        volumes->addLayout(heading);
        for (const VolumeRowPresentation& volume : p.volumes->rows) {
            auto* row = new QHBoxLayout();
            row->setContentsMargins(0, 3, 0, 3);
            row->setSpacing(8);
            auto* symbol = new SymbolGlyph(partitionText(volume.symbol), 14, TXColor::secondary, m_body);
            symbol->setFixedWidth(18);
            row->addWidget(symbol);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(1);
            texts->addWidget(new DesignLabel(partitionText(volume.name), TXType::secondary, TXColor::text));
            if (!volume.detail.empty())
                texts->addWidget(new DesignLabel(partitionText(volume.detail), TXType::metadata, TXColor::secondary));
            row->addLayout(texts, 1);
            if (volume.hasMenu) {
                auto* menu = new SymbolMenuButton(QStringLiteral("ellipsis.circle"), 15, m_act, m_body);
                menu->setObjectName(QStringLiteral("volumeMenu-") + partitionText(volume.id));
                menu->setAccessibleName(partitionText(volume.menuAccessibilityLabel));
                menu->setEntries(volume.menu);
                menu->setEnabled(volume.menuIsEnabled);
                row->addWidget(menu);
            }
            volumes->addLayout(row);
        }
        if (p.volumes->addVolume) {
            volumes->addSpacing(2);
            auto* add = commandButton(*p.volumes->addVolume);
            static_cast<TessikButton*>(add)->setControlSize(ControlSize::small);
            volumes->addWidget(add, 0, Qt::AlignLeft);
        }
        column->addLayout(volumes);
    }

    if (p.startupNote) {
        column->addWidget(new DesignLabel(partitionText(*p.startupNote), TXType::secondary, TXColor::secondary));
    } else if (p.actions) {
        auto* actions = new QVBoxLayout();
        actions->setContentsMargins(0, 4, 0, 0);
        actions->setSpacing(10);
        if (p.actions->addPartition) actions->addWidget(commandButton(*p.actions->addPartition), 0, Qt::AlignLeft);
        if (p.actions->eraseToUse)
            actions->addWidget(new DesignLabel(partitionText(*p.actions->eraseToUse), TXType::secondary, TXColor::secondary));
        if (p.actions->grow) actions->addWidget(commandButton(*p.actions->grow), 0, Qt::AlignLeft);
        if (!p.actions->buttons.empty()) {
            auto* flowBox = new QWidget(m_body);
            auto* flow = new FlowLayout(8, flowBox);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const PartitionCommand& command : p.actions->buttons) flow->addWidget(commandButton(command));
            actions->addWidget(flowBox);
        }
        column->addLayout(actions);
    }
    column->addStretch(1);
}

TessikButton* SegmentDetail::button(const QString& title) const {
    for (TessikButton* button : buttons())
        if (button->title() == title) return button;
    return nullptr;
}

QList<TessikButton*> SegmentDetail::buttons() const {
    return m_body ? m_body->findChildren<TessikButton*>() : QList<TessikButton*>();
}

SymbolMenuButton* SegmentDetail::volumeMenu(const QString& id) const {
    return m_body ? m_body->findChild<SymbolMenuButton*>(QStringLiteral("volumeMenu-") + id) : nullptr;
}

}  // namespace dravik::views
