#pragma once

// The widgets of the five sheet pieces: the title, the notes, the Cancel
// and action buttons, the name field with its problem line and the format
// picker. Each is updated in place from its presentation; nothing is
// rebuilt on a keystroke.
//
// Threads: main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

#include "design/views/DesignAccessibility.h"
#include "screens/partitioning/PartitionSheetPieces.h"

class QLineEdit;
class QVBoxLayout;

namespace dravik {
class DesignLabel;
class TessikButton;
}  // namespace dravik

namespace dravik::views {

class SheetTitleView : public QWidget {
    Q_OBJECT
public:
    explicit SheetTitleView(QWidget* parent = nullptr);
    void setPresentation(const SheetTitlePresentation& title);
    // Focused when the sheet opens.
    DesignLabel* heading() const { return m_title; }
    DesignLabel* message() const { return m_message; }

private:
    DesignLabel* m_title;
    DesignLabel* m_message;
};

class SheetNotesView : public QWidget {
    Q_OBJECT
public:
    explicit SheetNotesView(QWidget* parent = nullptr);
    void setPresentation(const SheetNotesPresentation& notes);
    QStringList notes() const;

private:
    SheetNotesPresentation m_shown;
    QVBoxLayout* m_rows;
};

class SheetButtonsView : public QWidget {
    Q_OBJECT
public:
    SheetButtonsView(std::function<void()> cancel, std::function<void()> action, QWidget* parent = nullptr);
    void setPresentation(const SheetButtonsPresentation& buttons);
    TessikButton* cancelButton() const { return m_cancel; }
    TessikButton* actionButton() const { return m_action; }

private:
    TessikButton* m_cancel;
    TessikButton* m_action;
};

class NameFieldView : public QWidget {
    Q_OBJECT
public:
    // `edited` gets the text as typed.
    NameFieldView(const QString& text, std::function<void(const std::string&)> edited, QWidget* parent = nullptr);
    void setPresentation(const NameFieldPresentation& field);
    QLineEdit* field() const { return m_field; }
    DesignLabel* problem() const { return m_problem; }

private:
    QLineEdit* m_field;
    DesignLabel* m_problem;
};

// One format of the picker, the whole rounded rectangle a button.
class FormatPickerRow : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit FormatPickerRow(QWidget* parent = nullptr);
    void setRow(const FormatPickerPresentation::Row& row);
    const FormatPickerPresentation::Row& row() const { return m_row; }
    // Drawn at this opacity (an option that can't be chosen).
    void setOpacity(double opacity);
    QSize sizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    void adjustAccessibleState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    FormatPickerPresentation::Row m_row;
    double m_opacity = 1;
};

class FormatPickerView : public QWidget {
    Q_OBJECT
public:
    FormatPickerView(std::function<void(NewPartitionFormat)> chosen, QWidget* parent = nullptr);
    void setPresentation(const FormatPickerPresentation& picker);
    const std::vector<FormatPickerRow*>& rows() const { return m_rows; }

private:
    std::function<void(NewPartitionFormat)> m_chosen;
    std::vector<FormatPickerRow*> m_rows;
};

}  // namespace dravik::views
