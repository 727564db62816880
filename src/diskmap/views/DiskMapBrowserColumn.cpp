/*
 * Shows one column of the folder browser: a header above either a list of rows or a panel with a
 * message. setInputs() is the way in; it stores the inputs, derives the header and the kind of
 * content from them and rebuilds, keeping the list and its model while the content remains a list.
 * Pointer events from the list's viewport come through eventFilter() to pointerAt() and
 * clickRow(), which update the shared hover or call back to the owner. Painting, clicks and menus
 * get a row's state from presentRow(), so they follow the same inputs.
 */
#include "diskmap/views/DiskMapBrowserColumn.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/AlertPresenter.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/QtText.h"
#include "design/views/MiddleElidedLabel.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"
#include "diskmap/views/DiskMapBrowserRowDelegate.h"
#include "diskmap/views/MapViewParts.h"

namespace dravik {
namespace {

// Shared by the back control and the plain title, so the name looks the same in both; BackButton
// also measures and elides with it.
const FontSpec kTitleFont{14, FontWeight::medium};

// The leading column's back control: a chevron and the column's own name;
// the whole label takes clicks.
class BackButton : public QAbstractButton {
public:
    // Draws itself, because the chevron and the elided name form one click target. The height of
    // 28 is also the number paintEvent() centres on.
    BackButton(const QString& name, QWidget* parent) : QAbstractButton(parent), m_name(name) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(28);
        // An ignored width policy lets the layout make the button narrower than its name, so a
        // long name is elided instead of widening the column.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }
    QSize sizeHint() const override {
        // 20 for the chevron's box, 4 for the gap and the full name, rounded up: a name 85.3 wide
        // gives 110.
        return {static_cast<int>(std::ceil(20 + 4 + DesignText::width(m_name, kTitleFont))), 28};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& design = DesignContext::shared();
        QColor chevron = design.color(TXColor::secondary);
        if (isDown()) chevron.setAlphaF(chevron.alphaF() * 0.6);
        const double side = SymbolIcon::boxSide(13);
        SymbolIcon::paint(p, QRectF((20 - side) / 2, (28 - side) / 2, side, side), "chevron.left", 13, chevron);
        p.setPen(design.color(TXColor::text));
        const QFontMetricsF metrics(DesignFonts::font(kTitleFont));
        // The text starts after the chevron's box and the gap, 20 + 4 = 24. The height is that of
        // the baseline which centres the line at 14: with an ascent of 13 and a descent of 3 it is
        // 14 + 5 = 19, and the text reaches from 6 to 22.
        DesignText::draw(p, QPointF(24, 14 + (metrics.ascent() - metrics.descent()) / 2),
                         DesignText::elidedMiddle(m_name, kTitleFont, width() - 24), kTitleFont);
    }

private:
    QString m_name;
};

// A plain button of one symbol (13 points, semibold look) in a 24 by 28 frame.
class SymbolButton : public QAbstractButton {
public:
    // Takes a colour token, not a colour, and looks it up at each painting, so a change of
    // appearance shows with the repaint that DesignContext triggers.
    SymbolButton(const QString& symbol, TXColor color, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol), m_color(color) {
        setFixedSize(24, 28);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        DesignContext::repaintOnChange(this);
    }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor color = DesignContext::shared().color(m_color);
        if (isDown()) color.setAlphaF(color.alphaF() * 0.6);
        const double side = SymbolIcon::boxSide(13);
        SymbolIcon::paint(p, QRectF((24 - side) / 2, (28 - side) / 2, side, side), m_symbol.toStdString(), 13, color);
    }

private:
    QString m_symbol;
    TXColor m_color;
};

// A small indeterminate progress indicator: an arc that turns, or stands
// still when motion is reduced.
class SmallSpinner : public QWidget, public AccessibleElement {
public:
    explicit SmallSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        // Motion is checked once, when the spinner is created. If it is reduced, the animation
        // gets no values and never starts; its current value then reads as 0 and the arc stands
        // still.
        if (!DesignContext::shared().accessibility().reduceMotion) {
            m_turn.setStartValue(0.0);
            m_turn.setEndValue(360.0);
            m_turn.setDuration(900);
            // A loop count of -1 repeats until the spinner is destroyed.
            m_turn.setLoopCount(-1);
            QObject::connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
            m_turn.start();
        }
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Animation; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The stroke is 2 wide and centred on a circle inset by 2, so it covers 1 to 15 and stays
        // within the 16 by 16 widget.
        p.setPen(QPen(DesignContext::shared().color(TXColor::secondary), 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, anticlockwise. The minus sign makes the arc
        // turn clockwise: at 90 degrees the start is -1440. The span of 270 * 16 leaves a quarter
        // of the circle open.
        const int start = static_cast<int>(-m_turn.currentValue().toDouble() * 16);
        p.drawArc(QRectF(2, 2, 12, 12), start, 270 * 16);
    }

private:
    QVariantAnimation m_turn;
};

// The list of rows, inset 8 points at the sides and 4 at the ends.
class RowListView : public QListView {
public:
    // A class of its own because setViewportMargins() is protected in Qt's scroll area.
    explicit RowListView(QWidget* parent) : QListView(parent) { setViewportMargins(8, 4, 8, 4); }
};

// A spinner beside a metadata text, one element for assistive technologies.
QWidget* progressRow(const std::string& text, QWidget* parent) {
    // The text is set as the accessible name of the whole row. The row belongs to `parent` until a
    // layout or setParent() moves it.
    auto* row = new QWidget(parent);
    row->setAccessibleName(toQt(text));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SmallSpinner(row));
    auto* label = new DesignLabel(toQt(text), TXType::metadata, TXColor::secondary, row);
    label->setLines(DesignLabel::Lines::single);
    layout->addWidget(label);
    return row;
}

}  // namespace

