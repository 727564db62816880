#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "design/TXColor.h"

namespace dravik {

class TessikLinkButton;

// A warning or advice inside a page: a symbol tile in the notice's colour, a
// title, an optional message, and a link when the page gives a title and an
// action; on a faint wash of the same colour.
class InlineNotice : public QWidget {
    Q_OBJECT
public:
    InlineNotice(const QString& systemImage, const QString& title, const QString& message, TXColor tint,
                 const std::optional<QString>& actionTitle = std::nullopt, std::function<void()> action = {},
                 QWidget* parent = nullptr);

    TessikLinkButton* button() const { return m_button; }
    bool showsMessage() const { return m_showsMessage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TXColor m_tint;
    TessikLinkButton* m_button = nullptr;
    bool m_showsMessage = false;
};

}  // namespace dravik
