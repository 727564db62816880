/*
 * Turns one column's list of nodes into Qt model items and draws each item by hand. The view asks
 * the model for a row's height and node pointer, and the delegate casts that pointer back and
 * builds a fresh presentation from it for painting or a tool tip. A null node stands for the
 * divider throughout, so each path tests for it before presenting. Nothing presented is cached
 * here: new inputs show once the model signals a change and the view asks again.
 */
#include "diskmap/views/DiskMapBrowserRowDelegate.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"

namespace dravik {
namespace {

// Used left of the checkbox, between checkbox and dot, and at the row's right edge.
constexpr double kPadding = 5;
constexpr double kCheckboxWidth = 28;
constexpr double kCheckboxHeight = 32;
constexpr double kRadius = 8;
const FontSpec kNameFont{13, FontWeight::regular};
const FontSpec kSizeFont = FontSpec{13, FontWeight::regular}.withMonospacedDigits();

// Looked up at each call rather than stored, so a paint uses the context's current colors.
QColor token(TXColor color) { return DesignContext::shared().color(color); }

// Text is drawn from its baseline, so this centers ascent plus descent in the box. In a box 36
// high with ascent 12 and descent 4, the baseline is 18 + 4 = 22 and the glyphs span 10 to 26.
double baseline(const QRectF& box, const FontSpec& spec) {
    const QFontMetricsF metrics(DesignFonts::font(spec));
    return box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
}

}  // namespace

DiskMapBrowserRowModel::DiskMapBrowserRowModel(
    std::function<DiskMapBrowserRowPresentation(const DiskMapNode&)> present, QObject* parent)
    : QAbstractListModel(parent), m_present(std::move(present)) {}

// Rows and tree change together inside one reset, so the view drops its old indexes and never
// pairs rows with another tree.
void DiskMapBrowserRowModel::setRows(DiskMapColumnRows rows, std::shared_ptr<const DiskMapNode> tree) {
    beginResetModel();
    m_rows = std::move(rows);
    m_tree = std::move(tree);
    endResetModel();
}

void DiskMapBrowserRowModel::refresh() {
    // An empty list has no first or last index to name, so nothing is emitted. No roles are
    // listed, which tells views that all of them may have changed.
    if (m_rows.size() > 0) emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
}

// Null means either the divider or a row out of range, including the -1 of an invalid index.
const DiskMapNode* DiskMapBrowserRowModel::nodeAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return nullptr;
    return m_rows.at(static_cast<std::size_t>(row));
}

int DiskMapBrowserRowModel::rowCount(const QModelIndex& parent) const {
    // A flat list: items have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DiskMapBrowserRowModel::data(const QModelIndex& index, int role) const {
    const DiskMapNode* node = nodeAt(index.row());
    // Answered before the null check because the divider needs a height too. The width of 0 is a
    // placeholder that the delegate's sizeHint replaces.
    if (role == Qt::SizeHintRole) return QSize(0, node ? kRowHeight : kDividerHeight);
    if (!node) return {};
    switch (role) {
        // A borrowed pointer, good only while this model holds the tree it came from. Readers must
        // cast it back from const void*, as the delegate does.
        case nodeRole: return QVariant::fromValue(static_cast<const void*>(node));
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return toQt(node->name);
        case accessibleValueRole: return toQt(m_present(*node).accessibilityValue);
        case Qt::AccessibleDescriptionRole: {
            const auto p = m_present(*node);
            return toQt(p.accessibilityValue + ". " + p.accessibilityHint);
        }
        case Qt::CheckStateRole: {
            // The checkbox: absent (also for assistive technologies) on pseudo rows.
            const auto p = m_present(*node);
            // An invalid variant means no checkbox at all, which differs from Unchecked.
            if (!p.checkboxVisible) return {};
            switch (p.state) {
                case DiskMapCollectionState::all: return Qt::Checked;
                case DiskMapCollectionState::partial: return Qt::PartiallyChecked;
                default: return Qt::Unchecked;
            }
        }
        default: return {};
    }
}

Qt::ItemFlags DiskMapBrowserRowModel::flags(const QModelIndex& index) const {
    const DiskMapNode* node = nodeAt(index.row());
    // The divider is neither enabled nor selectable.
    if (!node) return Qt::NoItemFlags;
    // Rows are not selectable in Qt's sense; the selected look comes from the presentation.
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    const auto p = m_present(*node);
    if (p.checkboxVisible && p.checkboxEnabled) f |= Qt::ItemIsUserCheckable;
    return f;
}

DiskMapBrowserRowDelegate::DiskMapBrowserRowDelegate(
    std::function<DiskMapBrowserRowPresentation(const DiskMapNode&)> present,
    std::function<bool(const DiskMapNode&)> hovered, QObject* parent)
    : QStyledItemDelegate(parent), m_present(std::move(present)), m_hovered(std::move(hovered)) {}