// Keeps a reference to the hover state, which must therefore outlive the column: the destructor
// still uses it. The stack stays empty until the first setInputs().
DiskMapBrowserColumn::DiskMapBrowserColumn(DiskMapHoverState& hoverState, QWidget* parent)
    : QWidget(parent), m_hoverState(hoverState) {
    setObjectName(QStringLiteral("diskMapBrowserColumn"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    DesignContext::repaintOnChange(this);
    // A change of appearance alters how rows are presented, so m_vibrant is brought up to date
    // before the rows are repainted; the list's viewport needs its own update().
    connect(&DesignContext::shared(), &DesignContext::changed, this, [this] {
        m_vibrant = DesignContext::shared().appearance() == Appearance::dark;
        if (m_list) m_list->viewport()->update();
    });
}

DiskMapBrowserColumn::~DiskMapBrowserColumn() {
    // Leaving a row the pointer is on: the shared hover forgets it.
    if (m_pointerRowID) m_hoverState.clear(*m_pointerRowID);
}

// The model, the delegate, clickRow() and contextMenu() all come here, so what is painted and what
// a click does are worked out from the same m_inputs and m_vibrant.
DiskMapBrowserRowPresentation DiskMapBrowserColumn::presentRow(const DiskMapNode& node) const {
    return presentBrowserRow(m_inputs, node, m_vibrant);
}

// The members are set before anything is built, because the build methods read them. `inputs.node`
// must be set: it is dereferenced without a test further on. Button handlers read m_inputs and
// m_callbacks when clicked, so they follow the latest call.
void DiskMapBrowserColumn::setInputs(DiskMapBrowserColumnInputs inputs, Callbacks callbacks) {
    m_inputs = std::move(inputs);
    m_callbacks = std::move(callbacks);
    m_vibrant = DesignContext::shared().appearance() == Appearance::dark;
    m_header = presentColumnHeader(m_inputs);
    m_content = columnContent(m_inputs);
    buildHeader();
    buildContent();
}

// Builds the header anew on each call. The old row is hidden and deleted later, because a click on
// one of its buttons may lead back to setInputs() while that button is still emitting its signal.
void DiskMapBrowserColumn::buildHeader() {
    if (m_headerRow) {
        m_stack->removeWidget(m_headerRow);
        m_headerRow->hide();
        m_headerRow->deleteLater();
    }
    m_headerRow = new QWidget(this);
    m_headerRow->setObjectName(QStringLiteral("columnHeader"));
    m_headerRow->setFixedHeight(36);
    auto* row = new QHBoxLayout(m_headerRow);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    const DiskMapColumnHeaderPresentation& h = m_header;
    if (h.hasBack) {
        auto* back = new BackButton(toQt(h.title), m_headerRow);
        back->setObjectName(QStringLiteral("columnBack"));
        back->setToolTip(plainToolTip(toQt(h.titleTip)));
        back->setAccessibleName(toQt(h.backAccessibilityLabel));
        connect(back, &QAbstractButton::clicked, this, [this] {
            if (m_callbacks.back) m_callbacks.back();
        });
        row->setContentsMargins(10 - 4, 0, 10, 0);  // the control sits 4 points further left
        row->addWidget(back, 1);
    } else {
        auto* title = new MiddleElidedLabel(kTitleFont, TXColor::text, m_headerRow);
        title->setText(toQt(h.title));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setFixedHeight(28);
        title->setObjectName(QStringLiteral("columnTitle"));
        title->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        title->setToolTip(plainToolTip(toQt(h.titleTip)));
        title->setAccessibleName(toQt(h.title));
        row->addWidget(title, 1);
    }
    row->addSpacing(4);
    auto* size = new DesignLabel(toQt(h.sizeText), FontSpec{13, FontWeight::regular}.withMonospacedDigits(),
                                 TXColor::secondary, m_headerRow);
    size->setObjectName(QStringLiteral("columnSize"));
    size->setLines(DesignLabel::Lines::single);
    // The size keeps its full width; when space is short, the title beside it gives way and is
    // elided.
    size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(size);
    if (h.showsUninstall) {
        auto* uninstall = new TessikButton(toQt(h.uninstallTitle), TessikButtonKind::secondary, m_headerRow);
        uninstall->setObjectName(QStringLiteral("columnUninstall"));
        uninstall->setControlSize(ControlSize::small);
        uninstall->setToolTip(plainToolTip(toQt(h.uninstallTip)));
        uninstall->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(uninstall, &QAbstractButton::clicked, this, [this] {
            if (m_inputs.pickAction.uninstall) m_inputs.pickAction.uninstall(m_inputs.node->path);
        });
        row->addWidget(uninstall);
    }
    if (h.showsMeasureAgain) row->addWidget(buildMeasureAgainButton());
    if (h.showsEmptyTrash) {
        auto* empty = new TessikButton(toQt(h.emptyTrashTitle), TessikButtonKind::secondary, m_headerRow);
        empty->setObjectName(QStringLiteral("columnEmptyTrash"));
        empty->setControlSize(ControlSize::small);
        empty->setEnabled(h.emptyTrashEnabled);
        empty->setToolTip(plainToolTip(toQt(h.emptyTrashTip)));
        empty->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Goes through an alert, unlike the uninstall button, which calls its action directly.
        connect(empty, &QAbstractButton::clicked, this, [this] { confirmEmptyTrash(); });
        row->addWidget(empty);
    }
    m_stack->insertWidget(0, m_headerRow);
    // The count is 1 only on the first build, when the header is alone in the stack, so the
    // divider is added once. On later builds the divider is still there and the new header goes in
    // above it at index 0.
    if (m_stack->count() == 1) m_stack->addWidget(mapDivider(Qt::Horizontal, this));
    // Shown now, not on the next turn of the event loop: a rendering right
    // after a rebuild already has its header.
    m_headerRow->show();
}

// Returns a spinner while a measurement runs and a button otherwise. Both carry the same object
// name, so a lookup by name can return either type.
QWidget* DiskMapBrowserColumn::buildMeasureAgainButton() {
    const DiskMapMeasureAgainPresentation p = measureAgainButton(m_inputs.measureAction.status);
    if (p.isMeasuring) {
        auto* spinner = new SmallSpinner(m_headerRow);
        spinner->setObjectName(QStringLiteral("columnMeasureAgain"));
        spinner->setToolTip(plainToolTip(toQt(p.help)));
        spinner->setAccessibleName(toQt(p.help));
        return spinner;
    }
    auto* button = new SymbolButton(toQt(p.symbol), p.color, m_headerRow);
    button->setObjectName(QStringLiteral("columnMeasureAgain"));
    button->setToolTip(plainToolTip(toQt(p.help)));
    button->setAccessibleName(toQt(p.accessibilityLabel));
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.measureAction.measure) m_inputs.measureAction.measure();
    });
    return button;
}

