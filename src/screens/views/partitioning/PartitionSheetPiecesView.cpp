/*
 * Holds the parts from which sheets are put together: a title, notes, a pair of buttons, a name
 * field and a format picker. They are built first and filled by setPresentation, which may be
 * called again with new values. What the user does goes out through the callbacks given at
 * construction; a click doesn't alter what a part shows until a new presentation comes in. The
 * name field's text is the exception: it is set once at construction and then belongs to the user.
 */
#include "screens/views/partitioning/PartitionSheetPiecesView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

namespace {

constexpr double kPickerSymbol = 16;
// Shared by sizeHint and paintEvent, so the measured height fits the text that is drawn.
const FontSpec kPickerName = TXType::body.withWeight(FontWeight::medium);

}  // namespace

SheetTitleView::SheetTitleView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_title = new DesignLabel({}, TXType::sheetTitle, TXColor::text, this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    // A label takes no focus by default; this lets Tab stop on the title.
    m_title->setFocusPolicy(Qt::TabFocus);
    column->addWidget(m_title);
    m_message = new DesignLabel({}, TXType::body, TXColor::secondary, this);
    m_message->setObjectName(QStringLiteral("sheetMessage"));
    column->addWidget(m_message);
}

void SheetTitleView::setPresentation(const SheetTitlePresentation& title) {
    m_title->setText(toQt(title.title));
    m_title->setAccessibleName(toQt(title.title));
    m_message->setText(title.message ? toQt(*title.message) : QString());
    m_message->setColor(title.messageColor);
    // A hidden label drops out of the layout together with its spacing, so a title without a
    // message leaves no gap below it.
    m_message->setVisible(title.message.has_value());
}

SheetNotesView::SheetNotesView(QWidget* parent) : QWidget(parent) {
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
}

void SheetNotesView::setPresentation(const SheetNotesPresentation& notes) {
    // Equal notes keep their labels; anything else throws all rows away and builds them anew.
    if (notes == m_shown) return;
    m_shown = notes;
    // takeAt hands the item over to the caller. Each item here is a row's layout, and deleting a
    // layout doesn't delete the widgets in it, so the labels are deleted first, then their items,
    // then the row.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QLayout* row = item->layout())
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        delete item;
    }
    for (const std::string& note : notes.notes) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* bullet = new DesignLabel(toQt(notes.bullet), TXType::secondary, notes.tint, this);
        bullet->setAccessibleName({});
        // Held at its natural width, so all the rest goes to the note and its further lines start
        // under its first one, not under the bullet.
        bullet->setFixedWidth(bullet->sizeHint().width());
        row->addWidget(bullet, 0, Qt::AlignTop);
        auto* text = new DesignLabel(toQt(note), TXType::secondary, notes.tint, this);
        text->setObjectName(QStringLiteral("sheetNote"));
        row->addWidget(text, 1);
        m_rows->addLayout(row);
    }
}

// Reads the texts back from the labels by their object name, which the bullets don't have. The
// labels were made in the order of the notes, and findChildren keeps that order.
QStringList SheetNotesView::notes() const {
    QStringList out;
    for (const DesignLabel* label : findChildren<DesignLabel*>(QStringLiteral("sheetNote"))) out.push_back(label->text());
    return out;
}

