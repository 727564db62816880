#pragma once

#include <QWidget>

#include <optional>

#include "design/TXColor.h"
#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// A symbol and a text in one colour, optionally on a capsule, always at its
// full size: it never wraps or truncates, the row around it makes room.
// The base of the safety and recovery badges; one accessibility element.
class SymbolTextBadge : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    struct Content {
        QString symbol;
        QString text;
        FontSpec font;
        TXColor foreground = TXColor::secondary;
        std::optional<TXColor> background;
        double horizontalPadding = 0;
        double verticalPadding = 0;
    };

    explicit SymbolTextBadge(QWidget* parent = nullptr);
    void setContent(const Content& content);
    const Content& content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content m_content;
};

}  // namespace dravik