// Returns a progress row while measuring and a button otherwise. Either is parented to the column
// at first; buildPanel() then moves it into the panel.
QWidget* DiskMapBrowserColumn::buildMeasureButton(const std::string& title, bool isPrimary) {
    const DiskMapMeasureButtonPresentation p = measureButton(title, isPrimary, m_inputs.measureAction.status);
    if (p.isMeasuring) {
        auto* row = progressRow(p.progressText, this);
        row->setObjectName(QStringLiteral("measureProgress"));
        return row;
    }
    auto* button = new TessikButton(toQt(p.title), p.isPrimary ? TessikButtonKind::primary : TessikButtonKind::secondary,
                                    this);
    if (!p.isPrimary) button->setControlSize(ControlSize::small);
    button->setObjectName(QStringLiteral("measureButton"));
    button->setToolTip(plainToolTip(toQt(p.help)));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.measureAction.measure) m_inputs.measureAction.measure();
    });
    return button;
}

// Centres its parts vertically between two equal stretches. `action` may be null; if given, the
// panel takes it over and deletes it with itself. The stretch at index 0 is relied on by the
// mapping panel in buildContent().
QWidget* DiskMapBrowserColumn::buildPanel(const DiskMapColumnPanelTexts& texts, QWidget* action) {
    auto* panel = new QWidget(this);
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    stack->addStretch(1);
    if (!texts.symbol.empty())
        stack->addWidget(mapGlyph(toQt(texts.symbol), 22, TXColor::tertiary, {30, 30}, panel), 0, Qt::AlignHCenter);
    auto* title = new DesignLabel(toQt(texts.title), TXType::secondary.withWeight(FontWeight::medium), TXColor::text, panel);
    title->setObjectName(QStringLiteral("panelTitle"));
    // Wrapped labels take the whole width (so their height follows it) and
    // centre their lines; the detail at most 240 points wide.
    title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(title);
    auto* detail = new DesignLabel(toQt(texts.detail), TXType::metadata, TXColor::secondary, panel);
    detail->setObjectName(QStringLiteral("panelDetail"));
    detail->setAlignment(Qt::AlignHCenter);
    detail->setMaximumTextWidth(240);
    auto* detailRow = new QHBoxLayout;
    detailRow->addStretch(1);
    // Stretch 1000 against 1 on either side gives the detail nearly all the width up to its limit,
    // while the two outer stretches keep it centred in a wider column.
    detailRow->addWidget(detail, 1000);
    detailRow->addStretch(1);
    stack->addLayout(detailRow);
    if (action) {
        action->setParent(panel);
        stack->addSpacing(4);
        stack->addWidget(action, 0, Qt::AlignHCenter);
    }
    stack->addStretch(1);
    return panel;
}

