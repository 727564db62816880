/*
 * Lays out five preset chips and a sixth place that shows either the other chip or a box with a
 * number field, and moves one highlight widget behind whichever place is selected. Clicks, keys
 * and typing go out through m_actions, and the owner's goal and text come back through
 * setInputs(). Both paths end in sync(), which derives chip selection, field text and visibility
 * from m_isEditing and m_inputs, applies the layout and then calls placeHighlight(). Focus changes
 * of the field arrive through eventFilter(), often in the middle of another call, so the flag and
 * the inputs must be stored before focus is dropped.
 */
#include "screens/views/makeroom/MakeRoomGoalPicker.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/QtText.h"
#include "screens/makeroom/MakeRoomGoalPicker.h"
#include "screens/views/makeroom/MakeRoomHeading.h"
#include "screens/views/makeroom/MakeRoomMotion.h"

namespace dravik::views {

namespace {

namespace Picker = ::dravik::MakeRoomGoalPicker;

// This pair goes to both makeRoomSpring() and springProgress(); giving them different values would
// set the animation up for one curve and read it with another.
constexpr double kPickerSpring = 0.25;
constexpr double kDamping = 0.85;
// Shared by the chips and the field box, so swapping one for the other does not change the row's
// height while the field needs no more than this.
constexpr int kPlaceHeight = 34;

// Scales the colour's own alpha instead of replacing it: a colour at 0.5 scaled by 0.7 ends at
// 0.35.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

bool dark() { return DesignContext::shared().appearance() == Appearance::dark; }

// The selection highlight: white in light appearance, a faint white in dark.
class Highlight : public QWidget {
public:
    explicit Highlight(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A widget cannot paint outside its rectangle, so the 2 px inset leaves room for the
        // shadow (1.5 radius plus 0.5 offset).
        const QRectF shape = QRectF(rect()).adjusted(2, 2, -2, -2);
        Shadow shadow;
        shadow.color = Rgba{0, 0, 0, dark() ? 0.3 : 0.1};
        shadow.radius = 1.5;
        shadow.dy = 0.5;
        DesignPainting::paintShadow(p, shape, 8, shadow, !dark());
        DesignPainting::fillRoundedRect(p, shape, 8, dark() ? QColor(255, 255, 255, 36) : QColor(Qt::white));
    }
};

// The number field with its unit, and the focus ring over the highlight.
class FieldBox : public QWidget {
public:
    FieldBox(QLineEdit* field, QWidget* parent) : QWidget(parent), m_field(field) {
        DesignContext::repaintOnChange(this);
        setCursor(Qt::IBeamCursor);
    }

protected:
    // Catches clicks on the padding and on the unit label, which lets mouse events through, so the
    // whole box acts as the field.
    void mousePressEvent(QMouseEvent* event) override {
        m_field->setFocus(Qt::MouseFocusReason);
        event->accept();
    }
    void paintEvent(QPaintEvent*) override {
        // The ring depends on the field's focus but is painted by the box, so eventFilter() has to
        // update the box whenever that focus changes.
        if (!m_field->hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The highlight's shape is inset by 2 and half of the 1.5 pen is 0.75, so at 2.75 the
        // stroke's outer edge runs along the highlight's edge. The radius shrinks by the same 0.75
        // to keep the corners concentric.
        const QRectF shape = QRectF(rect()).adjusted(2.75, 2.75, -2.75, -2.75);
        p.setPen(QPen(withAlpha(DesignContext::shared().color(TXColor::accent), 0.7), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(DesignPainting::roundedRect(shape, 8 - 0.75));
    }

private:
    QLineEdit* m_field;
};

// The number field as an adjustable element: increment and decrement step
// the goal by one gigabyte.
class GoalFieldAccessible : public QAccessibleWidget {
public:
    explicit GoalFieldAccessible(MakeRoomGoalField* field) : QAccessibleWidget(field, QAccessible::SpinBox) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return static_cast<MakeRoomGoalField*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    // Uses the same step callback as the arrow keys. The enabled check is needed because an
    // accessibility action does not pass through key handling, where a disabled widget gets no
    // input.
    void doAction(const QString& name) override {
        auto* field = static_cast<MakeRoomGoalField*>(widget());
        if (!field->isEnabled() || !field->step) return;
        if (name == increaseAction()) field->step(Picker::kStepUp);
        if (name == decreaseAction()) field->step(Picker::kStepDown);
    }
};

// Qt offers every object that needs an accessible interface to the installed factories; returning
// null leaves the other objects to the remaining ones.
QAccessibleInterface* goalFieldFactory(const QString&, QObject* object) {
    if (auto* field = qobject_cast<MakeRoomGoalField*>(object)) return new GoalFieldAccessible(field);
    return nullptr;
}

FontSpec chipFont(bool semibold) {
    return FontSpec{14, semibold ? FontWeight::semibold : FontWeight::medium, true};
}

}  // namespace

// --- Chip ------------------------------------------------------------------------------------

MakeRoomChip::MakeRoomChip(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // A mouse click does not move focus to a chip, so the field would keep its focus after one;
    // the preset handler therefore clears it explicitly.
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kOwnRing, true);
    DesignContext::repaintOnChange(this);
}

// sync() calls this for every preset chip on each update, so the early return spares a relayout
// and repaint when nothing changed.
void MakeRoomChip::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    updateGeometry();
    update();
}

// Measures in semibold whatever the current state, so selecting a chip does not widen it and push
// its neighbours. A text 45.2 wide gives 46 + 28 = 74, with 14 px of padding on each side.
QSize MakeRoomChip::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(chipFont(true)));
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 28, kPlaceHeight);
}

void MakeRoomChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(DesignFonts::font(chipFont(m_selected && !m_alwaysMedium)));
    p.setPen(DesignContext::shared().color(m_selected ? TXColor::text : TXColor::secondary));
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(DesignContext::shared().color(TXColor::accent), 0.7), 1.5));
        p.drawPath(DesignPainting::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8));
    }
}

// --- Field -----------------------------------------------------------------------------------

void MakeRoomGoalField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            if (step) step(Picker::kStepUp);
            event->accept();
            return;
        case Qt::Key_Down:
            if (step) step(Picker::kStepDown);
            event->accept();
            return;
        case Qt::Key_Escape:
            if (escape) escape();
            event->accept();
            return;
        // Return takes this way too: QLineEdit turns it into returnPressed, which the picker
        // connects to submit.
        default: QLineEdit::keyPressEvent(event);
    }
}

// --- Picker ----------------------------------------------------------------------------------

MakeRoomGoalPicker::MakeRoomGoalPicker(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("goalPicker"));
    // The static initialiser runs once per process, so further pickers do not install the factory
    // again.
    static const bool factory = [] {
        QAccessible::installFactory(goalFieldFactory);
        return true;
    }();
    (void)factory;
    setAccessibleName(QString::fromLatin1(Picker::kLabel));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);

    // The highlight stays out of the layout; placeHighlight() and the animation set its geometry
    // by hand.
    m_highlight = new Highlight(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    // Ties the picker's size to the layout's size hint, so the picker itself resizes when the
    // field replaces the other chip or changes width.
    row->setSizeConstraint(QLayout::SetFixedSize);
    for (std::size_t i = 0; i < m_chips.size(); ++i) {
        // Chips and presets share an index; sync() and placeHighlight() depend on that to find the
        // chip of a preset.
        const std::int64_t preset = Picker::kPresets[i];
        auto* chip = new MakeRoomChip(toQt(Picker::chipTitle(preset)), this);
        chip->setObjectName(QStringLiteral("chip%1").arg(preset));
        chip->setAccessibleName(toQt(Picker::chipAccessibilityLabel(preset)));
        connect(chip, &QAbstractButton::clicked, this, [this, preset] {
            // The flag is set before focus is dropped because clearFocus() delivers FocusOut at
            // once, and eventFilter() reads the flag there. The sync() at the end uses the inputs
            // as choose() left them, so an owner that calls setInputs() from within it is already
            // taken into account.
            setEditing(Picker::editingAfterChip());
            if (m_field->hasFocus()) m_field->clearFocus();
            if (m_actions.setFocused) m_actions.setFocused(false);
            if (m_actions.choose) m_actions.choose(preset);
            sync(true);
        });
        m_chips[i] = chip;
        row->addWidget(chip);
    }

    m_other = new MakeRoomChip(QString::fromLatin1(Picker::kOtherTitle), this);
    m_other->setObjectName(QStringLiteral("otherGoal"));
    m_other->setMedium(true);
    m_other->setToolTip(plainToolTip(QString::fromLatin1(Picker::kCustomTooltip)));
    m_other->setAccessibleName(QString::fromLatin1(Picker::kOtherAccessibilityLabel));
    m_other->setAccessibleDescription(QString::fromLatin1(Picker::kOtherAccessibilityHint));
    connect(m_other, &QAbstractButton::clicked, this, [this] {
        setEditing(Picker::editingAfterOther());
        sync(true);
        // The field exists only after this turn's layout; focus it then.
        QTimer::singleShot(0, m_field, [field = m_field] {
            // The visibility check covers a choice that closed the field again before the timer
            // fired; with the field as context, the call is dropped if the field is destroyed
            // first.
            if (field->isVisible()) field->setFocus(Qt::OtherFocusReason);
        });
    });
    row->addWidget(m_other);

    // Created without a parent because the box needs the pointer in its constructor; setParent()
    // below hands ownership to the box.
    m_field = new MakeRoomGoalField();
    m_field->setObjectName(QStringLiteral("goalField"));
    m_fieldBox = new FieldBox(m_field, this);
    m_fieldBox->setObjectName(QStringLiteral("customGoal"));
    m_fieldBox->setToolTip(plainToolTip(QString::fromLatin1(Picker::kCustomTooltip)));
    m_fieldBox->setMinimumHeight(kPlaceHeight);
    auto* box = new QHBoxLayout(m_fieldBox);
    box->setContentsMargins(12, 0, 12, 0);
    box->setSpacing(4);
    m_field->setParent(m_fieldBox);
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setFont(DesignFonts::font(chipFont(true)));
    // Turns off the native macOS ring, since FieldBox paints its own around the whole box.
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_field->setAccessibleName(QString::fromLatin1(Picker::kFieldAccessibilityLabel));
    m_field->setAccessibleDescription(QString::fromLatin1(Picker::kFieldAccessibilityHint));
    m_field->installEventFilter(this);
    m_field->step = [this](std::int64_t delta) {
        if (m_actions.step) m_actions.step(delta);
    };
    m_field->escape = [this] {
        setEditing(Picker::editingAfterEscape());
        if (m_actions.revert) m_actions.revert();
        if (m_field->hasFocus()) m_field->clearFocus();
        sync(true);
    };
    // textEdited fires for the person's edits only, so the setText() calls here and in sync() are
    // not reported back as new input.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_actions.edit) m_actions.edit(text);
        // Letters and a fourth digit never stay in the field, even when the kept text did not change.
        const QString kept = toQt(Picker::filteredInput(text.toStdString()));
        if (kept != text) m_field->setText(kept);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_actions.submit) m_actions.submit();
    });
    box->addWidget(m_field);
    m_unit = new MakeRoomDecorationLabel(QString::fromLatin1(Picker::kUnit), chipFont(true), TXColor::secondary, m_fieldBox);
    m_unit->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(m_unit);
    row->addWidget(m_fieldBox);

    m_highlightMotion.setParent(nullptr);
    makeRoomSpring(m_highlightMotion, kPickerSpring, kDamping);
    connect(&m_highlightMotion, &QVariantAnimation::valueChanged, this, [this] {
        const double t = springProgress(m_highlightMotion, kPickerSpring, kDamping);
        // Each edge is interpolated separately and rounded to whole pixels: from 3 to 80 at t =
        // 0.5 gives 41.5, which becomes 42.
        auto lerp = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
        m_highlight->setGeometry(QRect(QPoint(lerp(m_highlightFrom.left(), m_highlightTarget.left()),
                                              lerp(m_highlightFrom.top(), m_highlightTarget.top())),
                                       QSize(lerp(m_highlightFrom.width(), m_highlightTarget.width()),
                                             lerp(m_highlightFrom.height(), m_highlightTarget.height()))));
    });
    // Lands exactly on the target whatever the last step rounded to. stop() does not emit
    // finished, so an interrupted motion does not jump to its end.
    connect(&m_highlightMotion, &QVariantAnimation::finished, this,
            [this] { m_highlight->setGeometry(m_highlightTarget); });
    // Keeps the highlight beneath the chips and the field box, so their text is painted over it.
    m_highlight->lower();
    sync(false);
}

