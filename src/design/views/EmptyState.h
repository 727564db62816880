#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace dravik {

class TessikButton;

// What a page shows when it has nothing to show: a large symbol on a soft
// tile, a title, a message and, when a page gives both a title and an
// action, a large primary button. Takes the full width, at least 330
// points high, content centred.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& systemImage, const QString& title, const QString& message,
               const std::optional<QString>& actionTitle = std::nullopt, std::function<void()> action = {},
               QWidget* parent = nullptr);

    // The action button, when one is shown.
    TessikButton* button() const { return m_button; }

private:
    TessikButton* m_button = nullptr;
};

}  // namespace dravik