// Turns the file's state into a panel with at most one control. Without a status function the file
// counts as idle.
QWidget* DiskMapBrowserColumn::buildHeldPrompt(const HeldFile& file) {
    const HeldFileStatus status =
        m_inputs.heldAction.status ? m_inputs.heldAction.status(m_inputs.node->id) : HeldFileStatus::idle;
    const DiskMapHeldFilePromptPresentation p = presentHeldFilePrompt(file, *m_inputs.node, status);
    QWidget* action = nullptr;
    using Action = DiskMapHeldFilePromptPresentation::Action;
    switch (p.action) {
        case Action::quit:
        case Action::forceQuit: {
            auto* button = new TessikButton(toQt(p.buttonTitle), TessikButtonKind::primary, this);
            button->setObjectName(QString::fromLatin1(p.action == Action::quit ? "heldQuit" : "heldForceQuit"));
            if (!p.buttonHelp.empty()) button->setToolTip(plainToolTip(toQt(p.buttonHelp)));
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // An ordinary quit is sent at once, with `false` as its second argument. Forcing goes
            // through confirmForceQuit(), which passes `true` after the user agrees. Its handler
            // keeps a copy of `file`, because the original sits in m_content, which the next
            // setInputs() replaces.
            if (p.action == Action::quit) {
                connect(button, &QAbstractButton::clicked, this, [this] {
                    if (m_inputs.heldAction.quit) m_inputs.heldAction.quit(m_inputs.node->id, false);
                });
            } else {
                connect(button, &QAbstractButton::clicked, this, [this, file] { confirmForceQuit(file); });
            }
            action = button;
            break;
        }
        case Action::quitting:
            action = progressRow(p.progressText, this);
            action->setObjectName(QStringLiteral("heldQuitting"));
            break;
        // `action` stays null, and buildPanel() then adds no control.
        case Action::nothing: break;
    }
    return buildPanel({p.symbol, p.title, p.detail, {}}, action);
}

