#pragma once

// The Partitioning page's sheets: the page's sheet factory, and the one
// widget that draws a sheet from its switch's state. The sheet lies on
// the window's sheet layer (whose panel paints the page backdrop), 520
// points wide with its content inset 28 points, its height following the
// content; its title has the focus when it opens. Escape is Cancel;
// Return is the action only while that is enabled. A keystroke updates
// the problem line and the buttons and rebuilds nothing.
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "screens/partitioning/ConvertSheet.h"
#include "screens/partitioning/PartitionSheetSwitch.h"
#include "screens/views/partitioning/PartitionSheetFactory.h"

class QCheckBox;
class QLineEdit;
class QSlider;
class QVBoxLayout;

namespace dravik {
class DesignLabel;
class ActivitySpinner;
}  // namespace dravik

namespace dravik::views {

class FormatPickerView;
class NameFieldView;
class SheetButtonsView;
class SheetNotesView;
class SheetTitleView;

class PartitionSheetContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kInset = 28;

    PartitionSheetContent(PartitionSheet sheet, std::shared_ptr<PartitionSheetPort> port,
                          PartitionSheetFactory::Slot slot, QWidget* parent = nullptr);
    ~PartitionSheetContent() override;

    PartitionSheetSwitch& sheetSwitch() { return *m_switch; }
    // The height the content asks for at the sheet's width.
    int preferredHeight() const;
    QWidget* heading() const;
    void cancel();
    // Draws the switch's state again (after the person changed it).
    void render();

    SheetTitleView* titleView() const { return m_title; }
    NameFieldView* nameField() const { return m_name; }
    FormatPickerView* picker() const { return m_picker; }
    SheetNotesView* notes() const { return m_notes; }
    SheetButtonsView* buttons() const { return m_buttons; }
    QSlider* slider() const { return m_slider; }
    DesignLabel* sizeLabel() const { return m_sizeValue; }
    DesignLabel* statusLine() const { return m_status; }
    QCheckBox* toggle() const { return m_toggle; }
    QLineEdit* passphraseField() const { return m_passphrase; }
    QLineEdit* repeatField() const { return m_repeat; }
    DesignLabel* mismatchLine() const { return m_mismatch; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void followHeight();
    void confirm();
    const SheetButtonsPresentation& currentButtons() const { return m_buttonsShown; }

    std::unique_ptr<PartitionSheetSwitch> m_switch;
    PartitionSheetFactory::Slot m_slot;
    SheetButtonsPresentation m_buttonsShown;
    int m_height = 0;
    bool m_shownOnce = false;

    QVBoxLayout* m_column = nullptr;
    SheetTitleView* m_title = nullptr;
    NameFieldView* m_name = nullptr;
    FormatPickerView* m_picker = nullptr;
    SheetNotesView* m_notes = nullptr;
    SheetButtonsView* m_buttons = nullptr;
    QWidget* m_sizeBlock = nullptr;
    DesignLabel* m_sizeCaption = nullptr;
    DesignLabel* m_sizeValue = nullptr;
    QSlider* m_slider = nullptr;
    QWidget* m_limitsRow = nullptr;
    DesignLabel* m_smallest = nullptr;
    DesignLabel* m_largest = nullptr;
    QWidget* m_checking = nullptr;
    DesignLabel* m_checkingText = nullptr;
    DesignLabel* m_status = nullptr;
    QCheckBox* m_toggle = nullptr;
    QLineEdit* m_passphrase = nullptr;
    QLineEdit* m_repeat = nullptr;
    DesignLabel* m_mismatch = nullptr;
};

// The page's factory: a PartitionSheetContent for every sheet but the
// convert sheet, which comes with its own card.
class PartitionSheetView : public PartitionSheetFactory {
public:
    // `conversions` makes the convert sheet's controller; none: it has no sheet.
    explicit PartitionSheetView(std::shared_ptr<PartitionSheetPort> port, ConvertSheetController::Maker conversions = {})
        : m_port(std::move(port)), m_conversions(std::move(conversions)) {}
    Built make(const PartitionSheet& sheet, Slot slot) override;

protected:
    std::shared_ptr<PartitionSheetPort> m_port;
    ConvertSheetController::Maker m_conversions;
};

}  // namespace dravik::views
