/*
 * Shows a cleanup plan for confirmation and keeps the few parts that can change current. The
 * constructor builds the widgets once, from a presentation computed from the plan and three flags:
 * OrbStack, working and acknowledged. Later flag changes go through present(), which recomputes
 * the presentation but touches only the confirming button and the OrbStack row. fitMiddle() sets
 * the height of the scrolling part and has to run after whatever changes its content. Presses
 * leave through two callbacks, which are set after construction and may be empty.
 */
#include "containers/views/ContainerCleanupReview.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "containers/views/SheetButtons.h"
#include "design/views/BoxLayouts.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/DisclosureGroup.h"
#include "design/views/Divider.h"
#include "design/views/InlineNotice.h"
#include "design/views/QtText.h"
#include "design/views/SheetCloseButton.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace {

using Presentation = ContainerCleanupReviewPresentation;

// Shared by the header, the middle and the footer, so that their contents line up at the left and
// right edges.
constexpr int kPadding = 24;

// The sheet's title and subtitle: a heading that takes the focus when the sheet opens.
class ReviewHeading : public QWidget, public AccessibleElement {
public:
    using QWidget::QWidget;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// The symbol on a rounded tile of its own colour.
class IconTile : public QWidget {
public:
    // Symbol and tint are copied, because present() later assigns a new presentation to the one
    // passed here. The tile keeps the icon the sheet was built with.
    IconTile(const Presentation& presentation, QWidget* parent)
        : QWidget(parent), m_symbol(presentation.icon), m_tint(presentation.iconTint) {
        setFixedSize(44, 44);
        DesignContext::repaintOnChange(this);
    }

protected:
    // Colours are looked up at each paint instead of stored, so a repaint after a change of the
    // design context shows the new ones.
    void paintEvent(QPaintEvent*) override {
        const DesignContext& context = DesignContext::shared();
        const QColor color = m_tint == Presentation::IconTint::red ? context.color(SystemColor::red)
                                                                    : context.color(TXColor::accentDeep);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A copy takes the 12 percent opacity, so color keeps its own alpha for the symbol drawn
        // over the tile.
        QColor fill = color;
        fill.setAlphaF(0.12f);
        p.fillPath(DesignPainting::roundedRect(rect(), 12), fill);
        SymbolIcon::paint(p, rect(), m_symbol, 20, color);
    }

private:
    std::string m_symbol;
    Presentation::IconTint m_tint;
};

// A row card: the content on a muted rounded plate.
class RowCard : public QWidget {
public:
    explicit RowCard(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignContext::shared().color(TXColor::surfaceMuted);
        // Scales the alpha the colour already has instead of replacing it: an opaque colour ends
        // at 0.5, one at 0.8 ends at 0.4.
        fill.setAlphaF(fill.alphaF() * 0.5f);
        p.fillPath(DesignPainting::roundedRect(rect(), 9), fill);
    }
};

// Clicks on a label tick its checkbox.
class LabelClicks : public QObject {
public:
    // The box is not owned. The sheet passes the label as the parent, so the filter goes away
    // together with the label it watches.
    LabelClicks(QCheckBox* box, QObject* parent) : QObject(parent), m_box(box) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_box->isEnabled()) {
            // click() acts like a press on the box itself: it flips the tick and emits toggled,
            // which updates the confirming button. The event is consumed only in this case; with a
            // disabled box the release passes on to the label.
            m_box->click();
            return true;
        }
        return false;
    }

private:
    QCheckBox* m_box;
};


DesignLabel* wrapped(const std::string& text, const FontSpec& font, TXColor color, QWidget* parent) {
    return new DesignLabel(toQt(text), font, color, parent);
}

const FontSpec kBlockTitle = TXType::rowTitle.withWeight(FontWeight::semibold);