// Brings the area below the header in line with m_content. A list already on show is kept and
// given new rows or refreshed; a panel is built anew each time. When the kind changes, the widgets
// of the other kind are taken down first.
void DiskMapBrowserColumn::buildContent() {
    using Kind = DiskMapColumnContent::Kind;
    if (m_content.kind == Kind::list) {
        if (m_panel) {
            m_stack->removeWidget(m_panel);
            m_panel->hide();
            m_panel->deleteLater();
            m_panel = nullptr;
        }
        if (!m_list) {
            auto present = [this](const DiskMapNode& node) { return presentRow(node); };
            m_model = new DiskMapBrowserRowModel(present, this);
            m_delegate = new DiskMapBrowserRowDelegate(
                present, [this](const DiskMapNode& node) { return isHovered(node); }, this);
            m_list = new RowListView(this);
            m_list->setObjectName(QStringLiteral("columnList"));
            m_list->setFrameShape(QFrame::NoFrame);
            m_list->setUniformItemSizes(false);
            m_list->setSpacing(0);
            // Without mouse tracking Qt sends move events only while a button is held, and
            // pointerAt() would not notice the pointer passing over rows.
            m_list->setMouseTracking(true);
            m_list->viewport()->setMouseTracking(true);
            // Qt's own selection is off: rows are opened and ticked through clickRow().
            m_list->setSelectionMode(QAbstractItemView::NoSelection);
            m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
            m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_list->setContextMenuPolicy(Qt::CustomContextMenu);
            m_list->viewport()->setAutoFillBackground(false);
            m_list->setAutoFillBackground(false);
            m_list->setStyleSheet(QString());
            QPalette palette = m_list->palette();
            // A transparent base colour lets the card's background show behind the rows.
            palette.setColor(QPalette::Base, Qt::transparent);
            m_list->setPalette(palette);
            m_list->setModel(m_model);
            m_list->setItemDelegate(m_delegate);
            // Mouse events of an item view arrive at its viewport, not at the list, so the filter
            // is installed there.
            m_list->viewport()->installEventFilter(this);
            // For a scroll area the position is already in viewport coordinates, which indexAt()
            // expects; this is also why the viewport, not the list, maps it to the screen.
            connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
                const QModelIndex index = m_list->indexAt(pos);
                if (!index.isValid()) return;
                if (auto menu = contextMenu(index.row()); menu && !menu->isEmpty())
                    menu->exec(m_list->viewport()->mapToGlobal(pos));
            });
            m_stack->addWidget(m_list, 1);
            m_list->show();
        }
        // If the model already shows this node of this tree, a refresh is enough and the hover
        // observers stay. Otherwise they are dropped before the new rows come in, since they
        // belong to the IDs of the old rows.
        if (!m_model->shows(m_inputs.node, m_inputs.tree)) {
            m_rowHover.clear();
            m_model->setRows(DiskMapColumnRows(m_inputs.node), m_inputs.tree);
        } else {
            m_model->refresh();
        }
        m_builtKind = Kind::list;
        return;
    }
    if (m_list) {
        // The list is taken away under the pointer, so the hover it set is cleared here instead of
        // waiting for a leave event. The three pointers are then set to null, which repaintRow(),
        // pointerAt() and clickRow() test for.
        if (m_pointerRowID) m_hoverState.clear(*m_pointerRowID);
        m_pointerRowID.reset();
        m_rowHover.clear();
        m_stack->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater();
        m_model->deleteLater();
        m_delegate->deleteLater();
        m_list = nullptr;
        m_model = nullptr;
        m_delegate = nullptr;
    }
    if (m_panel) {
        m_stack->removeWidget(m_panel);
        m_panel->hide();
        m_panel->deleteLater();
    }
    switch (m_content.kind) {
        // The heldPrompt kind requires `heldFile` to be set.
        case Kind::heldPrompt: m_panel = buildHeldPrompt(*m_content.heldFile); break;
        case Kind::protectedPanel: {
            const auto texts = columnPanelTexts(Kind::protectedPanel);
            m_panel = buildPanel(texts, buildMeasureButton(texts.buttonTitle, true));
            break;
        }
        case Kind::mappingPanel: {
            auto* spinner = new SmallSpinner(this);
            auto texts = columnPanelTexts(Kind::mappingPanel);
            m_panel = buildPanel(texts, nullptr);
            // The spinner leads the mapping panel.
            spinner->setParent(m_panel);
            // Index 0 is buildPanel()'s top stretch, so index 1 puts the spinner above the other
            // contents. The cast relies on buildPanel() using a QVBoxLayout.
            static_cast<QVBoxLayout*>(m_panel->layout())->insertWidget(1, spinner, 0, Qt::AlignHCenter);
            break;
        }
        case Kind::nothingInside: m_panel = buildPanel(columnPanelTexts(Kind::nothingInside), nullptr); break;
        // Not reached, as the list case returned above; it is listed so that the switch names
        // every kind used here.
        case Kind::list: break;
    }
    m_panel->setObjectName(QStringLiteral("columnPanel"));
    m_stack->addWidget(m_panel, 1);
    m_panel->show();
    m_builtKind = m_content.kind;
}

