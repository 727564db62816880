/*
 * Lists a disk map's large items with a search field, a minimum size filter and row buttons.
 * render() is the single path from state to screen: it reads the session's map, filters items
 * through the cache, builds m_presentation, and swaps the body widget only when the kind of
 * content changes. The list model borrows m_presentation.rows by pointer, so replacing the
 * presentation must be followed by setRows(). The delegate draws rows and tests clicks with the
 * same geometry() and passes row numbers back to the owner, which looks them up again in
 * m_presentation.
 */
#include "diskmap/views/ExploreLargestItems.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/LinuxWords.h"
#include "core/PathRules.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/EmptyState.h"
#include "design/views/FileIconCache.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TXCard.h"
#include "design/views/TXSegmentedControl.h"
#include "diskmap/DiskMapSession.h"
#include "diskmap/ExplorePort.h"
#include "diskmap/views/MapViewParts.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

// Shared by the delegate's size hint and by fitRows(); the two must agree, since the list has no
// scroll bars to reach rows that fall outside its fixed height.
constexpr int kRowHeight = 58;
constexpr int kIconButton = 24;

// Where the parts of a row lie, right to left from the action button.
struct RowGeometry {
    // The action rectangle stays null for a row without an action title; the others are set for
    // each row.
    QRect icon, texts, bar, size, finder, map, action;
};

// Fixed-width parts are taken from the right edge and the texts get what remains. For a 600 by 58
// row at the origin without an action, inner spans x 12 to 587, map starts at 564, finder at 534,
// size at 438 and bar at 346. The texts then run from 54 with a width of 280.
RowGeometry geometry(const QRect& r, const LargestItemRowPresentation& row) {
    RowGeometry g;
    const QRect inner = r.adjusted(12, 9, -12, -9);
    const int cy = inner.center().y();
    // QRect::right() is the last pixel inside, so adding 1 gives the exclusive edge that the
    // subtractions below work from: 587 becomes 588.
    int right = inner.right() + 1;
    if (!row.actionTitle.empty()) {
        // The width follows the title in the font paint() uses for it, plus 10 pixels of padding
        // on each side, so changing one font means changing the other.
        const int w = QFontMetrics(DesignFonts::font(TXType::metadata.withWeight(FontWeight::medium)))
                          .horizontalAdvance(toQt(row.actionTitle)) + 20;
        g.action = QRect(right - w, cy - 11, w, 22);
        right = g.action.left() - 6;
    }
    g.map = QRect(right - kIconButton, cy - kIconButton / 2, kIconButton, kIconButton);
    right = g.map.left() - 6;
    g.finder = QRect(right - kIconButton, cy - kIconButton / 2, kIconButton, kIconButton);
    right = g.finder.left() - 12;
    g.size = QRect(right - 84, inner.top(), 84, inner.height());
    right = g.size.left() - 12;
    g.bar = QRect(right - 80, cy - 3, 80, 5);
    right = g.bar.left() - 12;
    g.icon = QRect(inner.left(), cy - 15, 30, 30);
    // The width is held at 0 in a narrow row, where the fixed parts leave no room for text. The 13
    // is a 12 pixel gap plus 1 for the inclusive right edge of the icon.
    g.texts = QRect(g.icon.right() + 13, inner.top(), std::max(0, right - g.icon.right() - 13), inner.height());
    return g;
}

}  // namespace

// The rows of the presentation, for the list view.
class LargestItemsListModel : public QAbstractListModel {
public:
    explicit LargestItemsListModel(QObject* parent) : QAbstractListModel(parent) {}