// Both functions must be set: they are called without a check, and an empty std::function throws
// when called.
SheetButtonsView::SheetButtonsView(std::function<void()> cancel, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Takes the spare width and so pushes both buttons to the trailing end.
    row->addStretch(1);
    m_cancel = new TessikButton(QStringLiteral("Cancel"), TessikButtonKind::secondary, this);
    m_cancel->setObjectName(QStringLiteral("sheetCancel"));
    m_cancel->setControlSize(ControlSize::large);
    m_cancel->setRole(ButtonRole::cancel);
    row->addWidget(m_cancel);
    m_action = new TessikButton({}, TessikButtonKind::primary, this);
    m_action->setObjectName(QStringLiteral("sheetAction"));
    m_action->setControlSize(ControlSize::large);
    row->addWidget(m_action);
    connect(m_cancel, &QAbstractButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
    connect(m_action, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void SheetButtonsView::setPresentation(const SheetButtonsPresentation& buttons) {
    m_cancel->setTitle(toQt(buttons.cancelTitle));
    m_action->setTitle(toQt(buttons.actionTitle));
    m_action->setKind(buttons.actionKind);
    // Only the action can be disabled; Cancel stays usable whatever the state of the sheet.
    m_action->setEnabled(buttons.isEnabled);
}

NameFieldView::NameFieldView(const QString& text, std::function<void(const std::string&)> edited, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_field = new QLineEdit(text, this);
    m_field->setObjectName(QStringLiteral("nameField"));
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setAccessibleName(QStringLiteral("Name"));
    m_field->setFont(DesignFonts::font(TXType::body));
    column->addWidget(m_field);
    m_problem = new DesignLabel({}, TXType::metadata, TXColor::review, this);
    m_problem->setObjectName(QStringLiteral("nameProblem"));
    m_problem->hide();
    column->addWidget(m_problem);
    // textEdited fires for the user's typing and not for setText, so filling the field from code
    // reports nothing back. The text is passed on as UTF-8.
    connect(m_field, &QLineEdit::textEdited, this,
            [edited = std::move(edited)](const QString& typed) { edited(typed.toStdString()); });
}

// Leaves the field's text alone, so an update that answers a keystroke moves neither the cursor
// nor the typed text. Without a problem the old wording stays in the hidden label and is replaced
// before the label shows again.
void NameFieldView::setPresentation(const NameFieldPresentation& field) {
    m_field->setAccessibleName(toQt(field.label));
    if (field.problem) m_problem->setText(toQt(*field.problem));
    m_problem->setVisible(field.problem.has_value());
}

FormatPickerRow::FormatPickerRow(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("formatRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRings::kOwnRing, true);
    DesignContext::repaintOnChange(this);
}

void FormatPickerRow::setRow(const FormatPickerPresentation::Row& row) {
    if (row == m_row) return;
    m_row = row;
    setAccessibleName(toQt(row.name + ", " + row.description));
    // A format that can't be made here says why, to the eye and to the ear.
    const QString why = row.unavailable ? toQt(*row.unavailable) : QString();
    // An empty string takes away the tip that an earlier, unavailable format may have left on this
    // row.
    setToolTip(why.isEmpty() ? QString() : plainToolTip(why));
    setAccessibleDescription(why);
    update();
}

// The row paints all of itself, so being disabled wouldn't show by itself; the picker dims it
// through this value, which applies to everything paintEvent draws.
void FormatPickerRow::setOpacity(double opacity) {
    if (opacity == m_opacity) return;
    m_opacity = opacity;
    update();
}

void FormatPickerRow::adjustAccessibleState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_row.isSelected;
}

// The taller of text and symbol plus 16, which leaves 8 above and below as both are centred. A
// text of 17.2 and a symbol of 20 give 36; a text of 21.3 gives 37.3, rounded up to 38.
QSize FormatPickerRow::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(kPickerName));
    return {420, static_cast<int>(std::ceil(std::max(metrics.height(), SymbolIcon::boxSide(kPickerSymbol)) + 16))};
}

void FormatPickerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_opacity);
    const QRectF box = QRectF(rect());
    const QColor fill = m_row.isSelected ? DesignContext::shared().color(TXColor::accentSoft)
                                         : partitionAlpha(DesignContext::shared().color(SystemColor::label), 0.035);
    p.fillPath(DesignPainting::roundedRect(box, 9), fill);
    if (hasFocus()) {
        p.setPen(QPen(partitionAlpha(DesignContext::shared().color(TXColor::accent), 0.7), 1.5));
        // The painter still has its default empty brush, so this draws the ring alone and leaves
        // the fill as it is.
        p.drawPath(DesignPainting::roundedRect(box.adjusted(1, 1, -1, -1), 9));
    }
    const double side = SymbolIcon::boxSide(kPickerSymbol);
    const QRectF symbol(12, (box.height() - side) / 2, side, side);
    SymbolIcon::paint(p, symbol, m_row.symbol, kPickerSymbol, DesignContext::shared().color(m_row.symbolColor));
    const QFont nameFont = DesignFonts::font(kPickerName);
    const QFontMetricsF nameMetrics(nameFont);
    p.setFont(nameFont);
    p.setPen(DesignContext::shared().color(TXColor::text));
    // Centred for the name's font and used for the description too, so that the two sizes of text
    // stand on one line.
    const double baseline = (box.height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;
    p.drawText(QPointF(symbol.right() + 10, baseline), toQt(m_row.name));
    const QFont descriptionFont = DesignFonts::font(TXType::metadata);
    const QFontMetricsF descriptionMetrics(descriptionFont);
    const QString description = toQt(m_row.description);
    p.setFont(descriptionFont);
    p.setPen(DesignContext::shared().color(TXColor::secondary));
    // Drawn from its left end, so its width is taken off to end 12 before the edge: in a row of
    // 420 a description 100 wide starts at 308.
    p.drawText(QPointF(box.right() - 12 - descriptionMetrics.horizontalAdvance(description), baseline), description);
}

FormatPickerView::FormatPickerView(std::function<void(NewPartitionFormat)> chosen, QWidget* parent)
    : QWidget(parent), m_chosen(std::move(chosen)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The rows are made once and only refilled later, so focus stays on a row while its contents
    // change.
    for (int i = 0; i < 4; ++i) {
        auto* row = new FormatPickerRow(this);
        // The format is read at the time of the click, so it is the one the row shows then.
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (m_chosen) m_chosen(row->row().format);
        });
        column->addWidget(row);
        m_rows.push_back(row);
    }
}

// Pairs widgets and formats by position and stops at the shorter of the two lists.
void FormatPickerView::setPresentation(const FormatPickerPresentation& picker) {
    for (std::size_t i = 0; i < m_rows.size() && i < picker.rows.size(); ++i) {
        m_rows[i]->setRow(picker.rows[i]);
        // A disabled button doesn't emit clicked, so a format that can't be made is never handed
        // to m_chosen.
        m_rows[i]->setEnabled(!picker.rows[i].unavailable);
        m_rows[i]->setOpacity(picker.rows[i].unavailable ? 0.5 : 1);
    }
}

}  // namespace dravik::views
