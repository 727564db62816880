/*
 * Shows one area as a clickable row: symbol, title, size bar, size, change and chevron. setContent
 * turns the content into m_presentation, which drawing, placing and accessibility then read,
 * rebuilds the change widget and places the children. columns() gives the positions both to
 * placeChildren, for the bar and the change, and to paintEvent, for what the row paints itself, so
 * the two stay aligned. Mouse, keyboard and accessibility end in select() or openChange(), which
 * call the actions given to the constructor.
 */
#include "storage/views/OverviewStorageCategoryRow.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/TextFit.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TextCut.h"
#include "storage/views/HoverPillText.h"
#include "storage/views/OverviewRowBar.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using namespace OverviewRowLayout;
constexpr FontSpec kSymbolFont{symbolSize, FontWeight::medium};
constexpr FontSpec kChevronFont{10, FontWeight::bold};
constexpr FontSpec kFigureFont = TXType::metadata.withWeight(FontWeight::medium).withMonospacedDigits();

// The plain change figure with its tooltip.
class ChangeText : public QWidget {
public:
    ChangeText(QString text, TXColor color, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_color(color) {
        // Must stay off: a widget transparent to the mouse is not found under the pointer, so its
        // tooltip would not show.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        StoragePainting::drawLine(painter, QRectF(rect()), m_text, kFigureFont, DesignContext::shared().color(m_color),
                                  StoragePainting::Align::trailing);
    }
    // Clicks select the row.
    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
    // Qt sends the release to the widget that was pressed. Ignored here, it goes on to the row
    // with its position mapped, and the row's mouseReleaseEvent selects.
    void mouseReleaseEvent(QMouseEvent* event) override { event->ignore(); }

private:
    QString m_text;
    TXColor m_color;
};

// The plain button around the pill; it draws nothing itself.
class ChangeButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// Presents the row as one button without children, so the bar and the change are not separate
// elements. The change is offered as a second action instead, when the presentation names one.
class RowInterface : public QAccessibleWidget {
public:
    explicit RowInterface(OverviewStorageCategoryRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    OverviewStorageCategoryRow* row() const { return static_cast<OverviewStorageCategoryRow*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return StoragePainting::text(row()->presentation().accessibilityLabel);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (const auto& custom = row()->presentation().customAction) names << StoragePainting::text(*custom);
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            row()->select();
            return;
        }
        const auto& custom = row()->presentation().customAction;
        // Compared in the same text form that actionNames hands out, so both places must build it
        // the same way.
        if (custom && name == StoragePainting::text(*custom)) row()->openChange();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Null lets Qt ask the next factory, so other objects keep their own interfaces.
QAccessibleInterface* rowFactory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<OverviewStorageCategoryRow*>(object)) return new RowInterface(row);
    return nullptr;
}

}  // namespace

void OverviewStorageCategoryRow::installAccessibility() {
    // A function-local static is set up once, so a hundred rows still install the factory one
    // time. The constructor calls this first, before the row's accessible name is set.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    (void)installed;
}

OverviewStorageCategoryRow::OverviewStorageCategoryRow(const Content& content, Action openChange, Action action,
                                                       QWidget* parent)
    : QWidget(parent), m_openChange(std::move(openChange)), m_action(std::move(action)) {
    installAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bar = new OverviewRowBar(0, 0, TXColor::secondary, this);
    setContent(content);
    DesignContext::repaintOnChange(this);
}

// The order matters: the presentation feeds the bar, the name and the change widget, and
// placeChildren needs the new change widget to exist. The bar must exist too, so the constructor
// makes it before calling this.
void OverviewStorageCategoryRow::setContent(const Content& content) {
    m_content = content;
    m_presentation = overviewCategoryRow(content.item, content.isSelected, content.isMeasuring, content.showsChange,
                                         static_cast<bool>(m_openChange));
    m_bar->setContent(m_presentation.barBytes, content.relativeMaximum, m_presentation.color);
    setAccessibleName(StoragePainting::text(m_presentation.accessibilityLabel));
    rebuildChange();
    placeChildren();
    update();
}

void OverviewStorageCategoryRow::rebuildChange() {
    // Replaced while its own click may still be on the stack.
    if (m_changeButton) m_changeButton->deleteLater();
    if (m_changeText) m_changeText->deleteLater();
    m_changeButton = nullptr;
    m_changeText = nullptr;
    // The pill goes with its parent button, so only the pointer is dropped. At most one of button
    // and text is made below; with no change all three pointers stay null, and placeChildren skips
    // them.
    m_pill = nullptr;
    if (!m_presentation.showsChange) return;
    const QString label = StoragePainting::text(m_presentation.changeLabel);
    const QString tip = plainToolTip(StoragePainting::text(m_presentation.changeToolTip));
    if (m_presentation.changeOpensStory) {
        m_changeButton = new ChangeButton(this);
        m_changeButton->setFocusPolicy(Qt::NoFocus);
        m_changeButton->setToolTip(tip);
        m_pill = new HoverPillText(label, OverviewStorageColor(m_presentation.changeColor), m_changeButton);
        connect(m_changeButton, &QAbstractButton::clicked, this, [this] { openChange(); });
        // Needed when the content changes later: a child added to a parent that is already visible
        // stays hidden until it is shown.
        m_changeButton->show();
    } else {
        m_changeText = new ChangeText(label, m_presentation.changeColor, this);
        m_changeText->setToolTip(tip);
        m_changeText->show();
    }
}

