#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace dravik {

class DesignLabel;

// The titled card of every settings surface: a symbol in a soft circle and
// a heading, then the caller's rows stacked without spacing (rows bring
// their own space; dividers are the caller's). Sits on a glass panel and
// keeps 14 points free below it, so cards in a zero-spacing column stand
// 14 points apart. Holds no state of its own.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    SettingsCard(const QString& title, const QString& systemImage, QWidget* parent = nullptr);

    // Appends `widget` to the content, which takes ownership.
    void addContent(QWidget* widget);
    QVBoxLayout* contentLayout() const { return m_content; }
    // The panel's rectangle inside the widget (everything but the space below).
    QRect panelRect() const;

    static constexpr int padding = 18;
    static constexpr int spaceBelow = 14;
    static constexpr int headerSpacing = 15;
    static constexpr int iconSide = 38;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content;
};

// One line of a settings card: a title, an optional quieter detail line
// under it, and the caller's control at the trailing edge, vertically
// centred. 10 points above and below, none at the sides.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `trailing`, which may be null. An empty detail
    // shows no second line.
    SettingsRow(const QString& title, const QString& detail, QWidget* trailing, QWidget* parent = nullptr);

    QWidget* trailing() const { return m_trailing; }
    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* detailLabel() const { return m_detail; }  // null without a detail

    static constexpr int verticalInset = 10;
    static constexpr int spacing = 16;
    static constexpr int lineSpacing = 3;

private:
    DesignLabel* m_title;
    DesignLabel* m_detail = nullptr;
    QWidget* m_trailing;
};

}  // namespace dravik
