#pragma once

#include <QAbstractButton>

#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

// A text-like button: the title alone, in the link colour (`link`) or in the
// text colour (`plain`), dimmed while pressed; optionally followed by a
// small symbol. No background, border or padding; the whole label is the
// hit area.
class TessikLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { link, plain };

    explicit TessikLinkButton(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setStyle(Style style);
    void setFontSpec(const FontSpec& spec);
    // A symbol after the title, `spacing` points away, in its own colour.
    void setTrailingSymbol(const QString& symbol, double size, TXColor color, double spacing);
    // A symbol before the title, as a label's icon: the title's size and colour.
    void setLeadingSymbol(const QString& symbol);
    // Shown on hover; plain text.
    void setHelp(const QString& help);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_keyboardFocus = false;
    QString m_title;
    Style m_style = Style::link;
    FontSpec m_font = TXType::body;
    QString m_leadingSymbol;
    QString m_symbol;
    double m_symbolSize = 11;
    TXColor m_symbolColor = TXColor::tertiary;
    double m_symbolSpacing = 4;
};

}  // namespace dravik