void OverviewStorageCategoryRow::select() {
    if (m_action) m_action();
}

void OverviewStorageCategoryRow::openChange() {
    if (m_openChange && m_presentation.changeOpensStory) m_openChange();
}

QSize OverviewStorageCategoryRow::sizeHint() const { return {620, static_cast<int>(OverviewRowLayout::height)}; }
QSize OverviewStorageCategoryRow::minimumSizeHint() const { return {0, static_cast<int>(OverviewRowLayout::height)}; }

OverviewStorageCategoryRow::Columns OverviewStorageCategoryRow::columns() const {
    const OverviewRowMetrics m = metrics();
    const double h = this->height();
    const double chevron = SymbolIcon::boxSide(kChevronFont.size);
    // Six columns have five gaps between them; without the change, five columns have four.
    const int gaps = m_presentation.showsChange ? 5 : 4;
    const double fixed = symbolFrame + m.barWidth + m.sizeWidth + (m_presentation.showsChange ? m.changeWidth : 0) +
                         chevron + gaps * m.spacing;
    // The title takes what the other columns leave: with a width of 620, a padding of 20 and 400
    // fixed, it gets 620 - 40 - 400 = 180. It doesn't go below its minimum, so in a narrower row
    // the columns after it move past the right edge.
    const double title = std::max(m.minimumTitleWidth, width() - 2 * m.padding - fixed);
    Columns c;
    double x = m.padding;
    const auto next = [&](double w) {
        QRectF r(x, 0, w, h);
        x += w + m.spacing;
        return r;
    };
    c.symbol = next(symbolFrame);
    c.title = next(title);
    c.bar = next(m.barWidth);
    c.size = next(m.sizeWidth);
    if (m_presentation.showsChange) c.change = next(m.changeWidth);
    c.chevron = next(chevron);
    return c;
}

void OverviewStorageCategoryRow::placeChildren() {
    const Columns c = columns();
    m_bar->setGeometry(QRectF(c.bar.left(), (height() - barHeight) / 2, c.bar.width(), barHeight).toRect());
    if (m_changeText) m_changeText->setGeometry(c.change.toRect());
    if (m_pill) {
        // The text sits trailing in the change column; the pill's capsule
        // reaches beyond it without taking room.
        const QSize text = m_pill->textSize();
        // Anchored at the column's right end: with that at 560.4 and a text 40 wide, the text runs
        // from 520 to 560. The button then grows around it by the overhang, and the pill fills the
        // button, in the button's own coordinates.
        const QRect textRect(static_cast<int>(std::round(c.change.right())) - text.width(),
                             (height() - text.height()) / 2, text.width(), text.height());
        m_changeButton->setGeometry(textRect.marginsAdded(HoverPillText::overhang()));
        m_pill->setGeometry(QRect(QPoint(0, 0), m_changeButton->size()));
    }
}

void OverviewStorageCategoryRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void OverviewStorageCategoryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const DesignContext& context = DesignContext::shared();
    const QColor area = StoragePainting::color(m_presentation.color);

    if (m_presentation.isSelected) {
        QColor tint = area;
        tint.setAlphaF(static_cast<float>(tint.alphaF() *
                                          OverviewCategoryRowPresentation::selectionOpacity(context.appearance())));
        painter.fillRect(rect(), tint);
        QColor top = area;
        top.setAlphaF(top.alphaF() * 0.65f);
        QLinearGradient stripe(0, 0, 0, height());
        stripe.setColorAt(0, top);
        stripe.setColorAt(1, area);
        painter.fillRect(QRectF(0, 0, stripeWidth, height()), stripe);
    }

    const Columns c = columns();
    const double side = SymbolIcon::boxSide(kSymbolFont.size);
    SymbolIcon::paint(painter, QRectF(c.symbol.center().x() - side / 2, (height() - side) / 2, side, side),
                      m_presentation.symbol, kSymbolFont.size, area);

    // The title shrinks to 82 % before it is cut.
    const QString title = StoragePainting::text(m_presentation.title);
    // Measured with the unscaled font, because the scale is applied to that size below. By the 82
    // % limit, a title 200 wide fits a column of 180 at 90 %; one 240 wide would need 75 %, so it
    // stops at 82 % and is cut.
    const TextFit fit = fitText(DesignText::width(title, m_presentation.titleFont), c.title.width(), titleMinimumScale);
    FontSpec titleFont = m_presentation.titleFont;
    titleFont.size *= fit.scale;
    TextCut::note(this, title, StoragePainting::drawLine(painter, c.title, title, titleFont, context.color(TXColor::text)));

    StoragePainting::drawLine(painter, c.size, StoragePainting::text(m_presentation.sizeLabel), kFigureFont,
                              context.color(m_presentation.sizeColor), StoragePainting::Align::trailing);

    const double chevron = SymbolIcon::boxSide(kChevronFont.size);
    SymbolIcon::paint(painter, QRectF(c.chevron.left(), (height() - chevron) / 2, chevron, chevron), "chevron.right",
                      kChevronFont.size, StoragePainting::color(m_presentation.chevronColor));
}

void OverviewStorageCategoryRow::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from going on to the parents. Nothing is selected yet; that waits
    // for the release.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OverviewStorageCategoryRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row does nothing, so a press can be taken back by dragging away.
    // Clicks on the pill's button are handled there and don't select the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        select();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OverviewStorageCategoryRow::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the one on the keypad. Other keys go to the base class,
    // which passes them on, so the list can still scroll by keyboard.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        select();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace dravik