// Builds one plate: symbol, title over detail, and the size if there is one. The symbol name is
// read as Latin-1, so it has to stay within that set. Volumes pass selectable as true, so their
// titles can be marked with the mouse and copied; repositories pass false.
QWidget* card(const Presentation::Card& entry, const char* symbol, bool selectable, QWidget* parent) {
    auto* card = new RowCard(parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolGlyph(QString::fromLatin1(symbol), 14, TXColor::secondary, card), 0, Qt::AlignVCenter);
    auto* texts = new QWidget(card);
    auto* box = column(texts, 1);
    auto* title = wrapped(entry.title, TXType::secondary.withWeight(FontWeight::medium), TXColor::text, texts);
    if (selectable) title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(title);
    box->addWidget(wrapped(entry.detail, TXType::metadata, TXColor::secondary, texts));
    // The stretch gives the texts all the spare width, which pushes the size to the right edge.
    row->addWidget(texts, 1);
    // An empty size adds no label at all, so the texts reach the card's inner edge without a
    // trailing gap of 10.
    if (!entry.size.empty()) {
        auto* size = new DesignLabel(toQt(entry.size), TXType::secondary.withMonospacedDigits(), TXColor::text, card);
        size->setLines(DesignLabel::Lines::single);
        // With a fixed width policy the size keeps the width it asks for, and a long title gives
        // way instead.
        size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(size);
    }
    return card;
}

}  // namespace

ContainerCleanupReview::ContainerCleanupReview(ContainerCleanupPlan plan, bool stopsOrbStack, bool working,
                                               QWidget* parent)
    : QWidget(parent), m_plan(std::move(plan)), m_stopsOrbStack(stopsOrbStack), m_working(working) {
    setObjectName(QStringLiteral("containerCleanupReview"));
    setFixedWidth(static_cast<int>(Presentation::kWidth));
    // Made before any widget, because the header, the middle and the footer all read it. The
    // reference below is to the member itself, so its content is replaced whenever present() runs.
    m_presentation = Presentation::make(m_plan, m_stopsOrbStack, m_acknowledged, m_working);
    const Presentation& p = m_presentation;
    auto* box = column(this, 0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    header->setSpacing(14);
    header->addWidget(new IconTile(p, this), 0, Qt::AlignTop);
    m_heading = new ReviewHeading(this);
    m_heading->setObjectName(QStringLiteral("containerReviewHeading"));
    m_heading->setAccessibleName(toQt(p.title));
    m_heading->setAccessibleDescription(toQt(p.subtitle));
    auto* titles = column(m_heading, 3);
    titles->addWidget(wrapped(p.title, TXType::title3.withWeight(FontWeight::semibold), TXColor::text, m_heading));
    titles->addWidget(wrapped(p.subtitle, TXType::secondary, TXColor::secondary, m_heading));
    header->addWidget(m_heading, 1, Qt::AlignTop);
    m_close = new SheetCloseButton(toQt(Presentation::kCloseLabel), [this] { dismiss(); }, this);
    header->addWidget(m_close, 0, Qt::AlignTop);
    box->addLayout(header);
    box->addWidget(new Divider(this));

    // The middle, scrolling.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("containerReviewMiddle"));
    // The middle follows the width of the viewport. With the horizontal bar switched off, content
    // wider than that could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_middle = buildMiddle();
    // The scroll area takes ownership here; buildMiddle() returns the widget without a parent.
    m_scroll->setWidget(m_middle);
    box->addWidget(m_scroll);
    box->addWidget(new Divider(this));

    // Footer.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    footer->setSpacing(14);
    // Decided once, from the first presentation. Without an acknowledgement text m_acknowledgement
    // stays null, so users of acknowledgement() have to check it.
    if (p.acknowledgement) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        m_acknowledgement = new QCheckBox(this);
        m_acknowledgement->setObjectName(QStringLiteral("containerReviewAcknowledgement"));
        m_acknowledgement->setAccessibleName(toQt(*p.acknowledgement));
        auto* text = wrapped(*p.acknowledgement, TXType::secondary, TXColor::text, this);
        // The checkbox carries no text of its own, so clicks on the label beside it have to be
        // forwarded.
        text->installEventFilter(new LabelClicks(m_acknowledgement, text));
        line->addWidget(m_acknowledgement, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        footer->addLayout(line);
        connect(m_acknowledgement, &QCheckBox::toggled, this, [this](bool on) {
            // Stored before present(), which hands the flag to Presentation::make(). In the other
            // order the button would follow the previous tick.
            m_acknowledged = on;
            present();
        });
    }
    const SheetButtons buttons = SheetButtons::add(footer, this, toQt(Presentation::kCancel));
    m_cancel = buttons.cancel;
    m_confirmButton = buttons.confirm;
    m_confirmButton->setObjectName(QStringLiteral("containerReviewConfirm"));
    box->addLayout(footer);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismiss(); });
    // The presentation and the callback are both read at the press, so the latest present()
    // decides and a callback set after construction is found.
    connect(m_confirmButton, &QAbstractButton::clicked, this, [this] {
        // Disabled while work runs or before the acknowledgement; a press
        // that still arrives then does nothing.
        if (m_presentation.confirm.enabled && m_confirm) m_confirm();
    });
    DesignContext::repaintOnChange(this);
    // Needs the buttons and the OrbStack row to exist, hence its place at the end. It comes before
    // fitMiddle() because showing or hiding that row changes the height to measure. The signal
    // sent from here reaches nobody, as nothing can be connected to the sheet yet.
    present();
    fitMiddle();
}

