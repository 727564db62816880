/*
 * Shows an analysis as sections of rows and keeps its widgets from one presentation to the next.
 * Data goes down from setPresentation through setSection to setRow; each level compares the new
 * value with its stored copy, changes what differs and stores the new copy last. Sections are
 * found again by kind and rows by id, and a row is remade when its shape changes. Clicks go up: a
 * row emits acted, and the section and the analysis pass it on unchanged. Layouts are refilled
 * only when the order or arrangement of their widgets changes.
 */
#include "containers/views/ContainerAnalysisView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "containers/views/ContainerDiskBreakdownBar.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {

namespace {

constexpr int kRowPadding = 9;
constexpr int kRowSpacing = 10;
constexpr int kIndent = static_cast<int>(ContainerAnalysisPresentation::kIndent);

// A section header: one element with the heading role.
class SectionHeader : public QWidget, public AccessibleElement {
public:
    using QWidget::QWidget;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// The fixed width policy holds the label at its size hint, so in a narrow window the title beside
// it is cut and the size or qualifier stays whole.
DesignLabel* singleLine(const QString& text, const FontSpec& font, TXColor color, QWidget* parent) {
    auto* label = new DesignLabel(text, font, color, parent);
    label->setLines(DesignLabel::Lines::single);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// Removes every item of `layout`, deleting its widgets too when `widgets`.
void takeAll(QLayout* layout, bool widgets = false) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the widget needs its own delete. For
        // a spacer widget() is null, and deleting null does nothing.
        if (widgets) delete item->widget();
        delete item;
    }
}

}  // namespace

// ---- The list toggle ----

ContainerListToggle::ContainerListToggle(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    DesignContext::repaintOnChange(this);
}

// The state comes from outside: a click on the toggle does not change m_open, so the chevron turns
// only when the row calls this.
void ContainerListToggle::setOpen(bool open, const QString& label) {
    m_open = open;
    setAccessibleName(label);
    setToolTip(plainToolTip(label));
    update();
}

void ContainerListToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.6);
    const QRectF box = rect();
    // Rotation is about the origin, so the centre is moved there and back; otherwise the chevron
    // would swing round the top left corner and out of the box. Turning by 90 degrees is clockwise
    // here, so the open chevron points down.
    p.translate(box.center());
    if (m_open) p.rotate(90);
    p.translate(-box.center());
    SymbolIcon::paint(p, box, "chevron.right", 11, DesignContext::shared().color(TXColor::accentDeep));
}

// ---- A row ----

ContainerAnalysisRowView::ContainerAnalysisRowView(ContainerAnalysisRow::Shape shape, QWidget* parent)
    : QWidget(parent) {
    // The shape is fixed for the life of the view, because it decides which widgets exist: a kept
    // row has no qualifier, toggle or list.
    m_row.shape = shape;
    const bool kept = shape == ContainerAnalysisRow::Shape::kept;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Divider(this));
    m_line = new QHBoxLayout;
    m_line->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    m_line->setSpacing(kRowSpacing);
    column->addLayout(m_line);

    auto* label = new QHBoxLayout;
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(kept ? 5 : 8);
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("containerRowCheck"));
    label->addWidget(m_check);
    const TXColor textColor = kept ? TXColor::secondary : TXColor::text;
    m_title = new DesignLabel({}, TXType::body, textColor, this);
    m_title->setLines(DesignLabel::Lines::singleMiddle);
    // As wide as the title, narrower (cut in the middle) when the row is short of room.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->addWidget(m_title);
    if (kept) {
        // Only there to keep the title in line with the checkbox rows' titles.
        QSizePolicy keep = m_check->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_check->setSizePolicy(keep);
        m_check->setEnabled(false);
        m_check->hide();
    } else {
        m_qualifier = singleLine({}, TXType::metadata, TXColor::secondary, this);
        label->addWidget(m_qualifier);
        m_title->installEventFilter(this);
        m_qualifier->installEventFilter(this);
        // clicked follows a user's click or click(), not setChecked, so filling in a row does not
        // emit acted. The action is read from m_row at the time of the click and thus belongs to
        // the row last shown.
        connect(m_check, &QCheckBox::clicked, this, [this](bool on) { emit acted(m_row.action(), on); });
    }
    m_line->addLayout(label);
    if (!kept) {
        m_toggle = new ContainerListToggle(this);
        m_toggle->setObjectName(QStringLiteral("containerListToggle"));
        m_toggle->hide();
        m_line->addWidget(m_toggle);
        connect(m_toggle, &QAbstractButton::clicked, this, [this] {
            // Asks for the opposite of the state last shown: a closed list sends true. Nothing
            // opens here; the toggle waits for setRow.
            emit acted({ContainerAnalysisAction::Kind::unusedImageList, {}, {}}, !m_row.listOpen.value_or(false));
        });
    }
    m_line->addStretch(1);
    m_line->addSpacing(2);  // with the row's spacing on each side: at least 12 points
    m_size = singleLine({}, TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits(), textColor, this);
    m_line->addWidget(m_size);

    if (!kept) {
        m_list = new QWidget(this);
        m_list->setObjectName(QStringLiteral("containerImageList"));
        auto* lines = new QVBoxLayout(m_list);
        lines->setContentsMargins(kIndent, 0, 0, 8);
        lines->setSpacing(0);
        m_list->hide();
        column->addWidget(m_list);
    }
}