    // The vector is borrowed and must outlive its use here. The reset makes the view drop what it
    // knew of the old rows, so call this again after the contents change, even when the address is
    // the same.
    void setRows(const std::vector<LargestItemRowPresentation>* rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    // Returns null for an index out of range or before any rows are set; callers check for it
    // instead of testing bounds themselves. The pointer holds only until the vector is next
    // changed.
    const LargestItemRowPresentation* row(int index) const {
        if (!m_rows || index < 0 || index >= static_cast<int>(m_rows->size())) return nullptr;
        return &(*m_rows)[static_cast<std::size_t>(index)];
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent means a row is being asked for children, and a flat list has none.
        return parent.isValid() || !m_rows ? 0 : static_cast<int>(m_rows->size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const LargestItemRowPresentation* r = row(index.row());
        if (!r) return {};
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: return toQt(r->name);
            case Qt::AccessibleDescriptionRole: return toQt(r->sizeText + ", " + r->displayedPath);
            case Qt::ToolTipRole: return toQt(r->toolTip);
            default: return {};
        }
    }

private:
    // Null until the first setRows(), which makes a new model count as empty while rebuildBody()
    // attaches it to the view.
    const std::vector<LargestItemRowPresentation>* m_rows = nullptr;
};

namespace {

class LargestItemDelegate : public QStyledItemDelegate {
public:
    LargestItemDelegate(ExploreLargestItems& owner, LargestItemsListModel& model)
        : QStyledItemDelegate(&owner), m_owner(owner), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {400, kRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const LargestItemRowPresentation* row = m_model.row(index.row());
        if (!row) return;
        const auto& design = DesignContext::shared();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // The divider starts where the texts do: 12 of margin, 30 of icon and 12 of gap make 54.
        // The first row has none, so lines appear only between rows.
        if (index.row() > 0) p->fillRect(QRect(r.left() + 54, r.top(), r.width() - 54, 1), design.color(TXColor::line));
        const RowGeometry g = geometry(r, *row);
        FileIconCache::icon(row->node->path).paint(p, g.icon);

        const QFontMetrics titleMetrics(DesignFonts::font(TXType::body.withWeight(FontWeight::semibold)));
        p->setFont(DesignFonts::font(TXType::body.withWeight(FontWeight::semibold)));
        p->setPen(design.color(TXColor::text));
        // The title sits at the bottom of the upper half and the details start 3 pixels into the
        // lower half. With 40 pixels of inner height from y 9, the title takes 9 to 28 and the
        // second line starts at 32.
        const QRect titleRect(g.texts.left(), g.texts.top(), g.texts.width(), g.texts.height() / 2);
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignBottom,
                    titleMetrics.elidedText(toQt(row->name), Qt::ElideMiddle, titleRect.width()));

