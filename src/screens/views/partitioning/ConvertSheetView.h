/*
 * Declares a sheet of fixed width whose height follows its content. The controller keeps the
 * choices and the name, while the view keeps the presentation last drawn and uses it to decide
 * what the next render() must rebuild. Size changes go out through the slot, and the first show
 * event is passed on to the controller.
 */
#pragma once

// The convert sheet's widgets over ConvertSheetController: the target rows,
// the steps, the check area with its Windows names disclosure, the name
// after converting, the notes and the buttons. Redrawn whenever the
// partitioning model publishes.
//
// Threads: main thread only.

#include <QWidget>

#include <memory>

#include "screens/partitioning/ConvertSheet.h"
#include "screens/views/partitioning/PartitionSheetFactory.h"

class QListView;
class QStringListModel;
class QToolButton;
class QVBoxLayout;

namespace dravik::views {

class FormatPickerRow;
class NameFieldView;
class SheetButtonsView;
class SheetNotesView;
class SheetTitleView;

class ConvertSheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kInset = 28;
    static constexpr int kNamesHeight = 120;

    ConvertSheetView(const ConvertSheetController::Maker& controllers, DiskSegment segment, PartitionSheetFactory::Slot slot,
                     QWidget* parent = nullptr);

    ConvertSheetController& controller() { return *m_controller; }
    const ConvertSheetPresentation& presentation() const { return m_shown; }
    // The height the content needs at kWidth, margins included; it doesn't depend on the current
    // size.
    int preferredHeight() const;
    QWidget* heading() const;
    void render();

    // The pointers hold until a render() with a different number of targets.
    const std::vector<FormatPickerRow*>& targetRows() const { return m_targets; }
    SheetButtonsView* buttons() const { return m_buttons; }
    QToolButton* namesToggle() const { return m_namesToggle; }
    QListView* namesList() const { return m_namesList; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void renderChecks(const ConvertSheetPresentation::CheckArea& area);
    void followHeight();

    std::unique_ptr<ConvertSheetController> m_controller;
    PartitionSheetFactory::Slot m_slot;
    // What the widgets show now; it is also what the return and escape keys are judged by.
    ConvertSheetPresentation m_shown;
    bool m_rendered = false;
    bool m_shownOnce = false;
    // The height last measured, kept so that the slot is called only on a change.
    int m_height = 0;

    QVBoxLayout* m_column = nullptr;
    SheetTitleView* m_title = nullptr;
    QWidget* m_targetBox = nullptr;
    // One per target, in the presentation's order.
    std::vector<FormatPickerRow*> m_targets;
    QWidget* m_stepBox = nullptr;
    QWidget* m_checkArea = nullptr;
    QWidget* m_checkLines = nullptr;
    QToolButton* m_namesToggle = nullptr;
    QListView* m_namesList = nullptr;
    QStringListModel* m_names = nullptr;
    QWidget* m_nameBlock = nullptr;
    NameFieldView* m_name = nullptr;
    SheetNotesView* m_notes = nullptr;
    SheetButtonsView* m_buttons = nullptr;
};

}  // namespace dravik::views
