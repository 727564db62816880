#pragma once

#include <QString>
#include <QWidget>

#include "design/views/DesignAccessibility.h"
#include "design/views/GlassPanelBackground.h"

class QVBoxLayout;

namespace dravik {

class DesignLabel;

// A symbol in the deep accent on a circle of the soft accent: the lead of a
// settings card and of the update notice. A decoration for assistive
// technologies.
class SettingsSymbolCircle : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    SettingsSymbolCircle(const QString& symbol, int side, double symbolSize, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_symbolSize;
};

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
    // A title and a symbol that follow the model (the current disk's).
    void setTitle(const QString& title);
    void setSystemImage(const QString& systemImage);
    QString systemImage() const;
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
    SettingsSymbolCircle* m_icon;
    DesignLabel* m_heading;
    GlassPanelBackground::Cached m_panel;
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

    // Texts that follow the model: the detail line comes and goes with its text.
    void setTitle(const QString& title);
    void setDetail(const QString& detail);

    QWidget* trailing() const { return m_trailing; }
    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* detailLabel() const { return m_detail; }  // null without a detail

    static constexpr int verticalInset = 10;
    static constexpr int spacing = 16;
    static constexpr int lineSpacing = 3;

private:
    QVBoxLayout* m_text;
    DesignLabel* m_title;
    DesignLabel* m_detail = nullptr;
    QWidget* m_trailing;
};

}  // namespace dravik