        const QFont meta = DesignFonts::font(TXType::metadata);
        const QFontMetrics metaMetrics(meta);
        p->setFont(meta);
        QRect line(g.texts.left(), g.texts.top() + g.texts.height() / 2 + 3, g.texts.width(), g.texts.height() / 2 - 3);
        int x = line.left();
        if (row->area) {
            p->setPen(Qt::NoPen);
            p->setBrush(DesignContext::toQColor(row->area->color));
            // Centres the 7 pixel dot on the text line: with a font height of 15 it starts 4
            // pixels down. The step of 13 after it is the dot plus a 6 pixel gap.
            p->drawEllipse(QRectF(x, line.top() + (metaMetrics.height() - 7) / 2.0, 7, 7));
            x += 13;
            p->setPen(design.color(TXColor::secondary));
            const int w = std::min(metaMetrics.horizontalAdvance(toQt(row->area->label)), line.right() - x);
            p->drawText(QRect(x, line.top(), w, metaMetrics.height()), Qt::AlignLeft | Qt::AlignTop, toQt(row->area->label));
            x += w + 6;
        }
        p->setPen(design.color(TXColor::tertiary));
        // The path gets what the area leaves. With a line from x 54 to 333, the dot moves x to 67,
        // a label 50 wide moves it to 123, and 210 pixels remain. Without an area the path starts
        // at the line's left edge.
        const int pathWidth = std::max(0, line.right() - x);
        p->drawText(QRect(x, line.top(), pathWidth, metaMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                    metaMetrics.elidedText(toQt(row->displayedPath), Qt::ElideMiddle, pathWidth));

        QColor accent = design.color(TXColor::accent);
        accent.setAlphaF(accent.alphaF() * 0.7);
        QPainterPath bar;
        // The bar is capped at the 80 pixels geometry() reserves, so a larger barWidth can't run
        // into the size column.
        bar.addRoundedRect(QRectF(g.bar.left(), g.bar.top(), std::min(row->barWidth, 80.0), 5), 2.5, 2.5);
        p->fillPath(bar, accent);

        // Digits of equal width keep the right-aligned sizes in step from row to row.
        p->setFont(DesignFonts::font(TXType::secondary.withWeight(FontWeight::semibold).withMonospacedDigits()));
        p->setPen(design.color(TXColor::text));
        p->drawText(g.size, Qt::AlignRight | Qt::AlignVCenter, toQt(row->sizeText));

        const double side = SymbolIcon::boxSide(13);
        for (const auto& [rect, symbol] : {std::pair{g.finder, "folder"}, std::pair{g.map, "circle.hexagongrid"}}) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(rect), 6, 6);
            p->fillPath(fill, design.color(TXColor::surfaceMuted));
            SymbolIcon::paint(*p, QRectF(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side),
                              symbol, 13, design.color(TXColor::secondary));
        }
        if (!row->actionTitle.empty()) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(g.action), 6, 6);
            p->fillPath(fill, design.color(TXColor::accentSoft));
            p->setFont(DesignFonts::font(TXType::metadata.withWeight(FontWeight::medium)));
            p->setPen(design.color(TXColor::accentDeep));
            p->drawText(g.action, Qt::AlignCenter, toQt(row->actionTitle));
        }
        p->restore();
    }

    // The buttons are painted, not widgets, so clicks are matched against the rectangles paint()
    // drew. Only a left release over one is consumed; returning false leaves other events to the
    // view's normal handling.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const LargestItemRowPresentation* row = m_model.row(index.row());
        if (!row) return false;
        const RowGeometry g = geometry(option.rect, *row);
        const QPoint at = mouse->position().toPoint();
        if (g.finder.contains(at)) {
            m_owner.revealRow(index.row());
            return true;
        }
        if (g.map.contains(at)) {
            m_owner.showRowOnMap(index.row());
            return true;
        }
        if (!row->actionTitle.empty() && g.action.contains(at)) {
            m_owner.actOnRow(index.row());
            return true;
        }
        return false;
    }

private:
    ExploreLargestItems& m_owner;
    LargestItemsListModel& m_model;
};

// The rows' list: as tall as its rows, so the page scrolls and not the list.
class RowsView : public QListView {
public:
    explicit RowsView(QWidget* parent) : QListView(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the view measure one item and reuse the result, which holds because the delegate's
        // sizeHint() is the same for each row.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setMouseTracking(true);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setAccessibleName(QStringLiteral("Largest items"));
    }
    std::function<void(int row, QPoint global)> menu;

    // Must run after each change in the number of rows. Ten rows give 580 pixels; an empty or
    // absent model still gets the height of one row, 58.
    void fitRows() { setFixedHeight(std::max(1, model() ? model()->rowCount() : 0) * kRowHeight); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // A click outside the rows gives an invalid index and opens no menu.
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid() && menu) menu(index.row(), event->globalPos());
    }
};

// The search field's rounded fill: the text colour at 6 %.
class SearchFieldBox : public QWidget {
public:
    // The fill colour is looked up at paint time, so a repaint is enough to follow a change of
    // appearance.
    explicit SearchFieldBox(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignContext::shared().color(TXColor::text);
        fill.setAlphaF(fill.alphaF() * 0.06);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, fill);
    }
};

}  // namespace

