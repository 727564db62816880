#pragma once

// Small painted pieces of the storage map card and the largest-items list.

#include <QAbstractButton>
#include <QWidget>

#include "design/TXColor.h"
#include "design/TXType.h"
#include "design/views/SymbolGlyph.h"

namespace dravik {

// A symbol in a fixed box that lets the mouse through to what lies below.
SymbolGlyph* mapGlyph(const QString& symbol, double size, TXColor color, QSize box, QWidget* parent);

// A plain 34 by 34 button showing one symbol, on an optional rounded fill.
class MapIconButton : public QAbstractButton {
    Q_OBJECT
public:
    MapIconButton(const QString& symbol, const QString& label, QWidget* parent = nullptr);
    void setLook(TXColor symbolColor, bool filled);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    TXColor m_color = TXColor::text;
    bool m_filled = false;
};

// A plain text button in one of the palette's colours.
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainTextButton(const QString& title, const FontSpec& font, TXColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FontSpec m_font;
    TXColor m_color;
};

// A hairline in the palette's line colour, across or upright.
QWidget* mapDivider(Qt::Orientation orientation, QWidget* parent = nullptr);

}  // namespace dravik