// In a row at 0,0 of 300 by 36, the box spans x 5 to 33 and y 2 to 34.
QRectF DiskMapBrowserRowDelegate::checkboxRect(const QRect& rect) {
    const QRectF r(rect);
    return {r.left() + kPadding, r.center().y() - kCheckboxHeight / 2, kCheckboxWidth, kCheckboxHeight};
}

DiskMapBrowserRowDelegate::Zone DiskMapBrowserRowDelegate::zoneAt(const QRect& rect, QPoint pos,
                                                                  bool checkboxVisible) {
    if (!rect.contains(pos)) return Zone::none;
    // Where the checkbox is hidden, its area belongs to the main zone.
    if (checkboxVisible && checkboxRect(rect).contains(QPointF(pos))) return Zone::checkbox;
    return Zone::main;
}

QSize DiskMapBrowserRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant hint = index.data(Qt::SizeHintRole);
    return QSize(option.rect.width(), hint.toSize().height());
}

void DiskMapBrowserRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* node = static_cast<const DiskMapNode*>(index.data(DiskMapBrowserRowModel::nodeRole).value<const void*>());
    const QRectF rect(option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!node) {
        // The divider between pseudo-children and the others.
        p->fillRect(QRectF(rect.left() + 6, rect.center().y(), rect.width() - 12, 1), token(TXColor::line));
        p->restore();
        return;
    }
    // Dividers have returned already and are not counted.
    ++m_paints;
    const DiskMapBrowserRowPresentation r = m_present(*node);
    const Appearance appearance = DesignContext::shared().appearance();
    QPainterPath shape;
    shape.addRoundedRect(rect, kRadius, kRadius);
    p->fillPath(shape, DesignContext::toQColor(diskMapRowBackground(r.isSelected, m_hovered(*node), appearance)));
    if (r.isSelectedNode) {
        QColor outline = token(TXColor::accent);
        // Scales the color's own alpha instead of replacing it.
        outline.setAlphaF(outline.alphaF() * 0.72);
        p->setPen(QPen(outline, 1));
        // Inset by half the pen's width so the 1-point stroke stays inside the row.
        p->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
    // The checkbox keeps its place even where it is transparent.
    const QRectF box = checkboxRect(option.rect);
    if (r.checkboxVisible) SymbolIcon::paint(*p, box, r.checkboxSymbol, 18, token(r.checkboxColor));

    // x grows from the left and right shrinks from the other side; the name gets the gap between
    // them. In a row 300 wide they start at 38 and 295.
    double x = box.right() + kPadding;
    double right = rect.right() - kPadding;
    const double cy = rect.center().y();
    // The dot and the icon.
    p->setPen(Qt::NoPen);
    p->setBrush(DesignContext::toQColor(r.dotColor));
    p->drawEllipse(QRectF(x, cy - 3.5, 7, 7));
    x += 7 + 8;
    SymbolIcon::paint(*p, QRectF(x, cy - 10, 20, 20), r.icon, 17, token(TXColor::secondary));
    x += 20 + 8;
    // From the right: the chevron, the size, then the name in what is left.
    if (r.showsChevron) {
        const double side = SymbolIcon::boxSide(13);
        SymbolIcon::paint(*p, QRectF(right - side, cy - side / 2, side, side), "chevron.right", 13,
                          token(TXColor::tertiary));
        right -= side + 8;
    }
    const QString size = toQt(r.sizeText);
    const double sizeWidth = DesignText::width(size, kSizeFont);
    p->setPen(token(TXColor::secondary));
    DesignText::draw(*p, QPointF(right - sizeWidth, baseline(rect, kSizeFont)), size, kSizeFont);
    // Without a chevron and with a size 60 wide, right goes from 295 to 223. The name starts at
    // 81, which leaves it 142.
    right -= sizeWidth + 4 + 8;
    p->setPen(token(r.nameColor));
    DesignText::draw(*p, QPointF(x, baseline(rect, kNameFont)),
                     DesignText::elidedMiddle(toQt(node->name), kNameFont, std::max(0.0, right - x)), kNameFont);
    p->restore();
}

bool DiskMapBrowserRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* node = static_cast<const DiskMapNode*>(index.data(DiskMapBrowserRowModel::nodeRole).value<const void*>());
    // The divider and other kinds of help event keep Qt's default handling.
    if (!node || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto r = m_present(*node);
    const Zone zone = zoneAt(option.rect, event->pos(), r.checkboxVisible);
    const std::string& text = zone == Zone::checkbox ? r.checkboxHelp : r.help;
    // The rectangle is in viewport coordinates, hence the viewport as the widget. Qt hides the tip
    // once the pointer leaves that row.
    QToolTip::showText(event->globalPos(), plainToolTip(toQt(text)), view->viewport(), option.rect);
    return true;
}

}  // namespace dravik
