#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QStaticText>

#include "design/ButtonLook.h"
#include "design/views/AnimatedValue.h"
#include "design/views/DesignPainting.h"

namespace dravik {

// The application's push button in one of three kinds (filled green
// primary, quiet grey secondary, red destructive), painted from
// `buttonLook`. Hover and press ease over 0.12 seconds; the rounded shape
// is the hit area. The title is shown as given: an ampersand is a
// character, never a keyboard mnemonic.
class TessikButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TessikButton(const QString& title = {}, TessikButtonKind kind = TessikButtonKind::primary,
                          QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setKind(TessikButtonKind kind);
    TessikButtonKind kind() const { return m_kind; }
    void setRole(ButtonRole role);
    ButtonRole role() const { return m_role; }
    void setControlSize(ControlSize size);
    ControlSize controlSize() const { return m_size; }
    // A system symbol before the title; empty for none.
    void setSymbol(const QString& symbol);

    // The look of the current state, as last painted or about to be.
    ButtonLook look() const;
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Room around the shape for the shadow and the focus ring.
    static QMargins outerMargins();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setHovered(bool hovered);
    void updatePressed();
    QRectF shapeRect() const;
    ButtonLook lookFor(bool hovered, bool pressed) const;
    void prepareLabel(const ButtonLook& look, double available);
    const QPixmap& background(const QRectF& shape, const DesignPainting::Panel& panel);

    // Buttons repaint often and rarely change: the laid-out title is kept
    // until the title, font or room changes (the shape comes from the
    // shared panel tiles).
    struct Background {
        QSize size;
        qreal devicePixelRatio = 0;
        DesignPainting::Panel panel;
        QPixmap pixmap;
    } m_background;
    struct Label {
        double available = -1;
        QString title;
        FontSpec font;
        QString shown;
        double width = 0;
        QStaticText text;
    } m_label;

    QString m_title;
    QString m_symbol;
    TessikButtonKind m_kind;
    ButtonRole m_role = ButtonRole::none;
    ControlSize m_size = ControlSize::regular;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    AnimatedValue m_hover;
    AnimatedValue m_press;
};

// The three kinds as pages use them.
TessikButton* tessikPrimaryAction(const QString& title, QWidget* parent = nullptr);
TessikButton* tessikSecondaryAction(const QString& title, QWidget* parent = nullptr);
TessikButton* tessikDestructiveAction(const QString& title, QWidget* parent = nullptr);

}  // namespace dravik
