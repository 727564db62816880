#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"
#include "storage/StoryPagePresentation.h"

class QMenu;
class QToolButton;

namespace dravik {

class DesignLabel;
class StoryChip;

// A small tile: a symbol in a Story tint on that tint at 10 %, 36 points
// square with a 10-point corner. A decoration for assistive technologies.
class StoryIconTile : public QWidget {
    Q_OBJECT
public:
    StoryIconTile(const QString& symbol, StoryTint tint, double symbolSize, QWidget* parent = nullptr,
                  std::optional<TXColor> fill = std::nullopt);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    StoryTint m_tint;
    double m_symbolSize;
    std::optional<TXColor> m_fill;
};

// A title that assistive technologies read as a heading.
class StoryHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    StoryHeading(const QString& text, const FontSpec& font, QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// A symbol and a text side by side, in one font and colour.
class StoryLabelView : public QWidget {
    Q_OBJECT
public:
    StoryLabelView(const StoryLabel& label, const FontSpec& font, QWidget* parent = nullptr);
    DesignLabel* textLabel() const { return m_text; }

private:
    DesignLabel* m_text;
};

// A row's icon, title and detail, read as one element: a flat button that
// reveals the item when it can, else plain text.
class StoryRowContent : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    StoryRowContent(bool reveals, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override {
        return m_reveals ? QAccessible::Button : QAccessible::StaticText;
    }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    bool m_reveals;
};

// One row of the "What changed" folder card (or its "Outside folders" row):
// the icon, title and detail (a button that reveals the item when it can),
// the chip and the "More" menu, and the signed change. Every action goes to
// `perform` with the row it was made from. Main thread.
class StoryChangeRow : public QWidget {
    Q_OBJECT
public:
    using Perform = std::function<void(StoryRowAction, const StoryChangeRowPresentation&)>;
    StoryChangeRow(StoryChangeRowPresentation row, Perform perform, QWidget* parent = nullptr);

    const StoryChangeRowPresentation& presentation() const { return m_row; }
    // The content as a reveal button, when the item can be revealed.
    QWidget* content() const { return m_content; }
    StoryChip* chip() const { return m_chip; }
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    DesignLabel* bytesLabel() const { return m_bytes; }

private:
    StoryChangeRowPresentation m_row;
    QWidget* m_content = nullptr;
    StoryChip* m_chip = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    DesignLabel* m_bytes = nullptr;
};

// One row of the storage-area card.
class StoryDomainRow : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit StoryDomainRow(const StoryDomainRowPresentation& row, QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
};

}  // namespace dravik