bool MakeRoomGoalPicker::customIsActive() const {
    return Picker::customIsActive(m_isEditing, m_inputs.input, m_inputs.goal);
}

QRect MakeRoomGoalPicker::highlightGeometry() const { return m_highlight->geometry(); }

// Only stores the flag; the caller has to run sync() afterwards for the row to show it.
void MakeRoomGoalPicker::setEditing(bool editing) { m_isEditing = editing; }

void MakeRoomGoalPicker::setInputs(const MakeRoomPickerInputs& inputs) {
    // Taken before the inputs are replaced, because the comparison below animates only when this
    // update opened or closed the custom place.
    const bool wasCustom = customIsActive();
    // Stored before clearFocus() below, which runs eventFilter() and its own sync() before it
    // returns; both read m_inputs.
    m_inputs = inputs;
    setEnabled(inputs.enabled);
    // The page took focus away (Return, Escape, a goal set elsewhere).
    if (!inputs.isFocused && m_field->hasFocus()) m_field->clearFocus();
    sync(wasCustom != customIsActive());
}

void MakeRoomGoalPicker::sync(bool animated) {
    const bool custom = customIsActive();
    const std::optional<std::int64_t> selected = Picker::selectedChip(m_isEditing, m_inputs.input, m_inputs.goal);
    // An empty optional equals no preset, so without a selected chip all five are deselected.
    for (std::size_t i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(selected == Picker::kPresets[i]);
    const QString text = toQt(m_inputs.input);
    // setText() moves the cursor to the end and drops the selection, so equal text is left alone.
    // When it does change, the old position is kept within the new length: cursor 3 in a text now
    // two characters long becomes 2.
    if (m_field->text() != text) {
        const int cursor = m_field->cursorPosition();
        m_field->setText(text);
        m_field->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
    }
    m_field->setFixedWidth(static_cast<int>(std::lround(Picker::fieldWidth(m_inputs.input))));
    m_other->setVisible(!custom);
    m_fieldBox->setVisible(custom);
    // Applies the visibility and width changes now. Otherwise the layout would wait for a later
    // event and placeHighlight() would read the old geometry.
    if (QLayout* l = layout()) l->activate();
    placeHighlight(animated);
}

void MakeRoomGoalPicker::placeHighlight(bool animated) {
    // Until the constructor has made the field box there is nothing to place; the chips exist
    // before it.
    if (!m_fieldBox) return;
    QWidget* target = m_fieldBox;
    const std::optional<std::int64_t> selected = Picker::selectedChip(m_isEditing, m_inputs.input, m_inputs.goal);
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        if (selected == Picker::kPresets[i]) target = m_chips[i];
    // The field box is the fallback target, so it alone does not mean custom: with no chip
    // selected and custom inactive, the highlight is hidden.
    const bool shows = target != m_fieldBox || customIsActive();
    m_highlight->setVisible(shows);
    const QRect geometry = target->geometry();
    // The layout events that follow sync(true) call here again with animated false. With the
    // target unchanged they return without stopping the motion just started; only a highlight at
    // rest in the wrong place is corrected.
    if (geometry == m_highlightTarget) {
        if (m_highlightMotion.state() != QAbstractAnimation::Running && m_highlight->geometry() != geometry)
            m_highlight->setGeometry(geometry);
        return;
    }
    // Starts from where the highlight is drawn now, not from the old target, so a change in
    // mid-motion continues without a jump.
    m_highlightFrom = m_highlight->geometry();
    m_highlightTarget = geometry;
    if (animated && DesignAnimation::shouldAnimate(this) && m_highlightFrom.isValid() && !m_highlightFrom.isEmpty()) {
        m_highlightMotion.stop();
        m_highlightMotion.start();
    } else {
        m_highlightMotion.stop();
        m_highlight->setGeometry(geometry);
    }
}

// The places can move without a sync() call, and the highlight is not in the layout, so it follows
// them here without animation.
bool MakeRoomGoalPicker::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        placeHighlight(false);
    return handled;
}

