#pragma once

// The main window's left column on a glass panel: the volume picker, the
// destinations in their titled groups (scrolling when the window is short)
// and Settings pinned at the bottom.
//
// Threads: main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <memory>

#include "app/SidebarPresentation.h"
#include "design/views/AnimatedValue.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

class StorageVolumePicker;
class SidebarPort;
class VolumePickerPort;

// One destination row: symbol, title and, for a few pages, a detail line.
// Its hover fill eases in and out over 0.12 s (at once under reduce motion).
class SidebarDestinationButton : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit SidebarDestinationButton(QWidget* parent = nullptr);
    void setRow(const SidebarRow& row);
    const SidebarRow& row() const { return m_row; }

    QSize sizeHint() const override { return {220, 32}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    void adjustAccessibleState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SidebarRow m_row;
    AnimatedValue m_hover;
};

// A group title, read as a heading.
class SidebarGroupTitle : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    SidebarGroupTitle(const QString& title, QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TessikSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 268;
    static constexpr double kCornerRadius = 18;

    TessikSidebar(std::shared_ptr<SidebarPort> port, std::shared_ptr<VolumePickerPort> volumes,
                  QWidget* parent = nullptr);

    // Reads the model again.
    void refresh();
    const SidebarPresentation& presentation() const { return m_presentation; }
    SidebarDestinationButton* button(AppSection section) const { return m_buttons.at(section); }
    StorageVolumePicker* picker() const { return m_picker; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<SidebarPort> m_port;
    SidebarPresentation m_presentation;
    StorageVolumePicker* m_picker;
    std::map<AppSection, SidebarDestinationButton*> m_buttons;
};

}  // namespace dravik