// Asks before emptying. Without an alert presenter nothing happens at all, so the trash is not
// emptied unasked from here.
void DiskMapBrowserColumn::confirmEmptyTrash() {
    if (!m_callbacks.alerts) return;
    const DiskMapAlertTexts t = emptyTrashAlert(*m_inputs.node);
    Alert alert;
    alert.title = toQt(t.title);
    alert.message = toQt(t.message);
    alert.buttons.push_back({toQt(t.cancelTitle), AlertButton::Role::cancel, {}});
    // The action as it is now: the alert may outlive this column.
    alert.buttons.push_back({toQt(t.confirmTitle), AlertButton::Role::destructive, [empty = m_inputs.trashAction.empty](bool) {
                                 if (empty) empty();
                             }});
    m_callbacks.alerts().present(std::move(alert));
}

// Like confirmEmptyTrash(), does nothing without a presenter. The confirm handler holds copies of
// the action and the node's ID and not `this`, so it does not depend on the column still existing.
void DiskMapBrowserColumn::confirmForceQuit(const HeldFile& file) {
    if (!m_callbacks.alerts) return;
    const DiskMapAlertTexts t = forceQuitAlert(file);
    Alert alert;
    alert.title = toQt(t.title);
    alert.message = toQt(t.message);
    alert.buttons.push_back({toQt(t.cancelTitle), AlertButton::Role::cancel, {}});
    // Forces only while the holders still refuse: a file let go (or a quit
    // already under way) since the alert opened is not forced again.
    alert.buttons.push_back({toQt(t.confirmTitle), AlertButton::Role::destructive,
                             [held = m_inputs.heldAction, id = m_inputs.node->id](bool) {
                                 if (!held.quit || !held.status) return;
                                 if (held.status(id) == HeldFileStatus::stillOpen) held.quit(id, true);
                             }});
    m_callbacks.alerts().present(std::move(alert));
}

// Answers from m_rowHover and registers an observer the first time a row is asked about, so rows
// that are never asked about cost nothing. From then on the observer keeps the flag current and
// repaints that row alone.
bool DiskMapBrowserColumn::isHovered(const DiskMapNode& node) const {
    auto found = m_rowHover.find(node.id);
    if (found == m_rowHover.end()) {
        const auto& hovered = m_hoverState.nodeID().value();
        Observation observation = m_hoverState.observeHover(node.id, [this, id = node.id](bool on) {
            // Looks the entry up again by ID instead of holding a reference to it: the entry does
            // not exist yet while the observer is being registered.
            auto entry = m_rowHover.find(id);
            if (entry != m_rowHover.end()) entry->second.first = on;
            const_cast<DiskMapBrowserColumn*>(this)->repaintRow(id);
        });
        // The first answer comes from the hover state as it is now, so a row already hovered
        // elsewhere is painted as such without waiting for a change.
        found = m_rowHover.emplace(node.id, std::make_pair(hovered && *hovered == node.id, std::move(observation))).first;
    }
    return found->second.first;
}

// Does nothing if the list is gone or the ID is no longer among its rows.
void DiskMapBrowserColumn::repaintRow(const std::string& id) {
    if (!m_list || !m_model) return;
    if (auto row = m_model->rows().rowOf(id)) m_list->update(m_model->index(static_cast<int>(*row)));
}

// Passes the pointer's position on to the shared hover as a change of row. Moving from row A to
// row B clears A and then sets B; a position outside the rows only clears. Moves within one row
// end at the comparison and cause no repaint.
void DiskMapBrowserColumn::pointerAt(QPoint viewportPos) {
    const QModelIndex index = m_list ? m_list->indexAt(viewportPos) : QModelIndex();
    const DiskMapNode* node = index.isValid() ? m_model->nodeAt(index.row()) : nullptr;
    const std::optional<std::string> id = node ? std::optional<std::string>(node->id) : std::nullopt;
    if (id == m_pointerRowID) return;
    // Leaving clears only a hover that is still this row's.
    if (m_pointerRowID) m_hoverState.clear(*m_pointerRowID);
    m_pointerRowID = id;
    if (id) m_hoverState.set(*id);
}

