#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

#include "design/views/DesignAccessibility.h"
#include "screens/makeroom/MakeRoomSearchCard.h"
#include "screens/makeroom/MakeRoomStatusPanel.h"

class QHBoxLayout;

namespace dravik {
class DesignLabel;
class SymbolTile;
class TessikButton;
}  // namespace dravik

namespace dravik::views {

// A tinted panel: a symbol tile, a title, a message that grows instead of
// being cut, and a button only when the panel has both a title and an action.
class MakeRoomStatusPanel : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    MakeRoomStatusPanel(const ::dravik::MakeRoomStatusPanel& panel, std::function<void(MakeRoomAction)> act,
                        QWidget* parent = nullptr);
    const ::dravik::MakeRoomStatusPanel& panel() const { return m_panel; }
    TessikButton* button() const { return m_button; }
    // Shows `panel` in place: a plan change rewords or swaps the panel, and
    // the widgets stay.
    void setPanel(const ::dravik::MakeRoomStatusPanel& panel);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Grouping; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeButton(const ::dravik::MakeRoomStatusPanel* was);

    ::dravik::MakeRoomStatusPanel m_panel;
    std::function<void(MakeRoomAction)> m_act;
    QHBoxLayout* m_row = nullptr;
    SymbolTile* m_tile = nullptr;
    DesignLabel* m_title = nullptr;
    DesignLabel* m_message = nullptr;
    TessikButton* m_button = nullptr;
};

// Three numbered cards, as tall as the tallest, that explain the page.
class MakeRoomHowItWorks : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit MakeRoomHowItWorks(const ::dravik::MakeRoomHowItWorks& steps, QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Grouping; }
    QString accessibleElementValue() const override;

private:
    ::dravik::MakeRoomHowItWorks m_steps;
};

// The card of a running search: what is searched, what was found so far,
// "Stop search", a progress bar, seven category rows and a note.
class MakeRoomSearchCard : public QWidget {
    Q_OBJECT
public:
    MakeRoomSearchCard(std::function<void(MakeRoomAction)> act, QWidget* parent = nullptr);
    void setCard(const ::dravik::MakeRoomSearchCard& card);
    const ::dravik::MakeRoomSearchCard& card() const { return m_card; }
    TessikButton* stopButton() const { return m_stop; }
    QWidget* progressBar() const { return m_bar; }
    QWidget* row(std::size_t index) const { return m_rows.at(index); }

private:
    ::dravik::MakeRoomSearchCard m_card;
    DesignLabel* m_title;
    DesignLabel* m_summary;
    TessikButton* m_stop;
    QWidget* m_bar;
    std::array<QWidget*, 7> m_rows{};
    DesignLabel* m_note;
};

}  // namespace dravik::views