ExploreLargestItems::ExploreLargestItems(std::shared_ptr<ExplorePort> model,
                                         std::function<void(const std::string&)> showOnMap,
                                         DescribeStorageArea describeArea, Workspace& workspace, QWidget* parent)
    : QWidget(parent),
      m_model(std::move(model)),
      m_showOnMap(std::move(showOnMap)),
      m_describeArea(std::move(describeArea)),
      m_workspace(workspace),
      m_home(PathRules::standardize(Paths::home())) {
    setObjectName(QStringLiteral("exploreLargestItems"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    m_toolbar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(10);
    auto* field = new SearchFieldBox(m_toolbar);
    field->setObjectName(QStringLiteral("searchField"));
    field->setFixedHeight(30);
    field->setMinimumWidth(260);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(10, 0, 10, 0);
    fieldRow->setSpacing(6);
    fieldRow->addWidget(mapGlyph(QStringLiteral("magnifyingglass"), 13, TXColor::secondary, {16, 16}, field));
    m_search = new QLineEdit(field);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search names and paths"));
    m_search->setAccessibleName(QStringLiteral("Search names and paths"));
    m_search->setFont(DesignFonts::font(TXType::body));
    QPalette palette = m_search->palette();
    // The line edit would otherwise paint its own background over the rounded fill of the box
    // around it.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(palette);
    fieldRow->addWidget(m_search, 1);
    bar->addWidget(field);
    // Each edit filters and presents again at once, with no delay, so render() has to stay quick
    // enough for typing.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text.toStdString();
        render();
    });
    std::vector<TXSegmentedControl<ExploreMinimumSize>::Option> options;
    for (ExploreMinimumSize size : kExploreMinimumSizes) options.push_back({size, toQt(std::string(rawValue(size))), {}});
    m_minimumControl = new TXSegmentedControl<ExploreMinimumSize>(m_minimum, std::move(options),
                                                                  QStringLiteral("Minimum size"),
                                                                  [this](const ExploreMinimumSize& size) {
                                                                      m_minimum = size;
                                                                      render();
                                                                  },
                                                                  m_toolbar);
    bar->addWidget(m_minimumControl);
    bar->addStretch(1);
    bar->addSpacing(8);
    m_count = new DesignLabel(QString(), TXType::metadata, TXColor::secondary, m_toolbar);
    m_count->setObjectName(QStringLiteral("largestItemsCount"));
    bar->addWidget(m_count);
    layout->addWidget(m_toolbar);
    layout->addStretch(1);  // the body goes between the toolbar and it
    // The areas' colours are given for the appearance on show.
    connect(&DesignContext::shared(), &DesignContext::changed, this, [this] { render(); });
    // Comes last because render() uses the toolbar and the count label, and inserts the body at
    // index 1, ahead of the stretch added above.
    render();
}

ExploreLargestItems::~ExploreLargestItems() = default;

// Safe to repeat is not assumed of the widgets but of the data: everything is recomputed from the
// session, the filter members and the model, so any change to these needs a new call to show.
void ExploreLargestItems::render() {
    DiskMapSession& session = m_model->diskMapSession();
    const auto& presentation = session.presentation().value();
    // Shares ownership of the tree, so the raw root pointer passed below stays valid while this
    // widget shows it. It is null when there is no presentation yet.
    m_root = presentation ? presentation->root : nullptr;
    LargestItemsInputs in;
    in.root = m_root.get();
    in.isMapping = session.isScanning().value();
    in.items = &m_cache.items(m_root, bytes(m_minimum), m_query);
    if (presentation) in.bulkCandidatesByNodeID = &presentation->bulkCandidatesByNodeID;
    in.isWithheld = m_model->bulkSelectionWithholding();
    in.cleanupCandidate = [m = m_model.get()](const std::string& path) { return m->cleanupCandidate(path); };
    in.canPickForCleanup = [m = m_model.get()](const std::string& path) { return m->canPickForCleanup(path); };
    in.selectedCandidateIDs = m_model->selectedCandidateIDs();
    in.describeArea = m_describeArea;
    in.home = m_home;
    // Replaces the rows the list model points to, so setRows() further down must follow before
    // control returns to the event loop.
    m_presentation = presentLargestItems(in);

    // A search without matches is still in the list state, so the toolbar stays and the query can
    // be changed or cleared.
    m_toolbar->setVisible(m_presentation.state == LargestItemsPresentation::State::list);
    m_count->setText(toQt(m_presentation.countText));
    // The key names the kind of body, not its rows: state number, 0 or 1 for matches, then the
    // empty title. A query that only shortens the list leaves it unchanged, and the existing view
    // just gets new rows.
    std::string shape = std::to_string(static_cast<int>(m_presentation.state)) + (m_presentation.nothingMatches ? "0" : "1") +
                        m_presentation.emptyTitle;
    if (shape != m_shape || !m_body) {
        m_shape = std::move(shape);
        rebuildBody();
    }
    if (m_listModel) {
        m_listModel->setRows(&m_presentation.rows);
        // The cast holds because rebuildBody() sets m_listModel and m_list together, the latter to
        // a RowsView, and clears both for the other bodies.
        static_cast<RowsView*>(m_list)->fitRows();
    }
}