// Runs once, from the constructor, and stacks the blocks in the order shown. An absent optional
// part leaves no widget behind, and without images m_exactImages stays null. The OrbStack row is
// the exception: it is built even when it has no text.
QWidget* ContainerCleanupReview::buildMiddle() {
    const Presentation& p = m_presentation;
    auto* middle = new QWidget;
    middle->setAutoFillBackground(false);
    auto* box = column(middle, 16, {kPadding, kPadding, kPadding, kPadding});

    for (const auto& registry : p.registries) {
        auto* block = new QWidget(middle);
        auto* rows = column(block, 8);
        rows->addWidget(wrapped(registry.name, TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, block));
        for (const auto& repository : registry.repositories) rows->addWidget(card(repository, "shippingbox", false, block));
        box->addWidget(block);
    }
    if (p.estimate)
        box->addWidget(new InlineNotice(toQt(p.estimate->symbol), toQt(p.estimate->title), toQt(p.estimate->message),
                                           TXColor::review, std::nullopt, {}, middle));
    if (p.images) {
        auto* block = new QWidget(middle);
        auto* rows = column(block, 8);
        rows->addWidget(wrapped(p.images->title, kBlockTitle, TXColor::text, block));
        auto* list = new QWidget;
        auto* entries = column(list, 0);
        for (const auto& image : p.images->images) {
            auto* entry = new QWidget(list);
            auto* lines = column(entry, 2);
            lines->setContentsMargins(0, 3, 0, 3);
            lines->addWidget(wrapped(image.names, TXType::secondary, TXColor::text, entry));
            auto* id = wrapped(image.id, TXType::caption.withMonospacedLetters(), TXColor::secondary, entry);
            id->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lines->addWidget(id);
            entries->addWidget(entry);
        }
        m_exactImages = new DisclosureGroup(toQt(Presentation::kShowImages), list, TXType::secondary, block);
        // Opening or closing the list changes the content's height, while the scroll area's height
        // is fixed; without a new measurement it would keep the old one.
        connect(m_exactImages, &DisclosureGroup::expandedChanged, this, [this] { fitMiddle(); });
        rows->addWidget(m_exactImages);
        rows->addWidget(wrapped(p.images->note, TXType::metadata, TXColor::secondary, block));
        box->addWidget(block);
    }
    if (p.volumes) {
        auto* block = new QWidget(middle);
        auto* rows = column(block, 8);
        rows->addWidget(wrapped(p.volumes->title, kBlockTitle, TXColor::text, block));
        for (const auto& volume : p.volumes->volumes) rows->addWidget(card(volume, "cylinder", true, block));
        rows->addWidget(wrapped(p.volumes->warning, TXType::metadata, TXColor::review, block));
        box->addWidget(block);
    }
    // Walks over pointers to the two optional paragraphs, which share one layout. *paragraph is
    // the optional itself and (*paragraph)-> reaches its value, so an empty one is skipped before
    // it is read.
    for (const auto* paragraph : {&p.buildCache, &p.emptySpace}) {
        if (!*paragraph) continue;
        auto* block = new QWidget(middle);
        auto* rows = column(block, 4);
        rows->addWidget(wrapped((*paragraph)->title, kBlockTitle, TXColor::text, block));
        rows->addWidget(wrapped((*paragraph)->text, TXType::metadata, TXColor::secondary, block));
        box->addWidget(block);
    }
    // Built in every case, because setModelState() can bring the text in while the sheet is open.
    // Until then the label holds an empty string and present() keeps the row hidden.
    m_orbStack = new QWidget(middle);
    auto* line = new QHBoxLayout(m_orbStack);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new SymbolGlyph(QStringLiteral("pause.circle"), 14, TXColor::secondary, m_orbStack));
    m_orbStackText = wrapped(p.orbStack.value_or(std::string()), TXType::secondary, TXColor::secondary, m_orbStack);
    line->addWidget(m_orbStackText, 1);
    box->addWidget(m_orbStack);
    // Takes up spare height, so the blocks stay together at the top when the viewport is taller
    // than they are.
    box->addStretch(1);
    return middle;
}

