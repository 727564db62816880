#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "design/views/DesignAccessibility.h"
#include "screens/makeroom/MakeRoomPresentation.h"

class QGraphicsOpacityEffect;
class QHBoxLayout;

namespace dravik {
class DesignLabel;
}

namespace dravik::views {

// One preset goal: "20 GB", semibold while selected; no chrome of its own.
class MakeRoomChip : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    MakeRoomChip(const QString& title, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setMedium(bool medium) { m_alwaysMedium = medium; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    void adjustAccessibleState(QAccessible::State& state) const override { state.selected = m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    bool m_alwaysMedium = false;
};

// The number field: Up and Down step the goal, Escape reverts; both arrow
// keys are consumed so they never scroll the page.
class MakeRoomGoalField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<void(std::int64_t)> step;
    std::function<void()> escape;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The goal picker: five preset chips and a sixth place that is "Other" or
// the number field, with one selection highlight that moves between them.
// It keeps only whether the person asked for a custom goal; the goal and
// the typed text come in through setInputs() and every choice goes out
// through the actions.
//
// Threads: main thread only.
class MakeRoomGoalPicker : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::int64_t)> choose;
        std::function<void(std::int64_t)> step;
        std::function<void()> submit;
        std::function<void()> revert;
        std::function<void(const QString&)> edit;
        // True when the field just gained focus (its text is then selected).
        std::function<bool(bool)> setFocused;
    };

    explicit MakeRoomGoalPicker(Actions actions, QWidget* parent = nullptr);
    void setInputs(const MakeRoomPickerInputs& inputs);
    const MakeRoomPickerInputs& inputs() const { return m_inputs; }

    bool isEditing() const { return m_isEditing; }
    bool customIsActive() const;
    MakeRoomChip* chip(std::size_t index) const { return m_chips.at(index); }
    MakeRoomChip* otherButton() const { return m_other; }
    QWidget* customField() const { return m_fieldBox; }
    MakeRoomGoalField* field() const { return m_field; }
    // Where the highlight is drawn now, and where it is heading.
    QRect highlightGeometry() const;
    QRect highlightTarget() const { return m_highlightTarget; }

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Grouping; }
    bool combinesAccessibleChildren() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync(bool animated);
    void placeHighlight(bool animated);
    void setEditing(bool editing);

    Actions m_actions;
    MakeRoomPickerInputs m_inputs;
    bool m_isEditing = false;
    std::array<MakeRoomChip*, 5> m_chips{};
    MakeRoomChip* m_other = nullptr;
    QWidget* m_fieldBox = nullptr;
    MakeRoomGoalField* m_field = nullptr;
    DesignLabel* m_unit = nullptr;
    QWidget* m_highlight = nullptr;
    QRect m_highlightFrom;
    QRect m_highlightTarget;
    QVariantAnimation m_highlightMotion;
    QGraphicsOpacityEffect* m_dim = nullptr;
};

}  // namespace dravik::views