// A kept row has nothing to operate and is read as one text; the other rows are groups around a
// checkbox that has its own name.
QAccessible::Role ContainerAnalysisRowView::accessibleElementRole() const {
    return m_row.shape == ContainerAnalysisRow::Shape::kept ? QAccessible::StaticText : QAccessible::Grouping;
}

bool ContainerAnalysisRowView::eventFilter(QObject* watched, QEvent* event) {
    // The title and qualifier are the checkbox's label: a click on them ticks it.
    if ((watched == m_title || watched == m_qualifier) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_check->isEnabled()) {
        // click() sends the checkbox's own clicked signal, so the label and the box lead to the
        // same action. Returning true keeps the release from the label itself.
        m_check->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContainerAnalysisRowView::setContent(const ContainerAnalysisRowContent& content) {
    m_title->setText(toQt(content.title));
    if (m_qualifier) {
        m_qualifier->setText(toQt(content.qualifier));
        m_qualifier->setVisible(!content.qualifier.empty());
    }
    m_size->setText(content.size ? toQt(*content.size) : QString());
    m_size->setVisible(content.size.has_value());
    setToolTip(plainToolTip(toQt(content.help)));
    // The checkbox of a kept row is hidden from assistive tools too, so the row carries the name;
    // in other rows the checkbox does.
    if (m_row.shape == ContainerAnalysisRow::Shape::kept)
        setAccessibleName(toQt(content.accessibilityLabel));
    else
        m_check->setAccessibleName(toQt(content.accessibilityLabel));
    m_check->setAccessibleDescription(toQt(content.help));
    // The call replaces all four margins, so the vertical padding is given again. The indent moves
    // the checkbox along with the title.
    m_line->setContentsMargins(content.indented ? kIndent : 0, kRowPadding, 0, kRowPadding);
}

// Rebuilds the lines from scratch. Only for rows that are not kept, as a kept row has no m_list;
// setRow calls it for the clear shape alone.
void ContainerAnalysisRowView::setList(const std::vector<ContainerAnalysisImageLine>& lines) {
    QLayout* layout = m_list->layout();
    takeAll(layout, true);
    for (const auto& entry : lines) {
        auto* line = new QWidget(m_list);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 3, 0, 3);
        auto* name = new DesignLabel(toQt(entry.name), TXType::metadata, TXColor::secondary, line);
        name->setLines(DesignLabel::Lines::singleMiddle);
        name->setToolTip(plainToolTip(toQt(entry.name)));
        // The name takes the spare width and is cut in the middle when there is too little; its
        // tooltip holds the full text.
        row->addWidget(name, 1);
        row->addSpacing(12);
        row->addWidget(singleLine(toQt(entry.size), TXType::metadata, TXColor::secondary, line));
        line->setAccessibleName(toQt(entry.name + ", " + entry.size));
        layout->addWidget(line);
    }
}

// `row` must have the shape the view was made with; setSection sees to that by replacing the view
// first. The `first` flag forces each part to be filled once, even where the new row equals the
// default m_row.
void ContainerAnalysisRowView::setRow(const ContainerAnalysisRow& row) {
    const bool first = !m_shown;
    m_shown = true;
    if (first || row.content != m_row.content) {
        // Content that is held separately but equal leaves the labels alone. When it differs from
        // the last one it must hold a value, since it is dereferenced without a test.
        if (first || !m_row.content || !(*row.content == *m_row.content)) setContent(*row.content);
    }
    if (m_row.shape == ContainerAnalysisRow::Shape::clear) {
        // Compares with the box itself, not with m_row, because a click has already changed the
        // box. If the box went from off to on and the new row still says off, m_row shows no
        // difference but the box does, and it is set back.
        if (first || m_check->isChecked() != row.checked) {
            const QSignalBlocker quiet(m_check);
            m_check->setChecked(row.checked);
        }
        if (first || row.enabled != m_row.enabled) {
            m_check->setEnabled(row.enabled);
            m_title->setEnabled(row.enabled);
        }
        if (first || row.listOpen != m_row.listOpen || row.listToggleLabel != m_row.listToggleLabel) {
            // listOpen has three states: no value means no toggle, false a closed list and true an
            // open one.
            m_toggle->setVisible(row.listOpen.has_value());
            if (row.listOpen) m_toggle->setOpen(*row.listOpen, toQt(row.listToggleLabel));
        }
        if (first || row.list != m_row.list) {
            setList(row.list);
            m_list->setVisible(row.listOpen.value_or(false) && !row.list.empty());
        }
    }
    // Stored last, as the comparisons above need the previous row. From here on a click sends the
    // new row's action.
    m_row = row;
}

// ---- A section ----

ContainerAnalysisSectionView::ContainerAnalysisSectionView(ContainerDiskBreakdown::Kind kind, QWidget* parent)
    : QWidget(parent) {
    m_section.kind = kind;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new SectionHeader(this);
    m_header->setObjectName(QStringLiteral("containerSectionHeader"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 8);
    header->setSpacing(8);
    const FontSpec headerFont = TXType::body.withWeight(FontWeight::semibold);
    header->addWidget(ContainerDiskBreakdownBar::dot(kind, m_header), 0, Qt::AlignVCenter);
    m_title = new DesignLabel({}, headerFont, TXColor::text, m_header);
    m_title->setLines(DesignLabel::Lines::single);
    header->addWidget(m_title, 1);
    header->addSpacing(12);
    m_headerSize = singleLine({}, headerFont.withMonospacedDigits(), TXColor::text, m_header);
    header->addWidget(m_headerSize);
    column->addWidget(m_header);

    // The rows get a widget and layout of their own, so that emptying the layout does not touch
    // the header, the help text or the button below.
    auto* rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(rows);

    m_help = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    m_help->setObjectName(QStringLiteral("containerSectionHelp"));
    m_help->hide();
    column->addWidget(m_help);

    // Holds the divider and the button, so that both come and go together.
    m_moreBox = new QWidget(this);
    auto* more = new QVBoxLayout(m_moreBox);
    more->setContentsMargins(0, 0, 0, 0);
    more->setSpacing(0);
    more->addWidget(new Divider(m_moreBox));
    m_more = new TessikLinkButton({}, m_moreBox);
    m_more->setObjectName(QStringLiteral("containerMoreVolumes"));
    auto* button = new QHBoxLayout;
    button->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    button->addWidget(m_more);
    button->addStretch(1);
    more->addLayout(button);
    m_moreBox->hide();
    column->addWidget(m_moreBox);
    connect(m_more, &QAbstractButton::clicked, this,
            [this] { emit acted({ContainerAnalysisAction::Kind::volumeList, {}, {}}, true); });
}

ContainerAnalysisRowView* ContainerAnalysisSectionView::row(const std::string& id) const {
    const auto it = m_rows.find(id);
    return it == m_rows.end() ? nullptr : it->second;
}

std::vector<ContainerAnalysisRowView*> ContainerAnalysisSectionView::rows() const {
    std::vector<ContainerAnalysisRowView*> shown;
    // m_order gives the order on screen, which the map does not keep. at() relies on setSection
    // replacing m_rows and m_order together.
    for (const auto& id : m_order) shown.push_back(m_rows.at(id));
    return shown;
}

// Updates or creates the row views first and rearranges them after. Ids must be unique within a
// section: two rows with one id would share a view, and the later would overwrite the earlier.
void ContainerAnalysisSectionView::setSection(const ContainerAnalysisSection& section) {
    const bool first = !m_shown;
    m_shown = true;
    if (first || section.title != m_section.title || section.size != m_section.size ||
        section.help != m_section.help) {
        m_title->setText(toQt(section.title));
        m_headerSize->setText(toQt(section.size));
        m_header->setToolTip(plainToolTip(toQt(section.help)));
        m_header->setAccessibleName(toQt(section.accessibilityLabel));
    }

    std::vector<std::string> order;
    order.reserve(section.rows.size());
    bool made = false;
    for (const auto& row : section.rows) {
        order.push_back(row.id());
        // A new id gets a null entry here, so a new row and one just deleted for its shape are
        // made by the same code below.
        ContainerAnalysisRowView*& view = m_rows[row.id()];
        if (view && view->row().shape != row.shape) {
            delete view;
            view = nullptr;
        }
        if (!view) {
            // A replaced view keeps its id, so the order can be equal although the new widget is
            // in no layout yet; this flag forces the layout to be refilled.
            made = true;
            view = new ContainerAnalysisRowView(row.shape, this);
            connect(view, &ContainerAnalysisRowView::acted, this, &ContainerAnalysisSectionView::acted);
        }
        view->setRow(row);
    }
    if (made || order != m_order) {
        // Rows that left go; the rest stand in the new order.
        std::unordered_map<std::string, ContainerAnalysisRowView*> kept;
        for (const auto& id : order) kept.emplace(id, m_rows.at(id));
        for (auto& [id, view] : m_rows)
            if (!kept.count(id)) delete view;
        m_rows = std::move(kept);
        // Removes the layout items only. The views live on and are added again in the new order,
        // with their state intact.
        takeAll(m_rowsLayout);
        for (const auto& id : order) {
            m_rowsLayout->addWidget(m_rows.at(id));
            // addWidget moves a new row from the section to the rows widget, and a change of
            // parent hides a widget; show() brings it back at once.
            m_rows.at(id)->show();
        }
        m_order = std::move(order);
    }

    m_help->setText(section.helpText ? toQt(*section.helpText) : QString());
    m_help->setVisible(section.helpText.has_value());
    if (section.moreTitle) m_more->setTitle(toQt(*section.moreTitle));
    m_moreBox->setVisible(section.moreTitle.has_value());
    m_section = section;
}

// ---- The analysis ----

ContainerAnalysisView::ContainerAnalysisView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("containerAnalysis"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(ContainerAnalysisPresentation::kSpacing));

    m_bar = new ContainerDiskBreakdownBar(this);
    m_bar->hide();
    column->addWidget(m_bar);

    m_empty = new DesignLabel(toQt(ContainerAnalysisPresentation::kNothing), TXType::secondary, TXColor::secondary, this);
    m_empty->hide();
    column->addWidget(m_empty);

    m_columnsBox = new QWidget(this);
    auto* columns = new QHBoxLayout(m_columnsBox);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(static_cast<int>(ContainerAnalysisPresentation::kColumnSpacing));
    // Both columns are made once and stay. layOutSections relies on this when it uses
    // m_columns.front() and m_columns[1].
    for (int i = 0; i < 2; ++i) {
        auto* box = new QWidget(m_columnsBox);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(static_cast<int>(ContainerAnalysisPresentation::kSectionSpacing));
        layout->setAlignment(Qt::AlignTop);
        // Aligned to the top, so the shorter column is not stretched or centred against the longer
        // one.
        columns->addWidget(box, 1, Qt::AlignTop);
        m_columns.push_back(box);
        m_columnLayouts.push_back(layout);
    }
    column->addWidget(m_columnsBox);

    m_issues = new QWidget(this);
    m_issuesLayout = new QVBoxLayout(m_issues);
    m_issuesLayout->setContentsMargins(0, 0, 0, 0);
    m_issuesLayout->setSpacing(8);
    m_issues->hide();
    column->addWidget(m_issues);
}

ContainerAnalysisSectionView* ContainerAnalysisView::section(ContainerDiskBreakdown::Kind kind) const {
    const auto it = m_sections.find(kind);
    return it == m_sections.end() ? nullptr : it->second;
}

// Asks one section after another and returns the first match, or nullptr when no section has the
// id.
ContainerAnalysisRowView* ContainerAnalysisView::row(const std::string& id) const {
    for (const auto& [kind, view] : m_sections)
        if (auto* found = view->row(id)) return found;
    return nullptr;
}

// Counts the columns in use, not the two boxes that exist; 0 before the first presentation.
int ContainerAnalysisView::columnCount() const { return static_cast<int>(m_arrangement.size()); }

void ContainerAnalysisView::setPresentation(const ContainerAnalysisPresentation& presentation) {
    // An equal presentation ends here, and no section or row is visited. m_shown lets the first
    // one through even if it equals the default.
    if (m_shown && presentation == m_presentation) return;
    const bool first = !m_shown;
    m_shown = true;
    if (presentation.bar) m_bar->setPresentation(*presentation.bar);
    m_bar->setVisible(presentation.bar.has_value());
    m_empty->setVisible(presentation.emptyText.has_value());
    layOutSections(presentation);
    if (first || presentation.issues != m_presentation.issues) setIssues(presentation.issues);
    m_presentation = presentation;
}

void ContainerAnalysisView::layOutSections(const ContainerAnalysisPresentation& presentation) {
    std::vector<std::vector<ContainerDiskBreakdown::Kind>> arrangement;
    for (const auto& column : presentation.columns) {
        arrangement.emplace_back();
        for (const auto& section : column) {
            arrangement.back().push_back(section.kind);
            ContainerAnalysisSectionView*& view = m_sections[section.kind];
            if (!view) {
                // The first column is only a parent for the start. A new kind makes the
                // arrangement differ from the stored one, so the view is sure to reach the placing
                // code below.
                view = new ContainerAnalysisSectionView(section.kind, m_columns.front());
                connect(view, &ContainerAnalysisSectionView::acted, this, &ContainerAnalysisView::acted);
            }
            view->setSection(section);
        }
    }
    // With the same kinds in the same places, the sections have their new content already and the
    // layouts can stay.
    if (arrangement == m_arrangement) return;
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        const bool shown = std::any_of(arrangement.begin(), arrangement.end(), [&](const auto& column) {
            return std::find(column.begin(), column.end(), it->first) != column.end();
        });
        if (shown) {
            ++it;
        } else {
            // The view is deleted before its entry, and erase gives the next valid iterator.
            // Afterwards the map holds just the kinds of the new arrangement.
            delete it->second;
            it = m_sections.erase(it);
        }
    }
    // Both layouts are emptied before either is filled, because a section may change columns. From
    // {{a, b}} to {{a}, {b}}, the view of b moves to the second column and keeps its rows.
    for (QVBoxLayout* layout : m_columnLayouts) takeAll(layout);
    // The second bound keeps a longer arrangement from reaching past the boxes that exist.
    for (std::size_t c = 0; c < arrangement.size() && c < m_columns.size(); ++c)
        for (const auto kind : arrangement[c]) {
            ContainerAnalysisSectionView* view = m_sections.at(kind);
            view->setParent(m_columns[c]);
            m_columnLayouts[c]->addWidget(view);
            // setParent hides the section even when the parent stays the same window, so it has to
            // be shown again.
            view->show();
        }
    // A hidden box takes no room, so a single column gets the full width.
    m_columns[1]->setVisible(arrangement.size() > 1);
    m_columnsBox->setVisible(!arrangement.empty());
    m_arrangement = std::move(arrangement);
}

void ContainerAnalysisView::setIssues(const std::vector<std::string>& issues) {
    takeAll(m_issuesLayout, true);
    for (const auto& issue : issues) {
        auto* line = new QWidget(m_issues);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new SymbolGlyph(toQt(ContainerAnalysisPresentation::kIssueSymbol), 13, TXColor::review, line), 0,
                       Qt::AlignTop);
        auto* text = new DesignLabel(toQt(issue), TXType::metadata, TXColor::review, line);
        // Lets the user select and copy the message.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        m_issuesLayout->addWidget(line);
    }
    // Hidden when empty, so that the outer layout leaves no spacing for it.
    m_issues->setVisible(!issues.empty());
}

}  // namespace dravik
