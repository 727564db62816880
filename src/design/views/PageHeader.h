#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace dravik {

class DesignLabel;
class PageTitle;
class PageSubtitleLine;

// A link under a page title: its text, its tooltip and what it does (run on
// the main thread when clicked).
struct PageHeaderLink {
    QString title;
    QString help;
    std::function<void()> action;
};

// The head of every page: a large title that shrinks to 70 % before it is
// cut, an optional subtitle and link below it, and the page's own controls
// at the trailing end. 24 points of room below.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `trailing` (may be nullptr).
    PageHeader(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
               std::optional<PageHeaderLink> link = std::nullopt, QWidget* trailing = nullptr,
               QWidget* parent = nullptr);

    PageTitle* titleWidget() const { return m_title; }

private:
    PageTitle* m_title;
};

// Puts a new header at the top of a page's column: in the place of
// `current` (hidden now, deleted later, as a click on it may still be on
// the stack), or first when there is none.
void placePageHeader(QBoxLayout* column, QWidget* current, QWidget* next);

}  // namespace dravik