void ExploreLargestItems::rebuildBody() {
    if (m_body) {
        // deleteLater() waits for the event loop, so the old body is hidden first; a hidden widget
        // takes no room in the layout beside its successor.
        m_body->hide();
        m_body->deleteLater();
    }
    // Both belong to the body being dropped. Clearing them keeps render() from filling a list that
    // is about to be deleted when the new body is an empty state.
    m_list = nullptr;
    m_listModel = nullptr;
    const auto& p = m_presentation;
    if (p.state != LargestItemsPresentation::State::list) {
        auto* empty = new EmptyState(toQt(p.emptySymbol), toQt(p.emptyTitle), toQt(p.emptyMessage), std::nullopt, {}, this);
        empty->setMinimumHeight(420);
        m_body = empty;
    } else if (p.nothingMatches) {
        m_body = new TXCard(new EmptyState(toQt(p.emptySymbol), toQt(p.emptyTitle), toQt(p.emptyMessage)), 20, this);
    } else {
        auto* rows = new RowsView(nullptr);
        // Parented to the view, so the model goes away together with the list it serves.
        m_listModel = new LargestItemsListModel(rows);
        rows->setModel(m_listModel);
        rows->setItemDelegate(new LargestItemDelegate(*this, *m_listModel));
        rows->menu = [this](int row, QPoint global) {
            QMenu menu(this);
            menu.addAction(QString::fromUtf8(LinuxWords::showInFileManager.data(), LinuxWords::showInFileManager.size()), this, [this, row] { revealRow(row); });
            menu.addAction(QStringLiteral("Show on map"), this, [this, row] { showRowOnMap(row); });
            menu.exec(global);
        };
        m_list = rows;
        m_body = new TXCard(rows, 6, this);
    }
    m_body->setObjectName(QStringLiteral("largestItemsBody"));
    // Index 0 is the toolbar, so the new body lands directly below it and above the stretch.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_body);
}

void ExploreLargestItems::revealRow(int row) {
    // The row number comes from the delegate or a menu and is checked against the current rows;
    // one out of range is ignored.
    if (row < 0 || row >= static_cast<int>(m_presentation.rows.size())) return;
    m_workspace.reveal({m_presentation.rows[static_cast<std::size_t>(row)].node->path});
}

void ExploreLargestItems::showRowOnMap(int row) {
    if (row < 0 || row >= static_cast<int>(m_presentation.rows.size())) return;
    if (m_showOnMap) m_showOnMap(m_presentation.rows[static_cast<std::size_t>(row)].node->path);
}

void ExploreLargestItems::actOnRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_presentation.rows.size())) return;
    // A copy, not a reference: if the call into the model leads back to render(),
    // m_presentation.rows is replaced while the arguments are still in use.
    const LargestItemRowPresentation r = m_presentation.rows[static_cast<std::size_t>(row)];
    switch (r.action) {
        // Passes the opposite of the state on show, so the same button adds the row's candidates
        // when they are out of the cleanup and removes them when they are in.
        case LargestItemRowPresentation::Action::setInCleanup: m_model->setInCleanup(r.candidates, !r.inCleanup); break;
        case LargestItemRowPresentation::Action::pick: m_model->pickForCleanup(r.node->path); break;
        case LargestItemRowPresentation::Action::none: break;
    }
}

}  // namespace dravik