// Call it after every change that can alter the content's height. With a limit of 360, content of
// 250 makes the middle 250 tall and nothing scrolls; content of 500 makes it 360 and the rest
// scrolls. The layout is activated first so that pending changes, such as a row just hidden,
// count.
void ContainerCleanupReview::fitMiddle() {
    // As tall as the content, up to the limit; beyond it the middle scrolls.
    m_middle->layout()->activate();
    const int width = static_cast<int>(Presentation::kWidth);
    QLayout* layout = m_middle->layout();
    // Text that wraps has a height that depends on its width, so the layout is asked at the
    // sheet's full width. A vertical bar that narrows the content does not matter, since it is
    // needed only where the limit applies anyway.
    const int content = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : m_middle->sizeHint().height();
    m_scroll->setFixedHeight(std::min(content, static_cast<int>(Presentation::kMiddleHeight)));
    // Resizes the sheet before the signal goes out, so a listener that measures it finds the new
    // height.
    adjustSize();
    emit preferredSizeChanged();
}

void ContainerCleanupReview::setModelState(bool stopsOrbStack, bool working) {
    if (stopsOrbStack == m_stopsOrbStack && working == m_working) return;
    // Compared before the member is overwritten below; afterwards the two would be equal.
    const bool orbStackChanged = stopsOrbStack != m_stopsOrbStack;
    m_stopsOrbStack = stopsOrbStack;
    m_working = working;
    present();
    // Only the OrbStack flag leads to a new measurement. A change of working alone updates the
    // button and leaves the height as it is.
    if (orbStackChanged) fitMiddle();
}

// Recomputes the whole presentation but applies just the confirming button and the OrbStack row.
// Everything else was read once while building, so a further part that comes to depend on a flag
// has to be updated here too.
void ContainerCleanupReview::present() {
    m_presentation = Presentation::make(m_plan, m_stopsOrbStack, m_acknowledged, m_working);
    const auto& confirm = m_presentation.confirm;
    SheetButtons{m_cancel, m_confirmButton}.setConfirm(toQt(confirm.title), confirm.destructive, confirm.enabled);
    // Without a text the label keeps its last one, which is not seen because the row is hidden
    // next.
    if (m_presentation.orbStack) m_orbStackText->setText(toQt(*m_presentation.orbStack));
    m_orbStack->setVisible(m_presentation.orbStack.has_value());
}

QWidget* ContainerCleanupReview::heading() const { return m_heading; }

QSize ContainerCleanupReview::sizeHint() const {
    // The width is constant; the height comes from the layout and so includes what fitMiddle()
    // fixed for the middle. It is 0 as long as no layout is set.
    return {static_cast<int>(Presentation::kWidth), layout() ? layout()->sizeHint().height() : 0};
}

// Shared by the close button and "Cancel". The sheet does not close itself: without a callback a
// press has no effect.
void ContainerCleanupReview::dismiss() {
    if (m_dismiss) m_dismiss();
}

void ContainerCleanupReview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AtmosphericCanvas::paint(painter, rect());
}

}  // namespace dravik