bool MakeRoomGoalPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            m_fieldBox->update();
            // Selecting waits for the next event loop turn because a mouse press that brought the
            // focus still has to place the cursor, which would clear the selection.
            if (m_actions.setFocused && m_actions.setFocused(true))
                QTimer::singleShot(0, m_field, [field = m_field] { field->selectAll(); });
        } else if (event->type() == QEvent::FocusOut) {
            m_fieldBox->update();
            if (m_actions.setFocused) m_actions.setFocused(false);
            // Worked out after setFocused(false), so inputs the owner replaces during that call
            // already count.
            m_isEditing = Picker::editingAfterFocusChange(m_isEditing, false, m_inputs.input, m_inputs.goal);
            sync(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MakeRoomGoalPicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // Disabled by the page or a parent: the whole row at half opacity.
    if (!isEnabled() && !m_dim) {
        m_dim = new QGraphicsOpacityEffect(this);
        m_dim->setOpacity(0.5);
        setGraphicsEffect(m_dim);
    } else if (isEnabled() && m_dim) {
        setGraphicsEffect(nullptr);  // deletes the effect
        // Without this reset the pointer would dangle, and the next disabling would take the
        // deleted effect for a live one and not dim the row.
        m_dim = nullptr;
    }
}

// Qt paints a parent before its children, so this track lies under both the highlight and the
// chips.
void MakeRoomGoalPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor label = DesignContext::shared().color(SystemColor::label);
    DesignPainting::fillRoundedRect(p, rect(), 11, withAlpha(label, dark() ? 0.08 : 0.055));
}

}  // namespace dravik::views