// Presents the row afresh, so the click is judged by the current inputs and not by what was last
// painted. The callbacks may lead to new inputs, so `node` is not used after any of them.
void DiskMapBrowserColumn::clickRow(int row, QPoint pos) {
    const DiskMapNode* node = m_model ? m_model->nodeAt(row) : nullptr;
    if (!node) return;
    const DiskMapBrowserRowPresentation r = presentRow(*node);
    const QRect rect = m_list->visualRect(m_model->index(row));
    const auto zone = DiskMapBrowserRowDelegate::zoneAt(rect, pos, r.checkboxVisible);
    if (zone == DiskMapBrowserRowDelegate::Zone::main) {
        if (m_callbacks.open) m_callbacks.open(*node);
        return;
    }
    // A click on a disabled checkbox ends here; it neither ticks the row nor opens it.
    if (zone != DiskMapBrowserRowDelegate::Zone::checkbox || !r.checkboxEnabled) return;
    using CheckboxAction = DiskMapBrowserRowPresentation::CheckboxAction;
    // Such a row is picked by its path alone; no candidates are passed on.
    if (r.checkboxAction == CheckboxAction::pickPath) {
        if (m_inputs.pickAction.pick) m_inputs.pickAction.pick(node->path);
        return;
    }
    std::vector<ScanCandidate> candidates;
    candidates.reserve(r.bulkCandidates.size());
    // Copies the candidates out of the presentation, since the callback takes them by value in a
    // list. With three of them and the action `select`, the owner gets three candidates and true;
    // with another action it gets false.
    for (const auto& c : r.bulkCandidates) candidates.push_back(*c);
    if (m_callbacks.setSelection) m_callbacks.setSelection(candidates, r.checkboxAction == CheckboxAction::select);
}

// Returns an empty menu, never null, for a row that does not exist; the caller tests isEmpty()
// before showing it.
std::unique_ptr<QMenu> DiskMapBrowserColumn::contextMenu(int row) {
    const DiskMapNode* node = m_model ? m_model->nodeAt(row) : nullptr;
    auto menu = std::make_unique<QMenu>(this);
    if (!node) return menu;
    const DiskMapBrowserRowPresentation r = presentRow(*node);
    using Action = DiskMapBrowserRowPresentation::MenuEntry::Action;
    for (const auto& entry : r.menu) {
        QAction* action = menu->addAction(toQt(entry.title));
        action->setData(toQt(entry.symbol));
        // The path is copied because `node` may be gone by the time an entry is chosen. The
        // actions themselves are read from m_inputs at that moment.
        const std::string path = node->path;
        connect(action, &QAction::triggered, this, [this, kind = entry.action, path] {
            switch (kind) {
                case Action::pick:
                    if (m_inputs.pickAction.pick) m_inputs.pickAction.pick(path);
                    break;
                case Action::uninstall:
                    if (m_inputs.pickAction.uninstall) m_inputs.pickAction.uninstall(path);
                    break;
                // Takes no path: it runs the same measurement as the column's own measure buttons.
                case Action::measure:
                    if (m_inputs.measureAction.measure) m_inputs.measureAction.measure();
                    break;
            }
        });
    }
    return menu;
}

bool DiskMapBrowserColumn::eventFilter(QObject* watched, QEvent* event) {
    if (m_list && watched == m_list->viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove: pointerAt(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
            // A point outside the viewport matches no row, so pointerAt() clears the hover.
            case QEvent::Leave: pointerAt(QPoint(-1, -1)); break;
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // Releases of other buttons pass on to the list; the context menu comes through
                // its own signal.
                if (mouse->button() != Qt::LeftButton) break;
                const QPoint pos = mouse->position().toPoint();
                const QModelIndex index = m_list->indexAt(pos);
                if (index.isValid()) clickRow(index.row(), pos);
                // The release is consumed even where there is no row, so the list view does not
                // handle it a second time. Moves and leave events are only observed and go on to
                // the view.
                return true;
            }
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace dravik
